// CPopupMenu: the context menu of the windows, with helpers for standard entries and separators.
#pragma once

#include <QList>
#include <QMenu>
#include <QPoint>

class QAction;

// Built on demand by a window's context-menu request; its parent is the
// widget under the click, so the menu belongs to that window.
// Thread: GUI. Owner: the window that built it.
class CPopupMenu : public QMenu {
    Q_OBJECT
public:
    // Parent: the widget at the global position; none when nothing is there.
    explicit CPopupMenu(const QPoint &pos);

    // Runs the menu at pos; the chosen action or null.
    static QAction *Exec(QMenu *menu, const QPoint &pos);
    // The number of menus Exec has run: whoever routes a click's context-menu
    // event tells by it whether the click already got its menu.
    static int GetRunCount();
    // Adds the actions in order, then the standard icons.
    static void AddActions(QWidget *widget, const QList<QAction *> &actions);
    // Icons for the first entries starting with "Copy" and "Paste".
    static void SetStandardIcons(QWidget *widget);
    // The first action whose text without "&" starts with prefix (case-sensitive).
    static QAction *FindAction(QWidget *widget, const QString &prefix);
};

// A plain separator (never the first entry of a menu), or with a caption a
// section title between two lines (also as the first entry).
void AddMenuSeparator(QWidget *menu, const QString &caption = QString());
