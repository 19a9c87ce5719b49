// Answers modal dialogs from a test while the code under test runs them.
#include "ModalWatcher.h"

#include <QApplication>
#include <QWidget>

namespace TestSupport {

ModalWatcher::ModalWatcher(std::function<void(QWidget *)> onModal)
    : m_onModal(std::move(onModal))
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::Poll);
    m_timer.start();
}

void ModalWatcher::Poll()
{
    // A callback that waits (typing into a file dialog) runs the event loop:
    // no second answer from within the first.
    if (m_answering)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (modal == m_last) {
        // An answer that did not close its dialog (given before the dialog's
        // own event loop ran, or taken by a busy dialog) would leave the code
        // under test waiting for good: the dialog is answered again while it
        // stays up, each time after a number of event-loop turns.
        if (++m_pollsSinceAnswer < kRepeatAfterPolls)
            return;
    } else {
        m_last = modal;
        ++m_seen;
    }
    m_pollsSinceAnswer = 0;
    m_answering = true;
    m_onModal(modal);
    m_answering = false;
}

} // namespace TestSupport
