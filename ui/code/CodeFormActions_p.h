// The form actions of the code windows: one table row per action, created below the window.
#pragma once

#include "ui/framework/Pixmaps.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

// One action of a code window's form, with the form's texts; the command
// table gives shortcuts and tips when the window links its actions.
struct FormAction {
    const char *ObjectName;
    const char *Text;
    const char *Icon;   // resource icon name, or null
    bool Enabled;
    bool Checkable;
    bool Checked = false;
};

// Creates the actions of the table as children of the owner, in table order.
// Their shortcuts work while the focus is inside the owner: the source and
// disassembly windows give the same keys (Ctrl+F10, Shift+F10, Ctrl+P ...) to
// their own actions, which Qt would otherwise find ambiguous and run neither.
template <size_t N>
void CreateFormActions(QWidget *owner, const FormAction (&actions)[N])
{
    for (const FormAction &a : actions) {
        auto *action = new QAction(owner);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setObjectName(QLatin1String(a.ObjectName));
        action->setText(QCoreApplication::translate(owner->metaObject()->className(), a.Text));
        if (a.Icon)
            action->setIcon(GetIcon(QLatin1String(a.Icon)));
        action->setEnabled(a.Enabled);
        action->setCheckable(a.Checkable);
        action->setChecked(a.Checked);
    }
}
