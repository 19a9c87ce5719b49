// CSortFilter: the column filter rules, how a typed filter text is read, and which top-level rows pass.
#include "ui/framework/SortFilter.h"

#include "ui/framework/Colors.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TableModel.h"

#include "foundation/Parse.h"

#include <QTreeView>

#include <cfloat>
#include <cmath>

namespace {

// The text that stands for "no filter": SetFilter turns an empty text into it and drops the rule,
// the getters return it for a column without a rule, and IsRuleInForce skips a rule that holds it.
const QString kNoFilter = QStringLiteral("*");
constexpr QChar kAtMostSign(0x2264);
constexpr QChar kAtLeastSign(0x2265);

// Integer bounds, kept as doubles like every bound of a rule. Hexadecimal
// columns read unsigned numbers, so their open upper end is 2^64 - 1.
constexpr double kIntLowest = -9223372036854775808.0;
// As a double this rounds up to 2^63. The largest I64 rounds to the same double, so it still
// passes an open upper end.
constexpr double kIntHighest = 9223372036854775807.0;
constexpr double kUnsignedHighest = 18446744073709551615.0;
// What ">" and "<" add to or take from a value on floating-point columns:
// the single-precision epsilon, as the filters always stepped.
constexpr double kFloatStep = 1.1920928955078125e-07;

// OP_VALUE means no operator was found: the whole text is one number, and both ends of the range
// equal it.
enum FILTER_OP { OP_VALUE, OP_RANGE, OP_AT_MOST, OP_AT_LEAST, OP_GREATER, OP_LESS };

// With the defaults, pos + length is 0, so ParseRange's cut after the operator yields the whole
// text.
struct OPERATOR_AT {
    FILTER_OP op = OP_VALUE;
    int pos = 0;
    int length = 0;
};

// Whether the minus sign at pos is a number's own rather than the range's:
// at the start, after a comparison, or (floating point) in an exponent as
// in 1e-5. Only the first other minus sign separates the two ends.
bool IsNumberSign(const QString &text, int pos, bool exponents)
{
    // Blanks between a comparison and its number don't count: in "> -5" the step back from the
    // minus ends on ">", so the minus belongs to the 5.
    int k = pos - 1;
    while (k >= 0 && text.at(k).isSpace())
        --k;
    if (k < 0)
        return true;
    const QChar c = text.at(k);
    if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('='))
        return true;
    // Hexadecimal needs exponents off: "1e-2f" is there the range from 1e to 2f, while "1e-5" on a
    // floating-point column is one number.
    return exponents && (c == QLatin1Char('e') || c == QLatin1Char('E')) && k > 0
        && (text.at(k - 1).isDigit() || text.at(k - 1) == QLatin1Char('.'));
}

// The operator that decides, searched in a fixed order: the range's "-",
// then "<=", ">=", ">" and "<"; the first that occurs anywhere wins.
OPERATOR_AT FindOperator(const QString &text, bool exponents)
{
    // In "-5--2" the minus at 0 starts the text and is skipped, the one at 2 follows a digit and
    // splits the range, and the last stays with the 2.
    for (int pos = int(text.indexOf(QLatin1Char('-'))); pos >= 0;
         pos = int(text.indexOf(QLatin1Char('-'), pos + 1)))
        if (!IsNumberSign(text, pos, exponents))
            return {OP_RANGE, pos, 1};
    // The two-character signs must come before the single ones: "<=5" searched for "<" first would
    // leave "=5" as the number.
    static const struct {
        const char *text;
        FILTER_OP op;
    } kComparisons[] = {{"<=", OP_AT_MOST}, {">=", OP_AT_LEAST}, {">", OP_GREATER}, {"<", OP_LESS}};
    for (const auto &c : kComparisons) {
        const int pos = int(text.indexOf(QLatin1String(c.text)));
        if (pos >= 0)
            return {c.op, pos, int(qstrlen(c.text))};
    }
    return {};
}

// A number of an integer column in its base: hexadecimal reads unsigned,
// any other base signed with C prefixes (010 is 8); digit separators go.
bool ReadInteger(const QString &text, int base, double *pValue)
{
    bool ok = false;
    // A hexadecimal value with its top bit set comes back as a negative I64. The cast to U64 below
    // makes it large and positive again, so it compares correctly with other unsigned bounds.
    const I64 v = Util::ParseInt(text.trimmed(), base, &ok);
    if (!ok)
        return false;
    *pValue = base == 16 ? double(U64(v)) : double(v);
    return true;
}

bool ReadReal(const QString &text, double *pValue)
{
    bool ok = false;
    const double v = Util::ParseDouble(text.trimmed(), &ok);
    // A NaN bound would compare false with everything and hide every row.
    if (!ok || std::isnan(v))
        return false;
    *pValue = v;
    return true;
}

// The shared steps of both readings: the operator, the value after it and
// the range it makes; Read reads one number.
template <typename Read>
bool ParseRange(const QString &text, bool real, double highest, Read read, double &Min, double &Max)
{
    // The operator's position counts from the trimmed text, so both cuts below must be made in
    // this string, not in the one passed in.
    const QString trimmed = text.trimmed();
    const OPERATOR_AT at = FindOperator(trimmed, real);
    const QString valueText = trimmed.mid(at.pos + at.length).trimmed();
    double v = 0;
    // An operator without a number after it, as in "5-" or ">", makes no range. Min and Max stay
    // untouched on every failure.
    if (valueText.isEmpty() || !read(valueText, &v))
        return false;
    const double lowest = real ? -DBL_MAX : kIntLowest;
    // Both ends of a rule are inclusive, so a strict comparison has to move its bound: ">5" on an
    // integer column becomes a minimum of 6, and "<5" a maximum of 4.
    const double step = real ? kFloatStep : 1.0;
    double lo = v, hi = v;
    switch (at.op) {
    case OP_RANGE:
        // The number after the minus is already in hi, so only the lower end is left to read:
        // "10-20" gives 10 and 20. The ends are not swapped, so "20-10" matches no number.
        if (!read(trimmed.left(at.pos), &lo))
            return false;
        break;
    case OP_AT_MOST:
        lo = lowest;
        break;
    case OP_AT_LEAST:
        hi = highest;
        break;
    case OP_GREATER:
        lo = v + step;
        hi = highest;
        break;
    case OP_LESS:
        lo = lowest;
        hi = v - step;
        break;
    case OP_VALUE:
        break;
    }
    Min = lo;
    Max = hi;
    return true;
}

} // namespace

// --- Reading rules ------------------------------------------------------------------

bool CSortFilter::ParseIntRange(const QString &Text, int Base, double &Min, double &Max)
{
    // Only the upper end depends on the base. The lower one stays at the signed minimum, which
    // lies below every unsigned number and so excludes none.
    return ParseRange(Text, false, Base == 16 ? kUnsignedHighest : kIntHighest,
                      [Base](const QString &t, double *v) { return ReadInteger(t, Base, v); }, Min, Max);
}

bool CSortFilter::ParseDoubleRange(const QString &Text, double &Min, double &Max)
{
    return ParseRange(Text, true, DBL_MAX, ReadReal, Min, Max);
}

// A text that can't be read as a range still makes a rule, with numeric 0. The range matchers then
// refuse every cell, so on a number column only fixed rows stay shown.
FILTER_RULE CSortFilter::ParseFilterRule(const QString &Text, int Flags, int Base)
{
    FILTER_RULE rule;
    rule.set = 1;
    rule.base = Base;
    rule.flags = Flags;
    rule.text = Text;
    // Floating point is tested first, so a column with both flags gets the real reading and its
    // bounds.
    if (Flags & COLUMN_FLAG_FLOAT)
        rule.numeric = ParseDoubleRange(Text, rule.min, rule.max) ? 1 : 0;
    else if (Flags & COLUMN_FLAG_NUMBER)
        rule.numeric = ParseIntRange(Text, Base, rule.min, rule.max) ? 1 : 0;
    return rule;
}

// Gives the place and length of the matched text without its stars. A position below 0 means no
// match. Only a star at either end is special; one inside the pattern is compared as a plain
// character.
FILTER_MATCH CSortFilter::MatchWildcard(const QString &Cell, const QString &Pattern)
{
    const int n = int(Pattern.size());
    const bool leading = Pattern.startsWith(QLatin1Char('*'));
    const bool trailing = Pattern.endsWith(QLatin1Char('*'));
    const QStringView pattern(Pattern);
    if (leading && trailing) {
        // A lone "*" is its own first and last star, and n - 2 would be -1. It matches any cell
        // with nothing to mark.
        if (n == 1)
            return {0, 0};
        const int pos = int(Cell.indexOf(pattern.mid(1, n - 2), 0, Qt::CaseInsensitive));
        return {pos, pos < 0 ? 0 : n - 2};
    }
    if (leading) {
        if (!Cell.endsWith(pattern.mid(1), Qt::CaseInsensitive))
            return {};
        // For "*.cpp" on "main.cpp" this is position 8 - 4 = 4 and length 4.
        return {int(Cell.size()) - (n - 1), n - 1};
    }
    if (trailing) {
        if (!Cell.startsWith(pattern.left(n - 1), Qt::CaseInsensitive))
            return {};
        return {0, n - 1};
    }
    // Without a star the pattern may occur anywhere, just as with a star at both ends.
    const int pos = int(Cell.indexOf(pattern, 0, Qt::CaseInsensitive));
    return {pos, pos < 0 ? 0 : n};
}

// FindOperator knows only the two-character forms, so the single signs must be replaced before a
// text is parsed. ToBarText is the reverse.
QString CSortFilter::ToRuleText(QString BarText)
{
    return BarText.replace(kAtMostSign, QLatin1String("<=")).replace(kAtLeastSign, QLatin1String(">="));
}

QString CSortFilter::ToBarText(QString RuleText)
{
    return RuleText.replace(QLatin1String("<="), QString(kAtMostSign))
        .replace(QLatin1String(">="), QString(kAtLeastSign));
}

// --- The rule table -------------------------------------------------------------

void CSortFilter::SetFilter(int Col, QString Text)
{
    if (Text.isEmpty())
        Text = kNoFilter;
    const auto it = m_rules.constFind(Col);
    // An unchanged text ends here and spares a new filter pass.
    if (Text == (it != m_rules.constEnd() ? it->text : kNoFilter))
        return;
    // Removing the rule, rather than storing "*", lets m_rules become empty, which
    // filterAcceptsRow and GetFilterMatch use as their quick way out.
    if (Text == kNoFilter)
        m_rules.remove(Col);
    else
        m_rules.insert(Col, ParseFilterRule(Text, GetColumnFlags(Col), GetColumnDisplayFormat(Col)));
    Refilter();
}

QString CSortFilter::GetFilter(int Col) const
{
    const auto it = m_rules.constFind(Col);
    return it == m_rules.constEnd() || it->text.isEmpty() ? kNoFilter : it->text;
}

FILTER_RULE CSortFilter::GetFilterRule(int Col) const
{
    const auto it = m_rules.constFind(Col);
    if (it != m_rules.constEnd())
        return *it;
    FILTER_RULE rule;
    rule.flags = GetColumnFlags(Col);
    // Here numeric tells only that the column holds numbers. No text was parsed, so min and max
    // carry no range; GetFilterRange is the one to ask for bounds.
    rule.numeric = (rule.flags & COLUMN_FLAG_NUMBER) ? 1 : 0;
    rule.base = GetColumnDisplayFormat(Col);
    rule.text = kNoFilter;
    return rule;
}

bool CSortFilter::GetFilterRange(int Col, double &Min, double &Max) const
{
    const auto it = m_rules.constFind(Col);
    if (it == m_rules.constEnd() || !it->set || it->numeric != 1)
        return false;
    Min = it->min;
    Max = it->max;
    return true;
}

// Stores the rule as given, without parsing its text, and doesn't call Refilter as SetFilter does.
// ClearFilters doesn't either.
void CSortFilter::SetFilterRule(int Col, const FILTER_RULE &Rule)
{
    if (Rule.set)
        m_rules.insert(Col, Rule);
    else
        m_rules.remove(Col);
}

void CSortFilter::ClearFilters() { m_rules.clear(); }

// --- Matching -------------------------------------------------------------------

bool CSortFilter::MatchIntRange(const FILTER_CELL &Cell, const FILTER_RULE &Rule, int Base)
{
    if (!Rule.set || Rule.numeric != 1)
        return false;
    double number = 0;
    // The raw value must be converted just as ReadInteger converts the bounds: in base 16 a raw -1
    // counts as the highest unsigned number, not as one below zero.
    if (Cell.rawValid)
        number = Base == 16 ? double(U64(Cell.rawInteger)) : double(Cell.rawInteger);
    else if (!ReadInteger(Cell.text, Base, &number))
        return false;
    return Rule.min <= number && number <= Rule.max;
}

bool CSortFilter::MatchDoubleRange(const FILTER_CELL &Cell, const FILTER_RULE &Rule)
{
    if (!Rule.set || Rule.numeric != 1)
        return false;
    double number = 0;
    if (Cell.rawValid)
        number = Cell.rawReal;
    else if (!ReadReal(Cell.text, &number))
        return false;
    // A NaN cell fails both comparisons, so no range accepts it.
    return Rule.min <= number && number <= Rule.max;
}

// Gathers all that CellPasses needs to know of a cell, so the match itself never asks the data
// model.
CSortFilter::FILTER_CELL CSortFilter::ReadFilterCell(const QModelIndex &Index, U8 Flags) const
{
    FILTER_CELL cell;
    cell.fixed = IsFixedRow(Index);
    // The text flag wins over the number flag here and in CellPasses alike; if the two differed, a
    // text column would be matched against a text never read.
    if (!(Flags & COLUMN_FLAG_TEXT) && (Flags & COLUMN_FLAG_NUMBER)) {
        const QVariant raw = Index.data(ROLE_RAW_VALUE);
        cell.rawValid = raw.isValid();
        cell.rawInteger = raw.toLongLong();
        cell.rawReal = raw.toDouble();
        if (cell.rawValid)
            return cell;
    }
    // Reached by text columns, and by number columns whose raw value is invalid; the matchers then
    // parse the displayed text.
    cell.text = Index.data(Qt::DisplayRole).toString();
    return cell;
}

bool CSortFilter::CellPasses(const FILTER_RULE &Rule, U8 Flags, const FILTER_CELL &Cell)
{
    // Fixed rows pass whatever the rule says, so this comes before any look at the text or number.
    if (Cell.fixed)
        return true;
    if (Flags & COLUMN_FLAG_TEXT)
        return MatchWildcard(Cell.text, Rule.text).Position >= 0;
    if (!(Flags & COLUMN_FLAG_NUMBER))
        return true;
    if (Flags & COLUMN_FLAG_FLOAT)
        return MatchDoubleRange(Cell, Rule);
    return MatchIntRange(Cell, Rule, (Flags & COLUMN_FLAG_HEX) ? 16 : 10);
}

// A rule for a column the data model lacks is ignored but stays in the table, so it applies again
// once the column exists.
bool CSortFilter::IsRuleInForce(int Col, const FILTER_RULE &Rule, int Columns)
{
    return Col >= 0 && Col < Columns && !Rule.text.isEmpty() && Rule.text != kNoFilter;
}

// With m_accepted empty, filterAcceptsRow tests the rules itself again, and with m_orderCells
// empty PlanPassOrder returns a plan without an order.
void CSortFilter::DropFilterCells()
{
    ++m_cellGeneration;
    m_filterCells.clear();
    m_orderCells.clear();
    m_accepted.clear();
}

bool CSortFilter::filterAcceptsRow(int SourceRow, const QModelIndex &SourceParent) const
{
    if (!m_sourceModel || !m_view)
        return false;
    // Only top-level rows are filtered: a shown row shows all its children.
    if (SourceParent.isValid() || m_rules.isEmpty())
        return true;
    // The pool thread's answer, while the data model is as it read it.
    if (SourceRow >= 0 && size_t(SourceRow) < m_accepted.size())
        return m_accepted[size_t(SourceRow)];
    const int columns = m_sourceModel->columnCount(SourceParent);
    // A row must pass every rule in force; the first that refuses it decides.
    for (auto it = m_rules.constBegin(); it != m_rules.constEnd(); ++it) {
        if (!IsRuleInForce(it.key(), *it, columns))
            continue;
        const U8 flags = GetColumnFlags(it.key());
        if (!CellPasses(*it, flags, ReadFilterCell(m_sourceModel->index(SourceRow, it.key(), SourceParent), flags)))
            return false;
    }
    return true;
}

// Finds the part of a cell's text that its column's filter matched. Fixed rows are left out
// because they are shown without having to match. *pMatch is written only when the result is true.
bool CSortFilter::GetFilterMatch(const QModelIndex &SourceIndex, FILTER_MATCH *pMatch) const
{
    if (m_rules.isEmpty() || !SourceIndex.isValid() || SourceIndex.model() != m_sourceModel
        || SourceIndex.parent().isValid())
        return false;
    const auto it = m_rules.constFind(SourceIndex.column());
    if (it == m_rules.constEnd() || it->text.isEmpty() || it->text == kNoFilter
        || !(GetColumnFlags(SourceIndex.column()) & COLUMN_FLAG_TEXT) || IsFixedRow(SourceIndex))
        return false;
    // The same matcher as in CellPasses, so the marked part is the one that let the row through.
    const FILTER_MATCH m = MatchWildcard(SourceIndex.data(Qt::DisplayRole).toString(), it->text);
    if (m.Position < 0)
        return false;
    *pMatch = m;
    return true;
}
