// The form "ModelViewWindow": the ten actions every table and tree window carries.
#pragma once

class QAction;
class QMainWindow;

// One pointer per created object, named by its object name. SetupUi builds
// the actions as children of the window with the window-with-children
// shortcut context; RetranslateUi sets their texts with "ModelViewWindow" as
// context. The command table replaces the shortcuts and tips of all but
// actionFindItem when the window links them. Thread: GUI. Owner: the window.
class CModelViewWindowForm {
public:
    void SetupUi(QMainWindow *Window);
    void RetranslateUi(QMainWindow *Window);

    QAction *actionExpandAll = nullptr;
    QAction *actionCollapseAll = nullptr;
    QAction *actionFindItem = nullptr;
    QAction *actionDisplayAsBinary = nullptr;
    QAction *actionDisplayAsDec = nullptr;
    QAction *actionDisplayAsHex = nullptr;
    QAction *actionDisplayAsChar = nullptr;
    QAction *actionRefreshItem = nullptr;
    QAction *actionRefreshAll = nullptr;
    QAction *actionToggleFilterBar = nullptr;
};
