// The windows of the X server as its window manager shows them, and input through the X server as a user's hands give it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// For tests that start the program as a process of their own, or that need
// the window manager's part of a window (its frame, title bar, maximise and
// close): read through xprop and xwininfo (x11-utils), input through xdotool,
// which the X server delivers as keyboard and mouse events, so the window
// manager sees them first. Every call waits for its tool. Thread: GUI.
namespace TestSupport {

// The titles of the top-level windows the X server shows now.
QStringList ScreenWindowTitles();

// A top-level window as the window manager has placed it.
struct DesktopWindow {
    quint64 id = 0;        // 0: no such window
    QRect client;          // the program's area, in screen coordinates
    QRect frame;           // with the window manager's title bar and borders
    QStringList states;    // _NET_WM_STATE without its prefix: "MAXIMIZED_VERT", "FULLSCREEN" ...
    bool IsMaximized() const;
    bool IsFullScreen() const;
    QString Text() const;  // for failure messages
};

// The mapped window of the process whose title matches the pattern (a
// regular expression); id 0 when there is none.
DesktopWindow FindProcessWindow(qint64 pid, const QString &titlePattern);
DesktopWindow ReadDesktopWindow(quint64 id);
// Waits until the window has kept its place, size and state for quietMs,
// as after the window manager's last answer; the window as it is then.
DesktopWindow WaitUntilSettled(quint64 id, int quietMs, int timeoutMs);

// Keys in xdotool's notation ("alt+F4", "F5") to the window that has the
// keyboard focus; false when the tool failed.
bool PressKeysOnScreen(const QString &keys);
// A click of the left button at a point of the screen.
bool ClickOnScreen(QPoint at);
// A double click of the left button at a point of the screen.
bool DoubleClickOnScreen(QPoint at);
// The left button pressed at one point, the pointer moved in steps, released at the other.
bool DragOnScreen(QPoint from, QPoint to);
// Raises the window and gives it the focus through the window manager, as a click on it would.
bool ActivateOnScreen(quint64 id);

} // namespace TestSupport
