// Texts of interface and sampling frequencies and their parser.
#include "Frequency.h"

#include "Format.h"
#include "Parse.h"

#include <cmath>
#include <cstdio>
#include <limits>

const char *GetFrequencyText(int hz, bool withUnit)
{
    // Per thread: the device thread formats speeds for its log lines while
    // the GUI formats them for the views.
    thread_local char buffer[64];
    if (hz == FREQUENCY_AUTO)
        return "auto";
    if (hz == FREQUENCY_ADAPTIVE)
        return "adaptive";
    if (hz < 0)
        return "0";
    if (!withUnit)
        std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(hz));
    else if (hz >= 1000 && hz <= 999999 && hz % 1000 == 0)
        std::snprintf(buffer, sizeof buffer, "%d kHz", hz / 1000);
    else if (hz >= 1000000 && hz % 1000000 == 0)
        std::snprintf(buffer, sizeof buffer, "%d MHz", hz / 1000000);
    else
        std::snprintf(buffer, sizeof buffer, "%d Hz", hz);
    return buffer;
}

int ParseFrequencyText(const QString &text)
{
    if (text.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        return FREQUENCY_AUTO;
    if (text.compare(QLatin1String("adaptive"), Qt::CaseInsensitive) == 0)
        return FREQUENCY_ADAPTIVE;
    double multiplier = 1;
    if (text.contains(QLatin1String("kHz"), Qt::CaseInsensitive))
        multiplier = 1e3;
    else if (text.contains(QLatin1String("MHz"), Qt::CaseInsensitive))
        multiplier = 1e6;

    QString s = Util::UnquoteText(text.simplified());
    for (const char *unit : {"kHz", "MHz", "Hz"})
        s.remove(QLatin1String(unit), Qt::CaseInsensitive);
    s = s.trimmed();

    bool ok = false;
    double number = 0;
    const I64 whole = Util::ParseInt(s, 0, &ok);
    if (ok && whole >= 0 && whole <= static_cast<I64>(UINT32_MAX)) {
        number = static_cast<double>(whole);
    } else {
        s.replace(QLatin1Char(','), QLatin1Char('.'));
        number = s.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return -1;
    }
    // A product outside the 32-bit result (or negative) is no frequency;
    // truncating it would give an arbitrary speed.
    const double product = std::trunc(number * multiplier);
    if (product < 0 || product > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(product);
}

int ParseFrequencyText(const char *text)
{
    return text ? ParseFrequencyText(QString::fromUtf8(text)) : -1;
}
