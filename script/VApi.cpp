// The target access primitives of the script API: direct register and memory reads, sized writes, waits for device jobs.
#include "script/VApi.h"

#include "script/GuiAction.h"
#include "script/RegisterNames_p.h"

#include "core/Core.h"
#include "debuginfo/Elf.h"
#include "device/Device.h"
#include "device/DeviceEventListener.h"
#include "device/DeviceEventQueue.h"
#include "device/MemCache.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Parse.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstring>
#include <memory>
#include <thread>

namespace {

// Counts the connection attempts that failed, so that a wait for the end of
// a connection's start-up does not wait out its whole time-out for one that
// can never come. Thread: GUI (the event worker calls it).
class CConnectWatch : public CDeviceEventListener {
public:
    U64 Failures() const { return m_failures; }
    void OnDeviceConnectFailed(int) override { ++m_failures; }

private:
    U64 m_failures = 0;
};

struct VapiState {
    CDevice *device = nullptr;
    VAPI::TIMEOUTS timeouts;
    VAPI::REGISTER_LOOKUP lookup;
    std::unique_ptr<CConnectWatch> connectWatch;
};

VapiState &State()
{
    static VapiState state;
    return state;
}

// The warnings of the memory read go to standard output and the log file only.
void LogReadWarning(const char *text)
{
    (void)LogMsg(text, MSG_WARNING | MSG_OUT_STDOUT | MSG_OUT_LOGFILE);
}

// Delivers pending target events, at most 100, stopping after the event of
// the job with that sequence number (0: none awaited, stop at an empty queue).
void DeliverEventsUpTo(U64 sequence)
{
    constexpr int kMaxEvents = 100;
    for (int n = 0; n < kMaxEvents; ++n) {
        DEVICE_EVENT event{};
        DEVEVENT_Pop(&event);
        if (event.type == DEVEVENT_NONE)
            return;
        // Read before delivery: delivering releases the job record.
        const auto *job = event.type == DEVEVENT_JOB ? reinterpret_cast<const DEVICE_JOB *>(event.value1) : nullptr;
        const bool awaited = sequence != 0 && job && job->sequence == sequence;
        DEVEVENT_Dispatch(event);
        if (awaited)
            return;
    }
}

void ProcessGuiEventsFor(int ms)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, ms);
    std::this_thread::yield();
}

// A text as a C number (0x hexadecimal, leading 0 octal, else decimal) of 32 bits.
bool ParseRegNumber(const QString &text, U32 *number)
{
    bool ok = false;
    const I64 n = Util::ParseInt(text, 0, &ok);
    if (!ok || n < 0 || n > 0xFFFFFFFFll)
        return false;
    *number = static_cast<U32>(n);
    return true;
}

int MapCoreIndex(U32 coreIndex)
{
    const CORE_PLUGIN_API &api = Core::PluginApi();
    return api.pfMapRegIndex ? api.pfMapRegIndex(coreIndex) : -1;
}

} // namespace

namespace VAPI {

void SetTimeouts(const TIMEOUTS &timeouts)
{
    State().timeouts = timeouts;
}

TIMEOUTS GetTimeouts()
{
    return State().timeouts;
}

void SetDevice(CDevice *device)
{
    VapiState &s = State();
    s.device = device;
    // The watch listens only while there is a device to connect.
    if (device && !s.connectWatch)
        s.connectWatch = std::make_unique<CConnectWatch>();
    else if (!device)
        s.connectWatch.reset();
}

CDevice *GetDevice()
{
    return State().device;
}

void SetRegisterLookup(const REGISTER_LOOKUP &lookup)
{
    State().lookup = lookup;
}

int GetProbeRegIndex(const QString &name)
{
    const REGISTER_LOOKUP &lookup = State().lookup;
    if (lookup.ProbeIndexOf) {
        // Names the descriptions lack (none loaded yet) still find the core's registers.
        const int index = lookup.ProbeIndexOf(name);
        if (index >= 0)
            return index;
    }
    const int coreIndex = RegisterNames::CoreIndexOf(name);
    return coreIndex < 0 ? -1 : MapCoreIndex(static_cast<U32>(coreIndex));
}

bool IsDeviceThreadRunning()
{
    const CDevice *device = State().device;
    return device && device->isRunning();
}

I64 WaitForJobDone(int jobType, bool processEvents, int *status)
{
    if (status)
        *status = -1;
    CDevice *device = State().device;
    if (!device)
        return 1;   // without a device nothing was posted
    const I64 sequence = device->WaitForJob(jobType, processEvents, -1, status);
    // 1 means there was no such job; the events pending are delivered anyway.
    DeliverEventsUpTo(sequence > 1 ? static_cast<U64>(sequence) : 0);
    return sequence;
}

bool JobFailed(int status)
{
    return status == JOB_STATUS_FAILED;   // an error status is a silent end, such as a step that ran on
}

bool WaitForHalted()
{
    const CDevice *device = State().device;
    if (!device)
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!device->IsHalted()) {
        if (clock.elapsed() > State().timeouts.HaltedMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool WaitForStopped(int timeoutMs)
{
    const CDevice *device = State().device;
    if (!device || !device->IsConnected())
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!device->IsHalted()) {
        if (!device->isRunning() || !device->IsConnected() || clock.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The halt's own events reach the listeners before the script goes on.
    DeliverEventsUpTo(0);
    return true;
}

int WaitForTargetReady()
{
    CDevice *device = State().device;
    CConnectWatch *watch = State().connectWatch.get();
    const U64 failuresBefore = watch ? watch->Failures() : 0;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (!device || !device->isRunning())
            return 0;
        int queueClass = JOB_CLASS_CONTROL;
        const bool connectQueued = device->FindJob(JT_CONNECT, &queueClass) >= 0;
        if (device->AreHaltEventsEnabled() && !connectQueued)
            return 0;
        // A failed connection never gets ready: say so now, not after the time-out.
        if (watch && watch->Failures() != failuresBefore && !connectQueued && !device->IsConnected())
            return -1;
        // Nor one that ended before it got ready (the connection was lost
        // and the session closed, also inside the project's own start):
        // with no attempt queued or still on the device thread, no
        // connection comes any more.
        if (!device->IsJobPending(JT_CONNECT) && !device->IsConnected())
            return -1;
        if (clock.elapsed() > State().timeouts.TargetReadyMs)
            return -1;
        ProcessGuiEventsFor(1);
    }
}

int WaitForResetSequence()
{
    const CDevice *device = State().device;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (!device || !device->isRunning() || !device->IsConnected())
            return -1;
        if (device->IsResetSequenceComplete()) {
            // The reset's event was queued before the flag was set: its
            // after-reset work (AfterTargetReset) runs before the caller goes on.
            DeliverEventsUpTo(0);
            return 0;
        }
        if (clock.elapsed() > State().timeouts.ResetMs)
            return -1;
        ProcessGuiEventsFor(1);
    }
}

int ReadReg(const char *reg, U64 *value)
{
    if (!value || !IsDeviceThreadRunning())
        return -1;
    *value = 0;
    // Registers change while the target runs; and a halt the device has not
    // taken in yet must not be answered either, or the script would read a
    // halted target that the next run-control command still finds running.
    const CDevice *device = State().device;
    if (device->IsConnected() && !device->IsHalted())
        return -1;
    const QString text = QString::fromLatin1(reg ? reg : "").trimmed();
    U32 number = 0;
    int index = -1;
    if (ParseRegNumber(text, &number))
        index = MapCoreIndex(number);
    else
        index = GetProbeRegIndex(text);
    const CORE_PLUGIN_API &api = Core::PluginApi();
    if (index < 0) {
        const REGISTER_LOOKUP &lookup = State().lookup;
        if (!lookup.IsCPReg || !lookup.IsCPReg(text))
            return -1;
        // A coprocessor register the plugin cannot read is a failure, not a 0.
        return api.pfReadCPReg ? api.pfReadCPReg(text.toLatin1().constData(), 8, value) : -1;
    }
    if (!api.pfReadReg)
        return -1;
    return api.pfReadReg(static_cast<U32>(index), 8, value) == 0 ? 0 : -1;
}

int ReadMem(U32 addr, U32 count, U8 *data)
{
    if (count == 0 || !data) {
        LogReadWarning("VAPI::ReadMem: 0 bytes requested");
        return -1;
    }
    CDevice *device = State().device;
    // While the target runs its memory changes under the cache: only a read
    // now gives a value that is not stale.
    const bool running = device && device->IsRunning();
    if (!running && MEMCACHE_Read(addr, count, data, nullptr) == CACHE_VALID)
        return static_cast<int>(count);
    if (!IsDeviceThreadRunning()) {
        std::memset(data, 0, count);
        LogReadWarning("VAPI::ReadMem: target not ready for memory access");
        return -1;
    }
    ELF_SYM_LOC loc{};
    loc.kind = SYM_LOC_MEM;
    loc.address = addr;
    if (device->ReadLocDirect(loc, count, data) != 0)
        return -1;   // the device layer logged why and zeroed the data
    const U64 end = U64(addr) + count;
    if (end >= (U64(1) << 32) || !device->IsHalted())
        return static_cast<int>(count);
    // Page by page: the cache stores one page per call.
    U64 at = addr;
    while (at < end) {
        const U32 page = static_cast<U32>(at / MEMCACHE_PAGE_SIZE);
        const U32 offset = static_cast<U32>(at % MEMCACHE_PAGE_SIZE);
        const U32 piece = static_cast<U32>(std::min<U64>(end - at, MEMCACHE_PAGE_SIZE - offset));
        if (MEMCACHE_WritePage(page, offset, piece, data + (at - addr), nullptr) != 0)
            break;
        at += piece;
    }
    return static_cast<int>(count);
}

int WriteMem(U32 addr, U8 size, U64 value)
{
    if (!IsDeviceThreadRunning())
        return -1;
    int actionId = -1;
    switch (size) {
    case 1: actionId = ACTION_TARGET_WRITE_U8; break;
    case 2: actionId = ACTION_TARGET_WRITE_U16; break;
    case 4: actionId = ACTION_TARGET_WRITE_U32; break;
    case 8: actionId = ACTION_TARGET_WRITE_U64; break;
    default:
        qWarning("Unsupported write size");
        return -1;
    }
    const U64 mask = size == 8 ? ~U64(0) : (U64(1) << (8 * size)) - 1;
    const QString address = Util::FormatHex(addr, 8, false);
    const QString data = Util::FormatHex(value & mask, 2 * size, true);
    const qint64 result = GuiAction::Perform(actionId, address, data);
    if (result < 0)
        return static_cast<int>(result);
    // The write runs on the device thread: its own outcome is the call's.
    int status = -1;
    const bool waited = WaitForJobDone(JT_WRITE_MEM, false, &status) >= 0;   // a time-out is logged by the device
    (void)WaitForJobDone(JT_END_DOWNLOAD, false);
    if (!waited || JobFailed(status)) {
        const QString text = QStringLiteral("could not write MCU memory");
        LogError(GuiAction::GetCommandName(actionId) + QStringLiteral(": ") + text + QStringLiteral(" at ") + address);
        GuiAction::SetError(actionId, text, address);
        return -1;
    }
    return static_cast<int>(result);
}

} // namespace VAPI
