// CMainWindow: the disassembly window's View commands (View.Disassembly, View.PC) and program entry.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/WindowList.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/data/registers/RegistersDataModel.h"
#include "ui/framework/Engine.h"

#include <QPlainTextEdit>

// Brings the disassembly window to an address named by a command parameter or to the current PC.
// Both handlers check the parameter count, raise the window through the window list, and store the
// address as the disassembly anchor in Core before they show it. GetDisassemblyWindow reads its
// m_toolWindows slot on each call and gives null when no CDisassemblyWindow is there, so both
// handlers test the result.
CDisassemblyWindow *CMainWindow::GetDisassemblyWindow() const
{
    return qobject_cast<CDisassemblyWindow *>(m_toolWindows[TOOL_WINDOW_DISASSEMBLY]);
}

void CMainWindow::OnActionViewDisassemblyTriggered()
{
    const int id = ACTION_VIEW_DISASSEMBLY;
    if (!GuiAction::CheckParamCount(id, 1))
        return;
    const QString text = GuiAction::GetArg(id);
    // -1 means nothing resolved. A register value is cut to 32 bits before it is stored, so even
    // 0xFFFFFFF0 stays positive in the signed 64-bit variable.
    I64 addr = -1;
    const CAddrRange range = ElfApi::GetAddrFromText(text);
    // An empty range still counts unless it starts at 0 or 0xFFFFFFFF. Start 0 with size 4 shows
    // address 0; start 0 with size 0 goes on to the register names.
    if (range.Size != 0 || (range.Start != 0 && range.Start != 0xFFFFFFFFu)) {
        addr = range.Start;
    } else if (CRegisterWindow *registers = CRegisterWindow::GetInstance()) {
        const int reg = registers->GetVexloRegIdx(text);
        bool valid = false;
        const U64 value = reg >= 0 && registers->GetRegModel() ? registers->GetRegModel()->GetRegValue(U32(reg), &valid) : 0;
        if (valid)
            addr = I64(value & 0xFFFFFFFFu);
    }
    if (addr < 0) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), Util::QuoteIfNeeded(text));
        return;
    }
    CDisassemblyWindow *disassembly = GetDisassemblyWindow();
    if (!disassembly)
        return;
    activateWindow();
    m_windowList->RaiseWindow(disassembly);
    Core::SetDisasmAnchorAddr(U64(addr));
    disassembly->ShowAddr(U64(addr), true, true, true);
    GuiAction::SetArgs(id, text);
}

void CMainWindow::OnActionViewPCTriggered()
{
    const int id = ACTION_VIEW_PC;
    if (!GuiAction::CheckParamCount(id, 0))
        return;
    CDisassemblyWindow *disassembly = GetDisassemblyWindow();
    if (!disassembly)
        return;
    activateWindow();
    m_windowList->RaiseWindow(disassembly);
    // An empty window is still raised, but the anchor stays as it was and InstrSelected is not
    // emitted.
    if (disassembly->IsEmpty())
        return;
    const U32 pc = U32(m_engine.Device().GetPC());
    Core::SetDisasmAnchorAddr(pc);
    const int row = disassembly->FindRowOfAddr(pc);
    if (row >= 0) {
        disassembly->EnsureRowVisible(row);
        disassembly->SelectRow(row, true, false);
    } else {
        // No row holds the PC yet, so there is nothing to select: the address is left in
        // PendingSelection and the window scrolls there.
        disassembly->PendingSelection = pc;
        disassembly->ScrollToAddr(pc);
    }
    if (disassembly->HasFocus()) {
        disassembly->GetTextArea()->setFocus();
        disassembly->Repaint();
    }
    emit disassembly->InstrSelected(pc);
}
