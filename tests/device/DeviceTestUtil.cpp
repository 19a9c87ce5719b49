// Helpers of the device tests: GUI thread identity, a test clock, event pumping.
#include "tests/device/DeviceTestUtil.h"

#include "device/DeviceEventQueue.h"
#include "foundation/GuiThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <climits>
#include <thread>

namespace {
// The device thread must not count as the GUI thread: record the test's
// main thread as the GUI thread before any test runs.
class GuiThreadEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SetGuiThreadId(QThread::currentThreadId()); }
};
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiThreadEnvironment);
} // namespace

namespace DeviceTest {

void DrainEvents()
{
    DEVEVENT_ProcessPending(INT_MAX);
}

bool PumpUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        DEVEVENT_ProcessPending(INT_MAX);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool WaitForLine(CRecordingListener &rec, const QString &prefix, int timeoutMs)
{
    return PumpUntil([&] { return !rec.Matching(prefix).isEmpty(); }, timeoutMs);
}

} // namespace DeviceTest

#if defined(__SANITIZE_THREAD__)
// Qt is built without ThreadSanitizer and its mutexes use futexes directly:
// the hand-over inside QThread's own finish and destruction (a wait
// condition it owns) is invisible to the sanitizer. Our code uses no
// QWaitCondition, so this hides nothing of ours.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n";
}
#endif
