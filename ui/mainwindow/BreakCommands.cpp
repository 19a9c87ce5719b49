// The handlers of the code breakpoint commands (Break.Set .. Break.ClearAll, on addresses and source lines).
#include "BreakCommands.h"

#include "CommandChecks_p.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "expression/Expression.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/ScriptConst.h"
#include "ui/data/breakpoints/BreakpointWindow.h"

using CommandChecks::IsToolbarMarker;
using CommandChecks::kInvalid;

namespace {

const QString kAlreadySet = QStringLiteral("Breakpoint already set");
const QString kNotSet = QStringLiteral("Breakpoint not set");
const QString kNotDisabled = QStringLiteral("Breakpoint not disabled");

// A breakpoint type argument (a constant name, display text or number); -1 outside 0..2.
int ParseType(const QString &text)
{
    const int type = ScriptConst::ToValue(text);
    return static_cast<unsigned>(type) <= BP_TYPE_SOFT ? type : -1;
}

int CurrentType()
{
    return *SysVars[VAR_BREAKPOINT_TYPE].Value;
}

} // namespace

CBreakCommands::CBreakCommands(QObject *parent, CDevice &device)
    : QObject(parent)
    , m_device(device)
{
}

bool CBreakCommands::ResolveAddress(const QString &text, U32 *addr)
{
    if (text.trimmed().isEmpty())
        return false;
    bool ok = false;
    const I64 address = CExpression::EvaluateText(text).GetAddress(&ok);
    if (ok && address >= 0) {
        *addr = static_cast<U32>(address);
        return true;
    }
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
    if (moveToCode)
        loc = Book().FindCodeSrcLoc(loc);
    return loc.IsValid() ? loc : CSrcLoc();
}

CBreakpointBook &CBreakCommands::Book()
{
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
    if (IsToolbarMarker(GuiAction::GetArgAt(id, 0))) {
        GuiAction::SetError(id, QStringLiteral("not supported"));   // the breakpoint dialog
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
        GuiAction::SetError(id, QStringLiteral("not supported"));
        return;
    }
    U32 addr = 0;
    if (!GuiAction::CheckParamCount(id, -1) || !AddressArg(id, GuiAction::GetArgAt(id, 0), &addr))
        return;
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
    const QString text = args.size() == 1 ? args[0] : QString();
    U32 addr = 0;
    if (!AddressArg(id, text, &addr))
        return;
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
    if (IsToolbarMarker(GuiAction::GetArgAt(id, 0))) {
        GuiAction::SetError(id, QStringLiteral("not supported"));   // the toolbar's question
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
        GuiAction::SetError(actionId, QStringLiteral("not supported"));
        return;
    }
    CSrcLoc loc;
    if (!ResolveSrcArg(actionId, true, &loc))
        return;
    const int type = withType ? ParseType(GuiAction::GetArgAt(actionId, 1)) : CurrentType();
    if (type < 0) {
        GuiAction::SetError(actionId, kInvalid, GuiAction::GetArgAt(actionId, 1));
        return;
    }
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
    const int type = Book().GetBPTypeOnSrc(loc);
    if (state == BP_STATE_ON && current == BP_STATE_ON)
        GuiAction::SetError(actionId, kNotDisabled);
    else if (state == BP_STATE_DISABLED && current == BP_STATE_DISABLED)
        GuiAction::SetError(actionId, kNotSet);
    else
        (void)SetOnSrc(actionId, loc, state, type);
}
