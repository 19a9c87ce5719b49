// libFuzzer target of the watch list line of the project user file: read back, and written again unchanged.
#include "ui/data/symbols/WatchListText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    bool found = false;
    const QStringList list = WatchListText::Parse(text, &found);
    if (!found && !list.isEmpty())
        __builtin_trap();
    for (const QString &e : list)
        if (e.isEmpty() || e.contains(QLatin1Char('\n')) || e.contains(QLatin1Char('\r')))
            __builtin_trap();
    // What was read is written as one line that reads back the same.
    const QString line = WatchListText::Format(list);
    if (line.contains(QLatin1Char('\n')) || WatchListText::Parse(line) != list)
        __builtin_trap();
    // Any texts, written and read: the same texts with their line breaks as blanks.
    const QStringList parts = text.split(QLatin1Char('\0'));
    QStringList joined;
    for (const QString &p : parts)
        if (!WatchListText::JoinLines(p).isEmpty())
            joined << WatchListText::JoinLines(p);
    if (WatchListText::Parse(WatchListText::Format(joined)) != joined)
        __builtin_trap();
    return 0;
}
