// CFindResultsWindow: the lines a Find All of the find dialog matched, each leading to its match in the source window.
#include "ui/code/FindResultsWindow.h"

#include "ui/code/FindResultsModel.h"

#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"

#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Turns null by itself when the window is destroyed, so that _GetSingleton can then make a new
// one.
QPointer<CFindResultsWindow> g_findResults;

const QString kDockTitle = QStringLiteral("Find Results");

// Held in a function so that the maker exists as soon as anyone asks for it, whatever the order in
// which static objects are set up.
CFindResultsWindow::MAKER &WindowMaker()
{
    static CFindResultsWindow::MAKER maker;
    return maker;
}

} // namespace

CFindResultsWindow *CFindResultsWindow::_GetSingleton(QWidget *pParent)
{
    // The maker is asked only when the caller names no parent. Its return value is not needed,
    // because the constructor enters the new window in g_findResults; the second test catches a
    // maker that gave none.
    if (!g_findResults && !pParent && WindowMaker())
        (void)WindowMaker()();
    if (!g_findResults)
        new CFindResultsWindow(pParent);
    return g_findResults;
}

void CFindResultsWindow::SetMaker(MAKER Maker)
{
    WindowMaker() = std::move(Maker);
}

CFindResultsWindow *CFindResultsWindow::GetInstance()
{
    return g_findResults;
}

CFindResultsWindow::CFindResultsWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CWindow(pParent, QStringLiteral("FindResultsWindow"), Flags)
{
    // The first window becomes the shared one; a further one made directly leaves it in place.
    if (!g_findResults)
        g_findResults = this;
    InitUi();
    // Needs the view, model and actions InitUi made. The class is named because a virtual call in
    // a constructor would not reach a derived class anyway.
    CFindResultsWindow::ConnectSignals();
    SetFlag(WINDOW_FLAG_MODIFIABLE, true);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    Clear();
}

CFindResultsWindow::~CFindResultsWindow() = default;

void CFindResultsWindow::InitUi()
{
    resize(450, 202);
    setFocusPolicy(Qt::StrongFocus);
    setWindowIcon(GetIcon(QStringLiteral("document-search-result.png")));
    m_actionShow = new QAction(this);
    m_actionShow->setObjectName(QStringLiteral("actionFindResultsShow"));
    m_actionShow->setText(QStringLiteral("Show in Editor"));
    m_actionShow->setToolTip(QStringLiteral("Show Item in Source Editor"));
    m_actionShow->setStatusTip(QStringLiteral("Show Item in Source Editor"));
    m_actionShow->setIcon(GetIcon(QStringLiteral("document-text.png")));
    // The focus lies in the view, a child of this window, so the shortcut context has to include
    // children.
    m_actionShow->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *column = new QVBoxLayout(central);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_model = new CFindResultsModel(this);
    m_view = new QTreeView(central);
    m_view->setObjectName(QStringLiteral("textEditor"));
    m_view->setFrameShape(QFrame::Box);
    m_view->setModel(m_model);
    // This line and the next two make a flat list of the tree view: no header, no branch marks and
    // nothing to expand.
    m_view->setHeaderHidden(true);
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    m_view->setUniformRowHeights(true);   // no row is measured before it is shown
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A stretched last section would be tied to the viewport's width. It is the only section, so
    // this would undo UpdateColumnWidth and long lines could not be scrolled sideways.
    m_view->header()->setStretchLastSection(false);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setFont(GetFont(FONT_CONSOLE));
    // The cursor's line shows in the light highlight of a text view's line.
    QPalette palette = m_view->palette();
    // Both groups are set so that the line keeps its look when the focus is elsewhere. The text
    // keeps its normal colour, since the usual highlighted text colour is meant for a darker
    // ground.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, GetColor(COLOR_HIGHLIGHT_LIGHT));
        palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
    }
    m_view->setPalette(palette);
    column->addWidget(m_view);
    setCentralWidget(central);

    m_actionCopy = new QAction(QStringLiteral("&Copy"), this);
    m_actionCopy->setShortcut(QKeySequence::Copy);
    // Works only while the view itself has the focus, which is why this action and Select All are
    // added to the view and not to the window.
    m_actionCopy->setShortcutContext(Qt::WidgetShortcut);
    m_actionSelectAll = new QAction(QStringLiteral("Select All"), this);
    m_actionSelectAll->setShortcut(QKeySequence::SelectAll);
    m_actionSelectAll->setShortcutContext(Qt::WidgetShortcut);
    m_view->addAction(m_actionCopy);
    m_view->addAction(m_actionSelectAll);

    GuiAction::Link(this);
    setWindowTitle(QString());
    setWindowFlags(Qt::WindowFlags());
    // Focus given to the window goes on to the view, where the Copy and Select All keys are
    // active.
    setFocusProxy(m_view);
    // Leaves room for the dock title in the application font plus 30 pixels.
    setMinimumWidth(QFontMetrics(GetFont(FONT_APP)).horizontalAdvance(kDockTitle) + 30);
    setContextMenuPolicy(Qt::CustomContextMenu);
    addAction(GetStandardAction(ACTION_WIN_CLEAR));
    addAction(m_actionShow);
}

void CFindResultsWindow::ConnectSignals()
{
    // The view gets its selection model from setModel, so this must come after it; another
    // setModel would bring a new selection model without this connection.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CFindResultsWindow::OnCursorPositionChanged);
    ConnectAction(m_actionShow, this, &CFindResultsWindow::OnActionShowTriggered);
    connect(m_actionCopy, &QAction::triggered, this, &CFindResultsWindow::OnActionCopyTriggered);
    connect(m_actionSelectAll, &QAction::triggered, m_view, &QAbstractItemView::selectAll);
    // A scroll area reports the position in the coordinates of its viewport, so the viewport maps
    // it and not the view.
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { OnContextMenuRequested(m_view->viewport()->mapToGlobal(pos)); });
    // Mouse events of an item view arrive at its viewport; a filter on the view would not see
    // them.
    m_view->viewport()->installEventFilter(this);
}

// Has the same layout as the model's GetLineText, so a change to one has to be made in the other
// too. Double quotes stay in here, while the model removes them.
QString CFindResultsWindow::FormatResult(const QString &FilePath, int Line, const QString &LineText,
                                         bool ShowFilePaths)
{
    return QStringLiteral("  ") + (ShowFilePaths ? FilePath : GetFileName(FilePath))
           + Util::Parenthesize(QString::number(Line)) + QStringLiteral(": ") + LineText;
}

void CFindResultsWindow::AddResult(const QString &FilePath, int Line, int Column, int Length, const QString &LineText)
{
    FIND_RESULT r;
    // Refers to the one path in the list handed over below. Each call makes a chunk of its own in
    // the model, so many results are better added in one AddResults call.
    r.DocIndex = 0;
    r.Line = Line;
    r.Column = Column;
    r.Length = Length;
    r.LineText = LineText;
    AddResults(QStringList{FilePath}, QVector<FIND_RESULT>{r});
}

void CFindResultsWindow::AddResults(const QStringList &Paths, const QVector<FIND_RESULT> &Results)
{
    if (Results.isEmpty())
        return;
    m_model->AppendResults(Paths, Results, m_showFilePaths);
    // The model has to hold the new rows first, as the width comes from its longest line and
    // ShowEnd scrolls to its last row. An empty list returned above without scrolling or a signal.
    UpdateColumnWidth();
    ShowEnd();
    emit ContentChanged();
}

void CFindResultsWindow::AppendText(QString Text)
{
    m_model->AppendText(Text);
    UpdateColumnWidth();
    ShowEnd();
    emit ContentChanged();
}

void CFindResultsWindow::ShowEnd()
{
    m_view->scrollToBottom();
    // Brings the starts of the lines back into view if the user had scrolled sideways.
    m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->minimum());
}

// Estimates the width instead of measuring rows: 80 characters at 8 pixels with a font height of
// 16 give 80 * 8 + 32 = 672. A viewport of 450 pixels then scrolls sideways; one of 900 gets a
// column of 900, so that the highlight spans the whole row.
void CFindResultsWindow::UpdateColumnWidth()
{
    const QFontMetrics metrics(m_view->font());
    const int text = m_model->GetMaxLineLength() * metrics.horizontalAdvance(QLatin1Char('M')) + 2 * metrics.height();
    m_view->header()->resizeSection(0, std::max(text, m_view->viewport()->width()));
}

int CFindResultsWindow::GetResultCount() const
{
    return m_model->GetResultCount();
}

// Formats every row anew, so the cost grows with the number of results; nothing is kept for the
// next call.
QString CFindResultsWindow::GetText() const
{
    QStringList lines;
    lines.reserve(m_model->rowCount());
    for (int row = 0; row < m_model->rowCount(); ++row)
        lines.append(m_model->GetLineText(row));
    return lines.join(QLatin1Char('\n'));
}

QString CFindResultsWindow::GetSelectedText() const
{
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    // The selection model gives rows in no promised order, for instance after lines were picked
    // with Ctrl, so they are put in list order first.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    lines.reserve(rows.size());
    for (const QModelIndex &index : rows)
        lines.append(m_model->GetLineText(index.row()));
    return lines.join(QLatin1Char('\n'));
}

void CFindResultsWindow::OnActionCopyTriggered()
{
    const QString text = GetSelectedText();
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void CFindResultsWindow::SetCurrentLine(int Line)
{
    // A line out of range gives an invalid index, and the cursor and selection stay as they are.
    const QModelIndex index = m_model->index(Line, 0);
    // Replaces the whole selection by this row. When the current row changes, the signal runs
    // OnCursorPositionChanged, which updates m_currentResult and the actions.
    if (index.isValid())
        m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CFindResultsWindow::Clear()
{
    m_model->Clear();
    // A model reset clears the view's current row without emitting currentChanged, so
    // OnCursorPositionChanged does not run and the result and the actions are brought up to date
    // here.
    m_currentResult = -1;
    UpdateColumnWidth();
    UpdateActions();
    emit ContentChanged();
}

void CFindResultsWindow::SetFont(int FontID, QFont &Font)
{
    if (FontID == FONT_CONSOLE) {
        m_view->setFont(Font);
        // The column width is counted in characters of the view's font.
        UpdateColumnWidth();
    }
}

QString CFindResultsWindow::GetEmptyWindowText(DEBUG_STATES)
{
    return QStringLiteral("no find results");
}

bool CFindResultsWindow::IsEmpty()
{
    // The model is null until InitUi has made it. Text lines count too: a summary without a single
    // result makes the window not empty.
    return !m_model || m_model->rowCount() == 0;
}

// Emits nothing on a summary or count line or without a current row, whose row number is -1;
// GetResult gives null for all of these.
void CFindResultsWindow::ChooseCurrentLine()
{
    QString path;
    if (const FIND_RESULT *r = m_model->GetResult(m_view->currentIndex().row(), &path))
        emit ItemSelected(path, r->Line, r->Column, r->Length);
}

void CFindResultsWindow::OnActionShowTriggered()
{
    ChooseCurrentLine();
}

void CFindResultsWindow::OnWindowDoubleClicked(QPoint, int)
{
    ChooseCurrentLine();
}

void CFindResultsWindow::OnWindowClicked(QPoint Pos, int Button)
{
    if (Button != Qt::RightButton)
        return;
    // A right click on a line outside the selection moves the cursor there
    // first; inside it the selection stays for Copy.
    const QModelIndex index = m_view->indexAt(Pos);
    if (index.isValid() && !m_view->selectionModel()->isRowSelected(index.row(), QModelIndex()))
        SetCurrentLine(index.row());
    OnContextMenuRequested(m_view->viewport()->mapToGlobal(Pos));
}

void CFindResultsWindow::OnCursorPositionChanged()
{
    const int row = m_view->currentIndex().row();
    // Text lines and an invalid row both give -1, which switches the Show action off in
    // UpdateActions.
    m_currentResult = m_model->GetResult(row) ? m_model->GetResultIndex(row) : -1;
    UpdateActions();
}

void CFindResultsWindow::UpdateActions()
{
    CWindow::UpdateActions();
    // The action does not exist before InitUi has made it.
    if (!m_actionShow)
        return;
    const bool enabled = m_currentResult != -1;
    m_actionShow->setEnabled(enabled);
    GuiAction::SetEnabled(m_actionShow, enabled, enabled);
}

bool CFindResultsWindow::eventFilter(QObject *pObject, QEvent *pEvent)
{
    if (m_view && pObject == m_view->viewport()) {
        if (pEvent->type() == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(pEvent);
            const QModelIndex index = m_view->indexAt(mouse->position().toPoint());
            // The event is consumed here and the view does not get to handle it, so the row is
            // made current before OnWindowDoubleClicked chooses it.
            if (index.isValid())
                SetCurrentLine(index.row());
            OnWindowDoubleClicked(mouse->position().toPoint(), int(mouse->button()));
            return true;
        }
        if (pEvent->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(pEvent);
            if (mouse->button() == Qt::RightButton) {
                OnWindowClicked(mouse->position().toPoint(), int(mouse->button()));
                return true;   // the menu is open already; the view's own would follow
            }
            // Other buttons go on to the view, which moves the cursor and extends the selection as
            // usual.
            return CWindow::eventFilter(pObject, pEvent);
        }
        // The viewport already has its new width when this event arrives. The event itself is
        // passed on below.
        if (pEvent->type() == QEvent::Resize)
            UpdateColumnWidth();
    }
    return CWindow::eventFilter(pObject, pEvent);
}

void CFindResultsWindow::OnFocusChanged(bool HasFocus)
{
    CWindow::OnFocusChanged(HasFocus);
}

void CFindResultsWindow::OnContextMenuRequested(QPoint Pos)
{
    // The entries of a read-only text view, with Show after Copy and the
    // window's Clear at the end.
    auto *menu = new CPopupMenu(Pos);
    m_actionCopy->setEnabled(!m_view->selectionModel()->selectedRows().isEmpty());
    menu->addAction(m_actionCopy);
    menu->addAction(m_actionShow);
    menu->addAction(m_actionSelectAll);
    menu->addAction(GetStandardAction(ACTION_WIN_CLEAR));
    CPopupMenu::SetStandardIcons(menu);
    (void)CPopupMenu::Exec(menu, Pos);
    // Copy, Show and Select All have the window as their parent, not the menu, and so live on for
    // the next menu.
    delete menu;
}
