// Answers modal dialogs from a test while the code under test runs them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace TestSupport {

// While it lives, hands every new modal widget to the callback (which
// typically reads it and clicks a button), so exec() calls inside the code
// under test return; one still up many polls later is handed again (an
// answer may not close its dialog). Seen() tells how many modal widgets came
// up, which is how a test sees that a suppressed box was never shown.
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
    // Polls while the last answered widget stays the visible modal one; at
    // kRepeatAfterPolls it is handed to the callback again (not counted anew).
    static constexpr int kRepeatAfterPolls = 40;
    int m_pollsSinceAnswer = 0;
    bool m_answering = false;
};

} // namespace TestSupport
