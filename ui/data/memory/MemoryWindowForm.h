// CMemoryWindowForm: the widgets and the 18 actions of the form "MemoryWindow".
#pragma once

#include <QList>

class CEditOverlay;
class CTextEdit;
class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QScrollBar;
class QToolBar;
class QWidget;

// One pointer per created object, named by its object name. SetupUi builds
// the actions (children of the window, added to it so that their shortcuts
// work while the focus is inside it), the central widget with the editor
// that serves only as the drawing surface and the scroll bar beside it, and
// the toolbar with the address box and the refresh box. The command table
// gives the actions their shortcuts and tips when the window links them.
// Thread: GUI. Owner: the memory window (the objects are its children).
class CMemoryWindowForm {
public:
    void SetupUi(QMainWindow *Window);

    QAction *actionMemoryViewAddress = nullptr;
    QAction *actionMemoryView1ByteItems = nullptr;
    QAction *actionMemoryView2ByteItems = nullptr;
    QAction *actionMemoryView4ByteItems = nullptr;
    QAction *actionMemoryAccess1ByteItems = nullptr;
    QAction *actionMemoryAccess2ByteItems = nullptr;
    QAction *actionMemoryAccess4ByteItems = nullptr;
    QAction *actionMemoryFill = nullptr;
    QAction *actionMemorySave = nullptr;
    QAction *actionMemoryLoad = nullptr;
    QAction *actionMemoryAutoRefresh = nullptr;
    QAction *actionMemoryShowToolbar = nullptr;
    QAction *actionMemoryCopy = nullptr;
    QAction *actionMemoryPaste = nullptr;
    QAction *actionMemoryCopyText = nullptr;
    QAction *actionMemoryCopyHex = nullptr;
    QAction *actionMemoryCopyBinary = nullptr;
    QAction *actionMemoryCopyIntList = nullptr;

    QWidget *centralwidget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    CTextEdit *textEditor = nullptr;
    QScrollBar *scrollBar = nullptr;
    QToolBar *toolBar = nullptr;
    QComboBox *addressBox = nullptr;
    QComboBox *refreshBox = nullptr;

    // The 18 actions in the order of the table above.
    QList<QAction *> Actions() const;
};
