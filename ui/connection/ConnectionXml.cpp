// The connection-settings XML text as the connection dialogs read and write it: fragments, values, summaries' record.
#include "ui/connection/ConnectionXml.h"

#include "device/ProbeSettings.h"
#include "foundation/XmlNode.h"

namespace {
// Reads, builds and patches connection settings held as XML text. GetXmlValue, AppendXmlLine and
// ReplaceSection work on plain strings without parsing, so they depend on the exact spelling of
// tags. Parse instead runs the whole text through ProbeSettings::Read and maps the result to
// CONNECTION_SETTINGS. The functions keep no state between calls.
constexpr int kSectionKeyLength = 14;
constexpr int kMaxHostName = 253;
} // namespace

namespace ConnectionXml {

QString GetXmlValue(const QString &fragment, const QString &tag)
{
    // The tag must stand without attributes, in either case: "speed" finds 4000 in
    // <Speed>4000</Speed>. An absent tag and an empty element both give an empty string.
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const int start = int(fragment.indexOf(open, 0, Qt::CaseInsensitive));
    if (start < 0)
        return QString();
    const int valueStart = start + int(open.size());
    const int end = int(fragment.indexOf(close, valueStart, Qt::CaseInsensitive));
    return end < 0 ? QString() : fragment.mid(valueStart, end - valueStart);
}

void AppendXmlLine(QString &text, const QString &tag, const QString &value, bool opening)
{
    QString line;
    // The opening flag counts only when value is empty. The value is inserted unescaped, so it
    // must already be valid XML text.
    if (!value.isEmpty())
        line = QLatin1Char('<') + tag + QLatin1Char('>') + value + QStringLiteral("</") + tag + QLatin1Char('>');
    else if (opening)
        line = QLatin1Char('<') + tag + QLatin1Char('>');
    else
        line = QStringLiteral("</") + tag + QLatin1Char('>');
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    text += line;
}

QString PrintFragment(const CXmlNode &element)
{
    return QString::fromUtf8(element.Print()).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
}

bool ReadDecimal(const QString &text, U32 *value)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 10);
    // On failure, such as "0x10" or "-1", *value keeps its old content; a null pointer just tests
    // the text.
    if (ok && value)
        *value = v;
    return ok;
}

QByteArray Hex(U32 value)
{
    // The prefix is added after upper-casing, so its x stays small: 255 gives 0xFF.
    return "0x" + QByteArray::number(value, 16).toUpper();
}

CONNECTION_SETTINGS Parse(const QString &text)
{
    // The device's own reader: one parser for the settings text.
    PROBE_SETTINGS s;
    QString error;
    CONNECTION_SETTINGS out;
    // Unreadable text gives the default settings, and the error text is dropped.
    if (ProbeSettings::Read(text.toUtf8(), &s, &error) != PROBE_SETTINGS_OK)
        return out;
    // Absent elements mean "off" here, where the device's reader assumes its
    // own defaults: only the elements the text carries count.
    const QByteArray bytes = text.toUtf8();
    // Searches for the start of a tag, case-sensitively, so elements with attributes count too.
    auto has = [&bytes](const char *tag) { return bytes.contains(QByteArray("<") + tag); };
    out.ConnectMode = s.ConnectMode;
    out.UseSerialNo = s.UseSerialNo;
    out.USBSerialNo = U32(s.USBSerialNo);
    out.CoreIndex = s.CoreIndex;
    out.Endian = s.Endian;
    out.TargetIF = has("TargetIF") ? s.TargetIF : 1;
    out.DRPre = s.DRPre;
    out.IRPre = s.IRPre;
    out.MultipleTargets = s.MultipleTargets != 0;
    out.UseAdaptive = s.UseAdaptive != 0;
    out.UseMaxSpeed = has("UseMaxSpeed") && s.UseMaxSpeed != 0;
    // Adaptive wins over maximum speed: with both set the result is 0xFFFF, with only maximum 0,
    // with neither the Speed read.
    out.Speed = out.UseAdaptive ? 0xFFFF : out.UseMaxSpeed ? 0 : s.Speed;
    out.HostName = QString::fromStdString(s.HostName).remove(QLatin1Char('"')).trimmed();
    out.DeviceName = QString::fromStdString(s.DeviceName).remove(QLatin1Char('"')).trimmed();
    return out;
}

bool IsValidHostName(const QString &name)
{
    if (name.isEmpty() || name.size() > kMaxHostName)
        return false;
    // Checks the characters only, not their arrangement; letters outside ASCII fail.
    for (QChar c : name) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '-' || u == ':' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool IsFragment(const QString &fragment)
{
    // Two key lengths, 28 characters, keep the head and tail keys from overlapping.
    return fragment.size() >= 2 * kSectionKeyLength && fragment.startsWith(QLatin1Char('<'));
}

bool ReplaceSection(QString &text, const QString &fragment)
{
    // An empty or tiny fragment would match everywhere (an empty key is
    // found at both ends) and wipe the whole text.
    if (!IsFragment(fragment))
        return false;
    const QString head = fragment.left(kSectionKeyLength);
    const QString tail = fragment.right(kSectionKeyLength);
    const int start = int(text.indexOf(head));
    if (start < 0)
        return false;
    const int last = int(text.lastIndexOf(tail));
    // The tail must end beyond the start of the head: start 100 and last 80 fail, since 80 + 14 =
    // 94.
    if (last < 0 || last + kSectionKeyLength <= start)
        return false;
    // Replaces from the first head through the last tail: start 100 and last 300 swap out 214
    // characters, including anything between.
    text.replace(start, last + kSectionKeyLength - start, fragment);
    return true;
}

} // namespace ConnectionXml
