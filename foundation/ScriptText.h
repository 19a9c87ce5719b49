// String literals of the command and script language: the one escape table
// that the script lexer, the console's argument splitter and every writer of
// command texts share, so that a text written into a script reads back alike.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>

namespace Util {

// Results of ScanScriptLiteral. The script lexer turns each into its message.
enum SCRIPT_LITERAL_RESULT {
    SCRIPT_LITERAL_OK = 0,
    SCRIPT_LITERAL_UNTERMINATED = -1, // a line feed or the end of the text before the closing quote
    SCRIPT_LITERAL_BAD_ESCAPE = -2,   // a backslash before a character that is no escape letter
};

// The escapes, each a backslash and one letter: \0 zero byte, \\ backslash,
// \" double quote, \b backspace, \t tab, \n line feed, \r carriage return.
// The byte that an escape letter stands for, or -1 for any other character.
int GetScriptEscapeValue(char letter);
// The escape letter of a byte that a literal must escape, or 0 for a byte
// that stands for itself.
char GetScriptEscapeLetter(char byte);

// Reads the body of a string literal on 8-bit text (UTF-8 passes through
// unchanged). text points behind the opening quote; the text ends at end or
// at a zero byte, whichever comes first (end may be null: zero byte only).
// When out is given it receives the bytes with escapes resolved: never more
// than the literal's source length, so a buffer of (end - text) bytes always
// suffices. *length (optional) receives their count. On success *next
// (optional) points behind the closing quote; on failure at the offending
// character.
int ScanScriptLiteral(const char *text, const char *end, char *out, size_t *length, const char **next);

// The text as a string literal: enclosed in double quotes, with every
// character of the escape table escaped. ScanScriptLiteral, the script lexer
// and ReadScriptQuoted read it back unchanged.
QString QuoteScriptText(const QString &text);

// Reads a quoted part of a typed command from position pos, which stands
// behind its opening quote, up to its closing quote, appending the text with
// escapes resolved to *out. Lenient, since a person types it: a backslash
// before a character that is no escape letter stays as typed, and a missing
// closing quote ends the part at the end of the text. Returns the position
// behind the closing quote (the text's length when there was none).
qsizetype ReadScriptQuoted(QStringView text, qsizetype pos, QString *out);

} // namespace Util
