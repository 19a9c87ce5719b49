// Answers modal dialogs from a test while the code under test runs them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace TestSupport {

// While it lives, hands every new modal widget once to the callback (which
// typically reads it and clicks a button), so exec() calls inside the code
// under test return. Seen() tells whether any modal widget came up at all,
// which is how a test sees that a suppressed box was never shown.
// Thread: GUI.
class ModalWatcher : public QObject {
public:
    explicit ModalWatcher(std::function<void(QWidget *)> onModal);
    int Seen() const { return m_seen; }

private:
    void Poll();

    std::function<void(QWidget *)> m_onModal;
    QTimer m_timer;
    // Guarded: a later dialog may take the address of a deleted one.
    QPointer<QWidget> m_last;
    int m_seen = 0;
};

} // namespace TestSupport
