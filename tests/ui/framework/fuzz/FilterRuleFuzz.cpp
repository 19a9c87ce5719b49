// libFuzzer target for the column filter texts users type: rule reading, wildcard matching and the bar's signs.
#include "ui/framework/SortFilter.h"

#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Column kinds a rule is read for: text, decimal, hexadecimal, floating point.
const struct {
    int flags;
    int base;
} kColumns[] = {{0x01, 0}, {0x14, 10}, {0x0C, 16}, {0x44, 0}, {0x04, 8}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const auto &c : kColumns) {
        const FILTER_RULE rule = CSortFilter::ParseFilterRule(text, c.flags, c.base);
        if (rule.text != text || rule.set != 1)
            __builtin_trap();
        // A rule that read has real bounds, never NaN.
        if (rule.numeric && (std::isnan(rule.min) || std::isnan(rule.max)))
            __builtin_trap();
    }
    // The bar's form of a text goes back to the same rule text.
    if (CSortFilter::ToRuleText(CSortFilter::ToBarText(text)) != CSortFilter::ToRuleText(text))
        __builtin_trap();
    // A match lies inside the cell.
    const int half = int(text.size()) / 2;
    const QString cell = text.left(half);
    const QString pattern = text.mid(half);
    const FILTER_MATCH m = CSortFilter::MatchWildcard(cell, pattern);
    if (m.Position >= 0 && (m.Length < 0 || m.Position + m.Length > cell.size()))
        __builtin_trap();
    return 0;
}
