// Command handler sets: the handlers of named commands, echoed in the console, and the "not supported" answers.
#pragma once

#include <QObject>

#include <functional>

class QAction;

// A set of command handlers, the way a window holds its own: each handler is
// connected through GuiAction::ConnectHandler (so it follows the QAction the
// main window's form binds later), runs between the ActionTriggered and
// ActionPerformed signals, and the console listens to both, so that the
// command is echoed and a refusal printed as the command's error.
// Thread: GUI. Owner: the main window (its parent).
class CCommandHandlers : public QObject {
    Q_OBJECT
public:
    explicit CCommandHandlers(QObject *parent);

signals:
    void ActionTriggered(QAction *pAction);
    void ActionPerformed(QAction *pAction);

protected:
    template <class T> void Handle(int actionId, void (T::*handler)())
    {
        Connect(actionId, [this, handler] { (static_cast<T *>(this)->*handler)(); }, false);
    }
    void Connect(int actionId, const std::function<void()> &body, bool fallback);
};

// Answers every named command that has no handler yet with the error "not
// supported" (and so the result -1): a command of a window or dialog that
// is not built reports that it did nothing instead of succeeding silently.
// Each answer gives way as soon as a real handler is connected for its
// command. Thread: GUI. Owner: the main window (its parent).
class CUnsupportedCommands : public CCommandHandlers {
    Q_OBJECT
public:
    explicit CUnsupportedCommands(QObject *parent);
    // The named commands answered "not supported" now.
    QList<int> Unsupported() const;
};
