// CItemDelegate: paints and edits the cells of the model windows' tree views.
#pragma once

#include <QColor>
#include <QItemDelegate>
#include <QMap>
#include <QRgb>

class CModelViewWindow;
class QAbstractItemView;
class QLineEdit;
class QSortFilterProxyModel;

// A coloured part of a cell's text (a filter match).
struct ITEM_COLOR_RANGE {
    int start = 0;
    int length = 0;
    QRgb color = 0;
};

// Beyond the standard delegate: grid lines, check boxes at the left or right
// edge of a cell, one coloured text range per item, syntax colouring of
// expression texts by the column's source language, and line editors with a
// context menu and a text-changed signal. The working objects of painting
// are reused, so painting allocates nothing per cell.
// Thread: GUI. Owner: its view (also its QObject parent).
class CItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    explicit CItemDelegate(QAbstractItemView *pView);

    // Set while a delegate fills an editor, cleared when one writes an
    // editor's data back (the filter bar reads it). One for the program.
    static bool IsEditInProgress();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Index: an index of the data model. Replaces the item's earlier range.
    void SetItemColorRange(const QModelIndex &Index, ITEM_COLOR_RANGE Range);
    void ClearItemColorRanges();
    bool GetItemColorRange(const QModelIndex &Index, ITEM_COLOR_RANGE *pRange) const;
    // Lang: a source language value (1 C, 2 C++, 3 assembler, 4 disassembly); 0 none.
    void SetColumnSrcLanguage(int Col, int Lang);
    int GetColumnSrcLanguage(int Col) const { return m_srcLanguages.value(Col, 0); }
    // Check box of column 2 at the right edge of the cell.
    void SetCheckBoxColumnAlignment();
    void SetHasExtraRow(bool HasExtraRow) { m_hasExtraRow = HasExtraRow; }
    bool HasExtraRow() const { return m_hasExtraRow; }
    void SetGridLines(bool Horizontal, bool Vertical);
    bool HasHorizontalGridLines() const { return m_horizontalGrid; }
    bool HasVerticalGridLines() const { return m_verticalGrid; }
    void SetSyntaxColoring(bool Enabled) { m_syntaxColoring = Enabled; }
    bool IsSyntaxColoring() const { return m_syntaxColoring; }
    void SetGridColor(const QColor &Color) { m_gridColor = Color; }

    // Item key of an index of the data model: item id x 31 + column + 22103,
    // in 64-bit arithmetic with wrap-around (a 32-bit key would let items
    // of a 64-bit host share a range).
    static quint64 GetItemKey(const QModelIndex &Index);

signals:
    void editorTextChanged(QString Text);
    void editorContextMenuRequested(QLineEdit *pEditor, QPoint Pos);

public slots:
    void OnEditorContextMenuRequested(QPoint Pos);

protected:
    void drawDisplay(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                     const QString &text) const override;
    void drawFocus(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect) const override;
    void drawCheck(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                   Qt::CheckState state) const override;
    virtual void ShowEditorContextMenu(QLineEdit *pEditor, const QPoint &Pos);

private:
    CModelViewWindow *Window() const;
    QSortFilterProxyModel *Proxy() const;
    QRect MoveCheckRect(const QRect &rect, const QStyleOptionViewItem &option) const;

    QAbstractItemView *m_view = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    CModelViewWindow *m_window = nullptr;
    bool m_hasExtraRow = false;
    bool m_verticalGrid = true;
    bool m_horizontalGrid = true;
    bool m_syntaxColoring = false;
    int m_textIndent = 4;
    QColor m_gridColor;
    QMap<int, int> m_checkPlacements;
    QMap<int, int> m_srcLanguages;
    QMap<quint64, ITEM_COLOR_RANGE> m_colorRanges;
    // The view index being painted; drawDisplay only gets a rectangle.
    mutable QModelIndex m_paintIndex;
};
