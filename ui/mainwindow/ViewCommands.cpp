// CMainWindow: the View commands that take a symbol or a source text (View.Data, View.Source,
// View.NextResult, View.PrevResult) and the symbol location parser they share with the memory window.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/MemoryCommands.h"
#include "ui/mainwindow/SymbolLocation.h"
#include "ui/mainwindow/WindowList.h"

#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SrcLoc.h"
#include "script/GuiAction.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/registers/RegisterWindow.h"

namespace {

const QString kInvalidParameter = QStringLiteral("invalid parameter");

} // namespace

bool CMainWindow::ParseSymLoc(const QString &Text, ELF_SYM_LOC &Location, U32 &Size)
{
    const SymLoc::RegisterLookup registers = [](const QString &name) {
        CRegisterWindow *window = CRegisterWindow::GetInstance();
        return window ? window->GetVexloRegIdx(name) : -1;
    };
    return SymLoc::Parse(Text, registers, SymLoc::ResolveInCurrentFrame, &Location, &Size);
}

void CMainWindow::OnActionViewDataTriggered()
{
    const int id = ACTION_VIEW_DATA;
    const QStringList args = GuiAction::GetArgs(id);
    const QString text = args.value(0);
    if (text.isEmpty())
        return;
    ELF_SYM_LOC loc {};
    U32 size = 0;
    (void)ParseSymLoc(text, loc, size);   // the kind below tells what was found
    if (size == 0) {
        bool ok = false;
        const U64 given = U64(Util::ParseInt(args.value(1), 16, &ok));
        size = ok ? U32(given) : 0;
    }
    switch (loc.kind) {
    case SYM_LOC_CONST:
    case SYM_LOC_MEM: case SYM_LOC_MEM_OFF: case SYM_LOC_DEREF_OFF:
    case SYM_LOC_MEM_SP_OFF: case SYM_LOC_MEM_BP_OFF: case SYM_LOC_MEM_CFA_OFF: {
        const U64 address = loc.kind == SYM_LOC_CONST ? loc.value : U64(loc.address);
        GuiAction::SetArgs(ACTION_VIEW_MEMORY, Util::FormatHex(address, 0, true),
                           size ? Util::FormatHex(size, 0, true) : QString());
        OnActionViewMemoryTriggered();
        break;
    }
    case SYM_LOC_REG:
    case SYM_LOC_REG_OFF: {
        CRegisterWindow *registers = CRegisterWindow::GetInstance();
        const QStringList names = registers ? registers->GetRegNames(int(loc.reg), true) : QStringList();
        const QModelIndex index = names.isEmpty() ? QModelIndex() : registers->GetModelIndex(names.first(), Qt::CaseSensitive);
        if (!index.isValid()) {
            GuiAction::SetError(id, kInvalidParameter, Util::QuoteIfNeeded(text));
            return;
        }
        activateWindow();
        m_windowList->RaiseWindow(registers);
        registers->ScrollToItem(index, 0);
        registers->SetCurrentItem(index);
        break;
    }
    default:
        GuiAction::SetError(id, kInvalidParameter, Util::QuoteIfNeeded(text));
        return;
    }
    GuiAction::SetArgs(id, text);
}

void CMainWindow::OnActionViewSourceTriggered()
{
    const int id = ACTION_VIEW_SOURCE;
    // More than one argument: the read sets "wrong parameter count", the
    // empty text finds no location and the message below takes its place.
    const QString text = GuiAction::GetArg(id);
    const CSrcLoc loc = CSrcLoc::FromString(text, true);
    CSourceWindow *source = GetSourceWindow();
    if (!loc.IsValid() || !source) {
        GuiAction::SetError(id, QStringLiteral("no source info"), Util::QuoteIfNeeded(text));
        return;
    }
    activateWindow();
    source->SelectLocation(loc, true);
    GuiAction::SetArgs(id, text);
}

// What the next and previous result should show is open; the commands are
// accepted when they come without arguments.
void CMainWindow::OnActionViewNextResultTriggered()
{
    (void)GuiAction::CheckParamCount(ACTION_VIEW_NEXT_RESULT, 0);
}

void CMainWindow::OnActionViewPrevResultTriggered()
{
    (void)GuiAction::CheckParamCount(ACTION_VIEW_PREV_RESULT, 0);
}
