// CTimelineWindow: structure, feeding the builder, layout and zoom, scrolling, cursor, selection and frame queries.
#include "ui/trace/TimelineWindow.h"

#include "ui/trace/InstTraceBuffer.h"
#include "ui/trace/InstrTraceWindow.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "ui/framework/Appearance.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/ToolTip.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Set by the constructor or _GetSingleton and reset by the destructor, so it doesn't dangle once
// the window is deleted.
CTimelineWindow *g_timeline = nullptr;

// Level rows end below this number. FrameRow returns it for a level that has no row, and the
// queries refuse it.
constexpr int kMaxRow = 255;

} // namespace

// Two frames are equal when all four values match. The empty selection, made of -1 values,
// therefore equals itself, and SetSelectedFrame sees no change in it.
bool operator==(const TL_FRAME_INFO &a, const TL_FRAME_INFO &b)
{
    return a.depth == b.depth && a.func == b.func && a.start == b.start && a.end == b.end;
}

// Creates the window at the first call; pParent has no effect once it exists.
CTimelineWindow *CTimelineWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_timeline)
        g_timeline = new CTimelineWindow(pParent);
    return g_timeline;
}

// Doesn't create the window: null before it exists and after it is destroyed.
CTimelineWindow *CTimelineWindow::GetInstance()
{
    return g_timeline;
}

// The order matters. InitUi creates the widgets the later steps use and sets the slider before its
// signal is connected. SetFont supplies the metrics for the layout, and Clear ends with a first
// layout of the empty view.
CTimelineWindow::CTimelineWindow(QWidget *pParent)
    : CWindow(pParent, QString())
{
    if (!g_timeline)
        g_timeline = this;
    // Hiding keeps the frames; a disconnect drops them (the trace is gone with the session).
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, true);
    InitUi();
    CTimelineWindow::ConnectSignals();
    QFont app = GetFont(FONT_APP);
    SetFont(FONT_APP, app);
    Clear();
}

CTimelineWindow::~CTimelineWindow()
{
    if (g_timeline == this)
        g_timeline = nullptr;
}

// Builds the canvas, scroll bars, actions, toolbar and timers. No signals of these widgets are
// connected yet.
void CTimelineWindow::InitUi()
{
    setObjectName(QStringLiteral("TimelineWindow"));
    resize(727, 370);
    setWindowIcon(GetIcon(QStringLiteral("application-clock.png")));
    setWindowTitle(QStringLiteral("Timeline"));
    setContextMenuPolicy(Qt::CustomContextMenu);

    auto *central = new QWidget(this);
    auto *grid = new QGridLayout(central);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_canvas = new QWidget(central);
    m_canvas->setObjectName(QStringLiteral("canvasWidget"));
    m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without tracking, moves with no button held wouldn't arrive and the tooltip timer would not
    // start.
    m_canvas->setMouseTracking(true);
    m_canvas->setFocusPolicy(Qt::StrongFocus);
    // Qt then skips clearing the background; PaintCanvas has to fill the whole canvas itself.
    m_canvas->setAttribute(Qt::WA_OpaquePaintEvent);
    grid->addWidget(m_canvas, 0, 0);
    m_vBar = new QScrollBar(Qt::Vertical, central);
    m_vBar->setObjectName(QStringLiteral("verticalScrollBar"));
    // Value 0 is at the bottom, matching world y, which grows upward from the outermost calls.
    m_vBar->setInvertedAppearance(true);
    m_vBar->hide();
    grid->addWidget(m_vBar, 0, 1);
    m_hBar = new QScrollBar(Qt::Horizontal, central);
    m_hBar->setObjectName(QStringLiteral("horizontalScrollBar"));
    // Value 0 is the newest end, which sits on the right.
    m_hBar->setInvertedAppearance(true);
    m_hBar->setInvertedControls(true);
    grid->addWidget(m_hBar, 1, 0);
    auto *spacer = new QFrame(central);
    spacer->setAutoFillBackground(true);
    grid->addWidget(spacer, 1, 1);
    setCentralWidget(central);
    setFocusProxy(m_canvas);

    // Creates an action owned by the window and adds it there too, so its shortcut works while the
    // window or a child has the focus.
    auto make = [this](const char *name, const QString &text, const char *icon) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (icon)
            a->setIcon(QIcon(QLatin1String(icon)));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    m_actZoomIn = make("actionTimelineZoomIn", QStringLiteral("Zoom &In"), ":/Resources/Icons/plus-white.png");
    m_actZoomOut = make("actionTimelineZoomOut", QStringLiteral("Zoom &Out"), ":/Resources/Icons/minus-white.png");
    m_actGotoStart = make("actionTimelineGotoFuncStart", QStringLiteral("Block &End"), nullptr);
    m_actGotoEnd = make("actionTimelineGotoFuncEnd", QStringLiteral("Block &Start"), nullptr);
    m_actGotoNext = make("actionTimelineGotoNextFunc", QStringLiteral("Goto Next Function"), nullptr);
    m_actGotoPrev = make("actionTimelineGotoPrevFunc", QStringLiteral("Goto Previous Function"), nullptr);
    GuiAction::Link(this);

    m_toolBar = new QToolBar(QStringLiteral("toolBar"), this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMaximumHeight(24);
    // Added first means placed rightmost: zoom in, slider, zoom out, and the info label in what is
    // left. UpdateInfoLabel relies on the label being left of the zoom-out button.
    m_toolBar->setLayoutDirection(Qt::RightToLeft);
    m_toolBar->setAutoFillBackground(true);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_toolBar->addAction(m_actZoomIn);
    m_slider = new QSlider(Qt::Horizontal, m_toolBar);
    m_slider->setObjectName(QStringLiteral("zoomSlider"));
    m_slider->setMinimumWidth(50);
    m_slider->setMaximumWidth(175);
    // The slider's int range is centred on 0. The code works with the value plus kSliderOffset,
    // which starts at 0 on the left, see SliderPos.
    m_slider->setRange(-kSliderOffset, kSliderOffset);
    m_slider->setValue(-2147473647);
    m_slider->setSingleStep(21474836);
    m_slider->setPageStep(214748364);
    m_toolBar->addWidget(m_slider);
    m_toolBar->addAction(m_actZoomOut);
    m_infoLabel = new QLabel(m_toolBar);
    m_infoLabel->setObjectName(QStringLiteral("infoLabel"));
    m_infoLabel->setLayoutDirection(Qt::LeftToRight);
    m_infoLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(m_infoLabel);
    // Has to follow the addAction calls, which create the buttons. Holding a zoom button repeats
    // its step at half the usual interval.
    for (QToolButton *b : m_toolBar->findChildren<QToolButton *>()) {
        b->setAutoRepeat(true);
        b->setAutoRepeatInterval(b->autoRepeatInterval() / 2);
    }

    m_doWorkTimer = new QTimer(this);
    // Single shot: OnDoWorkTimerTimeout restarts it after a full chunk, so other events are
    // handled between two chunks.
    m_doWorkTimer->setSingleShot(true);
    m_doWorkTimer->setInterval(1);
    m_tooltipTimer = new QTimer(this);
    m_tooltipTimer->setSingleShot(true);
    m_tooltipTimer->setInterval(50);
}

// Runs once, after InitUi. The two bars share their slots, which is why OnScrollBarActionTriggered
// asks for the sender.
void CTimelineWindow::ConnectSignals()
{
    for (QObject *o : std::initializer_list<QObject *> {this, m_canvas, m_hBar, m_toolBar})
        o->installEventFilter(this);
    for (QScrollBar *bar : {m_hBar, m_vBar}) {
        connect(bar, &QScrollBar::valueChanged, this, &CTimelineWindow::OnScrollBarValueChanged);
        connect(bar, &QScrollBar::actionTriggered, this, &CTimelineWindow::OnScrollBarActionTriggered);
    }
    ConnectAction(m_actZoomIn, this, &CTimelineWindow::OnActionZoomInTriggered);
    ConnectAction(m_actZoomOut, this, &CTimelineWindow::OnActionZoomOutTriggered);
    ConnectAction(m_actGotoStart, this, &CTimelineWindow::OnActionGotoFuncStartTriggered);
    ConnectAction(m_actGotoEnd, this, &CTimelineWindow::OnActionGotoFuncEndTriggered);
    ConnectAction(m_actGotoNext, this, &CTimelineWindow::OnActionGotoNextFuncTriggered);
    ConnectAction(m_actGotoPrev, this, &CTimelineWindow::OnActionGotoPrevFuncTriggered);
    connect(m_slider, &QSlider::valueChanged, this, &CTimelineWindow::OnSliderDivSizeValueChanged);
    connect(m_doWorkTimer, &QTimer::timeout, this, &CTimelineWindow::OnDoWorkTimerTimeout);
    connect(m_tooltipTimer, &QTimer::timeout, this, &CTimelineWindow::OnTooltipDelayTimeout);
}

// The actions stay enabled without a selection; their handlers deal with that case. The go-to
// texts name the selected function and keep their last wording when nothing is selected.
void CTimelineWindow::UpdateActions()
{
    CWindow::UpdateActions();
    for (QAction *a : {m_actZoomIn, m_actZoomOut, m_actGotoStart, m_actGotoEnd, m_actGotoNext, m_actGotoPrev})
        GuiAction::SetEnabled(a, true, true);
    if (m_view.SelectedFrame.func != -1) {
        const QString name = GetFrameName(m_view.SelectedFrame);
        m_actGotoStart->setText(QStringLiteral("Goto start of") + QLatin1Char(' ') + name);
        m_actGotoEnd->setText(QStringLiteral("Goto end of") + QLatin1Char(' ') + name);
    }
}

// --- Window answers ---------------------------------------------------------------------------

bool CTimelineWindow::IsEmpty()
{
    // Trace configured, supported and started: the trace window's answer.
    CInstrTraceWindow *trace = CInstrTraceWindow::GetInstance();
    // Without a trace window there is no trace to show, so the answer is empty.
    return trace ? trace->IsEmpty() : true;
}

QString CTimelineWindow::GetEmptyWindowText(DEBUG_STATES State)
{
    return CInstrTraceWindow::GetTraceEmptyText(State, CWindow::GetEmptyWindowText(State));
}

QString CTimelineWindow::GetEmptyWindowButtonText(DEBUG_STATES State)
{
    return CInstrTraceWindow::GetTraceEmptyButtonText(State);
}

void CTimelineWindow::OnEmptyWindowButtonClicked()
{
    (void)GuiAction::Perform(ACTION_TOOLS_TRACE_SETTINGS);
}

QString CTimelineWindow::GetStatusText()
{
    return QStringLiteral("Timeline: ") + Util::FormatMetricPrefix(I64(GetNumInsts()), 1, false)
        + QStringLiteral(" instructions");
}

// The count of the builder, not of the buffer. World x runs from 0 at the oldest instruction to
// this number at the newest end.
U64 CTimelineWindow::GetNumInsts() const
{
    return TL_GetNewestCount();
}

// --- State ------------------------------------------------------------------------------------

void CTimelineWindow::ResetViewState()
{
    m_view.DivSize = m_view.ScaleX = m_view.ScaleY = 0;
    m_view.CursorPos = 0;
    m_view.IsDraggingCursor = false;
    m_view.AxisLabelY = 0;
    m_view.DataRect = QRectF();
    // The empty selection. Code tests func or depth for -1 to recognise it.
    m_view.SelectedFrame = TL_FRAME_INFO {-1, -1, U64(-1), U64(-1)};
}

// With m_buildBase back at 0, the next run of OnDoWorkTimerTimeout sees a non-empty buffer as new
// and builds from the start.
void CTimelineWindow::Clear()
{
    (void)TL_Clear();
    ResetViewState();
    m_numFed = 0;
    m_buildBase = 0;
    Relayout();
    UpdateInfoLabel();
    emit ContentChanged();
}

// Prepares the builder for the program file, under the ElfApi lock. The old frames go first, as
// they refer to functions of the table being replaced.
void CTimelineWindow::Init()
{
    Clear();
    ElfApi::RunLocked([] { (void)TL_Init(ElfApi::GetProgramFile()); });
    // The function indexes are the new table's.
    m_funcNames.clear();
    Relayout();
}

// Names are kept in m_funcNames by function index, so the symbol lookup runs once per function.
// Init empties the cache.
QString CTimelineWindow::GetFrameName(const TL_FRAME_INFO &Frame) const
{
    if (Frame.func == -1)
        return QStringLiteral("<unknown>");
    // Named on first use: a program has far more functions than a trace
    // calls, and an opening names none of them.
    const auto known = m_funcNames.constFind(Frame.func);
    if (known != m_funcNames.cend())
        return *known;
    QString name;
    if (const TL_FUNC *f = TL_GetFunc(Frame.func)) {
        static const int kSubprogram = 46;
        const QSymList syms = ElfApi::FilterSymsByType(ElfApi::GetSymsAtAddr(f->start, true, true, true), 1, &kSubprogram);
        if (!syms.isEmpty())
            name = ElfApi::GetSymName(syms.first());
    }
    // A failed lookup is stored as an empty name as well; repaints would otherwise repeat it.
    m_funcNames.insert(Frame.func, name);
    return name;
}

void CTimelineWindow::SetFont(int FontID, QFont &Font)
{
    if (FontID != FONT_APP)
        return;
    // The canvas font must be set before the metrics are read, and the layout takes its row height
    // from the same font.
    m_canvas->setFont(Font);
    UpdateFontMetrics();
    Relayout();
}

void CTimelineWindow::UpdateFontMetrics()
{
    const QFontMetrics fm(m_canvas->font());
    m_view.FontHeight = fm.height();
    // PaintFrameLabel uses the digit width to estimate the length of a name.
    m_view.DigitWidth = fm.horizontalAdvance(QLatin1Char('0'));
}

// --- Device events and feeding ----------------------------------------------------------------

void CTimelineWindow::OnDeviceResetDone(U32, int ResetMode)
{
    // Mode 5 accompanies a change of the execution state, not a reset of the target.
    if (ResetMode != 5)
        Clear();
}

void CTimelineWindow::OnDeviceStartInstTraceDone()
{
    emit ContentChanged();
}

void CTimelineWindow::OnDeviceStartInstTraceFailed()
{
    Clear();
    emit ContentChanged();
}

// Notes the outcome of a read and leaves the building to the timer. The PCs aren't taken from
// paPCs but later from the trace buffer.
void CTimelineWindow::OnDeviceReadInstTraceDone(U32 Requested, U32 Count, U32, I32 Restarted, const U32 *paPCs)
{
    // The answer may belong to a read of the trace window, so the counter is kept from going below
    // 0.
    if (m_readsInFlight > 0)
        --m_readsInFlight;
    m_lastReadCount = I32(Count);
    if (Count != 0 && Requested != 0 && paPCs) {
        // Remembered until StartFeeding, so that a restart seen while the window is hidden still
        // resets the view later.
        if (Restarted)
            m_isResetPending = true;
        m_doWorkTimer->start();
    }
}

// True when the probe may hold more entries or when buffer entries not fed yet are about to come
// into view. A hidden window needs nothing.
bool CTimelineWindow::NeedsMoreData() const
{
    if (!const_cast<CTimelineWindow *>(this)->IsVisible())
        return false;
    const U64 n = CInstTraceBuffer::_GetSingleton()->NumPCs;
    // The probe delivers its oldest entries first: while a read came back
    // full, newer entries are waiting there.
    const bool probeHasMore = m_lastReadCount > 0 && U32(m_lastReadCount) >= CHUNK_PCS && n < MAX_PCS;
    // Older entries of the buffer are fed as the view nears the oldest one fed.
    const bool nearOldest = GetNumInsts() < 1000000 || m_view.DataRect.left() > m_view.ViewRect.left() - 5 * m_view.DivSize;
    return probeHasMore || (m_numFed < m_buildBase && nearOldest);
}

// Starts whichever source has work: the timer for buffered entries, a probe read for new ones.
// During a cursor drag it does nothing, and OnMouseButtonReleased asks again.
void CTimelineWindow::RequestTraceData()
{
    if (m_view.IsDraggingCursor)
        return;
    const U64 n = CInstTraceBuffer::_GetSingleton()->NumPCs;
    // Entries of the buffer not fed yet come first; they cost no probe access.
    if (m_numFed < m_buildBase || n != m_buildBase)
        m_doWorkTimer->start();
    CDevice *dev = DEVEVENT_GetDevice();
    // One read of ours at a time: the trace window reads too, and each answer reaches both.
    if (dev && m_readsInFlight == 0 && m_lastReadCount > 0 && U32(m_lastReadCount) >= CHUNK_PCS && n < MAX_PCS
        && dev->ScheduleReadSimpleInstTrace() == 0)
        ++m_readsInFlight;
}

// Begins a new build over the present buffer contents. The builder takes the newest entries first,
// so entries added at the new end can't be appended and force a fresh start.
void CTimelineWindow::StartFeeding()
{
    const U64 n = CInstTraceBuffer::_GetSingleton()->NumPCs;
    (void)TL_Clear();
    m_numFed = 0;
    // Distances are translated to buffer indexes with this count, so it is fixed for the whole
    // build even if the buffer grows.
    m_buildBase = n;
    if (m_isResetPending) {
        m_isResetPending = false;
        ResetViewState();
        // The zoom depends on the plot width and is skipped before the canvas has one. Setting the
        // slider runs SetDivSizeX through its signal.
        if (m_view.PlotRight - m_view.PlotLeft >= 1 && m_slider)
            m_slider->setValue(int(I64(ComputeInitialZoom(n)) - kSliderOffset));
    } else {
        // The same trace grew at its newest end: keep the view's place and drop a selection of the old build.
        m_view.SelectedFrame = TL_FRAME_INFO {-1, -1, U64(-1), U64(-1)};
    }
    CDevice *dev = DEVEVENT_GetDevice();
    const U32 pc = dev ? U32(dev->GetPC()) : 0;
    // The current PC goes in ahead of the buffer as the newest instruction. It therefore stands at
    // distance 0 and has no buffer entry, see TraceIndexOfCursor.
    AddData(1, &pc);
}

// One step of the feeding: begins a build if the buffer changed, hands over one chunk, then
// restarts the timer or asks for more data. While the window is hidden it does nothing;
// OnVisibilityChanged calls it again.
void CTimelineWindow::OnDoWorkTimerTimeout()
{
    if (!IsOpen() || !IsVisible())
        return;
    const CInstTraceBuffer *buffer = CInstTraceBuffer::_GetSingleton();
    if (buffer->NumPCs == 0)
        return;
    // While full reads keep coming the newest end still moves: build once they end.
    const bool moreComing = m_readsInFlight > 0 && m_lastReadCount > 0 && U32(m_lastReadCount) >= CHUNK_PCS;
    // A restarted trace is rebuilt at once, since the old frames are invalid. A merely grown one
    // waits until the reads have ended.
    if (m_isResetPending || (buffer->NumPCs != m_buildBase && !moreComing))
        StartFeeding();
    const bool nearOldest = GetNumInsts() < 1000000 || m_view.DataRect.left() > m_view.ViewRect.left() - 5 * m_view.DivSize;
    if (m_numFed < m_buildBase && nearOldest) {
        // The buffer is oldest first; the builder takes the newest first.
        const U64 k = std::min<U64>(CHUNK_PCS, m_buildBase - m_numFed);
        // The unfed part of the buffer lies in front of what was fed. With a base of 1000, 600 fed
        // and chunks of 300, entries 100 to 399 are read, and after the reversal 399 goes in
        // first.
        const U64 first = m_buildBase - m_numFed - k;
        std::vector<U32> chunk(static_cast<size_t>(k));
        const U32 got = buffer->Read(U32(first), U32(k), chunk.data());
        std::reverse(chunk.begin(), chunk.begin() + got);
        if (got != 0) {
            AddData(got, chunk.data());
            m_numFed += got;
        }
        // A full chunk suggests more to feed, so the next one follows in a new timer round.
        if (got == CHUNK_PCS) {
            m_doWorkTimer->start();
            return;
        }
    }
    if (NeedsMoreData())
        RequestTraceData();
}

void CTimelineWindow::AddData(U32 Cnt, const U32 *paPCs)
{
    // If the builder refuses the data, the layout stays as it is and nobody is notified.
    if (TL_AddData(Cnt, paPCs) != 0)
        return;
    Relayout();
    emit StatusTextChanged();
    emit ContentChanged();
}

// --- Zoom and layout --------------------------------------------------------------------------

double CTimelineWindow::SliderPos() const
{
    // Widened to 64 bits before adding, because value plus offset can exceed an int.
    return m_slider ? double(I64(m_slider->value()) + kSliderOffset) : 0.0;
}

U32 CTimelineWindow::GetDivSizeX() const
{
    return m_slider ? U32(I64(m_slider->value()) + kSliderOffset) : 0;
}

// Finds the slider position at which the whole trace fills the plot, as the inverse of the
// exponential in UpdateLayout. For 1000000 instructions on 1000 pixels DivSize must be 100000, and
// ln(100000) / 14 gives 0.82 of the range. A short trace gives a negative logarithm and is held at
// 0, the closest zoom.
U32 CTimelineWindow::ComputeInitialZoom(U64 n) const
{
    // The 89 pixels leave some room beside the trace; the lower limit of 1 protects the division
    // on a narrow canvas.
    const int w = std::max(1, m_view.PlotRight - m_view.PlotLeft - 89);
    const double z = std::clamp(std::log(100.0 * double(std::max<U64>(n, 1)) / w) / 14.0, 0.0, 1.0);
    return U32(std::min(z * kZoomRange, kZoomRange - 1));
}

// Sets the zoom and keeps one point in place: the instruction under the pointer if it rests on the
// canvas with no button held, otherwise the cursor, which moves to the middle.
void CTimelineWindow::SetDivSizeX(U32 Value)
{
    bool anchored = false;
    double anchorX = 0;
    int offset = 0;
    if (QApplication::mouseButtons() == Qt::NoButton && m_view.CanvasRect.contains(m_canvas->mapFromGlobal(QCursor::pos()))) {
        anchored = true;
        // Must be read before Relayout, while the old scale still applies.
        anchorX = ToWorld(m_view.LastMousePos).x();
        offset = m_view.LastMousePos.x() - (m_view.CanvasRect.left() + m_view.CanvasRect.right()) / 2;
    }
    if (m_slider) {
        // Blocked because the slider's signal would call this method again.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(int(I64(Value) - kSliderOffset));
    }
    Relayout();
    if (anchored)
        ScrollTo(anchorX - m_view.ScaleX * offset, 0);
    else
        ScrollTo(m_view.DataRect.right() - m_view.CursorPos, 0);
    if (NeedsMoreData())
        RequestTraceData();
}

void CTimelineWindow::OnSliderDivSizeValueChanged(int Value)
{
    SetDivSizeX(U32(I64(Value) + kSliderOffset));
}

void CTimelineWindow::OnActionZoomInTriggered()
{
    if (!m_slider)
        return;
    const U32 p = GetDivSizeX(), s = U32(m_slider->singleStep());
    // Lower positions zoom in. The comparison prevents the unsigned difference from wrapping below
    // 0.
    SetDivSizeX(s < p ? p - s : 0);
}

void CTimelineWindow::OnActionZoomOutTriggered()
{
    if (!m_slider)
        return;
    // Added in 64 bits so that the sum can't wrap before it is capped.
    const U64 p = GetDivSizeX(), s = U32(m_slider->singleStep());
    SetDivSizeX(U32(std::min<U64>(p + s, 4294967294u)));
}

// World width is the latest frame end over the level rows, and height is in rows.
void CTimelineWindow::ComputeDataExtent()
{
    U64 right = 0;
    const U32 first = TL_GetFirstRow(), last = std::min<U32>(TL_GetLastRow(), kMaxRow - 1);
    for (U32 row = first; row <= last; ++row) {
        // Row frames are ordered newest first: frame 0 ends latest.
        TL_FRAME_INFO f {};
        if (TL_GetRowCount(row) && TL_GetFrame(row - first, 0, &f) == 0)
            right = std::max(right, f.end);
    }
    // Level L reaches up to L + 2, so the 2.5 leaves half a row free above the deepest level: with
    // 4 rows the top one ends at 5 and the extent is 5.5.
    m_view.DataRect = QRectF(0, 0, double(right), double(TL_GetLastRow()) - double(first) + 2.5);
}

// Derives scales, visible rectangle and transforms from the slider, the scroll bars, the font and
// the canvas size. World x counts instructions, world y counts rows upward. With Recompute the
// data extent is refreshed first, since the visible rectangle is measured from its right end.
void CTimelineWindow::UpdateLayout(bool Recompute)
{
    TIMELINE_VIEW &v = m_view;
    if (Recompute)
        ComputeDataExtent();
    const QRect c = m_canvas->rect();
    v.PlotLeft = 20;
    v.PlotRight = c.width() - 20;
    v.PlotBottom = c.height() - 8;
    // Exponential zoom: equal slider steps change the scale by equal factors, from 1 instruction
    // per division at position 0 to about 1.2 million at kZoomRange.
    v.DivSize = std::exp(14.0 * SliderPos() / kZoomRange);
    v.RowHeight = v.FontHeight > 0 ? QFontMetrics(m_canvas->font()).lineSpacing() + 4 : 20;
    // A division is 100 pixels wide, so ScaleX is instructions per pixel.
    v.ScaleX = v.DivSize / 100.0;
    v.ScaleY = v.RowHeight > 0 ? 1.0 / v.RowHeight : 1.0;
    // The bar counts pixels from the newest end: value 300 at ScaleX 10 puts the right edge 3000
    // instructions back.
    const double right = v.DataRect.right() - m_hBar->value() * v.ScaleX;
    const double width = (v.PlotRight - v.PlotLeft + 1) * v.ScaleX;
    v.ViewRect = QRectF(right - width, m_vBar->value() * v.ScaleY, width, (v.PlotBottom + 1) * v.ScaleY);
    v.AxisLabelY = v.PlotBottom + 6;
    const double sx = v.ScaleX != 0 ? 1.0 / v.ScaleX : 1.0, sy = v.ScaleY != 0 ? 1.0 / v.ScaleY : 1.0;
    // x' = PlotLeft + (x - view left) * sx;  y' = (view top - y) * sy
    v.WorldToCanvas = QTransform(sx, 0, 0, -sy, v.PlotLeft - v.ViewRect.left() * sx, (v.ViewRect.y() + v.ViewRect.height()) * sy);
    v.CanvasToWorld = v.WorldToCanvas.inverted();
    v.CanvasRect = c;
    // Wider than ViewRect, as it includes the margins of the plot.
    v.CanvasWorldRect = v.CanvasToWorld.mapRect(QRectF(c));
}

// Brings layout, scroll bars and painting in line after a change. The data extent is recomputed
// only when the instruction count differs from the last layout.
void CTimelineWindow::Relayout()
{
    const U64 n = GetNumInsts();
    if (n != m_view.LayoutTotal) {
        m_view.LayoutTotal = n;
        UpdateLayout(true);
    } else {
        UpdateLayout(false);
    }
    UpdateScrollBars();
    // The second pass is needed: new ranges can clamp the bars' values, and their signals are
    // blocked meanwhile, so the first pass may have used outdated positions.
    UpdateLayout(false);
    Repaint();
}

void CTimelineWindow::UpdateScrollBars()
{
    const TIMELINE_VIEW &v = m_view;
    // Blocked because valueChanged leads to Relayout, which calls this method.
    const QSignalBlocker bh(m_hBar), bv(m_vBar);
    m_hBar->setVisible(v.DataRect.width() > v.ViewRect.width());
    // The range is in pixels, with 1 added for the fraction cut off: 10000 instructions in a view
    // of 2000 at ScaleX 10 give 801. A view wider than the data gives a negative maximum, which
    // QScrollBar raises to 0. The cap avoids an overflow of int.
    if (v.ScaleX > 0)
        m_hBar->setRange(0, int(std::min((v.DataRect.width() - v.ViewRect.width()) / v.ScaleX + 1, 2147483647.0)));
    else
        m_hBar->setRange(0, 0);
    m_hBar->setSingleStep(100);
    m_hBar->setPageStep(100);
    m_vBar->setVisible(v.DataRect.height() > v.ViewRect.height());
    if (v.ScaleY > 0)
        m_vBar->setRange(0, std::max(0, int((v.DataRect.height() - v.ViewRect.height()) / v.ScaleY + 1)));
    else
        m_vBar->setRange(0, 0);
}

void CTimelineWindow::OnSizeChanged(int, int)
{
    Relayout();
    m_infoLabel->clear();
    // The timer fills the info label again once resizing pauses, through OnTooltipDelayTimeout.
    m_tooltipTimer->start();
}

void CTimelineWindow::OnScrollBarValueChanged()
{
    Relayout();
}

// Qt emits this signal before the value follows the slider position, so setSliderPosition at the
// end can still replace the action's move.
void CTimelineWindow::OnScrollBarActionTriggered(int Action)
{
    auto *bar = qobject_cast<QScrollBar *>(sender());
    if (!bar)
        return;
    // Redefined steps: arrows move 100 pixels or a whole row; the action's own move is overridden.
    int value = bar->value();
    if (bar == m_hBar) {
        switch (Action) {
        // Adding lowers the value, because larger values lie further left, toward older
        // instructions.
        case QAbstractSlider::SliderSingleStepAdd: value = m_hBar->value() - 100; break;
        case QAbstractSlider::SliderSingleStepSub: value = m_hBar->value() + 100; break;
        case QAbstractSlider::SliderPageStepAdd: value = m_hBar->value() - m_hBar->pageStep(); break;
        case QAbstractSlider::SliderPageStepSub: value = m_hBar->value() + m_hBar->pageStep(); break;
        // Dragging and the other actions keep the position Qt has set.
        default: return;
        }
    } else {
        const int row = int(m_view.RowHeight);
        if (row <= 0)
            return;
        const int v = m_vBar->value();
        if (Action == QAbstractSlider::SliderSingleStepAdd)
            value = int(v - 1 - m_view.RowHeight);
        else if (Action == QAbstractSlider::SliderSingleStepSub)
            value = int(v + 1 + m_view.RowHeight);
        else
            return;
        // Cut to a multiple of the row height so that the view rests on a row: with rows of 20,
        // stepping up from 65 gives 86 and then 80.
        value = value / row * row;
    }
    bar->setSliderPosition(value);
}

// Brings x to the middle of the view. With the data ending at 10000, x = 6000, a view of 2000 and
// ScaleX 10, the value is 300 and the view shows 5000 to 7000. The bar's signal then runs
// Relayout, so m_view is current on return. The vertical position isn't used.
void CTimelineWindow::ScrollTo(double x, double)
{
    if (m_view.ScaleX > 0)
        m_hBar->setValue(int(std::clamp((m_view.DataRect.right() - x - m_view.ViewRect.width() / 2) / m_view.ScaleX, 0.0,
                                        2147483647.0)));
}

// dx is in instructions; a positive one moves toward older ones. setValue keeps the result in
// range.
void CTimelineWindow::ScrollBy(double dx, double)
{
    if (dx != 0 && m_view.ScaleX > 0)
        m_hBar->setValue(int(m_hBar->value() + dx / m_view.ScaleX));
}

void CTimelineWindow::ScrollToLeft()
{
    // Value 0 shows the newest end of the trace, the maximum in ScrollToRight the oldest.
    m_hBar->setValue(0);
}

void CTimelineWindow::ScrollToRight()
{
    m_hBar->setValue(m_hBar->maximum());
}

// --- Cursor and selection ---------------------------------------------------------------------

I64 CTimelineWindow::CursorDistance() const
{
    // The cursor on the left edge of the data still stands on the oldest instruction.
    return std::min(I64(std::floor(m_view.CursorPos)), I64(m_buildBase));
}

I64 CTimelineWindow::TraceIndexOfCursor() const
{
    // Distance d >= 1 is buffer entry base - d; the current PC (d < 1) has no entry.
    const I64 d = CursorDistance();
    // With a base of 1000, a cursor distance of 3.5 means d = 3 and entry 997; the newest entry,
    // 999, is at d = 1.
    return d < 1 ? -1 : I64(m_buildBase) - d;
}

// Moves the cursor to world x, selects a frame in its column and, with Sync, selects the
// instruction in the trace window. It neither scrolls nor guarantees a repaint; callers add
// Repaint and EnsureCursorVisible. x outside the data is clamped to its ends.
void CTimelineWindow::SetCursor(double x, bool KeepMargin, bool Sync)
{
    TIMELINE_VIEW &v = m_view;
    x = std::clamp(x, v.DataRect.left(), v.DataRect.right());
    if (KeepMargin)
        x = std::clamp(x, v.CanvasWorldRect.left() + 6.5 * v.ScaleX,
                       std::max(v.CanvasWorldRect.left() + 6.5 * v.ScaleX, v.CanvasWorldRect.right() - 6.5 * v.ScaleX));
    // An unchanged position ends here and sends nothing to the trace window.
    if (std::abs((v.DataRect.right() - x) - v.CursorPos) < 1e-15)
        return;
    v.CursorPos = v.DataRect.right() - x;
    SelectFrameInColumn(ToCanvas(x, 0).toPoint());
    // The current PC has no trace entry: the trace window keeps its selection then.
    const I64 index = TraceIndexOfCursor();
    if (Sync && index >= 0) {
        if (CInstrTraceWindow *trace = CInstrTraceWindow::GetInstance())
            trace->SelectInst(index);
    }
}

// Takes a buffer index and places the cursor on that instruction. It sets CursorPos itself instead
// of calling SetCursor with Sync, so the selection isn't sent back. Indexes outside the current
// build are ignored.
void CTimelineWindow::SelectInst(I64 Index)
{
    TIMELINE_VIEW &v = m_view;
    if (Index < 0 || U64(Index) >= m_buildBase)
        return;
    const double d = double(m_buildBase - U64(Index));
    if (I64(d) == CursorDistance() && v.CursorPos >= 1)
        return;   // our own cursor, echoed back by the trace window
    // The half centres the cursor in the instruction's cell; the maximum keeps it inside the data.
    const double x = std::max(v.DataRect.left(), v.DataRect.right() - d - 0.5);
    if (std::abs(x - (v.DataRect.right() - v.CursorPos)) >= 1e-15) {
        v.CursorPos = v.DataRect.right() - x;
        SelectFrameInColumn(ToCanvas(x, 0).toPoint());
    }
    EnsureCursorVisible(v.DivSize, v.DivSize);
    Repaint();
}

void CTimelineWindow::SetZoomCursorPos(double x)
{
    SetCursor(x, false, true);
    Repaint();
}

// Scrolls if the cursor comes closer to an edge than Margin, and then leaves it Offset away from
// that edge. In a view of 5000 to 7000 with both at 500, a cursor at 6800 moves the view to 5300
// to 7300. A negative Margin lets it go a little outside first.
void CTimelineWindow::EnsureCursorVisible(double Margin, double Offset)
{
    const double c = m_view.DataRect.right() - m_view.CursorPos;
    if (c + Margin + 1e-15 > m_view.ViewRect.right())
        ScrollTo(c + Offset - m_view.ViewRect.width() / 2, 0);
    if (m_view.ViewRect.left() > c - Margin - 1e-15)
        ScrollTo(c - Offset + m_view.ViewRect.width() / 2, 0);
}

// Frames are compared by value, so selecting the same one again doesn't turn the highlight back
// on.
void CTimelineWindow::SetSelectedFrame(const TL_FRAME_INFO &Frame)
{
    if (Frame == m_view.SelectedFrame)
        return;
    m_view.SelectedFrame = Frame;
    RefreshSelection();
}

void CTimelineWindow::SelectFrame(TL_FRAME_INFO *)
{
    RefreshSelection();
}

// Everything that depends on the selection. m_view.SelectedFrame must be set before the call,
// since the label, the action texts and the repaint test read it.
void CTimelineWindow::RefreshSelection()
{
    CToolTip::_GetSingleton()->Hide();
    SetBacktraceHighlight(true);
    UpdateInfoLabel();
    UpdateActions();
    Repaint();
}

void CTimelineWindow::SetBacktraceHighlight(bool On)
{
    // The main window hears of the change at its next toolbar tick and repaints every window.
    ::SetBacktraceMode(On);
}

bool CTimelineWindow::IsBacktraceHighlight() const
{
    return ::IsBacktraceMode();
}

void CTimelineWindow::OnFocusChanged(bool HasFocus)
{
    // The highlight belongs to the focused window and is given up with the focus.
    if (!HasFocus)
        SetBacktraceHighlight(false);
    CWindow::OnFocusChanged(HasFocus);
}

void CTimelineWindow::OnVisibilityChanged(bool Visible)
{
    // Takes up feeding that the visibility test held back while the window was hidden.
    OnDoWorkTimerTimeout();
    CWindow::OnVisibilityChanged(Visible);
}

// If the column holds no frame, the old selection stays.
void CTimelineWindow::SelectFrameInColumn(const QPoint &CanvasPos)
{
    TL_FRAME_INFO f {};
    if (FindFrameInColumn(CanvasPos, &f))
        SetSelectedFrame(f);
}

// --- Frame queries ----------------------------------------------------------------------------

U32 CTimelineWindow::FrameRow(int Level) const
{
    // Negative levels and levels past the last row both give kMaxRow, so callers need one test.
    return Level < 0 ? U32(kMaxRow) : U32(std::min<I64>(I64(TL_GetFirstRow()) + Level, kMaxRow));
}

// Finds the frame of a level that covers world x, both its edges included. pFrame is written on
// success alone.
bool CTimelineWindow::FindFrameAt(int Level, double x, TL_FRAME_INFO *pFrame) const
{
    const U32 row = FrameRow(Level);
    const U64 n = GetNumInsts();
    if (row >= U32(kMaxRow) || x < 0 || x > double(n))
        return false;
    const U64 p = U64(std::floor(x));
    I32 first = -1, last = -1;
    // The instruction at position p is at distance n - p - 1 ... its frame has open < n - p <= close.
    // Else the frame of the next instruction, for x on a frame's right edge.
    if (TL_GetFramesInRange(row, n - p, n - p, &first, &last) != 0
        && (p + 1 > n || TL_GetFramesInRange(row, n - p - 1, n - p - 1, &first, &last) != 0))
        return false;
    TL_FRAME_INFO f {};
    if (TL_GetFrame(U32(Level), U32(first), &f) != 0 || !(double(f.start) <= x && x <= double(f.end)))
        return false;
    *pFrame = f;
    return true;
}

// Finds the first frame of the level that ends after x; one that contains x counts too.
bool CTimelineWindow::FindNextFrame(int Level, double x, TL_FRAME_INFO *pFrame) const
{
    const U32 row = FrameRow(Level);
    const U64 n = GetNumInsts();
    if (row >= U32(kMaxRow))
        return false;
    // The small tolerance accepts a frame ending exactly at x. After a frame ending at 200 the
    // search starts at 201, and a call of a single instruction, 200 to 201, is still found.
    const double lo = std::max(0.0, x - 1e-5);
    I32 first = -1, last = -1;
    if (TL_GetFramesInRange(row, n - U64(std::floor(lo)), 0, &first, &last) != 0)
        return false;
    TL_FRAME_INFO f {};
    // Newest first: the highest index is the first frame at or after x.
    for (I32 i = last; i >= first; --i)
        if (TL_GetFrame(U32(Level), U32(i), &f) == 0 && double(f.end) > lo) {
            *pFrame = f;
            return true;
        }
    return false;
}

// The counterpart of FindNextFrame: the newest frame that starts at or before x. Rows are ordered
// newest first, so here the lowest index is tried first.
bool CTimelineWindow::FindPrevFrame(int Level, double x, TL_FRAME_INFO *pFrame) const
{
    const U32 row = FrameRow(Level);
    const U64 n = GetNumInsts();
    if (row >= U32(kMaxRow) || x < 0)
        return false;
    const double hi = std::min(double(n), x + 1e-5);
    I32 first = -1, last = -1;
    if (TL_GetFramesInRange(row, n + 1, n - U64(std::ceil(hi)), &first, &last) != 0)
        return false;
    TL_FRAME_INFO f {};
    for (I32 i = first; i <= last; ++i)
        if (TL_GetFrame(U32(Level), U32(i), &f) == 0 && double(f.start) < hi) {
            *pFrame = f;
            return true;
        }
    return false;
}

bool CTimelineWindow::FindFrameAtPoint(const QPoint &CanvasPos, TL_FRAME_INFO *pFrame) const
{
    const QPointF w = ToWorld(CanvasPos);
    const double rowWorld = m_view.ScaleY * m_view.RowHeight;
    // The inverse of GetFrameRect: level L lies between rows L + 1 and L + 2, so a height of 3.4
    // rows is level 2.
    const int level = rowWorld == 0 ? -1 : int(std::trunc(w.y() / rowWorld - 1));
    return level >= 0 && FindFrameAt(level, w.x(), pFrame);
}

// Probes the column from the top of the canvas in steps of one row. Deeper calls are drawn higher,
// so the first hit is the deepest visible frame there. A zero row height would never advance and
// is refused.
bool CTimelineWindow::FindFrameInColumn(const QPoint &CanvasPos, TL_FRAME_INFO *pFrame) const
{
    if (m_view.RowHeight <= 0)
        return false;
    for (double y = 0; y < m_canvas->height(); y += m_view.RowHeight)
        if (FindFrameAtPoint(QPoint(CanvasPos.x(), int(y)), pFrame))
            return true;
    return false;
}

// World rectangle of a frame. Level 0 starts one row up, which leaves the lowest row to the axis.
QRectF CTimelineWindow::GetFrameRect(const TL_FRAME_INFO &Frame) const
{
    const double row = m_view.ScaleY * m_view.RowHeight;
    return QRectF(double(Frame.start), row * (Frame.depth + 1), double(Frame.end) - double(Frame.start), row);
}

// Splits a frame's length into its own instructions and those of its calls. For a frame from 100
// to 400 with 120 instructions in 2 calls, the text gives 300, then 180 + 120 in 2 calls. The
// comparisons avoid wrapping of unsigned differences.
QString CTimelineWindow::GetFrameStats(const TL_FRAME_INFO &Frame) const
{
    const U64 e = Frame.end > Frame.start ? Frame.end - Frame.start : Frame.start - Frame.end;
    U64 count = 0, sum = 0;
    if (TL_GetChildStats(&Frame, &count, &sum) != 0)
        count = sum = 0;
    const U64 own = e > sum ? e - sum : sum - e;
    return Util::FormatDec(e, true) + QStringLiteral(" instructions executed (") + Util::FormatDec(own, true)
        + QStringLiteral(" + ") + Util::FormatDec(sum, true) + QStringLiteral(" in ") + QString::number(count)
        + QStringLiteral(" calls)");
}
