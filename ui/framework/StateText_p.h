// The reading of dock and toolbar state texts, and the row and column numbering both share.
#pragma once

#include "foundation/Types.h"

#include <QString>

#include <functional>
#include <set>

// A state text is one line of comma-separated key=value items whose first
// item names its object in double quotes. Thread: any (pure text functions).
namespace StateText {

// Reads Text into state (count values, indexed like keys) when its first
// item is the key at index 0 and its value (unquoted, hashed with Hash32)
// equals nameHash: the state is zeroed, then each item stores
// valueOf(key, value text) at its key's index (a later item overrides an
// earlier one). A comment from "//" (or from "#" when there is no "//") is
// cut off first; parts that begin with no key are skipped. False, and the
// state left as it was, when the text names another object or none.
bool Apply(QString Text, const char *const *keys, int count, U32 nameHash,
           const std::function<I32(int key, const QString &value)> &valueOf, I32 *state);

// The index of value in the ascending set; -1 when it is none of them.
int IndexIn(const std::set<int> &values, int value);

} // namespace StateText
