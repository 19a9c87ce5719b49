// An auto-reset wake-up event.
#include "WakeEvent.h"

#include <chrono>

namespace Platform {

void WakeEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_set = true;
    }
    // Notified after unlocking, so the woken waiter need not block on the mutex.
    m_cond.notify_one();
}

bool WakeEvent::Wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (timeoutMs < 0)
        m_cond.wait(lock, [this] { return m_set; });
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_set; }))
        return false;
    // Cleared under the same lock that saw it set, so several Set() calls before one Wait() count
    // as one.
    m_set = false;
    return true;
}

} // namespace Platform
