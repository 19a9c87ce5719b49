// CToolBar: a toolbar of the main window that closes through a command and keeps its place as a state text.
#pragma once

#include "foundation/Types.h"

#include <QList>
#include <QString>
#include <QToolBar>

class QMainWindow;

// The main window's toolbars (titles "File", "View", "Debug" and
// "Breakpoints"). The close button runs the command Toolbar.Close instead
// of closing; the toolbar describes its place as one line of text, the
// toolbar state text, which the project user file keeps; the values of the
// last state text applied are kept for the layout rebuild. A toolbar's name
// is its window title. Thread: GUI. Owner: the main window (its parent).
class CToolBar : public QToolBar {
    Q_OBJECT
public:
    enum STATE_KEYS {
        STATE_OPEN_TOOLBAR = 0,  // Hash32 of the named toolbar's title; non-zero once a text named it
        STATE_FLOATING,          // 22 floating, 4 docked at the top, 0 when no text named it
        STATE_X,                 // docked: column in its row; floating: pixels
        STATE_Y,                 // docked: row; floating: pixels
        STATE_NUM_KEYS,
    };
    // Stored in project user files: never change.
    static constexpr int STATE_FLOATING_YES = 22;
    static constexpr int STATE_FLOATING_NO = Qt::TopToolBarArea;

    explicit CToolBar(QWidget *pParent = nullptr);
    CToolBar(const QString &Title, QWidget *pParent = nullptr);

    QString GetName() const { return windowTitle(); }
    // "OpenToolbar="Debug", Floating=0, x=1, y=0" from the current position.
    void GetStateText(QString &Text);
    // Applies a text that names this toolbar; false, and the stored state
    // unchanged, for an empty text or one that names another toolbar.
    bool SetStateText(QString Text);
    I32 GetStoredState(int Key) const;
    // Every stored value 0, as before any text named the toolbar.
    void ClearStoredState();

    // Every toolbar child of the main window.
    static QList<CToolBar *> GetAllToolbars(const QMainWindow *pMainWindow);
    // Index of Y among the distinct y positions of the visible toolbars,
    // ascending; -1 when Y is none of them.
    static int GetRowIndex(const QMainWindow *pMainWindow, int Y);
    // Index of X among the distinct x positions of the visible toolbars at
    // y = RowY (all visible toolbars for RowY -1); -1 when X is none of them.
    static int GetColumnIndex(const QMainWindow *pMainWindow, int X, int RowY);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QMainWindow *MainWindow() const;

    I32 m_state[STATE_NUM_KEYS] = {};
};
