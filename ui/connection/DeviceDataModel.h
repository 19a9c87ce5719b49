// CDeviceDataModel: the probe library's device table as a six-column model with a filter row.
#pragma once

#include "foundation/Types.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QStringList>

// Row 0 is the filter row (its cells show the column filters, "*" for none);
// row r >= 1 is the visible device at position r - 1. Every index carries
// its device index as internal id (0 for the filter row). The device texts
// live in caches shared by all instances and filled lazily from the probe
// library, which is thread-safe and needs no open probe; a new model (its
// Reload) empties them. Thread: GUI. Owner: the device selection dialog.
class CDeviceDataModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum { COL_MANUFACTURER, COL_DEVICE, COL_CORE, COL_NUM_CORES, COL_FLASH, COL_RAM, COLUMN_COUNT };

    explicit CDeviceDataModel(QWidget *owner);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Each stores its list, rebuilds the visible devices and resets the model.
    void SetCoreFamilies(const QList<int> &families);
    void SetCoreIds(const QList<int> &coreIds);
    void SetDevices(const QList<int> &devices);
    // Empties lists, filters, the selection and every shared cache.
    void Reload();
    void ClearColumnWidths();

    void SetSelectedDevice(int device);
    int GetSelectedDevice() const { return m_selectedDevice; }
    int GetVisibleCount() const { return int(m_visibleDevices.size()); }
    // Index (row, 0) of a visible device; invalid when it is not visible.
    QModelIndex GetDeviceIndex(int device) const;
    // "*" when the column has no filter or an empty one.
    QString GetFilterText(int column) const;
    void StoreFilterText(int column, const QString &text) { m_filters[column] = text; }
    // The display text of a device row's cell.
    QString GetCellText(int device, int column) const;

    // Lookups by device index; each loads the device first when needed.
    static QString GetDeviceName(int device);
    static QString GetManufacturer(int device);
    static int GetCoreId(int device);
    static U32 GetFlashSize(int device);
    static U32 GetRAMSize(int device);
    // From the cache only: core names are cached when a device is loaded.
    static QString GetCoreName(int coreId);
    // The lowest loaded device index with exactly this name; -1 when none.
    static int FindDevice(const QString &name);

    // The choices of the Manufacturer and Core filter editors.
    QStringList GetManufacturerList() const;
    QStringList GetCoreNameList() const;
    int GetColumnWidth(int column) const;

    // "1 MB" for 1,048,576 and for 1,024,000 bytes, "999 KB" for 1,023,999:
    // the step from KB to MB is 1000 KB. The size is read as signed 32 bits.
    static QString FormatMemSize(I32 bytes);
    // A star at the start: suffix; else a star at the end: prefix; else a
    // substring. Without regard to case; other stars are plain characters.
    static bool MatchWildcard(const QString &text, const QString &pattern);
    // Sorted by lower-case form; texts equal but for case appear once.
    static QStringList SortTextsNoCase(const QStringList &texts);

private:
    static void LoadDeviceInfo(int device);
    void UpdateVisibleDevices();
    QStringList ChoicesOf(bool manufacturers) const;

    QList<int> m_allDevices;
    QList<int> m_visibleDevices;
    QList<int> m_coreFamilies;
    QList<int> m_coreIds;
    QWidget *m_owner = nullptr;
    int m_selectedDevice = -1;
    QMap<int, QString> m_filters;
};
