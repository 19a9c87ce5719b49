// Table window tests' window of target words: the tree, the reads through the data provider and the window's columns.
#include "tests/support/TargetWordsWindow.h"

#include "debuginfo/ElfApi.h"
#include "device/DeviceDataProvider.h"
#include "ui/framework/TreeView.h"

#include <QTimer>

namespace TestSupport {

namespace {

// Shows 32-bit words of the target's memory in a tree and reads them through the data provider.
// Nodes live in one map whose key is also the index's internal id: a small id for each of the two
// groups, the address itself for a word. UpdateItem requests the four bytes of a word,
// OnDeviceReadMemDone stores them by address and signals the change, and data() formats the stored
// value, so a value cell is empty until its read has come back.
constexpr U32 kFlashBase = 0x08000000;
constexpr U32 kRamBase = 0x20000000;

// Gives 0 when the program has no g_counter. The row then has an id that is not above ID_RAM, so
// it is treated as no word and is not read.
U32 CounterAddr()
{
    for (ELF_SYM_HANDLE sym : ElfApi::GetGlobalVars())
        if (ElfApi::GetSymName(sym) == QLatin1String("g_counter"))
            return U32(ElfApi::GetSymAddr(sym));
    return 0;
}

} // namespace

CTargetWordsModel::CTargetWordsModel(CModelViewWindow *pWindow, U32 counterAddr, int flashWords, int ramWords)
    : CTableModel(pWindow)
{
    m_nodes.insert(ID_FLASH, NODE {ID_FLASH, QStringLiteral("flash"), 0, {}});
    m_nodes.insert(ID_RAM, NODE {ID_RAM, QStringLiteral("ram"), 0, {}});
    m_top = {ID_FLASH, counterAddr, ID_RAM};
    m_nodes.insert(counterAddr, NODE {counterAddr, QStringLiteral("g_counter"), 0, {}});
    const auto addWords = [&](quint64 group, U32 base, int count) {
        for (int k = 0; k < count; ++k) {
            const U32 addr = base + U32(k) * 4;
            // An address has one node, so IndexOfId has one answer. g_counter is inserted before
            // the groups and keeps its top-level row: at 0x20000008 it makes the ram group go from
            // [1] to [3].
            if (m_nodes.contains(addr))
                continue;
            m_nodes.insert(addr, NODE {addr, QStringLiteral("[%1]").arg(k), group, {}});
            m_nodes[group].children.append(addr);
        }
    };
    addWords(ID_FLASH, kFlashBase, flashWords);
    addWords(ID_RAM, kRamBase, ramWords);
}

const CTargetWordsModel::NODE *CTargetWordsModel::Node(const QModelIndex &index) const
{
    const auto it = m_nodes.constFind(index.internalId());
    // The isValid test is needed beside the lookup: an invalid index has internal id 0, which is a
    // key when g_counter was not found.
    return index.isValid() && it != m_nodes.constEnd() ? &*it : nullptr;
}

QModelIndex CTargetWordsModel::IndexOfId(quint64 id, int col) const
{
    const auto it = m_nodes.constFind(id);
    if (it == m_nodes.constEnd())
        return QModelIndex();
    // Parent 0 stands for the top level, so the row number is then the position in m_top.
    const QList<quint64> &siblings = it->parent ? m_nodes[it->parent].children : m_top;
    return createIndex(int(siblings.indexOf(id)), col, quintptr(id));
}

QModelIndex CTargetWordsModel::IndexOfAddr(U32 addr, int col) const { return IndexOfId(addr, col); }

int CTargetWordsModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_top.size());
    const NODE *node = Node(parent);
    return node && parent.column() == 0 ? int(node->children.size()) : 0;
}

int CTargetWordsModel::columnCount(const QModelIndex &) const { return 3; }

QModelIndex CTargetWordsModel::index(int row, int column, const QModelIndex &parent) const
{
    const QList<quint64> *list = &m_top;
    if (parent.isValid()) {
        const NODE *node = Node(parent);
        if (!node)
            return QModelIndex();
        list = &node->children;
    }
    if (row < 0 || row >= list->size() || column < 0 || column >= 3)
        return QModelIndex();
    return createIndex(row, column, quintptr(list->at(row)));
}

QModelIndex CTargetWordsModel::parent(const QModelIndex &child) const
{
    const NODE *node = Node(child);
    return node && node->parent ? IndexOfId(node->parent, 0) : QModelIndex();
}

bool CTargetWordsModel::hasChildren(const QModelIndex &parent) const { return rowCount(parent) > 0; }

QVariant CTargetWordsModel::data(const QModelIndex &index, int role) const
{
    const NODE *node = Node(index);
    if (!node)
        return QVariant();
    // Ids up to ID_RAM are not words; above it the id is the word's address.
    const bool word = node->id > ID_RAM;
    const U32 addr = U32(node->id);
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return node->name;
        case 1: {
            if (!word || !m_values.contains(addr))
                return QString();
            const U32 v = m_values.value(addr);
            // The value 10 reads "10" in decimal, "0b1010" in binary and "0x0000000a" otherwise.
            switch (GetWindow()->GetItemDisplayFormat(index)) {
            case DISPLAY_FORMAT_DEC:
                return QString::number(v);
            case DISPLAY_FORMAT_BINARY:
                return QStringLiteral("0b") + QString::number(v, 2);
            default:
                return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
            }
        }
        default:
            return word ? QStringLiteral("0x%1").arg(addr, 8, 16, QLatin1Char('0')) : QString();
        }
    }
    if (role == ROLE_RAW_VALUE) {
        // Column 2 answers the address, the other columns the value once it is read. As qint64,
        // values from 0x80000000 up stay positive.
        if (word && index.column() == 2)
            return QVariant::fromValue<qint64>(addr);
        if (word && m_values.contains(addr))
            return QVariant::fromValue<qint64>(m_values.value(addr));
        return QVariant();
    }
    return CTableModel::data(index, role);
}

QVariant CTargetWordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const kTitles[] = {"Name", "Value", "Address"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
        return QString::fromLatin1(kTitles[section]);
    return CTableModel::headerData(section, orientation, role);
}

int CTargetWordsModel::UpdateItem(const QModelIndex &Index)
{
    const NODE *node = Node(Index);
    if (!node || node->id <= ID_RAM)
        return 0;
    const U32 addr = U32(node->id);
    // Counts requests per address, whether the cache or the device answers them.
    reads[addr]++;
    // Set before the request: a cached answer sets state 1 inside RequestMem, and the other order
    // would overwrite it with 2.
    GetWindow()->SetItemState(Index, 2, false);
    // An answer from the cache arrives within this call.
    (void)CDeviceDataProvider::_GetSingleton()->RequestMem(this, addr, 4, 4, 4, 0);
    return 0;
}

void CTargetWordsModel::OnDeviceReadMemDone(U32 addr, U32 nBytes, const U8 *data, const U8 *status)
{
    // One answer may cover several words. Fewer than four bytes at the end are dropped, and
    // addresses without a node are skipped.
    for (U32 offset = 0; offset + 4 <= nBytes; offset += 4) {
        const U32 a = addr + offset;
        const QModelIndex index = IndexOfAddr(a);
        if (!index.isValid() || (status && status[offset]))
            continue;
        // The lowest address holds the lowest byte: 78 56 34 12 gives 0x12345678. It is stored
        // before the signal, so a view that repaints at once gets the new value.
        m_values.insert(a, U32(data[offset]) | U32(data[offset + 1]) << 8 | U32(data[offset + 2]) << 16
                               | U32(data[offset + 3]) << 24);
        GetWindow()->SetItemState(index, 1, false);
        EmitDataChanged(index, index.siblingAtColumn(2));
    }
}

// A failed read changes nothing here: the last value, if there is one, stays in the cell.
void CTargetWordsModel::OnDeviceReadMemFailed(U32, U32) {}

// Forgets the values but keeps the nodes and the read counts; value cells stay empty until their
// words are read again.
void CTargetWordsModel::Reload()
{
    beginResetModel();
    m_values.clear();
    endResetModel();
}

CTargetWordsWindow::CTargetWordsWindow(QWidget *pParent)
    : CModelViewWindow(pParent, QStringLiteral("Watched Data"))
{
    SetFlag(WINDOW_FLAG_FILTER_BAR, true);
    SetView(new CTreeView(true), true);
    // Four flash words end at 0x0800000c; 200 RAM words end at 0x2000031c, less g_counter if it
    // lies among them.
    m_model = new CTargetWordsModel(this, CounterAddr(), 4, 200);
    SetModel(m_model);
    SetColumnFlags(0, COLUMN_FLAG_TEXT);
    SetColumnFlags(1, COLUMN_FLAG_HEX);
    SetColumnFlags(2, COLUMN_FLAG_HEX);
    SetColumnTracksChanges(1, true);
    emit ContentChanged();
}

bool CTargetWordsWindow::IsUpdatePending() const { return updateTimer->isActive(); }

} // namespace TestSupport
