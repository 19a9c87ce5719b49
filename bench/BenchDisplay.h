// The display a benchmark of what a user waits for runs on, and its application.
#pragma once

#include "XDisplayInput.h"

#include <QApplication>
#include <QWidget>

#include <functional>
#include <string>

// Chooses the display before the QApplication exists: with
// QT_QPA_PLATFORM=offscreen set, Qt's offscreen platform (no real display:
// said so beside the figures); else the X server DISPLAY names. With no
// DISPLAY set the benchmark is run again, with the same arguments, by
// tests/support/run-with-wm.sh on an Xvfb and openbox of its own. Keys and
// clicks then travel X server -> xcb -> Qt as a user's do. Thread: main.
// Owner: the benchmark's main, made before and destroyed after its
// application.
class CBenchDisplay {
public:
    // The benchmark's arguments, for its run on a display of its own.
    explicit CBenchDisplay(char **argv);
    CBenchDisplay(const CBenchDisplay &) = delete;
    CBenchDisplay &operator=(const CBenchDisplay &) = delete;

    // Empty when the display is ready; else why not.
    const std::string &Error() const { return m_error; }
    // An X server through xcb: the figures are a real display's.
    bool IsReal() const { return m_real; }
    // One line for the head of the output: which display, and what that means for the figures.
    std::string Describe() const;

private:
    std::string m_error;
    std::string m_display;
    bool m_real = false;
};

// The benchmark's application: the only place that sees an event's handling
// end. The repaint probe learns there that a top-level window's update
// request (its widgets painted into the backing store, which is then
// flushed to the display) has returned. Thread: GUI.
class CBenchApplication : public QApplication {
public:
    using UpdateDone = std::function<void(QObject *)>;
    CBenchApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
    // Called with the receiver after each update request returns; empty: none.
    void SetUpdateDone(UpdateDone done) { m_updateDone = std::move(done); }

private:
    UpdateDone m_updateDone;
};

// What a benchmark of what a user waits for starts with, made in the order
// each needs the one before: the display, the application on it, the input
// through it. A display or input that cannot be had ends the process with
// the reason printed. Thread: main. Owner: the benchmark's main.
struct BenchUserDisplay {
    BenchUserDisplay(int &argc, char **argv);
    // "--name N" among the arguments (at least 1), else the default.
    int IntOption(const char *name, int byDefault) const;
    bool HasOption(const char *name) const;

    CBenchDisplay display;
    CBenchApplication app;
    CXDisplayInput input;
};

// Runs the event loop until done() holds; false when it did not within the time-out.
bool RunEventsUntil(const std::function<bool()> &done, int timeoutMs = 10000);
// Runs the event loop for ms, as between a user's inputs: the windows' timers run.
void RunEventsFor(int ms);

// One input through the display until the widget has repainted after what
// place() reads has changed, then settleMs of the event loop as between a
// user's inputs; the milliseconds, -1 when nothing changed (the end of a
// zoom or of what can be paged through).
template <typename Place>
double TimeToMove(CXDisplayInput &input, const std::function<void()> &give, QWidget *widget, const Place &place,
                  int settleMs)
{
    const auto before = place();
    const double ms = input.TimeToRepaint(give, widget, [&](const QRect &painted) {
        return !(place() == before) && painted.intersects(widget->rect());
    }, 2000);
    RunEventsFor(settleMs);
    return place() == before ? -1.0 : ms;
}
