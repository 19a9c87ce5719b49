// Registration of the progress receiver, with a do-nothing default.
#include "ProgressSink.h"

#include <atomic>

namespace {

class CNullProgressSink final : public IProgressSink {
public:
    void SetProgressMessage(const QString &) override {}
    void StartProgress(int, int) override {}
    void SetProgressValue(int) override {}
    void EndProgress() override {}
};

CNullProgressSink g_nullSink;
// Atomic so that a report from another thread never sees a half-written pointer.
std::atomic<IProgressSink *> g_sink{nullptr};

} // namespace

void SetProgressSink(IProgressSink *sink)
{
    g_sink.store(sink, std::memory_order_release);
}

IProgressSink *GetProgressSink()
{
    IProgressSink *sink = g_sink.load(std::memory_order_acquire);
    return sink ? sink : &g_nullSink;
}
