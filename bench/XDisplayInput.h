// A user's keys and clicks through the X server, timed until the repaint that shows their result.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class CBenchApplication;
class QWidget;

// Gives input as a user does and measures how long the user waits for its
// result. On an X server (xcb) the keys and clicks are faked by the server
// itself (XTEST, on the display Qt uses), so they travel X server -> xcb ->
// Qt's event loop -> shortcut map -> command as a user's do; on Qt's
// offscreen platform they are Qt events given to the focus widget (no
// display: such figures are not a real display's).
//
// The clock starts just before the input is sent and stops when the result
// is on the display: at the first paint of the watched widget whose shown
// state satisfies the condition (asked at the paint, with the painted
// rectangle, so a paint of something else, e.g. the caret's blink, does not
// count), once the update request of its top-level window that held that
// paint has returned (the backing store flushed to the X server), and an X
// round trip later (the server has drawn the flushed picture). Stopping at
// the widget's paint event would leave out the other widgets painted in the
// same pass and the flush, which the user waits for too.
// Thread: GUI. Owner: the benchmark.
class CXDisplayInput {
public:
    // After the application exists; Error() says why input cannot be given.
    explicit CXDisplayInput(CBenchApplication &app);
    ~CXDisplayInput();
    CXDisplayInput(const CXDisplayInput &) = delete;
    CXDisplayInput &operator=(const CXDisplayInput &) = delete;

    const QString &Error() const { return m_error; }
    bool IsX() const { return m_x != nullptr; }

    // A key press and release (function keys, letters, digits, '-', '_',
    // editing and moving keys; with Shift, Control or Alt), to the window
    // that has the keyboard focus.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // A left click at a point of the widget.
    void Click(QWidget *widget, QPoint pos);
    // Notches of the mouse wheel over a point of the widget: positive ones
    // turn it away from the user (up), negative ones toward (down); the
    // modifier keys held down meanwhile.
    void Wheel(QWidget *widget, QPoint pos, int notches, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // A click in the middle of the widget unless done() already holds, as a
    // user clicks into a window to work in it; then the event loop runs until
    // done() holds; false when it did not within the time-out.
    bool ClickUntil(QWidget *widget, const std::function<bool()> &done, int timeoutMs = 10000);
    // Returns when the X server has handled every request sent so far.
    void Sync();
    // Raises and activates the top-level window and waits until it has the
    // keyboard focus; false after the time-out.
    bool Activate(QWidget *window, int timeoutMs = 10000);

    // Whether a paint of the widget, over the rectangle, shows the awaited state.
    using Shown = std::function<bool(const QRect &painted)>;
    // Gives the input and runs the event loop (without sleeping, as the
    // program's does) until the widget has been repainted showing the
    // state; the milliseconds, -1 after the time-out.
    double TimeToRepaint(const std::function<void()> &input, QWidget *widget, const Shown &shown,
                         int timeoutMs = 10000);

private:
    struct XLib;
    class CPaintWatch;

    // Presses (or releases) the keys of the modifiers through the server.
    void HoldModifiers(Qt::KeyboardModifiers mods, bool press);

    CBenchApplication &m_app;
    XLib *m_x = nullptr;
    QString m_error;
};
