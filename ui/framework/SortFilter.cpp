// CSortFilter: the comparison rules by model and column flags, fixed rows, and the cell number reading.
#include "ui/framework/SortFilter.h"

#include "ui/framework/ItemDelegate.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TableModel.h"

#include "expression/Symbol.h"
#include "foundation/Parse.h"
#include "foundation/QueuedCall.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QElapsedTimer>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Raw values closer than this count as equal; the single-precision constant,
// as the program has always compared.
const double kTieTolerance = double(1.0e-15f);
constexpr QChar kGroupSeparator(0x2008);

// A numeric column without the text flag sorts as numbers; any other as text.
bool IsNumberColumn(U8 flags)
{
    return !(flags & COLUMN_FLAG_TEXT) && (flags & COLUMN_FLAG_NUMBER);
}

bool IsDoubleValue(const QVariant &v)
{
    const int type = v.typeId();
    return type == QMetaType::Double || type == QMetaType::Float;
}

} // namespace

CSortFilter::CSortFilter(CTableModel *pModel, QTreeView *pView)
    : QSortFilterProxyModel(pModel), m_view(pView), m_sourceModel(pModel)
{
    UpdateModelRule();
    if (!pModel)
        return;
    connect(pModel, &QObject::objectNameChanged, this, &CSortFilter::UpdateModelRule);
    // Connected before the proxy's own handlers (the window sets the source
    // model after making the proxy), so no handler sorts by stale ranks or
    // takes the filter's stale answers: they ask the rules row by row.
    const auto changed = [this] {
        DropRanks();
        DropFilterCells();
    };
    connect(pModel, &QAbstractItemModel::dataChanged, this, changed);
    connect(pModel, &QAbstractItemModel::headerDataChanged, this, changed);
    connect(pModel, &QAbstractItemModel::rowsInserted, this, changed);
    connect(pModel, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(pModel, &QAbstractItemModel::rowsMoved, this, changed);
    connect(pModel, &QAbstractItemModel::columnsInserted, this, changed);
    connect(pModel, &QAbstractItemModel::columnsRemoved, this, changed);
    connect(pModel, &QAbstractItemModel::modelAboutToBeReset, this, changed);
    connect(pModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_sortDeferred = false; });
    connect(pModel, &QAbstractItemModel::layoutAboutToBeChanged, this, changed);
}

void CSortFilter::UpdateModelRule()
{
    static const struct {
        const char *name;
        MODEL_RULE rule;
    } kRules[] = {{"SymbolsDataModel", RULE_SYMBOLS},         {"FunctionsDataModel", RULE_FUNCTIONS},
                  {"SrcFilesDataModel", RULE_SRC_FILES},      {"CodeProfileDataModel", RULE_CODE_PROFILE},
                  {"CallGraphDataModel", RULE_CALL_GRAPH}};
    DropRanks();
    m_modelRule = RULE_BY_FLAGS;
    const QString name = m_sourceModel ? m_sourceModel->objectName() : QString();
    for (const auto &r : kRules)
        if (name == QLatin1String(r.name))
            m_modelRule = r.rule;
}

void CSortFilter::sort(int Column, Qt::SortOrder Order)
{
    m_flagsColumn = Column;
    m_flags = GetColumnFlags(Column);
    // A sort asked for reads the cells afresh: a model may change its data
    // without telling and then ask for the sort again.
    DropRanks();
    BuildRanksIfUsed(Column);
    // Qt's proxy ignores a request for the sort it already has; asking again
    // must sort in the rows whose data changed meanwhile.
    if (Column == sortColumn() && Order == sortOrder() && Column >= 0)
        invalidate();
    else
        QSortFilterProxyModel::sort(Column, Order);
    m_keys.clear();
}

void CSortFilter::DeferSort()
{
    m_sortDeferred = true;
    setDynamicSortFilter(false);
}

void CSortFilter::SetDynamicSortFilter(bool Enable)
{
    if (Enable)
        m_sortDeferred = false;
    if (Enable && !dynamicSortFilter()) {
        const bool prepared = m_ranksPrepared && m_rankColumn == sortColumn();
        m_flagsColumn = sortColumn();
        m_flags = GetColumnFlags(m_flagsColumn);
        if (!prepared)
            DropRanks();
        BuildRanksIfUsed(m_flagsColumn);
    }
    m_ranksPrepared = false;
    setDynamicSortFilter(Enable);
    m_keys.clear();
}

void CSortFilter::PrepareRanks()
{
    m_flagsColumn = sortColumn();
    m_flags = GetColumnFlags(m_flagsColumn);
    DropRanks();
    BuildRanksIfUsed(m_flagsColumn);
    // Any change of the data model drops the ranks, and this with them.
    m_ranksPrepared = m_rankColumn >= 0;
    m_keys.clear();
}

void CSortFilter::DropRanks()
{
    ++m_rankGeneration;
    m_ranksPrepared = false;
    m_ranks.clear();
    m_rankFixed.clear();
    m_rankGroup.clear();
    m_rankMember.clear();
    m_rankIds.clear();
    m_rankColumn = -1;
}

namespace {

// A text's order key when every character is ASCII: its lower-case bytes.
// Two such keys compare bytewise exactly as QString::compare without case
// compares the texts (it folds A-Z to a-z and compares code units), so the
// one sort a rank build makes reads no text twice and folds no character
// twice. False for any other text, which keeps Qt's comparison.
bool AsciiFoldedKey(const QString &Text, std::string *pKey)
{
    pKey->resize(size_t(Text.size()));
    const QChar *c = Text.constData();
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t u = c[i].unicode();
        if (u >= 0x80)
            return false;
        (*pKey)[size_t(i)] = char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
    }
    return true;
}

} // namespace

std::vector<int> RankTexts(const std::vector<QString> &Texts)
{
    const size_t rows = Texts.size();
    std::vector<std::string> folded(rows);
    std::vector<char> ascii(rows);
    for (size_t i = 0; i < rows; ++i)
        ascii[i] = AsciiFoldedKey(Texts[i], &folded[i]);
    auto less = [&](int a, int b) {
        if (ascii[size_t(a)] && ascii[size_t(b)])
            return folded[size_t(a)] < folded[size_t(b)];
        return QString::compare(Texts[size_t(a)], Texts[size_t(b)], Qt::CaseInsensitive) < 0;
    };
    std::vector<int> order(rows);
    for (size_t i = 0; i < rows; ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<int> ranks(rows, 0);
    for (size_t i = 1; i < rows; ++i)
        ranks[size_t(order[i])] = less(order[i - 1], order[i]) ? int(i) : ranks[size_t(order[i - 1])];
    return ranks;
}

void CSortFilter::PrepareRanksAsync(std::function<void()> Done, qint64 SliceNs)
{
    const int column = sortColumn();
    m_flagsColumn = column;
    m_flags = GetColumnFlags(column);
    const bool byText = m_modelRule == RULE_BY_FLAGS || m_modelRule == RULE_CALL_GRAPH;
    if (!byText || IsNumberColumn(m_flags) || !m_view || !m_view->isSortingEnabled() || !m_sourceModel
        || column < 0) {
        PrepareRanks();
        Done();
        return;
    }
    DropRanks();
    auto read = std::make_shared<TEXT_READ>();
    read->Column = column;
    read->Generation = m_rankGeneration;
    read->Done = std::move(Done);
    read->SliceNs = SliceNs;
    const size_t rows = size_t(qMax(0, m_sourceModel->rowCount(QModelIndex())));
    read->Texts.resize(rows);
    read->Fixed.resize(rows);
    ReadTextsStep(read);
}

// 60,000 cells took the GUI thread 20 ms to read, and over 100 ms when the
// machine was busy: they are read in slices, with the event loop between.
void CSortFilter::ReadTextsStep(const std::shared_ptr<TEXT_READ> &Read)
{
    if (m_rankGeneration != Read->Generation) {
        Read->Done();   // the data model changed: the ranks would be stale
        return;
    }
    // A slice reads at least this many rows, and looks at the clock after as many.
    constexpr size_t kRowsPerClockRead = 256;
    QElapsedTimer spent;
    spent.start();
    const size_t first = Read->Next;
    std::vector<QString> &texts = Read->Texts;
    for (; Read->Next < texts.size(); ++Read->Next) {
        const size_t done = Read->Next - first;
        if (done != 0 && done % kRowsPerClockRead == 0 && spent.nsecsElapsed() >= Read->SliceNs) {
            QTimer::singleShot(0, this, [this, Read] { ReadTextsStep(Read); });
            return;
        }
        const QModelIndex index = m_sourceModel->index(int(Read->Next), Read->Column);
        Read->Fixed[Read->Next] = IsFixedRow(index);
        texts[Read->Next] = index.data(Qt::DisplayRole).toString();
    }
    // The pool thread ranks the texts; the GUI thread touches the read no
    // more until the ranks are back.
    QPointer<CSortFilter> self(this);
    QThreadPool::globalInstance()->start([self, Read] {
        auto ranks = std::make_shared<std::vector<int>>(RankTexts(Read->Texts));
        // Posted to the application, which outlives the proxy; the pointer
        // is read there, on the GUI thread.
        PostCall(QCoreApplication::instance(), [self, ranks, Read] {
            if (!self)
                return;
            if (self->m_rankGeneration == Read->Generation)
                self->InstallRanks(Read->Column, std::move(*ranks), Read->Fixed);
            Read->Done();
        }, Qt::QueuedConnection);
    });
}

void CSortFilter::InstallRanks(int Column, std::vector<int> Ranks, const std::vector<char> &Fixed)
{
    const size_t rows = Ranks.size();
    if (size_t(qMax(0, m_sourceModel->rowCount(QModelIndex()))) != rows)
        return;
    m_ranks = std::move(Ranks);
    m_rankFixed = Fixed;
    m_rankGroup.assign(rows, 0);
    m_rankMember.assign(rows, 0);
    m_rankIds.resize(rows);
    for (size_t i = 0; i < rows; ++i)
        m_rankIds[i] = m_sourceModel->index(int(i), Column).internalId();
    m_rankColumn = Column;
    m_ranksPrepared = true;
}

void CSortFilter::BuildRanksIfUsed(int Column)
{
    // The call graph's roots sort by the column flags, the symbol windows'
    // top-level rows by their group first; the callees and members, which
    // keep the model's order, are not ranked.
    const bool symbols = m_modelRule == RULE_SYMBOLS;
    const bool ranked = m_modelRule == RULE_BY_FLAGS || m_modelRule == RULE_CALL_GRAPH || symbols;
    if (!ranked || !m_view || !m_view->isSortingEnabled() || !m_sourceModel || Column < 0)
        return;
    if (m_rankColumn == Column && m_ranks.size() == size_t(m_sourceModel->rowCount(QModelIndex())))
        return;
    DropRanks();
    const bool numbers = IsNumberColumn(m_flags);
    // A symbol row outside the group sorts by its text in every column.
    BuildSortKeys(Column, symbols);
    const size_t rows = m_keys.size();
    std::vector<std::string> folded(rows);
    std::vector<char> ascii(rows);
    for (size_t i = 0; i < rows; ++i)
        ascii[i] = AsciiFoldedKey(m_keys[i].text, &folded[i]);
    auto textLess = [&](int a, int b) {
        if (ascii[size_t(a)] && ascii[size_t(b)])
            return folded[size_t(a)] < folded[size_t(b)];
        return QString::compare(m_keys[size_t(a)].text, m_keys[size_t(b)].text, Qt::CaseInsensitive) < 0;
    };
    auto numberLess = [&](int a, int b) {
        const SORT_KEY &l = m_keys[size_t(a)];
        const SORT_KEY &r = m_keys[size_t(b)];
        // The rule's common answers without making the two indexes its ties
        // need.
        const bool raws = l.rawValid && r.rawValid;
        if (raws && !l.rawIsReal && l.rawInteger != r.rawInteger)
            return l.rawInteger < r.rawInteger;
        if (!raws && l.integerOk && r.integerOk && !(l.text.isEmpty() && r.text.isEmpty()))
            return l.integer < r.integer;
        return CompareNumberKeys(l, r, m_sourceModel->index(a, Column), m_sourceModel->index(b, Column));
    };
    // Rows of the group and the others are never compared by rank (the group
    // comes first in both directions), so any order between them will do.
    auto less = [&](int a, int b) {
        const SORT_KEY &l = m_keys[size_t(a)];
        const SORT_KEY &r = m_keys[size_t(b)];
        if (l.group != r.group)
            return l.group;
        if (symbols && !l.group)
            return textLess(a, b);
        return numbers ? numberLess(a, b) : textLess(a, b);
    };
    std::vector<int> order(rows);
    for (size_t i = 0; i < rows; ++i)
        order[i] = int(i);
    // A stable sort, as Qt's proxy sorts: it stays within bounds whatever
    // the rules answer, and rows that tie keep the model's order.
    std::stable_sort(order.begin(), order.end(), less);
    m_ranks.assign(rows, 0);
    for (size_t i = 1; i < rows; ++i)
        m_ranks[size_t(order[i])] = less(order[i - 1], order[i]) ? int(i) : m_ranks[size_t(order[i - 1])];
    m_rankFixed.resize(rows);
    m_rankGroup.resize(rows);
    m_rankIds.resize(rows);
    for (size_t i = 0; i < rows; ++i)
        m_rankIds[i] = m_sourceModel->index(int(i), Column).internalId();
    m_rankMember.assign(rows, 0);
    for (size_t i = 0; i < rows; ++i) {
        m_rankFixed[i] = m_keys[i].fixed;
        m_rankGroup[i] = m_keys[i].group;
    }
    // Two symbols with a parent keep their declaration order in a text
    // column, in both directions: no rank can say that, so the rule decides.
    if (symbols && (m_flags & COLUMN_FLAG_TEXT))
        for (size_t i = 0; i < rows; ++i) {
            const auto *symbol = static_cast<const CSymbol *>(m_sourceModel->index(int(i), Column).internalPointer());
            m_rankMember[i] = symbol && symbol->GetParent();
        }
    m_rankColumn = Column;
    m_keys.clear();
}

const int *CSortFilter::RankOf(const QModelIndex &Index, bool *pFixed, bool *pGroup) const
{
    // The row's index as ranked: an index of the same row, column and id is
    // that one (its parent is the same), without asking the data model for
    // a parent on each of the n log n comparisons of a sort.
    if (m_rankColumn < 0 || Index.column() != m_rankColumn || Index.row() < 0
        || Index.row() >= int(m_ranks.size()) || Index.internalId() != m_rankIds[size_t(Index.row())]
        || Index.model() != m_sourceModel)
        return nullptr;
    *pFixed = m_rankFixed[size_t(Index.row())];
    *pGroup = m_rankGroup[size_t(Index.row())];
    return &m_ranks[size_t(Index.row())];
}

void CSortFilter::BuildSortKeys(int Column, bool Groups)
{
    m_keys.clear();
    if (!m_sourceModel || Column < 0)
        return;
    const size_t rows = size_t(qMax(0, m_sourceModel->rowCount(QModelIndex())));
    m_keys.resize(rows);
    auto cell = [&](size_t row) { return m_sourceModel->index(int(row), Column); };
    const bool numbers = IsNumberColumn(m_flags);
    // Outside a number column, and for the group rule, every row's text.
    bool textsRead = false;
    if (!numbers || Groups) {
        for (size_t row = 0; row < rows; ++row) {
            const QModelIndex index = cell(row);
            m_keys[row].fixed = IsFixedRow(index);
            m_keys[row].text = index.data(Qt::DisplayRole).toString();
            if (Groups)
                m_keys[row].group = index.data(ROLE_GROUP).toBool();
        }
        textsRead = true;
    }
    if (!numbers)
        return;
    // The numeric rule reads each later field only for a pair that ties on
    // the fields before it, so a field is read for every row only when some
    // row lacks the fields before it: a column of raw values reads no text.
    bool withoutRaw = false, real = false;
    for (size_t row = 0; row < rows; ++row) {
        const QModelIndex index = cell(row);
        SORT_KEY &key = m_keys[row];
        key.fixed = IsFixedRow(index);
        const QVariant raw = index.data(ROLE_RAW_VALUE);
        key.rawValid = raw.isValid();
        key.rawIsReal = IsDoubleValue(raw);
        key.rawInteger = raw.toLongLong();
        key.rawReal = raw.toDouble();
        withoutRaw = withoutRaw || !key.rawValid;
        real = real || key.rawIsReal;
    }
    if (real)
        for (size_t row = 0; row < rows; ++row) {
            const QVariant raw2 = cell(row).data(ROLE_RAW_VALUE_2);
            m_keys[row].raw2Valid = raw2.isValid();
            m_keys[row].raw2 = raw2.toDouble();
        }
    if (!withoutRaw)
        return;
    bool notInteger = false;
    for (size_t row = 0; row < rows; ++row) {
        SORT_KEY &key = m_keys[row];
        if (!textsRead)
            key.text = cell(row).data(Qt::DisplayRole).toString();
        key.integerOk = ReadCellInteger(key.text, &key.integer);
        notInteger = notInteger || !key.integerOk;
    }
    if (!notInteger)
        return;
    bool notReal = false;
    for (size_t row = 0; row < rows; ++row) {
        m_keys[row].realOk = ReadCellDouble(m_keys[row].text, &m_keys[row].real);
        notReal = notReal || !m_keys[row].realOk;
    }
    if (notReal)
        for (size_t row = 0; row < rows; ++row)
            m_keys[row].check = cell(row).data(Qt::CheckStateRole).toInt(&m_keys[row].checkOk);
}

CSortFilter::SORT_KEY CSortFilter::MakeSortKey(const QModelIndex &Index, bool Numbers) const
{
    SORT_KEY key;
    key.fixed = IsFixedRow(Index);
    key.text = Index.data(Qt::DisplayRole).toString();
    if (!Numbers)
        return key;
    const QVariant raw = Index.data(ROLE_RAW_VALUE);
    key.rawValid = raw.isValid();
    key.rawIsReal = IsDoubleValue(raw);
    key.rawInteger = raw.toLongLong();
    key.rawReal = raw.toDouble();
    const QVariant raw2 = Index.data(ROLE_RAW_VALUE_2);
    key.raw2Valid = raw2.isValid();
    key.raw2 = raw2.toDouble();
    key.integerOk = ReadCellInteger(key.text, &key.integer);
    key.realOk = ReadCellDouble(key.text, &key.real);
    key.check = Index.data(Qt::CheckStateRole).toInt(&key.checkOk);
    return key;
}

U8 CSortFilter::SortColumnFlags(const QModelIndex &Left) const
{
    return Left.column() == m_flagsColumn ? m_flags : GetColumnFlags(Left);
}

U8 CSortFilter::GetColumnFlags(const QModelIndex &Index) const { return GetColumnFlags(Index.column()); }

U8 CSortFilter::GetColumnFlags(int Col) const
{
    if (!m_sourceModel)
        return COLUMN_FLAG_TEXT;
    return U8(m_sourceModel->headerData(Col, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt());
}

int CSortFilter::GetColumnDisplayFormat(int Col) const
{
    if (!m_sourceModel)
        return 0;
    return m_sourceModel->headerData(Col, Qt::Horizontal, ROLE_COLUMN_DISPLAY_FORMAT).toInt();
}

bool CSortFilter::IsFixedRow(const QModelIndex &Index) const
{
    const QVariant v = Index.data(ROLE_FIXED_ROW);
    return v.isValid() && v.toBool();
}

namespace {
constexpr int kAsyncFilterRows = 20000;
int g_asyncFilterRows = kAsyncFilterRows;
} // namespace

int CSortFilter::GetAsyncFilterRows() { return g_asyncFilterRows; }

void CSortFilter::SetAsyncFilterRows(int Rows) { g_asyncFilterRows = Rows > 0 ? Rows : kAsyncFilterRows; }

void CSortFilter::Refilter() { StartFilterPass(); }

void CSortFilter::StartFilterPass()
{
    ++m_filterPass;
    m_filterPending = false;
    const int rows = m_sourceModel ? m_sourceModel->rowCount(QModelIndex()) : 0;
    if (!m_view || rows < g_asyncFilterRows) {
        m_accepted.clear();
        ApplyFilter();
        return;
    }
    m_filterPending = true;
    m_passCellGeneration = m_cellGeneration;
    ReadFilterCellsStep(m_filterPass);
}

bool CSortFilter::RanksOnPoolThread(int Column) const
{
    return (m_modelRule == RULE_BY_FLAGS || m_modelRule == RULE_CALL_GRAPH) && !IsNumberColumn(GetColumnFlags(Column))
        && m_view && m_view->isSortingEnabled() && Column >= 0 && m_rankColumn != Column;
}

void CSortFilter::ReadFilterCellsStep(U64 Pass)
{
    if (Pass != m_filterPass)
        return;
    // The data model changed while its cells were read: the rules are asked
    // row by row, as for a small model, rather than reading again and again
    // a model that keeps changing.
    if (m_cellGeneration != m_passCellGeneration) {
        m_filterPending = false;
        m_accepted.clear();
        ApplyFilter();
        return;
    }
    // A large model's cells are read a slice at a time, so the GUI thread
    // goes on painting and taking input while they are copied.
    constexpr qint64 kStepNs = 15 * 1000 * 1000;
    QElapsedTimer step;
    step.start();
    const int rows = m_sourceModel->rowCount(QModelIndex());
    std::vector<int> columns;
    const int count = m_sourceModel->columnCount(QModelIndex());
    for (auto it = m_rules.constBegin(); it != m_rules.constEnd(); ++it)
        if (IsRuleInForce(it.key(), *it, count))
            columns.push_back(it.key());
    if (RanksOnPoolThread(sortColumn()))
        columns.push_back(sortColumn());
    // The sort column's ids and the data model's ranks, for the order the
    // pass finds beside the answers.
    if (m_view && m_view->isSortingEnabled() && sortColumn() >= 0) {
        const int col = sortColumn();
        ORDER_COLUMN &order = m_orderCells[col];
        if (!order.ids) {
            order.ids = std::make_shared<std::vector<quintptr>>(size_t(qMax(0, rows)));
            order.modelRanks = std::make_shared<std::vector<std::pair<I64, I64>>>(size_t(qMax(0, rows)));
        }
        while (order.read < order.ids->size()) {
            const QModelIndex index = m_sourceModel->index(int(order.read), col);
            (*order.ids)[order.read] = index.internalId();
            auto &rank = (*order.modelRanks)[order.read];
            order.modelRanked = order.modelRanked && m_sourceModel->GetSortRank(index, &rank.first, &rank.second);
            if (++order.read % 256 == 0 && step.nsecsElapsed() > kStepNs) {
                QTimer::singleShot(0, this, [this, Pass] { ReadFilterCellsStep(Pass); });
                return;
            }
        }
    }
    for (int col : columns) {
        CELL_COLUMN &column = m_filterCells[col];
        if (!column.cells)
            column.cells = std::make_shared<std::vector<FILTER_CELL>>(size_t(qMax(0, rows)));
        const U8 flags = GetColumnFlags(col);
        while (column.read < column.cells->size()) {
            (*column.cells)[column.read] = ReadFilterCell(m_sourceModel->index(int(column.read), col), flags);
            if (++column.read % 256 == 0 && step.nsecsElapsed() > kStepNs) {
                QTimer::singleShot(0, this, [this, Pass] { ReadFilterCellsStep(Pass); });
                return;
            }
        }
    }
    LaunchFilterPass(rows);
}

void CSortFilter::LaunchFilterPass(int Rows)
{
    struct RULED {
        FILTER_RULE rule;
        U8 flags;
        std::shared_ptr<const std::vector<FILTER_CELL>> cells;
    };
    std::vector<RULED> ruled;
    const int columns = m_sourceModel->columnCount(QModelIndex());
    for (auto it = m_rules.constBegin(); it != m_rules.constEnd(); ++it)
        if (IsRuleInForce(it.key(), *it, columns))
            ruled.push_back({*it, GetColumnFlags(it.key()), m_filterCells[it.key()].cells});
    // A text column's missing ranks are found beside the answers, from the
    // same copies of the cells; the view then sorts by integers.
    const int column = sortColumn();
    m_flagsColumn = column;
    m_flags = GetColumnFlags(column);
    std::shared_ptr<const std::vector<FILTER_CELL>> rankCells;
    if (RanksOnPoolThread(column))
        rankCells = m_filterCells[column].cells;
    auto answer = std::make_shared<PASS_ANSWER>();
    answer->order = PlanPassOrder(column, Rows);
    answer->pass = m_filterPass;
    answer->cellGeneration = m_cellGeneration;
    answer->rankGeneration = m_rankGeneration;
    answer->rankColumn = rankCells ? column : -1;
    QPointer<CSortFilter> self(this);
    // The answer is the pool thread's until it is posted back.
    QThreadPool::globalInstance()->start([self, ruled = std::move(ruled), rankCells, rows = Rows, answer]() {
        std::vector<char> &accepted = answer->accepted;
        accepted.assign(size_t(rows), char(1));
        for (size_t row = 0; row < size_t(rows); ++row)
            for (const RULED &r : ruled)
                if (!CellPasses(r.rule, r.flags, (*r.cells)[row])) {
                    accepted[row] = 0;
                    break;
                }
        if (rankCells) {
            std::vector<QString> texts(rankCells->size());
            answer->fixed.resize(rankCells->size());
            for (size_t i = 0; i < rankCells->size(); ++i) {
                texts[i] = (*rankCells)[i].text;
                answer->fixed[i] = (*rankCells)[i].fixed;
            }
            answer->ranks = RankTexts(texts);
            PASS_ORDER &order = answer->order;
            if (order.column >= 0 && order.ownRanks && order.ranks.empty()) {
                order.ranks = answer->ranks;
                order.fixed = answer->fixed;
                order.group.assign(answer->ranks.size(), 0);
            }
        }
        if (answer->order.column >= 0)
            answer->places = PlaceAccepted(answer->order, accepted);
        // Posted to the application, which outlives the proxy; the pointer
        // is read there, on the GUI thread.
        PostCall(QCoreApplication::instance(), [self, answer] {
            if (self)
                self->FinishFilterPass(*answer);
        }, Qt::QueuedConnection);
    });
}

void CSortFilter::FinishFilterPass(PASS_ANSWER &Answer)
{
    if (Answer.pass != m_filterPass)
        return;
    m_filterPending = false;
    if (Answer.rankColumn >= 0 && Answer.rankColumn == sortColumn() && Answer.rankGeneration == m_rankGeneration)
        InstallRanks(Answer.rankColumn, std::move(Answer.ranks), Answer.fixed);
    // Cells changed meanwhile: the rules are asked row by row, as for a small model.
    const bool current = Answer.cellGeneration == m_cellGeneration
        && Answer.accepted.size() == size_t(qMax(0, m_sourceModel->rowCount(QModelIndex())));
    if (current)
        m_accepted = std::move(Answer.accepted);
    else
        m_accepted.clear();
    // The order found beside holds while the sort, the cells and the ranks
    // it was found from are those of now.
    const PASS_ORDER &order = Answer.order;
    if (current && !Answer.places.empty() && order.column == sortColumn() && order.ascending == IsAscending()
        && m_view && m_view->isSortingEnabled()
        && (!order.ownRanks || (Answer.rankGeneration == m_rankGeneration && m_rankColumn == order.column))) {
        m_installPlaces = std::move(Answer.places);
        m_installColumn = order.column;
    }
    ApplyFilter();
}

bool CSortFilter::SortsByRanks(int Column) const
{
    if (Column < 0)
        return false;
    if (m_rankColumn == Column)
        return true;
    I64 key = 0, tie = 0;
    return m_sourceModel && m_sourceModel->rowCount(QModelIndex()) > 0
        && m_sourceModel->GetSortRank(m_sourceModel->index(0, Column), &key, &tie);
}

void CSortFilter::ApplyFilter()
{
    if (m_view)
        if (auto *delegate = qobject_cast<CItemDelegate *>(m_view->itemDelegate()))
            delegate->ClearItemColorRanges();
    // Qt's proxy puts the rows a filter lets in again at their sorted place,
    // so the rows end up filtered and sorted again in one pass. Ranked rows
    // are cheaper to filter and sort anew than to move one run at a time: a
    // keystroke that starts or clears a filter moves most of the rows, and
    // each run moved costs a pass over the proxy's rows and a view update.
    const int column = sortColumn();
    m_flagsColumn = column;
    m_flags = GetColumnFlags(column);
    BuildRanksIfUsed(column);
    if (!m_installPlaces.empty() || SortsByRanks(column)) {
        invalidate();
        // Qt's proxy sorts the top-level rows when they are first asked
        // for, which the view may leave to a later event: asked now, while
        // a pass's keys are installed.
        (void)rowCount(QModelIndex());
    } else {
        invalidateFilter();
    }
    m_installPlaces.clear();
    m_installColumn = -1;
    m_keys.clear();
    emit FilterApplied();
}

bool CSortFilter::IsAscending() const { return sortOrder() == Qt::AscendingOrder; }

bool CSortFilter::lessThan(const QModelIndex &Left, const QModelIndex &Right) const
{
    // Rows arriving while the sort waits: the model's order in both directions.
    if (m_sortDeferred)
        return IsAscending() ? Left.row() < Right.row() : Right.row() < Left.row();
    // A pass's order, being installed: two integers.
    if (!m_installPlaces.empty())
        if (const I64 *left = InstallKeyOf(Left))
            if (const I64 *right = InstallKeyOf(Right))
                return *left < *right;
    if (!m_view || !m_view->isSortingEnabled())
        return QSortFilterProxyModel::lessThan(Left, Right);
    // Rows the model ranked ahead of the sort compare as integers: a large
    // model's sort would otherwise read and compare its texts n log n times.
    I64 leftRank = 0, leftTie = 0, rightRank = 0, rightTie = 0;
    if (m_sourceModel && m_sourceModel->GetSortRank(Left, &leftRank, &leftTie)
        && m_sourceModel->GetSortRank(Right, &rightRank, &rightTie))
        return leftRank != rightRank ? leftRank < rightRank : leftTie < rightTie;
    // The view reverses the comparison for descending order, so answering by
    // the order keeps fixed rows last in both directions.
    bool leftRankFixed = false, rightRankFixed = false, leftGroup = false, rightGroup = false;
    const int *leftPlace = RankOf(Left, &leftRankFixed, &leftGroup);
    const int *rightPlace = leftPlace ? RankOf(Right, &rightRankFixed, &rightGroup) : nullptr;
    if (leftPlace && rightPlace) {
        if (leftRankFixed != rightRankFixed)
            return leftRankFixed ? !IsAscending() : IsAscending();
        // The group-first rule of the symbol windows.
        if (leftGroup != rightGroup)
            return leftGroup ? IsAscending() : !IsAscending();
        if (m_rankMember[size_t(Left.row())] && m_rankMember[size_t(Right.row())])
            return CompareSymbols(Left, Right);
        return *leftPlace < *rightPlace;
    }
    const bool leftFixed = IsFixedRow(Left);
    const bool rightFixed = IsFixedRow(Right);
    if (leftFixed && !rightFixed)
        return !IsAscending();
    if (rightFixed && !leftFixed)
        return IsAscending();
    switch (m_modelRule) {
    case RULE_SYMBOLS:
        return CompareSymbols(Left, Right);
    case RULE_FUNCTIONS:
        return CompareFunctions(Left, Right);
    case RULE_SRC_FILES:
        return CompareSrcFiles(Left, Right);
    case RULE_CODE_PROFILE:
        return CompareCodeProfile(Left, Right);
    case RULE_CALL_GRAPH:
        return CompareCallGraph(Left, Right);
    case RULE_BY_FLAGS:
        break;
    }
    return CompareByFlags(Left, Right, SortColumnFlags(Left));
}

bool CSortFilter::CompareByFlags(const QModelIndex &Left, const QModelIndex &Right, U8 Flags) const
{
    return IsNumberColumn(Flags) ? CompareNumbers(Left, Right) : CompareText(Left, Right);
}

bool CSortFilter::GroupFirst(const QModelIndex &Left, const QModelIndex &Right, bool *pResult) const
{
    const bool left = Left.data(ROLE_GROUP).toBool();
    const bool right = Right.data(ROLE_GROUP).toBool();
    if (left == right)
        return false;
    *pResult = left ? IsAscending() : !IsAscending();
    return true;
}

bool CSortFilter::CompareText(const QModelIndex &Left, const QModelIndex &Right) const
{
    return QString::compare(Left.data(Qt::DisplayRole).toString(), Right.data(Qt::DisplayRole).toString(),
                            Qt::CaseInsensitive)
        < 0;
}

bool CSortFilter::ReadCellInteger(const QString &Text, I64 *pValue)
{
    bool ok = false;
    if (!Text.isEmpty())
        *pValue = Text.contains(kGroupSeparator) ? Util::ParseInt(QString(Text).remove(kGroupSeparator), 0, &ok)
                                                 : Text.toLongLong(&ok, 0);
    return ok;
}

bool CSortFilter::ReadCellDouble(const QString &Text, double *pValue)
{
    bool ok = false;
    if (!Text.isEmpty())
        *pValue = Text.contains(kGroupSeparator) ? Util::ParseDouble(QString(Text).remove(kGroupSeparator), &ok)
                                                 : Text.toDouble(&ok);
    return ok;
}

bool CSortFilter::CompareNumbers(const QModelIndex &Left, const QModelIndex &Right) const
{
    return CompareNumberKeys(MakeSortKey(Left, true), MakeSortKey(Right, true), Left, Right);
}

// The numeric rule: raw values first (integers, or doubles with a tolerance
// and the secondary value), else the cell texts as integers, as doubles, the
// check states, and last the text.
bool CSortFilter::CompareNumberKeys(const SORT_KEY &l, const SORT_KEY &r, const QModelIndex &Left,
                                    const QModelIndex &Right) const
{
    if (l.rawValid && r.rawValid) {
        // Left's kind decides, as both are read as that kind.
        if (l.rawIsReal) {
            if (std::fabs(l.rawReal - r.rawReal) >= kTieTolerance)
                return l.rawReal < r.rawReal;
            if (l.raw2Valid && r.raw2Valid && std::fabs(l.raw2 - r.raw2) > kTieTolerance)
                return l.raw2 < r.raw2;
            return CompareText(Left.siblingAtColumn(0), Right.siblingAtColumn(0));
        }
        if (l.rawInteger == r.rawInteger)
            return CompareText(Left.siblingAtColumn(0), Right.siblingAtColumn(0));
        return l.rawInteger < r.rawInteger;
    }
    if (l.text.isEmpty() && r.text.isEmpty())
        return false;
    if (l.integerOk && r.integerOk)
        return l.integer < r.integer;
    if (l.realOk && r.realOk)
        return l.real < r.real;
    if (l.checkOk && r.checkOk)
        return l.check < r.check;
    return QString::compare(l.text, r.text, Qt::CaseInsensitive) < 0;
}

bool CSortFilter::CompareSymbols(const QModelIndex &Left, const QModelIndex &Right) const
{
    const U8 flags = SortColumnFlags(Left);
    bool result = false;
    if (GroupFirst(Left, Right, &result))
        return result;
    if (!Left.data(ROLE_GROUP).toBool())
        return CompareText(Left, Right);
    if (flags & COLUMN_FLAG_TEXT) {
        // Members and elements keep their declaration order in both directions.
        const auto *l = static_cast<const CSymbol *>(Left.internalPointer());
        const auto *r = static_cast<const CSymbol *>(Right.internalPointer());
        if (l && r && l->GetParent() && r->GetParent())
            return IsAscending() ? l->Index < r->Index : r->Index < l->Index;
        return CompareText(Left, Right);
    }
    return CompareByFlags(Left, Right, flags);
}

bool CSortFilter::CompareFunctions(const QModelIndex &Left, const QModelIndex &Right) const
{
    const U8 flags = SortColumnFlags(Left);
    if (flags & COLUMN_FLAG_TEXT) {
        U32 a = 0, b = 0;
        if (m_sourceModel && m_sourceModel->GetRelatedStartAddr(Left, &a)
            && m_sourceModel->GetRelatedStartAddr(Right, &b))
            return a < b;
        return CompareText(Left, Right);
    }
    return CompareByFlags(Left, Right, flags);
}

bool CSortFilter::CompareSrcFiles(const QModelIndex &Left, const QModelIndex &Right) const
{
    const U8 flags = SortColumnFlags(Left);
    if (flags & COLUMN_FLAG_TEXT) {
        bool result = false;
        if (GroupFirst(Left, Right, &result))
            return result;
        return CompareText(Left, Right);
    }
    return CompareByFlags(Left, Right, flags);
}

bool CSortFilter::CompareCodeProfile(const QModelIndex &Left, const QModelIndex &Right) const
{
    bool result = false;
    if (GroupFirst(Left, Right, &result))
        return result;
    if (!Left.data(ROLE_GROUP).toBool())
        return CompareText(Left, Right);
    if (Left.data(ROLE_RAW_VALUE).isValid() && Right.data(ROLE_RAW_VALUE).isValid())
        return CompareNumbers(Left, Right);
    return CompareByFlags(Left, Right, SortColumnFlags(Left));
}

bool CSortFilter::CompareCallGraph(const QModelIndex &Left, const QModelIndex &Right) const
{
    // Callees under a function keep the model's order in both directions.
    if (sortColumn() == 0 && Left.parent().isValid() && Right.parent().isValid())
        return IsAscending() ? Left.row() < Right.row() : Right.row() < Left.row();
    return CompareByFlags(Left, Right, SortColumnFlags(Left));
}
