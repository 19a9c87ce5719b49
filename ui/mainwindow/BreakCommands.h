// The handlers of the code breakpoint commands (Break.Set .. Break.ClearAll, on addresses and source lines).
#pragma once

#include "foundation/SrcLoc.h"

#include <QObject>

class CBreakpointBook;
struct BP_ITEM;
struct CBreakpoint;
class CDevice;

// Break.Set, SetEx, Clear, Enable, Disable and ClearAll on addresses, and
// Break.SetOnSrc, SetOnSrcEx, ClearOnSrc, EnableOnSrc and DisableOnSrc on
// source lines (a function name stands for its line). A source-line
// breakpoint is a breakpoint on every statement start of the line. The
// handlers check their arguments and decide; the breakpoint window's
// bookkeeping records the lines and posts the device jobs, so the commands,
// the window and the side bars share one record of the breakpoints. The main
// window's handler slots run them. Thread: GUI. Owner: the main window (its parent).
class CBreakCommands : public QObject {
    Q_OBJECT
public:
    CBreakCommands(QObject *parent, CDevice &device);

    // An address text: an expression with a memory location, else a
    // hexadecimal number, symbol or source location; false when none.
    static bool ResolveAddress(const QString &text, U32 *addr);
    // A source-location text (file:line, an address, an expression), moved
    // to the next line with code when asked (a line of an edited document
    // stays); the null location when none.
    static CSrcLoc ResolveSrcLoc(const QString &text, bool moveToCode);

    void OnSet();
    void OnSetEx();
    void OnClear();
    // Break.Enable (BP_STATE_ON) and Break.Disable (BP_STATE_DISABLED).
    void OnEnable(int actionId, int state);
    void OnClearAll();
    void OnSetOnSrc(int actionId, bool withType);
    void OnClearOnSrc();
    void OnEnableOnSrc(int actionId, int state);
    // Break.Edit: the condition, skip count, task filter and extra actions of
    // a breakpoint (a source line: every address of it) replaced as a whole.
    void OnEdit();
    // Break.SetType: the implementation type changed, the state kept.
    void OnSetType();
    // Break.SetCommand: the script callback replaced, the other properties kept.
    void OnSetCommand();
    // The breakpoint window's "Set/Clear Breakpoint" dialog, modal over the main window.
    static bool OpenBreakpointDialog();

private:
    // The bookkeeping of the one breakpoint window (made on first use).
    static CBreakpointBook &Book();
    // The address of an address text; else false with "invalid parameter" set.
    bool AddressArg(int actionId, const QString &text, U32 *addr);
    // Sets an enabled breakpoint of the type, unless one is set there already.
    void SetAddress(int actionId, U32 addr, int type);
    // The argument count checked and the first argument resolved; else the error is set.
    bool ResolveSrcArg(int actionId, bool moveToCode, CSrcLoc *loc);
    // Sets every address of the line to the state and type; false with the error set when nothing was posted.
    bool SetOnSrc(int actionId, const CSrcLoc &loc, int state, int type);
    // A copy of the breakpoint a location argument names (the rows change
    // under a job); false with "invalid parameter" set when none.
    static bool FindLocationArg(int actionId, const QString &text, BP_ITEM *item);
    // The properties applied to the breakpoint: a source line's to all its addresses.
    static void ApplyProperties(const BP_ITEM &item, const CBreakpoint &props);

    CDevice &m_device;
};
