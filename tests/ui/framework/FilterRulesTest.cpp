// Column filters: how rule texts read (ranges, comparisons, negative numbers, exponents), which rows pass, the Set Filter dialog.
#include "ui/framework/FilterHeaderDialog.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include "tests/support/TableTestWindow.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <cfloat>

using namespace TestSupport;

namespace {

// The bounds are compared for exact equality. 2^63 - 1 has no double of its own, so kI64Max rounds
// up to 2^63, and the test holds only if the parser's upper limit goes through the same rounding.
// Do not cast it back to a signed 64-bit integer: the value no longer fits.
constexpr double kI64Min = -9223372036854775808.0;
constexpr double kI64Max = 9223372036854775807.0;
// A strict comparison in a float rule moves its bound by this fixed amount, whatever the size of
// the number: ">2.5" has the minimum 2.5 + 1.19e-07.
constexpr double kFloatStep = 1.1920928955078125e-07;

// Column-0 texts of the top-level rows the view shows.
QStringList Shown(CModelViewWindow &window)
{
    // Reads through the view's proxy, so the list reflects both the filter and the sort order.
    // rowCount() without a parent counts top-level rows only; the child row of the fixture
    // therefore never appears here.
    QStringList texts;
    const QAbstractItemModel *proxy = window.GetView()->model();
    for (int r = 0; r < proxy->rowCount(); ++r)
        texts.append(proxy->index(r, 0).data().toString());
    return texts;
}

// A window of rows "name, hexadecimal value, decimal value, float value";
// the raw values stand beside the texts in the hex and float columns.
class FilterWindow : public ::testing::Test {
protected:
    FilterWindow()
        : window(nullptr, {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Size"),
                           QStringLiteral("Ratio")})
    {
        // The flags decide how a column's rule is read: column 1 takes "10" as hexadecimal 16,
        // column 2 as decimal 10, and column 0 matches it as text.
        window.SetColumnFlags(0, COLUMN_FLAG_TEXT);
        window.SetColumnFlags(1, COLUMN_FLAG_HEX);
        window.SetColumnFlags(2, COLUMN_FLAG_DEC);
        window.SetColumnFlags(3, COLUMN_FLAG_FLOAT);
        // The tests address these rows by position: Row(0) is MainLoop, Row(1) uart_init and
        // Row(4) SysTick. A new row belongs after them, and every expected list below has to be
        // checked against its values.
        const struct {
            const char *name;
            U32 addr;
            const char *size;
            double ratio;
        } rows[] = {{"MainLoop", 0x08000100, "-12", -1.5e-5}, {"uart_init", 0x08000200, "0", 0.0},
                    {"UartRead", 0x080001F0, "7", 2.5},       {"timer_irq", 0x20000000, "010", 1e-5},
                    {"SysTick", 0x08000400, "1000", 3.0}};
        for (const auto &r : rows) {
            TestRow *row = window.Model()->AddRow(
                {QString::fromLatin1(r.name), QStringLiteral("0x%1").arg(r.addr, 8, 16, QLatin1Char('0')),
                 QString::fromLatin1(r.size), QString::number(r.ratio)});
            // Name and size get an empty QVariant, so for the size column the text is all there is
            // to filter on; that is why "010" has to be read with its C prefix.
            row->raw = {QVariant(), QVariant::fromValue<qint64>(r.addr), QVariant(), QVariant(r.ratio)};
        }
        // The child matches none of the name rules below, which lets a test show that it follows
        // its parent instead of being filtered itself.
        TestRow *child = window.Model()->AddRow({QStringLiteral("member"), QStringLiteral("0x0"), QStringLiteral("5"),
                                                 QStringLiteral("0")},
                                                window.Model()->Row(0));
        Q_UNUSED(child);
        // All texts of this row are empty, so no rule could match it. It still ends every expected
        // list, which shows that a fixed row stands outside both filtering and sorting.
        window.Model()->AddRow({QString(), QString(), QString(), QString()})->fixed = true;
        // The model's order, so that the expected rows read as listed above.
        Proxy()->sort(-1);
    }
    CSortFilter *Proxy() { return window.GetSortFilter(); }

    CTestTableWindow window;
};

} // namespace

TEST(FilterRules, IntegerRanges)
{
    // The bounds are inclusive, so a strict integer comparison moves by one: ">9" starts at 10 and
    // "<9" ends at 8. In "-5-10" the first minus is a sign and the second the separator. A
    // reversed range such as "5 - -3" is accepted with its ends in the order written. For refused
    // texts the two bounds are placeholders that are not compared.
    struct Case {
        const char *text;
        int base;
        bool ok;
        double min, max;
    } cases[] = {
        {"5-10", 10, true, 5, 10},
        {" 5 - 10 ", 10, true, 5, 10},
        {"010-0x10", 10, true, 8, 16},               // C prefixes on both ends
        {"<=7", 10, true, kI64Min, 7},
        {">=0x10", 16, true, 16, 18446744073709551615.0},  // hexadecimal columns read unsigned
        {">=10", 16, true, 16, 18446744073709551615.0},
        {">9", 10, true, 10, kI64Max},
        {"<9", 10, true, kI64Min, 8},
        {"42", 10, true, 42, 42},
        {"1\u2008000", 10, true, 1000, 1000},        // digit-group separators
        {"FFFFFFFFFFFFFFFF", 16, true, 18446744073709551615.0, 18446744073709551615.0},
        // Negative numbers: alone, after a comparison, at either end of a range.
        {"-5", 10, true, -5, -5},
        {"<-5", 10, true, kI64Min, -6},
        {">= -5", 10, true, -5, kI64Max},
        {"-5-10", 10, true, -5, 10},
        {"-10--5", 10, true, -10, -5},
        {"5 - -3", 10, true, 5, -3},
        // What does not read.
        {"", 10, false, 0, 0},
        {"abc", 10, false, 0, 0},
        {"5-", 10, false, 0, 0},
        {"-", 10, false, 0, 0},
        {">=", 10, false, 0, 0},
        {"x-5", 10, false, 0, 0},
        {"1e3", 10, false, 0, 0},
        {"-5", 16, false, 0, 0},                     // no signs in hexadecimal
    };
    for (const Case &c : cases) {
        // No refused case lists -1 as a bound, so finding it afterwards shows that the parser
        // wrote nothing to min.
        double min = -1, max = -1;
        EXPECT_EQ(c.ok, CSortFilter::ParseIntRange(QString::fromUtf8(c.text), c.base, min, max)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.min, min) << c.text;
            EXPECT_EQ(c.max, max) << c.text;
        } else {
            EXPECT_EQ(-1, min) << c.text << ": the bounds stay untouched";
        }
    }
}

TEST(FilterRules, DoubleRanges)
{
    // A minus directly after an exponent's e or E belongs to the number, and the next one
    // separates: "1e-5-2E-3" runs from 0.00001 to 0.002. Open ends are -DBL_MAX and DBL_MAX, not
    // infinities. An exponent without digits before it, as in "e-5", does not read.
    struct Case {
        const char *text;
        bool ok;
        double min, max;
    } cases[] = {
        {"2.5", true, 2.5, 2.5},
        {"1e-5", true, 1e-5, 1e-5},                  // a negative exponent is no range
        {"-1.5e-5", true, -1.5e-5, -1.5e-5},
        {"1e-5-2E-3", true, 1e-5, 2e-3},
        {"-2.5--1", true, -2.5, -1},
        {">2.5", true, 2.5 + kFloatStep, DBL_MAX},
        {"<2.5", true, -DBL_MAX, 2.5 - kFloatStep},
        {"<=-1e-5", true, -DBL_MAX, -1e-5},
        {">=0", true, 0, DBL_MAX},
        {"nan", false, 0, 0},
        {"1.5.2", false, 0, 0},
        {"e-5", false, 0, 0},
    };
    for (const Case &c : cases) {
        // Unlike the integer test, a refused text is checked by its return value alone, so nothing
        // here promises that min and max keep their old values.
        double min = 0, max = 0;
        EXPECT_EQ(c.ok, CSortFilter::ParseDoubleRange(QString::fromLatin1(c.text), min, max)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.min, min) << c.text;
            EXPECT_EQ(c.max, max) << c.text;
        }
    }
}

TEST(FilterRules, WildcardMatches)
{
    // A pattern without asterisks matches anywhere and ignores case. One leading asterisk ties it
    // to the end of the cell, one trailing asterisk to the start, and both together free it again:
    // "*TRE*" finds "tRe" at 3. An asterisk between other characters is literal, so "a*b" does not
    // match "ab". A bare "*" matches with length 0, which leaves nothing to mark.
    struct Case {
        const char *cell, *pattern;
        int pos, length;
    } cases[] = {
        {"UartRead", "art", 1, 3},     {"UartRead", "ART", 1, 3},    {"UartRead", "*read", 4, 4},
        {"UartRead", "uart*", 0, 4},   {"UartRead", "*TRE*", 3, 3},  {"UartRead", "*uart", -1, 0},
        {"UartRead", "read*", -1, 0},  {"a*b", "a*b", 0, 3},         {"ab", "a*b", -1, 0},
        {"x", "*", 0, 0},              {"x", "**", 0, 0},            {"", "*a*", -1, 0},
        {"abc", "abcd", -1, 0},
    };
    for (const Case &c : cases) {
        const FILTER_MATCH m = CSortFilter::MatchWildcard(QString::fromLatin1(c.cell), QString::fromLatin1(c.pattern));
        EXPECT_EQ(c.pos, m.Position) << c.cell << " / " << c.pattern;
        // Position -1 means no match, and the length then carries no meaning.
        if (c.pos >= 0) {
            EXPECT_EQ(c.length, m.Length) << c.cell << " / " << c.pattern;
        }
    }
}

TEST(FilterRules, BarTextsShowLessOrEqualSigns)
{
    // The first literal is the single sign U+2264 followed by the digit 5. Only the two-character
    // comparisons have such a sign; a plain "<" passes through unchanged. ToRuleText turns the
    // signs back, so that the rule parser meets only "<=" and ">=".
    EXPECT_EQ(QString::fromUtf8("\u22645"), CSortFilter::ToBarText(QStringLiteral("<=5")));
    EXPECT_EQ(QString::fromUtf8("\u2265-5"), CSortFilter::ToBarText(QStringLiteral(">=-5")));
    EXPECT_EQ(QStringLiteral("<=5"), CSortFilter::ToRuleText(QString::fromUtf8("\u22645")));
    EXPECT_EQ(QStringLiteral(">=0x10"), CSortFilter::ToRuleText(QString::fromUtf8("\u22650x10")));
    EXPECT_EQ(QStringLiteral("<5"), CSortFilter::ToBarText(QStringLiteral("<5")));
}

TEST_F(FilterWindow, RowsPassEveryColumnsRule)
{
    // Each rule is tried alone. Range ends are inclusive: the address range keeps both 0x08000100
    // and 0x08000200. The size range "0-8" takes in timer_irq, whose "010" counts as 8. In the
    // ratio column "<0" ends just below zero, at about -1.19e-07, which still admits -1.5e-5. A
    // numeric column given "letters" passes only the fixed row; it does not fall back to matching
    // text.
    struct Case {
        int col;
        const char *text;
        QStringList shown;  // the fixed row (empty name) is always last
    } cases[] = {
        {0, "uart", {"uart_init", "UartRead", ""}},
        {0, "*read", {"UartRead", ""}},
        {0, "sys*", {"SysTick", ""}},
        {0, "*A*", {"MainLoop", "uart_init", "UartRead", ""}},
        {1, "0x08000100-0x08000200", {"MainLoop", "uart_init", "UartRead", ""}},
        {1, ">=20000000", {"timer_irq", ""}},
        {1, ">0x08000200", {"timer_irq", "SysTick", ""}},
        {2, "0-8", {"uart_init", "UartRead", "timer_irq", ""}},
        {2, ">7", {"timer_irq", "SysTick", ""}},  // "010" is 8
        {2, "<0", {"MainLoop", ""}},
        {2, "-12", {"MainLoop", ""}},
        {2, "<=-12", {"MainLoop", ""}},
        {2, "-20--1", {"MainLoop", ""}},
        {3, "2.5", {"UartRead", ""}},
        {3, ">2.5", {"SysTick", ""}},
        {3, "1e-5", {"timer_irq", ""}},
        {3, "<0", {"MainLoop", ""}},
        {3, "-1e-4-1e-4", {"MainLoop", "uart_init", "timer_irq", ""}},
        {2, "letters", {""}},
    };
    for (const Case &c : cases) {
        Proxy()->SetFilter(c.col, QString::fromLatin1(c.text));
        EXPECT_EQ(c.shown, Shown(window)) << c.col << ": " << c.text;
        Proxy()->SetFilter(c.col, QStringLiteral("*"));
        // The fixture adds seven rows: five named ones, one child and the fixed one. Shown() lists
        // top-level rows only, hence the one taken off.
        EXPECT_EQ(7 - 1, Shown(window).size()) << "removing the rule shows every row again";
    }
}

TEST_F(FilterWindow, RulesCombineAndMarkTheMatchedText)
{
    Proxy()->SetFilter(0, QStringLiteral("ar"));
    // A row must pass both rules: MainLoop has a low enough address but no "ar" in its name, so it
    // drops out.
    Proxy()->SetFilter(1, QStringLiteral("<0x08000300"));
    EXPECT_EQ((QStringList {"uart_init", "UartRead", ""}), Shown(window));
    EXPECT_EQ(QStringLiteral("ar"), Proxy()->GetFilter(0));
    EXPECT_EQ(QStringLiteral("*"), Proxy()->GetFilter(2));

    // The matched characters are marked in the filter-match colour.
    ITEM_COLOR_RANGE range;
    CItemDelegate *delegate = window.GetView()->GetItemDelegate();
    // Marks are looked up by the index in the source model, not by the proxy's. Row 1 is
    // uart_init, where "ar" starts at 1 and is 2 characters long.
    ASSERT_TRUE(delegate->GetItemColorRange(window.Model()->IndexOf(window.Model()->Row(1), 0), &range));
    EXPECT_EQ(1, range.start);
    EXPECT_EQ(2, range.length);

    // Children of a shown row are shown whatever the rules.
    Proxy()->SetFilter(0, QStringLiteral("MainLoop"));
    Proxy()->SetFilter(1, QString());
    // Mapping a row that the filter hides would give an invalid index, so the check that follows
    // also proves that MainLoop passed.
    const QModelIndex main = window.MapFromSource(window.Model()->IndexOf(window.Model()->Row(0)));
    ASSERT_TRUE(main.isValid());
    EXPECT_EQ(1, window.GetView()->model()->rowCount(main));
    EXPECT_EQ(QStringLiteral("*"), Proxy()->GetFilter(1)) << "an empty text removes the rule";

    // Rows a looser rule lets in again take their sorted places; the fixed
    // row stays last in both directions.
    for (Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
        // The sort is set before the filter changes, so rows that come back have to be placed by
        // it. Case is ignored: timer_irq comes before UartRead, although capitals have the lower
        // character codes.
        window.GetView()->sortByColumn(0, order);
        const bool up = order == Qt::AscendingOrder;
        Proxy()->SetFilter(0, QStringLiteral("ti"));
        const QStringList some = up ? QStringList {"SysTick", "timer_irq", ""} : QStringList {"timer_irq", "SysTick", ""};
        EXPECT_EQ(some, Shown(window));
        Proxy()->SetFilter(0, QStringLiteral("*"));
        const QStringList all = up ? QStringList {"MainLoop", "SysTick", "timer_irq", "uart_init", "UartRead", ""}
                                   : QStringList {"UartRead", "uart_init", "timer_irq", "SysTick", "MainLoop", ""};
        EXPECT_EQ(all, Shown(window));
    }
}

TEST_F(FilterWindow, RuleTableAndRanges)
{
    // A column without a rule still reports its number kind and base, taken from its flags. The
    // dialog needs them to choose a page before any rule exists.
    FILTER_RULE rule = Proxy()->GetFilterRule(2);
    EXPECT_EQ(0, rule.set);
    EXPECT_EQ(1, rule.numeric);
    EXPECT_EQ(10, rule.base);
    EXPECT_EQ(QStringLiteral("*"), rule.text);
    EXPECT_EQ(0, Proxy()->GetFilterRule(0).numeric);
    EXPECT_EQ(16, Proxy()->GetFilterRule(1).base);

    double min = 0, max = 0;
    EXPECT_FALSE(Proxy()->GetFilterRange(2, min, max));
    Proxy()->SetFilter(2, QStringLiteral(">=-3"));
    ASSERT_TRUE(Proxy()->GetFilterRange(2, min, max));
    EXPECT_EQ(-3, min);
    Proxy()->SetFilter(2, QStringLiteral("oops"));
    EXPECT_FALSE(Proxy()->GetFilterRange(2, min, max)) << "a rule that did not read has no range";
    // An unreadable rule is not the same as no rule: it stays set and hides everything but the
    // fixed row.
    EXPECT_EQ((QStringList {""}), Shown(window));

    // The same text again changes nothing: the marks of the last pass stay.
    Proxy()->SetFilter(2, QString());
    Proxy()->SetFilter(0, QStringLiteral("Tick"));
    CItemDelegate *delegate = window.GetView()->GetItemDelegate();
    const QModelIndex tick = window.Model()->IndexOf(window.Model()->Row(4), 0);
    // "Tick" starts at 3 in SysTick, so a real filter pass would write 3 as the start. The planted
    // mark at 0 survives only if setting the same text returns early.
    delegate->SetItemColorRange(tick, ITEM_COLOR_RANGE {0, 1, 0});
    Proxy()->SetFilter(0, QStringLiteral("Tick"));
    ITEM_COLOR_RANGE range;
    ASSERT_TRUE(delegate->GetItemColorRange(tick, &range));
    EXPECT_EQ(0, range.start) << "no second filter pass";
}

// --- The Set Filter dialog ---------------------------------------------------------------

namespace {

FILTER_RULE Rule(int flags, int base, const QString &text = QStringLiteral("*"))
{
    FILTER_RULE rule = CSortFilter::ParseFilterRule(text, flags, base);
    // "*" stands for an unfiltered column. The parsed result is overwritten to look like the
    // filter's own entry for such a column: not set, yet numeric where the flags say so, which
    // makes the dialog open on its range page.
    if (text == QStringLiteral("*")) {
        rule.set = 0;
        rule.numeric = (flags & COLUMN_FLAG_NUMBER) ? 1 : 0;
    }
    return rule;
}

bool OkEnabled(CFilterHeaderDialog &dialog)
{
    // Reads the state the user meets, so that tests can compare the button with IsInputValid().
    return dialog.buttonBox->button(QDialogButtonBox::Ok)->isEnabled();
}

} // namespace

TEST(SetFilterDialog, PagesAndFormattedBounds)
{
    // Page 0 holds the two range fields and page 1 the text field. Bounds are written from the
    // parsed numbers, not copied from the rule: "010" comes back as "8", "0x20" in a hexadecimal
    // column as "20", and 1e-5 as "1e-05". The open side of a comparison leaves its field empty
    // instead of showing the type's limit.
    struct Case {
        int flags, base;
        const char *text;
        int page;
        const char *min, *max;
    } cases[] = {
        {COLUMN_FLAG_TEXT, 0, "uart*", 1, "", ""},
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, "*", 0, "", ""},
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, ">=5", 0, "5", ""},
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, "<=-5", 0, "", "-5"},
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, "-5-010", 0, "-5", "8"},
        {COLUMN_FLAG_HEX | COLUMN_FLAG_NUMBER, 16, "10-0x20", 0, "10", "20"},
        {COLUMN_FLAG_FLOAT | COLUMN_FLAG_NUMBER, 0, "1e-5-2.5", 0, "1e-05", "2.5"},
    };
    for (const Case &c : cases) {
        CFilterHeaderDialog dialog(nullptr);
        dialog.SetRule(Rule(c.flags, c.base, QString::fromLatin1(c.text)));
        EXPECT_EQ(c.page, dialog.stackedWidget->currentIndex()) << c.text;
        if (c.page == 0) {
            EXPECT_EQ(QString::fromLatin1(c.min), dialog.lineEditMin->text()) << c.text;
            EXPECT_EQ(QString::fromLatin1(c.max), dialog.lineEditMax->text()) << c.text;
        } else {
            EXPECT_EQ(QString::fromLatin1(c.text), dialog.lineEditFilterText->text());
        }
    }
}

TEST(SetFilterDialog, RulesItReturnsReadBackInTheFilter)
{
    // One filled field gives a comparison, two give a range, and none removes the filter. The
    // fields are joined as typed, so "010" and "0x10" become "010-0x10" with their prefixes kept.
    // With -5 and 10 the result is "-5-10", which depends on the parser taking the first minus as
    // a sign.
    struct Case {
        int flags, base;
        const char *min, *max;
        bool valid;
        const char *text;  // the rule text; empty: the filter is removed
    } cases[] = {
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, "5", "", true, ">=5"},
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, "", "9", true, "<=9"},
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, "", "", true, ""},
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, "010", "0x10", true, "010-0x10"},
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, "-5", "10", true, "-5-10"},
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, "-5", "", true, ">=-5"},
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, "five", "", false, ""},
        {COLUMN_FLAG_DEC | COLUMN_FLAG_NUMBER, 10, "1", "2x", false, ""},
        {COLUMN_FLAG_HEX | COLUMN_FLAG_NUMBER, 16, "ff", "", true, ">=ff"},
        {COLUMN_FLAG_HEX | COLUMN_FLAG_NUMBER, 16, "-1", "", false, ""},
        {COLUMN_FLAG_FLOAT | COLUMN_FLAG_NUMBER, 0, "-1e-5", "1e-5", true, "-1e-5-1e-5"},
        // Each field reads, but joined the filter could not read the text.
        {COLUMN_FLAG_FLOAT | COLUMN_FLAG_NUMBER, 0, "inf", "nan", false, ""},
    };
    for (const Case &c : cases) {
        CFilterHeaderDialog dialog(nullptr);
        dialog.SetRule(Rule(c.flags, c.base));
        dialog.lineEditMin->setText(QString::fromLatin1(c.min));
        dialog.lineEditMax->setText(QString::fromLatin1(c.max));
        EXPECT_EQ(c.valid, dialog.IsInputValid()) << c.min << " " << c.max;
        // Setting the field texts has to be enough to refresh the button; no other call is made in
        // between.
        EXPECT_EQ(c.valid, OkEnabled(dialog)) << c.min << " " << c.max;
        if (!c.valid)
            continue;
        const FILTER_RULE rule = dialog.GetRule();
        EXPECT_EQ(QString::fromLatin1(c.text), rule.text);
        EXPECT_EQ(*c.text ? 1 : 0, rule.set) << c.text;
        if (*c.text) {
            // What the dialog returns, the column's filter reads with the same bounds.
            const FILTER_RULE parsed = CSortFilter::ParseFilterRule(rule.text, c.flags, c.base);
            EXPECT_EQ(1, parsed.numeric) << c.text;
            // Only a bound that was typed is compared. For an open side the dialog's value and the
            // parser's limit are not required to agree.
            if (*c.min) {
                EXPECT_EQ(rule.min, parsed.min) << c.text;
            }
            if (*c.max) {
                EXPECT_EQ(rule.max, parsed.max) << c.text;
            }
        }
    }

    // A text column's substring page is always valid.
    CFilterHeaderDialog dialog(nullptr);
    dialog.SetRule(Rule(COLUMN_FLAG_TEXT, 0, QStringLiteral("ab")));
    dialog.lineEditFilterText->setText(QStringLiteral("*uart"));
    EXPECT_TRUE(dialog.IsInputValid());
    // The asterisk is returned as typed, since it changes the meaning: "*uart" matches only at the
    // end of a cell.
    EXPECT_EQ(QStringLiteral("*uart"), dialog.GetRule().text);
    EXPECT_EQ(1, dialog.GetRule().set);
}
