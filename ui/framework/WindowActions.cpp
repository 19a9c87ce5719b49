// CWindow: the standard actions, their bracketed connections, Clear and display formats run as commands.
#include "ui/framework/Window.h"

#include "ui/framework/PopupMenu.h"
#include "ui/framework/WindowForm.h"
#include "ui/framework/WindowHost.h"

#include "script/GuiAction.h"

#include <QAction>
#include <QMenu>
#include <QShowEvent>

namespace {

// The five formats in the order of the display-format actions of the form.
struct DisplayFormatRow {
    int ActionID;
    int Format;
    const char *ConstantName;  // what the command Window.SetDisplayFormat is given
};
const DisplayFormatRow kDisplayFormats[] = {
    {ACTION_WIN_SET_DISPLAY_FORMAT_AUTO, DISPLAY_FORMAT_AUTO, "DISPLAY_FORMAT_AUTO"},
    {ACTION_WIN_SET_DISPLAY_FORMAT_BINARY, DISPLAY_FORMAT_BINARY, "DISPLAY_FORMAT_BINARY"},
    {ACTION_WIN_SET_DISPLAY_FORMAT_CHAR, DISPLAY_FORMAT_CHAR, "DISPLAY_FORMAT_CHAR"},
    {ACTION_WIN_SET_DISPLAY_FORMAT_DEC, DISPLAY_FORMAT_DEC, "DISPLAY_FORMAT_DEC"},
    {ACTION_WIN_SET_DISPLAY_FORMAT_HEX, DISPLAY_FORMAT_HEX, "DISPLAY_FORMAT_HEX"},
};

} // namespace

QAction *CWindow::GetStandardAction(int ActionID) const
{
    switch (ActionID) {
    case ACTION_WIN_ADD:
        return ui->actionWinAdd;
    case ACTION_WIN_CLEAR:
        return ui->actionWinClear;
    case ACTION_WIN_SET_DISPLAY_FORMAT_AUTO:
        return ui->actionWinSetDisplayFormatAuto;
    case ACTION_WIN_SET_DISPLAY_FORMAT_BINARY:
        return ui->actionWinSetDisplayFormatBinary;
    case ACTION_WIN_SET_DISPLAY_FORMAT_CHAR:
        return ui->actionWinSetDisplayFormatChar;
    case ACTION_WIN_SET_DISPLAY_FORMAT_DEC:
        return ui->actionWinSetDisplayFormatDec;
    case ACTION_WIN_SET_DISPLAY_FORMAT_HEX:
        return ui->actionWinSetDisplayFormatHex;
    default:
        return nullptr;
    }
}

QString CWindow::GetDisplayFormatName(int Format)
{
    for (const DisplayFormatRow &row : kDisplayFormats)
        if (row.Format == Format)
            return QString::fromLatin1(row.ConstantName);
    return QString();
}

int CWindow::GetDisplayFormatByName(const QString &Name)
{
    for (const DisplayFormatRow &row : kDisplayFormats)
        if (Name == QLatin1String(row.ConstantName))
            return row.Format;
    return -1;
}

void CWindow::OnActionSetDispFormTriggered()
{
    const QAction *action = qobject_cast<QAction *>(sender());
    for (const DisplayFormatRow &row : kDisplayFormats) {
        if (action && action == GetStandardAction(row.ActionID)) {
            // The window's format changes through the command, as a console
            // line or a project script would change it.
            (void)GuiAction::Perform(ACTION_WINDOW_SET_DISPLAY_FORMAT, GetName(), QString::fromLatin1(row.ConstantName));
            return;
        }
    }
}

void CWindow::OnActionClearTriggered()
{
    if (TestFlag(WINDOW_FLAG_CONFIRM_CLEAR)) {
        IWindowHost *host = IWindowHost::Of(this);
        // Without a host nobody can answer the question: nothing is cleared.
        if (!host || host->AskClearConfirmation(qobject_cast<QAction *>(sender())) != IWindowHost::ANSWER_YES)
            return;
    }
    (void)GuiAction::Perform(ACTION_WINDOW_CLEAR, GetName());
}

void CWindow::UpdateActions()
{
    if (QAction *clear = ui->actionWinClear) {
        const bool hasContent = !IsEmpty();
        clear->setVisible(hasContent);
        GuiAction::SetEnabled(clear, hasContent, hasContent);
    }
    for (const DisplayFormatRow &row : kDisplayFormats)
        GetStandardAction(row.ActionID)->setChecked(m_displayFormat == row.Format);
}

void CWindow::AddDisplayFormatMenu(QPoint, CPopupMenu *pMenu)
{
    if (!pMenu)
        return;
    auto *menu = new QMenu(tr("Display &All As"), pMenu);
    for (int id : {ACTION_WIN_SET_DISPLAY_FORMAT_AUTO, ACTION_WIN_SET_DISPLAY_FORMAT_HEX, ACTION_WIN_SET_DISPLAY_FORMAT_DEC,
                   ACTION_WIN_SET_DISPLAY_FORMAT_BINARY, ACTION_WIN_SET_DISPLAY_FORMAT_CHAR})
        menu->addAction(GetStandardAction(id));
    pMenu->addMenu(menu);
}

void CWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    SetupStandardAction(ACTION_WIN_ADD, ui->actionWinAdd);
    SetupStandardAction(ACTION_WIN_CLEAR, ui->actionWinClear);
    YieldStandardShortcuts();
}

void CWindow::YieldStandardShortcuts()
{
    // The command table gives Add and Clear the keys of Expand All (Alt++)
    // and of some windows' own Remove All (Alt+Del). Two actions on one key
    // in one window are ambiguous to Qt, which then runs neither: the
    // window's own action keeps the key.
    for (int id : {int(ACTION_WIN_ADD), int(ACTION_WIN_CLEAR)}) {
        QAction *standard = GetStandardAction(id);
        const QKeySequence key(GuiAction::GetShortcut(id), QKeySequence::PortableText);
        if (!standard || key.isEmpty())
            continue;
        bool taken = false;
        for (const QAction *other : actions())
            taken = taken || (other != standard && other->shortcuts().contains(key));
        standard->setShortcut(taken ? QKeySequence() : key);
    }
}
