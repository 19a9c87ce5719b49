// The probe settings text: the configuration record as XML, as the settings file and dialog hold it.
#include "device/ProbeSettings.h"

#include "foundation/FileHelpers.h"
#include "foundation/XmlDocument.h"

#include <QFileInfo>

#include <cstring>
#include <limits>

namespace {

constexpr I32 kAdaptiveKHz = 65535;

QByteArray Hex(I32 v)
{
    return "0x" + QByteArray::number(qulonglong(I64(v)), 16).toUpper();
}

// A number of the text that fits in 32 bits: unsigned up to 0xFFFFFFFF,
// or a negative value written as 64-bit two's complement.
bool FitsI32(U64 v, I32 *out)
{
    if (v <= 0xFFFFFFFFull) {
        *out = I32(U32(v));
        return true;
    }
    if (I64(v) < 0 && I64(v) >= std::numeric_limits<I32>::min()) {
        *out = I32(I64(v));
        return true;
    }
    return false;
}

class Reader {
public:
    explicit Reader(CXmlNode top) : m_top(top) {}

    // The element's number, `def` when it is missing or no number that fits.
    I32 Number(const char *name, I32 def) const
    {
        const CXmlNode n = m_top.FindElement(name);
        // GetValueNumber answers its default for no number; two defaults
        // tell a real all-ones value from none.
        const U64 a = n.GetValueNumber(0), b = n.GetValueNumber(1);
        I32 v;
        return a == b && FitsI32(a, &v) ? v : def;
    }
    bool Text(const char *name, std::string *out) const
    {
        const CXmlNode n = m_top.FindElement(name);
        if (!n)
            return false;
        // A character reference can put a NUL into the text; the names
        // are C strings to the probe, so they end there.
        *out = std::string(n->value(), strnlen(n->value(), n->value_size()));
        return true;
    }

private:
    CXmlNode m_top;
};

// Blanks around a name mean nothing, and the XML reader drops an element
// text made of blanks alone: names are kept without them.
std::string Trimmed(const std::string &s)
{
    const char *blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

void Append(CXmlDocument &doc, CXmlNode parent, const char *name, const QByteArray &value)
{
    CXmlNode child = doc.CreateElement(name, value.constData());
    parent->append_node(child.Get());
}

} // namespace

namespace ProbeSettings {

QByteArray Write(const DEVICE_CONFIG &c)
{
    CXmlDocument doc;
    CXmlNode top = doc.CreateElement("VexloSettings");
    CXmlNode host = doc.CreateElement("HostInterface");
    CXmlNode device = doc.CreateElement("TargetDevice");
    CXmlNode tif = doc.CreateElement("TargetInterface");
    top->append_node(host.Get());
    top->append_node(device.Get());
    top->append_node(tif.Get());
    Append(doc, host, "ConnectMode", Hex(c.ConnectMode));
    Append(doc, host, "USBSerialNo", Hex(c.USBSerialNo));
    Append(doc, host, "HostName", QByteArray::fromStdString(c.HostName));
    Append(doc, host, "UseSerialNo", Hex(c.UseSerialNo));
    Append(doc, device, "CoreIndex", Hex(c.CoreIndex));
    Append(doc, device, "Endian", Hex(c.Endian));
    QByteArray name = QByteArray::fromStdString(c.DeviceName);
    const bool quoted = name.size() >= 2 && name.startsWith('"') && name.endsWith('"');
    if (name.contains(' ') && !quoted && size_t(name.size()) + 2 < CONFIG_MAX_NAME)
        name = '"' + name + '"';
    Append(doc, device, "DeviceName", name);
    Append(doc, tif, "TargetIF", Hex(c.TargetIF));
    Append(doc, tif, "DRPre", Hex(c.DRPre));
    Append(doc, tif, "IRPre", Hex(c.IRPre));
    Append(doc, tif, "MultipleTargets", Hex(c.MultipleTargets));
    const I32 kHz = c.Speed / 1000;
    Append(doc, tif, "Speed",
           c.Speed == CONFIG_SPEED_AUTO ? QByteArray("auto")
           : kHz == kAdaptiveKHz       ? QByteArray("adaptive")
                                       : QByteArray::number(kHz));
    Append(doc, tif, "UseAdaptive", Hex(c.UseAdaptive));
    Append(doc, tif, "UseMaxSpeed", Hex(c.UseMaxSpeed));
    // The printer escapes double quotes in values; the settings text keeps
    // them plain (a quoted device name stays readable).
    return top.Print().replace("&quot;", "\"");
}

int Read(const QByteArray &text, PROBE_SETTINGS *out, QString *error)
{
    if (text.size() > PROBE_SETTINGS_MAX_SIZE) {
        *error = QStringLiteral("the settings text is larger than %1 bytes").arg(PROBE_SETTINGS_MAX_SIZE);
        return PROBE_SETTINGS_ERR_TOO_LARGE;
    }
    CXmlDocument doc;
    if (doc.LoadData(text.constData(), text.size()) != XML_LOAD_OK) {
        *error = QStringLiteral("%1 at byte %2").arg(doc.GetErrorText()).arg(doc.GetErrorOffset());
        return PROBE_SETTINGS_ERR_SYNTAX;
    }
    const CXmlNode top = doc.FirstElement();
    if (!top) {
        *error = QStringLiteral("no settings in the text");
        return PROBE_SETTINGS_ERR_SYNTAX;
    }
    const Reader r(top);
    PROBE_SETTINGS s;
    if (r.Text("DeviceName", &s.DeviceName)) {
        s.DeviceName = s.DeviceName.substr(0, CONFIG_MAX_NAME);
        std::erase(s.DeviceName, '"');
        s.DeviceName = Trimmed(s.DeviceName);
    }
    s.ConnectMode = r.Number("ConnectMode", s.ConnectMode);
    s.TargetIF = r.Number("TargetIF", s.TargetIF);
    s.USBSerialNo = r.Number("USBSerialNo", s.USBSerialNo);
    s.UseSerialNo = r.Number("UseSerialNo", s.UseSerialNo);
    s.CoreIndex = r.Number("CoreIndex", s.CoreIndex);
    s.Endian = r.Number("Endian", s.Endian);
    s.DRPre = r.Number("DRPre", s.DRPre);
    s.IRPre = r.Number("IRPre", s.IRPre);
    s.MultipleTargets = r.Number("MultipleTargets", s.MultipleTargets);
    // kHz; a speed whose Hz do not fit counts as no number.
    const I32 kHz = r.Number("Speed", 0);
    s.Speed = kHz >= 0 && kHz <= std::numeric_limits<I32>::max() / 1000 ? kHz * 1000 : CONFIG_SPEED_AUTO;
    s.UseAdaptive = r.Number("UseAdaptive", s.UseAdaptive);
    s.UseMaxSpeed = r.Number("UseMaxSpeed", s.UseMaxSpeed);
    s.HasHostName = r.Text("HostName", &s.HostName);
    s.HostName = Trimmed(s.HostName.substr(0, CONFIG_MAX_NAME));
    *out = s;
    return PROBE_SETTINGS_OK;
}

int ReadFile(const QString &path, QByteArray *text, QString *error)
{
    const QFileInfo info(path);
    if (!IsExistingFile(path)) {
        *error = QStringLiteral("%1 does not exist").arg(path);
        return PROBE_SETTINGS_ERR_NO_FILE;
    }
    if (info.size() > PROBE_SETTINGS_MAX_SIZE) {
        *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(PROBE_SETTINGS_MAX_SIZE);
        return PROBE_SETTINGS_ERR_TOO_LARGE;
    }
    // Read one byte more than allowed: a file that grew meanwhile is caught.
    *text = ReadFileBytes(path, PROBE_SETTINGS_MAX_SIZE + 1);
    if (text->isEmpty() && info.size() > 0) {
        *error = QStringLiteral("%1 cannot be read").arg(path);
        return PROBE_SETTINGS_ERR_NO_FILE;
    }
    if (text->size() > PROBE_SETTINGS_MAX_SIZE) {
        *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(PROBE_SETTINGS_MAX_SIZE);
        return PROBE_SETTINGS_ERR_TOO_LARGE;
    }
    return PROBE_SETTINGS_OK;
}

} // namespace ProbeSettings
