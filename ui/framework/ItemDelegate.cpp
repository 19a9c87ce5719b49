// CItemDelegate: cell painting with grid lines, check placement, colour ranges and syntax colours; line editors.
#include "ui/framework/ItemDelegate.h"

#include "ui/framework/Colors.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableModel.h"

#include "foundation/Highlight.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyle>

namespace {

// One flag serves all delegates of the program: setEditorData sets it, and a write-back, a closed
// editor or a destroyed editor clears it.
bool g_editInProgress = false;
// Marks an editor whose end already clears the flag above.
constexpr char kEditEndHooked[] = "tavixEditEndHooked";

// Gap between a check box and the cell edge it sits at.
constexpr int kCheckMargin = 5;

// Each channel may be at most 9, so (9, 9, 9) passes and (10, 0, 0) does not. drawDisplay uses
// this to tell ordinary dark text from text that already has a colour of its own.
bool IsNearBlack(const QColor &c)
{
    return c.red() <= 9 && c.green() <= 9 && c.blue() <= 9;
}

} // namespace

CItemDelegate::CItemDelegate(QAbstractItemView *pView)
    : QItemDelegate(pView), m_view(pView)
{
    m_proxy = Proxy();
    // An edit left with Escape, or an editor the view closes itself, never
    // reaches setModelData; the edit is over all the same.
    connect(this, &QAbstractItemDelegate::closeEditor, this, [] { g_editInProgress = false; });
}

bool CItemDelegate::IsEditInProgress() { return g_editInProgress; }

// The view gets its parent (and its model) after the delegate is made, so
// both are looked up when needed.
CModelViewWindow *CItemDelegate::Window() const
{
    // The nearest CWindow ancestor decides: if it is not a model view window the result is null,
    // and the search does not go on to outer windows.
    for (QWidget *w = m_view; w; w = w->parentWidget())
        if (auto *window = qobject_cast<CWindow *>(w))
            return qobject_cast<CModelViewWindow *>(window);
    return nullptr;
}

QSortFilterProxyModel *CItemDelegate::Proxy() const
{
    // Null when the view shows its data model directly, without a proxy in between.
    return m_view ? qobject_cast<QSortFilterProxyModel *>(m_view->model()) : nullptr;
}

quint64 CItemDelegate::GetItemKey(const QModelIndex &Index)
{
    // Item id 2 in column 3 gives 2 x 31 + 3 + 22103 = 22168. The key is built from the id and not
    // the row, so a range stays with its item when rows move.
    return Index.data(ROLE_ITEM_ID).toULongLong() * 31u + quint64(Index.column()) + 22103u;
}

void CItemDelegate::SetItemColorRange(const QModelIndex &Index, ITEM_COLOR_RANGE Range)
{
    m_proxy = Proxy();
    if (Index.isValid())
        m_colorRanges[GetItemKey(Index)] = Range;
}

// Filter matches stay coloured after this, since GetItemColorRange asks the proxy for them each
// time and never stores them in the map.
void CItemDelegate::ClearItemColorRanges() { m_colorRanges.clear(); }

// Expects an index of the data model, as the setter does. A range that was set explicitly wins
// over a filter match; pRange may be null when only the existence of a range matters.
bool CItemDelegate::GetItemColorRange(const QModelIndex &Index, ITEM_COLOR_RANGE *pRange) const
{
    const auto it = m_colorRanges.constFind(GetItemKey(Index));
    if (it != m_colorRanges.constEnd()) {
        if (pRange)
            *pRange = *it;
        return true;
    }
    // The part a column filter matched.
    const auto *proxy = qobject_cast<const CSortFilter *>(Proxy());
    FILTER_MATCH match;
    if (!proxy || !proxy->GetFilterMatch(Index, &match))
        return false;
    if (pRange)
        *pRange = ITEM_COLOR_RANGE {match.Position, match.Length, GetColor(COLOR_TABLE_FILTER_MATCH).rgb()};
    return true;
}

void CItemDelegate::SetColumnSrcLanguage(int Col, int Lang) { m_srcLanguages[Col] = Lang; }
// 1 is QStyleOptionViewItem::Right. Columns without an entry read as 0, which is Left.
void CItemDelegate::SetCheckBoxColumnAlignment() { m_checkPlacements[2] = 1; }

void CItemDelegate::SetGridLines(bool Horizontal, bool Vertical)
{
    m_horizontalGrid = Horizontal;
    m_verticalGrid = Vertical;
}

void CItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_view || !m_view->model())
        return;
    static QStyleOptionViewItem opt;
    opt = option;
    // Cleared on the copy only, so the base class paints the cell as one without focus.
    opt.state &= ~QStyle::State_HasFocus;
    opt.decorationPosition = QStyleOptionViewItem::Position(m_checkPlacements.value(index.column(), 0));
    opt.decorationAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
    CModelViewWindow *window = Window();
    // Inside a model view window the window's own focus state counts, so the cells need not change
    // their background when the focus is on another widget of that window.
    const bool focused = window ? window->IsFocused() : m_view->hasFocus();
    if (!focused)
        opt.palette.setBrush(QPalette::All, QPalette::Base, GetBaseColor());
    // Valid only during the base call, which reaches drawDisplay. Outside it drawDisplay finds an
    // invalid index and draws plain text, with neither syntax colours nor a colour range.
    m_paintIndex = index;
    QItemDelegate::paint(painter, opt, index);
    m_paintIndex = QModelIndex();

    // Grid lines, one pixel up so that a row's bottom line is the next row's top.
    const QRect r = m_view->visualRect(index).translated(0, -1);
    painter->setBrush(Qt::transparent);
    const QColor gridLines = GetColor(COLOR_TABLE_GRID_LINES);
    if (m_verticalGrid) {
        // With a grid colour set, the vertical lines are a lighter shade of it than the horizontal
        // ones; without one both use the table's colour.
        painter->setPen(m_gridColor.isValid() ? m_gridColor.lighter(210) : gridLines);
        painter->drawLine(r.topRight(), r.bottomRight());
    }
    if (m_horizontalGrid) {
        painter->setPen(m_gridColor.isValid() ? m_gridColor : gridLines);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft() + QPoint(0, 1), r.bottomRight() + QPoint(0, 1));
    }
    painter->setPen(Qt::black);
}

void CItemDelegate::drawDisplay(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                                const QString &text) const
{
    if (!painter)
        return;
    // Text wider than its cell must not run into the next column.
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->setFont(option.font);
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled
        ? (option.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive)
        : QPalette::Disabled;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(rect, option.palette.brush(group, QPalette::Highlight));
    const QColor textColor = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);

    QSortFilterProxyModel *proxy = Proxy();
    // Colour ranges are keyed by data model indexes while painting works with view indexes, so the
    // index is mapped first. Without a proxy it stays invalid and no range is drawn.
    const QModelIndex source = proxy && m_paintIndex.isValid() ? proxy->mapToSource(m_paintIndex) : QModelIndex();
    const bool right = option.displayAlignment & Qt::AlignRight;
    const int alignment = right ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    QStyle *style = QApplication::style();
    const QFontMetrics metrics(option.font);
    const auto drawPiece = [&](QRect area, const QString &piece, const QColor &color) {
        if (right)
            area.setRight(area.right() - m_textIndent);
        painter->setPen(color);
        style->drawItemText(painter, area, alignment, option.palette, true, piece, QPalette::NoRole);
    };
    // The cell rectangle with its left edge moved past the text before `start`, so that a piece
    // lands where it stands in the whole text.
    const auto shifted = [&](int start) {
        QRect area = rect;
        area.setLeft(rect.left() + metrics.horizontalAdvance(text.left(start)) + 4);
        return area;
    };

    const int language = m_paintIndex.isValid() ? m_srcLanguages.value(m_paintIndex.column(), 0) : 0;
    // Selected text and text with a colour from the model are usually not near black; they keep
    // their single colour, which syntax colours would otherwise replace.
    if (language != 0 && m_syntaxColoring && IsNearBlack(textColor)) {
        static HL_RANGES ranges;
        static QList<int> styles;
        // Starts at 0 for every cell, so nothing carries over from one cell's text to the next.
        int state = 0;
        Highlight::TokenizeLine(language, text, ranges, styles, &state);
        // The loop below draws nothing but the listed ranges, so text between tokens needs a range
        // too or it would be missing from the cell.
        Highlight::FillGaps(ranges, styles, int(text.size()));
        for (int k = 0; k < ranges.size(); ++k)
            drawPiece(shifted(ranges.at(k).start), text.mid(ranges.at(k).start, ranges.at(k).length),
                      GetSyntaxColor(styles.at(k)));
    } else {
        QRect area = rect;
        area.setLeft(rect.left() + m_textIndent);
        drawPiece(area, text, textColor);
    }

    ITEM_COLOR_RANGE range;
    // Drawn over the finished text, so the range replaces the colour of plain and syntax-coloured
    // text alike.
    if (source.isValid() && GetItemColorRange(source, &range)) {
        // A range from an older text may reach past this one.
        const int start = qBound(0, range.start, int(text.size()));
        // With 10 characters, a range at 8 of length 5 is cut to 2; one starting at 12 is moved to
        // 10 with length 0 and is skipped.
        const int length = qBound(0, range.length, int(text.size()) - start);
        if (length > 0)
            drawPiece(shifted(start), text.mid(start, length), QColor::fromRgb(range.color));
    }
    painter->restore();
}

// Left empty so that no focus rectangle appears around a cell.
void CItemDelegate::drawFocus(QPainter *, const QStyleOptionViewItem &, const QRect &) const {}

// Shared by drawCheck and editorEvent, so the painted box and its click area move by the same
// distance. In a cell 100 wide with a decoration 16 wide, a right-hand box moves by 100 - 16 - 5 =
// 79 pixels; a left-hand one moves 5 to the left.
QRect CItemDelegate::MoveCheckRect(const QRect &rect, const QStyleOptionViewItem &option) const
{
    if (option.decorationPosition != QStyleOptionViewItem::Left)
        return rect.translated(option.rect.width() - option.decorationSize.width() - kCheckMargin, 0);
    return rect.translated(-kCheckMargin, 0);
}

void CItemDelegate::drawCheck(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                              Qt::CheckState state) const
{
    QItemDelegate::drawCheck(painter, option, MoveCheckRect(rect, option), state);
}

bool CItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (!(index.flags() & Qt::ItemIsUserCheckable))
        return QItemDelegate::editorEvent(event, model, option, index);
    // Clicks toggle the box where it is drawn.
    QStyleOptionViewItem moved = option;
    moved.decorationPosition = QStyleOptionViewItem::Position(m_checkPlacements.value(index.column(), 0));
    moved.rect = MoveCheckRect(option.rect, moved);
    return QItemDelegate::editorEvent(event, model, moved, index);
}

QSize CItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A model view window decides the size itself; the measuring below serves views outside such a
    // window.
    if (CModelViewWindow *window = Window())
        return window->GetItemSizeHint(index);
    if (!m_view || !m_view->model())
        return QSize(135, 27);
    const QAbstractItemModel *model = m_view->model();
    const QFontMetrics metrics(option.font);
    const QLatin1String pad("00");
    int width = metrics.horizontalAdvance(model->headerData(index.column(), Qt::Horizontal).toString() + pad);
    // Reads every top-level row on each call, so the cost grows with the model. The two zeros
    // added to each text leave some room beside it.
    for (int row = 0; row < model->rowCount(); ++row)
        width = qMax(width,
                     metrics.horizontalAdvance(model->index(row, index.column()).data().toString() + pad));
    return QSize(qMax(0, width), qMax(0, metrics.lineSpacing()));
}

QWidget *CItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QWidget *editor = QItemDelegate::createEditor(parent, option, index);
    if (!editor)
        return nullptr;
    editor->setFixedHeight(sizeHint(option, index).height() + 1);
    if (m_view) {
        const QRect r = m_view->visualRect(index);
        // QRect::right() is the last pixel inside, so this is one less than the cell's width: a
        // cell from 10 to 109 allows 99.
        editor->setMaximumWidth(r.right() - r.left());
    }
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(line, &QWidget::customContextMenuRequested, this, &CItemDelegate::OnEditorContextMenuRequested);
        connect(line, &QLineEdit::textChanged, this, &CItemDelegate::editorTextChanged);
    }
    return editor;
}

void CItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    g_editInProgress = true;
    // The view may fill the same editor again when the model's data changes; the property keeps
    // the connection to a single one per editor.
    if (!editor->property(kEditEndHooked).toBool()) {
        editor->setProperty(kEditEndHooked, true);
        // Has no context object, so it also works when the delegate is gone before the editor; the
        // lambda touches only the module's flag.
        connect(editor, &QObject::destroyed, [] { g_editInProgress = false; });
    }
    QItemDelegate::setEditorData(editor, index);
}

void CItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // The flag is cleared after the write, so code that runs on the model's change signals still
    // sees an edit in progress.
    QItemDelegate::setModelData(editor, model, index);
    g_editInProgress = false;
}

void CItemDelegate::OnEditorContextMenuRequested(QPoint Pos)
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot does
    // nothing.
    auto *line = qobject_cast<QLineEdit *>(sender());
    if (!line)
        return;
    ShowEditorContextMenu(line, Pos);
    emit editorContextMenuRequested(line, Pos);
}

void CItemDelegate::ShowEditorContextMenu(QLineEdit *pEditor, const QPoint &Pos)
{
    // The caller owns the menu Qt creates here, hence the delete at the end. exec() returns only
    // once the menu is closed, and the signal in the calling slot follows after that.
    QMenu *menu = pEditor->createStandardContextMenu();
    if (!menu->isEmpty())
        menu->exec(pEditor->mapToGlobal(Pos));
    delete menu;
}
