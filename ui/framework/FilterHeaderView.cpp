// CFilterHeaderView: the bar's form, its timer-driven layout, typing, keys, context menu and the Set Filter request.
#include "ui/framework/FilterHeaderView.h"

#include "ui/framework/FilterHeaderDialog.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Keeps a one-row table of filter cells between a tree view's header and its rows, one cell per
// shown column, and hands the cell texts to the view's CSortFilter proxy. Signals from the header,
// scroll bars and model mostly set a countdown and start a single-shot timer; OnTimerTimeout does
// the work and restarts the timer until a tick finds nothing to do. The table is built on first
// need, so filterBarWidget and scrollAreaFilterBar are null until BuildBar has run. Cells are
// numbered by shown position, which GetLogicalColumn turns into the model's column. SetView has to
// come before OnModelAttached.
constexpr int kTimerMs = 10;
// Ticks that copy the column layout after a burst of header signals, and
// that adjust the scroll position after range and filter changes.
constexpr int kLayoutTicks = 5;
constexpr int kScrollTicks = 2;
// A second context menu within this time of the last one's closing is not shown.
constexpr qint64 kMenuPauseMs = 100;
// Up in the rows reaches the bar only from a row this close to the top.
constexpr int kFirstRowSlack = 3;

} // namespace

// --- The bar's delegate ---------------------------------------------------------------

CFilterHeaderItemDelegate::CFilterHeaderItemDelegate(QAbstractItemView *pView)
    : CItemDelegate(pView)
{
    SetGridColor(QColor(60, 60, 60));
}

QSize CFilterHeaderItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return option.rect.size();
}

QWidget *CFilterHeaderItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                                 const QModelIndex &index) const
{
    QWidget *editor = CItemDelegate::createEditor(parent, option, index);
    if (editor) {
        editor->setFixedHeight(option.rect.height());
        // right() - left() is one less than the width, so a cell 100 wide gets an editor of at
        // most 98.
        editor->setMaximumWidth(option.rect.right() - option.rect.left() - 1);
    }
    return editor;
}

// Left empty because the bar's own menu, built in ShowMenu, already contains the editor's standard
// actions.
void CFilterHeaderItemDelegate::ShowEditorContextMenu(QLineEdit *, const QPoint &) {}

// --- Construction -----------------------------------------------------------------------

CFilterHeaderView::CFilterHeaderView(QWidget *pParent)
    : QWidget(pParent)
{
    SetupUi();
    ApplyFont();
    // IsBarShown reads this hidden flag; the bar starts out hidden and OnDataModelReset shows it
    // once the model has rows.
    frameFilterBar->hide();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kTimerMs);
    connect(m_timer, &QTimer::timeout, this, &CFilterHeaderView::OnTimerTimeout);
}

void CFilterHeaderView::SetupUi()
{
    setObjectName(QStringLiteral("FilterHeaderView"));
    resize(626, 485);
    gridLayout = new QVBoxLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    frameTableView = new QFrame(this);
    frameTableView->setObjectName(QStringLiteral("frameTableView"));
    frameTableView->setFrameShape(QFrame::NoFrame);
    auto *viewLayout = new QVBoxLayout(frameTableView);
    viewLayout->setObjectName(QStringLiteral("layoutTableView"));
    viewLayout->setSpacing(0);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(frameTableView);

    // The bar frame lives inside the tree view, between its header and rows.
    frameFilterBar = new QFrame(this);
    frameFilterBar->setObjectName(QStringLiteral("frameFilterBar"));
    frameFilterBar->setFrameShape(QFrame::NoFrame);
    frameFilterBar->setFrameShadow(QFrame::Sunken);
    auto *barLayout = new QVBoxLayout(frameFilterBar);
    barLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    barLayout->setSpacing(0);
    barLayout->setContentsMargins(0, 0, 0, 0);
}

QWidget *CFilterHeaderView::GetViewFrame() const
{
    return frameTableView;
}

QTableWidget *CFilterHeaderView::GetBar()
{
    BuildBar();
    return filterBarWidget;
}

// Most windows never show their bar: its cells are made the first time it
// is needed, and take the column layout, texts and font the bar would have
// kept up to then.
void CFilterHeaderView::BuildBar()
{
    if (filterBarWidget)
        return;
    scrollAreaFilterBar = new QScrollArea(frameFilterBar);
    scrollAreaFilterBar->setObjectName(QStringLiteral("scrollAreaFilterBar"));
    scrollAreaFilterBar->setFrameShape(QFrame::NoFrame);
    scrollAreaFilterBar->setAutoFillBackground(true);
    scrollAreaFilterBar->setWidgetResizable(true);
    scrollAreaFilterBar->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrollAreaFilterBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollAreaFilterBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto *contentsLayout = new QVBoxLayout(scrollAreaWidgetContents);
    contentsLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    contentsLayout->setSpacing(0);
    contentsLayout->setContentsMargins(0, 0, 0, 0);

    filterBarWidget = new QTableWidget(1, 0, scrollAreaWidgetContents);
    filterBarWidget->setObjectName(QStringLiteral("filterBarWidget"));
    filterBarWidget->setFrameShape(QFrame::NoFrame);
    filterBarWidget->setLineWidth(0);
    filterBarWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filterBarWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filterBarWidget->horizontalHeader()->hide();
    filterBarWidget->verticalHeader()->hide();
    filterBarWidget->setShowGrid(false);
    filterBarWidget->setWordWrap(false);
    filterBarWidget->setCornerButtonEnabled(false);
    filterBarWidget->setAutoScroll(false);
    filterBarWidget->setSelectionMode(QAbstractItemView::NoSelection);
    filterBarWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    filterBarWidget->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Typing in the current cell opens its editor. The mouse isn't a trigger here, because
    // eventFilter takes the presses and opens the editor itself.
    filterBarWidget->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    filterBarWidget->horizontalHeader()->setStretchLastSection(true);
    // A current or selected cell looks like any other.
    QPalette palette = filterBarWidget->palette();
    const QBrush base = palette.brush(QPalette::Base);
    palette.setBrush(QPalette::Window, base);
    palette.setBrush(QPalette::Highlight, base);
    filterBarWidget->setPalette(palette);
    contentsLayout->addWidget(filterBarWidget);
    scrollAreaFilterBar->setWidget(scrollAreaWidgetContents);
    frameFilterBar->layout()->addWidget(scrollAreaFilterBar);

    m_delegate = new CFilterHeaderItemDelegate(filterBarWidget);
    filterBarWidget->setItemDelegateForRow(0, m_delegate);
    connect(m_delegate, &CItemDelegate::editorContextMenuRequested, this,
            &CFilterHeaderView::OnFilterBarEditorContextMenuRequested);
    // Reports the text while it is being typed, so the column's filter is set before the edit is
    // finished; cellChanged below reports the finished text.
    connect(m_delegate, &CItemDelegate::editorTextChanged, this, &CFilterHeaderView::OnFilterBarTextChanged);
    ApplyBarFont();
    connect(filterBarWidget, &QTableWidget::cellChanged, this, &CFilterHeaderView::OnFilterCellEditComplete);
    // Keys and focus changes reach the table, while mouse, wheel and menu events reach its
    // viewport, so both are watched.
    filterBarWidget->installEventFilter(this);
    filterBarWidget->viewport()->installEventFilter(this);
    // The columns have to exist before their widths and texts can be set. UpdateFilterTexts also
    // makes the cells' items, without which OpenCellEditor does nothing.
    filterBarWidget->setColumnCount(VisibleColumnCount());
    CopyColumnLayout();
    UpdateFilterTexts();
}

void CFilterHeaderView::SetView(QTreeView *pView)
{
    m_view = pView;
    if (!pView)
        return;
    frameTableView->layout()->addWidget(pView);
    if (auto *tree = qobject_cast<CTreeView *>(pView))
        tree->SetHeaderBar(frameFilterBar);
    else
        frameFilterBar->setParent(pView);
    // The constructor's call had no view yet; this one gives the view's header its font and
    // height.
    ApplyFont();
    QHeaderView *header = pView->header();
    connect(header, &QHeaderView::sectionResized, this, &CFilterHeaderView::OnSectionLayoutChanged);
    connect(header, &QHeaderView::sectionMoved, this, &CFilterHeaderView::OnSectionLayoutChanged);
    connect(header, &QHeaderView::sectionCountChanged, this, &CFilterHeaderView::OnSectionCountChanged);
    // Only the program's own header hides and shows columns.
    if (auto *tableHeader = qobject_cast<CTableHeader *>(header))
        connect(tableHeader, &CTableHeader::SectionVisibilityChanged, this, &CFilterHeaderView::OnSectionVisibilityChanged);
    connect(pView->verticalScrollBar(), &QScrollBar::valueChanged, this, &CFilterHeaderView::OnVScrollBarValueChanged);
    connect(pView->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CFilterHeaderView::OnHScrollBarValueChanged);
    connect(pView->verticalScrollBar(), &QScrollBar::rangeChanged, this, &CFilterHeaderView::OnVScrollBarRangeChanged);
    connect(pView->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &CFilterHeaderView::OnHScrollBarRangeChanged);
    pView->installEventFilter(this);
    m_layoutCountdown = kLayoutTicks;
    StartTimer();
}

void CFilterHeaderView::OnModelAttached()
{
    QAbstractItemModel *model = DataModel();
    if (!model)
        return;
    // Whether the bar shows depends on the data model having rows.
    const auto start = qOverload<>(&QTimer::start);
    // start() restarts a running timer, so changes less than 10 ms apart lead to one check after
    // the last of them. UniqueConnection lets this method run again for the same model without
    // doubling the calls.
    connect(model, &QAbstractItemModel::modelReset, m_timer, start, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::rowsInserted, m_timer, start, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::rowsRemoved, m_timer, start, Qt::UniqueConnection);
    OnSectionCountChanged();
}

void CFilterHeaderView::ApplyFont()
{
    const QFont font = GetFont(FONT_TABLE_HEADER);
    const int lineHeight = GetLineHeight(FONT_TABLE_HEADER);
    // With a line height of 15 the frame, the table and its row are 21 high and the view's header
    // 22.
    frameFilterBar->setFixedHeight(lineHeight + 6);
    ApplyBarFont();
    if (m_view) {
        m_view->header()->setFont(font);
        m_view->header()->setFixedHeight(lineHeight + 7);
        if (auto *tree = qobject_cast<CTreeView *>(m_view))
            tree->RelayoutHeaderBar();
    }
}

void CFilterHeaderView::ApplyBarFont()
{
    if (!filterBarWidget)
        return;
    const int rowHeight = GetLineHeight(FONT_TABLE_HEADER) + 6;
    filterBarWidget->setFont(GetFont(FONT_TABLE_HEADER));
    filterBarWidget->setRowHeight(0, rowHeight);
    filterBarWidget->setFixedHeight(rowHeight);
    scrollAreaFilterBar->setFixedHeight(rowHeight - 1);
}

// --- Lookups ---------------------------------------------------------------------------

CSortFilter *CFilterHeaderView::Proxy() const
{
    // Null as well when the view shows its model directly, without a CSortFilter in between; the
    // callers then go on without filters.
    return m_view ? qobject_cast<CSortFilter *>(m_view->model()) : nullptr;
}

QAbstractItemModel *CFilterHeaderView::DataModel() const
{
    if (CSortFilter *proxy = Proxy())
        return proxy->sourceModel();
    return m_view ? m_view->model() : nullptr;
}

// isHidden() tells whether the frame itself was hidden; isVisible() would also be false while a
// parent window isn't showing.
bool CFilterHeaderView::IsBarShown() const { return !frameFilterBar->isHidden(); }

int CFilterHeaderView::VisibleColumnCount() const
{
    return m_view ? m_view->header()->count() - m_view->header()->hiddenSectionCount() : 0;
}

// Walks the header from left to right and counts the shown sections. With the visual order 2, 0,
// 1, 3 and column 0 hidden, bar columns 0, 1 and 2 give 2, 1 and 3, and bar column 3 gives -1.
int CFilterHeaderView::GetLogicalColumn(int BarCol) const
{
    if (!m_view || BarCol < 0)
        return -1;
    const QHeaderView *header = m_view->header();
    for (int visual = 0, shown = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        if (shown++ == BarCol)
            return logical;
    }
    return -1;
}

// The reverse of GetLogicalColumn, found by trying the bar columns in turn; a hidden column gives
// -1.
int CFilterHeaderView::GetBarColumn(int LogicalCol) const
{
    for (int bar = 0; bar < VisibleColumnCount(); ++bar)
        if (GetLogicalColumn(bar) == LogicalCol)
            return bar;
    return -1;
}

// --- Filters --------------------------------------------------------------------------

QString CFilterHeaderView::GetColumnFilterText(int BarCol) const
{
    CSortFilter *proxy = Proxy();
    return proxy ? proxy->GetFilter(GetLogicalColumn(BarCol)) : QStringLiteral("*");
}

// Turns what the cell shows into the proxy's rule text before storing it; a cell without a column
// is ignored. Either way the scroll position is looked at again, as filtering can change the
// number of rows and so the scroll ranges.
void CFilterHeaderView::SetColumnFilterText(int BarCol, QString Text)
{
    if (CSortFilter *proxy = Proxy()) {
        const int col = GetLogicalColumn(BarCol);
        if (col >= 0)
            proxy->SetFilter(col, CSortFilter::ToRuleText(Text));
    }
    m_scrollCountdown = kScrollTicks;
    StartTimer();
}

FILTER_RULE CFilterHeaderView::GetColumnFilterRule(int BarCol) const
{
    CSortFilter *proxy = Proxy();
    return proxy ? proxy->GetFilterRule(GetLogicalColumn(BarCol)) : FILTER_RULE();
}

// Takes a whole rule, so bounds, base and flags go to the proxy without a detour through the
// cell's text. The rule is stored before Refilter so that the new pass uses it.
void CFilterHeaderView::SetColumnFilterRule(int BarCol, const FILTER_RULE &Rule)
{
    if (CSortFilter *proxy = Proxy()) {
        const int col = GetLogicalColumn(BarCol);
        if (col >= 0) {
            proxy->SetFilterRule(col, Rule);
            proxy->Refilter();
        }
    }
    m_scrollCountdown = kScrollTicks;
    StartTimer();
}

void CFilterHeaderView::UpdateFilterTexts()
{
    if (!filterBarWidget)
        return;
    // setItem and setText emit cellChanged. Without this flag OnFilterCellEditComplete would take
    // the refreshed text for user input, set it as a filter and call this method again.
    m_updatingTexts = true;
    for (int bar = 0; bar < filterBarWidget->columnCount(); ++bar) {
        const QString text = CSortFilter::ToBarText(GetColumnFilterText(bar));
        QTableWidgetItem *item = filterBarWidget->item(0, bar);
        if (!item)
            filterBarWidget->setItem(0, bar, new QTableWidgetItem(text));
        else if (item->text() != text)
            item->setText(text);
    }
    m_updatingTexts = false;
}

void CFilterHeaderView::OnFilterBarTextChanged(QString Text)
{
    // The signal brings no column, so the current one is used; OpenCellEditor makes the edited
    // cell current before it opens the editor.
    if (!m_updatingTexts)
        SetColumnFilterText(filterBarWidget->currentColumn(), Text);
}

void CFilterHeaderView::OnFilterCellEditComplete(int Row, int Col)
{
    if (m_updatingTexts)
        return;
    const QTableWidgetItem *item = filterBarWidget->item(Row, Col);
    SetColumnFilterText(Col, item ? item->text() : QString());
    // The cell shows the normalised text: "*" for an empty one.
    UpdateFilterTexts();
    m_scrollCountdown = kScrollTicks;
    StartTimer();
}

void CFilterHeaderView::OnActionClearAllFiltersTriggered()
{
    if (CSortFilter *proxy = Proxy()) {
        proxy->ClearFilters();
        proxy->Refilter();
    }
    UpdateFilterTexts();
    m_scrollCountdown = kScrollTicks;
    StartTimer();
}

// --- Layout, driven by the timer ----------------------------------------------------------

void CFilterHeaderView::StartTimer()
{
    // A running timer is left alone, so a steady stream of signals can't put the next tick off.
    if (!m_timer->isActive())
        m_timer->start();
}

void CFilterHeaderView::OnSectionLayoutChanged()
{
    // While a cell editor is open, its view is laid out anew at every
    // keystroke; copying the layout then would close the editor.
    if (m_delegate && CItemDelegate::IsEditInProgress())
        return;
    // Set back to the full count, not added to: dragging a section's edge keeps it near 5, and the
    // passes run out after the last signal.
    m_layoutCountdown = kLayoutTicks;
    StartTimer();
}

void CFilterHeaderView::OnSectionCountChanged()
{
    if (filterBarWidget)
        filterBarWidget->setColumnCount(VisibleColumnCount());
    OnSectionLayoutChanged();
}

void CFilterHeaderView::OnSectionVisibilityChanged(int, bool) { OnSectionCountChanged(); }

void CFilterHeaderView::resizeEvent(QResizeEvent *pEvent)
{
    QWidget::resizeEvent(pEvent);
    m_layoutCountdown = kLayoutTicks;
    StartTimer();
}

void CFilterHeaderView::OnHScrollBarRangeChanged()
{
    m_scrollCountdown = kScrollTicks;
    StartTimer();
}

void CFilterHeaderView::OnVScrollBarRangeChanged() { OnHScrollBarRangeChanged(); }

void CFilterHeaderView::OnHScrollBarValueChanged(int Value)
{
    // Copied at once, not through the timer, so the cells move together with the columns above
    // them.
    if (scrollAreaFilterBar)
        scrollAreaFilterBar->horizontalScrollBar()->setValue(Value);
}

// The bar has one row and stays put while the rows scroll, so there is nothing to copy.
void CFilterHeaderView::OnVScrollBarValueChanged(int) {}

void CFilterHeaderView::RequestSetFilter(int BarCol)
{
    m_menuColumn = BarCol;
    OnActionSetFilterTriggered();
}

void CFilterHeaderView::OnActionSetFilterTriggered()
{
    // The dialog isn't opened here, because this slot can run while ShowMenu is still busy with
    // its menu; the next tick opens it.
    m_dialogPending = true;
    StartTimer();
}

void CFilterHeaderView::OnTimerTimeout()
{
    // Goes first, since it may show the bar and ask for a layout pass, which this same tick then
    // does.
    OnDataModelReset();
    bool work = false;
    if (m_layoutCountdown > 0) {
        // Without new signals a count of 5 gives five layout passes about 10 ms apart, then a
        // sixth tick that finds no work and lets the timer rest.
        --m_layoutCountdown;
        CopyColumnLayout();
        UpdateFilterTexts();
        // Makes the scroll step below run in this same tick, after the widths have been copied.
        m_scrollCountdown = 1;
        work = true;
    }
    if (m_scrollCountdown > 0) {
        --m_scrollCountdown;
        AdjustScrollBarFrame();
        work = true;
    }
    if (m_dialogPending) {
        // Cleared before the dialog runs: its event loop can deliver another tick, which would
        // otherwise open a second dialog.
        m_dialogPending = false;
        FILTER_RULE rule;
        if (RunSetFilterDialog(GetColumnFilterRule(m_menuColumn), &rule)) {
            SetColumnFilterRule(m_menuColumn, rule);
            UpdateFilterTexts();
        }
        // The user gets back to the cell after a cancel too. RequestSetFilter can be called before
        // the bar exists, so it is built before it gets the focus.
        BuildBar();
        filterBarWidget->setFocus();
        OpenCellEditor(m_menuColumn);
        work = true;
    }
    if (work)
        m_timer->start();
}

void CFilterHeaderView::CopyColumnLayout()
{
    if (!m_view || !filterBarWidget)
        return;
    const int columns = VisibleColumnCount();
    if (filterBarWidget->columnCount() != columns)
        filterBarWidget->setColumnCount(columns);
    int total = 0;
    for (int bar = 0; bar < columns; ++bar) {
        const int width = m_view->header()->sectionSize(GetLogicalColumn(bar));
        filterBarWidget->setColumnWidth(bar, width);
        total += width;
    }
    // The table is made as wide as its columns together, say 80 + 120 + 200 = 400, so the
    // surrounding scroll area does the scrolling; in an area 300 wide it can move by 100.
    filterBarWidget->setFixedWidth(total);
    scrollAreaFilterBar->verticalScrollBar()->setRange(0, 0);
    scrollAreaFilterBar->setFixedHeight(filterBarWidget->height());
    // A scroll bar clamps a value to the range it has at that moment, so this comes after the new
    // width; later ticks set it again.
    scrollAreaFilterBar->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->value());
}

void CFilterHeaderView::AdjustScrollBarFrame()
{
    // The view keeps its own scroll bars beside the rows; the bar follows
    // the horizontal position, which a new range may have moved.
    if (m_view && scrollAreaFilterBar)
        scrollAreaFilterBar->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->value());
}

void CFilterHeaderView::OnDataModelReset()
{
    const QAbstractItemModel *model = DataModel();
    // Counts the rows of the data model, not of the proxy: a filter that matches nothing would
    // otherwise take away the bar needed to change it.
    const bool show = m_enabled && model && !isHidden() && model->rowCount(QModelIndex()) > 0;
    // This method runs at every tick but goes on just when the bar changes between shown and
    // hidden, so filters typed in the meantime aren't cleared.
    if (show == IsBarShown())
        return;
    if (show)
        BuildBar();
    // The filters of rows that went go too. Without any there is nothing to
    // filter again, and a large model's rows, sorted as they came, would be
    // sorted a second time.
    CSortFilter *proxy = Proxy();
    if (proxy && proxy->HasFilters())
        OnActionClearAllFiltersTriggered();
    else
        UpdateFilterTexts();
    frameFilterBar->setVisible(show);
    if (auto *tree = qobject_cast<CTreeView *>(m_view))
        tree->RelayoutHeaderBar();
    m_layoutCountdown = 1;
    StartTimer();
}

// --- Focus, keys and mouse ------------------------------------------------------------------

void CFilterHeaderView::OpenCellEditor(int BarCol)
{
    BuildBar();
    QTableWidgetItem *item = filterBarWidget->item(0, BarCol);
    if (!item)
        return;
    // Made current before editing, because OnFilterBarTextChanged asks the table for the current
    // column. A column out of range, such as -1, has no item and doesn't get this far.
    filterBarWidget->setCurrentCell(0, BarCol);
    filterBarWidget->setFocus();
    filterBarWidget->editItem(item);
}

bool CFilterHeaderView::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    QWidget *barViewport = filterBarWidget ? filterBarWidget->viewport() : nullptr;
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
        if (pWatched == barViewport) {
            const auto *mouse = static_cast<QMouseEvent *>(pEvent);
            OnFilterBarClicked(mouse->position().toPoint(), int(mouse->button()));
            // The press ends here, also with another button or beside the cells, so the table
            // doesn't handle it itself.
            return true;
        }
        break;
    case QEvent::ContextMenu:
        if (pWatched == barViewport) {
            OnFilterBarContextMenuRequested(static_cast<QContextMenuEvent *>(pEvent)->pos());
            pEvent->accept();
            return true;
        }
        break;
    case QEvent::Wheel:
        // The rows scroll under the bar.
        if (pWatched == barViewport && m_view)
            QApplication::sendEvent(m_view->viewport(), pEvent);
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (pWatched == filterBarWidget)
            OnFilterBarFocusChanged();
        break;
    case QEvent::KeyPress:
        if (m_view && pWatched == m_view)
            return OnTreeViewKeyPressed(static_cast<QKeyEvent *>(pEvent));
        if (pWatched == filterBarWidget || pWatched == barViewport)
            return OnFilterBarKeyPressed(static_cast<QKeyEvent *>(pEvent));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CFilterHeaderView::OnFilterBarClicked(QPoint Pos, int Button)
{
    OnFilterBarClicked(filterBarWidget->indexAt(Pos), Button);
}

void CFilterHeaderView::OnFilterBarClicked(QModelIndex Index, int Button)
{
    if (Button != Qt::LeftButton || !Index.isValid())
        return;
    filterBarWidget->setFocus();
    OpenCellEditor(Index.column());
}

bool CFilterHeaderView::OnFilterBarFocusChanged() { return false; }

bool CFilterHeaderView::OnTreeViewKeyPressed(QKeyEvent *pEvent)
{
    // filterBarWidget can be used once IsBarShown holds, because OnDataModelReset builds the bar
    // before it shows the frame.
    if (pEvent->key() != Qt::Key_Up || !m_view || !IsBarShown() || filterBarWidget->hasFocus())
        return false;
    const QModelIndex current = m_view->currentIndex();
    const QRect r = m_view->visualRect(current);
    // The current row has to be in sight with its top less than 3 pixels down. A first row at 0
    // passes and the next one at 18 doesn't; a row partly scrolled out, with its top at -5, passes
    // too.
    if (!current.isValid() || !r.intersects(m_view->viewport()->rect()) || r.top() >= kFirstRowSlack)
        return false;
    // The view's index has the model's column number. A hidden column has no cell, and the key
    // then stays with the view.
    const int bar = GetBarColumn(current.column());
    if (bar < 0)
        return false;
    OpenCellEditor(bar);
    return true;
}

bool CFilterHeaderView::OnFilterBarKeyPressed(QKeyEvent *pEvent)
{
    if (!m_view)
        return false;
    switch (pEvent->key()) {
    case Qt::Key_Down: {
        m_view->setFocus();
        // Goes to the topmost row in sight, which needn't be the model's first, and keeps the
        // column of the cell. Without a current cell it takes the index at the corner as it is.
        const QModelIndex top = m_view->indexAt(QPoint(0, 0));
        const int col = GetLogicalColumn(filterBarWidget->currentColumn());
        if (top.isValid())
            m_view->setCurrentIndex(col >= 0 ? top.siblingAtColumn(col) : top);
        return true;
    }
    case Qt::Key_Up: {
        // The focus stays in the bar while the rows scroll and the current row moves one up; at
        // the first row indexAbove gives an invalid index and the current row stays.
        QScrollBar *bar = m_view->verticalScrollBar();
        bar->setValue(bar->value() - 1);
        const QModelIndex above = m_view->indexAbove(m_view->currentIndex());
        if (above.isValid())
            m_view->setCurrentIndex(above);
        return true;
    }
    default:
        return false;
    }
}

// --- Context menu and the Set Filter dialog ----------------------------------------------------

void CFilterHeaderView::OnFilterBarContextMenuRequested(QPoint Pos)
{
    if (QDateTime::currentMSecsSinceEpoch() - m_lastMenuTime < kMenuPauseMs)
        return;
    // Gives -1 to the right of the last column; SetColumnFilterRule then leaves the proxy alone
    // and OpenCellEditor does nothing.
    m_menuColumn = filterBarWidget->columnAt(Pos.x());
    ShowMenu(filterBarWidget->viewport()->mapToGlobal(Pos), nullptr);
}

void CFilterHeaderView::OnFilterBarEditorContextMenuRequested(QLineEdit *pEditor, QPoint Pos)
{
    if (!pEditor || QDateTime::currentMSecsSinceEpoch() - m_lastMenuTime < kMenuPauseMs)
        return;
    // Pos is relative to the editor but columnAt wants viewport coordinates: an editor at x = 200
    // clicked at 10 asks for the column at 210.
    m_menuColumn = filterBarWidget->columnAt(pEditor->mapTo(filterBarWidget->viewport(), Pos).x());
    ShowMenu(pEditor->mapToGlobal(Pos), pEditor);
}

void CFilterHeaderView::ShowMenu(const QPoint &GlobalPos, QLineEdit *pEditor)
{
    auto *menu = new CPopupMenu(GlobalPos);
    if (pEditor) {
        QMenu *standard = pEditor->createStandardContextMenu();
        // The actions belong to the standard menu, which is deleted below and would take them with
        // it; under the new parent they live until that menu is deleted.
        for (QAction *action : standard->actions())
            action->setParent(menu);
        menu->addActions(standard->actions());
        menu->addSeparator();
        delete standard;
    }
    connect(menu->addAction(tr("Clear All Filters")), &QAction::triggered, this,
            &CFilterHeaderView::OnActionClearAllFiltersTriggered);
    connect(menu->addAction(tr("Set Filter...")), &QAction::triggered, this,
            &CFilterHeaderView::OnActionSetFilterTriggered);
    if (!menu->isEmpty())
        CPopupMenu::Exec(menu, GlobalPos);
    delete menu;
    m_lastMenuTime = QDateTime::currentMSecsSinceEpoch();
}

bool CFilterHeaderView::RunSetFilterDialog(const FILTER_RULE &Current, FILTER_RULE *pRule)
{
    CFilterHeaderDialog dialog(this);
    dialog.setWindowTitle(tr("Set Filter"));
    dialog.setWindowIcon(GetIcon(QStringLiteral("funnel-small.png")));
    // Comes before exec(), because showEvent picks the field to focus by the page SetRule has
    // chosen.
    dialog.SetRule(Current);
    dialog.exec();
    if (dialog.result() != QDialog::Accepted)
        return false;
    *pRule = dialog.GetRule();
    return true;
}
