// The probe settings text: the configuration record as XML, as the settings file and dialog hold it.
#pragma once

#include "device/DeviceConfig.h"
#include "foundation/Types.h"

#include <QByteArray>
#include <QString>

// Failure codes of reading settings.
enum PROBE_SETTINGS_ERRORS {
    PROBE_SETTINGS_OK = 0,
    PROBE_SETTINGS_ERR_NO_FILE = -1,    // missing or not readable
    PROBE_SETTINGS_ERR_TOO_LARGE = -2,  // over PROBE_SETTINGS_MAX_SIZE
    PROBE_SETTINGS_ERR_SYNTAX = -3,     // no well-formed XML, or no element in it
};

// A settings text is well under 2 KB; anything this large is no settings file.
constexpr qint64 PROBE_SETTINGS_MAX_SIZE = 1 << 20;

// What a settings text holds. A missing element, or one whose text is no
// number that fits, keeps the default below: the reader's defaults, which
// differ from the record's (target interface and host interface 1).
struct PROBE_SETTINGS {
    std::string DeviceName;     // every double quote removed
    I32 ConnectMode = HOST_IF_USB;
    I32 TargetIF = TIF_SWD;
    I32 USBSerialNo = 0;
    I32 UseSerialNo = 0;
    I32 CoreIndex = 0;
    I32 Endian = ENDIAN_LITTLE;
    I32 DRPre = 0;
    I32 IRPre = 0;
    I32 MultipleTargets = 0;
    I32 Speed = CONFIG_SPEED_AUTO;  // Hz: the element holds kHz ("auto" and "adaptive" are no numbers)
    I32 UseAdaptive = 0;
    I32 UseMaxSpeed = 1;
    bool HasHostName = false;
    std::string HostName;
};

// Thread: any (pure functions).
namespace ProbeSettings {

// The settings text of the record: no declaration, tab indentation, one
// element per line, numbers as upper-case hexadecimal with "0x" (negative
// ones as 64-bit two's complement), the speed in kHz or "auto"/"adaptive",
// a device name with blanks in double quotes.
QByteArray Write(const DEVICE_CONFIG &config);

// Reads a settings text: 0, or a PROBE_SETTINGS_ERR_* with *error saying
// why (the parser's message and the byte offset); *out is then untouched.
int Read(const QByteArray &text, PROBE_SETTINGS *out, QString *error);

// The bytes of a settings file, bounded in size: 0 or PROBE_SETTINGS_ERR_*.
int ReadFile(const QString &path, QByteArray *text, QString *error);

} // namespace ProbeSettings
