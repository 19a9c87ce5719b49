// CSortFilter: the comparison rules by model and column flags, fixed rows, and the cell number reading.
#include "ui/framework/SortFilter.h"

#include "ui/framework/ItemDelegate.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TableModel.h"

#include "expression/Symbol.h"
#include "foundation/Parse.h"

#include <QTreeView>

#include <cmath>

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
    if (pModel)
        connect(pModel, &QObject::objectNameChanged, this, &CSortFilter::UpdateModelRule);
}

void CSortFilter::UpdateModelRule()
{
    static const struct {
        const char *name;
        MODEL_RULE rule;
    } kRules[] = {{"SymbolsDataModel", RULE_SYMBOLS},         {"FunctionsDataModel", RULE_FUNCTIONS},
                  {"SrcFilesDataModel", RULE_SRC_FILES},      {"CodeProfileDataModel", RULE_CODE_PROFILE},
                  {"CallGraphDataModel", RULE_CALL_GRAPH}};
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
    BuildSortKeysIfUsed(Column);
    // Qt's proxy ignores a request for the sort it already has; asking again
    // must sort in the rows whose data changed meanwhile.
    if (Column == sortColumn() && Order == sortOrder() && Column >= 0)
        invalidate();
    else
        QSortFilterProxyModel::sort(Column, Order);
    m_keys.clear();
    m_keyColumn = -1;
}

void CSortFilter::BuildSortKeysIfUsed(int Column)
{
    if (m_modelRule == RULE_BY_FLAGS && m_view && m_view->isSortingEnabled())
        BuildSortKeys(Column);
}

void CSortFilter::BuildSortKeys(int Column)
{
    m_keys.clear();
    m_keyColumn = -1;
    if (!m_sourceModel || Column < 0)
        return;
    const int rows = m_sourceModel->rowCount(QModelIndex());
    const bool numbers = IsNumberColumn(m_flags);
    m_keys.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row)
        m_keys.push_back(MakeSortKey(m_sourceModel->index(row, Column), numbers));
    m_keyColumn = Column;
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

const CSortFilter::SORT_KEY *CSortFilter::SortKey(const QModelIndex &Index) const
{
    if (m_keyColumn < 0 || Index.column() != m_keyColumn || Index.row() >= int(m_keys.size())
        || Index.parent().isValid())
        return nullptr;
    return &m_keys[size_t(Index.row())];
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

void CSortFilter::Refilter()
{
    if (m_view)
        if (auto *delegate = qobject_cast<CItemDelegate *>(m_view->itemDelegate()))
            delegate->ClearItemColorRanges();
    // Qt's proxy puts the rows a filter lets in again at their sorted place,
    // so the rows end up filtered and sorted again in one pass; the sort keys
    // make each of those comparisons cheap.
    const int column = sortColumn();
    m_flagsColumn = column;
    m_flags = GetColumnFlags(column);
    BuildSortKeysIfUsed(column);
    invalidateFilter();
    m_keys.clear();
    m_keyColumn = -1;
}

bool CSortFilter::IsAscending() const { return sortOrder() == Qt::AscendingOrder; }

bool CSortFilter::lessThan(const QModelIndex &Left, const QModelIndex &Right) const
{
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
    const SORT_KEY *leftKey = SortKey(Left);
    const SORT_KEY *rightKey = leftKey ? SortKey(Right) : nullptr;
    if (leftKey && rightKey) {
        if (leftKey->fixed != rightKey->fixed)
            return leftKey->fixed ? !IsAscending() : IsAscending();
        if (IsNumberColumn(SortColumnFlags(Left)))
            return CompareNumberKeys(*leftKey, *rightKey, Left, Right);
        return QString::compare(leftKey->text, rightKey->text, Qt::CaseInsensitive) < 0;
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
