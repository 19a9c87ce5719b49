// Number formatting: hexadecimal, decimal, binary, floating point, characters,
// times, dates, counts and percentages.
#include "Format.h"

#include <QLocale>

#include <atomic>
#include <cmath>
#include <cstdio>

namespace Util {

namespace {

// PREF_SHOW_HEX_BLOCKS as last reported by the system variables; its default
// is on. Atomic because the device thread formats too.
std::atomic<bool> g_showHexBlocks{true};

const char kHexDigits[] = "0123456789ABCDEF";

// Inserts the separator between groups of three digits, counted from the right.
QString GroupThousands(const QString &digits, QChar separator)
{
    QString result;
    result.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            result += separator;
        result += digits[i];
    }
    return result;
}

// Sign and magnitude are handled apart so that the most negative value groups
// correctly.
QString FormatDecimal(bool negative, U64 magnitude, bool group, QChar separator)
{
    const QString digits = QString::number(magnitude);
    const QString body = group && magnitude >= 1000 ? GroupThousands(digits, separator) : digits;
    return negative ? QLatin1Char('-') + body : body;
}

U64 Magnitude(I64 value)
{
    return value < 0 ? 0 - static_cast<U64>(value) : static_cast<U64>(value);
}

} // namespace

int GetHexDigitCount(U64 value)
{
    int count = 1;
    while (value > 0xF) {
        value >>= 4;
        ++count;
    }
    return count;
}

const char *FormatHexCStr(U64 value, int digits, bool prefix)
{
    // Reading note C3: one buffer per thread instead of one for the GUI thread
    // and one shared by all others. "0x", 20 digits and the zero fit.
    thread_local char buffer[24];
    if (digits < 1)
        digits = GetHexDigitCount(value);
    if (digits > 20)
        digits = 20;  // Left to the implementer: the buffer holds 20 digits.
    char *p = buffer;
    if (prefix) {
        *p++ = '0';
        *p++ = 'x';
    }
    for (int i = digits - 1; i >= 0; --i) {
        // Digits above the 16th are leading zeros.
        p[i] = i >= digits - 16 ? kHexDigits[value & 0xF] : '0';
        if (i >= digits - 16)
            value >>= 4;
    }
    p[digits] = '\0';
    return buffer;
}

void SetShowHexBlocks(bool on)
{
    g_showHexBlocks.store(on, std::memory_order_relaxed);
}

bool GetShowHexBlocks()
{
    return g_showHexBlocks.load(std::memory_order_relaxed);
}

QString FormatHex(U64 value, int digits, bool prefix, bool group)
{
    if (!group || !GetShowHexBlocks())
        return QString::fromLatin1(FormatHexCStr(value, digits, prefix));
    if (digits < 1)
        digits = GetHexDigitCount(value);
    if (digits <= 5) {
        // A short number is marked as hexadecimal by its prefix, always.
        return QString::fromLatin1(FormatHexCStr(value, digits, true));
    }
    // A long number is marked by its blocks and gets no prefix.
    int blocks = (digits + 3) / 4;
    if (blocks > 4)
        blocks = 4;
    QString text;
    text.reserve(blocks * 5);
    for (int b = blocks - 1; b >= 0; --b) {
        const unsigned part = static_cast<unsigned>((value >> (16 * b)) & 0xFFFF);
        for (int shift = 12; shift >= 0; shift -= 4)
            text += QLatin1Char(kHexDigits[(part >> shift) & 0xF]);
        if (b > 0)
            text += DIGIT_SEPARATOR;
    }
    return text;
}

QString FormatHexBytes(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            text += QLatin1Char(' ');
        text += QLatin1Char(kHexDigits[b >> 4]);
        text += QLatin1Char(kHexDigits[b & 0xF]);
    }
    return text;
}

QString FormatAddrRange(U64 start, U64 end)
{
    if (start == end)
        return QString();
    return QString::fromLatin1(FormatHexCStr(start & 0xFFFFFFFFu, 8, false)) + QLatin1Char('-')
           + QString::fromLatin1(FormatHexCStr(end & 0xFFFFFFFFu, 8, false));
}

QString FormatDec(I32 value, bool group, QChar separator)
{
    return FormatDecimal(value < 0, Magnitude(value), group, separator);
}

QString FormatDec(U32 value, bool group, QChar separator)
{
    return FormatDecimal(false, value, group, separator);
}

QString FormatDec(I64 value, bool group, QChar separator)
{
    return FormatDecimal(value < 0, Magnitude(value), group, separator);
}

QString FormatDec(U64 value, bool group, QChar separator)
{
    return FormatDecimal(false, value, group, separator);
}

QString FormatDoubleGrouped(double value, QChar separator)
{
    if (std::isfinite(value) && std::fabs(std::trunc(value)) >= 1000.0) {
        QString text = QLocale(QLocale::English, QLocale::UnitedStates).toString(value, 'g', 6);
        return text.replace(QLatin1Char(','), separator);
    }
    return QString::number(value, 'g', 6);
}

QString FormatDouble(double value)
{
    return QString::number(value, 'g', 20);
}

namespace {

// The C library's %g: Qt's own formatter drops the sign of a negative zero.
QString PrintG(double value, int digits)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return QString::fromLatin1(text);
}

} // namespace

QString FormatFloatValue(float value)
{
    return PrintG(static_cast<double>(value), 9);
}

QString FormatFloatValue(double value)
{
    return PrintG(value, 17);
}

QString FormatBinary(U64 value, int digits, bool prefix, int groupSize)
{
    QString bits;
    do {
        bits.prepend(QLatin1Char(value & 1 ? '1' : '0'));
        value >>= 1;
    } while (value != 0);
    if (digits > bits.size())
        bits.prepend(QString(digits - bits.size(), QLatin1Char('0')));
    if (groupSize > 0 && bits.size() > groupSize) {
        QString grouped;
        grouped.reserve(bits.size() + bits.size() / groupSize);
        for (qsizetype i = 0; i < bits.size(); ++i) {
            if (i > 0 && i % groupSize == 0)
                grouped += QLatin1Char(' ');
            grouped += bits[i];
        }
        bits = grouped;
    }
    return prefix ? QStringLiteral("b'") + bits : bits;
}

QString FormatBitRange(U32 lsb, U32 width)
{
    if (width == 0)
        return QString();
    const U64 msb = static_cast<U64>(lsb) + width - 1;
    return QStringLiteral("[%1:%2]").arg(msb).arg(lsb);
}

QString FormatChar(U8 byte)
{
    // As gdb writes a character literal: printable ASCII as itself, the C
    // escapes by letter, anything else (control codes, DEL and every byte
    // above 127, whatever the host's character set) as three octal digits.
    static const char letters[] = "abtnvfr";
    QString text;
    if (byte == '\\' || byte == '\'')
        text = QString(QLatin1Char('\\')) + QLatin1Char(char(byte));
    else if (byte >= 7 && byte <= 13)
        text = QString(QLatin1Char('\\')) + QLatin1Char(letters[byte - 7]);
    else if (byte >= 0x20 && byte < 0x7F)
        text = QLatin1Char(char(byte));
    else
        text = QStringLiteral("\\%1").arg(static_cast<unsigned>(byte), 3, 8, QLatin1Char('0'));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString FormatTime(U64 microseconds, bool shortForm)
{
    const U64 t = microseconds;
    if (shortForm) {
        if (t % 1000000 == 0)
            return QString::number(static_cast<double>(t / 1000000), 'g', 6) + QLatin1Char('s');
        if (t % 1000 != 0)
            return QString::number(t) + QStringLiteral("us");
        return QString::number(static_cast<double>(t / 1000), 'g', 6) + QStringLiteral("ms");
    }
    const U64 s = t / 1000000;
    const U64 m = s / 60;
    const U64 h = m / 60;
    QString text;
    const bool showMinutes = h != 0 || m % 60 != 0;
    if (h != 0)
        text += QString::number(h) + QLatin1Char(':');
    if (showMinutes)
        text += QStringLiteral("%1:").arg(m % 60, h != 0 ? 2 : 1, 10, QLatin1Char('0'));
    text += QStringLiteral("%1.").arg(s % 60, showMinutes ? 2 : 1, 10, QLatin1Char('0'));
    text += QStringLiteral("%1 %2")
                .arg((t / 1000) % 1000, 3, 10, QLatin1Char('0'))
                .arg(t % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

QString FormatElapsed(qint64 nanoseconds)
{
    const qint64 ns = qMax<qint64>(0, nanoseconds);
    return QStringLiteral("%1:%2 ms").arg(ns / 1000000).arg((ns / 1000) % 1000, 3, 10, QLatin1Char('0'));
}

QString FormatDate(const QDate &date)
{
    const int yy = ((date.year() % 100) + 100) % 100;
    return QStringLiteral("%1%2%3")
        .arg(yy, 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString FormatMetricPrefix(I64 count, U32 decimals, bool blank)
{
    const U64 magnitude = Magnitude(count);
    const QString gap = blank ? QStringLiteral(" ") : QString();
    const int places = static_cast<int>(decimals > 30 ? 30 : decimals);
    if (magnitude > 999999) {
        const float scaled = static_cast<float>(count) / 1000000.0f;
        return QString::number(scaled, 'f', places) + gap + QLatin1Char('M');
    }
    if (magnitude > 999) {
        const float scaled = static_cast<float>(count) / 1000.0f;
        return QString::number(scaled, 'f', places) + gap + QLatin1Char('k');
    }
    return QString::number(count) + gap;
}

QString FormatPercent(float value, int decimals)
{
    QString text = QString::number(value, 'f', decimals < 0 ? 0 : decimals) + QLatin1Char('%');
    if (value < 10)
        return QStringLiteral("  ") + text;
    if (value < 100)
        return QLatin1Char(' ') + text;
    return text;
}

} // namespace Util
