// Text of a scalar value from its raw bytes, by base type code and display
// format.
#include "Format.h"

#include "BaseTypes.h"

#include <cstring>

namespace Util {

namespace {

// Reads `size` little-endian bytes zero-extended to 64 bits.
U64 ReadUnsigned(const void *bytes, int size)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    U64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The width in bytes at which the hexadecimal and binary forms read a code;
// 0 for a code that has no hexadecimal form. The pointer (128) is read at its
// own size of 4 bytes, not 8: the text is the same for a
// zero-extended 8-byte value, and a 4-byte value buffer is not over-read.
int HexWidth(int code)
{
    switch (code) {
    case BASE_TYPE_NONE:
    case BASE_TYPE_LONGLONG:
    case BASE_TYPE_ULONGLONG:
        return 8;
    case BASE_TYPE_POINTER:
    case BASE_TYPE_INT:
    case BASE_TYPE_UINT:
    case BASE_TYPE_LONG:
    case BASE_TYPE_ULONG:
        return 4;
    case BASE_TYPE_SHORT:
    case BASE_TYPE_USHORT:
        return 2;
    case BASE_TYPE_CHAR:
    case BASE_TYPE_UCHAR:
        return 1;
    default:
        return 0;
    }
}

QString DecimalText(const void *bytes, int code, int digits, bool prefix, bool group)
{
    const QChar sep = DIGIT_SEPARATOR;
    switch (code) {
    case BASE_TYPE_NONE:
        return QString::number(ReadUnsigned(bytes, 8));
    case BASE_TYPE_INT:
    case BASE_TYPE_LONG:
        return FormatDec(static_cast<I32>(ReadUnsigned(bytes, 4)), group, sep);
    case BASE_TYPE_UINT:
    case BASE_TYPE_ULONG:
        return FormatDec(static_cast<U32>(ReadUnsigned(bytes, 4)), group, sep);
    case BASE_TYPE_LONGLONG:
        return FormatDec(static_cast<I64>(ReadUnsigned(bytes, 8)), group, sep);
    case BASE_TYPE_ULONGLONG:
        return FormatDec(static_cast<U64>(ReadUnsigned(bytes, 8)), group, sep);
    case BASE_TYPE_POINTER:
        // Pointers stay hexadecimal in decimal display.
        return FormatHex(ReadUnsigned(bytes, 4), digits, prefix, group);
    case BASE_TYPE_SHORT:
        return FormatDec(static_cast<I32>(static_cast<I16>(ReadUnsigned(bytes, 2))), group, sep);
    case BASE_TYPE_CHAR:
        return QString::number(static_cast<I8>(ReadUnsigned(bytes, 1)));
    case BASE_TYPE_USHORT:
        return FormatDec(static_cast<U32>(ReadUnsigned(bytes, 2)), group, sep);
    case BASE_TYPE_UCHAR:
        return QString::number(static_cast<U8>(ReadUnsigned(bytes, 1)));
    default:
        return QString();
    }
}

} // namespace

QString FormatValue(const void *bytes, int code, int format, int digits, bool prefix, bool group)
{
    if (!bytes)
        return QString();
    if (format == DISPLAY_FORMAT_AUTO)
        format = code == BASE_TYPE_NONE || code == BASE_TYPE_POINTER ? DISPLAY_FORMAT_HEX : DISPLAY_FORMAT_DEC;

    if (code == BASE_TYPE_FLOAT) {
        float f;
        std::memcpy(&f, bytes, sizeof f);
        return FormatFloatValue(f);
    }
    if (code == BASE_TYPE_DOUBLE) {
        double d;
        std::memcpy(&d, bytes, sizeof d);
        return FormatFloatValue(d);
    }
    if (code == BASE_TYPE_BOOL)
        return FormatBinary(ReadUnsigned(bytes, 1), 1, false, 0);

    switch (format) {
    case DISPLAY_FORMAT_BINARY: {
        const int width = HexWidth(code);
        return FormatBinary(ReadUnsigned(bytes, width ? width : 4), digits, prefix, 0);
    }
    case DISPLAY_FORMAT_CHAR:
        return FormatChar(static_cast<U8>(ReadUnsigned(bytes, 1)));
    case DISPLAY_FORMAT_DEC:
        return DecimalText(bytes, code, digits, prefix, group);
    case DISPLAY_FORMAT_HEX: {
        const int width = HexWidth(code);
        if (width == 0)
            return QString();
        return FormatHex(ReadUnsigned(bytes, width), digits, prefix, group);
    }
    default:
        return QString();
    }
}

} // namespace Util
