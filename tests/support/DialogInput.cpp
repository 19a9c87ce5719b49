// Menus triggered by their path through the menu bar, buttons and file dialogs by mouse and keys.
#include "DialogInput.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace TestSupport {

namespace {

QString Plain(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

QAction *FindEntry(const QList<QAction *> &actions, const QString &text)
{
    for (QAction *action : actions)
        if (!action->isSeparator() && Plain(action->text()) == Plain(text))
            return action;
    return nullptr;
}

} // namespace

QMenu *MenuBarMenu(QMainWindow *main, const QString &title)
{
    QAction *entry = FindEntry(main->menuBar()->actions(), title);
    return entry ? entry->menu() : nullptr;
}

QString TriggerMenuPath(QMainWindow *main, const QStringList &path)
{
    if (path.size() < 2)
        return QStringLiteral("a menu path names a menu and an entry");
    QMenuBar *bar = main->menuBar();
    QAction *title = FindEntry(bar->actions(), path.first());
    if (!title || !title->menu())
        return QStringLiteral("no menu %1 in the menu bar").arg(path.first());
    QPointer<QMenu> menu = title->menu();
    // The menu bar fills its menus when they are about to show; a click on
    // the title shows the menu as the user sees it.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(title).center());
    if (!QTest::qWaitFor([&] { return menu && menu->isVisible(); }, 3000))
        return QStringLiteral("menu %1 did not open").arg(path.first());
    for (int i = 1; i < path.size(); ++i) {
        QAction *entry = FindEntry(menu->actions(), path[i]);
        if (!entry) {
            QStringList seen;
            for (QAction *a : menu->actions())
                seen << Plain(a->text());
            menu->close();
            return QStringLiteral("no entry %1 in menu %2 (%3)").arg(path[i], path[i - 1], seen.join(QLatin1String(", ")));
        }
        if (!entry->isEnabled()) {
            menu->close();
            return QStringLiteral("entry %1 is disabled").arg(path[i]);
        }
        const QPoint at = menu->actionGeometry(entry).center();
        if (entry->menu()) {
            QPointer<QMenu> sub = entry->menu();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
            if (!QTest::qWaitFor([&] { return sub && sub->isVisible(); }, 3000))
                return QStringLiteral("submenu %1 did not open").arg(path[i]);
            menu = sub;
            continue;
        }
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    }
    return QString();
}

void ClickButton(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

void TypeIntoFileDialog(QFileDialog *dialog, const QString &path)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit) {
        ADD_FAILURE() << "the file dialog has no file name field";
        return;
    }
    QPointer<QFileDialog> alive = dialog;
    // A user types the name in the folder the dialog shows; a whole path
    // typed there selects every folder of the path on the way in its list.
    const QFileInfo file(path);
    const QString text = QDir(dialog->directory()).absolutePath() == file.absolutePath() ? file.fileName() : path;
    // The dialog fills its field from the folder it reads in the background:
    // type again until the text stays, as a user would look before pressing Return.
    const bool typed = QTest::qWaitFor(
        [&] {
            if (!alive)
                return false;
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, text);
            QCoreApplication::processEvents();
            return edit->text() == text;
        },
        3000);
    if (!typed) {
        // Left open, the dialog would hang the test: it is cancelled, and the test sees no file opened.
        ADD_FAILURE() << "the file dialog's field reads \"" << (alive ? qPrintable(edit->text()) : "") << "\"";
        if (alive)
            alive->reject();
        return;
    }
    // A list of completions that came up over the field would take the
    // Return and the click: dismissed first, as a user does with Escape.
    if (QCompleter *completer = edit->completer()) {
        if (QWidget *popup = completer->popup(); popup && popup->isVisible()) {
            QTest::keyClick(popup, Qt::Key_Escape);
            QTest::qWaitFor([&] { return !popup->isVisible(); }, 1000);
        }
    }
    if (edit->text() != text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    QTest::keyClick(edit, Qt::Key_Return);
    if (!alive || !alive->isVisible())
        return;
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (open && QTest::qWaitFor([&] { return open->isEnabled(); }, 2000))
        QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, open->rect().center());
}

} // namespace TestSupport
