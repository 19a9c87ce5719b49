// IWindowHost: what a debugger window asks of the main window that holds it.
#pragma once

class QAction;
class QWidget;

// The main window implements it (a test's host window too); a window finds
// it among its parent widgets, so a floating dock's window still reaches
// it. Questions live here because the message boxes sit above the window
// framework. Thread: GUI. Owner: the main window.
class IWindowHost {
public:
    // The answer that lets an operation go ahead; the message boxes' Yes.
    static constexpr int ANSWER_YES = 1;

    virtual ~IWindowHost() = default;
    // The "Clear?" question before a Clear action empties a window (the
    // action's text and the window's postfix make the question); 1 yes, 0
    // no, 2 cancel.
    virtual int AskClearConfirmation(QAction *pAction) = 0;

    // The first of the widget's ancestors (the widget included) that is a
    // host; null when none.
    static IWindowHost *Of(const QWidget *pWidget);
};
