// CSymbolsDataModel: rows, lazily made children, cell texts, sort keys, lookups by id and path, and adding, replacing and removing rows.
#include "ui/data/symbols/SymbolsDataModel.h"

#include "ui/data/symbols/SymbolsWindow.h"

#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/TreeView.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

const char *const kTitles[CSymbolsDataModel::COL_COUNT] = {"Name", "Value", "Location", "Size",
                                                           "Refresh", "Type", "Access", "Scope"};

// Parents looked through for an item's row: a cyclic structure expanded by
// hand stays far below this, and a broken parent chain cannot loop.
constexpr int kMaxKeyDepth = 4096;

bool IsIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

CSymbolsDataModel::CSymbolsDataModel(CSymbolsWindow *pWindow)
    : CTableModel(pWindow), m_window(pWindow)
{
    setObjectName(QStringLiteral("SymbolsDataModel"));
}

CSymbolsDataModel::~CSymbolsDataModel() = default;

// --- Qt model ----------------------------------------------------------------------------------

bool CSymbolsDataModel::IsTopLevel(const CSymbol *Symbol) const
{
    // Rows are found by their stored row number: cheaper than a search, and
    // a child never equals the row object at its own index.
    return Symbol && Symbol->Index >= 0 && Symbol->Index < GetRowCount() && m_rows[size_t(Symbol->Index)].get() == Symbol;
}

QModelIndex CSymbolsDataModel::index(int Row, int Column, const QModelIndex &Parent) const
{
    if (Row < 0 || Column < 0 || Column >= COL_COUNT)
        return QModelIndex();
    if (!Parent.isValid()) {
        if (Row < GetRowCount())
            return createIndex(Row, Column, m_rows[size_t(Row)].get());
        if (Row == GetRowCount() && HasExtraRow())
            return createIndex(Row, Column, nullptr);
        return QModelIndex();
    }
    CSymbol *parent = GetSymbol(Parent);
    if (!parent || !parent->HasChildren() || Row >= parent->ChildCount + parent->BaseClassCount)
        return QModelIndex();
    // Children are made when the view first asks for them, which it does
    // only below an expanded row; each index must know its symbol so that
    // parent() can answer.
    CSymbol &child = parent->GetChild(Row);
    if (!child.IsNamed())
        return QModelIndex();
    return createIndex(Row, Column, &child);
}

QModelIndex CSymbolsDataModel::parent(const QModelIndex &Child) const
{
    const CSymbol *symbol = GetSymbol(Child);
    if (!symbol || IsTopLevel(symbol))
        return QModelIndex();
    const CSymbol *parent = symbol->GetParent(true);
    if (!parent)
        return QModelIndex();
    return createIndex(parent->Index, 0, const_cast<CSymbol *>(parent));
}

int CSymbolsDataModel::rowCount(const QModelIndex &Parent) const
{
    if (!Parent.isValid())
        return GetRowCount() + (HasExtraRow() ? 1 : 0);
    if (Parent.column() != 0)
        return 0;
    const CSymbol *symbol = GetSymbol(Parent);
    return symbol && symbol->HasChildren() ? symbol->ChildCount + symbol->BaseClassCount : 0;
}

int CSymbolsDataModel::columnCount(const QModelIndex &) const
{
    return COL_COUNT;
}

bool CSymbolsDataModel::hasChildren(const QModelIndex &Parent) const
{
    if (!Parent.isValid())
        return true;
    const CSymbol *symbol = GetSymbol(Parent);
    return symbol && Parent.column() == 0 && symbol->HasChildren();
}

QVariant CSymbolsDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && m_window) {
        const QString title = m_window->GetColumnName(Section);
        if (!title.isEmpty())
            return title;
    }
    return TitledHeaderData(kTitles, COL_COUNT, Section, Orientation, Role);
}

CSymbol *CSymbolsDataModel::GetSymbol(const QModelIndex &Index) const
{
    if (!Index.isValid() || Index.model() != this)
        return nullptr;
    auto *symbol = static_cast<CSymbol *>(Index.internalPointer());
    return symbol && symbol->IsNamed() ? symbol : nullptr;
}

QString CSymbolsDataModel::DisplayText(const QModelIndex &Index, const CSymbol &Symbol) const
{
    switch (Index.column()) {
    case COL_NAME:
        return Symbol.GetName();
    case COL_VALUE:
        return Symbol.GetValueText(m_window->GetItemDisplayFormat(Index), true);
    case COL_LOCATION:
        return Symbol.GetLocationText(true);
    case COL_SIZE:
        return Symbol.GetSizeText(false);
    case COL_REFRESH: {
        const int rate = m_window->GetItemRefreshRate(Index);
        return rate > 0 ? Util::FormatDec(I32(rate), true) + QStringLiteral(" Hz") : QStringLiteral("Off");
    }
    case COL_TYPE:
        return Symbol.GetTypeText();
    case COL_ACCESS:
        return Symbol.Handle ? ElfApi::GetAccessText(ElfApi::GetSymAccessibility(Symbol.Handle)) : QString();
    case COL_SCOPE:
        return Symbol.GetScopeText();
    default:
        return QString();
    }
}

QVariant CSymbolsDataModel::SortKey(const QModelIndex &Index, const CSymbol &Symbol) const
{
    switch (Index.column()) {
    case COL_NAME:
    case COL_VALUE: {
        if (Symbol.IsArray())
            return QVariant::fromValue<qint64>(Util::Hash32(Symbol.GetValueText(DISPLAY_FORMAT_AUTO, true)));
        bool ok = false;
        const U64 v = Symbol.GetValueU64(&ok, true);
        return ok ? QVariant::fromValue<qint64>(U32(v)) : QVariant::fromValue<qint64>(-1);
    }
    case COL_LOCATION:
        return QVariant::fromValue<qint64>(Symbol.GetAddress());
    case COL_SIZE:
        return QVariant::fromValue<qint64>(Symbol.GetSize());
    default:
        return CTableModel::data(Index, ROLE_RAW_VALUE);
    }
}

QVariant CSymbolsDataModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid() || !m_window)
        return QVariant();
    const CSymbol *symbol = GetSymbol(Index);
    const bool extra = !symbol && !Index.parent().isValid();
    switch (Role) {
    case Qt::DisplayRole:
        return symbol ? DisplayText(Index, *symbol) : QVariant();
    case Qt::EditRole:
        if (!symbol)
            return QString();
        // A char array's text is edited as shown, in its quotes, as gdb takes
        // it: the plain form would drop the text, and every quote in it.
        if (Index.column() == COL_VALUE && symbol->IsArray() && symbol->IsTextValueShown())
            return DisplayText(Index, *symbol);
        return GetPlainValueText(DisplayText(Index, *symbol));
    case Qt::DecorationRole: {
        if (Index.column() != COL_NAME)
            return QVariant();
        if (extra && HasExtraRow())
            return GetPixmap(QStringLiteral("control-000-small.png"));
        if (!symbol)
            return QVariant();
        if (symbol->GetAddress() >= 0 && m_window->IsWatchpointSet(*symbol))
            return GetPixmap(QStringLiteral("watchpoint-small.png"));
        const char letter = m_window->GetItemIconLetter(Index);
        if (!letter)
            return QVariant();
        ITEM_ICON_INFO info = const_cast<CSymbolsDataModel *>(this)->GetItemIconInfo(Index);
        // Icons of inactive rows are drawn in the inactive colour.
        const QColor text = m_window->GetItemTextColor(Index);
        if (text == GetColor(COLOR_TABLE_ITEM_INACTIVE))
            info.Color = text.rgb();
        const QPixmap &pixmap = GetLetterIcon(letter, info, letter == 'f');
        return pixmap.isNull() ? QVariant() : QVariant(pixmap);
    }
    case Qt::ToolTipRole:
        return symbol ? QVariant(symbol->GetTooltipText(true)) : CTableModel::data(Index, Role);
    case Qt::BackgroundRole:
        // Painting a due row is what reads it.
        if (symbol && m_window->IsItemDue(Index))
            const_cast<CSymbolsDataModel *>(this)->UpdateItem(Index);
        return CTableModel::data(Index, Role);
    case ROLE_RAW_VALUE:
        return symbol ? SortKey(Index, *symbol) : QVariant();
    case ROLE_GROUP:
        return true;
    case ROLE_ITEM_ID:
        // The per-item state of the window (update states, change marks,
        // rates, expansion) is kept under this key: the expression and the
        // address, so that two rows never share it and a rebuilt row finds it again.
        return QVariant::fromValue<qint64>(symbol ? qint64(GetItemKey(*symbol)) : 0);
    case Qt::UserRole + 5:
        return symbol ? symbol->GetExpression() : QString();
    case ROLE_FIXED_ROW:
        return symbol == nullptr && !Index.parent().isValid();
    case ROLE_TOOLTIP_TITLE_COL:
        return 0;
    default:
        return CTableModel::data(Index, Role);
    }
}

ITEM_ICON_INFO CSymbolsDataModel::GetItemIconInfo(const QModelIndex &Index)
{
    ITEM_ICON_INFO info = CTableModel::GetItemIconInfo(Index);
    const CSymbol *symbol = GetSymbol(Index);
    if (!symbol)
        return info;
    const char letter = m_window->GetItemIconLetter(Index);
    int color = -1;
    switch (letter) {
    case 'f':
        color = COLOR_SYMBOL_FUNCTION;
        info.PixelSize = info.PixelSize * 95 / 100;
        break;
    case 'm':
        color = COLOR_SYMBOL_MEMBER;
        info.Style = ITEM_ICON_ITALIC;
        break;
    case 'c':
        color = COLOR_SYMBOL_CONSTANT;
        break;
    case 'l':
        // A serif face the Linux font set always has stands for the
        // Windows "Symbol" font of local variables.
        color = COLOR_SYMBOL_LOCAL_VAR;
        info.Family = "DejaVu Serif";
        info.PixelSize += 1;
        break;
    case 'g':
        color = COLOR_SYMBOL_GLOBAL_VAR;
        break;
    default:
        break;
    }
    if (color >= 0)
        info.Color = GetColor(color).rgb();
    return info;
}

// --- Rows --------------------------------------------------------------------------------------

QModelIndex CSymbolsDataModel::IndexOfRow(int Row, int Column) const
{
    return Row >= 0 && Row < GetRowCount() ? createIndex(Row, Column, m_rows[size_t(Row)].get()) : QModelIndex();
}

QModelIndex CSymbolsDataModel::IndexOfSymbol(const CSymbol *Symbol, int Column) const
{
    if (!Symbol)
        return QModelIndex();
    if (IsTopLevel(Symbol))
        return IndexOfRow(Symbol->Index, Column);
    return createIndex(Symbol->Index, Column, const_cast<CSymbol *>(Symbol));
}

QSymbolList CSymbolsDataModel::GetSymbols() const
{
    QSymbolList list;
    list.reserve(GetRowCount());
    for (const auto &row : m_rows)
        list.append(*row);
    return list;
}

QStringList CSymbolsDataModel::GetSymbolNames() const
{
    QStringList names;
    for (const auto &row : m_rows)
        names << row->GetName();
    return names;
}

bool CSymbolsDataModel::HasRow(const CSymbol &Symbol) const
{
    // Ids are 32-bit sums of an address and a name hash: different symbols
    // share one often enough in a large program, so the id alone decides
    // nothing. Two locals of one name in two blocks may even share the place
    // (an optimised build reuses a stack slot): their declarations differ.
    for (auto it = m_rowsById.constFind(Symbol.GetID()); it != m_rowsById.constEnd() && it.key() == Symbol.GetID(); ++it)
        if ((*it)->GetAddress() == Symbol.GetAddress() && (*it)->GetExpression() == Symbol.GetExpression()
            && (*it)->Handle == Symbol.Handle)
            return true;
    return false;
}

quint64 CSymbolsDataModel::GetItemKey(const CSymbol &Symbol)
{
    // The declaration of the row an item hangs under takes part: two locals
    // of one name in two blocks of a function can share expression and
    // address (both kept in registers, say), yet are two rows.
    const CSymbol *top = &Symbol;
    for (int depth = 0; depth < kMaxKeyDepth && top->GetParent(); ++depth)
        top = top->GetParent();
    const U32 hash = Util::Hash32(Symbol.GetExpression()) ^ (U32(top->Handle) * 2654435761u);
    return (quint64(hash) << 32) | U32(Symbol.GetAddress());
}

namespace {

CSymbol *FindCreatedDescendant(CSymbol &symbol, I32 id, int depth)
{
    if (depth > 32)
        return nullptr;
    for (I32 i = 0; i < symbol.ChildCount + symbol.BaseClassCount; ++i) {
        CSymbol &child = symbol.GetChild(i, false);
        if (!child.IsNamed())
            continue;
        if (child.GetID() == id)
            return &child;
        if (CSymbol *found = FindCreatedDescendant(child, id, depth + 1))
            return found;
    }
    return nullptr;
}

} // namespace

CSymbol *CSymbolsDataModel::GetSymbolById(U64 ID) const
{
    const I32 id = I32(U32(ID));
    for (const auto &row : m_rows)
        if (row->GetID() == id)
            return row.get();
    for (const auto &row : m_rows)
        if (row->GetCachedChildCount() > 0)
            if (CSymbol *found = FindCreatedDescendant(*row, id, 0))
                return found;
    return nullptr;
}

CSymbol *CSymbolsDataModel::GetSymbolByPath(const QString &Name)
{
    if (Name.contains(QLatin1Char(' ')) || Name.isEmpty())
        return nullptr;
    const U32 key = Util::Hash32(Name);
    if (CSymbol *cached = m_nameCache.value(key))
        return cached;
    CSymbol *row = nullptr;
    QString rest;
    for (const auto &r : m_rows) {
        const QString name = r->GetName();
        if (name == Name) {
            row = r.get();
            break;
        }
        if (!name.isEmpty() && Name.startsWith(name) && !IsIdentifierChar(Name.at(name.size()))) {
            row = r.get();
            rest = Name.mid(name.size()).trimmed();
            break;
        }
    }
    if (!row)
        return nullptr;
    CSymbol *current = row;
    if (!rest.isEmpty()) {
        const QStringList parts = Util::SplitMemberPath(rest);
        if (parts.isEmpty())
            return nullptr;
        for (const QString &part : parts) {
            bool number = false;
            const uint i = part.toUInt(&number, 10);
            CSymbol &next = number ? current->GetChild(I32(i)) : current->GetChildByName(part);
            if (!next.IsNamed())
                return nullptr;
            current = &next;
        }
    }
    if (!current->IsLocal())
        m_nameCache.insert(key, current);
    return current;
}

bool CSymbolsDataModel::AddSymbol(const CSymbol &Symbol)
{
    if (!Symbol.IsNamed() || HasRow(Symbol))
        return false;
    const int row = GetRowCount();
    beginInsertRows(QModelIndex(), row, row);
    auto copy = std::make_unique<CSymbol>(Symbol);
    copy->SetValueData(QByteArray());
    copy->Index = row;
    m_locations.push_back(copy->GetLocation());
    m_rowsById.insert(copy->GetID(), copy.get());
    m_rows.push_back(std::move(copy));
    endInsertRows();
    return true;
}

void CSymbolsDataModel::AddSymbols(const QSymbolList &Symbols)
{
    m_nameCache.clear();
    beginResetModel();
    m_rows.reserve(m_rows.size() + size_t(Symbols.size()));
    for (const CSymbol &symbol : Symbols) {
        if (!symbol.IsNamed() || HasRow(symbol))
            continue;
        auto copy = std::make_unique<CSymbol>(symbol);
        copy->SetValueData(QByteArray());
        copy->Index = GetRowCount();
        m_locations.push_back(copy->GetLocation());
        m_rowsById.insert(copy->GetID(), copy.get());
        m_rows.push_back(std::move(copy));
    }
    // The reset sorts the rows anew (the proxy drops its ranks with it); the
    // window's content change that follows re-applies its sort indicator.
    endResetModel();
}

bool CSymbolsDataModel::RowDiffers(int Row, const CSymbol &Next) const
{
    if (!Next.IsNamed())
        return false;
    const CSymbol &row = *m_rows[size_t(Row)];
    // Compared row by row: a name may stand for two locals.
    return m_locations[size_t(Row)] != Next.GetLocation() || row.GetName() != Next.GetName();
}

bool CSymbolsDataModel::RowsDiffer(const QSymbolList &Symbols) const
{
    const int n = std::min(GetRowCount(), int(Symbols.size()));
    for (int i = 0; i < n; ++i)
        if (RowDiffers(i, Symbols.at(i)))
            return true;
    return false;
}

bool CSymbolsDataModel::SetSymbols(const QSymbolList &Symbols)
{
    m_nameCache.clear();
    if (!RowsDiffer(Symbols))
        return false;
    // A replaced row drops its children, which indexes of the views may
    // still point to: the reset tells every view before they go.
    beginResetModel();
    const int n = std::min(GetRowCount(), int(Symbols.size()));
    for (int i = 0; i < n; ++i) {
        const CSymbol &next = Symbols.at(i);
        if (!RowDiffers(i, next))
            continue;
        m_locations[size_t(i)] = next.GetLocation();
        CSymbol &row = *m_rows[size_t(i)];
        m_rowsById.remove(row.GetID(), &row);
        row = next;
        row.Index = i;
        m_rowsById.insert(row.GetID(), &row);
    }
    endResetModel();
    return true;
}

bool CSymbolsDataModel::RemoveRow(int Row)
{
    if (Row < 0 || Row >= GetRowCount())
        return false;
    beginResetModel();
    m_nameCache.clear();
    m_rowsById.remove(m_rows[size_t(Row)]->GetID(), m_rows[size_t(Row)].get());
    m_rows.erase(m_rows.begin() + Row);
    m_locations.erase(m_locations.begin() + Row);
    // Each row's stored number stays its position: parent() answers with it.
    for (int i = Row; i < GetRowCount(); ++i)
        m_rows[size_t(i)]->Index = i;
    endResetModel();
    return true;
}

void CSymbolsDataModel::ClearValues()
{
    for (const auto &row : m_rows)
        row->InvalidateValues();
}

void CSymbolsDataModel::ResetCaches()
{
    m_rowsById.clear();
    m_nameCache.clear();
}

void CSymbolsDataModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_locations.clear();
    ResetCaches();
    endResetModel();
}
