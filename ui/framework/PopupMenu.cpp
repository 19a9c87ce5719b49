// CPopupMenu: the context menu of the windows, with helpers for standard entries and separators.
#include "PopupMenu.h"

#include "MenuSeparator.h"
#include "Pixmaps.h"

#include <QApplication>
#include <QWidgetAction>

// Fills menus with actions, gives the Copy and Paste entries their icons, and runs the finished
// menu. AddActions ends with SetStandardIcons, which finds its entries by text through FindAction,
// so entries added afterwards get no icon until it is called again. Exec raises a counter shared
// by all menus, which GetRunCount lets a caller compare before and after an event.
CPopupMenu::CPopupMenu(const QPoint &pos)
    : QMenu(QApplication::widgetAt(pos))
{
}

namespace {
int g_menusRun = 0;   // GUI thread only
} // namespace

QAction *CPopupMenu::Exec(QMenu *menu, const QPoint &pos)
{
    if (!menu)
        return nullptr;
    // Counted before exec, which blocks until the menu closes, so code running meanwhile already
    // sees it; a menu closed without a choice counts too.
    ++g_menusRun;
    return menu->exec(pos);
}

int CPopupMenu::GetRunCount()
{
    return g_menusRun;
}

void CPopupMenu::AddActions(QWidget *widget, const QList<QAction *> &actions)
{
    if (!widget)
        return;
    for (QAction *a : actions)
        widget->addAction(a);
    SetStandardIcons(widget);
}

void CPopupMenu::SetStandardIcons(QWidget *widget)
{
    if (QAction *copy = FindAction(widget, QStringLiteral("Copy")))
        copy->setIcon(GetIcon(QStringLiteral("document-copy.png")));
    if (QAction *paste = FindAction(widget, QStringLiteral("Paste")))
        paste->setIcon(GetIcon(QStringLiteral("clipboard-paste-document-text.png")));
}

QAction *CPopupMenu::FindAction(QWidget *widget, const QString &prefix)
{
    if (!widget)
        return nullptr;
    const QList<QAction *> actions = widget->actions();
    for (QAction *a : actions) {
        // text() returns a copy, so the label keeps its "&". "&Copy Address" matches "Copy",
        // "copy" does not.
        if (a && a->text().remove(QLatin1Char('&')).startsWith(prefix))
            return a;
    }
    return nullptr;
}

void AddMenuSeparator(QWidget *menu, const QString &caption)
{
    if (!menu)
        return;
    if (caption.isEmpty()) {
        if (menu->actions().isEmpty())
            return;
        auto *separator = new QAction(menu);
        separator->setSeparator(true);
        menu->addAction(separator);
        return;
    }
    auto *widget = new CMenuSeparator(menu);
    widget->SetCaption(caption);
    auto *action = new QWidgetAction(menu);
    // The action takes ownership of the caption widget and deletes it with itself.
    action->setDefaultWidget(widget);
    menu->addAction(action);
}
