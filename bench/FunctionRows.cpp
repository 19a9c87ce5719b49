// Benchmark rows shaped like a large program's functions list.
#include "FunctionRows.h"

#include <random>

using namespace TestSupport;

std::vector<std::unique_ptr<TestRow>> MakeFunctionRows(int count)
{
    // The fixed seed makes the generator give the same numbers on every run.
    std::mt19937 random(12345);
    static const char *const kParts[] = {"Init", "Read", "Write", "Uart", "Spi", "Timer", "Task", "Queue", "Irq",
                                         "Dma", "Crc", "Flash", "Gpio", "Adc", "Log", "Buf"};
    std::vector<std::unique_ptr<TestRow>> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto row = std::make_unique<TestRow>();
        // Doubling keeps the addresses even: they run from 0x08000000 to 0x081ffffe.
        const U32 addr = 0x08000000u + U32(random() % 0x100000u) * 2u;
        const U32 size = 2 + U32(random() % 4000u);
        // The row's index ends the name, so names stay distinct when the parts repeat. toUpper
        // also changes the prefix to 0X, which the replace turns back.
        row->texts = {QStringLiteral("%1%2_%3").arg(QLatin1String(kParts[random() % 16]), QLatin1String(kParts[random() % 16])).arg(i),
                      QStringLiteral("0x%1").arg(addr, 8, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x")),
                      QString::number(size)};
        // Only the address column has a raw value; the other two get an invalid QVariant.
        row->raw = {QVariant(), QVariant::fromValue<qint64>(addr), QVariant()};
        rows.push_back(std::move(row));
    }
    return rows;
}
