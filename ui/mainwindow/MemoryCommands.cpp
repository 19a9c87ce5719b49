// The handlers of View.Memory and Target.SaveMemory, and the choice of the memory window they act on.
#include "ui/mainwindow/MemoryCommands.h"

#include "ui/mainwindow/CommandChecks_p.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/WindowList.h"

#include "ui/data/memory/MemoryWindow.h"
#include "ui/framework/DockWindow.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "script/GuiAction.h"


namespace {

using CommandChecks::kInvalid;

// Parses base-16 text into a 32-bit value. On failure *value keeps what it held, so a caller's
// default survives.
bool ReadHexAddress(const QString &text, U32 *value)
{
    bool ok = false;
    const U64 v = U64(Util::ParseInt(text, 16, &ok));
    // A negative number turns huge in the unsigned cast, so the upper bound rejects it too: -1
    // becomes 0xFFFFFFFFFFFFFFFF, above 0xFFFFFFFF.
    if (!ok || text.trimmed().isEmpty() || v > 0xFFFFFFFFull)
        return false;
    *value = U32(v);
    return true;
}

} // namespace

// Hooks up the memory windows that exist at this moment; one created later is followed only after
// a call of AddMemoryWindow.
CMemoryCommands::CMemoryCommands(CMainWindow *pMainWindow) : QObject(pMainWindow), m_mainWindow(pMainWindow)
{
    for (CMemoryWindow *window : GetMemoryWindows())
        AddMemoryWindow(window);
}

void CMemoryCommands::AddMemoryWindow(CMemoryWindow *pWindow)
{
    connect(pWindow, &CWindow::FocusChanged, this, &CMemoryCommands::OnFocusChanged);
}

// Looked up afresh on each call, in number order. Numbers without a window, or with one of another
// class, are skipped, so the first entry is the lowest-numbered memory window there is.
QList<CMemoryWindow *> CMemoryCommands::GetMemoryWindows() const
{
    QList<CMemoryWindow *> windows;
    for (int id : {TOOL_WINDOW_MEMORY1, TOOL_WINDOW_MEMORY2, TOOL_WINDOW_MEMORY3, TOOL_WINDOW_MEMORY4})
        if (auto *window = qobject_cast<CMemoryWindow *>(m_mainWindow->FindToolWindow(id)))
            windows << window;
    return windows;
}

void CMemoryCommands::OnFocusChanged(bool HasFocus)
{
    // Losing the focus is ignored, so the choice survives a move to another kind of window, such
    // as one where a command is typed.
    if (HasFocus)
        if (auto *window = qobject_cast<CMemoryWindow *>(sender()))
            m_lastFocused = window;
}

// Prefers the memory window that last had the focus, unless its dock is hidden; a window without a
// dock still counts. Otherwise it takes the first of the list, hidden or not, or null when the
// list is empty.
CMemoryWindow *CMemoryCommands::GetActiveMemoryWindow() const
{
    const QList<CMemoryWindow *> windows = GetMemoryWindows();
    if (m_lastFocused) {
        const CDockWindow *dock = m_lastFocused->GetDock();
        if (!dock || !dock->isHidden())
            return m_lastFocused;
    }
    return windows.value(0);
}

void CMemoryCommands::OnViewMemory()
{
    const int id = ACTION_VIEW_MEMORY;
    const QStringList args = GuiAction::GetArgs(id);
    U32 addr = 0, size = 0;
    if (!ReadHexAddress(args.value(0), &addr)) {
        GuiAction::SetError(id, kInvalid, Util::QuoteIfNeeded(args.value(0)));
        return;
    }
    // A missing or blank second argument is no error: size then stays 0 and goes to ShowRange as
    // such.
    if (args.size() > 1 && !args.at(1).trimmed().isEmpty() && !ReadHexAddress(args.at(1), &size)) {
        GuiAction::SetError(id, kInvalid, Util::QuoteIfNeeded(args.at(1)));
        return;
    }
    CMemoryWindow *window = GetActiveMemoryWindow();
    if (!window) {
        GuiAction::SetError(id, QStringLiteral("not supported"));
        return;
    }
    // Raised before it is focused, because a Qt widget that is not visible gets the focus only
    // once it is shown.
    m_mainWindow->activateWindow();
    m_mainWindow->Windows().RaiseWindow(window);
    window->setFocus();
    window->ShowRange(addr, size);
    GuiAction::SetArgs(id, args.value(0));
}

void CMemoryCommands::OnSaveMemory()
{
    const int id = ACTION_TARGET_SAVE_MEMORY;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QStringList args = GuiAction::GetArgs(id);
    // Tested before the arguments, so without a connection even a bad file name reports "not
    // connected".
    const CDevice *device = DEVEVENT_GetDevice();
    if (!device || !device->IsConnected()) {
        GuiAction::SetError(id, QStringLiteral("not connected"));
        return;
    }
    const QString path = CFileFinder::ExpandMacros(args.value(0));
    QString why;
    if (path.isEmpty() || !IsFileWritable(path, &why)) {
        GuiAction::SetError(id, QStringLiteral("invalid filename"),
                            path.isEmpty() ? args.value(0) : Util::QuoteText(path) + QStringLiteral(" (") + why + QLatin1Char(')'));
        return;
    }
    U32 addr = 0;
    if (!ReadHexAddress(args.value(1), &addr)) {
        GuiAction::SetError(id, kInvalid, args.value(1));
        return;
    }
    bool ok = false;
    // The end is summed in 64 bits so that it cannot wrap: from 0xFFFFFF00 a size of 0x100 ends
    // exactly at 0x100000000 and passes, while 0x101 is refused.
    const I64 size = Util::ParseInt(args.value(2), 0, &ok);
    // Size is an unsigned int: 4 GiB from address 0 does not fit it either.
    if (!ok || size <= 0 || size > I64(0xFFFFFFFF) || U64(addr) + U64(size) > 0x100000000ull) {
        GuiAction::SetError(id, kInvalid, args.value(2));
        return;
    }
    // These are the window's own checks, and the main window always has its
    // memory windows: the request is taken.
    const int rc = GetActiveMemoryWindow()->SaveMemory(path, addr, U32(size));
    Q_ASSERT(rc == CMemoryWindow::MEMWIN_OK);
    // Records the arguments as given, with the path's macros unexpanded.
    GuiAction::SetArgs(id, args.value(0), args.value(1), args.value(2));
}

// --- The main window's handler slots ---------------------------------------------------

void CMainWindow::OnActionViewMemoryTriggered()
{
    // Without the command object the action does nothing and sets no error.
    if (m_memoryCommands)
        m_memoryCommands->OnViewMemory();
}

void CMainWindow::OnActionTargetSaveMemoryTriggered()
{
    if (m_memoryCommands)
        m_memoryCommands->OnSaveMemory();
}
