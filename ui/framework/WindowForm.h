// The form "Window" every debugger window carries: the standard actions and the empty-window frame.
#pragma once

class QAction;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QPushButton;
class QVBoxLayout;

// One pointer per created object, named by its object name. SetupUi builds
// the objects on the window in one step; RetranslateUi sets their texts
// through the translation function with "Window" as context. The actions are
// children of the window and added to it, so their shortcuts (context: the
// window and its children) work while the focus is inside it.
// Thread: GUI. Owner: the window (the objects are its children).
class CWindowForm {
public:
    void SetupUi(QMainWindow *Window);
    void RetranslateUi(QMainWindow *Window);

    QAction *actionWinAdd = nullptr;
    QAction *actionWinClear = nullptr;
    QAction *actionWinSetDisplayFormatAuto = nullptr;
    QAction *actionWinSetDisplayFormatBinary = nullptr;
    QAction *actionWinSetDisplayFormatChar = nullptr;
    QAction *actionWinSetDisplayFormatDec = nullptr;
    QAction *actionWinSetDisplayFormatHex = nullptr;
    // The empty-window frame, laid over the whole window while it shows.
    QFrame *buttonFrame = nullptr;
    QGridLayout *gridLayout = nullptr;
    QFrame *frameOuter = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QFrame *frameLabel = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *labelEmptyWindow = nullptr;
    QFrame *buttonFrameInner = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *buttonEmptyWindow = nullptr;
};
