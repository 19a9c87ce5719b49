// The connection-settings XML text as the connection dialogs read and write it: fragments, values, summaries' record.
#pragma once

#include "foundation/Types.h"

#include <QString>

class CXmlNode;

// The connection settings as the probe settings dialog compares and turns
// them into commands. Missing elements take the values in the comments.
struct CONNECTION_SETTINGS {
    int ConnectMode = 1;      // 1 USB, 2 TCP/IP
    int UseSerialNo = 0;
    U32 USBSerialNo = 0;
    int CoreIndex = 0;
    int Endian = 0;           // 0 little, 1 big
    int TargetIF = 1;         // 0 JTAG, 1 SWD
    int DRPre = 0;
    int IRPre = 0;
    int Speed = 0;            // Hz; 0xFFFF adaptive, 0 auto (max speed)
    bool MultipleTargets = false;
    bool UseAdaptive = false;
    bool UseMaxSpeed = false;
    QString HostName;         // double quotes removed, trimmed
    QString DeviceName;       // double quotes removed, trimmed
};

// Thread: any (pure functions).
namespace ConnectionXml {

// The text between the first "<tag>" and the first "</tag>" after it,
// without regard to case; empty when either is missing.
QString GetXmlValue(const QString &fragment, const QString &tag);
// Appends "<tag>value</tag>", or "<tag>" (opening) or "</tag>" for an empty
// value, after a line break unless the text is empty.
void AppendXmlLine(QString &text, const QString &tag, const QString &value, bool opening);
// The element as rapidxml prints it (tab indentation, one element per line,
// a final line break), with "&quot;" turned back into plain double quotes.
// Printed into a growing buffer: no host name is too long for it.
QString PrintFragment(const CXmlNode &element);
// An unsigned decimal number (no sign, no prefix) of 32 bits: the serial
// number and IRPre fields. False, and *value untouched, otherwise.
bool ReadDecimal(const QString &text, U32 *value = nullptr);
// "0x" and upper-case hexadecimal digits, as many as needed.
QByteArray Hex(U32 value);
// Reads every element by name anywhere in the text; a text that does not
// parse gives the defaults of the record.
CONNECTION_SETTINGS Parse(const QString &text);
// A host name or address a project line can carry: 1 to 253 characters of
// letters, digits, '.', '-', ':' (IPv6) and '_'. Anything else (blanks,
// quotes, backslashes, control characters) would not survive the project
// file or is no host name.
bool IsValidHostName(const QString &name);
// Replaces the span of the section in the text by the fragment (the first
// occurrence of its first 14 characters to the last occurrence of its last
// 14). False and nothing changed for a fragment shorter than 28 characters
// or not starting with "<", or when the span is not found.
bool ReplaceSection(QString &text, const QString &fragment);
// A fragment ReplaceSection accepts: at least 28 characters, starting with "<".
bool IsFragment(const QString &fragment);

} // namespace ConnectionXml
