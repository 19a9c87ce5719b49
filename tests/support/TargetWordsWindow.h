// Table window tests' window of target words read through the data provider: groups of flash and RAM words and g_counter.
#pragma once

#include "device/DeviceEventListener.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TableModel.h"

#include <QHash>
#include <QList>
#include <vector>

namespace TestSupport {

// A tree of 32-bit target words as a watch window would show them: the
// groups "flash" (the first words of the vector table, which never change)
// and "ram" (words at the start of RAM), and the program's g_counter at the
// top level. Each word is read through the data provider when the window
// asks for it (pending, then answered), its text follows the item's display
// format, and its raw value feeds the change levels. Item ids are the word
// addresses, so they survive a reload (Reload). Thread: GUI. Owner: its window.
class CTargetWordsModel : public CTableModel, public CDeviceEventListener {
    Q_OBJECT
public:
    enum : quint64 { ID_FLASH = 1, ID_RAM = 2 };
    CTargetWordsModel(CModelViewWindow *pWindow, U32 counterAddr, int flashWords, int ramWords);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int UpdateItem(const QModelIndex &Index) override;
    void OnDeviceReadMemDone(U32 addr, U32 nBytes, const U8 *data, const U8 *status) override;
    void OnDeviceReadMemFailed(U32 addr, U32 nBytes) override;

    // A program reload: a model reset that keeps the ids and forgets the values.
    void Reload();
    QModelIndex IndexOfAddr(U32 addr, int col = 0) const;
    // Reads asked for per address since the last ResetCounts.
    QHash<U32, int> reads;
    void ResetCounts() { reads.clear(); }
    bool HasValue(U32 addr) const { return m_values.contains(addr); }
    U32 Value(U32 addr) const { return m_values.value(addr); }

private:
    struct NODE {
        quint64 id;
        QString name;
        quint64 parent;  // 0: top level
        QList<quint64> children;
    };
    const NODE *Node(const QModelIndex &index) const;
    QModelIndex IndexOfId(quint64 id, int col) const;

    QHash<quint64, NODE> m_nodes;
    QList<quint64> m_top;
    QHash<U32, U32> m_values;
};

// The window of CTargetWordsModel: name, value (tracking changes) and
// address columns, a sorting view with a column filter bar.
class CTargetWordsWindow : public CModelViewWindow {
    Q_OBJECT
public:
    // Reads g_counter's address from the loaded program.
    explicit CTargetWordsWindow(QWidget *pParent);
    CTargetWordsModel *Model() const { return m_model; }
    bool IsUpdatePending() const;
    // The display-format entries of the window's context menu.
    void FillDisplayFormatMenu(CPopupMenu *pMenu) { AddDisplayFormatMenu(QPoint(), pMenu); }

private:
    CTargetWordsModel *m_model = nullptr;
};

} // namespace TestSupport
