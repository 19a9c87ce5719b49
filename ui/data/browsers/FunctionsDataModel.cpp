// CFunctionsDataModel: building the function rows, their cells and the breakpoint marks.
#include "FunctionsDataModel.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/SortFilter.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHash>
#include <QThreadPool>

#include <algorithm>

namespace {

const char *const kHeaders[CFunctionsDataModel::COL_COUNT] = {"Name", "Address", "Size", "#Insts", "Class", "Source"};

bool IsNullLoc(const CSrcLoc &loc)
{
    return loc.File == 0xFFFFFFFFu || (loc.File == 0 && loc.Line == 0 && loc.Column == 0);
}

// The row in the tree whose symbol is sym, depth first in row order.
FUNC_ITEM *FindBySymbol(const std::vector<std::unique_ptr<FUNC_ITEM>> &items, ELF_SYM_HANDLE sym)
{
    for (const auto &item : items) {
        if (item->Symbol == sym)
            return item.get();
        if (FUNC_ITEM *found = FindBySymbol(item->Expansions, sym))
            return found;
    }
    return nullptr;
}

template <typename Text>
std::vector<U32> RankRowTexts(const std::vector<std::unique_ptr<FUNC_ITEM>> &items, Text text)
{
    std::vector<QString> texts;
    texts.reserve(items.size());
    for (const auto &item : items)
        texts.push_back(text(*item));
    const std::vector<int> ranks = RankTexts(texts);
    return std::vector<U32>(ranks.begin(), ranks.end());
}

} // namespace

CFunctionsDataModel::CFunctionsDataModel(CModelViewWindow *pWindow)
    : CTableModel(pWindow)
{
    setObjectName(QStringLiteral("FunctionsDataModel"));
}

CFunctionsDataModel::~CFunctionsDataModel() = default;

FUNC_ITEM *CFunctionsDataModel::GetItem(const QModelIndex &Index)
{
    return Index.isValid() ? static_cast<FUNC_ITEM *>(Index.internalPointer()) : nullptr;
}

const FUNC_ITEM *CFunctionsDataModel::TopLevelItem(int Row) const
{
    return Row >= 0 && Row < int(m_items.size()) ? m_items[size_t(Row)].get() : nullptr;
}

bool CFunctionsDataModel::HasExpansions() const
{
    return std::any_of(m_sortRows.begin(), m_sortRows.end(), [](const FUNC_SORT_ROW &r) { return r.HasExpansions; });
}

QModelIndex CFunctionsDataModel::index(int Row, int Column, const QModelIndex &Parent) const
{
    if (Row < 0 || Column < 0 || Column >= COL_COUNT)
        return QModelIndex();
    if (!Parent.isValid())
        return Row < int(m_items.size()) ? createIndex(Row, Column, m_items[size_t(Row)].get()) : QModelIndex();
    const FUNC_ITEM *parent = GetItem(Parent);
    if (!parent || parent->Parent || Row >= int(parent->Expansions.size()))
        return QModelIndex();
    return createIndex(Row, Column, parent->Expansions[size_t(Row)].get());
}

QModelIndex CFunctionsDataModel::parent(const QModelIndex &Index) const
{
    const FUNC_ITEM *item = GetItem(Index);
    if (!item || !item->Parent)
        return QModelIndex();
    return createIndex(item->Parent->Row, 0, item->Parent);
}

int CFunctionsDataModel::rowCount(const QModelIndex &Parent) const
{
    if (!Parent.isValid())
        return int(m_items.size());
    const FUNC_ITEM *item = GetItem(Parent);
    return item && !item->Parent && Parent.column() == 0 ? int(item->Expansions.size()) : 0;
}

int CFunctionsDataModel::columnCount(const QModelIndex &) const
{
    return COL_COUNT;
}

const FUNC_SORT_ROW *CFunctionsDataModel::SortRow(const QModelIndex &Index) const
{
    // Told apart from an expansion by its pointer alone, without reading the row.
    const size_t row = size_t(Index.row());
    return Index.isValid() && row < m_items.size() && m_items[row].get() == Index.internalPointer() ? &m_sortRows[row]
                                                                                                    : nullptr;
}

bool CFunctionsDataModel::hasChildren(const QModelIndex &Parent) const
{
    if (!Parent.isValid())
        return true;
    if (const FUNC_SORT_ROW *row = SortRow(Parent))
        return row->HasExpansions;
    const FUNC_ITEM *item = GetItem(Parent);
    return item && !item->Parent && !item->Expansions.empty();
}

bool CFunctionsDataModel::NeverHasChildren(const QModelIndex &Index) const
{
    if (const FUNC_SORT_ROW *row = SortRow(Index))
        return !row->HasExpansions;
    return GetItem(Index) != nullptr;   // an expansion row
}

QVariant CFunctionsDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    return TitledHeaderData(kHeaders, COL_COUNT, Section, Orientation, Role);
}

QString CFunctionsDataModel::NameText(const FUNC_ITEM &item, bool PrependClassName)
{
    QString name = PrependClassName && !item.Class.isEmpty() ? item.Class + QStringLiteral("::") + item.Name : item.Name;
    return item.IsInlined ? QStringLiteral("inlined in:  ") + name : name;
}

QString CFunctionsDataModel::GetNameText(const FUNC_ITEM &item) const
{
    return NameText(item, m_prependClassNames);
}

QPixmap CFunctionsDataModel::LetterIcon() const
{
    ITEM_ICON_INFO info;
    const QFontMetrics metrics(GetFont(FONT_ITEM_NAME));
    info.PixelSize = metrics.height();
    info.Color = qRgb(0, 0, 0);
    info.Style = ITEM_ICON_ITALIC | ITEM_ICON_ANTIALIASED;
    return GetLetterIcon('f', info, false);
}

QVariant CFunctionsDataModel::data(const QModelIndex &Index, int Role) const
{
    const FUNC_ITEM *item = GetItem(Index);
    if (!item)
        return Role == Qt::DisplayRole ? QVariant(QString()) : CTableModel::data(Index, Role);
    const int col = Index.column();
    switch (Role) {
    case Qt::DisplayRole:
        switch (col) {
        case COL_NAME: return GetNameText(*item);
        case COL_ADDRESS: return item->Size ? Util::FormatHex(item->Addr, 8, false, true) : QString();
        case COL_SIZE: return Util::FormatDec(item->Size, true);
        case COL_INSTS: return Util::FormatDec(InstCount(*item), true);
        case COL_CLASS: return item->Class;
        case COL_SOURCE: return item->SrcText;
        default: return QString();
        }
    case Qt::DecorationRole:
        if (col != COL_NAME)
            break;
        if (item->HasBP)
            return GetIcon(QStringLiteral("breakpoint-small.png"));
        if (item->Parent)
            return GetIcon(QStringLiteral("edit-vertical-alignment.png"));
        return LetterIcon();
    case ROLE_RAW_VALUE:
        switch (col) {
        case COL_ADDRESS: return QVariant::fromValue<qint64>(item->Addr);
        case COL_SIZE: return QVariant::fromValue<qint64>(item->Size);
        case COL_INSTS: return QVariant::fromValue<qint64>(InstCount(*item));
        default: break;
        }
        break;
    case Qt::ToolTipRole:
        return GetItemToolTip(Index);
    case ROLE_TOOLTIP_TITLE_COL:
        return int(COL_NAME);
    default:
        break;
    }
    return CTableModel::data(Index, Role);
}

bool CFunctionsDataModel::GetSortRank(const QModelIndex &Index, I64 *pKey, I64 *pTie) const
{
    // Expansion rows keep the proxy's rules: a few per function, by address.
    const FUNC_SORT_ROW *row = SortRow(Index);
    if (!row)
        return false;
    // The number columns tie on the name text, as the proxy's numeric rule does.
    const I64 name = m_prependClassNames ? row->ScopedNameRank : row->NameRank;
    *pTie = name;
    switch (Index.column()) {
    case COL_NAME: *pKey = name; *pTie = 0; return true;
    case COL_ADDRESS: *pKey = row->Addr; return true;
    case COL_SIZE: *pKey = row->Size; return true;
    case COL_INSTS: *pKey = InstCount(*m_items[size_t(Index.row())]); return true;
    case COL_CLASS: *pKey = row->ClassRank; *pTie = 0; return true;
    case COL_SOURCE: *pKey = row->SrcRank; *pTie = 0; return true;
    default: return false;
    }
}

bool CFunctionsDataModel::GetRelatedStartAddr(const QModelIndex &Index, U32 *pAddr) const
{
    // Expansion rows sort by address in the text columns; everything else by text.
    const FUNC_ITEM *item = GetItem(Index);
    if (!item || !item->Parent)
        return false;
    *pAddr = item->Addr;
    return true;
}

void CFunctionsDataModel::FreeRows(std::vector<std::unique_ptr<FUNC_ITEM>> Items)
{
    constexpr size_t kFreeAside = 4096;
    if (Items.size() < kFreeAside)
        return;
    auto rows = std::make_shared<std::vector<std::unique_ptr<FUNC_ITEM>>>(std::move(Items));
    QThreadPool::globalInstance()->start([rows] { rows->clear(); });
}

void CFunctionsDataModel::Clear()
{
    beginResetModel();
    // Freed when the next program opens.
    FreeRows(std::move(m_items));
    m_items.clear();
    m_sortRows.clear();
    ++m_rowsGeneration;
    endResetModel();
}

std::unique_ptr<FUNC_ITEM> CFunctionsDataModel::MakeItem(ELF_SYM_HANDLE sym)
{
    auto item = std::make_unique<FUNC_ITEM>();
    item->Symbol = sym;
    item->IsInlined = ElfApi::GetSymType(sym) == TAG_INLINED;
    const CAddrRange range = ElfApi::GetSymAddrRange(sym);
    if (item->IsInlined && range.Size == 0) {
        auto empty = std::make_unique<FUNC_ITEM>();
        empty->IsInlined = 1;
        return empty;
    }
    item->Name = ElfApi::GetSymName(item->IsInlined ? ElfApi::GetEnclosingFunc(sym) : sym, ElfApi::SYM_NAME_PLAIN);
    item->Addr = range.Start;
    item->Size = range.Size;
    if (item->IsInlined) {
        item->SrcLoc = ElfApi::GetSymCallSrcLoc(sym);
        if (IsNullLoc(item->SrcLoc) && ElfApi::HasSrcLocAtAddr(item->Addr))
            item->SrcLoc = ElfApi::GetLastSrcLocAtAddr(item->Addr);
    } else {
        item->SrcLoc = ElfApi::GetSymDeclSrcLoc(sym);
        if (IsNullLoc(item->SrcLoc)) {
            const QList<CSrcLoc> locs = ElfApi::GetSrcLocsAtAddr(item->Addr);
            item->SrcLoc = locs.isEmpty() ? CSrcLoc() : locs.first();
        }
    }
    if (!IsNullLoc(item->SrcLoc)) {
        // The database itself rather than the source location's services,
        // which the GUI thread may replace while this runs on another.
        const QString path = ElfApi::GetSrcFilePath(item->SrcLoc.File);
        item->SrcFileName = GetFileName(path);
        if (!path.isEmpty())
            item->SrcText = item->SrcFileName + QLatin1Char(':') + QString::number(item->SrcLoc.Line);
    }
    for (ELF_SYM_HANDLE e : ElfApi::GetInlineExpansions(sym)) {
        std::unique_ptr<FUNC_ITEM> child = MakeItem(e);
        bool duplicate = false;
        for (const auto &have : item->Expansions)
            duplicate = duplicate || have->Symbol == child->Symbol
                        || (have->Addr == child->Addr && have->Size == child->Size);
        if (duplicate || child->Size == 0 || child->Addr == 0)
            continue;
        child->Row = int(item->Expansions.size());
        item->Expansions.push_back(std::move(child));
    }
    item->CountsFirstExpansion = !item->Expansions.empty();
    ElfApi::RunLocked([&] {
        for (ELF_SYM_HANDLE a : ElfApi::GetSymAncestors(sym)) {
            const int tag = ElfApi::GetSymType(a);
            if (tag == TAG_STRUCT || tag == TAG_CLASS || tag == TAG_ENUM || tag == TAG_UNION) {
                item->Class = ElfApi::GetSymName(a, ElfApi::SYM_NAME_PLAIN);
                break;
            }
        }
    });
    return item;
}

void CFunctionsDataModel::Build()
{
    SetRows(ReadRows([] { return false; }));
    // Built now: counted now too.
    for (const auto &item : m_items) {
        for (const auto &e : item->Expansions)
            (void)InstCount(*e);
        (void)InstCount(*item);
    }
}

FUNC_ROWS CFunctionsDataModel::ReadRows(const std::function<bool()> &Stale)
{
    FUNC_ROWS rows;
    QSymList funcs;
    bool stale = false;
    // No program, or one still loading (which holds the lock until its
    // tables are built): no rows, and no wait.
    if (!ElfApi::IsProgramLoaded()) {
        rows.Complete = !Stale();
        return rows;
    }
    ElfApi::RunLocked([&] {
        stale = Stale();
        if (!stale) {
            funcs = ElfApi::GetFuncs();
            ElfApi::ReserveSymCaches(funcs.size());
        }
    });
    std::vector<std::unique_ptr<FUNC_ITEM>> &items = rows.Items;
    items.reserve(size_t(funcs.size()));
    // The first row of each name, where copies of one inline function (one
    // per compilation unit) gather their expansions into one row. Sized at
    // once: grown while a locked step runs, it held the lock for a copy of
    // every name so far.
    QHash<QString, FUNC_ITEM *> firstByName;
    firstByName.reserve(funcs.size());
    const auto addRow = [&](ELF_SYM_HANDLE h) {
        if (ElfApi::GetSymName(h, ElfApi::SYM_NAME_PLAIN).trimmed().isEmpty())
            return;
        std::unique_ptr<FUNC_ITEM> item = MakeItem(h);
        FUNC_ITEM *&first = firstByName[item->Name];
        if (first && !item->Expansions.empty()) {
            for (auto &e : item->Expansions) {
                e->Row = int(first->Expansions.size());
                first->Expansions.push_back(std::move(e));
            }
            return;
        }
        if (!first)
            first = item.get();
        item->Row = int(items.size());
        items.push_back(std::move(item));
    };
    // Short locked steps: the GUI thread's own queries wait one step at most.
    // A step ends by the time it took, not by a count of functions, whose
    // cost varies with their inline expansions.
    constexpr qint64 kStepNs = 3000000;
    QElapsedTimer held;
    for (qsizetype next = 0; next < funcs.size() && !stale;) {
        // The mutex is not fair: taken again at once, it would starve a GUI
        // thread woken to take it for the whole build. The pause between
        // steps lets the waiter in and lasts while its queries go on.
        if (next > 0)
            ElfApi::YieldToGuiThread();
        ElfApi::RunLocked([&] {
            if ((stale = Stale()))
                return;
            held.start();
            do {
                addRow(funcs.at(next++));
            } while (next < funcs.size() && held.nsecsElapsed() < kStepNs && !ElfApi::GuiThreadWaitsForLock());
        });
    }
    if (stale || Stale())
        return FUNC_ROWS();
    RankRows(items);
    // In name order: the usual sort then finds the rows nearly in place, and
    // equal names keep the database's order.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a->NameRank < b->NameRank; });
    for (size_t row = 0; row < items.size(); ++row) {
        items[row]->Row = int(row);
        for (const auto &e : items[row]->Expansions)
            e->Parent = items[row].get();
    }
    rows.SortRows = MakeSortRows(items);
    rows.Complete = true;
    return rows;
}

// The number columns need no ranks: they compare the rows' own values.
void CFunctionsDataModel::RankRows(const std::vector<std::unique_ptr<FUNC_ITEM>> &Items)
{
    const std::vector<U32> names = RankRowTexts(Items, [](const FUNC_ITEM &i) { return NameText(i, false); });
    const bool classes = std::any_of(Items.begin(), Items.end(), [](const auto &i) { return !i->Class.isEmpty(); });
    const std::vector<U32> scoped = classes ? RankRowTexts(Items, [](const FUNC_ITEM &i) { return NameText(i, true); }) : names;
    const std::vector<U32> classRanks = RankRowTexts(Items, [](const FUNC_ITEM &i) { return i.Class; });
    const std::vector<U32> srcs = RankRowTexts(Items, [](const FUNC_ITEM &i) { return i.SrcText; });
    for (size_t i = 0; i < Items.size(); ++i) {
        Items[i]->NameRank = names[i];
        Items[i]->ScopedNameRank = scoped[i];
        Items[i]->ClassRank = classRanks[i];
        Items[i]->SrcRank = srcs[i];
    }
}

I32 CFunctionsDataModel::InstCount(const FUNC_ITEM &Item) const
{
    // Not while another program loads: the database would hold the GUI thread until it is done.
    if (Item.InstCount < 0 && ElfApi::GetLoadRequestCount() == m_loadRequests) {
        Item.InstCount = Item.CountsFirstExpansion ? InstCount(*Item.Expansions.front())
                                                   : I32(qMax<I64>(0, ElfApi::GetFuncInstCount(Item.Symbol)));
    }
    return qMax(0, Item.InstCount);
}

std::vector<FUNC_SORT_ROW> CFunctionsDataModel::MakeSortRows(const std::vector<std::unique_ptr<FUNC_ITEM>> &Items)
{
    std::vector<FUNC_SORT_ROW> rows;
    rows.reserve(Items.size());
    for (const auto &item : Items)
        rows.push_back({item->NameRank, item->ScopedNameRank, item->ClassRank, item->SrcRank, item->Addr, item->Size,
                        !item->Expansions.empty()});
    return rows;
}

void CFunctionsDataModel::SetRows(FUNC_ROWS Rows)
{
    // Marked before the reset: a change notice over every row afterwards
    // would make the proxy check the order of each.
    MarkBreakpoints(Rows.Items, true);
    if (Rows.SortRows.size() != Rows.Items.size())
        Rows.SortRows = MakeSortRows(Rows.Items);
    beginResetModel();
    m_items = std::move(Rows.Items);
    m_sortRows = std::move(Rows.SortRows);
    m_loadRequests = ElfApi::GetLoadRequestCount();
    ++m_rowsGeneration;
    endResetModel();
}

void CFunctionsDataModel::UpdateBreakpointMarks()
{
    std::vector<const FUNC_ITEM *> marked;
    const auto collect = [&marked](const FUNC_ITEM &item) {
        if (item.HasBP)
            marked.push_back(&item);
    };
    for (const auto &item : m_items) {
        collect(*item);
        for (const auto &e : item->Expansions)
            collect(*e);
    }
    MarkBreakpoints(m_items, false);
    for (const auto &item : m_items) {
        collect(*item);
        for (const auto &e : item->Expansions)
            collect(*e);
    }
    // Only the marks that came or went: a notice over every row of a large
    // program would make the view and the proxy walk all of them.
    std::sort(marked.begin(), marked.end());
    for (size_t i = 0; i < marked.size(); ++i) {
        const bool kept = (i > 0 && marked[i - 1] == marked[i]) || (i + 1 < marked.size() && marked[i + 1] == marked[i]);
        if (kept)
            continue;
        const FUNC_ITEM *item = marked[i];
        const QModelIndex index = createIndex(item->Row, COL_NAME, const_cast<FUNC_ITEM *>(item));
        emit dataChanged(index, index, {Qt::DecorationRole});
    }
}

void CFunctionsDataModel::MarkBreakpoints(const std::vector<std::unique_ptr<FUNC_ITEM>> &items, bool Fresh)
{
    for (size_t i = 0; !Fresh && i < items.size(); ++i) {
        items[i]->HasBP = 0;
        for (const auto &e : items[i]->Expansions)
            e->HasBP = 0;
    }
    if (CDevice *dev = DEVEVENT_GetDevice()) {
        std::vector<BP> bps(DEVICE_NUM_BPS);
        bps.resize(size_t(qMax(0, dev->GetBreakpoints(bps.data()))));
        for (const BP &bp : bps) {
            if (bp.address == 0 || bp.state != BP_STATE_ON)
                continue;
            FUNC_ITEM *item = FindBySymbol(items, ElfApi::GetFuncAtAddr(bp.address, false));
            if (!item)
                continue;
            item->HasBP = 1;
            if (item->Parent)
                item->Parent->HasBP = 1;
        }
    }
}
