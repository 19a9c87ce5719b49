// CMainWindow: selections in any window become the arguments of the View, Watch and Trace commands.
#include "ui/mainwindow/MainWindow.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "expression/Symbol.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"

namespace {

QString HexText(U64 value)
{
    return Util::FormatHex(value, 0, true, false);
}

// Data locations in target memory: plain, with offset, behind a pointer, and on the stack.
bool IsMemoryLocation(int kind)
{
    switch (kind) {
    case SYM_LOC_MEM:
    case SYM_LOC_MEM_OFF:
    case SYM_LOC_DEREF_OFF:
    case SYM_LOC_MEM_SP_OFF:
    case SYM_LOC_MEM_BP_OFF:
    case SYM_LOC_MEM_CFA_OFF:
        return true;
    default:
        return false;
    }
}

} // namespace

// Each slot runs last of all windows (the main window ends the window list)
// and ends with UpdateActions, which enables the entries that now have arguments.

void CMainWindow::OnSrcLocSelected(CSrcLoc Location, int Type)
{
    GuiAction::Reset(ACTION_VIEW_SOURCE);
    if (Type == 0)
        GuiAction::Reset(ACTION_VIEW_DISASSEMBLY);
    GuiAction::Reset(ACTION_VIEW_CALL_GRAPH);
    if (!Location.IsValid()) {
        UpdateActions();
        return;
    }
    const QString text = Location.ToCommandString();
    GuiAction::SetArgs(ACTION_VIEW_SOURCE, text);
    // The lookups see one state of the program database.
    ElfApi::RunLocked([&] {
        if (Type == 0 && ElfApi::HasAddrAtSrcLoc(Location))
            GuiAction::SetArgs(ACTION_VIEW_DISASSEMBLY, text);
        const QSymList funcs = ElfApi::FilterSymsByType(ElfApi::GetFuncsAtSrcLoc(Location), ElfApi::FUNC_KIND_COUNT,
                                                        ElfApi::FUNC_KINDS);
        if (!funcs.isEmpty())
            GuiAction::SetArgs(ACTION_VIEW_CALL_GRAPH,
                               ElfApi::GetSymName(funcs.first(), ElfApi::SYM_NAME_SCOPED_AMBIGUOUS));
    });
    UpdateActions();
}

void CMainWindow::OnFuncSelected(ELF_SYM_HANDLE hFunc)
{
    for (int id : {ACTION_VIEW_SOURCE, ACTION_VIEW_DISASSEMBLY, ACTION_VIEW_CALL_GRAPH, ACTION_VIEW_MEMORY_MAP})
        GuiAction::Reset(id);
    ElfApi::RunLocked([&] {
        const QString name = ElfApi::GetSymName(hFunc, ElfApi::SYM_NAME_SCOPED_AMBIGUOUS);
        const CSrcLoc location = ElfApi::GetSymSrcLoc(hFunc);
        if (location.IsValid())
            GuiAction::SetArgs(ACTION_VIEW_SOURCE, location.ToCommandString());
        const I64 addr = ElfApi::GetSymAddr(hFunc);
        if (addr >= 0)
            GuiAction::SetArgs(ACTION_VIEW_DISASSEMBLY, HexText(U64(addr)));
        if (!name.isEmpty()) {
            GuiAction::SetArgs(ACTION_VIEW_CALL_GRAPH, name);
            GuiAction::SetArgs(ACTION_VIEW_MEMORY_MAP, name);
        }
    });
    UpdateActions();
}

void CMainWindow::OnInstrSelected(I64 Addr)
{
    for (int id : {ACTION_VIEW_DISASSEMBLY, ACTION_VIEW_SOURCE, ACTION_VIEW_DATA, ACTION_VIEW_MEMORY_MAP,
                   ACTION_VIEW_CALL_GRAPH})
        GuiAction::Reset(id);
    if (Addr < 0) {
        UpdateActions();
        return;
    }
    const QString text = HexText(U64(Addr));
    ElfApi::RunLocked([&] {
        GuiAction::SetArgs(ACTION_VIEW_DISASSEMBLY, text);
        if (ElfApi::HasSrcLocAtAddr(U32(Addr)))
            GuiAction::SetArgs(ACTION_VIEW_SOURCE, text);
        if (const ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(U32(Addr), false))
            GuiAction::SetArgs(ACTION_VIEW_CALL_GRAPH, ElfApi::GetSymName(func, ElfApi::SYM_NAME_SCOPED_AMBIGUOUS));
    });
    // The size of the PC register, as the core support plugin describes the core.
    const QString size = QString::number(Core::StaticCoreInfo().PCSize);
    GuiAction::SetArgs(ACTION_VIEW_DATA, text, size);
    GuiAction::SetArgs(ACTION_VIEW_MEMORY_MAP, text, size);
    UpdateActions();
}

void CMainWindow::OnSymbolSelected(U64 SymID)
{
    for (int id : {ACTION_VIEW_DATA, ACTION_VIEW_MEMORY_MAP, ACTION_VIEW_SOURCE, ACTION_VIEW_DISASSEMBLY})
        GuiAction::Reset(id);
    QString name;
    QString addrText;
    QString sizeText;
    if (const CSymbol *symbol = FindSymbol(SymID)) {
        name = symbol->GetExpression();
        I64 addr = -1;
        const ELF_SYM_LOC location = symbol->GetLocation();
        ElfApi::RunLocked([&] {
            if (symbol->Handle && ElfApi::IsFuncSym(symbol->Handle))
                addr = ElfApi::GetSymAddr(symbol->Handle);
            else if (IsMemoryLocation(location.kind))
                addr = I64(location.address) + (location.kind == SYM_LOC_MEM_OFF ? location.offset : 0);
        });
        // A register variable has no address: the commands get its name.
        addrText = addr < 0 || U64(addr) == 0xFFFFFFFFu ? name : HexText(U64(addr));
        if (const U32 size = symbol->GetSize())
            sizeText = HexText(size);
    } else {
        // A symbol no window shows: the id's low half is an address.
        QSymList syms;
        ElfApi::RunLocked([&] {
            syms = ElfApi::GetSymsAtAddr(U32(SymID), true, true, true);
            if (!syms.isEmpty())
                name = ElfApi::GetSymName(syms.first(), ElfApi::SYM_NAME_SCOPED_AMBIGUOUS);
        });
        if (syms.isEmpty()) {
            UpdateActions();
            return;
        }
    }
    GuiAction::SetArgs(ACTION_VIEW_DATA, addrText, sizeText);
    GuiAction::SetArgs(ACTION_VIEW_MEMORY_MAP, addrText, sizeText);
    for (int id : {ACTION_WATCH_ADD, ACTION_TRACE_ADD, ACTION_VIEW_SOURCE})
        GuiAction::SetArgs(id, name);
    UpdateActions();
}

void CMainWindow::OnCallSiteSelected(int CallStackIdx)
{
    CCallStack *stack = CCallStack::_GetSingleton();
    if (CallStackIdx < 0 || CallStackIdx >= stack->FrameCount() || U32(CallStackIdx) == stack->GetSelectedFrame())
        return;
    // The evaluation's answer reaches every window as OnCallFrameEvaluated;
    // a frame that cannot be read is still chosen, with what is known of it.
    if (stack->EvalFrame(CallStackIdx) < 0)
        emit stack->EvalFrameFailed(CallStackIdx);
}
