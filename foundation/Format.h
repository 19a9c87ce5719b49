// Number and text formatting shared by every view (namespace Util).
#pragma once

#include <QString>

namespace Util {

// Encloses the text in double quotes; one quote at either end is removed first,
// so an already quoted text is not quoted twice.
QString QuoteText(const QString &text);

// Quotes a text that contains a blank and is not already quoted.
QString QuoteIfNeeded(const QString &text);

// Removes one leading and one trailing double quote, each only when present.
QString UnquoteText(const QString &text);

} // namespace Util
