// CMainWindow: selections in any window become the arguments of the View, Watch and Trace commands.
#include "ui/mainwindow/MainWindow.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"


namespace {

// DWARF tags of the functions a source line belongs to: subprogram, inlined subroutine.
const int kFuncKinds[] = {46, 29};

QString HexText(U64 value)
{
    return Util::FormatHex(value, 0, true, false);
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
    const QString text = Location.ToString();
    GuiAction::SetArgs(ACTION_VIEW_SOURCE, text);
    // The lookups see one state of the program database.
    ElfApi::RunLocked([&] {
        if (Type == 0 && ElfApi::HasAddrAtSrcLoc(Location))
            GuiAction::SetArgs(ACTION_VIEW_DISASSEMBLY, text);
        const QSymList funcs = ElfApi::FilterSymsByType(ElfApi::GetFuncsAtSrcLoc(Location),
                                                        int(sizeof kFuncKinds / sizeof kFuncKinds[0]), kFuncKinds);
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
            GuiAction::SetArgs(ACTION_VIEW_SOURCE, location.ToString());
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
