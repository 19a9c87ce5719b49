// The device's probe configuration: parameters by id, the settings text and the endianness they set.
#include "device/ProbeConfig_p.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceState_p.h"
#include "device/ProbeInfo_p.h"
#include "device/ProbeSettings.h"
#include "platform/vexlo/Vexlo.h"

namespace {

// strnlen looks at no more than max bytes, so longer text is cut there and the terminator is not
// needed within that length.
std::string Cut(const char *text, size_t max)
{
    return std::string(text, strnlen(text, max));
}

QString UnknownParam(int id)
{
    return QStringLiteral("Unknown configuration parameter with ID %1").arg(id);
}

} // namespace

// Stores the value first, then adjusts the fields and probe state that depend on it. An unknown id
// changes nothing and notifies nobody.
int CProbeConfig::SetConfigParam(int id, int value)
{
    DEVICE_CONFIG &cfg = m_dev.Config();
    I32 *param = cfg.Param(id);
    if (!param) {
        CDeviceInternals::LogWarnMsg(UnknownParam(id));
        return -1;
    }
    *param = value;
    switch (id) {
    case DEV_CONFIG_DEVICE_INDEX:
        (void)m_dev.Info().UpdateDeviceInfo();  // an unknown device leaves the core facts empty
        m_dev.Info().ReadProbeFunctions();
        break;
    case DEV_CONFIG_SPEED:
        // Speed and its two flags describe one choice. A plain speed such as 4000000 clears both
        // flags, while the auto or adaptive value sets its own flag and clears the other.
        cfg.UseMaxSpeed = value == CONFIG_SPEED_AUTO;
        cfg.UseAdaptive = value == CONFIG_SPEED_ADAPTIVE;
        break;
    case DEV_CONFIG_USE_MAX_SPEED:
        // Switching the flag on replaces the speed with the special value. Switching it off leaves
        // Speed alone, so a new speed has to be set separately.
        if (value > 0)
            cfg.Speed = CONFIG_SPEED_AUTO;
        break;
    case DEV_CONFIG_USE_ADAPTIVE:
        if (value > 0)
            cfg.Speed = CONFIG_SPEED_ADAPTIVE;
        break;
    case DEV_CONFIG_ENDIAN:
        m_dev.Info().ApplyDataEndianess(value);
        break;
    default:
        break;
    }
    const bool speed = id == DEV_CONFIG_SPEED || id == DEV_CONFIG_USE_MAX_SPEED || id == DEV_CONFIG_USE_ADAPTIVE;
    if (speed && m_dev.State().Connected()) {
        const I32 s = cfg.Speed;
        // The two special values go to the library unchanged; a plain speed is divided by 1000, so
        // 4000000 is passed as 4000. The interface speed is read again afterwards because the
        // probe may settle on another one.
        VEXLOARM_SetSpeed(s == CONFIG_SPEED_AUTO || s == CONFIG_SPEED_ADAPTIVE ? U32(s) : U32(s) / 1000);
        m_dev.Info().UpdateTIFSpeed();
    }
    // The settings text is renewed before the notice, so a listener that reads it back finds the
    // new value.
    ConfigToXml();
    DeviceCallbacks::ConfigParamChanged(id, value);
    return 0;
}

int CProbeConfig::SetConfigParam(int id, const char *text)
{
    if (!text) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("Invalid configuration parameter string value"));
        return -1;
    }
    DEVICE_CONFIG &cfg = m_dev.Config();
    switch (id) {
    case DEV_CONFIG_HOST_NAME:
        cfg.HostName = Cut(text, CONFIG_MAX_NAME);
        break;
    case DEV_CONFIG_DEVICE_NAME:
        cfg.DeviceName = Cut(text, CONFIG_MAX_NAME);
        // An empty name is not looked up and gives index -1, the same as no device chosen.
        cfg.DeviceIndex = *text ? VEXLOARM_DEVICE_GetIndex(cfg.DeviceName.c_str()) : -1;
        (void)m_dev.Info().UpdateDeviceInfo();  // takes the table's spelling of the name
        m_dev.Info().ReadProbeFunctions();
        ConfigToXml();
        // A name change also changes the index, so listeners get two notices, the index first. The
        // common end of the function sends only one, hence the separate return.
        DeviceCallbacks::ConfigParamChanged(DEV_CONFIG_DEVICE_INDEX, cfg.DeviceIndex);
        DeviceCallbacks::ConfigParamChanged(id, 0);
        return 0;
    case DEV_CONFIG_SCRIPT_FILE:
        cfg.ScriptFile = Cut(text, CONFIG_MAX_PATH);
        break;
    case DEV_CONFIG_LOG_FILE:
        cfg.LogFile = Cut(text, CONFIG_MAX_PATH);
        VEXLOARM_SetLogFile(cfg.LogFile.c_str());
        break;
    default:
        CDeviceInternals::LogWarnMsg(QStringLiteral("Invalid configuration parameter"));
        return -1;
    }
    // Every change shows in the settings text, so that a dialog that reads
    // it back does not write an old host name over the new one.
    ConfigToXml();
    DeviceCallbacks::ConfigParamChanged(id, 0);
    return 0;
}

// Stores a value without the side effects of SetConfigParam. The id must be a known one, because
// the pointer from Param is used unchecked.
void CProbeConfig::Store(int id, I32 value)
{
    *m_dev.Config().Param(id) = value;
    ConfigToXml();
    DeviceCallbacks::ConfigParamChanged(id, value);
}

// The whole text is parsed before the first value is stored, so damaged settings cannot leave a
// half-changed configuration. Once parsing has succeeded the result is 0, even if a single
// parameter is refused.
int CProbeConfig::Configure(const QByteArray &xml)
{
    PROBE_SETTINGS s;
    QString why;
    if (ProbeSettings::Read(xml, &s, &why) != PROBE_SETTINGS_OK) {
        CDeviceInternals::LogWarnMsg(
            QStringLiteral("Configure: the probe settings are damaged (%1); the configuration was not changed").arg(why));
        return -1;
    }
    Store(DEV_CONFIG_CONNECT_MODE, s.ConnectMode);
    Store(DEV_CONFIG_TARGET_IF, s.TargetIF);
    Store(DEV_CONFIG_USB_SERIAL_NO, s.USBSerialNo);
    Store(DEV_CONFIG_USE_SERIAL_NO, s.UseSerialNo);
    (void)SetConfigParam(DEV_CONFIG_DEVICE_INDEX,
                         s.DeviceName.empty() ? -1 : VEXLOARM_DEVICE_GetIndex(s.DeviceName.c_str()));
    Store(DEV_CONFIG_CORE_INDEX, s.CoreIndex);
    (void)SetConfigParam(DEV_CONFIG_ENDIAN, s.Endian);
    Store(DEV_CONFIG_DR_PRE, s.DRPre);
    Store(DEV_CONFIG_IR_PRE, s.IRPre);
    Store(DEV_CONFIG_MULTIPLE_TARGETS, s.MultipleTargets);
    // The flags come after the speed: "auto" and "adaptive" return through them.
    (void)SetConfigParam(DEV_CONFIG_SPEED, s.Speed);
    (void)SetConfigParam(DEV_CONFIG_USE_ADAPTIVE, s.UseAdaptive);
    (void)SetConfigParam(DEV_CONFIG_USE_MAX_SPEED, s.UseMaxSpeed);
    // Without the element the warning of a missing text, and the name stays.
    (void)SetConfigParam(DEV_CONFIG_HOST_NAME, s.HasHostName ? s.HostName.c_str() : nullptr);
    (void)SetConfigParam(DEV_CONFIG_DEVICE_NAME, s.DeviceName.c_str());
    ConfigToXml();
    return 0;
}

// Goes back to the default values and renews the settings text, but sends no change notices and
// does not touch the probe.
void CProbeConfig::ResetConfig()
{
    m_dev.Config() = DEVICE_CONFIG();
    ConfigToXml();
}

void CProbeConfig::ConfigToXml()
{
    // The text is built before the lock is taken, so readers wait only for the move. The lock
    // guards m_xml, not the configuration it is made from.
    QByteArray xml = ProbeSettings::Write(m_dev.Config());
    std::lock_guard<std::mutex> lock(m_xmlLock);
    m_xml = std::move(xml);
}

// Returns a copy made under the lock, so the caller's text does not change when the configuration
// does.
QByteArray CProbeConfig::Xml()
{
    std::lock_guard<std::mutex> lock(m_xmlLock);
    return m_xml;
}
