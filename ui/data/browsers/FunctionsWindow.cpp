// CFunctionsWindow: set-up, building the list, breakpoint actions, clicks, menus and preferences.
#include "FunctionsWindow.h"

#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/data/breakpoints/BreakpointBook.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/framework/MenuSeparator.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/UserInput.h"

#include <QAction>
#include <QCursor>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <utility>

namespace {

CFunctionsWindow *g_functionsWindow = nullptr;

// A pause in the user's input elsewhere long enough to take a step of rows in:
// longer than a key's auto-repeat and the gaps of typing.
constexpr qint64 kInputPauseMs = 250;

bool InRange(U64 addr, const FUNC_ITEM &item)
{
    return U32(addr) >= item.Addr && U64(U32(addr)) < U64(item.Addr) + item.Size;
}

// The steps of taking a build's rows in, one event each (a large program's
// list held the GUI thread for all of them at once).
enum TAKE_IN_STEP : int {
    TAKE_ROWS = 0,   // the rows and their breakpoint marks in one reset, which the proxy filters and sorts
    TAKE_LAYOUT,     // the view's layout of the rows
    TAKE_STATE,      // the state restored while the rows were read, and the content's notice
    TAKE_WIDTHS,     // a column's width (measured on up to a few thousand rows)
    TAKE_DONE,
};

} // namespace

CFunctionsWindow *CFunctionsWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_functionsWindow)
        g_functionsWindow = new CFunctionsWindow(pParent);
    return g_functionsWindow;
}

CFunctionsWindow::CFunctionsWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Functions"), Flags)
{
    if (!g_functionsWindow)
        g_functionsWindow = this;
    UserInput::Watch();
    m_model = new CFunctionsDataModel(this);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_FILTER_BAR, true);
    SetView(CreateView(true, true), true);
    SetModel(m_model);
    InitUi();
    ConnectSignals();
    m_model->Clear();
}

void CFunctionsWindow::InitUi()
{
    setObjectName(QStringLiteral("FunctionsWindow"));
    resize(220, 294);
    setWindowIcon(GetIcon(QStringLiteral("function.png")));
    actionFuncSetBP = new QAction(GetIcon(QStringLiteral("breakpoint-17.png")), tr("Set Breakpoint"), this);
    actionFuncSetBP->setObjectName(QStringLiteral("actionFuncSetBP"));
    actionFuncSetBP->setToolTip(tr("Set Breakpoint"));
    actionFuncClearAllBP = new QAction(GetIcon(QStringLiteral("breakpoint-clear-16.png")), tr("Clear Breakpoint(s)"), this);
    actionFuncClearAllBP->setObjectName(QStringLiteral("actionFuncClearAllBP"));
    actionFuncClearAllBP->setToolTip(tr("Clear Breakpoint(s)"));
    for (QAction *a : {actionFuncSetBP, actionFuncClearAllBP}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        GuiAction::Bind(GuiAction::FindByObjectName(a->objectName()), a);
    }
    setWindowTitle(tr("Functions"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    if (view)
        view->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int id : {ACTION_VIEW_SOURCE, ACTION_VIEW_DISASSEMBLY, ACTION_VIEW_CALL_GRAPH, ACTION_VIEW_MEMORY_MAP}) {
        if (QAction *a = GuiAction::GetAction(id)) {
            addAction(a);
            if (view)
                view->addAction(a);
        }
    }
    addActions({actionFuncSetBP, actionFuncClearAllBP});
    if (view)
        view->addActions({actionFuncSetBP, actionFuncClearAllBP});
    SetColumnFlags(CFunctionsDataModel::COL_NAME, COLUMN_FLAG_TEXT);
    // A name is what the user looks for here: every one whole, not nine in ten.
    SetColumnFitToContents(CFunctionsDataModel::COL_NAME, true);
    SetColumnFlags(CFunctionsDataModel::COL_ADDRESS, COLUMN_FLAG_HEX);
    SetColumnFlags(CFunctionsDataModel::COL_SIZE, COLUMN_FLAG_DEC);
    SetColumnFlags(CFunctionsDataModel::COL_INSTS, COLUMN_FLAG_DEC);
    SetColumnFlags(CFunctionsDataModel::COL_CLASS, COLUMN_FLAG_TEXT);
    SetColumnFlags(CFunctionsDataModel::COL_SOURCE, COLUMN_FLAG_TEXT);
    SetColumnVisible(CFunctionsDataModel::COL_CLASS, false);
    SetColumnHideable(CFunctionsDataModel::COL_CLASS, false);
}

void CFunctionsWindow::ConnectSignals()
{
    CModelViewWindow::ConnectSignals();
    connect(actionFuncSetBP, &QAction::triggered, this, &CFunctionsWindow::OnActionSetBpTriggered);
    connect(actionFuncClearAllBP, &QAction::triggered, this, &CFunctionsWindow::OnActionClearAllBpTriggered);
}

bool CFunctionsWindow::IsFlat()
{
    return !m_model->HasExpansions();
}

// One build on a worker thread: what it read, and whether it is still wanted.
struct CFunctionsWindow::BUILD {
    std::atomic<bool> Cancel {false};
    U64 LoadRequests = 0;   // the program database's load count when it started
    bool Loaded = false;
    bool Read = false;      // the worker's rows are here to take in
    QElapsedTimer Since;
    FUNC_ROWS Rows;
    // GUI thread: taking the rows in (TakeInStep).
    int Step = TAKE_ROWS;      // the next step
    U64 RowsGeneration = 0;    // the data model's rows once these are in
    bool AllColumns = false;   // every column fitted to the rows, else grown to them
    int Column = 0;            // the next column fitted
    qint64 ReadNs = 0;
    QElapsedTimer Taking;

    // A build dropped after its rows were read goes with whatever held it
    // last (its worker's thread object, a posted step), on the GUI thread:
    // its rows are freed on a pool thread (20 ms for a large program's).
    ~BUILD() { CFunctionsDataModel::FreeRows(std::move(Rows.Items)); }

    // A newer load, or a release, makes what the database answers another program's.
    bool IsStale() const
    {
        return Cancel.load() || ElfApi::GetLoadRequestCount() != LoadRequests || ElfApi::IsProgramLoaded() != Loaded;
    }
};

CFunctionsWindow::~CFunctionsWindow()
{
    if (g_functionsWindow == this)
        g_functionsWindow = nullptr;
    CancelBuild();
    // A cancelled worker stops at its next step, which is short.
    for (QThread *thread : std::as_const(m_threads)) {
        thread->wait();
        delete thread;
    }
}

void CFunctionsWindow::ShowProgramLanguage()
{
    // The Class column is for C++ programs only.
    SetSrcLanguage(ElfApi::GetProgramLanguage() == ElfApi::PROGRAM_LANGUAGE_CPP ? 2 : 1);
}

void CFunctionsWindow::Init()
{
    if (m_initOnWorker)
        return;
    CancelBuild();
    if (!IsOpen())
        return;
    QElapsedTimer timer;
    timer.start();
    ShowProgramLanguage();
    m_model->Build();
    FinishInit();
    LogDebug(QStringLiteral("Function window initialized in ") + Util::FormatElapsed(timer.nsecsElapsed()));
}

void CFunctionsWindow::StartBuild()
{
    CancelBuild();
    if (!IsOpen())
        return;
    auto build = std::make_shared<BUILD>();
    build->LoadRequests = ElfApi::GetLoadRequestCount();
    build->Loaded = ElfApi::IsProgramLoaded();
    build->Since.start();
    m_build = build;
    QThread *thread = QThread::create([build] {
        build->Rows = CFunctionsDataModel::ReadRows([&b = *build] { return b.IsStale(); });
    });
    thread->setObjectName(QStringLiteral("FunctionsBuild"));
    m_threads.append(thread);
    connect(thread, &QThread::finished, this, [this, thread, build] {
        m_threads.removeOne(thread);
        thread->deleteLater();
        OnBuildFinished(build);
    });
    thread->start();
}

void CFunctionsWindow::CancelBuild()
{
    if (m_build)
        m_build->Cancel = true;
    m_build.reset();
    m_resizeOnRows = false;
}

void CFunctionsWindow::OnBuildFinished(const std::shared_ptr<BUILD> &Build)
{
    if (Build != m_build)
        return;   // dropped meanwhile
    // A newer opening brings its own build; rows of a replaced program never show.
    if (!Build->Rows.Complete || Build->IsStale()) {
        m_build.reset();
        return;
    }
    Build->ReadNs = Build->Since.nsecsElapsed();
    Build->Read = true;
    Build->Taking.start();
    ContinueTakingIn(Build);
}

void CFunctionsWindow::ContinueTakingIn(const std::shared_ptr<BUILD> &Build)
{
    if (Build != m_build)
        return;   // cancelled, or finished at once meanwhile
    // Rows cleared or replaced meanwhile (another program opened): the rest
    // was for rows no longer shown.
    if (Build->Step > TAKE_ROWS && Build->RowsGeneration != m_model->GetRowsGeneration()) {
        m_build.reset();
        return;
    }
    // A step takes tens of milliseconds on a large program: while the user
    // pages or types in another window, each would delay the answer to the
    // next key. The rows wait for a pause.
    const qint64 sinceInput = UserInput::MsSinceInputOutside(this);
    if (sinceInput >= 0 && sinceInput < kInputPauseMs) {
        QTimer::singleShot(int(kInputPauseMs - sinceInput) + 1, this, [this, Build] { ContinueTakingIn(Build); });
        return;
    }
    if (TakeInStep(*Build)) {
        // Posted: input, paints and timers queued meanwhile come first.
        QTimer::singleShot(0, this, [this, Build] { ContinueTakingIn(Build); });
    } else if (Build == m_build) {
        EndTakingIn();
    }
}

bool CFunctionsWindow::TakeInStep(BUILD &Build)
{
    switch (Build.Step) {
    case TAKE_ROWS:
        Build.Step = TAKE_LAYOUT;
        m_model->SetRows(std::move(Build.Rows));
        Build.RowsGeneration = m_model->GetRowsGeneration();
        return true;
    case TAKE_LAYOUT:
        Build.Step = TAKE_STATE;
        // Asked for a place, the view lays the rows out unless its own
        // delayed layout did already.
        if (view)
            (void)view->indexAt(QPoint(0, 0));
        return true;
    case TAKE_STATE: {
        Build.Step = TAKE_WIDTHS;
        // The rows have shown since the last step: a function the user has
        // clicked meanwhile stays the current one through the content notice.
        const QPersistentModelIndex chosen(view ? view->currentIndex() : QModelIndex());
        FinishInit();
        if (chosen.isValid())
            SetCurrentItem(chosen);
        Build.AllColumns = std::exchange(m_resizeOnRows, false);
        // As ResizeColumns begins; its columns follow one per step.
        if (view && header) {
            const int last = GetLastVisibleColumn();
            if (last >= 0)
                header->setSectionResizeMode(last, QHeaderView::Interactive);
        }
        return true;
    }
    case TAKE_WIDTHS:
        // Without a fit of every column the columns grow to the new rows,
        // never shrink: a program loaded while the window was hidden has
        // names and source places (the last column, "startup.c:12") that
        // the widths of the empty window cut.
        if (view && Build.Column < GetColumnCount())
            ResizeColumn(Build.Column++, Build.AllColumns);
        if (view && Build.Column < GetColumnCount())
            return true;
        Build.Step = TAKE_DONE;
        return false;
    default:
        return false;
    }
}

void CFunctionsWindow::FinishTakingIn()
{
    // The steps still posted then find the build ended and do nothing.
    while (m_build && m_build->Step > TAKE_ROWS) {
        const std::shared_ptr<BUILD> build = m_build;
        if (build->RowsGeneration != m_model->GetRowsGeneration())
            m_build.reset();
        else if (!TakeInStep(*build) && build == m_build)
            EndTakingIn();
    }
}

void CFunctionsWindow::TakeInNow()
{
    if (!m_build || !m_build->Read)
        return;
    if (m_build->Step == TAKE_ROWS)
        (void)TakeInStep(*m_build);
    FinishTakingIn();
}

void CFunctionsWindow::EndTakingIn()
{
    if (!m_build)
        return;
    LogDebug(QStringLiteral("Function window initialized: rows read in ") + Util::FormatElapsed(m_build->ReadNs)
             + QStringLiteral(" off the GUI thread, taken in over several events in ")
             + Util::FormatElapsed(m_build->Taking.nsecsElapsed()));
    m_build.reset();
}

void CFunctionsWindow::FinishInit()
{
    if (m_pendingStateId >= 0) {
        const int id = std::exchange(m_pendingStateId, -1);
        CModelViewWindow::RestoreState(id, m_pendingRestoreFlags);
    }
    m_rowsJustSorted = true;
    emit ContentChanged();
    m_rowsJustSorted = false;
    emit Initialized();
}

void CFunctionsWindow::SetSortIndicator(int Col, int Ascending)
{
    // The proxy sorted the rows at their reset; the content notice asking for
    // the same sort again would sort them all a second time.
    if (m_rowsJustSorted && Col < 0 && Ascending < 0)
        return;
    CModelViewWindow::SetSortIndicator(Col, Ascending);
}

void CFunctionsWindow::RestoreState(int StateID, U32 DoNotRestoreFlags)
{
    FinishTakingIn();
    if (!IsBuilding()) {
        CModelViewWindow::RestoreState(StateID, DoNotRestoreFlags);
        return;
    }
    // The sort order now, while the list is empty, so the rows are sorted
    // once as they arrive; expansion, scroll place and widths need the rows.
    CModelViewWindow::RestoreState(StateID, DoNotRestoreFlags | RESTORE_SKIP_EXPANSION | RESTORE_SKIP_SCROLL
                                                | RESTORE_SKIP_WIDTHS);
    m_pendingStateId = StateID;
    m_pendingRestoreFlags = DoNotRestoreFlags | RESTORE_SKIP_SORT;
}

void CFunctionsWindow::BackupState(int StateID)
{
    FinishTakingIn();
    CModelViewWindow::BackupState(StateID);
}

void CFunctionsWindow::OnVisibilityChanged(bool Visible)
{
    // Shown without rows (a program opened while it was closed): they are
    // read on the worker as at an opening, not by the base's Init here.
    if (Visible && GetRowCount(false) == 0 && ElfApi::IsProgramLoaded() && !IsBuilding()) {
        StartBuild();
        m_resizeOnRows = IsBuilding();
    }
    m_initOnWorker = IsBuilding();
    CModelViewWindow::OnVisibilityChanged(Visible);
    m_initOnWorker = false;
}

void CFunctionsWindow::OnDataFileOpened(QString)
{
    // Not the whole list of the previous program: an empty one until it is built.
    m_pendingStateId = -1;
    m_model->Clear();
    if (!IsOpen())
        return;
    ShowProgramLanguage();
    StartBuild();
}

void CFunctionsWindow::OnPluginLoaded(QString, int)
{
    StartBuild();
}

void CFunctionsWindow::OnPluginReconfigured(QString, int)
{
    StartBuild();
}

const FUNC_ITEM *CFunctionsWindow::GetCurrentItem()
{
    return CFunctionsDataModel::GetItem(MapToSource(GetCurrentIndex(0)));
}

// --- Preferences --------------------------------------------------------------------------

void CFunctionsWindow::SetPreference(int VarID, int Value)
{
    if (VarID == PREF_PREPEND_FUNC_CLASS_NAMES) {
        m_prependClassNames = Value != 0;
        m_model->SetPrependClassNames(m_prependClassNames);
        SetSortIndicator(GetSortColumn(), GetSortOrder() == Qt::AscendingOrder ? 1 : 0);
        m_model->NotifyChanged(QModelIndex(), QModelIndex());
        return;
    }
    if (VarID == PREF_FILTER_BARS_DISABLED) {
        SetFlag(WINDOW_FLAG_FILTER_BAR, TestFlag(WINDOW_FLAG_FILTER_BAR));
        return;
    }
    CModelViewWindow::SetPreference(VarID, Value);
}

void CFunctionsWindow::SetSrcLanguage(int Lang)
{
    const bool cpp = Lang == 2;
    SetColumnVisible(CFunctionsDataModel::COL_CLASS, cpp);
    SetColumnHideable(CFunctionsDataModel::COL_CLASS, cpp);
    ClearCurrentItem();
    // The rows' order does not depend on the language: no sort again.
    ResizeColumns(false);
}

// --- Breakpoints --------------------------------------------------------------------------

void CFunctionsWindow::OnActionSetBpTriggered()
{
    const FUNC_ITEM *item = GetCurrentItem();
    if (!item)
        return;
    CSrcLoc loc = ElfApi::GetSrcLocAtAddr(item->Addr);
    if (!loc.IsValid())
        loc = item->SrcLoc;
    const QString addr = Util::FormatHex(item->Addr, 0, true, false);
    if (item->Parent || !loc.IsValid()) {
        (void)GuiAction::Perform(ACTION_BREAK_SET, addr);
        return;
    }
    // The numeric file:line form names the file even where two files share a base name.
    (void)GuiAction::Perform(ACTION_BREAK_SET_ON_SRC, loc.ToCommandString());
}

void CFunctionsWindow::OnActionClearAllBpTriggered()
{
    const FUNC_ITEM *item = GetCurrentItem();
    const CBreakpointWindow *bpWindow = CBreakpointWindow::Existing();
    if (!item || !bpWindow)
        return;
    if (item->Parent)
        item = item->Parent;   // the function's breakpoints, all its expansions included
    const auto hit = [item](U64 addr) {
        if (InRange(addr, *item))
            return true;
        for (const auto &e : item->Expansions)
            if (InRange(addr, *e))
                return true;
        return false;
    };
    for (const BP_ITEM &bp : const_cast<CBreakpointWindow *>(bpWindow)->Book().GetRows()) {
        if (bp.Addr < 0 || !hit(U64(bp.Addr)))
            continue;
        if (bp.IsSrcItem)
            (void)GuiAction::Perform(ACTION_BREAK_CLEAR_ON_SRC, CBreakpointBook::GetItemCommandText(bp));
        else
            (void)GuiAction::Perform(ACTION_BREAK_CLEAR, Util::FormatHex(U64(bp.Addr), 8, true, false));
    }
}

void CFunctionsWindow::UpdateActions()
{
    const FUNC_ITEM *item = GetCurrentItem();
    const bool hasCode = item && (item->Size != 0 || !item->Expansions.empty());
    const bool canClear = hasCode && item->HasBP;
    const bool canSet = hasCode && !item->HasBP;
    actionFuncClearAllBP->setVisible(canClear);
    GuiAction::SetEnabled(actionFuncClearAllBP, canClear, canClear);
    actionFuncSetBP->setVisible(canSet);
    GuiAction::SetEnabled(actionFuncSetBP, canSet, canSet);
    // F9 belongs to this window's actions while it has the focus.
    const bool focus = HasFocus();
    GuiAction::SetVisible(ACTION_BP_SET, !focus);
    GuiAction::SetVisible(ACTION_BP_CLEAR, !focus);
    CModelViewWindow::UpdateActions();
}

void CFunctionsWindow::OnFocusChanged(bool HasFocus)
{
    // The user has come to the window: rows read but waiting for a pause in
    // the input elsewhere come in before the first key or click here.
    if (HasFocus)
        TakeInNow();
    CModelViewWindow::OnFocusChanged(HasFocus);
    UpdateActions();
}

// --- Clicks and menus ---------------------------------------------------------------------

void CFunctionsWindow::OnItemClicked(QModelIndex Index)
{
    UpdateActions();
    const FUNC_ITEM *item = CFunctionsDataModel::GetItem(Index);
    emit FuncSelected(item ? item->Symbol : ELF_SYM_HANDLE(0));
}

void CFunctionsWindow::OnItemDoubleClicked(QModelIndex Index)
{
    if (!Index.isValid())
        return;
    UpdateActions();
    (void)GuiAction::Trigger(GuiAction::IsEnabled(ACTION_VIEW_SOURCE, true) ? ACTION_VIEW_SOURCE : ACTION_VIEW_DISASSEMBLY);
}

void CFunctionsWindow::OnActionViewSourceTriggered()
{
    OnItemDoubleClicked(MapToSource(GetCurrentIndex(-1)));
}

void CFunctionsWindow::OnContextMenuRequested(QPoint)
{
    if (IsEmpty())
        return;
    const QPoint global = QCursor::pos();
    CPopupMenu menu(global);
    if (GetCurrentItem()) {
        UpdateActions();
        for (QAction *a : {actionFuncClearAllBP, actionFuncSetBP})
            if (a->isVisible())
                menu.addAction(a);
        if (!menu.actions().isEmpty())
            AddMenuSeparator(&menu);
        for (int id : {ACTION_VIEW_SOURCE, ACTION_VIEW_DISASSEMBLY, ACTION_VIEW_CALL_GRAPH, ACTION_VIEW_MEMORY_MAP})
            if (QAction *a = GuiAction::GetAction(id))
                menu.addAction(a);
    }
    AddFilterBarToggle(&menu);
    if (!menu.actions().isEmpty())
        (void)CPopupMenu::Exec(&menu, global);
}

// --- Target events ------------------------------------------------------------------------

void CFunctionsWindow::OnDeviceDisconnectDone()
{
    Invalidate();
    CModelViewWindow::OnDeviceDisconnectDone();
    UpdateActions();
}

void CFunctionsWindow::OnDeviceBPStateChanged()
{
    m_model->UpdateBreakpointMarks();
    UpdateActions();
}
