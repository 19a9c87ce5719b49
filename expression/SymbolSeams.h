// What the symbol value object asks of its neighbours: the program database's
// symbol queries, target value reads, call frames and the tool tip.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

typedef QList<ELF_SYM_HANDLE> QSymList;

// Sources of a name lookup (FindSymsByName).
enum EXPR_LOOKUP_FLAGS : int {
    EXPR_LOOKUP_NAMED = 0x1,   // named debug symbols: globals and functions
    EXPR_LOOKUP_LOCALS = 0x2,  // locals of the current scope function
    EXPR_LOOKUP_TYPES = 0x4,   // debug-information types
    EXPR_LOOKUP_ELF = 0x8,     // the ELF symbol table
    EXPR_LOOKUP_ALL = 0xF,
};

// The symbol queries of the program database that values and expressions use:
// the one way from expression/ into the database. The default answers with the
// database's locked queries once a program is loaded, and over the ELF_*
// module for a file set with SetProgramFile (a bare image, no database); the
// database keeps its lock to itself. Thread: GUI. Owner: process-wide (Get/Install).
class CExprSymbolDb
{
public:
    virtual ~CExprSymbolDb() = default;

    virtual QString GetSymName(ELF_SYM_HANDLE sym);
    virtual QString GetSymDataTypeName(ELF_SYM_HANDLE sym);
    virtual int GetSymType(ELF_SYM_HANDLE sym);   // 0xFFFF for none
    virtual U32 GetSymSize(ELF_SYM_HANDLE sym);
    virtual ELF_SYM_LOC GetSymLoc(ELF_SYM_HANDLE sym, I64 pc);
    virtual I64 GetSymAddr(ELF_SYM_HANDLE sym);   // -1 none
    virtual U32 GetSymAddrRangeSize(ELF_SYM_HANDLE sym);   // size of the address-range hull
    virtual bool IsFuncSym(ELF_SYM_HANDLE sym);
    // A variable or parameter inside a function.
    virtual bool IsLocalSym(ELF_SYM_HANDLE sym);
    virtual ELF_ARRAY_INFO GetSymArrayInfo(ELF_SYM_HANDLE sym);
    virtual int GetSymMemberIdx(ELF_SYM_HANDLE sym, const QString &name);   // -1 none
    // Base index and member index of a member inherited from a base class.
    virtual bool FindMemberInBases(ELF_SYM_HANDLE sym, const QString &name, int *base, int *member);
    virtual QString GetSymBaseClassNames(ELF_SYM_HANDLE sym);
    virtual QString GetSymScopeName(ELF_SYM_HANDLE sym);
    // How many scopes (blocks, functions, classes, namespaces, compile unit) enclose the symbol.
    virtual int GetSymScopeCount(ELF_SYM_HANDLE sym);
    // Whether the symbol opens a scope (block, function, class, namespace, compile unit).
    bool IsScopeSym(ELF_SYM_HANDLE sym);
    virtual bool IsValidSymLoc(const ELF_SYM_LOC &loc);
    // Handles named `name` from the sources in `flags` (EXPR_LOOKUP_FLAGS).
    virtual QSymList FindSymsByName(const QString &name, int flags);

    // Type details, read uncached for the program and a bare image alike.
    virtual bool IsSymSigned(ELF_SYM_HANDLE sym);
    // Its type is a pointer to a function (shown by name, never expanded).
    virtual bool IsSymFuncPointer(ELF_SYM_HANDLE sym);
    virtual int GetSymBitOffset(ELF_SYM_HANDLE sym);   // negative: not a bit field
    virtual int GetSymBitWidth(ELF_SYM_HANDLE sym);    // negative: not a bit field
    // The symbol's type (flag 1: a type stands for itself); 0 none.
    virtual ELF_SYM_HANDLE GetSymDataType(ELF_SYM_HANDLE sym, int flag);
    virtual int GetSymMemberCount(ELF_SYM_HANDLE sym);
    virtual ELF_SYM_HANDLE GetSymMember(ELF_SYM_HANDLE sym, int index);        // 0 none
    virtual int GetSymInheritanceCount(ELF_SYM_HANDLE sym);
    virtual ELF_SYM_HANDLE GetSymInheritance(ELF_SYM_HANDLE sym, int index);   // 0 none
    // The bytes of the constant value (enumerators, constants); empty none.
    virtual QByteArray GetSymConstValue(ELF_SYM_HANDLE sym);
    virtual QString GetSymDeclFileName(ELF_SYM_HANDLE sym);   // empty none
    virtual CSrcLoc GetSymSrcLoc(ELF_SYM_HANDLE sym);         // invalid none
    // Whether the loaded program is C++ (an expression's `::` and `this`).
    virtual bool IsCppProgram();

    // Scopes of evaluation.
    // PC of the call frame the user selected; -1 when none is.
    virtual I64 GetSelectedFramePC();
    // Handles whose range holds the address, from the sources in `flags`
    // (EXPR_LOOKUP_NAMED, _LOCALS, _ELF).
    virtual QSymList GetSymsAtAddr(U32 addr, int flags);
    // Innermost function or inline expansion at the address (outer: the
    // function itself); 0 none.
    virtual ELF_SYM_HANDLE GetFuncAtAddr(U32 addr, bool outer);
    // The variable or function of the symbol table whose extent holds the
    // address (a function without its Thumb bit); 0 none.
    virtual ELF_SYM_HANDLE GetSymHoldingAddr(U32 addr);
    virtual QSymList GetFuncsAtSrcLoc(const CSrcLoc &loc);
    // The symbols of the list that open a scope (lexical block, function,
    // class, namespace, compile unit), in the order candidates are ranked.
    virtual QSymList GetScopeSyms(const QSymList &syms);

    static CExprSymbolDb &Get();
    // Replaces the answers (null restores the default); not owned.
    static void Install(CExprSymbolDb *db);
    // The file the default answers read; null means the database's program file.
    static void SetProgramFile(ELF_FILE *file);

protected:
    static ELF_FILE *ProgramFile();
};

// Reads target values. The default answers "unavailable"; the device engine
// plugs the data provider in, tests a memory image. Thread: GUI (callers wait
// for the device inside). Owner: process-wide (Get/Install).
class CExprDataReader
{
public:
    virtual ~CExprDataReader() = default;
    // Whether a target is connected at all.
    virtual bool IsConnected() { return false; }
    // Reads `n` (1..8) bytes of a location into `out`; 0, or negative when
    // the value cannot be read.
    virtual int ReadLoc(const ELF_SYM_LOC &loc, int n, U8 *out);

    static CExprDataReader &Get();
    static void Install(CExprDataReader *reader);
};

// A call frame as the values see it: registers and the frame-relative
// location kinds. The core layer's call stack replaces the null frame, which
// knows no registers and leaves frame-relative locations unresolved.
// Thread: GUI. Owner: process-wide (Get/Install).
class CExprFrames
{
public:
    virtual ~CExprFrames() = default;
    virtual I64 GetPC(int frameIndex);   // -1 when unknown
    // Frame-relative kinds resolved in the frame; the location unchanged when
    // the frame cannot resolve it.
    virtual ELF_SYM_LOC EvalDataLoc(int frameIndex, const ELF_SYM_LOC &loc);
    // The frame that holds a local of the function, -1 none.
    virtual int FindFrameOfFunc(ELF_SYM_HANDLE func);

    static CExprFrames &Get();
    static void Install(CExprFrames *frames);
};

// Rows of a value tool tip (label, text).
typedef QList<QPair<QString, QString>> QToolTipRows;
// The tool tip window takes the text and rows of a value; unset until the
// window framework installs it.
using ExprToolTipHook = std::function<void(const QString &text, const QToolTipRows &rows)>;
void SetExprToolTipHook(ExprToolTipHook hook);
void ShowExprToolTip(const QString &text, const QToolTipRows &rows);
