// The reading of dock and toolbar state texts, and the row and column numbering both share.
#include "ui/framework/StateText_p.h"

#include "foundation/Format.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// The key the part begins with (case matters, keys tried in index order)
// and its value: everything after the first "=", one pair of quotes removed.
bool ParseItem(const QString &part, const char *const *keys, int count, int *key, QString *value)
{
    for (int k = 0; k < count; ++k) {
        if (part.startsWith(QLatin1String(keys[k]))) {
            const int eq = part.indexOf(QLatin1Char('='));
            *key = k;
            *value = Util::UnquoteText(eq < 0 ? part : part.mid(eq + 1));
            return true;
        }
    }
    return false;
}

} // namespace

namespace StateText {

bool Apply(QString Text, const char *const *keys, int count, U32 nameHash,
           const std::function<I32(int key, const QString &value)> &valueOf, I32 *state)
{
    int comment = Text.indexOf(QLatin1String("//"));
    if (comment < 0)
        comment = Text.indexOf(QLatin1Char('#'));
    if (comment >= 0)
        Text.truncate(comment);
    const QStringList parts = Text.split(QLatin1Char(','));
    int key = -1;
    QString value;
    if (!ParseItem(parts.first().trimmed(), keys, count, &key, &value) || key != 0
        || Util::Hash32(value) != nameHash)
        return false;
    std::fill(state, state + count, 0);
    for (const QString &part : parts)
        if (ParseItem(part.trimmed(), keys, count, &key, &value))
            state[key] = valueOf(key, value);
    return true;
}

int IndexIn(const std::set<int> &values, int value)
{
    const auto it = values.find(value);
    return it == values.end() ? -1 : int(std::distance(values.begin(), it));
}

} // namespace StateText
