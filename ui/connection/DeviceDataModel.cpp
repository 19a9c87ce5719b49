// CDeviceDataModel: the probe library's device table as a six-column model with a filter row.
#include "ui/connection/DeviceDataModel.h"

#include "platform/vexlo/Vexlo.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPalette>
#include <QSize>
#include <QWidget>

#include <cstring>

namespace {

// Serves the probe library's device records to views as table cells, with row 0 reserved for the
// column filters. A getter that misses its cache calls LoadDeviceInfo, which fills the per-device
// caches from one record, so later lookups for that device need no library call. The setters store
// a list, recompute the visible devices and reset the model; index then gives each cell its device
// index, from which data works. The caches are one object for the whole process, so emptying them
// through one model empties them for all.
constexpr int kAlignLeftVCenter = Qt::AlignLeft | Qt::AlignVCenter;

// Texts stored once each, with a position per key (device index or core id).
struct TextTable {
    QStringList texts;
    QHash<int, int> positionOf;

    // The first text filed for a key stays. Keys with equal texts share a position: filing 0 and 1
    // with the same text into an empty table leaves one entry, at position 0 for both. Empty texts
    // are filed as well, so a device without a name still counts as loaded.
    void File(int key, const QString &text)
    {
        if (positionOf.contains(key))
            return;
        int pos = texts.indexOf(text);
        if (pos < 0) {
            texts << text;
            pos = int(texts.size()) - 1;
        }
        positionOf.insert(key, pos);
    }
    QString Text(int key) const
    {
        const auto it = positionOf.constFind(key);
        return it == positionOf.constEnd() ? QString() : texts.value(*it);
    }
    void Clear()
    {
        texts.clear();
        positionOf.clear();
    }
};

// Shared by every model of the process: the device table is read from the
// probe library once per dialog run, not once per model instance.
struct DeviceCaches {
    TextTable names, manufacturers, coreNames;
    QHash<int, int> coreOf;
    QHash<int, U32> flashSize, ramSize;
    QHash<int, int> columnWidths;

    void Clear()
    {
        names.Clear();
        manufacturers.Clear();
        coreNames.Clear();
        coreOf.clear();
        flashSize.clear();
        ramSize.clear();
        columnWidths.clear();
    }
};

DeviceCaches &Caches()
{
    static DeviceCaches caches;
    return caches;
}

QString LibraryText(const char *text)
{
    // The library owns the text; it is copied at once. 256 bytes bound a
    // text that lacks its NUL.
    return text ? QString::fromLatin1(text, int(strnlen(text, 256))) : QString();
}

} // namespace

CDeviceDataModel::CDeviceDataModel(QWidget *owner) : QAbstractItemModel(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("DeviceDataModel"));
    Reload();
}

void CDeviceDataModel::LoadDeviceInfo(int device)
{
    // The record is zeroed: an index the library does not fill reads as an
    // empty device of core 0, which the core-name call still names.
    alignas(8) unsigned char record[1368] = {};
    static_assert(sizeof record == sizeof(VEXLOARM_DEVICE_INFO), "record size");
    const U32 size = sizeof record;
    // The record's first four bytes carry its own size, set before the library is asked to fill
    // it.
    memcpy(record, &size, 4);
    auto *info = reinterpret_cast<VEXLOARM_DEVICE_INFO *>(record);
    if (device >= 0)
        (void)VEXLOARM_DEVICE_GetInfo(device, info);   // the record tells; an unfilled one stays zero
    // The buffer is one byte longer than the length passed, so its last byte stays zero and ends
    // the text.
    char coreName[33] = {};
    VEXLOARM_Core2CoreName(info->Core, coreName, 32);
    DeviceCaches &c = Caches();
    const int coreId = int(info->Core);
    c.names.File(device, LibraryText(info->sName));
    c.manufacturers.File(device, LibraryText(info->sManu));
    c.coreNames.File(coreId, LibraryText(coreName));
    c.coreOf[device] = coreId;
    c.flashSize[device] = info->FlashSize;
    c.ramSize[device] = info->RAMSize;
}

QString CDeviceDataModel::GetDeviceName(int device)
{
    if (!Caches().names.positionOf.contains(device))
        LoadDeviceInfo(device);
    return Caches().names.Text(device);
}

QString CDeviceDataModel::GetManufacturer(int device)
{
    if (!Caches().manufacturers.positionOf.contains(device))
        LoadDeviceInfo(device);
    return Caches().manufacturers.Text(device);
}

int CDeviceDataModel::GetCoreId(int device)
{
    if (!Caches().coreOf.contains(device))
        LoadDeviceInfo(device);
    return Caches().coreOf.value(device);
}

U32 CDeviceDataModel::GetFlashSize(int device)
{
    if (!Caches().flashSize.contains(device))
        LoadDeviceInfo(device);
    return Caches().flashSize.value(device);
}

U32 CDeviceDataModel::GetRAMSize(int device)
{
    if (!Caches().ramSize.contains(device))
        LoadDeviceInfo(device);
    return Caches().ramSize.value(device);
}

QString CDeviceDataModel::GetCoreName(int coreId)
{
    return Caches().coreNames.Text(coreId);
}

// Searches just the devices loaded so far, comparing names exactly, case included, so a search has
// to follow the loading of the devices. The hash has no order, so the whole of it is scanned for
// the smallest key: a name held by devices 12 and 5 gives 5.
int CDeviceDataModel::FindDevice(const QString &name)
{
    const TextTable &names = Caches().names;
    const int pos = names.texts.indexOf(name);
    if (pos < 0)
        return -1;
    int lowest = -1;
    for (auto it = names.positionOf.constBegin(); it != names.positionOf.constEnd(); ++it)
        if (it.value() == pos && (lowest < 0 || it.key() < lowest))
            lowest = it.key();
    return lowest;
}

// Both divisions drop the remainder: 524,288 bytes are 512 KB and stay in KB, 2,097,152 bytes are
// 2048 KB and become 2 MB, and 1000 bytes read 0 KB.
QString CDeviceDataModel::FormatMemSize(I32 bytes)
{
    const I32 kb = bytes / 1024, mb = kb / 1000;
    return mb != 0 ? QStringLiteral("%1 MB").arg(mb) : QStringLiteral("%1 KB").arg(kb);
}

// The leading star is tested first, so in "*F4*" the last star is a plain character and the text
// must end in "F4*". A lone "*" leaves an empty suffix, which every text has.
bool CDeviceDataModel::MatchWildcard(const QString &text, const QString &pattern)
{
    if (pattern.startsWith(QLatin1Char('*')))
        return text.endsWith(pattern.mid(1), Qt::CaseInsensitive);
    if (pattern.endsWith(QLatin1Char('*')))
        return text.startsWith(pattern.left(pattern.size() - 1), Qt::CaseInsensitive);
    return text.contains(pattern, Qt::CaseInsensitive);
}

// The map's keys are the lower-case forms, which gives both the order and the check for
// duplicates. The first spelling met is kept: Beta, alpha, beta becomes alpha, Beta.
QStringList CDeviceDataModel::SortTextsNoCase(const QStringList &texts)
{
    QMap<QString, QString> byLower;
    for (const QString &t : texts)
        if (!byLower.contains(t.toLower()))
            byLower.insert(t.toLower(), t);
    return byLower.values();
}

QModelIndex CDeviceDataModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= COLUMN_COUNT)
        return QModelIndex();
    // Row 1 is position 0 of the visible list. The filter row's id 0 is also a real device index,
    // so the row must be checked before the id is used.
    return createIndex(row, column, quintptr(row == 0 ? 0 : m_visibleDevices[row - 1]));
}

QModelIndex CDeviceDataModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int CDeviceDataModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visibleDevices.size()) + 1;
}

int CDeviceDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

// The proxy matches its filters against these texts, so a change of wording here changes what a
// filter finds. In the core cell GetCoreId runs first and loads the device, without which
// GetCoreName could find no name.
QString CDeviceDataModel::GetCellText(int device, int column) const
{
    switch (column) {
    case COL_MANUFACTURER: return GetManufacturer(device);
    case COL_DEVICE: return GetDeviceName(device);
    case COL_CORE: return GetCoreName(GetCoreId(device));
    case COL_NUM_CORES: return QStringLiteral("1");
    case COL_FLASH: return FormatMemSize(I32(GetFlashSize(device)));
    case COL_RAM: return FormatMemSize(I32(GetRAMSize(device)));
    default: return QString();
    }
}

QVariant CDeviceDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= COLUMN_COUNT)
        return QVariant();
    const bool filterRow = index.row() == 0;
    const int device = filterRow ? 0 : int(index.internalId());
    const bool selected = !filterRow && device == m_selectedDevice;
    switch (role) {
    case Qt::DisplayRole:
        if (filterRow)
            return GetFilterText(index.column());
        return index.column() == COL_NUM_CORES ? QVariant(1) : QVariant(GetCellText(device, index.column()));
    case Qt::EditRole: return filterRow ? QVariant(GetFilterText(index.column())) : QVariant();
    case Qt::ToolTipRole: return filterRow ? QVariant(QString()) : data(index, Qt::DisplayRole).toString();
    case Qt::TextAlignmentRole: return kAlignLeftVCenter;
    case Qt::BackgroundRole: return selected ? QVariant(QApplication::palette().color(QPalette::Highlight)) : QVariant();
    case Qt::ForegroundRole:
        if (filterRow)
            return QVariant();
        return QApplication::palette().color(selected ? QPalette::HighlightedText : QPalette::Text);
    case Qt::SizeHintRole: return QSize(GetColumnWidth(index.column()), 0);
    default: return QVariant();
    }
}

QVariant CDeviceDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const kHeaders[COLUMN_COUNT] = {"Manufacturer", "Device", "Core", "NumCores", "Flash Size",
                                                       "RAM Size"};
    if (role == Qt::DisplayRole)
        return orientation == Qt::Horizontal && section >= 0 && section < COLUMN_COUNT ? QVariant(QString::fromLatin1(kHeaders[section]))
                                                                                     : QVariant();
    if (role == Qt::TextAlignmentRole)
        return kAlignLeftVCenter;
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return QVariant();
}

Qt::ItemFlags CDeviceDataModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Device rows are not selectable: the chosen device is drawn through the
    // background and foreground roles.
    return index.row() == 0 ? Qt::ItemIsEditable | Qt::ItemIsEnabled : Qt::ItemIsEnabled;
}

void CDeviceDataModel::SetCoreFamilies(const QList<int> &families)
{
    m_coreFamilies = families;
    UpdateVisibleDevices();
    beginResetModel();
    endResetModel();
}

void CDeviceDataModel::SetCoreIds(const QList<int> &coreIds)
{
    m_coreIds = coreIds;
    UpdateVisibleDevices();
    beginResetModel();
    endResetModel();
}

void CDeviceDataModel::SetDevices(const QList<int> &devices)
{
    m_allDevices = devices;
    UpdateVisibleDevices();
    beginResetModel();
    endResetModel();
}

// Leaves just the filter row, so the device list has to be set again before a device shows. Later
// lookups read the library anew.
void CDeviceDataModel::Reload()
{
    beginResetModel();
    m_selectedDevice = -1;
    m_allDevices.clear();
    m_visibleDevices.clear();
    m_coreFamilies.clear();
    Caches().Clear();
    m_filters.clear();
    endResetModel();
}

// Needed after a font change, since widths are measured once and then kept. The reset also drops
// the current index of attached views.
void CDeviceDataModel::ClearColumnWidths()
{
    beginResetModel();
    Caches().columnWidths.clear();
    endResetModel();
}

void CDeviceDataModel::UpdateVisibleDevices()
{
    // Without families every device shows; a list of core ids alone (not a
    // case the dialog makes) filters by the ids.
    m_visibleDevices.clear();
    for (int device : std::as_const(m_allDevices)) {
        // Without any core restriction the id is not needed, and skipping GetCoreId spares a
        // library read for each device.
        const int coreId = (m_coreFamilies.isEmpty() && m_coreIds.isEmpty()) ? 0 : GetCoreId(device);
        // The family is the top byte of the core id: 0x0E0000FF shifted by 24 gives 14. The cast
        // to unsigned keeps an id with its highest bit set from turning into a negative family, as
        // 0xF0000000 gives 240 and not -16.
        if (!m_coreFamilies.isEmpty() && !m_coreFamilies.contains(int(U32(coreId) >> 24)))
            continue;
        if (!m_coreIds.isEmpty() && !m_coreIds.contains(coreId))
            continue;
        m_visibleDevices << device;
    }
}

// Signals the whole table as changed, because the highlight moves off one row and onto another and
// neither row is looked up. The value -1 stands for no selection.
void CDeviceDataModel::SetSelectedDevice(int device)
{
    m_selectedDevice = device;
    emit dataChanged(index(0, 0), index(rowCount() - 1, COLUMN_COUNT - 1));
}

QModelIndex CDeviceDataModel::GetDeviceIndex(int device) const
{
    const int pos = int(m_visibleDevices.indexOf(device));
    return pos < 0 ? QModelIndex() : index(pos + 1, 0);
}

QString CDeviceDataModel::GetFilterText(int column) const
{
    const QString text = m_filters.value(column);
    return text.isEmpty() ? QStringLiteral("*") : text;
}

// With families set, the choices come from the visible devices. That list depends on the core
// lists and not on the filter texts, so the choices do not shrink while the user filters. Without
// families they are all cached texts in loading order.
QStringList CDeviceDataModel::ChoicesOf(bool manufacturers) const
{
    if (m_coreFamilies.isEmpty())
        return manufacturers ? Caches().manufacturers.texts : Caches().coreNames.texts;
    QStringList values;
    for (int device : std::as_const(m_visibleDevices)) {
        const int coreId = GetCoreId(device);
        if (!m_coreFamilies.contains(int(U32(coreId) >> 24)))
            continue;
        values << (manufacturers ? GetManufacturer(device) : GetCoreName(coreId));
    }
    return SortTextsNoCase(values);
}

QStringList CDeviceDataModel::GetManufacturerList() const
{
    return ChoicesOf(true);
}

QStringList CDeviceDataModel::GetCoreNameList() const
{
    return ChoicesOf(false);
}

// Measures a column once and keeps the result for all models, so the font of the first owner to
// ask counts until the widths are cleared.
int CDeviceDataModel::GetColumnWidth(int column) const
{
    QHash<int, int> &widths = Caches().columnWidths;
    const auto it = widths.constFind(column);
    if (it != widths.constEnd())
        return *it;
    // Sample texts of the widest names the columns usually hold.
    auto width = [this](const char *text) {
        const QString t = QString::fromLatin1(text);
        return m_owner ? QFontMetrics(m_owner->font()).horizontalAdvance(t) : 8 * int(t.size());
    };
    int w = 70;
    if (column == COL_MANUFACTURER)
        w = width("Energy Micro_") + 18;
    else if (column == COL_DEVICE)
        w = width("STM32L152VC-A (allow opt. bytes)_");
    else if (column == COL_CORE)
        w = width("PowerPC (Nexus)____") + 18;
    widths.insert(column, w);
    return w;
}
