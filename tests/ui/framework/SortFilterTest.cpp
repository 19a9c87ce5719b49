// Sorting through the proxy: fixed rows, numbers in C notation, raw values, and the rules of the five named models.
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include "expression/Symbol.h"

#include "tests/support/TableTestWindow.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Column-0 texts of the rows under parent in view order.
QStringList ViewOrder(CModelViewWindow &window, const QModelIndex &parent = QModelIndex(), int col = 0)
{
    QStringList texts;
    const QAbstractItemModel *proxy = window.GetView()->model();
    for (int r = 0; r < proxy->rowCount(parent); ++r)
        texts.append(proxy->index(r, col, parent).data().toString());
    return texts;
}

// As a click on the header does; also when the indicator is already there.
void Sort(CModelViewWindow &window, int col, Qt::SortOrder order)
{
    window.GetView()->sortByColumn(col, order);
    window.GetSortFilter()->sort(col, order);
}

TestRow *Add(CTestTableWindow &window, const QString &text, TestRow *parent = nullptr)
{
    return window.Model()->AddRow({text, text}, parent);
}

} // namespace

TEST(SortFilter, FixedRowStaysLastInBothDirections)
{
    CTestTableWindow window(nullptr, {QStringLiteral("Name"), QStringLiteral("Value")});
    for (const char *name : {"b", "A", "c"})
        Add(window, QString::fromLatin1(name));
    Add(window, QString())->fixed = true;
    Sort(window, 0, Qt::AscendingOrder);
    EXPECT_EQ((QStringList {"A", "b", "c", ""}), ViewOrder(window));
    Sort(window, 0, Qt::DescendingOrder);
    EXPECT_EQ((QStringList {"c", "b", "A", ""}), ViewOrder(window));
}

TEST(SortFilter, NumericCells)
{
    struct Case {
        const char *name;
        QStringList texts;
        QList<int> checks;  // -1: no check state
        QStringList ascending;
    } cases[] = {
        {"C prefixes: hexadecimal and octal", {"9", "0x10", "010", "7"}, {}, {"7", "010", "9", "0x10"}},
        {"doubles", {"2.5", "-1e3", "0.25"}, {}, {"-1e3", "0.25", "2.5"}},
        {"neither number: check state decides", {"x", "y"}, {2, 0}, {"y", "x"}},
        {"nothing else: text without case", {"b", "A"}, {}, {"A", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTestTableWindow window(nullptr, {QStringLiteral("Name"), QStringLiteral("Value")});
        window.SetColumnFlags(1, COLUMN_FLAG_DEC);
        // The same cells at the top level, where a sort reads them once per
        // row, and as children, where each comparison reads them itself.
        TestRow *parent = window.Model()->AddRow({QStringLiteral("~parent"), QStringLiteral("zzz")});
        for (TestRow *under : {static_cast<TestRow *>(nullptr), parent}) {
            for (int i = 0; i < c.texts.size(); ++i) {
                TestRow *row = window.Model()->AddRow({QStringLiteral("r%1").arg(i), c.texts[i]}, under);
                if (i < c.checks.size()) {
                    row->check = c.checks[i];
                    row->checkColumn = 1;
                }
            }
        }
        Sort(window, 1, Qt::AscendingOrder);
        QStringList top = ViewOrder(window, QModelIndex(), 1);
        const int parentRow = int(top.indexOf(QStringLiteral("zzz")));
        ASSERT_GE(parentRow, 0);
        top.removeAt(parentRow);
        EXPECT_EQ(c.ascending, top);
        EXPECT_EQ(c.ascending, ViewOrder(window, window.GetView()->model()->index(parentRow, 0), 1));
    }
}

TEST(SortFilter, RawValues)
{
    CTestTableWindow window(nullptr, {QStringLiteral("Name"), QStringLiteral("Value")});
    window.SetColumnFlags(1, COLUMN_FLAG_HEX);
    // Equal integers: the first column's text decides.
    const struct {
        const char *name;
        QVariant raw;
        QVariant raw2;
    } rows[] = {
        {"zeta", QVariant::fromValue<qint64>(5), {}},
        {"alpha", QVariant::fromValue<qint64>(5), {}},
        {"mid", QVariant::fromValue<qint64>(-3), {}},
    };
    for (const auto &r : rows)
        window.Model()->AddRow({QString::fromLatin1(r.name), QStringLiteral("?")})->raw = {QVariant(), r.raw};
    Sort(window, 1, Qt::AscendingOrder);
    EXPECT_EQ((QStringList {"mid", "alpha", "zeta"}), ViewOrder(window));

    // Doubles closer than the tolerance: the secondary raw value decides.
    CTestTableWindow doubles(nullptr, {QStringLiteral("Name"), QStringLiteral("Load")});
    doubles.SetColumnFlags(1, COLUMN_FLAG_FLOAT);
    const struct {
        const char *name;
        double raw;
        double raw2;
    } loads[] = {{"a", 1.0, 3.0}, {"b", 1.0 + 1e-17, 2.0}, {"c", 0.5, 9.0}};
    for (const auto &l : loads) {
        TestRow *row = doubles.Model()->AddRow({QString::fromLatin1(l.name), QString()});
        row->raw = {QVariant(), l.raw};
        row->raw2 = {QVariant(), l.raw2};
    }
    Sort(doubles, 1, Qt::AscendingOrder);
    EXPECT_EQ((QStringList {"c", "b", "a"}), ViewOrder(doubles));
}

TEST(SortFilter, SortingDisabledUsesTheBaseOrder)
{
    CTestTableWindow window(nullptr, {QStringLiteral("Name")});
    for (const char *name : {"b", "A", "c"})
        Add(window, QString::fromLatin1(name));
    Add(window, QStringLiteral("0"))->fixed = true;
    window.SetSortingEnabled(false);
    window.GetSortFilter()->sort(0, Qt::AscendingOrder);
    // Qt's own comparison: case-sensitive, and the fixed row is no exception.
    EXPECT_EQ((QStringList {"0", "A", "b", "c"}), ViewOrder(window));
}

TEST(SortFilter, SourceFilesGroupFirst)
{
    CTestTableWindow window(nullptr, {QStringLiteral("File")}, QStringLiteral("SrcFilesDataModel"));
    for (const char *name : {"main.c", "util.c", "board.c"})
        Add(window, QString::fromLatin1(name));
    Add(window, QStringLiteral("startup.s"))->group = true;
    Add(window, QStringLiteral("crt0.s"))->group = true;
    Sort(window, 0, Qt::AscendingOrder);
    EXPECT_EQ((QStringList {"crt0.s", "startup.s", "board.c", "main.c", "util.c"}), ViewOrder(window));
    Sort(window, 0, Qt::DescendingOrder);
    EXPECT_EQ((QStringList {"startup.s", "crt0.s", "util.c", "main.c", "board.c"}), ViewOrder(window));
}

TEST(SortFilter, CallGraphCalleesKeepTheirOrder)
{
    CTestTableWindow window(nullptr, {QStringLiteral("Function")}, QStringLiteral("CallGraphDataModel"));
    TestRow *main = Add(window, QStringLiteral("main"));
    Add(window, QStringLiteral("init"));
    for (const char *callee : {"zlib", "abort", "memcpy"})
        Add(window, QString::fromLatin1(callee), main);
    Sort(window, 0, Qt::DescendingOrder);
    EXPECT_EQ((QStringList {"main", "init"}), ViewOrder(window));
    const QModelIndex mainIndex = window.GetView()->model()->index(0, 0);
    EXPECT_EQ((QStringList {"zlib", "abort", "memcpy"}), ViewOrder(window, mainIndex));
    Sort(window, 0, Qt::AscendingOrder);
    EXPECT_EQ((QStringList {"init", "main"}), ViewOrder(window));
    EXPECT_EQ((QStringList {"zlib", "abort", "memcpy"}), ViewOrder(window, window.GetView()->model()->index(1, 0)));
}

TEST(SortFilter, CodeProfileGroupsThenNumbers)
{
    CTestTableWindow window(nullptr, {QStringLiteral("Function"), QStringLiteral("Count")},
                            QStringLiteral("CodeProfileDataModel"));
    window.SetColumnFlags(1, COLUMN_FLAG_DEC);
    const struct {
        const char *name;
        bool group;
        int count;
    } rows[] = {{"loop", true, 30}, {"main", true, 4}, {"(unknown)", false, 99}, {"(other)", false, 1}};
    for (const auto &r : rows) {
        TestRow *row = window.Model()->AddRow({QString::fromLatin1(r.name), QString::number(r.count)});
        row->group = r.group;
        row->raw = {QVariant(), QVariant::fromValue<qint64>(r.count)};
    }
    Sort(window, 1, Qt::AscendingOrder);
    EXPECT_EQ((QStringList {"main", "loop", "(other)", "(unknown)"}), ViewOrder(window));
}

namespace {

// A model whose items are symbols, as the symbols windows show them: every
// row carries the group flag; the members of a structure are children.
class CSymbolsTestModel : public CTableModel {
public:
    explicit CSymbolsTestModel(CModelViewWindow *window) : CTableModel(window)
    {
        setObjectName(QStringLiteral("SymbolsDataModel"));
    }
    CSymbol *AddTop(const QString &name)
    {
        beginResetModel();
        m_tops.push_back(std::make_unique<CSymbol>());
        m_tops.back()->SetName(name);
        endResetModel();
        return m_tops.back().get();
    }
    void AddMember(CSymbol *parent, int index, const QString &name)
    {
        beginResetModel();
        CSymbol member;
        member.SetName(name);
        member.Index = index;
        parent->ChildCount = qMax(parent->ChildCount, index + 1);
        parent->SetChild(index, member);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (!parent.isValid())
            return int(m_tops.size());
        return parent.column() == 0 ? static_cast<CSymbol *>(parent.internalPointer())->GetCachedChildCount() : 0;
    }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 1; }
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        if (row < 0 || column != 0 || row >= rowCount(parent))
            return QModelIndex();
        if (!parent.isValid())
            return createIndex(row, column, m_tops[size_t(row)].get());
        return createIndex(row, column, &static_cast<CSymbol *>(parent.internalPointer())->GetChild(row, false));
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        const CSymbol *parent = static_cast<CSymbol *>(child.internalPointer())->GetParent();
        for (size_t i = 0; parent && i < m_tops.size(); ++i)
            if (m_tops[i].get() == parent)
                return createIndex(int(i), 0, m_tops[i].get());
        return QModelIndex();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *sym = static_cast<const CSymbol *>(index.internalPointer());
        if (role == Qt::DisplayRole)
            return sym->GetName();
        if (role == ROLE_GROUP)
            return true;
        return CTableModel::data(index, role);
    }

private:
    std::vector<std::unique_ptr<CSymbol>> m_tops;
};

} // namespace

TEST(SortFilter, SymbolMembersKeepDeclarationOrder)
{
    CModelViewWindow window(nullptr, QStringLiteral("Watched Data"));
    window.SetView(new CTreeView(true), false);
    auto *model = new CSymbolsTestModel(&window);
    window.SetModel(model);
    CSymbol *s = model->AddTop(QStringLiteral("state"));
    model->AddTop(QStringLiteral("Counter"));
    model->AddTop(QStringLiteral("buffer"));
    const char *members[] = {"zeta", "Alpha", "mid"};
    for (int i = 0; i < 3; ++i)
        model->AddMember(s, i, QString::fromLatin1(members[i]));
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(order == Qt::AscendingOrder ? "ascending" : "descending");
        Sort(window, 0, order);
        const QStringList tops = ViewOrder(window);
        EXPECT_EQ(order == Qt::AscendingOrder ? QStringList({"buffer", "Counter", "state"})
                                              : QStringList({"state", "Counter", "buffer"}),
                  tops);
        const QModelIndex state = window.GetView()->model()->index(int(tops.indexOf(QStringLiteral("state"))), 0);
        EXPECT_EQ((QStringList {"zeta", "Alpha", "mid"}), ViewOrder(window, state));
    }
}

TEST(SortFilter, FunctionsByRelatedStartAddress)
{
    // Records that refer to a function record sort by its start address in text columns.
    class CFunctionsTestModel : public CTestTableModel {
    public:
        using CTestTableModel::CTestTableModel;
        bool GetRelatedStartAddr(const QModelIndex &Index, U32 *pAddr) const override
        {
            bool ok = false;
            *pAddr = Index.siblingAtColumn(1).data().toString().toUInt(&ok, 16);
            return ok;
        }
    };
    CModelViewWindow window(nullptr, QStringLiteral("Functions"));
    window.SetView(new CTreeView(true), false);
    auto *model = new CFunctionsTestModel(&window, {QStringLiteral("Name"), QStringLiteral("Address")});
    model->setObjectName(QStringLiteral("FunctionsDataModel"));
    window.SetModel(model);
    model->AddRow({QStringLiteral("a"), QStringLiteral("0x300")});
    model->AddRow({QStringLiteral("b"), QStringLiteral("0x100")});
    model->AddRow({QStringLiteral("c"), QStringLiteral("0x200")});
    Sort(window, 0, Qt::AscendingOrder);
    EXPECT_EQ((QStringList {"b", "c", "a"}), ViewOrder(window));
}

TEST(SortFilter, RankedRowsSortByTheirRanks)
{
    // A model that ranked its rows: column 0 by a rank that is not the text
    // order, with a tie broken by the second key; column 1 left to the rules.
    class CRankedModel : public CTestTableModel {
    public:
        using CTestTableModel::CTestTableModel;
        bool GetSortRank(const QModelIndex &Index, I64 *pKey, I64 *pTie) const override
        {
            if (Index.column() != 0 || Index.parent().isValid())
                return false;
            static const QMap<QString, QPair<I64, I64>> kRanks = {
                {QStringLiteral("a"), {2, 0}}, {QStringLiteral("b"), {1, 5}}, {QStringLiteral("c"), {1, 3}}};
            const auto rank = kRanks.value(Index.data().toString());
            *pKey = rank.first;
            *pTie = rank.second;
            return true;
        }
    };
    CModelViewWindow window(nullptr, QStringLiteral("Ranked"));
    window.SetView(new CTreeView(true), false);
    auto *model = new CRankedModel(&window, {QStringLiteral("Name"), QStringLiteral("Value")});
    window.SetModel(model);
    TestRow *a = model->AddRow({QStringLiteral("a"), QStringLiteral("3")});
    model->AddRow({QStringLiteral("b"), QStringLiteral("1")});
    model->AddRow({QStringLiteral("c"), QStringLiteral("2")});
    // Children are not ranked: the rules order them by text.
    model->AddRow({QStringLiteral("y"), QStringLiteral("0")}, a);
    model->AddRow({QStringLiteral("X"), QStringLiteral("0")}, a);
    Sort(window, 0, Qt::AscendingOrder);
    EXPECT_EQ((QStringList {"c", "b", "a"}), ViewOrder(window));
    const QModelIndex parent = window.GetView()->model()->index(2, 0);
    EXPECT_EQ((QStringList {"X", "y"}), ViewOrder(window, parent));
    Sort(window, 0, Qt::DescendingOrder);
    EXPECT_EQ((QStringList {"a", "b", "c"}), ViewOrder(window));
    Sort(window, 1, Qt::AscendingOrder);
    EXPECT_EQ((QStringList {"b", "c", "a"}), ViewOrder(window));
}

// Rows that went in unsorted, as a large call graph's roots go in, ranked
// on a pool thread and then sorted: the text order, the fixed row last, also
// when a row arrives while the ranks are found (they are then stale).
TEST(SortFilter, RanksFoundOnAPoolThread)
{
    for (const bool rowMeanwhile : {false, true}) {
        SCOPED_TRACE(rowMeanwhile);
        CTestTableWindow window(nullptr, {QStringLiteral("Name"), QStringLiteral("Value")});
        CSortFilter *proxy = window.GetSortFilter();
        Sort(window, 0, Qt::AscendingOrder);
        proxy->SetDynamicSortFilter(false);
        for (const char *name : {"delta", "Alpha", "charlie", "Bravo", "alpha2"})
            Add(window, QString::fromLatin1(name));
        Add(window, QString())->fixed = true;
        bool done = false;
        proxy->PrepareRanksAsync([&] { done = true; });
        if (rowMeanwhile)
            Add(window, QStringLiteral("echo"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        proxy->SetDynamicSortFilter(true);
        QStringList expected {"Alpha", "alpha2", "Bravo", "charlie", "delta"};
        if (rowMeanwhile)
            expected << QStringLiteral("echo");
        expected << QString();
        EXPECT_EQ(expected, ViewOrder(window));
    }
}

// A model that fills in steps defers the sort: rows that arrive, and a sort
// asked for meanwhile, keep the model's order in both directions without
// comparing cells; turning dynamic sorting on sorts them all by the column,
// and a reset of the model ends the deferral, its rows sorted as usual.
TEST(SortFilter, ADeferredSortKeepsTheModelsOrderUntilItEnds)
{
    const QStringList arrival {"delta", "Alpha", "charlie", "Bravo"};
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(order == Qt::AscendingOrder ? "ascending" : "descending");
        const QStringList sorted = order == Qt::AscendingOrder ? QStringList {"Alpha", "Bravo", "charlie", "delta"}
                                                               : QStringList {"delta", "charlie", "Bravo", "Alpha"};
        CTestTableWindow window(nullptr, {QStringLiteral("Name"), QStringLiteral("Value")});
        CSortFilter *proxy = window.GetSortFilter();
        Sort(window, 0, order);
        proxy->DeferSort();
        for (const QString &name : arrival)
            Add(window, name);
        EXPECT_EQ(arrival, ViewOrder(window));
        proxy->sort(0, order);
        EXPECT_EQ(arrival, ViewOrder(window)) << "a sort asked for while deferred";
        proxy->SetDynamicSortFilter(true);
        EXPECT_EQ(sorted, ViewOrder(window));
        Add(window, QStringLiteral("echo"));
        EXPECT_EQ(order == Qt::AscendingOrder ? sorted + QStringList {"echo"} : QStringList {"echo"} + sorted,
                  ViewOrder(window))
            << "sorted in as it arrives once the deferral ended";

        proxy->DeferSort();
        std::vector<std::unique_ptr<TestRow>> rows;
        for (const QString &name : arrival) {
            rows.push_back(std::make_unique<TestRow>());
            rows.back()->texts = QStringList {name, name};
        }
        window.Model()->SetRows(std::move(rows));
        EXPECT_EQ(sorted, ViewOrder(window)) << "the rows of a reset";
    }
}

// A long list's cells are read for the pool thread in slices, the event
// loop running between them: a cell of the last slice is read after the call
// returns, and the order is the one a sort asked for gives, no row skipped or
// read twice where one slice ends and the next begins; a row that arrives
// between two slices makes the read stop with Done run, and a proxy that goes
// between them takes the rest of the read with it.
TEST(SortFilter, RanksOfALongListAreReadInSlices)
{
    enum MEANWHILE { LAST_CELL_CHANGED, ROW_ADDED, WINDOW_DELETED };
    for (const MEANWHILE meanwhile : {LAST_CELL_CHANGED, ROW_ADDED, WINDOW_DELETED}) {
        SCOPED_TRACE(int(meanwhile));
        auto window = std::make_unique<CTestTableWindow>(nullptr, QStringList {QStringLiteral("Name"), QStringLiteral("Value")});
        CSortFilter *proxy = window->GetSortFilter();
        Sort(*window, 0, Qt::AscendingOrder);
        proxy->SetDynamicSortFilter(false);
        // 1,000 names distinct without case (7 and 1,000 coprime), out of order.
        QStringList names;
        for (int i = 0; i < 1000; ++i) {
            const int n = 1000 + i * 7 % 1000;
            names << QStringLiteral("%1%2").arg(QLatin1Char(n % 2 ? 'N' : 'n')).arg(n);
        }
        std::vector<TestRow *> rows;
        for (const QString &name : std::as_const(names))
            rows.push_back(Add(*window, name));
        Add(*window, QString())->fixed = true;
        int done = 0;
        // No time per slice: each reads the fewest rows, 256.
        proxy->PrepareRanksAsync([&] { ++done; }, 0);
        if (meanwhile == LAST_CELL_CHANGED) {
            // Unannounced, as only a later read can see it.
            names.last() = rows.back()->texts[0] = QStringLiteral("a1");
        } else if (meanwhile == ROW_ADDED) {
            names << QStringLiteral("n999");
            Add(*window, names.last());
        } else {
            window.reset();
            QTest::qWait(50);
            EXPECT_EQ(0, done) << "Done ran for a proxy that went";
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return done > 0; }, 10000));
        EXPECT_EQ(1, done);
        proxy->SetDynamicSortFilter(true);
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        names << QString();
        EXPECT_EQ(names, ViewOrder(*window));
    }
}

TEST(SortFilter, CellNumberReading)
{
    const QChar sep(0x2008);
    struct Case {
        QString text;
        bool ok;
        I64 value;
    } cases[] = {
        {QStringLiteral("0x10"), true, 16}, {QStringLiteral("010"), true, 8},    {QStringLiteral("-5"), true, -5},
        {QStringLiteral(""), false, 0},     {QStringLiteral("1.5"), false, 0},   {QStringLiteral("abc"), false, 0},
        {QStringLiteral("1") + sep + QStringLiteral("234") + sep + QStringLiteral("567"), true, 1234567},
    };
    for (const Case &c : cases) {
        I64 value = 0;
        EXPECT_EQ(c.ok, CSortFilter::ReadCellInteger(c.text, &value)) << c.text.toStdString();
        if (c.ok) {
            EXPECT_EQ(c.value, value) << c.text.toStdString();
        }
    }
    double d = 0;
    EXPECT_TRUE(CSortFilter::ReadCellDouble(QStringLiteral("1e-5"), &d));
    EXPECT_DOUBLE_EQ(1e-5, d);
    EXPECT_FALSE(CSortFilter::ReadCellDouble(QString(), &d));
}

TEST(SortFilter, EveryColumnKeepsTheRulesOrderThroughEditsAndFilters)
{
    // Rows sorted by the column flags, and the symbol windows' rows, whose
    // group comes first and whose other rows sort by their text in every
    // number column.
    for (const bool symbols : {false, true}) {
        SCOPED_TRACE(symbols ? "symbols" : "by the column flags");
        // Names in every case, with underscores and digits (which sit between
        // the upper- and lower-case letters), and names beyond ASCII; a column
        // of raw values with ties (the name decides); a column of texts read as
        // numbers in C notation, with empty cells and one that is no number;
        // fixed rows among them.
        CTestTableWindow window(nullptr, {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Size")},
                                symbols ? QStringLiteral("SymbolsDataModel") : QString());
        window.SetColumnFlags(0, COLUMN_FLAG_TEXT);
        window.SetColumnFlags(1, COLUMN_FLAG_HEX);
        window.SetColumnFlags(2, COLUMN_FLAG_DEC);
        const QStringList names = {QStringLiteral("Uart_Read"),   QStringLiteral("uartread"),
                                   QStringLiteral("UARTREAD"),    QStringLiteral("uart[1]"),
                                   QStringLiteral("Zeta"),        QStringLiteral("_start"),
                                   QStringLiteral("\u00c4rger"),  QStringLiteral("\u00e4rger"),
                                   QStringLiteral("stra\u00dfe"), QStringLiteral("STRASSE"),
                                   QStringLiteral("\u00e9t\u00e9"), QStringLiteral("ete"),
                                   QStringLiteral("a~b"),         QStringLiteral("a^b"),
                                   QString()};
        const QStringList sizes = {QStringLiteral("0x10"), QStringLiteral("9"),   QStringLiteral("010"),
                                   QString(),              QStringLiteral("-3"),  QStringLiteral("x")};
        for (int i = 0; i < 120; ++i) {
            const qint64 addr = (i * 37) % 11 - 5;
            TestRow *row = window.Model()->AddRow({names[(i * 5) % names.size()] + QString::number(i % 3),
                                                   QString::number(addr, 16), sizes[(i * 7) % sizes.size()]});
            row->raw = {QVariant(), QVariant::fromValue<qint64>(addr), QVariant()};
            row->fixed = i % 29 == 7;
            row->group = symbols && i % 3 == 1;
        }
        CSortFilter *proxy = window.GetSortFilter();
        CTestTableModel *model = window.Model();
        // Adjacent rows in view order never break the column's rule, and fixed
        // rows come last.
        auto expectSorted = [&](int col, Qt::SortOrder order, const char *when) {
            SCOPED_TRACE(testing::Message() << when << ", column " << col
                                            << (order == Qt::AscendingOrder ? " up" : " down"));
            const QAbstractItemModel *shown = window.GetView()->model();
            auto less = [&](const QModelIndex &l, const QModelIndex &r) {
                if (symbols)
                    return proxy->CompareSymbols(l, r);
                return col == 0 ? proxy->CompareText(l, r) : proxy->CompareNumbers(l, r);
            };
            bool fixedSeen = false;
            for (int r = 0; r < shown->rowCount(); ++r) {
                const QModelIndex cell = proxy->mapToSource(shown->index(r, col));
                const bool fixed = model->Row(cell.row())->fixed;
                ASSERT_TRUE(fixed || !fixedSeen) << "row " << r << " after a fixed row";
                fixedSeen = fixedSeen || fixed;
                if (r == 0 || fixed)
                    continue;
                const QModelIndex before = proxy->mapToSource(shown->index(r - 1, col));
                EXPECT_FALSE(order == Qt::AscendingOrder ? less(cell, before) : less(before, cell))
                    << "row " << r << ": " << before.data().toString().toStdString() << " then "
                    << cell.data().toString().toStdString();
            }
        };
        // The symbol rule of a text column reads the rows as symbols, which
        // these are not; it has its own tests above.
        for (int col : symbols ? std::vector<int> {1, 2} : std::vector<int> {0, 1, 2}) {
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                Sort(window, col, order);
                expectSorted(col, order, "sorted");
                // Cells changed by the model: the next filter keystroke and the
                // next sort place them by their new values.
                for (int row : {3, 50}) {
                    model->Row(row)->texts[col] = row == 3 ? QStringLiteral("0") : QStringLiteral("zz");
                    model->Row(row)->raw[1] = QVariant::fromValue<qint64>(row == 3 ? -100 : 100);
                    model->NotifyChanged(model->index(row, 0), model->index(row, 2));
                }
                proxy->SetFilter(0, QStringLiteral("r"));
                expectSorted(col, order, "filter started");
                EXPECT_LT(window.GetView()->model()->rowCount(), model->rowCount(QModelIndex()));
                proxy->SetFilter(0, QString());
                expectSorted(col, order, "filter cleared");
                EXPECT_EQ(model->rowCount(QModelIndex()), window.GetView()->model()->rowCount());
                Sort(window, col, order);
                expectSorted(col, order, "sorted again");
            }
        }
    }
}

namespace {

// Large tables are filtered on a pool thread; these tests take that path
// with a few rows.
class CPoolFilter {
public:
    explicit CPoolFilter(int Rows) { CSortFilter::SetAsyncFilterRows(Rows); }
    ~CPoolFilter() { CSortFilter::SetAsyncFilterRows(0); }
};

bool WaitForFilter(CSortFilter *proxy)
{
    return QTest::qWaitFor([&] { return !proxy->IsFilterPending(); }, 10000);
}

// Names, hexadecimal addresses with raw values, sizes as texts in C
// notation (empty and unreadable ones among them), two fixed rows; with
// Groups, every third row in the group a symbol window shows first.
void FillFunctions(CModelViewWindow &window, CTestTableModel *model, bool Groups = false)
{
    window.SetColumnFlags(0, COLUMN_FLAG_TEXT);
    window.SetColumnFlags(1, COLUMN_FLAG_HEX);
    window.SetColumnFlags(2, COLUMN_FLAG_DEC);
    const QStringList names = {QStringLiteral("UartRead"), QStringLiteral("uart_write"), QStringLiteral("Zeta"),
                               QStringLiteral("\u00e4rger"), QStringLiteral("main"),      QStringLiteral("read_all")};
    const QStringList sizes = {QStringLiteral("0x10"), QStringLiteral("9"), QStringLiteral("010"),
                               QString(),              QStringLiteral("x"), QStringLiteral("24")};
    for (int i = 0; i < 60; ++i) {
        const qint64 addr = (i * 37) % 23;
        TestRow *row = model->AddRow(
            {names[i % names.size()] + QString::number(i), QString::number(addr, 16), sizes[(i * 7) % sizes.size()]});
        row->raw = {QVariant(), QVariant::fromValue<qint64>(addr), QVariant()};
        row->fixed = i == 13 || i == 40;
        row->group = Groups && i % 3 == 1;
    }
}

void FillFunctions(CTestTableWindow &window, bool Groups = false) { FillFunctions(window, window.Model(), Groups); }

// A model that ranks its top-level rows itself in columns 0 and 2, in an
// order other than the texts' (by the name's length, ties by the address;
// by the size text's length, ties left in the model's order), as the
// functions window's model does; column 1 is left to the proxy's rules.
class CRankingModel : public CTestTableModel {
public:
    using CTestTableModel::CTestTableModel;
    bool GetSortRank(const QModelIndex &Index, I64 *pKey, I64 *pTie) const override
    {
        const auto *row = static_cast<const TestRow *>(Index.internalPointer());
        if (!row || row->parent || (Index.column() != 0 && Index.column() != 2))
            return false;
        // A row being added has no raw values yet.
        *pKey = row->texts.value(Index.column()).size();
        *pTie = Index.column() == 0 ? row->raw.value(1).toLongLong() : 0;
        return true;
    }
};

// The tables a pool thread's filter is checked in: rows sorted by the column
// flags, a symbol window's rows (its group first), and rows the data model ranks.
enum TABLE_KIND { TABLE_BY_FLAGS, TABLE_SYMBOLS, TABLE_MODEL_RANKS };

struct TestTable {
    std::unique_ptr<CModelViewWindow> window;
    CTestTableModel *model = nullptr;
    CSortFilter *Proxy() const { return window->GetSortFilter(); }
};

TestTable MakeFunctionsTable(TABLE_KIND Kind)
{
    const QStringList headers = {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Size")};
    TestTable table;
    table.window = std::make_unique<CModelViewWindow>(nullptr, QStringLiteral("Test Table"));
    table.window->SetView(new CTreeView(true), false);
    table.model = Kind == TABLE_MODEL_RANKS ? new CRankingModel(table.window.get(), headers)
                                            : new CTestTableModel(table.window.get(), headers);
    if (Kind == TABLE_SYMBOLS)
        table.model->setObjectName(QStringLiteral("SymbolsDataModel"));
    table.window->SetModel(table.model);
    FillFunctions(*table.window, table.model, Kind == TABLE_SYMBOLS);
    return table;
}

const char *KindName(TABLE_KIND Kind)
{
    return Kind == TABLE_SYMBOLS ? "symbols" : Kind == TABLE_MODEL_RANKS ? "ranked by the model" : "by the column flags";
}

// Every shown row's cells, in view order.
QStringList ShownRows(CModelViewWindow &window)
{
    QStringList rows;
    const QAbstractItemModel *shown = window.GetView()->model();
    for (int r = 0; r < shown->rowCount(); ++r)
        rows << shown->index(r, 0).data().toString() + QLatin1Char('|') + shown->index(r, 1).data().toString()
                    + QLatin1Char('|') + shown->index(r, 2).data().toString();
    return rows;
}

} // namespace

// The rows a pool thread accepts are those the rules accept row by row, in
// the same order, for text patterns, hexadecimal and decimal ranges, two
// columns at once and a filter cleared, in every sort column and direction;
// also in a symbol window, whose group comes first in both directions, and
// in columns the data model ranks.
TEST(SortFilter, APoolThreadFiltersAsTheRulesDoRowByRow)
{
    for (const TABLE_KIND kind : {TABLE_BY_FLAGS, TABLE_SYMBOLS, TABLE_MODEL_RANKS}) {
        SCOPED_TRACE(KindName(kind));
        const bool symbols = kind == TABLE_SYMBOLS;
        TestTable byRowTable = MakeFunctionsTable(kind);
        TestTable onPoolTable = MakeFunctionsTable(kind);
        CModelViewWindow &byRow = *byRowTable.window;
        CModelViewWindow &onPool = *onPoolTable.window;
        const struct {
            int col;
            const char *text;
        } keys[] = {{0, "uart"}, {0, "*read"}, {0, "u*"}, {0, "R"}, {1, "3-0x10"}, {1, ">=14"}, {2, "9-16"},
                    {2, "<10"},  {0, "a"},     {0, ""},  {1, ""},  {2, ""}};
        // The symbol rule of a text column reads the rows as symbols, which
        // these are not.
        for (int col : symbols ? std::vector<int> {1, 2} : std::vector<int> {0, 1, 2})
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                Sort(byRow, col, order);
                Sort(onPool, col, order);
                for (const auto &key : keys) {
                    SCOPED_TRACE(testing::Message()
                                 << "sorted by " << col << (order == Qt::AscendingOrder ? " up" : " down")
                                 << ", column " << key.col << " filter \"" << key.text << '"');
                    // A change of the model drops the ranks: the pool thread
                    // ranks a text sort column itself.
                    for (CTestTableModel *model : {byRowTable.model, onPoolTable.model})
                        model->NotifyChanged(model->index(0, 0), model->index(0, 2));
                    byRow.GetSortFilter()->SetFilter(key.col, QLatin1String(key.text));
                    ASSERT_FALSE(byRow.GetSortFilter()->IsFilterPending());
                    {
                        CPoolFilter pool(1);
                        onPool.GetSortFilter()->SetFilter(key.col, QLatin1String(key.text));
                    }
                    ASSERT_TRUE(WaitForFilter(onPool.GetSortFilter()));
                    const QStringList shown = ShownRows(onPool);
                    EXPECT_EQ(ShownRows(byRow), shown);
                    if (!symbols)
                        continue;
                    // The group first, then the others, the fixed rows last.
                    const QAbstractItemModel *view = onPool.GetView()->model();
                    int lastGroup = -1, firstOther = view->rowCount();
                    for (int r = 0; r < view->rowCount(); ++r) {
                        const TestRow *row =
                            onPoolTable.model->Row(onPool.GetSortFilter()->mapToSource(view->index(r, 0)).row());
                        if (row->fixed)
                            continue;
                        if (row->group)
                            lastGroup = r;
                        else
                            firstOther = std::min(firstOther, r);
                    }
                    EXPECT_LT(lastGroup, firstOther);
                }
            }
    }
}

// A keystroke's rows come in once found; until then the view keeps the rows
// of the filter before. A newer keystroke drops an older one's answer; a
// change of the model meanwhile is not hidden by a stale answer. The
// current and selected row stay on their function through each change.
TEST(SortFilter, AFilterFromAPoolThreadKeepsTheCurrentRowAndIsNeverStale)
{
    CPoolFilter pool(1);
    CTestTableWindow window(nullptr, {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Size")});
    FillFunctions(window);
    window.show();
    Sort(window, 0, Qt::DescendingOrder);
    CSortFilter *proxy = window.GetSortFilter();
    CTreeView *view = window.GetView();
    const QModelIndex uart = window.Model()->IndexOf(window.Model()->Row(6));   // UartRead6
    ASSERT_EQ(QStringLiteral("UartRead6"), uart.data().toString());
    view->setCurrentIndex(proxy->mapFromSource(uart));
    const auto current = [&] { return proxy->mapToSource(view->currentIndex()).data().toString(); };
    const auto selected = [&] {
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.size() == 1 ? proxy->mapToSource(rows.first()).data().toString() : QString();
    };
    const QStringList all = ShownRows(window);

    proxy->SetFilter(0, QStringLiteral("u"));
    EXPECT_TRUE(proxy->IsFilterPending());
    EXPECT_EQ(all, ShownRows(window)) << "the rows before stay until the answer is in";
    proxy->SetFilter(0, QStringLiteral("ua"));
    ASSERT_TRUE(WaitForFilter(proxy));
    QStringList uaRows;
    for (int i = 0; i < window.Model()->rowCount(); ++i) {
        const TestRow *row = window.Model()->Row(i);
        if (row->fixed || row->texts[0].contains(QLatin1String("ua"), Qt::CaseInsensitive))
            uaRows << row->texts.join(QLatin1Char('|'));
    }
    QStringList shownUa = ShownRows(window);
    EXPECT_EQ(21, shownUa.size()) << "UartRead*, uart_write* and the fixed main40";
    std::sort(uaRows.begin(), uaRows.end());
    std::sort(shownUa.begin(), shownUa.end());
    EXPECT_EQ(uaRows, shownUa);
    EXPECT_EQ(QStringLiteral("UartRead6"), current());
    EXPECT_EQ(QStringLiteral("UartRead6"), selected());

    // A row renamed while the answer is found: it is shown by its new name.
    proxy->SetFilter(0, QStringLiteral("uart_"));
    window.Model()->Row(2)->texts[0] = QStringLiteral("uart_zeta");
    window.Model()->NotifyChanged(window.Model()->index(2, 0), window.Model()->index(2, 2));
    ASSERT_TRUE(WaitForFilter(proxy));
    const QStringList uartRows = ShownRows(window);
    EXPECT_TRUE(uartRows.contains(QStringLiteral("uart_zeta|") + window.Model()->Row(2)->texts[1] + QLatin1Char('|')
                                  + window.Model()->Row(2)->texts[2]))
        << uartRows.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(QString(), current()) << "UartRead6 is filtered out";

    // Cleared: every row again, sorted; the row picked then stays picked.
    const QModelIndex write = window.Model()->IndexOf(window.Model()->Row(7));
    ASSERT_EQ(QStringLiteral("uart_write7"), write.data().toString());
    view->setCurrentIndex(proxy->mapFromSource(write));
    proxy->SetFilter(0, QString());
    EXPECT_TRUE(proxy->IsFilterPending());
    ASSERT_TRUE(WaitForFilter(proxy));
    EXPECT_EQ(all.size(), ShownRows(window).size());
    EXPECT_EQ(QStringLiteral("uart_write7"), current());
    EXPECT_EQ(QStringLiteral("uart_write7"), selected());
    QStringList names;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        names << view->model()->index(r, 0).data().toString();
    QStringList sorted = names.mid(0, names.size() - 2);
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) > 0; });
    EXPECT_EQ(sorted, names.mid(0, names.size() - 2)) << "descending by name, the fixed rows last";
}

// The order a pool thread finds beside a keystroke's rows is taken in only
// for the sort it was found for: a filter cleared while the keystroke before
// is still on its way, a sort the other way or by another column meanwhile,
// and a model change meanwhile all end in the rows and order the rules give
// row by row; in a text column ranked beside the answer, a number column and
// columns the data model ranks.
TEST(SortFilter, APoolThreadsOrderHoldsOnlyForTheSortItWasFoundFor)
{
    for (const TABLE_KIND kind : {TABLE_BY_FLAGS, TABLE_MODEL_RANKS})
        for (int col : {0, 1, 2})
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                SCOPED_TRACE(testing::Message() << KindName(kind) << ", sorted by " << col
                                                << (order == Qt::AscendingOrder ? " up" : " down"));
                const Qt::SortOrder other = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
                TestTable byRow = MakeFunctionsTable(kind);
                TestTable onPool = MakeFunctionsTable(kind);
                onPool.window->show();
                // Each step: the same to both tables, the pool thread's rows still to come after it.
                auto both = [&](const std::function<void(TestTable &)> &step) {
                    step(byRow);
                    ASSERT_FALSE(byRow.Proxy()->IsFilterPending());
                    CPoolFilter pool(1);
                    step(onPool);
                };
                auto expectSame = [&](const char *when) {
                    SCOPED_TRACE(when);
                    ASSERT_TRUE(WaitForFilter(onPool.Proxy()));
                    EXPECT_EQ(ShownRows(*byRow.window), ShownRows(*onPool.window));
                };
                both([&](TestTable &t) { Sort(*t.window, col, order); });
                // The pool thread ranks a text column itself once the model changed.
                both([&](TestTable &t) {
                    t.model->NotifyChanged(t.model->index(0, 0), t.model->index(0, 2));
                    t.Proxy()->SetFilter(0, QStringLiteral("u"));
                });
                EXPECT_TRUE(onPool.Proxy()->IsFilterPending());
                both([&](TestTable &t) { t.Proxy()->SetFilter(0, QString()); });
                expectSame("cleared before the keystroke's rows came");

                both([&](TestTable &t) { t.Proxy()->SetFilter(0, QStringLiteral("a")); });
                both([&](TestTable &t) { Sort(*t.window, col, other); });
                expectSame("sorted the other way before the rows came");

                both([&](TestTable &t) { t.Proxy()->SetFilter(2, QStringLiteral("<20")); });
                both([&](TestTable &t) { Sort(*t.window, (col + 1) % 3, order); });
                expectSame("sorted by another column before the rows came");

                both([&](TestTable &t) { Sort(*t.window, col, order); });
                both([&](TestTable &t) { t.Proxy()->SetFilter(0, QString()); });
                both([&](TestTable &t) {
                    // Values no other row has, so that Qt's move of the one
                    // row and a sort of them all agree.
                    TestRow *row = t.model->Row(5);
                    row->texts = {QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaa"), QStringLiteral("0"),
                                  QStringLiteral("12345678901")};
                    row->raw[1] = QVariant::fromValue<qint64>(0);
                    t.model->NotifyChanged(t.model->index(5, 0), t.model->index(5, 2));
                });
                expectSame("a row changed before the rows came");
                both([&](TestTable &t) { t.Proxy()->SetFilter(2, QString()); });
                expectSame("every filter cleared");
                EXPECT_EQ(byRow.model->rowCount(), onPool.window->GetView()->model()->rowCount());
            }
}
