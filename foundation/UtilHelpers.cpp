// Procedural helpers and the printf-style formatter.
#include "UtilHelpers.h"

#include <cstdint>
#include <cstring>

namespace {

const char kDigits[] = "0123456789ABCDEF";

// Bounded output into the caller's buffer: a character is written only while
// one byte stays free for the terminating zero; later ones are dropped while
// the rest of the format is still consumed.
struct Output {
    char *buffer;
    int size;
    int pos = 0;

    // With size 1 this is true from the start, so only the terminating zero is written.
    bool Full() const { return pos + 1 >= size; }
    void Put(char c)
    {
        if (!Full())
            buffer[pos++] = c;
    }
    // The magnitude in the base, most significant digit first, zero padded to
    // at least minDigits digits (wider than the argument allows is honoured up
    // to the buffer).
    void PutNumber(U64 value, unsigned base, long minDigits)
    {
        char digits[64];
        int n = 0;
        // The digits come out lowest first into a scratch array and are then put in reverse;
        // running at least once makes 0 give one digit. In base 16 with four digits, 0x2A becomes
        // 002A.
        do {
            digits[n++] = kDigits[value % base];
            value /= base;
        } while (value != 0);
        // Padding stops at a full buffer, so a very large digit count costs no more steps than the
        // buffer has bytes.
        for (long pad = minDigits - n; pad > 0 && !Full(); --pad)
            Put('0');
        while (n > 0)
            Put(digits[--n]);
    }
};

} // namespace

// Reading single bytes works at any alignment and on any host. The bytes 12 34 56 78 (hexadecimal)
// give 0x12345678 with the flag and 0x78563412 without. Widening to U32 before the shift keeps a
// top byte of 0x80 or more out of the sign bit of int.
U32 UTIL_LoadU32(const void *p, bool bigEndian)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    if (bigEndian)
        return (U32(b[0]) << 24) | (U32(b[1]) << 16) | (U32(b[2]) << 8) | U32(b[3]);
    return (U32(b[3]) << 24) | (U32(b[2]) << 16) | (U32(b[1]) << 8) | U32(b[0]);
}

void UTIL_CopyString(char *destination, const char *source, U32 size)
{
    if (!destination || !source || size == 0)
        return;
    const size_t length = std::strlen(source);
    const size_t n = length < size - 1 ? length : size - 1;
    // The two regions must not overlap.
    std::memcpy(destination, source, n);
    destination[n] = '\0';
}

// No blanks or sign are skipped: "12ab" gives 12, while "-5" and "0x" without a digit give -1 and
// leave *value alone.
int UTIL_ParseNumber(const char *text, int *value)
{
    if (!text)
        return -1;
    U32 v = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char *p = text + 2;
        auto hexValue = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        if (hexValue(*p) < 0)
            return -1;
        for (; hexValue(*p) >= 0; ++p)
            v = v * 16 + static_cast<U32>(hexValue(*p));
    } else if (text[0] >= '0' && text[0] <= '9') {
        for (const char *p = text; *p >= '0' && *p <= '9'; ++p)
            v = v * 10 + static_cast<U32>(*p - '0');
    } else {
        return -1;
    }
    // A null value pointer is allowed, which makes the call a plain test for a leading number.
    if (value)
        *value = static_cast<int>(v);
    return 0;
}

char *UTIL_vsnprintf(char *buffer, int size, const char *format, va_list args)
{
    if (!buffer || size <= 0)
        return nullptr;
    Output out{buffer, size};
    va_list ap;
    // The arguments are taken from a copy, so the caller's own list is not advanced by the
    // conversions.
    va_copy(ap, args);
    const char *f = format ? format : "";
    while (*f) {
        const char c = *f++;
        if (c != '%') {
            out.Put(c);
            continue;
        }
        if (*f == '.')
            ++f;
        long minDigits = 0;
        for (; *f >= '0' && *f <= '9'; ++f) {
            if (minDigits < 100000)  // far beyond any buffer; stops overflow
                minDigits = minDigits * 10 + (*f - '0');
        }
        int longs = 0;
        for (; *f == 'l'; ++f)
            ++longs;
        const char conversion = *f;
        // A format that ends inside a conversion, such as "50%", ends the output there.
        if (conversion == '\0')
            break;
        ++f;
        switch (conversion) {
        case '%':
            out.Put('%');
            break;
        case 'd':
        case 'i': {
            I64 v;
            // The type named in va_arg must be the one the caller passed, so a long is taken whole
            // before its low 32 bits are kept: 0x1FFFFFFFF with one "l" prints -1.
            if (longs >= 2)
                v = va_arg(ap, long long);
            else if (longs == 1)
                v = static_cast<I32>(va_arg(ap, long));  // 32-bit as on the original platform
            else
                v = va_arg(ap, int);
            U64 magnitude = static_cast<U64>(v);
            if (v < 0) {
                out.Put('-');
                magnitude = 0 - magnitude;  // also right for the most negative value
            }
            // The sign does not count towards the minimum: -5 with three digits gives -005.
            out.PutNumber(magnitude, 10, minDigits);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            U64 v;
            if (longs >= 2)
                v = va_arg(ap, unsigned long long);
            else if (longs == 1)
                v = static_cast<U32>(va_arg(ap, unsigned long));
            else
                v = va_arg(ap, unsigned int);
            out.PutNumber(v, conversion == 'u' ? 10 : 16, minDigits);
            break;
        }
        case 'c':
            out.Put(static_cast<char>(va_arg(ap, int)));
            break;
        case 's': {
            const char *s = va_arg(ap, const char *);
            // Stopping at a full buffer avoids walking the rest of a long string.
            for (s = s ? s : "(null)"; *s && !out.Full(); ++s)
                out.Put(*s);
            break;
        }
        case 'p': {
            const U32 v = static_cast<U32>(reinterpret_cast<uintptr_t>(va_arg(ap, void *)));
            out.PutNumber(v, 16, 8);
            break;
        }
        default:
            // An unknown conversion writes nothing and takes no argument.
            break;
        }
    }
    va_end(ap);
    // The position never passes size - 1, so this write stays inside the buffer.
    buffer[out.pos] = '\0';
    return buffer + out.pos;
}

char *UTIL_snprintf(char *buffer, int size, const char *format, ...)
{
    if (!buffer || size == 0)
        return nullptr;
    va_list args;
    va_start(args, format);
    char *end = UTIL_vsnprintf(buffer, size, format, args);
    va_end(args);
    return end;
}

char *UTIL_Format(const char *format, ...)
{
    // A returned text must not be passed as a %s argument of the next call on the same thread,
    // which would overwrite it while reading it.
    thread_local char buffer[4096];
    va_list args;
    va_start(args, format);
    UTIL_vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}
