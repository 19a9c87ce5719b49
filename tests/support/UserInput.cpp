// Input as a user gives it, for tests of the assembled program: menus through the menu bar, right clicks, the Menu key, pointer moves.
#include "UserInput.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace TestSupport {

namespace {

constexpr int kWaitMs = 10000;

QAction *FindEntry(const QWidget *owner, const QString &text)
{
    for (QAction *action : owner->actions())
        if (!action->isSeparator() && action->isVisible() && WithoutMnemonic(action->text()) == text)
            return action;
    return nullptr;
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

QString ClickMenuPath(QMenuBar *bar, const QStringList &path)
{
    if (!bar || path.isEmpty())
        return QStringLiteral("no menu bar or no path");
    QAction *top = FindEntry(bar, path.first());
    if (!top || !top->menu())
        return QStringLiteral("no menu ") + path.first();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu *menu = top->menu();
    for (qsizetype i = 1; i < path.size(); ++i) {
        if (!QTest::qWaitFor([&] { return menu->isVisible(); }, kWaitMs))
            return QStringLiteral("menu did not open before ") + path.at(i);
        QAction *entry = FindEntry(menu, path.at(i));
        if (!entry)
            return QStringLiteral("no entry ") + path.at(i) + QStringLiteral(" among ") + MenuEntries(menu).join(QStringLiteral(", "));
        if (!entry->isEnabled())
            return QStringLiteral("entry disabled: ") + path.at(i);
        QMenu *sub = entry->menu();
        (void)ClickMenuEntry(menu, path.at(i));
        menu = sub;
        if (!menu && i + 1 < path.size())
            return QStringLiteral("no submenu ") + path.at(i);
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

void PressMenuKey()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    const QPoint pos = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, focus->mapToGlobal(pos), Qt::NoModifier);
    QCoreApplication::sendEvent(focus, &event);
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
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) {
        m_last = nullptr;   // the same menu opened again counts again
        return;
    }
    if (menu == m_last)
        return;
    m_last = menu;
    ++m_seen;
    m_onPopup(menu);
}

} // namespace TestSupport
