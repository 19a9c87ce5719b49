// The probe's channels that move data while the target runs: the mailbox terminal and high-speed sampling.
#include "device/ProbeChannels_p.h"

#include "device/DeviceState_p.h"
#include "device/RunControl_p.h"
#include "platform/vexlo/Vexlo.h"

#include <cstring>

namespace {
// The answer buffer of the channel commands.
constexpr U32 kAnswerLen = 513;
} // namespace

// Passes the command to the run control's command call, whose answer text becomes the warning when
// the result is not 0.
int CProbeChannels::ExecChannelCmd(const QByteArray &cmd)
{
    char answer[kAnswerLen];
    if (m_dev.Run().ExecVexloCmd(cmd.constData(), sizeof answer, answer) == 0)
        return 0;   // logged as executed
    CDeviceInternals::LogWarnMsg(QStringLiteral("Vexlo API call failed: %1").arg(QString::fromLatin1(answer)));
    return -1;
}

// Sends the stored ranges to the probe as one command. An empty list sends nothing and counts as
// success.
int CProbeChannels::InitMBXSearchRanges()
{
    std::vector<std::pair<U32, U32>> ranges;
    {
        // The list is copied so that the lock is not held during the probe call; a thread that
        // adds a range then never waits for the probe.
        std::lock_guard<std::mutex> lock(m_rangeLock);
        ranges = m_ranges;
    }
    if (ranges.empty())
        return 0;
    // Appended range by range: a hundred ranges make a command of about
    // 2,400 characters, all of which reach the probe.
    QByteArray cmd = CDevice::GetVexloCmdName(VEXLO_CMD_SET_MBX_SEARCH_RANGES);
    // Each pair is start and size in hexadecimal, with commas between pairs. {0x20000000, 0x1000}
    // and {0x10000000, 0x400} append " 0x20000000 0x1000, 0x10000000 0x400". toUpper covers only
    // the digits, so the 0x prefix stays in lower case.
    for (size_t i = 0; i < ranges.size(); i++)
        cmd += (i == 0 ? " 0x" : ", 0x") + QByteArray::number(ranges[i].first, 16).toUpper() + " 0x"
               + QByteArray::number(ranges[i].second, 16).toUpper();
    return ExecChannelCmd(cmd);
}

int CProbeChannels::InitMBXCtrlBlockAddr()
{
    const I32 addr = m_dev.Config().MBXCtrlBlockAddr;
    // -1 stands for no configured address, so no command is sent.
    if (addr == -1)
        return 0;
    // The field is signed, so an address such as 0x90000000 is stored as a negative number; the
    // U32 cast makes it print as the address again.
    return ExecChannelCmd(QByteArray(CDevice::GetVexloCmdName(VEXLO_CMD_SET_MBX_ADDR)) + " 0x"
                          + QByteArray::number(U32(addr), 16));
}

// The search ranges and the control block address go out before the start command, so that they
// are in place when the probe begins to look. The enabled switch is not consulted here; ReadMBX
// and WriteMBX test it for each transfer.
int CProbeChannels::StartMBX()
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("StartMBX: Not connected"));
        return -1;
    }
    // Neither stops the start: the probe then searches as it can.
    (void)InitMBXSearchRanges();
    (void)InitMBXCtrlBlockAddr();
    CDeviceInternals::LogDebugMsg(QStringLiteral("Starting MBX"));
    if (VEXLO_MBXERMINAL_Control(VEXLO_MBX_CMD_START, nullptr) == 0) {
        // Set only after the library has accepted the start; without it ReadMBX and WriteMBX
        // refuse.
        s.mbxStarted = true;
        return 0;
    }
    CDeviceInternals::LogWarnMsg(QStringLiteral("StartMBX: VEXLO API call failed: "));
    return -1;
}

int CProbeChannels::StopMBX()
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("StopMBX: Not connected"));
        return -1;
    }
    CDeviceInternals::LogDebugMsg(QStringLiteral("Stopping MBX"));
    const int rc = VEXLO_MBXERMINAL_Control(VEXLO_MBX_CMD_STOP, nullptr);
    // Cleared whatever the library answered, so no transfer follows a stop that failed. Such a
    // failure is logged but still returns 0; -1 means only that there was no connection.
    s.mbxStarted = false;
    if (rc != 0)
        CDeviceInternals::LogWarnMsg(QStringLiteral("StopMBX: VEXLO API call failed"));
    return 0;
}

// 0 is a good result here and means that no data was delivered, which is why refusals and errors
// use -1.
int CProbeChannels::ReadMBX(U32 bufferIndex, U32 numBytes, U8 *data)
{
    CDeviceState &s = m_dev.State();
    if (!data) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadMBX: invalid data buffer"));
        return -1;
    }
    if (numBytes == 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadMBX: invalid transfer size: %1 bytes").arg(numBytes));
        return -1;
    }
    // The switch can change from any thread at any time, so it is tested on each call and takes
    // effect with the next transfer.
    if (!m_mbxEnabled) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadMBX: not enabled"));
        return -1;
    }
    if (!s.mbxStarted) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadMBX: not started"));
        return -1;
    }
    if (!s.Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadMBX: not connected"));
        return -1;
    }
    const int n = VEXLO_MBXERMINAL_Read(int(bufferIndex), reinterpret_cast<char *>(data), numBytes);
    if (n < 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadMBX: VEXLO API call failed"));
        return -1;
    }
    return n;
}

// Unlike ReadMBX, a refusal or an error returns 0, so the caller cannot tell it from a write of
// which nothing was accepted; the log has the reason.
int CProbeChannels::WriteMBX(U32 bufferIndex, U32 numBytes, const U8 *data)
{
    CDeviceState &s = m_dev.State();
    if (!data) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("WriteMBX: invalid data buffer"));
        return 0;
    }
    if (numBytes == 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("WriteMBX: invalid transfer size"));
        return 0;
    }
    if (!s.Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("WriteMBX: Not connected"));
        return 0;
    }
    if (!m_mbxEnabled) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("WriteMBX: not enabled"));
        return 0;
    }
    if (!s.mbxStarted) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("WriteReadMBX: not started"));
        return 0;
    }
    const int n = VEXLO_MBXERMINAL_Write(int(bufferIndex), reinterpret_cast<const char *>(data), numBytes);
    if (n < 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("WriteMBX: VEXLO API call failed"));
        return 0;
    }
    // This can be less than numBytes, so a caller that needs everything sent has to offer the rest
    // again.
    return n;
}

// Returns string literals, which stay valid for the life of the program. Codes without a case of
// their own, 0 included, give the unspecified text.
const char *CProbeChannels::HSSErrorText(int code)
{
    switch (code) {
    case VEXLO_HSS_ERR_NO_MEMORY: return "Failed to allocate memory for one or more buffers on the debug probe side";
    case VEXLO_HSS_ERR_TOO_MANY_BLOCKS: return "Too many memory blocks specified";
    case VEXLO_HSS_ERR_UNSUPPORTED: return "Target hardware does not support high speed sampling";
    default: return "Unspecified error";
    }
}

// code must not be null, as it is written before any check. -1 with *code still 0 means the
// request was refused here, before the library was called.
int CProbeChannels::StartHSS(U32 count, const U32 *ranges, int intervalUs, int flags, int *code)
{
    *code = 0;
    if (!ranges || count == 0 || count > MAX_HSS_RANGES) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("StartHSS: invalid address range input"));
        return -1;
    }
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("StartHSS: not connected"));
        return -1;
    }
    std::vector<VEXLO_HSS_MEM_BLOCK_DESC> blocks(count);
    for (U32 i = 0; i < count; i++) {
        blocks[i].Addr = ranges[2 * i];
        // The end is exclusive: the pair {0x20000000, 0x20000004} samples 4 bytes.
        blocks[i].NumBytes = ranges[2 * i + 1] - ranges[2 * i];
        blocks[i].Reserved[0] = blocks[i].Reserved[1] = 0;
    }
    CDeviceInternals::LogDebugMsg(QStringLiteral("Starting HSS"));
    // A negative interval is passed as 0. The return code is kept, since HSSErrorText turns it
    // into the warning.
    const int rc = VEXLO_HSS_Start(blocks.data(), int(count), intervalUs < 0 ? 0 : intervalUs, flags);
    if (rc == 0) {
        m_dev.State().hssStarted = true;
        return 0;
    }
    CDeviceInternals::LogWarnMsg(QStringLiteral("StartHSS: %1").arg(QLatin1String(HSSErrorText(rc))));
    // Every failure reaches the listeners' failed operation; the code stays for the text.
    *code = rc;
    return -1;
}

int CProbeChannels::StopHSS()
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("StopHSS: Not connected"));
        return -1;
    }
    // Covers a second stop as well, because the first one clears the flag.
    if (!s.hssStarted) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("StopHSS: hss data capture not active"));
        return -1;
    }
    CDeviceInternals::LogDebugMsg(QStringLiteral("Stopping HSS"));
    const int rc = VEXLO_HSS_Stop();
    // Cleared before the result is looked at: after a failed stop ReadHSS refuses, and sampling
    // has to be started anew.
    s.hssStarted = false;
    if (rc < 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("StopHSS: VEXLO API call failed"));
        return -1;
    }
    return 0;
}

// 0 covers refusals, library errors and a read that brought no samples; only the first two leave a
// line in the log.
int CProbeChannels::ReadHSS(U32 numBytes, U8 *data)
{
    CDeviceState &s = m_dev.State();
    if (!data) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadHSS: invalid data buffer"));
        return 0;
    }
    if (numBytes == 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadHSS: invalid transfer size: %1 bytes").arg(numBytes));
        return 0;
    }
    if (!s.hssStarted) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadHSS: not started"));
        return 0;
    }
    if (!s.Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadHSS: not connected"));
        return 0;
    }
    const int n = VEXLO_HSS_Read(data, numBytes);
    if (n < 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadHSS: VEXLO API call failed"));
        return 0;
    }
    return n;
}

// Nothing is sent to the probe here; the range is used when InitMBXSearchRanges next runs,
// normally from StartMBX. Duplicates and overlaps are not filtered, and each call takes one of the
// slots.
int CProbeChannels::AddMBXSearchRange(U32 start, U32 size)
{
    std::lock_guard<std::mutex> lock(m_rangeLock);
    // The hundredth range is still accepted; the next one is refused and the list stays as it is.
    if (int(m_ranges.size()) >= MAX_MBX_SEARCH_RANGES)
        return -1;
    m_ranges.push_back({start, size});
    return 0;
}

// Empties the stored list only. No command goes to the probe.
void CProbeChannels::ClearMBXSearchRanges()
{
    std::lock_guard<std::mutex> lock(m_rangeLock);
    m_ranges.clear();
}
