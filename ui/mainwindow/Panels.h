// The connect and reset panels of the debug toolbar: a main button and a mode-menu button each.
#pragma once

class QHBoxLayout;
class QToolButton;
class QWidget;

// The form of the reset panel: the main button resets in the current reset
// mode, the menu button drops down the Reset menu. Only builds the widgets;
// the main window gives the menu button its menu and connects the buttons.
// Thread: GUI. Owner: the main window (embedded); the widgets belong to the panel widget.
struct Ui_ResetPanel {
    void setupUi(QWidget *ResetPanel);
    void retranslateUi(QWidget *ResetPanel);

    QHBoxLayout *horizontalLayout = nullptr;
    QToolButton *buttonReset = nullptr;
    QToolButton *buttonResetMenu = nullptr;
};

// The form of the connect panel: the main button starts a session in the
// current connect mode, the menu button drops down the Start Debugging menu.
// Thread: GUI. Owner: the main window (embedded); the widgets belong to the panel widget.
struct Ui_ConnectPanel {
    void setupUi(QWidget *ConnectPanel);
    void retranslateUi(QWidget *ConnectPanel);

    QHBoxLayout *horizontalLayout = nullptr;
    QToolButton *buttonConnect = nullptr;
    QToolButton *buttonConnectMenu = nullptr;
};
