// CCallGraphWindow: building the call graph, path search and expansion, state keeping, commands and menu.
#include "ui/trace/CallGraphWindow.h"

#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "expression/Expression.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileDataModel.h"   // TriggerActionWithArg

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>

namespace {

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
    SetView(new CTreeView(true), true);
    m_model = new CCallGraphDataModel(this);
    SetModel(m_model);
    InitUi();
    CCallGraphWindow::ConnectSignals();
    m_model->Reset();
    CModelViewWindow::Clear();
}

CCallGraphWindow::~CCallGraphWindow() = default;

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
    if (m_model)
        m_model->Reset();
    CModelViewWindow::Clear();
}

void CCallGraphWindow::Update(U32 NewPC)
{
    if (IsEmpty())
        Init();
    CModelViewWindow::Update(NewPC);
}

void CCallGraphWindow::Init()
{
    if (!IsOpen())
        return;
    WAIT_CURSOR wait;
    // Qualified C++ names are long: fit the name column to most items instead of the widest.
    SetColumnFitToContents(CCallGraphDataModel::COL_NAME, ElfApi::GetProgramLanguage() != ElfApi::PROGRAM_LANGUAGE_CPP);
    const CG_CALLBACKS callbacks = CG_CoreCallbacks();
    ElfApi::RunLocked([&] { (void)CG_Build(ElfApi::GetProgramFile(), &callbacks); });
    m_model->Populate();
    emit ContentChanged();
}

void CCallGraphWindow::OnPluginLoaded(QString, int)
{
    Init();
}

void CCallGraphWindow::OnPluginReconfigured(QString, int)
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
        (void)TriggerActionWithArg(ACTION_VIEW_SOURCE, Loc.ToString());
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
