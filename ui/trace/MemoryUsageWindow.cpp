// CMemoryUsageWindow: form, memory map loading, zoom, scrolling, framing, selection, title and settings.
#include "ui/trace/MemoryUsageWindow.h"

#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ToolTip.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Runs the memory usage window: it builds the widgets, loads the program's regions into the memory
// map module and turns user input into changes of m_layout. Update reads the canvas size, slider
// and scroll bars into the layout, recomputes it and ends in ApplyLayout, which copies the
// corrected values back, sets the title and repaints. Zooming and framing change the layout first
// and then call ApplyLayout directly, since Update would begin by overwriting their result with
// the old widget values. m_syncing keeps the copying back from triggering the change handlers. The
// map reads from the open program file, so the load count is compared before the map is used for
// layout or painting.
CMemoryUsageWindow *g_memoryUsage = nullptr;

const QStringList kSettingsGroup = {QStringLiteral("AppData"), QStringLiteral("MemoryUsageWindow")};
const QString kLastInputKey = QStringLiteral("LastDialogInput");
const QString kTitle = QStringLiteral("Memory Usage");
// The slider spans about 4.29 billion values, so roughly 400 single steps or 40 page steps cross
// it.
constexpr int kSliderSingleStep = 10737418;
constexpr int kSliderPageStep = 107374182;
// Single steps per zoom command, so one command moves the slider by 32,212,254, about 0.75% of its
// range.
constexpr int kZoomSteps = 3;
// For this long after Init, a resize fits the whole map again; EndSettling cuts the period short.
constexpr int kSettleMs = 1000;
constexpr int kTooltipDelayMs = 75;

} // namespace

// Creates the window on the first call; later calls return the existing one and ignore pParent.
CMemoryUsageWindow *CMemoryUsageWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_memoryUsage)
        g_memoryUsage = new CMemoryUsageWindow(pParent);
    return g_memoryUsage;
}

// Null until a window has been constructed and again after the registered one is destroyed; unlike
// _GetSingleton it creates nothing.
CMemoryUsageWindow *CMemoryUsageWindow::GetInstance()
{
    return g_memoryUsage;
}

CMemoryUsageWindow::CMemoryUsageWindow(QWidget *pParent)
    : CWindow(pParent, QStringLiteral("MemoryUsageWindow"))
{
    // Registered before the rest of the constructor runs, so code called from there already finds
    // the window, and a window constructed directly becomes the one _GetSingleton returns.
    if (!g_memoryUsage)
        g_memoryUsage = this;
    m_layout.Reset();
    // The map belongs to the program, not to a session: hiding the window or
    // disconnecting keeps it.
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    // The widgets must exist before the signals are connected, and Clear comes last because it
    // runs a full Update over them. Connecting after InitUi also keeps the initial slider value
    // from reaching the zoom handler.
    InitUi();
    CMemoryUsageWindow::ConnectSignals();
    ReadSettings();
    Clear();
}

CMemoryUsageWindow::~CMemoryUsageWindow()
{
    WriteSettings();
    // The slider was created without a parent, so it is deleted here. Should it have been placed
    // in another widget since, its destructor removes it from that parent.
    delete m_zoomSlider;
    // A second window going away must not clear the pointer to the registered one.
    if (g_memoryUsage == this)
        g_memoryUsage = nullptr;
}

void CMemoryUsageWindow::InitUi()
{
    setObjectName(QStringLiteral("MemoryUsageWindow"));
    resize(727, 370);
    setDockOptions(QMainWindow::AllowNestedDocks);
    // With this shortcut context the keys work while the window or one of its children has the
    // focus, which lets other windows use the same keys.
    const auto makeAction = [this](const char *name, const QString &text, const QString &tip) {
        auto *action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(tip);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        return action;
    };
    actionMemUsageZoomOut = makeAction("actionMemUsageZoomOut", tr("Zoom &Out"), tr("Zoom Out"));
    actionMemUsageZoomIn = makeAction("actionMemUsageZoomIn", tr("Zoom &In"), tr("Zoom In"));
    actionMemUsageShowAll = makeAction("actionMemUsageShowAll", tr("&Show All Regions"), tr("Show All Regions"));
    actionMemUsageGotoDialog = makeAction("actionMemUsageGotoDialog", tr("&Goto..."), tr("Goto Location"));
    actionMemUsageGotoDialog->setIcon(QIcon(QStringLiteral(":/Resources/Icons/goto_address.png")));

    centralwidget = new QWidget(this);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    gridLayout = new QGridLayout(centralwidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    canvasWidget = new QWidget(centralwidget);
    canvasWidget->setObjectName(QStringLiteral("canvasWidget"));
    canvasWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvasWidget->setMouseTracking(true);
    canvasWidget->setFocusPolicy(Qt::StrongFocus);
    canvasWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    gridLayout->addWidget(canvasWidget, 0, 0);
    // Fills the corner between the two scroll bars; SyncWidgets shows it when both bars are shown.
    spacerFrame = new QFrame(centralwidget);
    spacerFrame->setObjectName(QStringLiteral("spacerFrame"));
    spacerFrame->setAutoFillBackground(true);
    spacerFrame->setFrameShape(QFrame::NoFrame);
    spacerFrame->setFrameShadow(QFrame::Raised);
    gridLayout->addWidget(spacerFrame, 1, 1);
    verticalScrollBar = new QScrollBar(Qt::Vertical, centralwidget);
    verticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
    // Higher addresses at the top; the wheel and keys keep their direction.
    verticalScrollBar->setInvertedAppearance(true);
    verticalScrollBar->setInvertedControls(false);
    gridLayout->addWidget(verticalScrollBar, 0, 1);
    horizontalScrollBar = new QScrollBar(Qt::Horizontal, centralwidget);
    horizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
    gridLayout->addWidget(horizontalScrollBar, 1, 0);
    setCentralWidget(centralwidget);

    // Has to run before the keys are collected below, because the loop reads the shortcuts the
    // action has at that point.
    GuiAction::Link(this);
    // Shift+L stays the first key of Show All besides the command table's own.
    QList<QKeySequence> keys = {QKeySequence(QStringLiteral("Shift+L"))};
    // Adds the existing keys after Shift+L and drops a repeated one: Shift+L and F2 stay two keys
    // and do not become three.
    for (const QKeySequence &key : actionMemUsageShowAll->shortcuts())
        if (!keys.contains(key))
            keys << key;
    actionMemUsageShowAll->setShortcuts(keys);
    CWindow::SetWindowTitle(kTitle);
    setContextMenuPolicy(Qt::CustomContextMenu);

    m_zoomSlider = new QSlider(Qt::Horizontal);
    // The range leaves out the lowest int, so it is symmetric and 0 is its exact middle.
    m_zoomSlider->setRange(CMemoryUsageLayout::kSliderMin, CMemoryUsageLayout::kSliderMax);
    m_zoomSlider->setValue(0);
    m_zoomSlider->setSingleStep(kSliderSingleStep);
    m_zoomSlider->setPageStep(kSliderPageStep);
    m_zoomSlider->setMinimumWidth(50);
    m_zoomSlider->setMaximumWidth(175);

    m_font = GetFont(FONT_APP);
    QFont font = m_font;
    // Runs a full Update, so the canvas, scroll bars, spacer and slider have to be created before
    // this call. The local copy keeps SetFont from assigning m_font to itself.
    SetFont(FONT_APP, font);

    m_tooltipTimer = new QTimer(this);
    m_tooltipTimer->setSingleShot(true);
    m_tooltipTimer->setInterval(kTooltipDelayMs);
    m_settleTimer = new QTimer(this);
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(kSettleMs);
    // A Qt shortcut needs its action added to a widget; being the action's parent is not enough to
    // make the keys work.
    addActions({actionMemUsageZoomIn, actionMemUsageZoomOut, actionMemUsageShowAll, actionMemUsageGotoDialog});
}

void CMemoryUsageWindow::ConnectSignals()
{
    installEventFilter(this);
    canvasWidget->installEventFilter(this);
    horizontalScrollBar->installEventFilter(this);
    for (QScrollBar *bar : {horizontalScrollBar, verticalScrollBar}) {
        connect(bar, &QScrollBar::valueChanged, this, &CMemoryUsageWindow::OnScrollBarValueChanged);
        connect(bar, &QScrollBar::actionTriggered, this, &CMemoryUsageWindow::OnScrollBarActionTriggered);
    }
    connect(m_zoomSlider, &QSlider::valueChanged, this, &CMemoryUsageWindow::OnZoomSliderValueChanged);
    connect(m_tooltipTimer, &QTimer::timeout, this, &CMemoryUsageWindow::OnTooltipDelayTimeout);
    // The position arrives in canvas coordinates and is mapped to the window's, which the shared
    // handler takes.
    connect(canvasWidget, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { OnContextMenuRequested(canvasWidget->mapTo(this, pos)); });
    ConnectAction(actionMemUsageZoomIn, this, &CMemoryUsageWindow::OnActionZoomInTriggered);
    ConnectAction(actionMemUsageZoomOut, this, &CMemoryUsageWindow::OnActionZoomOutTriggered);
    ConnectAction(actionMemUsageShowAll, this, &CMemoryUsageWindow::OnActionShowAllTriggered);
    ConnectAction(actionMemUsageGotoDialog, this, &CMemoryUsageWindow::OnActionGotoDialogTriggered);
}

void CMemoryUsageWindow::UpdateActions()
{
    CWindow::UpdateActions();
    for (int id : {ACTION_MEM_USAGE_ZOOM_IN, ACTION_MEM_USAGE_ZOOM_OUT, ACTION_MEM_USAGE_SHOW_ALL,
                   ACTION_MEM_USAGE_GOTO_DIALOG}) {
        // Commands without a registered action are skipped. The others stay enabled on an empty
        // map too.
        if (!GuiAction::GetAction(id))
            continue;
        GuiAction::SetEnabled(id, true, true);
        GuiAction::SetVisible(id, true);
    }
}

void CMemoryUsageWindow::ReadSettings()
{
    // Without a stored value the last dialog input is "0".
    m_lastDialogInput = CSettingsStore::GetValue(kSettingsGroup, kLastInputKey, QStringLiteral("0")).toString();
}

void CMemoryUsageWindow::WriteSettings()
{
    CSettingsStore::SetValue(kSettingsGroup, kLastInputKey, m_lastDialogInput);
}

// --- Content ----------------------------------------------------------------------

bool CMemoryUsageWindow::IsEmpty()
{
    return m_layout.IsEmpty();
}

// Empties the whole map, memory segments included, whereas Init and ForgetProgram clear just the
// program's part.
void CMemoryUsageWindow::Clear()
{
    (void)MEMMAP_Clear();  // always succeeds
    (void)MEMMAP_Init();
    // The selection holds list indices, which mean nothing once the lists are emptied.
    m_layout.ClearSelection();
    emit ContentChanged();
    CWindow::SetWindowTitle(GetName());
    emit ContentChanged();
    Update();
}

void CMemoryUsageWindow::Init()
{
    // Memory segments come from the project and stay; the program's sections
    // and symbols are read again.
    ELF_FILE *file = ElfApi::GetProgramFile();
    m_initPending = false;
    (void)MEMMAP_ClearProgram();  // always succeeds
    // Records which load the map belongs to. DropReplacedProgram later takes a different count as
    // the sign that this file is being replaced.
    m_programLoads = ElfApi::GetLoadRequestCount();
    m_hasProgram = file != nullptr;
    if (file)
        (void)MEMMAP_LoadProgram(file);  // always succeeds
    m_layout.ClearSelection();
    // The canvas may still change size after a load; until the timer runs out, OnSizeChanged
    // answers by fitting the map again.
    m_settleTimer->start();
    CWindow::SetWindowTitle(GetName());
    emit ContentChanged();
    Update();
    // Comes after Update, so the layout already knows the new regions when the fit is computed.
    ScaleToFitAllRegions();
}

void CMemoryUsageWindow::OnDataFileOpened(QString)
{
    // Also after a failed load (an empty path): the old program is gone.
    if (isVisible()) {
        // Init reads the program from ElfApi, so the path passed in is not needed.
        Init();
        return;
    }
    // Hidden, it lets go of the old program now and reads the new one when
    // shown: mapping a large program's symbols takes the GUI thread tens of
    // milliseconds that an opening should not spend on an unseen window.
    ForgetProgram();
    m_initPending = true;
}


// True just once per replaced load, because ForgetProgram clears m_hasProgram. A map loaded at
// count 3 is dropped at the first check that sees 4. It does not lay out again; a caller that goes
// on to use the layout must do so.
bool CMemoryUsageWindow::DropReplacedProgram()
{
    // The map reads names from the program file it was given. A new load
    // closes that file before the window hears of the new program, so the
    // map lets go of it as soon as a load has begun.
    if (!m_hasProgram || ElfApi::GetLoadRequestCount() == m_programLoads)
        return false;
    ForgetProgram();
    return true;
}

// Removes the program's regions, leaves the memory segments, and drops the selection, whose
// indices may no longer fit. Nothing is repainted here.
void CMemoryUsageWindow::ForgetProgram()
{
    m_hasProgram = false;
    (void)MEMMAP_ClearProgram();  // always succeeds
    m_layout.ClearSelection();
}

QString CMemoryUsageWindow::GetEmptyWindowText(DEBUG_STATES)
{
    return tr("No data");
}

void CMemoryUsageWindow::Repaint()
{
    // When the canvas is hidden an update of it would show nothing, so the window itself is
    // repainted.
    if (canvasWidget && canvasWidget->isVisible())
        canvasWidget->update();
    else
        update();
}

void CMemoryUsageWindow::SetFont(int FontID, QFont &Font)
{
    if (FontID != FONT_APP)
        return;
    m_font = Font;
    m_font.setStyleStrategy(QFont::PreferAntialias);
    canvasWidget->setFont(m_font);
    const QFontMetrics metrics(m_font);
    // The layout measures labels through this callback long after SetFont has returned, so the
    // local metrics are captured by value. The Update that follows lays the map out with the new
    // widths.
    m_layout.SetFontMetrics(metrics.height(), metrics.horizontalAdvance(QLatin1Char('0')),
                            [metrics](const QString &text) { return metrics.horizontalAdvance(text); });
    Update();
}

// --- Layout ------------------------------------------------------------------------

void CMemoryUsageWindow::SyncWidgets()
{
    // Setting ranges and values emits valueChanged at once. Without the flag, the handlers would
    // run a new layout from widgets that are half old and half new.
    m_syncing = true;
    m_zoomSlider->setValue(m_layout.GetSliderValue());
    // Range before value, here and for the vertical bar: a slider cuts its value to the current
    // range, so a larger position set first would be lost.
    horizontalScrollBar->setRange(0, m_layout.GetHScrollMax());
    horizontalScrollBar->setPageStep(m_layout.GetHPageStep());
    horizontalScrollBar->setSingleStep(m_layout.GetHSingleStep());
    horizontalScrollBar->setValue(m_layout.GetHScroll());
    horizontalScrollBar->setVisible(m_layout.IsHScrollShown());
    verticalScrollBar->setRange(0, m_layout.GetVScrollMax());
    verticalScrollBar->setPageStep(m_layout.GetVPageStep());
    verticalScrollBar->setSingleStep(m_layout.GetVSingleStep());
    verticalScrollBar->setValue(m_layout.GetVScroll());
    verticalScrollBar->setVisible(m_layout.IsVScrollShown());
    spacerFrame->setVisible(m_layout.IsHScrollShown() && m_layout.IsVScrollShown());
    m_syncing = false;
}

// Shows the layout as it stands, without recomputing it. Call it after changing m_layout directly.
void CMemoryUsageWindow::ApplyLayout()
{
    SyncWidgets();
    UpdateTitle();
    Repaint();
}

void CMemoryUsageWindow::Update()
{
    (void)DropReplacedProgram();  // the layout below follows either way
    // Commands that add memory segments call Update alone: the window leaves
    // (or returns to) its empty state here too.
    const bool empty = IsEmpty();
    // ContentChanged is sent on a change of the empty state alone, not on each scroll or resize
    // that passes through here.
    if (empty != m_shownEmpty) {
        m_shownEmpty = empty;
        emit ContentChanged();
    }
    // Inputs go in first, then the layout is computed, and ApplyLayout returns the corrected
    // values to the widgets. A change made to the layout's scroll or zoom but not yet synced would
    // be lost at this point.
    m_layout.SetWidgetSize(canvasWidget->width(), canvasWidget->height());
    m_layout.SetSliderValue(m_zoomSlider->value());
    m_layout.SetScrollValues(horizontalScrollBar->value(), verticalScrollBar->value());
    m_layout.Update();
    ApplyLayout();
}

void CMemoryUsageWindow::UpdateTitle()
{
    QString title = kTitle;
    U64 low = 0, high = 0;
    // With no address in view the title stays plain, without a range.
    if (m_layout.GetVisibleAddrRange(&low, &high)) {
        const QString range = Util::FormatAddrRange(low, high);
        if (!range.isEmpty())
            title += QStringLiteral("  ") + range;
    }
    if (windowTitle() != title)
        CWindow::SetWindowTitle(title);
}

void CMemoryUsageWindow::OnScrollBarValueChanged()
{
    if (!m_syncing)
        Update();
}

// Also reached from StepZoom, whose setValue emits the signal before returning. ApplySliderValue
// cuts the value to the fit-all scale, and ApplyLayout moves the slider back to that limit.
void CMemoryUsageWindow::OnZoomSliderValueChanged(int Value)
{
    if (m_syncing)
        return;
    EndSettling();
    m_layout.SetWidgetSize(canvasWidget->width(), canvasWidget->height());
    m_layout.ApplySliderValue(Value);
    ApplyLayout();
}

void CMemoryUsageWindow::OnScrollBarActionTriggered(int Action)
{
    // Both bars share this slot, so the sender tells which one acted.
    auto *bar = qobject_cast<QScrollBar *>(sender());
    if (!bar)
        return;
    // Inverted appearance: the vertical bar steps against the action's
    // direction, so "up" shows higher addresses.
    const int sign = bar->orientation() == Qt::Vertical ? -1 : 1;
    // Qt emits actionTriggered before it adopts the new position as the value, so value() is still
    // the old one and the position set below replaces Qt's own step. A vertical bar at 200 with a
    // single step of 20 goes to 180 on an add, a horizontal one to 220.
    int value = bar->value();
    switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: value += sign * bar->singleStep(); break;
    case QAbstractSlider::SliderSingleStepSub: value -= sign * bar->singleStep(); break;
    case QAbstractSlider::SliderPageStepAdd: value += sign * bar->pageStep(); break;
    case QAbstractSlider::SliderPageStepSub: value -= sign * bar->pageStep(); break;
    case QAbstractSlider::SliderToMinimum: value = bar->minimum(); break;
    case QAbstractSlider::SliderToMaximum: value = bar->maximum(); break;
    // Other actions, such as dragging the handle, keep the position Qt has chosen.
    default: return;
    }
    bar->setSliderPosition(std::clamp(value, bar->minimum(), bar->maximum()));
}

void CMemoryUsageWindow::ScrollTo(int x, int y)
{
    m_layout.SetScrollPos(x, y);
    ApplyLayout();
}

void CMemoryUsageWindow::ScrollTo(QPoint Pos)
{
    ScrollTo(Pos.x(), Pos.y());
}

void CMemoryUsageWindow::EndSettling()
{
    // A zoom of the user's ends the re-fitting after a load: the scroll bar
    // that a zoom shows resizes the canvas, and that resize must not undo it.
    m_settleTimer->stop();
}

// --- Framing ------------------------------------------------------------------------

void CMemoryUsageWindow::ScaleToFitFile(U64 FileOffset, U64 Size)
{
    // Explicit framing ends the settling period like a zoom does, or the next resize would replace
    // the chosen range with the whole map.
    EndSettling();
    m_layout.ScaleToFitFile(FileOffset, Size);
    ApplyLayout();
}

void CMemoryUsageWindow::ScaleToFit(U64 Addr, U64 Size)
{
    EndSettling();
    m_layout.ScaleToFit(Addr, Size);
    ApplyLayout();
}

void CMemoryUsageWindow::ShowRegion(U64 Addr, U64 Size)
{
    EndSettling();
    m_layout.ShowRegion(Addr, Size);
    ApplyLayout();
}

// Leaves the settle timer alone, because Init and OnSizeChanged call it during that period. The
// canvas size is passed in first, as the fit depends on it.
void CMemoryUsageWindow::ScaleToFitAllRegions()
{
    m_layout.SetWidgetSize(canvasWidget->width(), canvasWidget->height());
    m_layout.ScaleToFitAllRegions();
    ApplyLayout();
}

void CMemoryUsageWindow::ShowSelection()
{
    U64 pos = 0, size = 0;
    if (m_layout.GetSelectionRange(&pos, &size))
        ScaleToFitFile(pos, size);
}

// --- Selection ------------------------------------------------------------------------

void CMemoryUsageWindow::SelectRegion(REGION_TYPES Type, U64 Addr)
{
    MEM_REGION key = MEM_REGION();
    key.start = Addr;
    int type = Type;
    // For REGION_ALL the result is an index without its list, so the type is worked out below:
    // with no symbols but five sections, it is taken as a section index. A negative index leaves
    // the current selection as it is.
    int index = MEMMAP_FindRegion(Type, 0, &key);
    if (Type == REGION_ALL && index >= 0) {
        // The first non-empty list answered; its type follows the lookup order.
        for (int t : {REGION_SYMBOL, REGION_SECTION, REGION_SEGMENT})
            if (MEMMAP_GetRegionCount(t) > 0) {
                type = t;
                break;
            }
    }
    if (index >= 0)
        (void)SetSelectedRegion(type, index);
}

// Returns false without a signal or new command arguments if the region does not exist or the
// layout does not select it.
bool CMemoryUsageWindow::SetSelectedRegion(int Type, int Index)
{
    MEM_REGION region = MEM_REGION();
    if (MEMMAP_GetRegion(Type, Index, &region) != MEMMAP_OK || !m_layout.SelectRegion(Type, Index))
        return false;
    // Read back from the layout because the region may have been selected as part of a group, in
    // which case the group's first region supplies the address.
    MEM_REGION first = MEM_REGION();
    (void)MEMMAP_GetRegion(Type, m_layout.GetSelection().first, &first);  // selected just now
    emit InstrSelected(I64(first.start));
    // After the signal: the main window sets View.Data from the address alone.
    GuiAction::SetArgs(ACTION_VIEW_DATA, Util::FormatHex(first.start, 0, true),
                       Util::FormatHex(region.size, 0, true));
    Repaint();
    return true;
}

// --- Zoom -------------------------------------------------------------------------------

void CMemoryUsageWindow::StepZoom(int Steps)
{
    // Written as a negation so that a NaN scale is turned away along with zero and negative ones.
    if (!(m_layout.GetVScale() > 0))
        return;
    // Selects again from the first index, so the selection matches the region or group shown at
    // the current zoom before its centre is read.
    if (m_layout.GetSelection().type >= 0)
        (void)m_layout.SelectRegion(m_layout.GetSelection().type, m_layout.GetSelection().first);
    // Taken before the slider moves, because setValue below changes the layout before it returns.
    const QPointF centre = m_layout.GetSelectionCenterPixel();
    // Computed in 64 bits: near the end of the range, 2,147,483,647 plus 32,212,254 would overflow
    // an int before the clamp could act.
    const qint64 value = qint64(m_zoomSlider->value()) + qint64(Steps) * m_zoomSlider->singleStep();
    m_zoomSlider->setValue(int(std::clamp<qint64>(value, m_zoomSlider->minimum(), m_zoomSlider->maximum())));
    if (m_layout.GetSelection().type < 0)
        return;
    KeepSelectionFixed(centre);
    const QPointF world = m_layout.GetSelectionCenter();
    // The scroll range can keep the centre from returning to its old row; if it ended up outside
    // the view, scroll just far enough to show it.
    if (!m_layout.GetViewRect().contains(world))
        ScrollIntoView(world);
}

void CMemoryUsageWindow::OnActionZoomInTriggered()
{
    // Negative because lower slider values mean fewer bytes per pixel.
    StepZoom(-kZoomSteps);
}

void CMemoryUsageWindow::OnActionZoomOutTriggered()
{
    StepZoom(kZoomSteps);
}

void CMemoryUsageWindow::OnActionShowAllTriggered()
{
    // Fitting can show or hide scroll bars and so change the canvas size; the second call reads
    // that size again and fits to it.
    ScaleToFitAllRegions();
    ScaleToFitAllRegions();
}

void CMemoryUsageWindow::KeepSelectionFixed(const QPointF &PixelCenter)
{
    // The selection's centre goes back to the pixel row it had before the zoom.
    const double vScale = m_layout.GetVScale();
    const QRect canvas = m_layout.GetCanvasRect();
    // Finds the upper edge the view needs. With the centre at 10,000, 10 units per pixel and an
    // old row 50 pixels below the canvas top, the edge is 10,500. A view 2,000 units high then
    // starts at 8,500, which is scroll position 850.
    const double top = m_layout.GetSelectionCenter().y() + (PixelCenter.y() - canvas.top()) * vScale;
    const double y = std::max(0.0, (top - m_layout.GetViewRect().height()) / vScale);
    // World x divided by the horizontal scale gives the present scroll position, so the view does
    // not move sideways.
    m_layout.SetScrollPos(m_layout.GetViewRect().x() / m_layout.GetHScale(), y);
    ApplyLayout();
}

void CMemoryUsageWindow::KeepMousePointFixed()
{
    const double vScale = m_layout.GetVScale();
    if (!(vScale > 0))
        return;
    // m_mouseCenterOffY counts pixels below the view's centre. With the point at 5,000, an offset
    // of 20, 4 units per pixel and a view 800 high, the scroll is (5,000 + 80 - 400) / 4 = 1,170.
    // The centre is then 5,080 and the point again lies 20 pixels under it.
    const double y = (m_layout.DisplayPosToY(m_mouseDisplayPos) + m_mouseCenterOffY * vScale
                      - m_layout.GetViewRect().height() / 2)
                     / vScale;
    m_layout.SetScrollPos(m_layout.GetViewRect().x() / m_layout.GetHScale(), std::max(0.0, y));
    ApplyLayout();
}

void CMemoryUsageWindow::ScrollIntoView(const QPointF &World)
{
    const double hScale = m_layout.GetHScale(), vScale = m_layout.GetVScale();
    if (!(hScale > 0) || !(vScale > 0))
        return;
    QRectF view = m_layout.GetViewRect();
    // World y grows with the address, so bottom() is the edge at the top of the screen. The view
    // moves just far enough to include the point, and not at all along an axis where it is already
    // inside.
    if (World.y() > view.bottom())
        view.moveBottom(World.y() + 2);
    else if (World.y() < view.top())
        view.moveTop(std::max(0.0, World.y() - 2));  // the same margin of 2 address units below
    if (World.x() > view.right())
        view.translate(World.x() - view.right(), 0);
    else if (World.x() < view.left())
        view.translate(World.x() - view.left(), 0);
    // Scroll bars hold whole pixels, so the position is rounded down after conversion from world
    // units.
    m_layout.SetScrollPos(std::max(0.0, std::floor(view.x() / hScale)), std::max(0.0, std::floor(view.y() / vScale)));
    ApplyLayout();
}

void CMemoryUsageWindow::OnSizeChanged(int, int)
{
    CToolTip::_GetSingleton()->Suppress(1000);
    m_layout.SetWidgetSize(canvasWidget->width(), canvasWidget->height());
    // Brings the layout to the new size first, so that the fit-all scale compared below belongs to
    // the new canvas.
    m_layout.Update();
    // A zoom coarser than the fit would leave part of the canvas unused. For 100,000 units without
    // gaps, growing from 500 to 1,000 pixels lowers the fit from 200 to 100 units per pixel, so a
    // view at 200 is fitted again. Finer zooms keep their scale.
    if (m_settleTimer->isActive() || m_layout.GetVScale() > m_layout.GetFitAllScale())
        ScaleToFitAllRegions();
    else
        Update();
}

void CMemoryUsageWindow::OnVisibilityChanged(bool Visible)
{
    // Catches up on a program opened while the window was hidden, before the first fit so that the
    // fit covers the new regions.
    if (Visible && m_initPending)
        Init();
    if (Visible && !m_firstShown) {
        m_firstShown = true;
        // Fitted twice for the same reason as in OnActionShowAllTriggered. Later showings keep the
        // user's zoom.
        ScaleToFitAllRegions();
        ScaleToFitAllRegions();
    }
    CWindow::OnVisibilityChanged(Visible);
}

void CMemoryUsageWindow::OnFocusChanged(bool HasFocus)
{
    if (CDockWindow *dock = GetDock())
        dock->SetActive(HasFocus);
}

bool CMemoryUsageWindow::IsEscKeyOpActive()
{
    // A drag is under way when its two corners differ on either axis; equal corners are the idle
    // state. A purely horizontal or vertical drag counts here although DrawRubberBand draws
    // nothing for it.
    return std::abs(m_bandStart.x() - m_bandEnd.x()) > 1e-12 || std::abs(m_bandStart.y() - m_bandEnd.y()) > 1e-12;
}
