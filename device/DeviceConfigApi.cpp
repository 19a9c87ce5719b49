// The device's configuration and data breakpoint interface for other threads: settings text and file, list copies.
#include "device/Device.h"

#include "device/ProbeConfig_p.h"
#include "device/ProbeInfo_p.h"
#include "device/ProbeSettings.h"
#include "device/WatchpointList_p.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"

int CDevice::GetWatchpoints(WP *out)
{
    return out ? m_wps->GetWatchpoints(out) : 0;
}

QByteArray CDevice::GetConfigXml()
{
    return m_cfg->Xml();
}

int CDevice::LoadConfigFile(const QString &path, QString *error)
{
    QByteArray text;
    PROBE_SETTINGS check;
    QString why;
    int rc = ProbeSettings::ReadFile(path, &text, &why);
    // The text is read here as well as in the job, so that a damaged file is
    // reported to the caller and never reaches the configuration.
    if (rc == PROBE_SETTINGS_OK && (rc = ProbeSettings::Read(text, &check, &why)) != PROBE_SETTINGS_OK)
        why = QStringLiteral("%1: %2").arg(path, why);
    if (rc == PROBE_SETTINGS_OK && ScheduleConfigure(text) != 0) {
        rc = PROBE_SETTINGS_ERR_NO_FILE;
        why = QStringLiteral("%1: the device cannot take the settings now").arg(path);
    }
    if (rc != PROBE_SETTINGS_OK) {
        why = QStringLiteral("Probe settings not loaded, the settings stay as they were: %1").arg(why);
        LogError(why);
    }
    if (error)
        *error = why;
    return rc;
}

int CDevice::SaveConfigFile(const QString &path, QString *error)
{
    if (WriteTextFile(path, QString::fromUtf8(GetConfigXml()), false))
        return 0;
    const QString why = QStringLiteral("Probe settings could not be written to %1").arg(path);
    LogError(why);
    if (error)
        *error = why;
    return -1;
}

void CDevice::ResetConfig()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_cfg->ResetConfig();
}

int CDevice::GetDataEndianess() const { return m_info->DataEndianess(); }
int CDevice::GetInstEndianess() const { return m_info->InstEndianess(); }

const char *CDevice::GetVexloCmdName(int id)
{
    // The probe's keywords: fixed texts of its command language.
    static const char *const kNames[] = {
        "SetMBXAddr", "SetMBXSearchRanges", "ReadIntoTraceCache", "TraceSampleAdjust", "PortWidth",
        "SelectTraceSource", "ScriptFile", "device", "HideDeviceSelection",
    };
    return id >= 0 && id < int(sizeof kNames / sizeof kNames[0]) ? kNames[id] : "";
}
