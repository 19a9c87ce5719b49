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

#include <QAction>
#include <QCursor>
#include <QElapsedTimer>

namespace {

CFunctionsWindow *g_window = nullptr;

bool InRange(U64 addr, const FUNC_ITEM &item)
{
    return U32(addr) >= item.Addr && U64(U32(addr)) < U64(item.Addr) + item.Size;
}

} // namespace

CFunctionsWindow *CFunctionsWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_window)
        g_window = new CFunctionsWindow(pParent);
    return g_window;
}

CFunctionsWindow::CFunctionsWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Functions"), Flags)
{
    if (!g_window)
        g_window = this;
    m_model = new CFunctionsDataModel(this);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_FILTER_BAR, true);
    SetView(new CTreeView(true), true);
    SetModel(m_model);
    InitUi();
    ConnectSignals();
    m_model->Clear();
}

CFunctionsWindow::~CFunctionsWindow()
{
    if (g_window == this)
        g_window = nullptr;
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

void CFunctionsWindow::Init()
{
    if (!IsOpen())
        return;
    QElapsedTimer timer;
    timer.start();
    // The Class column is for C++ programs only.
    SetSrcLanguage(ElfApi::GetProgramLanguage() == ElfApi::PROGRAM_LANGUAGE_CPP ? 2 : 1);
    m_model->Build();
    m_model->UpdateBreakpointMarks();
    LogDebug(QStringLiteral("Function window initialized in ") + Util::FormatElapsed(timer.nsecsElapsed()));
    emit ContentChanged();
    emit Initialized();
}

void CFunctionsWindow::OnDataFileOpened(QString)
{
    // Not the whole list of the previous program: an empty one until it is built.
    m_model->Clear();
    Init();
}

void CFunctionsWindow::OnPluginLoaded(QString, int)
{
    Init();
}

void CFunctionsWindow::OnPluginReconfigured(QString, int)
{
    Init();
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
    SetSortIndicator(GetSortColumn(), GetSortOrder() == Qt::AscendingOrder ? 1 : 0);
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
    (void)GuiAction::Perform(ACTION_BREAK_SET_ON_SRC, loc.ToString());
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
