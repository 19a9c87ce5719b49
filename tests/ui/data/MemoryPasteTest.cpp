// Clipboard texts read as the format they claim: hexadecimal items or the text column's characters.
#include "ui/data/memory/MemoryPaste.h"

#include <gtest/gtest.h>

using namespace MemoryPaste;

// Expected bytes are written in lower case because they are compared with QByteArray::toHex, which
// produces lower-case digits.
TEST(MemoryPaste, HexTextIsReadAsItems)
{
    struct Case {
        const char *name;
        const char *text;
        // Applies to plain items: the row with 0x prefixes passes true and still expects 0x0201 as
        // the bytes 01 02.
        bool bigEndian;
        int rc;
        const char *hex;        // expected bytes, in address order
    } const cases[] = {
        {"bytes of a copy", "00 01 02 03", false, PASTE_OK, "00010203"},
        {"lines and group blanks", "0A 0B  0C\n0D\r\n\t0E", false, PASTE_OK, "0a0b0c0d0e"},
        {"little-endian halves show the last byte first", "1234 ABCD", false, PASTE_OK, "3412cdab"},
        {"big-endian halves are in memory order", "1234 ABCD", true, PASTE_OK, "1234abcd"},
        {"words", "12345678", false, PASTE_OK, "78563412"},
        {"C initializer values are little-endian", "0x0201, 0x0403", true, PASTE_OK, "01020304"},
        {"lower case digits", "ab cd", false, PASTE_OK, "abcd"},
        {"eight-byte item", "0011223344556677", false, PASTE_OK, "7766554433221100"},
        {"odd digit count", "123", false, PASTE_ERR_SYNTAX, ""},
        {"more than 16 digits", "001122334455667788", false, PASTE_ERR_SYNTAX, ""},
        {"a word of text", "hello", false, PASTE_ERR_SYNTAX, ""},
        {"the digits of a copy mixed with text", "00 01 zz", false, PASTE_ERR_SYNTAX, ""},
        {"prefix without digits", "0x", false, PASTE_ERR_SYNTAX, ""},
        {"unknown bytes of a copy", "00 .. 02", false, PASTE_ERR_UNREAD, ""},
        {"failed items of a copy", "----", false, PASTE_ERR_UNREAD, ""},
        {"nothing but blanks", " \n\t, ", false, PASTE_ERR_EMPTY, ""},
        {"empty", "", false, PASTE_ERR_EMPTY, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand so that a refusal which clears the output or writes part of it is
        // noticed.
        QByteArray bytes("untouched");
        QString token;
        EXPECT_EQ(c.rc, ParseHexText(QString::fromLatin1(c.text), c.bigEndian, &bytes, &token));
        if (c.rc == PASTE_OK) {
            EXPECT_EQ(QByteArray(c.hex), bytes.toHex());
        } else {
            EXPECT_EQ(QByteArray("untouched"), bytes);   // nothing half-parsed
        }
        // The token is the piece of text that was refused, for the message to the user. Empty
        // input has no such piece, so PASTE_ERR_EMPTY makes no demand on it.
        if (c.rc == PASTE_ERR_SYNTAX || c.rc == PASTE_ERR_UNREAD) {
            EXPECT_FALSE(token.isEmpty());
        }
    }
}

TEST(MemoryPaste, TextColumnTakesLatinOne)
{
    // Shared by the calls below, so the second comparison also shows that a parse replaces the
    // earlier contents instead of appending to them.
    QByteArray bytes;
    EXPECT_EQ(PASTE_OK, ParseCharText(QStringLiteral("AB c"), &bytes));
    EXPECT_EQ(QByteArray("AB c"), bytes);
    // Both characters lie above ASCII but below 0x100. They must arrive as one byte each, FF A1; a
    // conversion to UTF-8 would give four bytes.
    EXPECT_EQ(PASTE_OK, ParseCharText(QString(QChar(0xFF)) + QChar(0xA1), &bytes));
    EXPECT_EQ(QByteArray("\xFF\xA1"), bytes);
    // The text column holds bytes: a character beyond them cannot be written.
    EXPECT_EQ(PASTE_ERR_CHARSET, ParseCharText(QStringLiteral("A\u20ACB"), &bytes));
    // Empty text is an error of its own rather than a successful paste of zero bytes.
    EXPECT_EQ(PASTE_ERR_EMPTY, ParseCharText(QString(), &bytes));
    EXPECT_FALSE(ErrorText(PASTE_ERR_CHARSET).isEmpty());
}
