// The symbol value object: a variable, member, element, dereferenced object or
// computed value, with its location, type, value bytes and children.
#pragma once

#include "SymbolSeams.h"
#include "TypeDecl.h"

#include "debuginfo/Elf.h"
#include "foundation/Types.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>

struct EXPR_DATA_SNAPSHOT;

// Type kinds of a symbol besides the base type codes.
enum SYMBOL_TYPE_KIND : U32 {
    SYM_KIND_ARRAY = 1,        // shares its number with bool: test the element count
    SYM_KIND_ENUM = 4,         // shares its number with long long
    SYM_KIND_REFERENCE = 16,
    SYM_KIND_STRUCT = 19,
    SYM_KIND_UNION = 23,
    SYM_KIND_FUNCTION = 46,
    SYM_KIND_POINTER = 128,
    SYM_KIND_CLASS = 0x1000B,
};

// Results of CSymbol::ReadValue; the evaluator maps them to its own codes.
enum SYMBOL_READ_RESULT : int {
    SYM_READ_OK = 0,
    SYM_READ_BAD_COUNT = -1,     // fewer than 1 byte asked for
    SYM_READ_BAD_LOCATION = -2,  // the location cannot be read
    SYM_READ_FAILED = -4,        // not connected, not covered, or the read failed
    SYM_READ_TOO_BIG = -5,       // more than 8 bytes for a scalar
};

// The value object behind every variable view, watch and expression result.
// A value type: copies are deep (children included) and keep pointing at the
// source's parent. Children are made on demand and owned by their parent;
// parent links are plain pointers, so an owner keeps a parent alive while its
// children are used. Thread: GUI only (the static empty symbol and the
// children tables are unguarded).
class CSymbol
{
public:
    CSymbol();
    CSymbol(const QString &name, int baseTypeCode, const ELF_SYM_LOC &location);
    CSymbol(ELF_SYM_HANDLE handle, const QString &name, const QString &typeText, const ELF_SYM_LOC &location,
            U32 byteSize, bool isSigned, I32 index, const CSymbol *parent);
    CSymbol(ELF_SYM_HANDLE handle, I64 pc, I32 index);
    CSymbol(const CTypeDecl &decl, const ELF_SYM_LOC &location);
    CSymbol(const CSymbol &other);
    CSymbol &operator=(const CSymbol &other);
    ~CSymbol();

    // The symbol that stands for "nothing": empty name and type text.
    static CSymbol &Empty();
    bool IsNamed() const { return !Name.isEmpty() || !TypeText.isEmpty(); }

    // --- Children and lookups ---
    CSymbol &GetChild(I32 index, bool create = true);
    bool HasChildren() const;
    CSymbol &GetChildByName(const QString &name, bool create = true);
    CSymbol &FindByID(I32 id);
    void InvalidateValues();
    int GetCachedChildCount() const { return static_cast<int>(Children.size()); }
    // Enters a copy of `child` at `index`, with this symbol as its parent.
    void SetChild(I32 index, const CSymbol &child);

    // --- Parents and classification ---
    const CSymbol *GetParent(bool followRoot = false) const;
    void SetParent(const CSymbol &parent);
    bool HasParent() const { return GetParent() != nullptr; }
    const CSymbol &GetRoot() const;
    bool IsTopLevel() const;
    bool IsLocal() const;
    bool IsPointer() const;
    bool IsReference() const;
    bool IsNullPointer() const;
    bool HasPointerAncestor() const;
    bool IsExpansionBlocked() const;
    bool IsTextValueShown() const;
    bool IsArray() const { return ArrayInfo.elemCount != 0; }

    // --- Names and identity ---
    QString GetName() const;
    void SetName(const QString &text);
    QString GetElementName(I32 flatIndex) const;
    QString GetExpression() const;
    I32 CalcID() const;
    I32 GetID() const { return Id; }
    QVariant GetUserData() const { return UserData; }
    void SetUserData(const QVariant &data) { UserData = data; }
    // Fixes a result's location where it stands now and cuts its parent links
    // (its expression text stays): the evaluator's operand slots, which the
    // links point into, are reloaded for the next operator.
    void Anchor();
    QString GetScopeText() const;
    QChar GetIconLetter() const;

    // --- Locations, sizes, types ---
    int GetFrameIndex() const;
    ELF_SYM_LOC GetLocation() const;
    ELF_SYM_LOC EvalLocation(int frameIndex) const;
    I64 GetAddress(bool *ok = nullptr) const;
    I64 GetTextDataAddress() const;
    I32 GetLocationOffset() const;
    U32 GetSize() const;
    QString GetTypeText() const;
    QString GetSizeText(bool withUnit) const;
    CTypeDecl GetTypeDecl() const { return TypeDecl; }

    // --- Values ---
    U64 GetValueU64(bool *ok = nullptr, bool applyBitField = true) const;
    I64 GetValueI64(bool *ok = nullptr) const;
    I64 GetValueInt(bool *ok = nullptr) const;
    double GetValueDouble(bool *ok = nullptr) const;
    bool SetValueData(const QByteArray &bytes);
    bool SetTextData(const QByteArray &bytes);
    QByteArray GetValueData() const { return ValueData; }
    bool HasValueData() const { return !ValueData.isEmpty(); }
    bool HasValue() const;
    int ReadValue(I64 address, I32 count, const EXPR_DATA_SNAPSHOT &block);

    // --- Texts ---
    QString GetLocationText(bool group) const;
    QString GetValueText(int displayFormat, bool withText) const;
    QString GetTooltipText(bool withScope) const;

    // Fields read by the evaluator and the windows (see the class comment).
    ELF_SYM_LOC Location {};
    CTypeDecl TypeDecl;
    U32 Kind = 0;
    QString TypeText;
    U32 ByteSize = 0;
    U32 BitWidth = 0;
    U32 BitOffset = 0;
    I32 Id = 0;
    bool Signed = false;
    ELF_ARRAY_INFO ArrayInfo {};
    I32 Index = 0;
    I32 ChildCount = 0;
    I32 BaseClassCount = 0;
    bool ExpansionBlocked = false;
    bool ExpressionRoot = false;
    bool FixedLocation = false;
    // A computed integer that C holds in 64 bits because a 64-bit operand
    // went into it; later bitwise operators and shifts keep all 64 bits.
    bool Computed64 = false;
    // A pointer to a function: shown with the function's name, not expanded.
    bool FuncPointer = false;
    QString BaseClassNames;
    QString ConstText;
    QHash<I32, QString> EnumNames;
    ELF_SYM_HANDLE Handle = 0;

private:
    void Construct(ELF_SYM_HANDLE handle, const QString &name, const QString &typeText, const ELF_SYM_LOC &location,
                   U32 byteSize, bool isSigned, I32 index, const CSymbol *parent);
    void CopyFrom(const CSymbol &other);
    void Classify();
    void ClassifyAggregate(ELF_SYM_HANDLE type, U32 kind);
    void ClassifyEnum(ELF_SYM_HANDLE type);
    CSymbol MakeChild(I32 index);
    CSymbol MakeMember(ELF_SYM_HANDLE type, I32 index);
    CSymbol MakeElement(ELF_SYM_HANDLE type, I32 index, bool deref);
    QString BuildExpression(int depth) const;
    QString GetConstValueText();
    ELF_SYM_LOC ResolveRelative(const ELF_SYM_LOC &loc, int frameIndex) const;
    QString NumberText(U64 v, int format) const;
    QString AddressSymbolText(U64 address) const;
    I64 ReadSigned(bool *ok, bool extend) const;

    std::map<I32, std::unique_ptr<CSymbol>> Children;
    const CSymbol *ExplicitParent = nullptr;
    const CSymbol *ParentPtr = nullptr;
    QByteArray ValueData;
    QString TextValue;
    // The text behind the value has been read (it may be empty); until then a
    // pointer shows no text rather than a guess.
    bool TextKnown = false;
    QVariant UserData;
    QString Name;
    mutable QString Expression;
};
