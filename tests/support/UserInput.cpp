// Input as a user gives it, for tests of the assembled program: menus through the menu bar, right clicks, the Menu key, pointer moves.
#include "UserInput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace TestSupport {

namespace {

constexpr int kWaitMs = 10000;

// The entry's text as read ("Reset & Halt") or as written with its mnemonic ("&File").
bool SameEntry(const QString &entry, const QString &text)
{
    const QString read = WithoutMnemonic(entry).trimmed();
    return read == text.trimmed() || read == WithoutMnemonic(text).trimmed();
}

QAction *FindEntry(const QWidget *owner, const QString &text)
{
    for (QAction *action : owner->actions())
        if (!action->isSeparator() && action->isVisible() && SameEntry(action->text(), text))
            return action;
    return nullptr;
}

// A failed path leaves no menu open to take the next input.
QString CloseMenus(const QString &why)
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    return why;
}

} // namespace

QString WithoutMnemonic(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    result.remove(QLatin1Char('&'));
    result.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return result;
}

QStringList MenuEntries(const QMenu *menu)
{
    QStringList entries;
    if (menu)
        for (const QAction *action : menu->actions())
            if (!action->isSeparator() && action->isVisible())
                entries << WithoutMnemonic(action->text());
    return entries;
}

bool ClickMenuEntry(QMenu *menu, const QString &text)
{
    QAction *entry = menu ? FindEntry(menu, text) : nullptr;
    if (!entry || !entry->isEnabled())
        return false;
    const QPoint at = menu->actionGeometry(entry).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    return true;
}

bool SetMenuEntryChecked(QMenu *menu, const QString &text, bool Checked)
{
    const QAction *entry = menu ? FindEntry(menu, text) : nullptr;
    if (!entry || !entry->isEnabled() || !entry->isCheckable()) {
        if (menu)
            menu->close();
        return false;
    }
    if (entry->isChecked() == Checked) {
        // Left as the user leaves a menu: Escape gives the window its focus back.
        QTest::keyClick(menu, Qt::Key_Escape);
        return true;
    }
    return ClickMenuEntry(menu, text);
}

QString ClickMenuPath(QMenuBar *bar, const QStringList &path)
{
    if (!bar || path.isEmpty())
        return QStringLiteral("no menu bar or no path");
    QAction *top = FindEntry(bar, path.first());
    if (!top || !top->menu())
        return QStringLiteral("no menu ") + path.first();
    // The menu bar fills its menus when they are about to show; a click on
    // the title shows the menu as the user sees it.
    QPointer<QMenu> menu = top->menu();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    for (qsizetype i = 1; i < path.size(); ++i) {
        if (!QTest::qWaitFor([&] { return menu && menu->isVisible(); }, kWaitMs))
            return CloseMenus(QStringLiteral("menu did not open before ") + path.at(i));
        QAction *entry = FindEntry(menu, path.at(i));
        if (!entry)
            return CloseMenus(QStringLiteral("no entry ") + path.at(i) + QStringLiteral(" among ")
                              + MenuEntries(menu).join(QStringLiteral(", ")));
        if (!entry->isEnabled())
            return CloseMenus(QStringLiteral("entry disabled: ") + path.at(i));
        QPointer<QMenu> sub = entry->menu();
        if (!sub && i + 1 < path.size())
            return CloseMenus(QStringLiteral("no submenu ") + path.at(i));
        (void)ClickMenuEntry(menu, path.at(i));
        menu = sub;
    }
    return QString();
}

void MovePointer(QWidget *widget, QPoint pos)
{
    QCursor::setPos(widget->mapToGlobal(pos));
    QCoreApplication::processEvents();
}

void RightClick(QWidget *widget, QPoint pos)
{
    MovePointer(widget, pos);
    QTest::mousePress(widget, Qt::RightButton, {}, pos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos), Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
    QTest::mouseRelease(widget, Qt::RightButton, {}, pos);
}

void Drag(QWidget *widget, QPoint from, QPoint to)
{
    MovePointer(widget, from);
    QTest::mouseMove(widget, from);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i)
        QTest::mouseMove(widget, from + (to - from) * i / kSteps);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

void PressMenuKey()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    const QPoint pos = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, focus->mapToGlobal(pos), Qt::NoModifier);
    QCoreApplication::sendEvent(focus, &event);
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
            (void)QTest::qWaitFor([&] { return !popup->isVisible(); }, 1000);   // still open: the keys below go to it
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

PopupWatcher::PopupWatcher(std::function<void(QMenu *)> onPopup)
    : m_onPopup(std::move(onPopup))
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &PopupWatcher::Poll);
    m_timer.start();
}

void PopupWatcher::Poll()
{
    // An entry the callback clicks may open a dialog whose event loop runs
    // this timer again while the menu is still the active popup: one menu
    // is handled at a time.
    if (m_busy)
        return;
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) {
        m_last = nullptr;   // the same menu opened again counts again
        return;
    }
    if (menu == m_last)
        return;
    // The platform gives the popup the focus a moment after it shows; a menu
    // closed before that leaves the focus with the closed popup and the
    // window it came from inactive. A platform that never gives it the focus
    // is not waited for beyond a few polls.
    if (QGuiApplication::focusWindow() != menu->windowHandle() && ++m_focusPolls < 20)
        return;
    m_focusPolls = 0;
    m_last = menu;
    ++m_seen;
    m_busy = true;
    m_onPopup(menu);
    m_busy = false;
}

} // namespace TestSupport
