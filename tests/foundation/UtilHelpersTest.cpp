// Procedural helpers and the printf-style formatter, checked
// against the C library's snprintf where the two agree.
#include "foundation/UtilHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Compares the program's formatter with expected text and checks the small string, byte-loading
// and number helpers next to it. A table row holds a format and its argument; one function passes
// it to UTIL_snprintf, another produces the text it must equal, and the table test compares the
// two. The argument kind decides the C type that goes through the variadic call, so it has to
// agree with the conversion in the row's format. The later tests call the helpers directly and
// prefill buffers or outputs with a marker value, so that a byte written out of turn shows up.
enum ArgKind { NONE, INT, INT2, LONG, LLONG, ULLONG, CHR, STR, PTR };

// One table row. Integers and pointers travel in `a` and are narrowed according to `kind`; `b` is
// used by INT2 alone and `s` by STR alone, and the other kinds leave them at 0 or null.
struct FormatCase {
    const char *name;
    const char *format;
    ArgKind kind;
    long long a;
    long long b;
    const char *s;
    // Expected text: by the C library with `ref` (or `format` when null), or
    // `expected` where the program's formatter deliberately differs.
    const char *ref;
    const char *expected;
};

// Formats the row with the program's own formatter. The casts matter: a variadic call passes
// whatever type it is given, so an `int` conversion fed the raw `long long` would be a mismatch.
std::string Ours(const FormatCase &c)
{
    char buf[256];
    switch (c.kind) {
    // The formats of this kind take no argument; the 0 just fills the argument list.
    case NONE: UTIL_snprintf(buf, sizeof buf, c.format, 0); break;
    case INT: UTIL_snprintf(buf, sizeof buf, c.format, static_cast<int>(c.a)); break;
    case INT2: UTIL_snprintf(buf, sizeof buf, c.format, static_cast<int>(c.a), static_cast<int>(c.b)); break;
    // The whole long is passed, yet the row with 0x1234567890 expects 34567890: the formatter
    // keeps the low 32 bits for a single `l`.
    case LONG: UTIL_snprintf(buf, sizeof buf, c.format, static_cast<long>(c.a)); break;
    case LLONG: UTIL_snprintf(buf, sizeof buf, c.format, c.a); break;
    case ULLONG: UTIL_snprintf(buf, sizeof buf, c.format, static_cast<unsigned long long>(c.a)); break;
    case CHR: UTIL_snprintf(buf, sizeof buf, c.format, static_cast<int>(c.a)); break;
    case STR: UTIL_snprintf(buf, sizeof buf, c.format, c.s); break;
    case PTR: UTIL_snprintf(buf, sizeof buf, c.format, reinterpret_cast<void *>(c.a)); break;
    }
    // The conversion to std::string copies up to the terminator, so the local buffer may go out of
    // scope.
    return buf;
}

// Yields the text the row must produce. Literal `expected` text wins, then the C library's output
// for `ref`, then its output for the row's own format.
std::string Reference(const FormatCase &c)
{
    // This has to come before the library call: "a%fb", for one, would make snprintf fetch a
    // double that was never passed.
    if (c.expected)
        return c.expected;
    const char *f = c.ref ? c.ref : c.format;
    char buf[256];
    switch (c.kind) {
    case NONE: std::snprintf(buf, sizeof buf, f, 0); break;
    // INT and CHR share a branch because %c takes an int argument as well.
    case INT:
    case CHR: std::snprintf(buf, sizeof buf, f, static_cast<int>(c.a)); break;
    case INT2: std::snprintf(buf, sizeof buf, f, static_cast<int>(c.a), static_cast<int>(c.b)); break;
    case LONG: std::snprintf(buf, sizeof buf, f, static_cast<long>(c.a)); break;
    case LLONG: std::snprintf(buf, sizeof buf, f, c.a); break;
    case ULLONG: std::snprintf(buf, sizeof buf, f, static_cast<unsigned long long>(c.a)); break;
    case STR: std::snprintf(buf, sizeof buf, f, c.s); break;
    case PTR: std::snprintf(buf, sizeof buf, f, reinterpret_cast<void *>(c.a)); break;
    }
    return buf;
}

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

// Runs each row through both functions. A row with a `ref` documents a difference that another C
// format can express: "%05d" of -42 must give -00042, five digits plus the sign, which the library
// prints for "%.5d", while its own "%05d" would give -0042.
TEST(UtilFormat, AgainstSnprintf)
{
    // Column order is name, format, kind, a, b, s, ref, expected. A new row needs `ref` or
    // `expected` only where the C library's result for the same format differs or is undefined.
    const FormatCase cases[] = {
        {"timing line", "%d:%03d ms", INT2, 12, 5, nullptr, nullptr, nullptr},
        {"negative", "%d", INT, -5, 0, nullptr, nullptr, nullptr},
        {"smallest int", "%d", INT, INT_MIN, 0, nullptr, nullptr, nullptr},
        {"i is d", "%i", INT, 42, 0, nullptr, nullptr, nullptr},
        {"unsigned", "%u", INT, -1, 0, nullptr, nullptr, nullptr},
        {"x is upper case", "%x", INT, 255, 0, nullptr, "%X", nullptr},
        {"X", "%X", INT, 0xABCDEF, 0, nullptr, nullptr, nullptr},
        {"zero padded", "%08X", INT, 0x1F, 0, nullptr, nullptr, nullptr},
        {"precision form", "%.8X", INT, 0x1F, 0, nullptr, nullptr, nullptr},
        {"width pads with zeros", "%8X", INT, 0x1F, 0, nullptr, "%08X", nullptr},
        {"width counts digits, not the sign", "%05d", INT, -42, 0, nullptr, "%.5d", nullptr},
        {"wide width honoured", "%20X", INT, 0x1F, 0, nullptr, "%.20X", nullptr},
        {"wider number than width", "%3d", INT, 12345, 0, nullptr, nullptr, nullptr},
        {"64-bit hex", "%llX", LLONG, 0x100000000LL, 0, nullptr, nullptr, nullptr},
        {"64-bit negative", "%lld", LLONG, -5, 0, nullptr, nullptr, nullptr},
        {"64-bit smallest", "%lld", LLONG, LLONG_MIN, 0, nullptr, nullptr, nullptr},
        {"64-bit unsigned max", "%llu", ULLONG, -1, 0, nullptr, nullptr, nullptr},
        {"64-bit fitting 32 bits", "%llx", LLONG, 0xFF, 0, nullptr, nullptr, "FF"},
        {"one l is 32-bit", "%lX", LONG, 0x1234567890LL, 0, nullptr, nullptr, "34567890"},
        {"one l negative", "%ld", LONG, -7, 0, nullptr, nullptr, nullptr},
        {"character", "<%c>", CHR, 'A', 0, nullptr, nullptr, nullptr},
        {"string", "[%s]", STR, 0, 0, "hello", nullptr, nullptr},
        {"string width ignored", "[%10s]", STR, 0, 0, "hello", "[%s]", nullptr},
        {"null string", "[%s]", STR, 0, 0, nullptr, nullptr, "[(null)]"},
        {"percent", "100%%", NONE, 0, 0, nullptr, nullptr, nullptr},
        {"pointer is 8 digits", "%p", PTR, 0x1000, 0, nullptr, nullptr, "00001000"},
        {"pointer low 32 bits", "%p", PTR, 0x7F00ABCD1234LL, 0, nullptr, nullptr, "ABCD1234"},
        {"unknown flag drops % and itself", "%-5d|", INT, 3, 0, nullptr, nullptr, "5d|"},
        {"unknown conversion", "a%fb", NONE, 0, 0, nullptr, nullptr, "ab"},
        {"trailing percent", "abc%", NONE, 0, 0, nullptr, nullptr, "abc"},
        {"mixed", "R%d=0x%08X", INT2, 13, 0x20001000, nullptr, nullptr, nullptr},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Reference(c), Ours(c));
    }
}

#pragma GCC diagnostic pop

// The size argument counts the terminator, and the returned pointer is the position of that
// terminator, or null when nothing could be written.
TEST(UtilFormat, Bounds)
{
    char buf[8];
    std::memset(buf, 'Z', sizeof buf);
    // Size 4 leaves room for three characters, so "abcdef" becomes "abc" and the result points at
    // buf + 3.
    char *end = UTIL_snprintf(buf, 4, "%s", "abcdef");
    EXPECT_STREQ("abc", buf);
    EXPECT_EQ(buf + 3, end);
    // The first byte past the stated size must still hold the marker.
    EXPECT_EQ('Z', buf[4]);

    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(nullptr, UTIL_snprintf(buf, 0, "%s", "abcdef"));
    EXPECT_EQ('Z', buf[0]);
    EXPECT_EQ(nullptr, UTIL_snprintf(nullptr, 8, "x"));

    // With size 1 just the terminator fits, so the end equals the start of the buffer.
    end = UTIL_snprintf(buf, 1, "%d", 12345);
    EXPECT_EQ(buf, end);
    EXPECT_EQ('\0', buf[0]);

    // Padding beyond the buffer is cut too; the format is still consumed.
    end = UTIL_snprintf(buf, 6, "%20X%s", 1, "tail");
    // Size 6 holds five characters. The twenty-digit number fills them with leading zeros, so
    // neither its final 1 nor "tail" appears.
    EXPECT_STREQ("00000", buf);
    EXPECT_EQ(buf + 5, end);
}

// UTIL_Format returns a pointer into storage it owns, so the test checks both where long text is
// cut and that another thread's call leaves the first result alone.
TEST(UtilFormat, SharedBufferIsCutAndThreadLocal)
{
    const std::string big(5000, 'x');
    const char *text = UTIL_Format("%s", big.c_str());
    EXPECT_EQ(4095u, std::strlen(text));

    const char *mine = UTIL_Format("gui %d", 1);
    std::string other;
    // The worker copies its text into a std::string while it is still running, because its
    // per-thread buffer does not outlive it.
    std::thread t([&] { other = UTIL_Format("device %d", 2); });
    t.join();
    EXPECT_STREQ("gui 1", mine);  // buffers are per thread
    EXPECT_EQ("device 2", other);
}

// The flag selects the byte order: true treats the first byte as the most significant, false as
// the least.
TEST(UtilHelpers, LoadU32)
{
    const unsigned char bytes[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(0x12345678u, UTIL_LoadU32(bytes, true));
    EXPECT_EQ(0x78563412u, UTIL_LoadU32(bytes, false));
}

// The last argument is the size of the destination, terminator included: 4 keeps "hel", 1 leaves
// an empty string, and 0 writes nothing at all. A null source also leaves the destination as it
// was.
TEST(UtilHelpers, CopyString)
{
    char buf[8];
    std::memset(buf, 'Z', sizeof buf);
    UTIL_CopyString(buf, "hello", 4);
    EXPECT_STREQ("hel", buf);
    std::memset(buf, 'Z', sizeof buf);
    UTIL_CopyString(buf, "hello", 1);
    EXPECT_EQ('\0', buf[0]);
    EXPECT_EQ('Z', buf[1]);
    std::memset(buf, 'Z', sizeof buf);
    UTIL_CopyString(buf, "hello", 0);
    EXPECT_EQ('Z', buf[0]);
    UTIL_CopyString(buf, nullptr, 8);
    EXPECT_EQ('Z', buf[0]);
    UTIL_CopyString(buf, "hi", 8);
    EXPECT_STREQ("hi", buf);
}

// A number starts at the first character, with no sign or space before it, and ends at the first
// character that is not a digit. 0x or 0X selects hexadecimal, but a plain leading zero does not
// mean octal: "0755" is 755.
TEST(UtilHelpers, ParseNumber)
{
    // The last two rows go past the int range: 0xFFFFFFFF has all 32 bits set and reads as -1, and
    // 4294967297 is 2^32 + 1, which leaves 1.
    const struct {
        const char *text;
        int rc;
        int value;
    } rows[] = {
        {"0x1F,", 0, 31},   {"0755", 0, 755},  {"0xZ", -1, 0},       {"-5", -1, 0},  {" 5", -1, 0},
        {"12abc", 0, 12},   {"0", 0, 0},       {"0XfF", 0, 255},     {"x1", -1, 0},
        {"0xFFFFFFFF", 0, -1}, {"4294967297", 0, 1},  // 32-bit wrap-around
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        // No row expects 12345, so finding it afterwards proves that a failed parse did not touch
        // the output.
        int value = 12345;
        EXPECT_EQ(r.rc, UTIL_ParseNumber(r.text, &value));
        if (r.rc == 0)
            EXPECT_EQ(r.value, value);
        else
            EXPECT_EQ(12345, value);
    }
    EXPECT_EQ(-1, UTIL_ParseNumber(nullptr, nullptr));
}
