// The table model base: item flags, roles through the window, change notifications, tooltips and value texts.
#include "ui/framework/TableModel.h"
#include "ui/framework/ToolTip.h"

#include "tests/support/TableTestWindow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Checks what the table model base answers for its items and how it asks the window for it. The
// window holds column flags, fonts, row height and the active state; the model turns them into
// item flags and role data. Changes go out as dataChanged signals whose range the model may widen
// to whole rows. The rest covers tooltips, the parsing of value texts back into numbers, icon data
// and tree depth. Most tests fill a test window with rows and then query its model.
const QStringList kHeaders = {QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Count")};

// A model with no window: every question to the window falls back.
class CLoneModel : public CTableModel {
public:
    CLoneModel() : CTableModel(nullptr) {}
    // A flat list: a valid parent has no rows, so hasIndex() in index() refuses children.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 2; }
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        // The id is row + 1, so row 0 also has a nonzero id, and all cells of a row share it.
        return hasIndex(row, column, parent) ? createIndex(row, column, quintptr(row + 1)) : QModelIndex();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return QStringLiteral("r%1c%2").arg(index.row()).arg(index.column());
        return CTableModel::data(index, role);
    }
};

} // namespace

TEST(TableModel, FlagsByWindowStateAndColumn)
{
    CLoneModel lone;
    EXPECT_EQ(0x20, int(lone.flags(QModelIndex())));
    // 0x20 is Qt::ItemIsEnabled. Without a window an item gets 0x428, the same flags as an item of
    // an inactive window further down.
    EXPECT_EQ(0x428, int(lone.flags(lone.index(0, 0))));

    CTestTableWindow window(nullptr, kHeaders);
    TestRow *row = window.Model()->AddRow({QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2")});
    TestRow *child = window.Model()->AddRow({QStringLiteral("b")}, row);
    window.Model()->AddRow({QStringLiteral("c")});
    window.SetColumnEditable(1, true);
    CTestTableModel *model = window.Model();
    const QModelIndex name = model->IndexOf(row, 0);
    const QModelIndex value = model->IndexOf(row, 1);

    struct Case {
        const char *name;
        bool active;
        bool liveFlag;
        // Refresh rate to set for the item; -1 leaves the rate alone.
        int rate;
        QModelIndex index;
        int flags;  // without the test model's own selectable and drag bits
    } cases[] = {
        {"active window, plain column", true, false, -1, name, 0x20},
        {"active window, editable column", true, false, -1, value, 0x22},
        {"inactive window greys every item", false, false, -1, value, 0x428},
        {"live item of an inactive window stays current", false, true, 2, value, 0x22},
        {"live flag without a rate does not help", false, true, 0, value, 0x428},
    };
    // The cases share one window and a rate stays set once given, so the order counts: the cases
    // with -1 come before the first one that sets a rate, and the last case puts it back to 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.SetActive(c.active);
        window.SetFlag(WINDOW_FLAG_LIVE_UPDATE, c.liveFlag);
        if (c.rate >= 0)
            window.SetItemRefreshRate(c.index, c.rate);
        // 0x22 is enabled plus Qt::ItemIsEditable (0x02). The same editable column loses that bit
        // when its window is inactive, unless the item is live, which takes both the window flag
        // and a rate above 0.
        EXPECT_EQ(c.flags, int(model->flags(c.index)) & ~int(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled));
        EXPECT_EQ(c.active || c.rate > 0, window.IsItemActive(c.index));
    }

    // The extra row is editable in every column, even while greyed; a child
    // in the same row position is not.
    window.SetActive(false);
    // Adds no row: the top level still holds "a" and "c", and its last row, index 1, now counts as
    // the extra one.
    window.SetHasExtraRow(true);
    const QModelIndex extra = model->index(1, 0);
    EXPECT_TRUE(model->IsExtraRow(extra));
    // 0x42A is the greyed 0x428 plus the editable bit 0x02. Column 0 was never made editable, so
    // the bit comes from the extra row.
    EXPECT_EQ(0x42A, int(model->flags(extra)) & 0xFFF & ~int(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled));
    const QModelIndex childIndex = model->IndexOf(child, 0);
    ASSERT_EQ(1, model->rowCount(QModelIndex()) - 1);
    EXPECT_EQ(0, childIndex.row());
    // A second child of "a" has row number 1 under its parent, the same number as the extra row. A
    // check by row number alone would take it for the extra row, so the parent must count too.
    TestRow *second = model->AddRow({QStringLiteral("d")}, row);
    const QModelIndex lastChild = model->IndexOf(second, 0);
    EXPECT_EQ(lastChild.row() + 1, model->rowCount(QModelIndex()));
    EXPECT_FALSE(model->IsExtraRow(lastChild));
    EXPECT_FALSE(model->flags(lastChild) & Qt::ItemIsEditable);
}

TEST(TableModel, RolesComeFromTheWindow)
{
    CTestTableWindow window(nullptr, kHeaders);
    TestRow *row = window.Model()->AddRow({QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2")});
    window.SetColumnFlags(0, COLUMN_FLAG_TEXT);
    window.SetColumnFlags(1, COLUMN_FLAG_HEX);
    window.SetColumnFlags(2, COLUMN_FLAG_DEC);
    CTestTableModel *model = window.Model();

    EXPECT_EQ(int(Qt::AlignRight | Qt::AlignVCenter), model->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
    // An invalid answer leaves the alignment to the view; here only the decimal column asks for
    // right alignment.
    EXPECT_FALSE(model->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(int(Qt::AlignRight | Qt::AlignVCenter), model->IndexOf(row, 2).data(Qt::TextAlignmentRole).toInt());
    EXPECT_EQ(0x0C, model->headerData(1, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt());
    // The display format is the number base that follows from the column's flag: 16 for the hex
    // column and 10 for the decimal one.
    EXPECT_EQ(16, model->headerData(1, Qt::Horizontal, ROLE_COLUMN_DISPLAY_FORMAT).toInt());
    EXPECT_EQ(10, model->headerData(2, Qt::Horizontal, ROLE_COLUMN_DISPLAY_FORMAT).toInt());
    // 0 is Qt::AscendingOrder, the order used by the first click on the header.
    EXPECT_EQ(0, model->headerData(0, Qt::Horizontal, Qt::InitialSortOrderRole).toInt());
    EXPECT_EQ(window.GetColumnFont(1), model->IndexOf(row, 1).data(Qt::FontRole).value<QFont>());
    EXPECT_EQ(QStringLiteral("a"), model->IndexOf(row, 0).data(Qt::EditRole).toString());
    // The item id is the row's address, the same in every column.
    EXPECT_EQ(quint64(quintptr(row)), model->IndexOf(row, 2).data(ROLE_ITEM_ID).toULongLong());
    EXPECT_EQ(QSize(27, window.GetRowHeight()), model->IndexOf(row, 0).data(Qt::SizeHintRole).toSize());
}

TEST(TableModel, ChangeNotifications)
{
    CTestTableWindow window(nullptr, kHeaders);
    CTestTableModel *model = window.Model();
    // Each recorded signal holds the top left index as argument 0 and the bottom right index as
    // argument 1.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    // An empty model: at most a change between two invalid indexes.
    model->NotifyChanged(QModelIndex(), QModelIndex());
    // Passes with no signal at all as well; it only rules out a signal that names a real item.
    for (const QList<QVariant> &args : changed) {
        EXPECT_FALSE(args.at(0).toModelIndex().isValid());
        EXPECT_FALSE(args.at(1).toModelIndex().isValid());
    }
    changed.clear();

    TestRow *a = model->AddRow({QStringLiteral("a")});
    TestRow *b = model->AddRow({QStringLiteral("b")});
    TestRow *a1 = model->AddRow({QStringLiteral("a1")}, a);
    TestRow *a2 = model->AddRow({QStringLiteral("a2")}, a);
    TestRow *b1 = model->AddRow({QStringLiteral("b1")}, b);

    // One run per parent, the last run included.
    model->NotifyRowsChanged({model->IndexOf(a1), model->IndexOf(a2), model->IndexOf(b1)}, 1, 1);
    ASSERT_EQ(2, changed.size());
    EXPECT_EQ(model->IndexOf(a1, 1), changed.at(0).at(0).toModelIndex());
    EXPECT_EQ(model->IndexOf(a2, 1), changed.at(0).at(1).toModelIndex());
    // A run of one item is widened to the item's whole row.
    EXPECT_EQ(model->IndexOf(b1, 0), changed.at(1).at(0).toModelIndex());
    EXPECT_EQ(model->IndexOf(b1, 2), changed.at(1).at(1).toModelIndex());
    changed.clear();
    // Both rows are top level and form one run, so a single signal spans columns 0 to 2.
    model->NotifyRowsChanged({model->IndexOf(a), model->IndexOf(b)}, 0, 2);
    ASSERT_EQ(1, changed.size());
    EXPECT_EQ(model->IndexOf(a, 0), changed.at(0).at(0).toModelIndex());
    EXPECT_EQ(model->IndexOf(b, 2), changed.at(0).at(1).toModelIndex());
    changed.clear();

    // One item: its whole row as the view shows it.
    model->NotifyChanged(model->IndexOf(b, 1), model->IndexOf(b, 1));
    ASSERT_EQ(1, changed.size());
    EXPECT_EQ(model->IndexOf(b, 0), changed.at(0).at(0).toModelIndex());
    EXPECT_EQ(model->IndexOf(b, 2), changed.at(0).at(1).toModelIndex());
}

TEST(TableModel, ItemToolTip)
{
    CTestTableWindow window(nullptr, kHeaders);
    CTestTableModel *model = window.Model();
    TestRow *full = model->AddRow({QStringLiteral(" main "), QStringLiteral(" 0x10 "), QStringLiteral("3")});
    // Columns 1 and 2 are empty or blank, and the tooltip is asked for through column 2, yet the
    // title from column 0 must come back.
    TestRow *bare = model->AddRow({QStringLiteral("loop"), QString(), QStringLiteral("  ")});

    // The test model names column 0 as the title column.
    EXPECT_EQ(QStringLiteral(" main "), model->GetItemToolTip(model->IndexOf(full, 1)));
    // Asking for the tooltip also stores its text in the shared CToolTip object, with the blanks
    // around it kept.
    EXPECT_EQ(QStringLiteral(" main "), CToolTip::_GetSingleton()->GetText());
    EXPECT_EQ(QStringLiteral("loop"), model->IndexOf(bare, 2).data(Qt::ToolTipRole).toString());
}

TEST(TableModel, ValueTexts)
{
    CTestTableWindow window(nullptr, kHeaders);
    CTestTableModel *model = window.Model();
    // U+2008, a punctuation space, separates digit groups in the value texts below; an ordinary
    // blank is not the same character.
    const QChar sep(0x2008);
    struct BaseCase {
        QString text;
        // 0 means that the text alone does not tell its base. Groups of four digits, as in 1234
        // 5678, read as hex and groups of three, as in 123 456, as decimal, but 12 345 and a plain
        // 65 leave it open.
        int base;
    } bases[] = {
        {QStringLiteral("b'0101"), 2},
        {QStringLiteral("0x41"), 16},
        {QStringLiteral("1234") + sep + QStringLiteral("5678"), 16},
        {QStringLiteral("123") + sep + QStringLiteral("456"), 10},
        {QStringLiteral("12") + sep + QStringLiteral("345"), 0},
        {QStringLiteral("65"), 0},
    };
    for (const BaseCase &c : bases)
        EXPECT_EQ(c.base, model->GetValueTextBase(c.text)) << c.text.toStdString();

    struct ParseCase {
        const char *name;
        QString text;
        // The column's base, used when the text gives none of its own. "0x41 'A'" is still read as
        // hex although 10 is passed, because its prefix decides.
        int base;
        bool ok;
        // Expected result, 0 for a text that is refused. 0x123456789 needs 33 bits and is refused
        // even though U64 could hold it.
        U64 value;
    } parses[] = {
        {"char value with its character", QStringLiteral("65 ('A')"), 10, true, 65},
        {"hex value followed by its character", QStringLiteral("0x41 'A'"), 10, true, 0x41},
        {"hex blocks", QStringLiteral("DEAD") + sep + QStringLiteral("BEEF"), 10, true, 0xDEADBEEF},
        // Three groups give no base of their own: the column's base reads them.
        {"decimal thousands", QStringLiteral("1") + sep + QStringLiteral("234") + sep + QStringLiteral("567"), 10,
         true, 1234567},
        {"binary", QStringLiteral("b'101"), 10, true, 5},
        {"more than 32 bits", QStringLiteral("0x123456789"), 16, false, 0},
        {"no number", QStringLiteral("main"), 10, false, 0},
    };
    for (const ParseCase &c : parses) {
        SCOPED_TRACE(c.name);
        // Starts at 99 so that the refused texts show the output being set to 0 and not just left
        // alone.
        U64 value = 99;
        EXPECT_EQ(c.ok, model->ParseValueText(c.text, &value, c.base));
        EXPECT_EQ(c.value, value);
    }
    // Quoted parts in either kind of quotes are removed, together with the blanks left over, so
    // only the bare value remains.
    EXPECT_EQ(QStringLiteral("x"), model->GetPlainValueText(QStringLiteral("x \"a\" 'b'")));
}

TEST(TableModel, ItemIconInfoAndDepth)
{
    CTestTableWindow window(nullptr, kHeaders);
    CTestTableModel *model = window.Model();
    TestRow *a = model->AddRow({QStringLiteral("a")});
    TestRow *a1 = model->AddRow({QStringLiteral("a1")}, a);
    TestRow *a11 = model->AddRow({QStringLiteral("a11")}, a1);
    EXPECT_EQ(0, model->GetDepth(model->IndexOf(a)));
    // Depth counts the parents above an item: a11 has a1 and a, which gives 2, and a top-level row
    // gives 0. The window must report the same number.
    EXPECT_EQ(2, model->GetDepth(model->IndexOf(a11)));
    EXPECT_EQ(2, window.GetItemDepth(model->IndexOf(a11)));
    const ITEM_ICON_INFO info = model->GetItemIconInfo(model->IndexOf(a));
    EXPECT_EQ(0xFF00, info.Id);
    // Family is a C string, so it is compared by content; EXPECT_EQ would compare the two
    // pointers.
    EXPECT_STREQ("Times New Roman", info.Family);
    EXPECT_EQ(12, info.Style);
    EXPECT_GT(info.PixelSize, 0);
}
