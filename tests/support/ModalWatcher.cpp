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
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == m_last || !modal->isVisible())
        return;
    m_last = modal;
    ++m_seen;
    m_onModal(modal);
}

} // namespace TestSupport
