// Menus triggered by their path through the menu bar, buttons and file dialogs by mouse and keys.
#pragma once

#include <QString>
#include <QStringList>

class QAbstractButton;
class QFileDialog;
class QMainWindow;
class QMenu;

namespace TestSupport {

// Opens the menu bar's menu by a click on its title and clicks each entry of
// the path in turn ("&File", "&Open..."; the ampersands may be left out), as
// a user does. A dialog the entry opens runs inside the click: answer it with
// a ModalWatcher. Empty when the last entry was clicked, else what was not
// found or not enabled. Thread: GUI.
QString TriggerMenuPath(QMainWindow *main, const QStringList &path);
// The menu bar's menu of that title, or null.
QMenu *MenuBarMenu(QMainWindow *main, const QString &title);
// A left click in the middle of the button.
void ClickButton(QAbstractButton *button);
// Types the path into the dialog's file name field and presses Enter.
void TypeIntoFileDialog(QFileDialog *dialog, const QString &path);

} // namespace TestSupport
