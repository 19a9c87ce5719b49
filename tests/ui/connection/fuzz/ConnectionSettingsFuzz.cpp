// Fuzz target of the connection-settings readers: the settings text the device and project files carry, and the fragments spliced into it.
#include "ui/connection/ConnectionXml.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // First byte: where the input splits into a settings text and a fragment.
    if (size < 1)
        return 0;
    const size_t split = size > 1 ? data[0] % size : 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), int(split > 0 ? split - 1 : 0));
    const QString fragment = QString::fromUtf8(reinterpret_cast<const char *>(data + split), int(size - split));
    const CONNECTION_SETTINGS s = ConnectionXml::Parse(text);
    (void)ConnectionXml::IsValidHostName(s.HostName);
    (void)ConnectionXml::GetXmlValue(text, QStringLiteral("DeviceName"));
    QString spliced = text;
    if (ConnectionXml::ReplaceSection(spliced, fragment) && !spliced.contains(fragment))
        __builtin_trap();   // a replaced section must hold the fragment
    (void)ConnectionXml::Parse(spliced);
    return 0;
}
