// An auto-reset wake-up event for the device thread.
#pragma once

#include <condition_variable>
#include <mutex>

namespace Platform {

// Set() wakes one waiter; a Set() with no waiter is kept for the next Wait().
// A successful Wait() clears the event. Thread: any (guarded by m_lock).
class WakeEvent {
public:
    void Set();
    // Waits until set or the time-out passes (timeoutMs < 0: forever).
    // True when the event was set.
    bool Wait(int timeoutMs);

private:
    std::mutex m_lock;  // guards m_set
    std::condition_variable m_cond;
    bool m_set = false;
};

} // namespace Platform
