// What the device knows of the probe library: version, firmware, device table, endianness.
#include "device/ProbeInfo_p.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceState_p.h"
#include "platform/vexlo/Vexlo.h"

#include <dlfcn.h>

#include <algorithm>

namespace {
// Asks the probe library for its version, file path, optional entry points, device table and
// endianness, and keeps the answers for the rest of the program. Numbers and entry pointers sit in
// atomics, while the texts and the core list are shared under m_lock. The entry pointers must be
// read before the web address or endianness is worked out, because both are queried through them.
// Selecting a device turns the configured index or name into a table entry, from which core, RAM
// address and core name follow.
constexpr int kMaxCores = 1024;
constexpr U16 kDefaultWebPort = 19080;
constexpr U32 kSpeedAdaptive = 65535;

bool IsSupportedCore(U32 id)
{
    // The top byte is the family: 0x0D000000 gives 13 and is refused, 0x0E000000 gives 14 and
    // passes.
    const U32 family = id >> 24;
    if (id < 0x01000000u || id >= 0x14000000u)
        return false;
    return family != 2 && family != 4 && family != 5 && family != 13 && family != 16 && family != 17 && family != 18;
}
} // namespace

void CProbeInfo::InitLibraryInfo()
{
    m_version = VEXLOARM_GetDLLVersion();
    Dl_info info{};
    // dladdr names the module that holds the function's address; if it fails, the path stays as it
    // was.
    if (dladdr(reinterpret_cast<void *>(&VEXLOARM_GetDLLVersion), &info) && info.dli_fname) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_libPath = QString::fromLocal8Bit(info.dli_fname).left(2048).replace('\\', '/');
    }
    m_numDevices = VEXLOARM_DEVICE_GetInfo(-1, nullptr);
    ReadProbeFunctions();
}

void CProbeInfo::ReadProbeFunctions()
{
    m_pfEndian = VEXLO_GetpFunc(VEXLO_PFUNC_ENDIAN);
    m_pfBma = VEXLO_GetpFunc(VEXLO_PFUNC_BMA);
    m_pfWeb = VEXLO_GetpFunc(VEXLO_PFUNC_WEBSERVER);
}

void *CProbeInfo::ProbeFunction(int index)
{
    switch (index) {
    case VEXLO_PFUNC_ENDIAN: return m_pfEndian;
    case VEXLO_PFUNC_BMA: return m_pfBma;
    case VEXLO_PFUNC_WEBSERVER: return m_pfWeb;
    default: return nullptr;
    }
}

void CProbeInfo::ReadProbeInfo()
{
    m_serialNo = VEXLOARM_GetSN();
    UpdateVexloFirmwareStr();
    m_numDevices = VEXLOARM_DEVICE_GetInfo(-1, nullptr);
    // Must come before UpdateVexloWebserverURL, which calls through m_pfWeb.
    ReadProbeFunctions();
    UpdateVexloWebserverURL();
}

void CProbeInfo::UpdateTIFSpeed()
{
    if (!m_dev.State().Connected())
        return;
    const U32 kHz = VEXLOARM_GetSpeed();
    // 0 and 65535 are kept unscaled, so readers must not take them for Hz. Otherwise 4000 kHz
    // becomes 4000000; widening to U64 first keeps the product from wrapping at 32 bits.
    m_dev.State().tifSpeedHz = kHz == 0 || kHz == kSpeedAdaptive ? kHz : U64(kHz) * 1000;
}

void CProbeInfo::UpdateVexloFirmwareStr()
{
    char buf[257] = {};
    (void)VEXLOARM_GetFirmwareString(buf, 256);  // the text is what was copied
    // The call is offered 256 of the 257 bytes, so the last is free for the terminator.
    buf[256] = 0;
    QString text = QString::fromLatin1(buf);
    const int at = text.indexOf(QLatin1String("compiled"));
    if (at >= 0)
        text = text.left(at).trimmed();
    // Locked only for the assignment, so GUI readers never wait for the library call.
    std::lock_guard<std::mutex> lock(m_lock);
    m_firmware = text;
}

void CProbeInfo::UpdateVexloWebserverURL()
{
    U16 port = kDefaultWebPort;
    // Without the entry the default port stands.
    if (auto *fn = reinterpret_cast<VEXLO_FUNC_WEBSERVER *>(m_pfWeb.load())) {
        VEXLO_WEBSERVER_INFO info{};
        info.SizeOfStruct = sizeof info;
        port = fn(&info) == 0 ? info.Port : 0;
        const U32 v = m_version;
        // 62006 is 6.20f: for versions below it, and for 62100 and 62101, a port of 0 is replaced
        // by the default.
        if (port == 0 && (v < 62006 || v == 62100 || v == 62101))
            port = kDefaultWebPort;
        if (port == 0)
            return;  // the address stays as it was
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_webURL = QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void CProbeInfo::UpdateEndianess()
{
    // The configured value stays for both when there is no connection, no entry or a negative
    // answer.
    int data = m_dev.Config().Endian, inst = m_dev.Config().Endian;
    auto *fn = reinterpret_cast<VEXLO_FUNC_ENDIAN *>(m_pfEndian.load());
    if (fn && m_dev.State().Connected()) {
        const int r = fn();
        if (r >= 0) {
            // Bit 1 is data, bit 0 instructions: an answer of 2 gives data 1 and instructions 0.
            data = (r >> 1) & 1;
            inst = r & 1;
        }
    }
    SetEndianess(data, inst);
}

void CProbeInfo::ApplyDataEndianess(int endian)
{
    if (!m_dev.State().Connected()) {
        // Takes the configured value, not the argument, so a caller must store the new setting
        // first.
        SetEndianess(m_dev.Config().Endian, m_dev.Config().Endian);
        return;
    }
    // A probe that cannot switch says so in its warning; its endianness
    // entry then reports what the target really uses.
    (void)VEXLOARM_SetEndian(endian);
    UpdateEndianess();
}

void CProbeInfo::SetEndianess(int data, int inst)
{
    if (data == m_dataEndian && inst == m_instEndian)
        return;
    // Both values are stored before the notice, so a listener that asks back gets the new pair.
    m_dataEndian = data;
    m_instEndian = inst;
    DeviceCallbacks::EndianessChanged(data, inst);
}

int CProbeInfo::UpdateDeviceInfo()
{
    DEVICE_CONFIG &cfg = m_dev.Config();
    // Cleared first, so a failed lookup doesn't leave the previous device's core, RAM address or
    // name behind.
    m_coreId = 0;
    m_ramAddr = -1;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_coreName.clear();
    }
    // An index of 1 or more wins over the name, which is then overwritten from the table below.
    if (cfg.DeviceIndex < 1)
        cfg.DeviceIndex = cfg.DeviceName.empty() ? -1 : VEXLOARM_DEVICE_GetIndex(cfg.DeviceName.c_str());
    if (cfg.DeviceIndex < 1)
        return -1;
    VEXLOARM_DEVICE_INFO info{};
    info.SizeOfStruct = sizeof info;
    if (VEXLOARM_DEVICE_GetInfo(cfg.DeviceIndex, &info) != 0)
        return -1;
    cfg.DeviceName = info.sName ? std::string(info.sName).substr(0, 256) : std::string("Unspecified");
    m_coreId = info.Core;
    m_ramAddr = info.RAMAddr;
    char name[33] = {};
    VEXLOARM_Core2CoreName(info.Core, name, sizeof name);
    name[32] = 0;
    std::lock_guard<std::mutex> lock(m_lock);
    m_coreName = QString::fromLatin1(name);
    return 0;
}

int CProbeInfo::UpdateSupportedCoresList()
{
    // The library's own count: the device thread may not have read it yet
    // when the GUI asks (the device dialog opens at start-up).
    const int n = VEXLOARM_DEVICE_GetInfo(-1, nullptr);
    m_numDevices = n;
    // Filled locally and published in one assignment, so readers see the old list or the new one,
    // never a partial one.
    std::vector<U32> cores;
    for (int i = 0; i < n; i++) {
        // Checked before each entry: with 1024 distinct cores found and entries left, the scan
        // stops and keeps those.
        if (int(cores.size()) >= kMaxCores) {
            CDeviceInternals::LogErrorMsg(QStringLiteral("Internal error. supported cores list has insufficent size."));
            break;
        }
        VEXLOARM_DEVICE_INFO info{};
        info.SizeOfStruct = sizeof info;
        if (VEXLOARM_DEVICE_GetInfo(i, &info) != 0 || !IsSupportedCore(info.Core))
            continue;
        // Many devices share a core; each ID is kept once, in order of first appearance.
        if (std::find(cores.begin(), cores.end(), info.Core) == cores.end())
            cores.push_back(info.Core);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_cores = cores;
    return int(cores.size());
}

int CProbeInfo::GetDeviceInfo(const char *name, U32 *coreId)
{
    if (!name) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("Invalid device name supplied to function GetDeviceInfo."));
        return -1;
    }
    // An empty name counts as unknown without asking the library; on failure *coreId is left
    // untouched.
    const int idx = *name ? VEXLOARM_DEVICE_GetIndex(name) : -1;
    VEXLOARM_DEVICE_INFO info{};
    info.SizeOfStruct = sizeof info;
    if (idx < 1 || VEXLOARM_DEVICE_GetInfo(idx, &info) != 0)
        return -1;  // an unknown device fails the job instead of reporting core 0
    if (coreId)
        *coreId = info.Core;
    return 0;
}

int CProbeInfo::GetDeviceMemory(const char *name, DEVICE_MEMORY *out)
{
    // Uses no member state; a null, empty or unknown name, or a null out, gives -1.
    const int idx = name && *name ? VEXLOARM_DEVICE_GetIndex(name) : -1;
    VEXLOARM_DEVICE_INFO info{};
    info.SizeOfStruct = sizeof info;
    if (idx < 1 || !out || VEXLOARM_DEVICE_GetInfo(idx, &info) != 0)
        return -1;
    *out = {info.FlashAddr, info.FlashSize, info.RAMAddr, info.RAMSize};
    return 0;
}

QString CProbeInfo::FormatVersion(U32 v)
{
    // 62006 splits into 6, 20 and 6; 96 + 6 is the letter f, giving "6.20f". A minor below 10 gets
    // a leading zero.
    const U32 major = v / 10000, minor = (v / 100) % 100, rev = v % 100;
    return QStringLiteral("%1.%2%3%4").arg(major).arg(minor < 10 ? "0" : "").arg(minor).arg(QChar(char16_t(96 + rev)));
}

QString CProbeInfo::GetVexloLibVersionStr()
{
    // Empty while disconnected, even though the version is already known from start-up.
    if (!m_dev.State().Connected())
        return QString();
    return FormatVersion(m_version);
}

QString CProbeInfo::FirmwareStr()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_firmware;
}

QString CProbeInfo::WebserverURL()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_webURL;
}

QString CProbeInfo::LibraryPath()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_libPath;
}

std::vector<U32> CProbeInfo::SupportedCores()
{
    // Returns a copy, so callers can iterate without the lock; empty until
    // UpdateSupportedCoresList has run.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cores;
}
