// What the device knows of the probe library: version, firmware, device table, endianness.
#pragma once

#include "device/DeviceInternals_p.h"
#include "foundation/Types.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <vector>

class CDevice;

// Reads and keeps the probe library's information. Thread: device (reads
// at thread start and connect), GUI (device table queries, texts under
// m_lock). Owner: CDevice.
class CProbeInfo {
public:
    explicit CProbeInfo(CDevice &dev) : m_dev(dev) {}

    // Version, library path, device count and the library's extra entries.
    void InitLibraryInfo();
    // After an open: serial number, firmware, device count, entries, web address.
    void ReadProbeInfo();
    void UpdateTIFSpeed();
    int UpdateDeviceInfo();
    void UpdateVexloFirmwareStr();
    void UpdateVexloWebserverURL();
    // While connected the library's endianness entry decides when it
    // answers; else the configured endianness. A change is announced.
    void UpdateEndianess();
    // Not connected: both endiannesses become the configured one.
    // Connected: the probe is told, then asked (UpdateEndianess).
    void ApplyDataEndianess(int endian);
    int DataEndianess() const { return m_dataEndian; }
    int InstEndianess() const { return m_instEndian; }
    // The library's extra entries again (after a device change).
    void ReadProbeFunctions();
    int UpdateSupportedCoresList();
    int GetDeviceInfo(const char *name, U32 *coreId);
    static int GetDeviceMemory(const char *name, DEVICE_MEMORY *out);
    QString GetVexloLibVersionStr();
    static QString FormatVersion(U32 version);

    void *ProbeFunction(int index);
    U32 Version() const { return m_version; }
    U32 SerialNo() const { return m_serialNo; }
    int NumDevices() const { return m_numDevices; }
    U32 CoreFamily() const { return m_coreId >> 24; }
    U32 CoreId() const { return m_coreId; }
    // A RAM address of the selected device (the core speed measurement's work area); -1 unknown.
    I64 RamAddr() const { return m_ramAddr; }
    QString FirmwareStr();
    QString WebserverURL();
    QString LibraryPath();
    std::vector<U32> SupportedCores();

private:
    void SetEndianess(int data, int inst);

    CDeviceInternals m_dev;
    std::mutex m_lock;  // guards the texts and the core list (GUI readers)
    std::atomic<U32> m_version{0};
    std::atomic<U32> m_serialNo{0};
    std::atomic<int> m_numDevices{0};
    std::atomic<U32> m_coreId{0};
    std::atomic<I64> m_ramAddr{-1};
    std::atomic<void *> m_pfEndian{nullptr};
    std::atomic<void *> m_pfBma{nullptr};
    std::atomic<void *> m_pfWeb{nullptr};
    std::atomic<int> m_dataEndian{0};
    std::atomic<int> m_instEndian{0};
    QString m_libPath, m_firmware, m_webURL, m_coreName;
    std::vector<U32> m_cores;
};
