// Input as a user gives it, for tests of the assembled program: menus through the menu bar, right clicks, the Menu key, pointer moves, buttons and file dialogs.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QAbstractButton;
class QFileDialog;
class QMenu;
class QMenuBar;
class QWidget;

namespace TestSupport {

// A menu or entry text as the user reads it: without the mnemonic marks.
QString WithoutMnemonic(const QString &text);

// Opens the menu of the bar by a click on its title, then the submenus on the
// path by clicking their entries, and clicks the last entry ("&File",
// "&Open..."; the ampersands may be left out). A dialog the entry opens runs
// inside the click: answer it with a ModalWatcher. Empty when the last entry
// was clicked, else which step failed (an entry missing, hidden or disabled;
// the menus are closed then). Thread: GUI.
QString ClickMenuPath(QMenuBar *bar, const QStringList &path);

// Clicks the entry of an open popup menu; false when it has no visible,
// enabled entry of that text.
bool ClickMenuEntry(QMenu *menu, const QString &text);

// Sets a checkable entry of an open popup menu as the user does, by its check
// mark: clicks it when the mark differs from Checked, else closes the menu.
// False when it has no visible, enabled, checkable entry of that text.
bool SetMenuEntryChecked(QMenu *menu, const QString &text, bool Checked);

// The visible entry texts of a menu, separators left out.
QStringList MenuEntries(const QMenu *menu);

// Moves the pointer to the point of the widget as the mouse does: the window
// under it gets the move (and enter and leave) from the platform.
void MovePointer(QWidget *widget, QPoint pos);

// A right press and release at the point with the context-menu event the
// platform sends after the press, the pointer resting there.
void RightClick(QWidget *widget, QPoint pos);

// A left-button drag from one point of the widget to another, with moves
// in between as the mouse gives them (a header divider drag, say).
void Drag(QWidget *widget, QPoint from, QPoint to);

// The Menu key: the platform's keyboard context-menu event to the focus widget.
void PressMenuKey();

// A left click in the middle of the button.
void ClickButton(QAbstractButton *button);

// Types the path into the file dialog's file name field and presses Enter.
void TypeIntoFileDialog(QFileDialog *dialog, const QString &path);

// While it lives, hands every popup menu that opens to the callback once
// (which reads it, clicks an entry or closes it), so that an exec() of the
// code under test returns. A dialog the clicked entry opens is answered by a
// ModalWatcher; menus that open meanwhile wait for the callback to return.
// Thread: GUI.
class PopupWatcher : public QObject {
public:
    explicit PopupWatcher(std::function<void(QMenu *)> onPopup);
    int Seen() const { return m_seen; }

private:
    void Poll();

    std::function<void(QMenu *)> m_onPopup;
    QTimer m_timer;
    QPointer<QMenu> m_last;
    int m_seen = 0;
    int m_focusPolls = 0;
    bool m_busy = false;
};

} // namespace TestSupport
