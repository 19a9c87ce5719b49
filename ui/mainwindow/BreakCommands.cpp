// The handlers of the code breakpoint commands (Break.Set .. Break.ClearAll, on addresses and source lines).
#include "BreakCommands.h"

#include "CommandChecks_p.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "expression/Expression.h"
#include "foundation/Parse.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/ScriptConst.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/framework/WidgetStyle.h"
#include "ui/framework/WindowHost.h"

#include <QAction>

#include <limits>

using CommandChecks::IsToolbarMarker;
using CommandChecks::kInvalid;

namespace {

// These refusal texts are shared by the address handlers and the source-line handlers, so the same
// refusal reads the same on either path.
const QString kAlreadySet = QStringLiteral("Breakpoint already set");
const QString kNotSet = QStringLiteral("Breakpoint not set");
const QString kNotDisabled = QStringLiteral("Breakpoint not disabled");

// A breakpoint type argument (a constant name, display text or number); -1 outside 0..2.
int ParseType(const QString &text)
{
    // The cast to unsigned folds both range checks into one: a negative value such as -1 becomes
    // 4294967295, lies above the limit and comes back as -1, just like a number that is too large.
    const int type = ScriptConst::ToValue(text);
    return static_cast<unsigned>(type) <= BP_TYPE_SOFT ? type : -1;
}

// Read from the system variable at each call, so a changed default type applies from the next set
// command on.
int CurrentType()
{
    return *SysVars[VAR_BREAKPOINT_TYPE].Value;
}

} // namespace

// The device is held by reference and must outlive this object. OnClear schedules on it directly;
// the other handlers go through Book().
CBreakCommands::CBreakCommands(QObject *parent, CDevice &device)
    : QObject(parent)
    , m_device(device)
{
}

// Tries the expression evaluator first and the debug information's text lookup second. On false,
// *addr is left untouched, so callers must test the result before using it.
bool CBreakCommands::ResolveAddress(const QString &text, U32 *addr)
{
    if (text.trimmed().isEmpty())
        return false;
    bool ok = false;
    const I64 address = CExpression::EvaluateText(text).GetAddress(&ok);
    // A text that evaluates without a memory location, or to a negative one, is not refused here
    // but falls through to the lookup below.
    if (ok && address >= 0) {
        *addr = static_cast<U32>(address);
        return true;
    }
    // The kind, not the returned range, tells whether the text matched, so a match that starts at
    // address 0 still counts as found.
    int kind = ElfApi::ADDR_TEXT_NONE;
    const CAddrRange range = ElfApi::GetAddrFromText(text, &kind);
    if (kind == ElfApi::ADDR_TEXT_NONE)
        return false;
    *addr = range.Start;
    return true;
}

CSrcLoc CBreakCommands::ResolveSrcLoc(const QString &text, bool moveToCode)
{
    CSrcLoc loc = CSrcLoc::FromString(text, true);
    if (!loc.IsValid())
        return CSrcLoc();
    // The move can itself end in an invalid location, which is why validity is tested again on
    // return. Callers then see the null location for both a bad text and a line for which no code
    // was found.
    if (moveToCode)
        loc = Book().FindCodeSrcLoc(loc);
    return loc.IsValid() ? loc : CSrcLoc();
}

CBreakpointBook &CBreakCommands::Book()
{
    // Fetched from the window singleton on each call rather than kept in a member, so no reference
    // to the book is stored here.
    return CBreakpointWindow::_GetSingleton()->Book();
}

// --- On addresses ---------------------------------------------------------------------------

bool CBreakCommands::AddressArg(int actionId, const QString &text, U32 *addr)
{
    if (ResolveAddress(text, addr))
        return true;
    GuiAction::SetError(actionId, kInvalid, text);
    return false;
}

void CBreakCommands::SetAddress(int actionId, U32 addr, int type)
{
    // Only an enabled breakpoint of the same type is refused. A disabled one, or one of another
    // type, goes on to SetBPState, so setting again also enables it or changes its type.
    if (Book().IsBPStateAndType(addr, BP_STATE_ON, type)) {
        GuiAction::SetError(actionId, kAlreadySet);
        return;
    }
    if (Book().SetBPState(addr, BP_STATE_ON, type) < 0)
        GuiAction::SetError(actionId, QStringLiteral("could not queue the breakpoint"));
}

void CBreakCommands::OnSet()
{
    const int id = ACTION_BREAK_SET;
    // The marker stands in the first argument in place of an address, so it must be tested before
    // the count check and the address parsing, which would treat it as ordinary input.
    if (IsToolbarMarker(GuiAction::GetArgAt(id, 0))) {
        (void)OpenBreakpointDialog();
        return;
    }
    U32 addr = 0;
    if (GuiAction::CheckParamCount(id, -1) && AddressArg(id, GuiAction::GetArgAt(id, 0), &addr))
        SetAddress(id, addr, CurrentType());
}

void CBreakCommands::OnSetEx()
{
    const int id = ACTION_BREAK_SET_EX;
    if (IsToolbarMarker(GuiAction::GetArgAt(id, 0))) {
        (void)OpenBreakpointDialog();
        return;
    }
    U32 addr = 0;
    if (!GuiAction::CheckParamCount(id, -1) || !AddressArg(id, GuiAction::GetArgAt(id, 0), &addr))
        return;
    // Parsed after the address, so when both arguments are bad the error names the address.
    const int type = ParseType(GuiAction::GetArgAt(id, 1));
    if (type < 0)
        GuiAction::SetError(id, kInvalid, GuiAction::GetArgAt(id, 1));
    else
        SetAddress(id, addr, type);
}

void CBreakCommands::OnClear()
{
    const int id = ACTION_BREAK_CLEAR;
    const QStringList args = GuiAction::GetArgs(id);
    // Any count other than one becomes an empty text, which ResolveAddress rejects. With two
    // arguments, for example, text is empty, AddressArg fails and the command ends with the
    // invalid parameter error.
    const QString text = args.size() == 1 ? args[0] : QString();
    U32 addr = 0;
    if (!AddressArg(id, text, &addr))
        return;
    // The derived test comes first, so such a breakpoint gets its own message. After that only the
    // off state is refused; a disabled breakpoint can still be cleared.
    if (Book().IsDerivedBP(addr))
        GuiAction::SetError(id, QStringLiteral("Derived breakpoints cannot be cleared individually"));
    else if (Book().GetBPState(addr) == BP_STATE_OFF)
        GuiAction::SetError(id, kNotSet);
    else if (m_device.ScheduleClearBreakpoint(addr) < 0)
        GuiAction::SetError(id, QStringLiteral("could not queue the breakpoint"));
}

void CBreakCommands::OnEnable(int actionId, int state)
{
    U32 addr = 0;
    if (!GuiAction::CheckParamCount(actionId, -1) || !AddressArg(actionId, GuiAction::GetArgAt(actionId, 0), &addr))
        return;
    const int current = Book().GetBPState(addr);
    // The present type is read and handed back to SetBPState, so enabling or disabling does not
    // switch the breakpoint to the current default type.
    const int type = Book().GetBPType(addr);
    if (state == BP_STATE_ON && current == BP_STATE_ON)
        GuiAction::SetError(actionId, kNotDisabled);
    else if (state == BP_STATE_DISABLED && current == BP_STATE_DISABLED)
        GuiAction::SetError(actionId, kNotSet);
    else if (Book().SetBPState(addr, state, type) < 0)
        GuiAction::SetError(actionId, QStringLiteral("could not queue the breakpoint"));
}

void CBreakCommands::OnClearAll()
{
    const int id = ACTION_BREAK_CLEAR_ALL;
    // The arguments are reset before the command is triggered again. With the marker still in
    // place, the second run would enter this branch once more and repeat the question instead of
    // clearing.
    if (IsToolbarMarker(GuiAction::GetArgAt(id, 0))) {
        // The toolbar's button asks first; the answer "Yes" runs the command again, without arguments.
        GuiAction::Reset(id);
        CBreakpointWindow *window = CBreakpointWindow::_GetSingleton();
        IWindowHost *host = IWindowHost::Of(window);
        // The breakpoint window may have no host among its ancestors; the main window is then
        // asked directly. If that yields none either, no question is asked and nothing is cleared.
        if (!host)
            host = IWindowHost::Of(GetMainWindowWidget());
        // Both other answers, no (0) and cancel (2), leave the breakpoints as they are.
        if (host && host->AskClearConfirmation(window->actionBpClearAll) == IWindowHost::ANSWER_YES)
            (void)GuiAction::Trigger(id);
        return;
    }
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    if (Book().ClearAllBPs() < 0)
        GuiAction::SetError(id, QStringLiteral("could not queue the breakpoints"));
}

// --- On source lines ------------------------------------------------------------------------

bool CBreakCommands::ResolveSrcArg(int actionId, bool moveToCode, CSrcLoc *loc)
{
    if (!GuiAction::CheckParamCount(actionId, -1))
        return false;
    *loc = ResolveSrcLoc(GuiAction::GetArgAt(actionId, 0), moveToCode);
    if (loc->IsValid())
        return true;
    GuiAction::SetError(actionId, kInvalid, GuiAction::GetArgAt(actionId, 0));
    return false;
}

bool CBreakCommands::SetOnSrc(int actionId, const CSrcLoc &loc, int state, int type)
{
    if (Book().SetBPStateOnSrc(loc, state, type) < 0) {
        GuiAction::SetError(actionId, QStringLiteral("could not queue the breakpoints"));
        return false;
    }
    return true;
}

void CBreakCommands::OnSetOnSrc(int actionId, bool withType)
{
    if (IsToolbarMarker(GuiAction::GetArgAt(actionId, 0))) {
        (void)OpenBreakpointDialog();
        return;
    }
    CSrcLoc loc;
    if (!ResolveSrcArg(actionId, true, &loc))
        return;
    // Without a type argument the current default applies; with one, a text ParseType cannot place
    // gives -1 and is reported below as the invalid argument.
    const int type = withType ? ParseType(GuiAction::GetArgAt(actionId, 1)) : CurrentType();
    if (type < 0) {
        GuiAction::SetError(actionId, kInvalid, GuiAction::GetArgAt(actionId, 1));
        return;
    }
    // State and type must both match for the refusal. An enabled line of type 1 that is set with
    // type 2 passes on to SetOnSrc and changes its type.
    if (Book().GetBPStateOnSrc(loc) == BP_STATE_ON && Book().GetBPTypeOnSrc(loc) == type)
        GuiAction::SetError(actionId, kAlreadySet);
    else
        (void)SetOnSrc(actionId, loc, BP_STATE_ON, type);
}

void CBreakCommands::OnClearOnSrc()
{
    const int id = ACTION_BREAK_CLEAR_ON_SRC;
    CSrcLoc loc;
    if (!ResolveSrcArg(id, false, &loc))
        return;
    // The state alone is not enough: a line just set may be recorded while its job has not run
    // yet. Such a line can still be cleared.
    if (Book().GetBPStateOnSrc(loc) == BP_STATE_OFF && !Book().IsLineRecorded(loc)) {
        GuiAction::SetError(id, kNotSet);
        return;
    }
    if (Book().ClearBPOnSrc(loc) < 0)
        GuiAction::SetError(id, QStringLiteral("could not queue the breakpoints"));
}

void CBreakCommands::OnEnableOnSrc(int actionId, int state)
{
    CSrcLoc loc;
    if (!ResolveSrcArg(actionId, false, &loc))
        return;
    const int current = Book().GetBPStateOnSrc(loc);
    // Carried through unchanged, so only the state of the line's breakpoints is altered.
    const int type = Book().GetBPTypeOnSrc(loc);
    if (state == BP_STATE_ON && current == BP_STATE_ON)
        GuiAction::SetError(actionId, kNotDisabled);
    else if (state == BP_STATE_DISABLED && current == BP_STATE_DISABLED)
        GuiAction::SetError(actionId, kNotSet);
    else
        (void)SetOnSrc(actionId, loc, state, type);
}

// --- Properties -----------------------------------------------------------------------------

bool CBreakCommands::OpenBreakpointDialog()
{
    CBreakpointWindow::_GetSingleton()->OnActionBPOpenDialogTriggered();
    return true;
}

bool CBreakCommands::FindLocationArg(int actionId, const QString &text, BP_ITEM *item)
{
    // Existing rows take precedence; the recorded lines are consulted only when no filled row
    // matches the text.
    const BP_ITEM *found = Book().FindBP(text);
    if (found && !found->IsEmpty()) {
        *item = *found;
        return true;
    }
    // A line set a moment ago has no row until its set job has run; a script
    // that sets a line and then edits it means that line.
    const CSrcLoc loc = CSrcLoc::FromString(text, false);
    if (loc.IsValid() && Book().IsLineRecorded(loc)) {
        *item = BP_ITEM();
        // Only the source fields are filled in, the rest keep their defaults. Users of the item
        // must therefore test IsSrcItem before they rely on Addr.
        item->IsSrcItem = 1;
        item->SrcLoc = loc;
        return true;
    }
    GuiAction::SetError(actionId, kInvalid, text);
    return false;
}

void CBreakCommands::ApplyProperties(const BP_ITEM &item, const CBreakpoint &props)
{
    if (item.IsSrcItem)
        Book().SetBPActionsOnSrc(item.SrcLoc, props);
    else
        Book().SetBPActions(item.Addr, props);
}

void CBreakCommands::OnEdit()
{
    const int id = ACTION_BREAK_EDIT;
    // The breakpoint window's properties dialog adds the script callback as an
    // eighth argument (empty: none); its edits must not be refused.
    const QStringList args = GuiAction::GetArgs(id);
    // Eight arguments skip the count check; every other count has to pass it.
    if (args.size() != 8 && !GuiAction::CheckParamCount(id, -1))
        return;
    BP_ITEM item;
    if (!FindLocationArg(id, args.value(0), &item))
        return;
    // Starts from empty properties and not from the breakpoint's present ones, because the edit
    // replaces them as a whole. A missing argument reads as an empty text, so a call without the
    // eighth one removes an existing script callback.
    CBreakpoint props;
    props.Condition.Expression = args.value(1);
    bool isBool = false;
    const bool trigger = Util::ParseBool(args.value(2), &isBool);
    bool isNumber = false;
    const U64 triggerValue = U64(Util::ParseInt(args.value(2), 0, &isNumber));
    // A boolean text decides first, then a number, where nonzero means true. A text that is
    // neither gives false and raises no error.
    props.Condition.DoTriggerOnChange = isBool ? trigger : isNumber && triggerValue != 0;
    // An unsigned count; one beyond the record's range passes as many hits as it can hold
    // rather than turning into a negative count that would halt on every hit.
    bool countOk = false;
    const I64 count = Util::ParseInt(args.value(3), 0, &countOk);
    // Keeps the low 32 bits, then limits them to the signed maximum: 3000000000 becomes
    // 2147483647, and a parsed -1 turns into 4294967295 and ends at the same limit. An unreadable
    // count becomes 0.
    const U64 unsignedCount = countOk ? U64(count) & 0xFFFFFFFFull : 0;
    props.Condition.SkipCount = I32(std::min<U64>(unsignedCount, U64(std::numeric_limits<I32>::max())));
    props.Condition.TaskFilter = args.value(4);
    props.Actions.ConsoleText = args.value(5);
    props.Actions.MsgBoxText = args.value(6);
    props.Actions.ScriptCallback = args.value(7);
    ApplyProperties(item, props);
}

void CBreakCommands::OnSetType()
{
    const int id = ACTION_BREAK_SET_TYPE;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    BP_ITEM item;
    if (!FindLocationArg(id, GuiAction::GetArgAt(id, 0), &item))
        return;
    const QString typeText = GuiAction::GetArgAt(id, 1);
    const int type = ScriptConst::ToValue(typeText);
    // The range here is 0 to 255, wider than the one ParseType accepts for the set commands.
    if (type < 0 || type > 255) {
        GuiAction::SetError(id, kInvalid, typeText);
        return;
    }
    // The present state is read and written back with the new type, so a disabled breakpoint stays
    // disabled.
    const int rc = item.IsSrcItem ? Book().SetBPStateOnSrc(item.SrcLoc, Book().GetBPStateOnSrc(item.SrcLoc), type)
                                   : Book().SetBPState(item.Addr, Book().GetBPState(item.Addr), type);
    if (rc < 0)
        GuiAction::SetError(id, QStringLiteral("could not queue the breakpoint"));
}

void CBreakCommands::OnSetCommand()
{
    const int id = ACTION_BREAK_SET_COMMAND;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    BP_ITEM item;
    if (!FindLocationArg(id, GuiAction::GetArgAt(id, 0), &item))
        return;
    // A source line's properties are those of its first breakpoint address.
    I64 addr = item.Addr;
    // The 64-bit addr holds the full U32 range and still leaves negative values to mean no
    // address.
    if (item.IsSrcItem) {
        const QList<U32> addrs = Book().GetBPAddrsAtSrcLoc(item.SrcLoc);
        addr = addrs.isEmpty() ? item.Addr : addrs.first();
    }
    // ApplyProperties replaces the whole set, so the present properties are read first and only
    // the callback is changed. Without an address the others start from their defaults. On a
    // source line the first address's properties are then written to all of its addresses.
    CBreakpoint props = addr >= 0 ? Book().GetBPProperties(U32(addr)) : CBreakpoint();
    props.Actions.ScriptCallback = GuiAction::GetArgAt(id, 1);
    ApplyProperties(item, props);
}
