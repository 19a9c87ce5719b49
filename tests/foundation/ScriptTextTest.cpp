// String literals of the command language: escaping and reading back.
#include "foundation/ScriptText.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads a literal (text given without its opening quote) with ScanScriptLiteral.
int Scan(const char *body, std::string *text, size_t *consumed)
{
    const std::string source(body);
    std::string out(source.size() + 1, '\0');
    size_t length = 0;
    const char *next = nullptr;
    const int rc = Util::ScanScriptLiteral(source.c_str(), nullptr, out.data(), &length, &next);
    out.resize(length);
    *text = out;
    *consumed = static_cast<size_t>(next - source.c_str());
    return rc;
}

TEST(ScriptText, ScanLiteral)
{
    struct Case {
        const char *name;
        const char *body;     // behind the opening quote
        int rc;
        std::string text;
        size_t consumed;      // where the scan stopped
    };
    const Case cases[] = {
        {"plain", "abc\" rest", Util::SCRIPT_LITERAL_OK, "abc", 4},
        {"empty", "\"", Util::SCRIPT_LITERAL_OK, "", 1},
        {"backslash and t between letters", "a\\tb\"", Util::SCRIPT_LITERAL_OK, "a\tb", 5},
        {"every escape", "\\\\\\\"\\b\\t\\n\\r\"", Util::SCRIPT_LITERAL_OK, "\\\"\b\t\n\r", 13},
        {"zero byte escape", "a\\0b\"", Util::SCRIPT_LITERAL_OK, std::string("a\0b", 3), 5},
        {"brace inside", "}{\"", Util::SCRIPT_LITERAL_OK, "}{", 3},
        {"UTF-8 passes through", "gr\xC3\xBC\xC3\x9F\"", Util::SCRIPT_LITERAL_OK, "gr\xC3\xBC\xC3\x9F", 7},
        {"unknown escape", "a\\qb\"", Util::SCRIPT_LITERAL_BAD_ESCAPE, "a", 2},
        {"line feed before the quote", "ab\ncd\"", Util::SCRIPT_LITERAL_UNTERMINATED, "ab", 2},
        {"end of text", "abc", Util::SCRIPT_LITERAL_UNTERMINATED, "abc", 3},
        {"backslash at the end", "abc\\", Util::SCRIPT_LITERAL_UNTERMINATED, "abc", 4},
        {"escaped line feed is no escape", "a\\\nb\"", Util::SCRIPT_LITERAL_BAD_ESCAPE, "a", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        size_t consumed = 0;
        EXPECT_EQ(c.rc, Scan(c.body, &text, &consumed));
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(c.consumed, consumed);
    }
}

TEST(ScriptText, ScanStopsAtTheGivenEnd)
{
    const char text[] = "abc\"";
    size_t length = 0;
    EXPECT_EQ(Util::SCRIPT_LITERAL_UNTERMINATED, Util::ScanScriptLiteral(text, text + 2, nullptr, &length, nullptr));
    EXPECT_EQ(2u, length);
}

// Texts that the program writes into project scripts: file paths, device
// names and expressions, with every character that could end or inject.
const char *const kRoundTrip[] = {
    "C:/Program Files/app.elf",
    "/home/u/my \"quoted\" dir/a.elf",
    "C:\\work\\new\\table.elf",
    "a; File.Exit(); //",
    "line one\nline two\r\n",
    "tab\there",
    "trailing backslash\\",
    "\"",
    "\\\"",
    "/tmp/gr\xC3\xBC\xC3\x9F" "e/\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x94\xA7.elf",
    "s.x[3] + *(int*)0x20000000",
    "",
};

TEST(ScriptText, QuotedTextReadsBackUnchanged)
{
    for (const char *original : kRoundTrip) {
        SCOPED_TRACE(original);
        const QString text = QString::fromUtf8(original);
        const QString quoted = Util::QuoteScriptText(text);
        ASSERT_TRUE(quoted.startsWith(QLatin1Char('"')) && quoted.endsWith(QLatin1Char('"')));
        // Nothing in the literal ends a line of the script.
        EXPECT_FALSE(quoted.contains(QLatin1Char('\n')) || quoted.contains(QLatin1Char('\r')));

        // The lexer's reading, on the UTF-8 bytes a project file holds.
        const QByteArray bytes = quoted.toUtf8();
        std::string read(static_cast<size_t>(bytes.size()), '\0');
        size_t length = 0;
        const char *next = nullptr;
        ASSERT_EQ(Util::SCRIPT_LITERAL_OK,
                  Util::ScanScriptLiteral(bytes.constData() + 1, nullptr, read.data(), &length, &next));
        read.resize(length);
        EXPECT_EQ(bytes.constData() + bytes.size(), next);
        EXPECT_EQ(text, QString::fromStdString(read));

        // The console's reading of a typed command.
        QString typed;
        EXPECT_EQ(quoted.size(), Util::ReadScriptQuoted(quoted, 1, &typed));
        EXPECT_EQ(text, typed);
    }
}

TEST(ScriptText, TypedQuotesAreLenient)
{
    struct Case {
        const char *name;
        const char *typed;    // behind the opening quote
        const char *text;
        qsizetype next;
    };
    const Case cases[] = {
        {"unknown escape stays as typed", "C:\\dir\\x.elf\"", "C:\\dir\\x.elf", 13},
        {"no closing quote", "abc", "abc", 3},
        {"escaped quote", "a\\\"b\" c", "a\"b", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        EXPECT_EQ(c.next, Util::ReadScriptQuoted(QString::fromUtf8(c.typed), 0, &text));
        EXPECT_EQ(QString::fromUtf8(c.text), text);
    }
}

TEST(ScriptText, EscapeTableIsOneTable)
{
    // Every letter maps to a byte whose letter is that letter again.
    for (int ch = 0; ch < 128; ++ch) {
        const int value = Util::GetScriptEscapeValue(static_cast<char>(ch));
        if (value >= 0) {
            EXPECT_EQ(static_cast<char>(ch), Util::GetScriptEscapeLetter(static_cast<char>(value))) << ch;
        }
    }
    EXPECT_EQ(-1, Util::GetScriptEscapeValue('q'));
    EXPECT_EQ(0, Util::GetScriptEscapeLetter('a'));
}

} // namespace
