// CDockWindow: the dock frame of a debugger window, its highlighted title and its state text.
#pragma once

#include "foundation/Types.h"

#include <QDockWidget>
#include <QList>
#include <QRect>
#include <QString>

class QMainWindow;

// The frame the main window places, tabs and floats around one debugger
// window (its content widget). It shows the window's title, highlighted
// while the window has the keyboard focus; its close button runs the command
// Window.Close instead of closing; it triggers the content window's own
// shortcuts; and it describes its place as one line of text, the dock state
// text, which the project user file keeps. The values of the last state
// text applied are kept for the layout rebuild.
// Thread: GUI. Owner: the main window (its parent).
class CDockWindow : public QDockWidget {
    Q_OBJECT
public:
    // Indexes of the state values; the key texts are in this order.
    enum STATE_KEYS {
        STATE_OPEN_WINDOW = 0,  // Hash32 of the named window; non-zero once a text named this dock
        STATE_DOCK_AREA,        // 1 left, 2 right, 8 bottom, 22 floating, 0 none
        STATE_X,                // docked: column in its row; floating: pixels
        STATE_Y,                // docked: row in its area; floating: pixels
        STATE_W,
        STATE_H,
        STATE_FILTER_BAR_SHOWN,
        STATE_EXEC_COUNTERS_SHOWN,
        STATE_NUM_KEYS,
    };
    // This program's area code of a floating dock; no Qt dock area has it.
    // Stored in project user files: never change.
    static constexpr int DOCK_AREA_FLOATING = 22;

    explicit CDockWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());

    // Highlighted or plain title bar, as CMainStyle draws it; set by the
    // content window as its focus changes.
    void SetActive(bool Highlighted);
    bool IsHighlighted() const;
    // "OpenWindow="Call Stack", DockArea=RIGHT, x=0, y=1, w=250, h=300,
    // FilterBarShown=0, " from the current geometry.
    void GetStateText(QString &Text);
    // Applies a state text that names this dock (its first item); false,
    // and the stored state unchanged, when it names another dock or has no
    // item first. An empty text clears the state and gives true.
    bool SetStateText(QString Text);
    // The values of the last text applied; 0 for an index out of range.
    I32 GetStoredState(int Key) const;
    // The value the dock's place gives now for the keys 1 to 6 (the shown
    // position: a tab behind another reports its visible sibling's); 0 for
    // any other key.
    I32 GetStateValue(int Key);

    // Width of the widget's title and "----" in its font made bold; height 38.
    static QSize GetTitleMinSize(QWidget *pWidget);
    // The dock's minimum size: its title's room (GetTitleMinSize), or only
    // the height of it while the title size is held.
    void UpdateTitleMinSize();
    // Held, the dock takes the title's width as its minimum only when
    // released: the bold font it is measured in is drawn only in a
    // highlighted title, and a main window's first paint need not load it
    // for docks laid out wider than their titles anyway. Releasing sets it.
    void HoldTitleMinSize(bool Hold);
    // Whether the widget's style paints anything for the dock separator, so
    // the main window knows whether it must colour the separators itself.
    static bool StyleDrawsFrame(QWidget *pWidget);

    // Positions in the main window the dock belongs to (its parent).
    // 22 floating, else the main window's area of the dock (0 when none).
    static int GetDockArea(QDockWidget *pDock);
    // The docks of the main window in that area that are not hidden.
    static QList<CDockWindow *> GetDocksInArea(const QMainWindow *pMainWindow, int Area);
    // Index of X (Y) among the distinct shown x (y) positions of the docks in
    // the area, ascending; -1 when X (Y) is none of them.
    static int GetColumnIndex(const QMainWindow *pMainWindow, int Area, int X);
    static int GetRowIndex(const QMainWindow *pMainWindow, int Area, int Y);
    // The docks tabbed together with the given one, without it.
    static QList<QDockWidget *> GetTabifiedDocks(QDockWidget *pDock);
    // The first of those that is the current tab (x not negative); null when none.
    static QDockWidget *GetVisibleTabSibling(QDockWidget *pDock);

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QMainWindow *MainWindow() const;
    // The frame of a floating dock where the user sees it; its own frame
    // while it has no floating place yet.
    QRect FloatingPlace() const;

    // The title drawn highlighted (see CMainStyle).
    bool m_highlighted = false;
    bool m_titleSizeHeld = false;
    I32 m_state[STATE_NUM_KEYS] = {};
    // Set when the dock is shown floating, where it asked to be; then
    // followed as it moves and resizes on screen.
    QRect m_floatingPlace;
};
