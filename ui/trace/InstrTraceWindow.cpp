// CInstrTraceWindow: trace data flow, block forming, selection and its synchronisation, actions and device events.
#include "ui/trace/InstrTraceWindow.h"

#include "ui/trace/InstTraceBuffer.h"
#include "ui/trace/InstTraceExportDialog.h"

#include "core/CallStack.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Set by whichever window is constructed first and cleared again in that window's destructor, so
// the pointer never outlives the object.
CInstrTraceWindow *g_traceWindow = nullptr;

// The function-local static is built on first use, so SetSyncTargets can be called before any
// window exists. Callbacks that were not set are empty, so each caller tests its callback before
// calling it.
TRACE_SYNC_TARGETS &SyncTargets()
{
    static TRACE_SYNC_TARGETS targets;
    return targets;
}

// The device's support flag of a trace source: one each for trace pins and
// trace buffer, one shared by every other source.
bool SupportsTraceSource(CDevice *dev, int source)
{
    const int flag = source == TRACE_SOURCE_ETM ? 3 : source == TRACE_SOURCE_ETB ? 4 : 5;
    // Without a device no source counts as supported, so callers need no null check of their own.
    return dev && dev->GetHWCapabilityFlag(flag);
}

int TraceSource()
{
    return int(*SysVars[VAR_TRACE_SOURCE].Value);
}

bool IsTraceSourceOn(int source)
{
    return source == TRACE_SOURCE_ETM || source == TRACE_SOURCE_ETB;
}

// The start-failure message is printed once per program run.
bool g_startFailureReported = false;

} // namespace

// Creates the window on the first call; pParent is ignored on later calls. The constructor already
// registers the window, so the assignment here repeats the same value.
CInstrTraceWindow *CInstrTraceWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_traceWindow)
        g_traceWindow = new CInstrTraceWindow(pParent);
    return g_traceWindow;
}

// Unlike _GetSingleton this never creates the window, so the result is null before construction
// and after destruction.
CInstrTraceWindow *CInstrTraceWindow::GetInstance()
{
    return g_traceWindow;
}

// Replaces the whole set of callbacks at once; a member left empty in Targets switches that view's
// synchronisation off.
void CInstrTraceWindow::SetSyncTargets(const TRACE_SYNC_TARGETS &Targets)
{
    SyncTargets() = Targets;
}

CInstrTraceWindow::CInstrTraceWindow(QWidget *pParent)
    : CWindow(pParent, QStringLiteral("Instruction Trace"))
{
    // A window constructed directly becomes the singleton too; a second one leaves the first
    // registered.
    if (!g_traceWindow)
        g_traceWindow = this;
    // A disconnect clears the blocks; the buffer stays filled.
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, true);
    InitUi();
    // Must follow InitUi, because the timers, scroll bars and actions it connects are created
    // there.
    CInstrTraceWindow::ConnectSignals();
    QFont app = GetFont(FONT_APP);
    QFont code = GetFont(FONT_ASM_CODE);
    SetFont(FONT_APP, app);
    SetFont(FONT_ASM_CODE, code);
    Reset();
    emit ContentChanged();
}

CInstrTraceWindow::~CInstrTraceWindow()
{
    if (g_traceWindow == this)
        g_traceWindow = nullptr;
}

void CInstrTraceWindow::InitUi()
{
    setObjectName(QStringLiteral("InstrTraceWindow"));
    resize(468, 543);
    setWindowIcon(GetIcon(QStringLiteral("function.png")));
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Instruction Trace"));
    setContextMenuPolicy(Qt::CustomContextMenu);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *grid = new QGridLayout(central);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_canvas = new QWidget(central);
    m_canvas->setObjectName(QStringLiteral("canvasWidget"));
    m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_canvas->setCursor(Qt::IBeamCursor);
    m_canvas->setMouseTracking(true);
    m_canvas->setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background of an opaque-paint widget, so the painting code has to
    // cover every pixel itself.
    m_canvas->setAttribute(Qt::WA_OpaquePaintEvent);
    grid->addWidget(m_canvas, 0, 0);
    m_vBar = new QScrollBar(Qt::Vertical, central);
    m_vBar->setObjectName(QStringLiteral("verticalScrollBar"));
    // Inverted, the maximum of the vertical bar lies at the top. The newest instructions belong to
    // the maximum, which is why AddSimpleInstTraceData1 compares value with maximum to detect a
    // reader at the newest end.
    m_vBar->setInvertedAppearance(true);
    grid->addWidget(m_vBar, 0, 1);
    m_hBar = new QScrollBar(Qt::Horizontal, central);
    m_hBar->setObjectName(QStringLiteral("horizontalScrollBar"));
    m_hBar->hide();
    grid->addWidget(m_hBar, 1, 0);
    auto *spacer = new QFrame(central);
    spacer->setObjectName(QStringLiteral("spacerFrame"));
    spacer->setFrameShape(QFrame::NoFrame);
    spacer->setFrameShadow(QFrame::Raised);
    spacer->setAutoFillBackground(true);
    grid->addWidget(spacer, 1, 1);
    setCentralWidget(central);
    // Focus given to the window lands on the canvas, where the keyboard input is wanted.
    setFocusProxy(m_canvas);

    auto make = [this](const char *name, const QString &text, const QString &tip, const char *icon) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!tip.isEmpty())
            a->setToolTip(tip);
        if (icon)
            a->setIcon(GetIcon(QLatin1String(icon)));
        // Shortcuts of this context fire only while the window or one of its children has the
        // focus, and only for actions added to the window, which AddActions does.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        return a;
    };
    m_actLastInstr = make("actionITraceGotoLastInstr", QStringLiteral("Block &Start"),
                          QStringLiteral("Scrolls to the last instruction of the current function"), "double-arrow-up.png");
    m_actFirstInstr = make("actionITraceGotoFirstInstr", QStringLiteral("Block &End"),
                           QStringLiteral("Scrolls to the first instruction of the current function"),
                           "double-arrow-down.png");
    m_actExport = make("actionITraceExport", QStringLiteral("E&xport..."), QStringLiteral("Export"), "drive-download.png");
    m_actExportCSV = make("actionTraceExportCSV", QStringLiteral("E&xport CSV..."), QStringLiteral("Export CSV"),
                          "drive-download.png");
    m_actCollapseAll = make("actionITraceCollapseAll", QStringLiteral("&Collapse All"), QStringLiteral("Collapse All"),
                            "toggle-small-all.png");
    m_actExpandAll = make("actionITraceExpandAll", QStringLiteral("&Expand All"), QString(), "toggle-small-expand-all.png");
    m_actShowEnc = make("actionITraceShowInstEnc", QStringLiteral("&Instruction Encodings"),
                        QStringLiteral("Show Instruction Encodings"), nullptr);
    m_actShowEnc->setCheckable(true);
    // The command Trace.ExportCSV runs this window's CSV export.
    GuiAction::Link(this);
    AddActions();

    // All three timers are single-shot, and start() on a running one begins its interval again.
    // Several steps less than 100 ms apart therefore cause one read, 100 ms after the last of
    // them.
    m_readTimer = new QTimer(this);
    m_readTimer->setSingleShot(true);
    m_readTimer->setInterval(100);
    // The short interval hands control back to the event loop between two chunks, so a long trace
    // does not block the user interface.
    m_workTimer = new QTimer(this);
    m_workTimer->setSingleShot(true);
    m_workTimer->setInterval(1);
    m_repaintTimer = new QTimer(this);
    m_repaintTimer->setSingleShot(true);
    m_repaintTimer->setInterval(50);
}

void CInstrTraceWindow::AddActions()
{
    for (QAction *a : {m_actExpandAll, m_actCollapseAll, m_actLastInstr, m_actFirstInstr, m_actShowEnc, m_actExport,
                       m_actExportCSV})
        addAction(a);
    // The two view actions are shared, not owned by this window, and are skipped if they are not
    // registered.
    for (int id : {int(ACTION_VIEW_SOURCE), int(ACTION_VIEW_DISASSEMBLY)})
        if (QAction *a = GuiAction::GetAction(id))
            addAction(a);
}

void CInstrTraceWindow::ConnectSignals()
{
    connect(m_repaintTimer, &QTimer::timeout, this, &CInstrTraceWindow::OnRepaintTimerTimeout);
    connect(m_readTimer, &QTimer::timeout, this, &CInstrTraceWindow::OnReadTimerTimeout);
    connect(m_workTimer, &QTimer::timeout, this, &CInstrTraceWindow::OnWorkTimerTimeout);
    for (QScrollBar *bar : {m_vBar, m_hBar}) {
        connect(bar, &QScrollBar::actionTriggered, this, &CInstrTraceWindow::OnScrollBarActionTriggered);
        connect(bar, &QScrollBar::valueChanged, this, &CInstrTraceWindow::OnScrollBarValueChanged);
    }
    // Connect brackets each triggered() so that the console echoes the command.
    ConnectAction(m_actLastInstr, this, &CInstrTraceWindow::OnActionSelectLastInstrTriggered);
    ConnectAction(m_actFirstInstr, this, &CInstrTraceWindow::OnActionSelectFirstInstrTriggered);
    ConnectAction(m_actExport, this, &CInstrTraceWindow::OnActionExportTriggered);
    ConnectAction(m_actExportCSV, this, &CInstrTraceWindow::OnActionExportCSVTriggered);
    ConnectAction(m_actCollapseAll, this, &CInstrTraceWindow::OnActionCollapseAllTriggered);
    ConnectAction(m_actExpandAll, this, &CInstrTraceWindow::OnActionExpandAllTriggered);
    ConnectAction(m_actShowEnc, this, &CInstrTraceWindow::OnActionShowInstEncodingsTriggered);
    installEventFilter(this);
    // The canvas is a plain QWidget, so the filter is how its events reach this class.
    m_canvas->installEventFilter(this);
}

void CInstrTraceWindow::UpdateActions()
{
    CWindow::UpdateActions();
    // The preference is the master and the check mark follows it. setChecked emits toggled() but
    // not triggered(), so this does not run the action's handler and write the preference back.
    m_actShowEnc->setChecked(*SysVars[PREF_SHOW_ENCODINGS_ITRACE].Value != 0);
    for (QAction *a : {m_actLastInstr, m_actFirstInstr, m_actExport, m_actExportCSV, m_actCollapseAll, m_actExpandAll,
                       m_actShowEnc}) {
        GuiAction::SetEnabled(a, true, true);
        a->setVisible(true);
    }
}

// --- Data flow ----------------------------------------------------------------------------

bool CInstrTraceWindow::IsVisibleAndEnabled()
{
    return IsVisible() && IsEnabled();
}

bool CInstrTraceWindow::CanTakeData()
{
    // Reads go on for the timeline too, which feeds from the same buffer.
    const auto &open = SyncTargets().IsTimelineOpen;
    return IsVisibleAndEnabled() || (open && open());
}

void CInstrTraceWindow::Init()
{
    // A hidden window forms no blocks; it is filled from the buffer once it becomes visible.
    if (!IsVisibleAndEnabled())
        return;
    AddFirstDataChunk();
    emit ContentChanged();
}

void CInstrTraceWindow::Clear()
{
    Reset();
    emit ContentChanged();
}

// Forgets the blocks and everything derived from them, but not the trace buffer. With m_totalInsts
// back at 0, the next run of the work timer rebuilds the rows from the first buffer entry. The
// marker count must go with it, because the status text subtracts one from the other, and the
// empty lookup range forces a fresh function lookup.
void CInstrTraceWindow::Reset()
{
    m_followNewest = false;
    m_blocks.clear();
    m_totalInsts = 0;
    m_markerCount = 0;
    m_gapPending = false;
    m_lookupLo = m_lookupHi = 0;
    m_lookupFunc = 0;
    m_contentX2 = -1;
    m_contentY2 = -1;
    m_sticky = -1;
}

// Clears device, buffer and window together. A connected device is asked to flush its own trace as
// well, while the local data is dropped even with no device present.
void CInstrTraceWindow::ClearData()
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (dev && dev->IsConnected())
        (void)dev->ScheduleFlushSimpleInstTraceBuffer();
    CInstTraceBuffer::_GetSingleton()->Clear();
    Clear();
}

// Only schedules the read; the PCs arrive later in OnDeviceReadInstTraceDone.
void CInstrTraceWindow::ReadData()
{
    if (CDevice *dev = DEVEVENT_GetDevice())
        (void)dev->ScheduleReadSimpleInstTrace();
}

void CInstrTraceWindow::ReadDataDelayed()
{
    if (CanTakeData())
        m_readTimer->start();
}

void CInstrTraceWindow::OnReadTimerTimeout()
{
    // Checked again because the window may have been hidden during the delay.
    if (!CanTakeData())
        return;
    ReadData();
    // Takes in what the buffer already holds; PCs delivered by the read start the timer once more.
    m_workTimer->start();
}

// Reads from index 0 whatever m_totalInsts says, so it expects a window that was reset; otherwise
// the first chunk would be appended twice.
void CInstrTraceWindow::AddFirstDataChunk()
{
    CInstTraceBuffer *buffer = CInstTraceBuffer::_GetSingleton();
    if (buffer->NumPCs == 0)
        return;
    const U32 n = U32(std::min<U64>(buffer->NumPCs, CHUNK_PCS));
    std::vector<U32> chunk(n);
    const U32 got = buffer->Read(0, n, chunk.data());
    // Only the entries actually read are passed on, since Read may return fewer than asked for.
    AddSimpleInstTraceData1(got, chunk.data());
}

void CInstrTraceWindow::OnDeviceReadInstTraceDone(U32 Requested, U32 Count, U32, I32 Restarted, const U32 *paPCs)
{
    // A count above the request cannot be in the job's array: never read past it.
    const U32 n = std::min(Requested, Count);
    // An empty answer returns before the work timer is started. This ends the cycle in which
    // OnWorkTimerTimeout requests a read and each answer starts the timer again.
    if (n == 0 || !paPCs)
        return;
    // The buffer is cleared at once but the blocks only in the next work timer run, so the flag
    // has to carry the restart over. Without that reset a window with 5000 entries taken in would
    // compare 5000 with, say, 200 new ones and never show them.
    if (Restarted) {
        m_resetPending = true;
        CInstTraceBuffer::_GetSingleton()->Clear();
    }
    (void)CInstTraceBuffer::_GetSingleton()->AddData(n, paPCs);
    if (CanTakeData())
        m_workTimer->start();
}

// Moves the buffer's entries into blocks one chunk per run, with m_totalInsts as the read
// position. If a chunk were 1000 PCs and the buffer held 2500, the runs would take 1000, 1000 and
// 500; the first two restart the timer, and the short third one goes on to the request for new
// data.
void CInstrTraceWindow::OnWorkTimerTimeout()
{
    if (m_resetPending) {
        m_resetPending = false;
        Reset();
    }
    CInstTraceBuffer *buffer = CInstTraceBuffer::_GetSingleton();
    const U64 t = m_totalInsts;
    const U64 n = buffer->NumPCs;
    if (t < n) {
        const U32 count = U32(std::min<U64>(CHUNK_PCS, n - t));
        std::vector<U32> chunk(count);
        const U32 got = buffer->Read(U32(t), count, chunk.data());
        AddSimpleInstTraceData1(got, chunk.data());
        // The position must also have moved: a hidden window takes nothing in, and without this
        // test a full chunk would restart the timer endlessly.
        if (got == CHUNK_PCS && m_totalInsts != t) {
            m_workTimer->start();
            return;
        }
    }
    // Reading continues only while the newest block is in view. A reader who scrolled back stops
    // the cycle until the next halt or step starts a read again.
    if (IsNewestBlockVisible() && CanTakeData())
        ReadData();
}

// Appends one chunk to the blocks and updates offsets, status and scroll position. A hidden window
// returns early and leaves m_totalInsts alone, so the same entries are offered again later.
void CInstrTraceWindow::AddSimpleInstTraceData1(U32 Cnt, const U32 *paPCs)
{
    if (!IsVisibleAndEnabled() || !paPCs)
        return;
    const bool wasEmpty = m_blocks.isEmpty() && Cnt != 0;
    // A reader at the newest end (and one who has seen nothing yet) is
    // looking at what the target did last: the new rows come into view.
    if (wasEmpty || m_vBar->value() >= m_vBar->maximum())
        m_followNewest = true;
    // The next step may continue the last block. One without entries is removed so that the new
    // run gets a block with its own FirstInstIdx.
    if (!m_blocks.isEmpty() && m_blocks.last().PCs.isEmpty())
        m_blocks.removeLast();
    // Holds back painting while blocks and offsets do not match yet; every path below reaches the
    // call that enables it again.
    setUpdatesEnabled(false);
    const int k = AddSimpleInstTraceData2(Cnt, paPCs);
    // Only the k new blocks need an offset: 10 blocks before and 3 added give the range 10 to 13.
    UpdateBlockOffsets(int(m_blocks.size()) - k, int(m_blocks.size()), 0);
    // Must come after the blocks are formed, because AddSimpleInstTraceData2 uses the old total as
    // the index of the chunk's first entry.
    m_totalInsts += Cnt;
    if (wasEmpty)
        emit ContentChanged();
    emit StatusTextChanged();
    if (m_followNewest)
        FollowNewest();
    setUpdatesEnabled(true);
    if (IsRepaintRequired())
        m_canvas->update();
}

// Splits PCs into runs of one function and returns the number of blocks added, which is 0 if the
// last block merely grew. Take function A at 0x100, B at 0x200, a total of 50 and no blocks yet:
// 0x100, 0x102, 0x200, marker, 0x202 give A at index 50 with two entries, B at 52 with one and B
// again at 54, so the result is 3.
int CInstrTraceWindow::AddSimpleInstTraceData2(U32 Cnt, const U32 *paPCs)
{
    if (!paPCs)
        return 0;
    const int before = int(m_blocks.size());
    ELF_SYM_HANDLE prev = m_blocks.isEmpty() ? 0 : m_blocks.last().hFunc;
    ElfApi::RunLocked([&] {
        for (U32 i = 0; i < Cnt; ++i) {
            const U32 p = paPCs[i];
            // A marker stands for PCs the probe lost, not for an executed
            // instruction: no row of its own, and the run after it starts a
            // block of its own, so a block's entries stay consecutive.
            if (p >= TRACE_MARKER_FIRST) {
                // Kept in a member, so a marker at the end of one chunk still splits off the first
                // run of the next.
                m_gapPending = true;
                // Markers still count in m_totalInsts, which has to match positions in the buffer;
                // this counter lets the status text leave them out.
                ++m_markerCount;
                continue;
            }
            // The last function's range, end excluded, is cached across calls, so consecutive PCs
            // within one function need a single symbol lookup.
            if (p < m_lookupLo || p >= m_lookupHi) {
                m_lookupFunc = ElfApi::GetFuncAtAddr(p, false);
                const CAddrRange range = m_lookupFunc ? ElfApi::GetSymAddrRange(m_lookupFunc) : CAddrRange();
                // Outside every function the range is empty, so the next PC looks again.
                m_lookupLo = range.Start;
                // Added in 64 bits and then capped: start 0xFFFFFF00 with size 0x200 would wrap to
                // 0x100 in 32 bits and leave a range that matches nothing.
                m_lookupHi = U32(std::min<U64>(U64(range.Start) + range.Size, 0xFFFFFFFFu));
                if (!m_lookupFunc)
                    m_lookupLo = m_lookupHi = 0;
            }
            const ELF_SYM_HANDLE func = m_lookupFunc;
            // Only a change of function or a gap opens a block, so a function that calls itself
            // stays in one. PCs outside every function share handle 0 and are grouped the same
            // way.
            if (m_blocks.isEmpty() || func != prev || m_gapPending) {
                m_gapPending = false;
                CFuncBlock block;
                block.hFunc = func;
                // A position in the trace buffer, markers included. As no marker lies inside a
                // block, entry j of the block is buffer entry FirstInstIdx + j.
                block.FirstInstIdx = I32(m_totalInsts + i);
                m_blocks.append(block);
            }
            m_blocks.last().PCs.append(p);
            prev = func;
        }
    });
    return int(m_blocks.size()) - before;
}

// --- Selection ----------------------------------------------------------------------------

int CInstrTraceWindow::FindBlockByInstIndex(I64 Value, bool ByInstIdx) const
{
    if (m_blocks.isEmpty())
        return -1;
    // Searches by instruction index or by vertical offset; both must ascend with the block number
    // for the binary search to work.
    auto key = [&](int i) { return ByInstIdx ? I64(m_blocks[i].FirstInstIdx) : m_blocks[i].yOffset; };
    // The last block whose key is not above the value; block 0 below the first.
    int lo = 0, hi = int(m_blocks.size()) - 1;
    if (Value < key(0))
        return 0;
    while (lo < hi) {
        // Rounded up, since lo = mid would otherwise never advance with two blocks left. With keys
        // 0, 40, 90 and value 60, mid 1 raises lo to 1, then mid 2 lowers hi to 1, and block 1 is
        // returned.
        const int mid = lo + (hi - lo + 1) / 2;
        if (key(mid) <= Value)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Translates a buffer index to an address. A negative index means the device's current PC, an
// index past the end yields the newest entry, and an empty buffer falls back to the PC. The result
// is -1 if there is no device to ask.
I64 CInstrTraceWindow::GetInstAddr(I64 InstIdx) const
{
    const CDevice *dev = DEVEVENT_GetDevice();
    // The unsigned step keeps addresses from 0x80000000 up positive, so that they cannot be
    // mistaken for -1.
    const I64 pc = dev ? I64(U32(dev->GetPC())) : -1;
    const CInstTraceBuffer *buffer = CInstTraceBuffer::_GetSingleton();
    if (InstIdx < 0)
        return pc;
    if (U64(InstIdx) >= buffer->NumPCs)
        return buffer->NumPCs ? I64(buffer->paPCs[buffer->NumPCs - 1]) : pc;
    return I64(buffer->paPCs[InstIdx]);
}

void CInstrTraceWindow::SelectInst(I64 InstIdx)
{
    if (IsVisible() && !m_blocks.isEmpty()) {
        // A negative index selects the first row but should show the current PC elsewhere.
        // Suppression keeps SelectItem from sending the row's own address to the other views;
        // SyncSelection below sends the PC instead.
        m_syncSuppress = InstIdx < 0;
        const I64 idx = std::max<I64>(InstIdx, 0);
        const int count = int(m_blocks.size());
        int first = std::max(0, std::min(FindBlockByInstIndex(idx, true), count - 1) - 5);
        // Limits the scan to about a screenful of blocks: a canvas of 400 pixels and a header
        // height of 19 give 400 / 20 + 10 = 30. The lower bound of 1 prevents a division by zero.
        const int span = m_canvas->height() / std::max(1, GetHeaderRowHeight() + 1) + 10;
        const int last = std::min(count - 1, first + span);
        // Fallback for an index beyond the blocks formed so far: the last entry of the last block.
        CItem item{count - 1, int(m_blocks.last().PCs.size()) - 1};
        for (int b = first; b <= last; ++b) {
            const CFuncBlock &block = m_blocks[b];
            // Blocks ascend, so the first one ending after idx is taken. With blocks at 50 (2
            // entries) and 52 (4 entries), index 53 skips the first, which ends at 52, and selects
            // entry 1 of the second.
            if (I64(block.FirstInstIdx) + block.PCs.size() > idx) {
                item = CItem{b, int(idx - block.FirstInstIdx)};
                break;
            }
        }
        SelectItemCentered(item);
        if (InstIdx < 0) {
            const CDevice *dev = DEVEVENT_GetDevice();
            SyncSelection(0, dev ? U32(dev->GetPC()) : 0);
        }
        return;
    }
    // With no rows to select, the other views are still synchronised, using the address from the
    // buffer or the PC.
    const I64 pc = GetInstAddr(InstIdx);
    if (pc >= 0)
        SyncSelection(InstIdx, U32(pc));
    emit InstrSelected(pc);
}

// Makes Item current and reports its address. A FuncIdx of -1 means no selection, and an InstIdx
// of -1 means the block's header, which reports the function's start but does not move the other
// views. Anything out of range reports -1.
void CInstrTraceWindow::SelectItem(CItem Item)
{
    m_current = Item;
    m_pageAnchor = QPoint();
    if (Item.FuncIdx == -1) {
        SetBacktraceHighlight(false);
        emit InstrSelected(-1);
        RepaintIfRequired();
        return;
    }
    I64 addr = -1;
    if (Item.FuncIdx >= 0 && Item.FuncIdx < m_blocks.size()) {
        const CFuncBlock &block = m_blocks[Item.FuncIdx];
        if (Item.InstIdx == -1) {
            ElfApi::RunLocked([&] {
                if (block.hFunc)
                    addr = I64(ElfApi::GetSymAddrRange(block.hFunc).Start);
            });
        } else if (Item.InstIdx >= 0 && Item.InstIdx < block.PCs.size()) {
            addr = I64(block.PCs[Item.InstIdx]);
            // SyncSelection switches the highlight on as well, so this makes a difference only
            // while synchronisation is suppressed.
            if (m_lastMouseButton == Qt::LeftButton)
                SetBacktraceHighlight(true);
            if (!m_syncSuppress)
                SyncSelection(I64(block.FirstInstIdx) + Item.InstIdx, U32(addr));
        }
    }
    // Suppression holds for one selection only.
    m_syncSuppress = false;
    emit InstrSelected(addr);
    RepaintIfRequired();
}

void CInstrTraceWindow::UnselectAll()
{
    SelectItem(CItem());
}

void CInstrTraceWindow::SetBacktraceHighlight(bool On)
{
    // The callback runs on a change only, so callers may repeat the same state freely.
    if (m_backtraceHighlight == On)
        return;
    m_backtraceHighlight = On;
    if (const auto &show = SyncTargets().ShowSelectionInSource)
        show(On);
}

void CInstrTraceWindow::SyncSelection(I64 InstIdx, U32 PC)
{
    // A marker is not an address, so there is nothing for the other views to show.
    if (PC >= TRACE_MARKER_FIRST)
        return;
    SetBacktraceHighlight(true);
    const TRACE_SYNC_TARGETS &targets = SyncTargets();
    if (targets.ShowInDisassembly)
        targets.ShowInDisassembly(PC);
    SelectInstWithinSourceViewer(PC);
    if (targets.SelectInTimeline)
        targets.SelectInTimeline(InstIdx);
    m_backtraceAddr = PC;
    ELF_SYM_HANDLE func = 0;
    ElfApi::RunLocked([&] { func = ElfApi::GetFuncAtAddr(PC, false); });
    CCallStack *stack = CCallStack::_GetSingleton();
    // A function that is not on the call stack, or no function at all, selects frame 0.
    const int frame = func ? std::max(0, stack->FindFrameOfFunc(func)) : 0;
    // Signalled only if the frame really changes, which avoids needless updates of the listeners.
    if (U32(frame) != stack->GetSelectedFrame())
        emit CallSiteSelected(frame);
}

void CInstrTraceWindow::SelectInstWithinSourceViewer(U32 PC)
{
    if (const auto &select = SyncTargets().SelectInSource)
        select(PC);
}

// --- Window states ------------------------------------------------------------------------

QString CInstrTraceWindow::GetStatusText()
{
    // Lost-PC markers are not instructions: 1000 entries with 3 markers are shown as 997.
    return QStringLiteral("Instruction trace: ") + Util::FormatMetricPrefix(I64(m_totalInsts - m_markerCount), 1, false)
         + QStringLiteral(" instructions");
}

bool CInstrTraceWindow::IsEmpty()
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (!dev || !dev->IsConnected())
        return true;
    // Emptiness depends on the device's trace state, not on the rows: a started trace without any
    // blocks does not count as empty.
    return !SupportsTraceSource(dev, TraceSource()) || !dev->IsSimpleTraceStarted();
}

QString CInstrTraceWindow::GetTraceEmptyText(DEBUG_STATES State, const QString &Fallback)
{
    if (State == DEBUG_STATE_DISCONNECTED)
        return Fallback;
    const int source = TraceSource();
    // Tested before the support flag, because SupportsTraceSource would check the shared flag for
    // a source that is switched off.
    if (!IsTraceSourceOn(source))
        return QStringLiteral("Instruction trace disabled");
    if (!SupportsTraceSource(DEVEVENT_GetDevice(), source))
        return QStringLiteral("Instruction trace disabled\nConfigured trace source not supported");
    if (State == DEBUG_STATE_HALTED)
        return QStringLiteral("No data");
    return Fallback;
}

QString CInstrTraceWindow::GetTraceEmptyButtonText(DEBUG_STATES State)
{
    if (State == DEBUG_STATE_DISCONNECTED)
        return QString();
    const int source = TraceSource();
    // The same two conditions under which GetTraceEmptyText reports the trace as disabled; keep
    // both in step so that text and button agree.
    if (!IsTraceSourceOn(source) || !SupportsTraceSource(DEVEVENT_GetDevice(), source))
        return QStringLiteral("Configure Trace");
    return QString();
}

QString CInstrTraceWindow::GetEmptyWindowText(DEBUG_STATES State)
{
    return GetTraceEmptyText(State, CWindow::GetEmptyWindowText(State));
}

QString CInstrTraceWindow::GetEmptyWindowButtonText(DEBUG_STATES State)
{
    return GetTraceEmptyButtonText(State);
}

void CInstrTraceWindow::OnEmptyWindowButtonClicked()
{
    (void)GuiAction::Trigger(ACTION_TOOLS_TRACE_SETTINGS);
}

void CInstrTraceWindow::OnVisibilityChanged(bool Visible)
{
    CWindow::OnVisibilityChanged(Visible);
    // Rows are dropped on hiding as well as on showing. The buffer survives, and on showing the
    // work timer rebuilds them chunk by chunk from index 0.
    Clear();
    if (Visible)
        m_workTimer->start();
}

void CInstrTraceWindow::OnFocusChanged(bool HasFocus)
{
    CWindow::OnFocusChanged(HasFocus);
    // The highlight in the source view belongs to this window's selection and goes off with its
    // focus.
    if (!HasFocus)
        SetBacktraceHighlight(false);
    if (CDockWindow *dock = GetDock())
        dock->SetActive(HasFocus);
    RepaintIfRequired();
}

// --- Device events ------------------------------------------------------------------------

void CInstrTraceWindow::OnDeviceHaltDone(U32 NewPC, int HaltReason)
{
    CWindow::OnDeviceHaltDone(NewPC, HaltReason);
    ReadDataDelayed();
    RepaintIfRequired();
}

void CInstrTraceWindow::OnDeviceStepped(U32 NewPC)
{
    ReadDataDelayed();
    CWindow::OnDeviceStepped(NewPC);
}

void CInstrTraceWindow::OnDeviceResetDone(U32 NewPC, int ResetMode)
{
    // Mode 5 accompanies setting the execution state; mode 3 leaves the trace alone.
    if (ResetMode == 3 || ResetMode == 5)
        return;
    CWindow::OnDeviceResetDone(NewPC, ResetMode);
    // Drops the rows but not the buffer; the read scheduled next brings back whatever the buffer
    // holds plus any new PCs.
    Clear();
    ReadDataDelayed();
    RepaintIfRequired();
}

void CInstrTraceWindow::OnDeviceStartInstTraceDone()
{
    CInstTraceBuffer::_GetSingleton()->Clear();
    // IsEmpty depends on whether the trace is started, so listeners have to evaluate it again.
    emit ContentChanged();
}

void CInstrTraceWindow::OnDeviceStartInstTraceFailed()
{
    CDevice *dev = DEVEVENT_GetDevice();
    // A failure while tracing is disabled is not reported and does not use up the single message.
    if (dev && dev->IsSimpleTraceEnabled() && !g_startFailureReported) {
        g_startFailureReported = true;
        CConsoleModel::PrintError(QStringLiteral("Instruction trace could not be started: ")
                                  + dev->GetErrorMsg(DEVICE_ERR_INST_TRACE));
    }
    emit ContentChanged();
}

// --- Actions and menu ---------------------------------------------------------------------

void CInstrTraceWindow::OnActionShowInstEncodingsTriggered()
{
    // Qt has already toggled the check mark when the handler runs, so isChecked() is the new
    // value. Going through the preference action stores it where UpdateActions reads it back.
    GuiAction::SetArgList(ACTION_EDIT_PREFERENCE, {QStringLiteral("PREF_SHOW_ENCODINGS_ITRACE"),
                                                   m_actShowEnc->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                                                   QStringLiteral("1")});
    (void)GuiAction::Trigger(ACTION_EDIT_PREFERENCE);
}

void CInstrTraceWindow::OnContextMenuRequested(QPoint Pos)
{
    if (IsEmpty())
        return;
    const QPoint global = mapToGlobal(Pos);
    auto *menu = new CPopupMenu(global);
    for (int id : {int(ACTION_BP_SET), int(ACTION_BP_CLEAR), int(ACTION_BP_EDIT_DIALOG)})
        if (QAction *a = GuiAction::GetAction(id))
            menu->addAction(a);
    menu->addSeparator();
    for (int id : {int(ACTION_VIEW_SOURCE), int(ACTION_VIEW_DISASSEMBLY)})
        if (QAction *a = GuiAction::GetAction(id))
            menu->addAction(a);
    menu->addSeparator();
    menu->addAction(m_actLastInstr);
    menu->addAction(m_actFirstInstr);
    menu->addSeparator();
    menu->addAction(m_actExpandAll);
    menu->addAction(m_actCollapseAll);
    menu->addSeparator();
    menu->addAction(m_actShowEnc);
    menu->addSeparator();
    menu->addAction(m_actExport);
    (void)CPopupMenu::Exec(menu, global);
    // The value equals Qt::LeftButton, which SelectItem tests, so the right click that opened the
    // menu does not affect later selections.
    m_lastMouseButton = 1;
    delete menu;
}

void CInstrTraceWindow::OnActionExportTriggered()
{
    auto *dialog = new CInstTraceExportDialog(window());
    // The dialog receives the blocks formed so far, in which lost-PC markers have no entry.
    dialog->SetBlocks(m_blocks);
    dialog->exec();
    delete dialog;
}

void CInstrTraceWindow::OnActionExportCSVTriggered()
{
    auto *dialog = new CInstTraceExportDialog(window());
    dialog->SetBlocks(m_blocks);
    // Runs without showing the dialog: the target comes from the command's argument, and a nonzero
    // result is handed back as the command's error. The error text must be fetched before the
    // dialog is deleted.
    const int rc = dialog->Export(GuiAction::GetArg(ACTION_TRACE_EXPORT_CSV));
    if (rc != 0)
        GuiAction::SetError(ACTION_TRACE_EXPORT_CSV, dialog->GetLastError());
    delete dialog;
}
