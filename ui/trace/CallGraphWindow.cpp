
// CCallGraphWindow: building the call graph, path search and expansion, state keeping, commands and menu.
#include "ui/trace/CallGraphWindow.h"

#include "core/Core.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "expression/Expression.h"
#include "foundation/QueuedCall.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileDataModel.h"   // TriggerActionWithArg

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// A graph of up to this many roots is sorted and shown in the step that puts
// in its last roots; a larger one's sort and showing take steps of their own.
constexpr int kRowsFinishedAtOnce = 4096;

// Symbol locations that name memory: a function or object whose address is the place to look.
bool IsMemoryLocationKind(I32 kind)
{
    switch (kind) {
    case 2: case 3: case 6: case 10: case 11: case 12:
        return true;
    default:
        return false;
    }
}

// Restores the cursor on every way out of a long operation.
struct WAIT_CURSOR {
    WAIT_CURSOR() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WAIT_CURSOR() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

CCallGraphWindow::CCallGraphWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Call Graph"), Flags)
{
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_FILTER_BAR, true);
    SetView(CreateView(true, true), true);
    m_model = new CCallGraphDataModel(this);
    SetModel(m_model);
    InitUi();
    CCallGraphWindow::ConnectSignals();
    m_model->Reset();
    CModelViewWindow::Clear();
}

// One build on a worker thread: what it built, and whether it is still wanted.
struct CCallGraphWindow::BUILD {
    std::atomic<bool> Cancel {false};
    U64 LoadRequests = 0;   // the program database's load count when it started
    GRAPH_KEY Key;
    CG_CALLBACKS Callbacks {};
    std::shared_ptr<CG_GRAPH> Graph;
    // A copy of Graph for the GUI thread to install: a program's graph of
    // 60,000 functions took it 80 ms to copy, mostly in fresh pages.
    std::shared_ptr<CG_GRAPH> Installed;

    // A newer load, or a release, makes the database's file another program's.
    bool IsStale() const
    {
        return Cancel.load() || ElfApi::GetLoadRequestCount() != LoadRequests || !ElfApi::IsProgramLoaded();
    }
};

CCallGraphWindow::~CCallGraphWindow()
{
    CancelBuild();
    // A cancelled worker stops at its next step, which is short.
    for (QThread *thread : std::as_const(m_threads)) {
        thread->wait();
        delete thread;
    }
}

void CCallGraphWindow::InitUi()
{
    setObjectName(QStringLiteral("CallGraphWindow"));
    resize(220, 294);
    setMinimumSize(220, 0);
    setMaximumSize(220, QWIDGETSIZE_MAX);
    setWindowIcon(GetIcon(QStringLiteral("node.png")));
    setWindowTitle(QStringLiteral("Call Graph"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    auto make = [this](const char *name, const QString &text, const QString &tip, const char *icon) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setStatusTip(tip);
        if (icon)
            a->setIcon(GetIcon(QLatin1String(icon)));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    actionCallGraphViewCallSite = make("actionCallGraphViewCallSite", QStringLiteral("View Ca&ll Site"),
                                       QStringLiteral("Displays the call site of the selected function"),
                                       "document-attribute-c.png");
    actionCallGraphViewImpl = make("actionCallGraphViewImpl", QStringLiteral("View &Implementation"),
                                   QStringLiteral("Displays the implementation of the selected function"),
                                   "document-attribute-c.png");
    actionCallGraphGroupCallees = make("actionCallGraphGroupCallees", QStringLiteral("Group Callees"),
                                       QStringLiteral("Group Callees"), nullptr);
    actionCallGraphGroupCallees->setCheckable(true);
    actionCallGraphGroupCallees->setChecked(CCallGraphDataModel::IsGroupCallees);
    actionCallGraphShowMaxPath = make("actionCallGraphShowMaxPath", QStringLiteral("Show path with max stack usage"),
                                      QStringLiteral("Show path with max stack usage"), nullptr);
    GuiAction::Link(this);
    SetColumnFlags(CCallGraphDataModel::COL_NAME, COLUMN_FLAG_TEXT);
    for (int col : {CCallGraphDataModel::COL_STACK_TOTAL, CCallGraphDataModel::COL_STACK_LOCAL,
                    CCallGraphDataModel::COL_DEPTH})
        SetColumnFlags(col, COLUMN_FLAG_DEC);
    SetColumnFlags(CCallGraphDataModel::COL_CALL_SITE_PC, COLUMN_FLAG_HEX);
    SetColumnFitToContents(CCallGraphDataModel::COL_DEPTH, true);
}

void CCallGraphWindow::ConnectSignals()
{
    ConnectAction(actionCallGraphViewCallSite, this, &CCallGraphWindow::OnActionViewCallSiteTriggered);
    ConnectAction(actionCallGraphViewImpl, this, &CCallGraphWindow::OnActionViewImplementationTriggered);
    ConnectAction(actionCallGraphGroupCallees, this, &CCallGraphWindow::OnActionGroupCalleesTriggered);
    ConnectAction(actionCallGraphShowMaxPath, this, &CCallGraphWindow::OnActionViewStackUsagePathTriggered);
}

bool CCallGraphWindow::IsEmpty()
{
    return !m_model || m_model->GetRootCount() == 0;
}

QString CCallGraphWindow::GetEmptyWindowText(DEBUG_STATES)
{
    return QStringLiteral("no symbols");
}

void CCallGraphWindow::Clear()
{
    CancelBuild();
    if (m_model)
        m_model->Reset();
    CModelViewWindow::Clear();
}

void CCallGraphWindow::Update(U32 NewPC)
{
    if (IsEmpty() && !IsBuilding())
        Init();
    CModelViewWindow::Update(NewPC);
}

CCallGraphWindow::GRAPH_KEY CCallGraphWindow::CurrentKey()
{
    GRAPH_KEY key;
    key.Path = ElfApi::GetProgramFilePath();
    const QFileInfo info(key.Path);
    key.Modified = info.lastModified();
    key.Size = info.size();
    key.PluginPath = QString::fromLocal8Bit(CorePlugin::GetCurrentPluginPath());
    key.CoreId = CorePlugin::GetCurrentCoreId();
    return key;
}

void CCallGraphWindow::Init()
{
    if (!IsOpen())
        return;
    // Qualified C++ names are long: fit the name column to most items instead of the widest.
    SetColumnFitToContents(CCallGraphDataModel::COL_NAME, ElfApi::GetProgramLanguage() != ElfApi::PROGRAM_LANGUAGE_CPP);
    const GRAPH_KEY key = CurrentKey();
    if ((m_build && m_build->Key == key && !m_build->IsStale()) || (m_populating && m_keptKey == key))
        return;   // the graph under way is this program's
    CancelBuild();
    if (!ElfApi::IsProgramLoaded() || key.Path.isEmpty()) {
        m_model->Reset();
        CG_Free();
        emit ContentChanged();
        return;
    }
    if (m_kept && m_keptKey == key) {
        ShowGraph();
        return;
    }
    StartBuild(key);
}

void CCallGraphWindow::StartBuild(const GRAPH_KEY &Key)
{
    auto build = std::make_shared<BUILD>();
    build->LoadRequests = ElfApi::GetLoadRequestCount();
    build->Key = Key;
    build->Callbacks = CG_CoreCallbacks();
    m_build = build;
    // The graph of the previous program must not be expanded meanwhile.
    m_model->Reset();
    CG_Free();
    emit ContentChanged();
    if (CStatusBar *bar = CStatusBar::_GetSingleton()) {
        bar->SetProgressMessage(tr("Building the call graph..."));
        bar->StartProgress(0, 100);
    }
    QThread *thread = QThread::create([this, build] {
        ELF_FILE *file = nullptr;
        ElfApi::RunLocked([&] {
            if (!build->IsStale())
                file = ElfApi::GetProgramFile();
        });
        CG_BUILD_STEPS steps;
        bool first = true;
        steps.run = [&](const std::function<void()> &step) {
            // The mutex is not fair: a pause between steps lets a waiting GUI
            // thread in, and lasts while its queries go on.
            if (!std::exchange(first, false))
                ElfApi::YieldToGuiThread();
            bool run = false;
            ElfApi::RunLocked([&] {
                if ((run = !build->IsStale()))
                    step();
            });
            return run;
        };
        int shown = -1;
        steps.progress = [&](int percent) {
            if (percent == std::exchange(shown, percent))
                return;
            // Queued to the window: dropped with it when it is deleted first.
            PostCall(this, [this, build, percent] {
                if (build == m_build)
                    if (CStatusBar *bar = CStatusBar::_GetSingleton())
                        bar->SetProgressValue(percent);
            }, Qt::QueuedConnection);
        };
        if (file)
            build->Graph = CG_BuildGraph(file, &build->Callbacks, &steps);
        if (build->Graph && !build->IsStale())
            build->Installed = CG_CopyGraph(*build->Graph);
    });
    thread->setObjectName(QStringLiteral("CallGraphBuild"));
    m_threads.append(thread);
    connect(thread, &QThread::finished, this, [this, thread, build] {
        m_threads.removeOne(thread);
        thread->deleteLater();
        OnBuildFinished(build);
    });
    thread->start();
}

void CCallGraphWindow::CancelBuild()
{
    // A population under way belongs to the graph that goes.
    ++m_populateGeneration;
    m_populating = false;
    if (!m_build)
        return;
    m_build->Cancel = true;
    m_build.reset();
    if (CStatusBar *bar = CStatusBar::_GetSingleton())
        bar->EndProgress();
}

void CCallGraphWindow::OnBuildFinished(const std::shared_ptr<BUILD> &Build)
{
    if (Build != m_build)
        return;   // dropped meanwhile
    m_build.reset();
    if (CStatusBar *bar = CStatusBar::_GetSingleton())
        bar->EndProgress();
    if (!Build->Graph || Build->IsStale())
        return;   // a newer opening brings its own build
    m_kept = Build->Graph;
    m_keptKey = Build->Key;
    ShowGraph(std::move(Build->Installed));
}

void CCallGraphWindow::ShowGraph(std::shared_ptr<CG_GRAPH> Copy)
{
    if (Copy)
        CG_InstallGraph(std::move(*Copy));
    else
        CG_InstallGraph(*m_kept);
    m_model->BeginPopulate();
    // Rows sorted in as they arrive cost a step more than building them:
    // they keep the model's order and are sorted once, when all are in.
    if (CSortFilter *proxy = GetSortFilter())
        proxy->DeferSort();
    const U64 generation = ++m_populateGeneration;
    m_populating = true;
    // A small graph goes in at once. A large one waits until the window that
    // asked for it (shown or raised just now) has laid out and painted.
    constexpr U32 kNodesAtOnce = 4096;
    if (CG_GetNodeCount() <= kNodesAtOnce)
        PopulateStep(generation);
    else
        QTimer::singleShot(0, this, [this, generation] { PopulateStep(generation); });
}

// A program of tens of thousands of functions has as many roots: they go
// into the tree in steps of about 10 ms, so the window paints and takes
// input meanwhile (steps of 15 ms took over 20 ms of the GUI thread, which
// a loaded machine stretched to 100 ms).
void CCallGraphWindow::PopulateStep(U64 Generation)
{
    if (Generation != m_populateGeneration)
        return;   // cleared or rebuilt meanwhile
    constexpr qint64 kStepNs = 10000000;
    if (!m_model->PopulateStep(kStepNs)) {
        QTimer::singleShot(0, this, [this, Generation] { PopulateStep(Generation); });
        return;
    }
    if (m_model->rowCount(QModelIndex()) <= kRowsFinishedAtOnce) {
        FinishPopulate(Generation);
        return;
    }
    // The sort of a large graph takes steps of its own: after the last rows
    // it would double that step's pause, and its ranking of the rows and
    // the proxy's sort by those ranks are as long again each; the ranking's
    // sort of the names runs on a pool thread.
    QTimer::singleShot(0, this, [this, Generation] {
        if (Generation != m_populateGeneration)
            return;
        auto finish = [this, Generation] {
            QTimer::singleShot(0, this, [this, Generation] { FinishPopulate(Generation); });
        };
        if (CSortFilter *proxy = GetSortFilter())
            proxy->PrepareRanksAsync(finish);
        else
            finish();
    });
}

void CCallGraphWindow::FinishPopulate(U64 Generation)
{
    if (Generation != m_populateGeneration)
        return;   // cleared or rebuilt meanwhile
    // Sorts the rows (once); the content notice would sort them again.
    if (CSortFilter *proxy = GetSortFilter())
        proxy->SetDynamicSortFilter(true);
    if (m_model->rowCount(QModelIndex()) <= kRowsFinishedAtOnce)
        ShowPopulated(Generation);
    else
        QTimer::singleShot(0, this, [this, Generation] { ShowPopulated(Generation); });
}

void CCallGraphWindow::ShowPopulated(U64 Generation)
{
    if (Generation != m_populateGeneration)
        return;   // cleared or rebuilt meanwhile
    m_populating = false;
    m_rowsJustSorted = true;
    emit ContentChanged();
    m_rowsJustSorted = false;
    if (m_pendingStateId >= 0) {
        const int id = std::exchange(m_pendingStateId, -1);
        RestoreState(id, m_pendingRestoreFlags);
    }
    if (!m_pendingShowFunc.isEmpty())
        ShowFunc(std::exchange(m_pendingShowFunc, QString()));
    emit GraphShown();
}

void CCallGraphWindow::SetSortIndicator(int Col, int Ascending)
{
    if (m_rowsJustSorted && Col < 0 && Ascending < 0)
        return;
    CModelViewWindow::SetSortIndicator(Col, Ascending);
}

// Another plugin, or another core, decodes the code otherwise: the key tells.
void CCallGraphWindow::OnPluginLoaded(QString, int)
{
    Init();
}

void CCallGraphWindow::OnPluginReconfigured(QString, int)
{
    Init();
}

void CCallGraphWindow::OnDataFileOpened(QString)
{
    Init();
}

// --- Paths -------------------------------------------------------------------------------------

QList<U32> CCallGraphWindow::PathOf(const CCallGraphNode *Node) const
{
    QList<U32> path;
    for (const CCallGraphNode *n = Node; n; n = n->Parent)
        if (n->NodeIndex() >= 0)
            path.prepend(U32(n->NodeIndex()));
    return path;
}

QList<U32> CCallGraphWindow::FindPathToFunc(const QString &Name)
{
    const CSymbol sym = CExpression::EvaluateText(Name, CSrcLoc());
    I64 addr = -1;
    if (sym.Handle && ElfApi::IsFuncSym(sym.Handle)) {
        addr = ElfApi::GetSymAddr(sym.Handle);
    } else {
        const ELF_SYM_LOC loc = sym.GetLocation();
        if (IsMemoryLocationKind(loc.kind))
            addr = loc.address;
    }
    if (addr < 0)
        return {};
    int symIdx = -1;
    ElfApi::RunLocked([&] {
        ELF_FILE *file = ElfApi::GetProgramFile();
        if (!file)
            return;
        const U32 a = ELF_UnrelocateAddr(U32(addr), 1, 0);
        symIdx = ELF_FindFuncSymIdx(file, a, true);
    });
    const I32 target = symIdx < 0 ? -1 : CG_GetNodeOfSym(U32(symIdx));
    if (target < 0)
        return {};
    for (int r = 0; r < m_model->GetRootCount(); ++r) {
        const CCallGraphNode *root = m_model->GetRoot(r);
        const I32 rootNode = root->NodeIndex();
        if (rootNode == target)
            return {U32(target)};
        const CG_NODE *g = rootNode >= 0 ? CG_GetNode(U32(rootNode)) : nullptr;
        if (!g)
            continue;
        U32 steps = 0;
        for (U32 callee : g->callees) {
            const I32 h = callee == CG_FUNC_POINTER ? -1 : CG_GetNodeOfSym(callee);
            if (h < 0 || h == rootNode)
                continue;
            U32 buf[kMaxPathLen] = {};
            const int n = CG_FindCallPath(U32(h), U32(target), 1, &steps, kMaxPathLen, buf);
            if (n > 0) {
                // The search starts one level down: slot 0 is the root's.
                buf[0] = U32(rootNode);
                QList<U32> path;
                for (int i = 0; i < n; ++i)
                    path << buf[i];
                return path;
            }
        }
    }
    return {};
}

void CCallGraphWindow::ExpandPath(const QList<U32> &Path, bool Select)
{
    if (Path.isEmpty())
        return;
    m_model->EnsurePathBuilt(Path);
    QModelIndex parent;
    for (int i = 0; i < Path.size(); ++i) {
        QModelIndex match;
        for (int r = 0; r < m_model->rowCount(parent); ++r) {
            const QModelIndex child = m_model->index(r, 0, parent);
            const CCallGraphNode *node = CCallGraphDataModel::GetNode(child);
            if (node && node->NodeIndex() == I32(Path[i])) {
                match = child;
                break;
            }
        }
        if (!match.isValid())
            continue;   // look for the next element under the same parent
        const QModelIndex viewIndex = MapFromSource(match);
        emit GetView()->AboutToExpand(viewIndex);
        GetView()->expand(viewIndex);
        if (i == Path.size() - 1 && Select) {
            GetView()->setCurrentIndex(viewIndex);
            ScrollToItem(viewIndex, QAbstractItemView::PositionAtCenter);
        }
        parent = match;
    }
}

void CCallGraphWindow::ShowFunc(const QString &Name)
{
    if (IsBuilding()) {
        m_pendingShowFunc = Name;
        return;
    }
    WAIT_CURSOR wait;
    ExpandPath(FindPathToFunc(Name), true);
}

QList<U32> CCallGraphWindow::GetMaxStackPathOf(const QModelIndex &SourceIndex)
{
    const CCallGraphNode *node = CCallGraphDataModel::GetNode(SourceIndex);
    if (!node)
        return {};
    QList<U32> path = PathOf(node->Parent);
    const I32 self = node->NodeIndex();
    if (self < 0)
        return path;   // a marker item: the path ends at its caller
    U32 buf[CG_MAX_PATH] = {};
    const int n = CG_GetMaxStackPath(U32(self), buf);
    if (n > 0) {
        for (int i = 0; i < n; ++i)
            path << buf[i];
    } else {
        path << U32(self);
    }
    return path;
}

CCallGraphNode *CCallGraphWindow::GetCurrentNode()
{
    return CCallGraphDataModel::GetNode(MapToSource(GetCurrentIndex(0)));
}

// --- Expansion and state -----------------------------------------------------------------------

void CCallGraphWindow::OnItemExpanded(QModelIndex Index)
{
    const QModelIndex source = MapToSource(Index);
    CCallGraphNode *node = CCallGraphDataModel::GetNode(source);
    if (node && !node->Children.empty()) {
        // The items made next carry the analysis of the root they hang under.
        const CCallGraphNode *root = node;
        while (root->Parent)
            root = root->Parent;
        if (root->NodeIndex() >= 0)
            (void)CG_ComputeStackUsage(U32(root->NodeIndex()));
        m_model->EnsureGrandChildren(node);
    }
    CModelViewWindow::OnItemExpanded(Index);
}

void CCallGraphWindow::CollectExpandedPaths(const QModelIndex &ViewIndex, int Depth)
{
    if (Depth > kMaxPathLen)
        return;
    if (ViewIndex.isValid() && !GetView()->isExpanded(ViewIndex))
        return;
    QAbstractItemModel *viewModel = GetView()->model();
    for (int r = 0; r < viewModel->rowCount(ViewIndex); ++r)
        CollectExpandedPaths(viewModel->index(r, 0, ViewIndex), Depth + 1);
    if (ViewIndex.isValid())
        m_savedPaths << PathOf(CCallGraphDataModel::GetNode(MapToSource(ViewIndex)));
}

void CCallGraphWindow::BackupState(int StateID)
{
    if (IsEmpty())
        return;
    m_savedPaths.clear();
    CollectExpandedPaths(QModelIndex(), 0);
    CModelViewWindow::BackupState(StateID);
}

void CCallGraphWindow::RestoreState(int StateID, U32 DoNotRestoreFlags)
{
    if (IsBuilding()) {
        m_pendingStateId = StateID;
        m_pendingRestoreFlags = DoNotRestoreFlags;
        return;
    }
    for (const QList<U32> &path : std::as_const(m_savedPaths))
        ExpandPath(path, false);
    CModelViewWindow::RestoreState(StateID, DoNotRestoreFlags | RESTORE_SKIP_EXPANSION);
}

void CCallGraphWindow::SetPreference(int VarID, int Value)
{
    if (VarID == PREF_FILTER_BARS_DISABLED)
        SetFlag(WINDOW_FLAG_FILTER_BAR, TestFlag(WINDOW_FLAG_FILTER_BAR));
    else
        CModelViewWindow::SetPreference(VarID, Value);
    Repaint();
}

// --- Commands ----------------------------------------------------------------------------------

void CCallGraphWindow::ViewLocation(const CSrcLoc &Loc)
{
    if (Loc.IsValid())
        (void)TriggerActionWithArg(ACTION_VIEW_SOURCE, Loc.ToCommandString());
}

void CCallGraphWindow::OnActionViewCallSiteTriggered()
{
    if (const CCallGraphNode *node = GetCurrentNode(); node && !node->Item.CalledFrom.isEmpty())
        ViewLocation(node->Item.CalledFrom.first());
}

void CCallGraphWindow::OnActionViewImplementationTriggered()
{
    if (const CCallGraphNode *node = GetCurrentNode())
        ViewLocation(node->Item.ImplLoc);
}

void CCallGraphWindow::OnItemDoubleClicked(QModelIndex Index)
{
    if (const CCallGraphNode *node = CCallGraphDataModel::GetNode(MapToSource(Index)))
        ViewLocation(node->Item.ImplLoc);
}

void CCallGraphWindow::OnSelectionChanged(QModelIndex Current, QModelIndex Previous)
{
    CModelViewWindow::OnSelectionChanged(Current, Previous);
    // The graph is the program's, not the target's: its commands follow the current item in every state.
    UpdateActions();
}

void CCallGraphWindow::OnActionViewStackUsagePathTriggered()
{
    ExpandPath(GetMaxStackPathOf(MapToSource(GetCurrentIndex(0))), true);
}

void CCallGraphWindow::OnActionGroupCalleesTriggered()
{
    auto *action = qobject_cast<QAction *>(sender());
    CCallGraphDataModel::IsGroupCallees = action ? action->isChecked() : actionCallGraphGroupCallees->isChecked();
    BackupState(0);
    m_model->Populate();
    RestoreState(0, 0);
}

void CCallGraphWindow::UpdateActions()
{
    const CCallGraphNode *node = GetCurrentNode();
    const bool callSite = node && !node->Item.CalledFrom.isEmpty() && node->Item.CalledFrom.first().IsValid();
    const bool impl = node && node->Item.ImplLoc.IsValid();
    GuiAction::SetEnabled(actionCallGraphViewCallSite, callSite, callSite);
    GuiAction::SetEnabled(actionCallGraphViewImpl, impl, impl);
    actionCallGraphViewCallSite->setVisible(true);
    actionCallGraphViewImpl->setVisible(true);
    CModelViewWindow::UpdateActions();
}

void CCallGraphWindow::OnContextMenuRequested(QPoint)
{
    UpdateActions();
    CPopupMenu menu(QCursor::pos());
    menu.addAction(actionCallGraphViewCallSite);
    menu.addAction(actionCallGraphViewImpl);
    menu.addSeparator();
    menu.addAction(actionCallGraphShowMaxPath);
    menu.addSeparator();
    menu.addAction(actionCallGraphGroupCallees);
    AddFilterBarToggle(&menu);
    if (!menu.isEmpty())
        menu.addSeparator();
    AddExpandCollapseActions(&menu);
    if (!menu.isEmpty())
        (void)CPopupMenu::Exec(&menu, QCursor::pos());
}
