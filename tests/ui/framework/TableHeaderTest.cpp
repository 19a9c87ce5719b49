// The table header's state text: writing, reading into the stored state, and applying it to the columns.
#include "ui/framework/TableHeader.h"
#include "ui/framework/TreeView.h"

#include "tests/support/TableTestWindow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Checks how a table header turns its layout into one line of text and back. SaveState() writes
// the owner name, the sort column and order, and the visible columns with their widths.
// RestoreState() parses such a text into a stored state without touching the columns, and
// ApplyState() then puts that state on screen, so the two must be called in this order. Columns
// are named by title in the text, which is why the tests work on windows with the generated titles
// C0, C1 and so on.
QStringList Titles(int n)
{
    QStringList titles;
    for (int i = 0; i < n; ++i)
        titles.append(QStringLiteral("C%1").arg(i));
    return titles;
}

// Visible logical columns in visual order.
QList<int> VisibleOrder(const CTableHeader *header)
{
    QList<int> order;
    // Walks visual positions and maps each to its logical column, so moved columns come out where
    // the user sees them.
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            order.append(header->logicalIndex(v));
    return order;
}

// A window with one row and its header. The header belongs to the window's view, so it is valid
// only as long as the fixture lives. "Watched Data" is the owner name that a text must carry to be
// accepted.
struct HeaderFixture {
    explicit HeaderFixture(int columns = 4) : window(nullptr, Titles(columns), QString(), QStringLiteral("Watched Data"))
    {
        window.Model()->AddRow(Titles(columns));
        header = window.GetView()->GetTableHeader();
        // Widths as set, without a stretching last column in an unshown window.
        header->setStretchLastSection(false);
    }
    CTestTableWindow window;
    CTableHeader *header = nullptr;
};

} // namespace

TEST(TableHeader, SaveStateText)
{
    HeaderFixture f;
    f.header->resizeSection(0, 120);
    f.header->resizeSection(1, 80);
    f.header->resizeSection(3, 40);
    f.header->SetSectionHidden(2, true);
    // moveSection() takes visual positions, so logical column 3 is converted first. The visual
    // order becomes 3, 0, 1, 2, and with column 2 hidden the text lists C3, C0, C1 with widths 40,
    // 120, 80.
    f.header->moveSection(f.header->visualIndex(3), 0);
    f.header->setSortIndicator(1, Qt::DescendingOrder);
    EXPECT_EQ(QStringLiteral("TableHeader=\"Watched Data\", SortCol=\"C1\", SortOrder=\"DESCENDING\", "
                             "VisibleCols=[\"C3\";\"C0\";\"C1\"], ColWidths=[40;120;80]"),
              f.header->SaveState());
    EXPECT_EQ(QStringLiteral("Watched Data"), f.header->GetOwnerName());
    // These two map between a logical column and its place in the visible order 3, 0, 1. Column 1
    // is at place 2 and place 2 gives column 1; place 3 would be the hidden column, so the answer
    // is -1.
    EXPECT_EQ(0, f.header->GetVisibleIndex(3));
    EXPECT_EQ(2, f.header->GetVisibleIndex(1));
    EXPECT_EQ(1, f.header->GetLogicalIndex(2));
    EXPECT_EQ(-1, f.header->GetLogicalIndex(3));
}

TEST(TableHeader, RoundTripAppliesOnlyOnRequest)
{
    HeaderFixture f;
    f.header->resizeSection(1, 90);
    f.header->resizeSection(3, 50);
    f.header->SetSectionHidden(0, true);
    f.header->SetSectionHidden(2, true);
    f.header->moveSection(f.header->visualIndex(3), 0);
    f.header->setSortIndicator(3, Qt::AscendingOrder);
    const QString saved = f.header->SaveState();

    // A second window with the same owner name and titles but an untouched layout, so whatever
    // changes in it comes from the text.
    HeaderFixture g;
    // Counts visibility changes: none for RestoreState(), then four hides and two shows for
    // ApplyState(), six in all.
    QSignalSpy visibility(g.header, &CTableHeader::SectionVisibilityChanged);
    ASSERT_TRUE(g.header->RestoreState(saved));
    EXPECT_EQ((QList<int> {0, 1, 2, 3}), VisibleOrder(g.header));  // nothing on screen yet
    EXPECT_EQ(0, visibility.size());
    ASSERT_TRUE(g.header->ApplyState());
    EXPECT_EQ((QList<int> {3, 1}), VisibleOrder(g.header));
    EXPECT_EQ(50, g.header->sectionSize(3));
    EXPECT_EQ(90, g.header->sectionSize(1));
    EXPECT_EQ(3, g.header->sortIndicatorSection());
    EXPECT_EQ(Qt::AscendingOrder, g.header->sortIndicatorOrder());
    // Saving the applied layout must give the same text again, which covers order, widths and
    // sorting in one comparison.
    EXPECT_EQ(saved, g.header->SaveState());
    // Every section hidden first, then the stored ones shown.
    EXPECT_EQ(6, visibility.size());
}

TEST(TableHeader, RestoreStateCases)
{
    struct Case {
        const char *name;
        const char *text;
        bool ok;
        QList<int> visible;  // stored visible columns
        // Widths pair with the columns that were found, not with the names in the text. With
        // "C0";"Gone";"C3" and [5;6;7], columns 0 and 3 are stored with widths 5 and 6, so C3
        // takes the second width and 7 is left over.
        QList<int> widths;   // stored widths, paired by position
        int sortCol;
        // Holds Qt::SortOrder values: 0 is ascending, 1 descending.
        int sortOrder;
    } cases[] = {
        {"plain text", "TableHeader=\"Watched Data\", SortCol=\"C2\", SortOrder=\"ASCENDING\", "
                       "VisibleCols=[\"C0\";\"C2\"], ColWidths=[10;20]",
         true, {0, 2}, {10, 20}, 2, 0},
        {"another window's text", "TableHeader=\"Local Data\", VisibleCols=[\"C0\"]", false, {}, {}, 0, 0},
        {"owner entry not first", "VisibleCols=[\"C0\"], TableHeader=\"Watched Data\"", false, {}, {}, 0, 0},
        {"lower-case order", "TableHeader=\"Watched Data\", SortOrder=\"ascending\", VisibleCols=[\"C1\"]", true,
         {1}, {0}, 0, 0},
        {"empty order is descending", "TableHeader=\"Watched Data\", SortOrder=, VisibleCols=[\"C1\"]", true, {1},
         {0}, 0, 1},
        {"unknown column moves the rest up, widths stay", "TableHeader=\"Watched Data\", "
                                                          "VisibleCols=[\"C0\";\"Gone\";\"C3\"], ColWidths=[5;6;7]",
         true, {0, 3}, {5, 6}, 0, 0},
        {"missing widths are 0", "TableHeader=\"Watched Data\", VisibleCols=[\"C0\";\"C1\"], ColWidths=[33]", true,
         {0, 1}, {33, 0}, 0, 0},
        {"unknown sort column keeps 0", "TableHeader=\"Watched Data\", SortCol=\"None\", VisibleCols=[\"C3\"]",
         true, {3}, {0}, 0, 0},
        {"no usable column", "TableHeader=\"Watched Data\", VisibleCols=[\"X\"]", false, {}, {}, 0, 0},
        {"comment after //", "TableHeader=\"Watched Data\", VisibleCols=[\"C1\"] // , VisibleCols=[\"X\"]", true,
         {1}, {0}, 0, 0},
        {"comment after $$", "TableHeader=\"Watched Data\", VisibleCols=[\"C2\"] $$ note", true, {2}, {0}, 0, 0},
        {"empty text", "", false, {}, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new header for each case, so a rejected text is seen against an empty stored state and
        // no case inherits columns from the one before.
        HeaderFixture f;
        EXPECT_EQ(c.ok, f.header->RestoreState(QString::fromUtf8(c.text)));
        const CTableHeader::STATE &state = f.header->GetStoredState();
        if (!c.ok) {
            EXPECT_EQ(0, state.VisibleCount);
            EXPECT_FALSE(f.header->IsStateValid());
            EXPECT_FALSE(f.header->ApplyState());
            continue;
        }
        // Must stop the test on a mismatch, since the loop below indexes the stored arrays by the
        // expected count.
        ASSERT_EQ(c.visible.size(), state.VisibleCount);
        for (int k = 0; k < c.visible.size(); ++k) {
            EXPECT_EQ(c.visible[k], state.VisibleColumns[k]);
            EXPECT_EQ(c.widths[k], state.ColumnWidths[k]);
        }
        EXPECT_EQ(c.sortCol, state.SortColumn);
        EXPECT_EQ(c.sortOrder, state.SortOrder);
    }
}

TEST(TableHeader, RejectedTextKeepsTheStoredState)
{
    HeaderFixture f;
    ASSERT_TRUE(f.header->RestoreState(QStringLiteral("TableHeader=\"Watched Data\", VisibleCols=[\"C1\"]")));
    // The owner name does not match, so the text is refused and column 1 from the first call stays
    // stored. A failed restore therefore does not clear an earlier good one.
    EXPECT_FALSE(f.header->RestoreState(QStringLiteral("TableHeader=\"Local Data\", VisibleCols=[\"C2\"]")));
    ASSERT_EQ(1, f.header->GetStoredState().VisibleCount);
    EXPECT_EQ(1, f.header->GetStoredState().VisibleColumns[0]);
}

TEST(TableHeader, AtMostTenColumns)
{
    // Twelve columns, C0 to C11, are two more than the state holds. The bracket right after "C9"
    // shows that the list ends there.
    HeaderFixture f(12);
    const QString saved = f.header->SaveState();
    EXPECT_TRUE(saved.contains(QStringLiteral("\"C9\"]")));
    EXPECT_FALSE(saved.contains(QStringLiteral("C10")));
    HeaderFixture g(12);
    ASSERT_TRUE(g.header->RestoreState(saved));
    ASSERT_TRUE(g.header->ApplyState());
    // Columns 10 and 11 are not in the saved text, and ApplyState() hides what the stored state
    // does not list, so ten stay visible.
    EXPECT_EQ(10, VisibleOrder(g.header).size());
    EXPECT_TRUE(g.header->isSectionHidden(10));
    EXPECT_TRUE(g.header->isSectionHidden(11));
}

TEST(TableHeader, ColumnThatCannotBeHiddenStaysAfterApply)
{
    // Its menu entry is missing, so hiding it would lose it for good.
    HeaderFixture f;
    // Column 0 is missing from the text below but stays visible, while column 1, also missing and
    // hideable, is hidden.
    f.window.SetColumnHideable(0, false);
    ASSERT_TRUE(f.header->RestoreState(QStringLiteral("TableHeader=\"Watched Data\", VisibleCols=[\"C2\"]")));
    ASSERT_TRUE(f.header->ApplyState());
    EXPECT_FALSE(f.header->isSectionHidden(0));
    EXPECT_FALSE(f.header->isSectionHidden(2));
    EXPECT_TRUE(f.header->isSectionHidden(1));
}

TEST(TableHeader, Settings)
{
    HeaderFixture f;
    EXPECT_TRUE(f.header->sectionsMovable());
    // Uses a header of its own because the fixture switches stretching off; this one shows the
    // setting made by the constructor.
    EXPECT_TRUE(CTableHeader(nullptr).stretchLastSection());
    EXPECT_EQ(0, f.header->sizeHint().height());
    EXPECT_EQ(Qt::AlignLeft | Qt::AlignVCenter, f.header->defaultAlignment());
    EXPECT_EQ(2, f.header->FindSection(QStringLiteral("C2")));
    // Titles are matched with case, and -1 means that no column has the title.
    EXPECT_EQ(-1, f.header->FindSection(QStringLiteral("c2")));
}
