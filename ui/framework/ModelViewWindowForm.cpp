// The form "ModelViewWindow": its ten actions with texts, tips, shortcuts and icons.
#include "ui/framework/ModelViewWindowForm.h"

#include "ui/framework/Pixmaps.h"

#include "script/GuiAction.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMainWindow>

namespace {

// Creates the window's actions and gives them their words, in two steps that must run in this
// order. SetupUi makes each action through NewAction, which settles what does not depend on
// language: object name, shortcut context, checkability and icon. It keeps the pointers in the
// form's fields and ends with RetranslateUi, which writes texts, tips and shortcuts through them.
// RetranslateUi creates no objects, so it can run again after a change of language, but never
// before SetupUi, because it uses the pointers without a null test.
QAction *NewAction(QMainWindow *window, const char *name, bool checkable, const char *icon = nullptr)
{
    // The parent only owns the action and deletes it with the window; it does not enter it in the
    // window's actions() list, which a widget shortcut context needs before a key can fire.
    auto *action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    // Keys act only while the focus is in this window or a child, so several open windows can use
    // "1" or "Ctrl+]" without ambiguity.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setCheckable(checkable);
    if (icon)
        action->setIcon(GetIcon(QString::fromLatin1(icon)));
    return action;
}

} // namespace

void CModelViewWindowForm::SetupUi(QMainWindow *Window)
{
    if (Window->objectName().isEmpty())
        Window->setObjectName(QStringLiteral("ModelViewWindow"));
    Window->resize(220, 245);
    Window->setAutoFillBackground(true);
    actionExpandAll = NewAction(Window, "actionExpandAll", false, "toggle-small-expand-all.png");
    actionCollapseAll = NewAction(Window, "actionCollapseAll", false, "toggle-small-all.png");
    actionFindItem = NewAction(Window, "actionFindItem", false, "magnifier-medium-left.png");
    // The derived windows connect it themselves; the command table has no record of it.
    GuiAction::MarkOwnAction(actionFindItem);
    actionDisplayAsBinary = NewAction(Window, "actionDisplayAsBinary", true);
    actionDisplayAsDec = NewAction(Window, "actionDisplayAsDec", true);
    actionDisplayAsHex = NewAction(Window, "actionDisplayAsHex", true);
    actionDisplayAsChar = NewAction(Window, "actionDisplayAsChar", true);
    actionRefreshItem = NewAction(Window, "actionRefreshItem", false, "new.png");
    actionRefreshAll = NewAction(Window, "actionRefreshAll", false);
    actionToggleFilterBar = NewAction(Window, "actionToggleFilterBar", true);
    // Must stay last: the table in RetranslateUi copies the action pointers as they are at the
    // call.
    RetranslateUi(Window);
}

void CModelViewWindowForm::RetranslateUi(QMainWindow *Window)
{
    // Without a matching translation, translate returns the source text, so the English strings
    // serve as the fallback.
    const auto tr = [](const char *text) { return QCoreApplication::translate("ModelViewWindow", text); };
    Window->setWindowTitle(tr("ModelViewWindow"));
    struct Texts {
        QAction *action;
        const char *text, *toolTip, *statusTip, *shortcut;
    };
    // "Charachter" is how the program has always spelled it.
    const Texts texts[] = {
        {actionExpandAll, "Expand All", "Expand All", nullptr, "Ctrl+]"},
        {actionCollapseAll, "Collapse All", "Collapse All", nullptr, "Ctrl+-"},
        {actionFindItem, "Find...", "Find Item...", nullptr, nullptr},
        {actionDisplayAsBinary, "&Binary", "Show Value in Binary Representation",
         "Show Values in Binary Representation", "3"},
        {actionDisplayAsDec, "&Decimal", "Show Value in Decimal Representation",
         "Show Values in Decimal Representation", "2"},
        {actionDisplayAsHex, "&Hexadecimal", "Show Value in Hexadecimal Representation",
         "Show Values in Hexadecimal Representation", "1"},
        {actionDisplayAsChar, "&Character", "Show Value in Charachter Representation",
         "Show Values in Charachter Representation", "4, Ctrl+Shift+S"},
        {actionRefreshItem, "Refresh &Item", "Refresh Selected Item", "Refresh Selected Item", nullptr},
        {actionRefreshAll, "Refresh All", "Refresh All Items", "Refresh All Items", nullptr},
        {actionToggleFilterBar, "Filter Bar", "Show Filter Bar", nullptr, nullptr},
    };
    for (const Texts &t : texts) {
        t.action->setText(tr(t.text));
        t.action->setToolTip(tr(t.toolTip));
        // A null status tip or shortcut leaves the action's present value alone instead of
        // clearing it.
        if (t.statusTip)
            t.action->setStatusTip(tr(t.statusTip));
        if (t.shortcut)
            t.action->setShortcut(QKeySequence(tr(t.shortcut)));
    }
    // Without its own icon text an action derives one from its text, here "Filter Bar".
    actionToggleFilterBar->setIconText(tr("Show Filter Bar"));
}
