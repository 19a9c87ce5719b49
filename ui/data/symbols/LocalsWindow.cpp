// CLocalsWindow: following the call stack, rebuilding the rows for another function, auto mode, title and context menu.
#include "ui/data/symbols/LocalsWindow.h"

#include "ui/data/symbols/GlobalsWindow.h"
#include "ui/data/symbols/LocalScopeKeeper.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "debuginfo/ElfApiFrame.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "script/Project.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QCursor>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

namespace {

QPointer<CLocalsWindow> g_localsWindow;
constexpr int kUnwindDelayMs = 10;

} // namespace

CLocalsWindow *CLocalsWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_localsWindow)
        g_localsWindow = new CLocalsWindow(pParent);
    return g_localsWindow;
}

CLocalsWindow *CLocalsWindow::Existing()
{
    return g_localsWindow;
}

CLocalsWindow::CLocalsWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CSymbolsWindow(pParent, QStringLiteral("SymbolsWindow"), Flags)
{
    if (!g_localsWindow)
        g_localsWindow = this;
    setObjectName(QStringLiteral("LocalsWindow"));
    setWindowIcon(GetIcon(QStringLiteral("window-local-data.png")));
    m_hasLocalSymbols = true;
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, true);
    SetFlag(WINDOW_FLAG_DEACTIVATE_ON_RESUME, true);
    addAction(actionSymAutoMode);
    if (view)
        view->setDragDropMode(QAbstractItemView::DragOnly);
    setContextMenuPolicy(Qt::CustomContextMenu);
    ConnectSignals();
}

CLocalsWindow::~CLocalsWindow() = default;

void CLocalsWindow::ConnectSignals()
{
    CSymbolsWindow::ConnectSignals();
    if (actionSymAutoMode)
        connect(actionSymAutoMode, &QAction::triggered, this, &CLocalsWindow::OnActionAutoModeTriggered,
                Qt::UniqueConnection);
}

int CLocalsWindow::FuncStateKey(ELF_SYM_HANDLE Func) const
{
    const CProject *project = CProject::GetInstance();
    const U32 key = project ? project->GetStateKey() : 0;
    return int(key * 31u + U32(Func));
}

// --- Following the call stack -------------------------------------------------------------------

void CLocalsWindow::OnCallStackUnwinded()
{
    updateTimer->stop();
    updateTimer->setInterval(kUnwindDelayMs);
    updateTimer->start();
}

void CLocalsWindow::OnCallFrameEvaluated(int CallFrameIdx)
{
    Invalidate();
    ShowCallFrame(CallFrameIdx);
}

void CLocalsWindow::UpdateVisibleItems()
{
    if (!IsEnabled())
        return;
    if (m_rebuilding) {
        CModelViewWindow::UpdateVisibleItems();
        return;
    }
    const int selected = int(CCallStack::_GetSingleton()->GetSelectedFrame());
    ShowCallFrame(selected < 0 ? 0 : selected);
}

void CLocalsWindow::ShowCallFrame(int Index)
{
    if (!IsEnabled() || Index < 0)
        return;
    const CCallFrame &frame = CCallStack::GetFrame(0, Index);
    // Another frame of the same function (a recursion, or a new call at
    // another stack depth) holds other values at other places: only the same
    // frame, told by its CFA, keeps its rows.
    if (frame.Func == m_frameFunc && (Index == m_frameIndex || !m_frameFunc) && FrameCFA(frame) == m_frameCFA) {
        RefreshLocations(Index);
        ResizeColumn(CSymbolsDataModel::COL_LOCATION, false);
        UpdateTitle();
        return;
    }
    ReloadFrame(Index);
}

void CLocalsWindow::ReloadFrame(int Index)
{
    const QScopedValueRollback<bool> rebuilding(m_rebuilding, true);
    CModelViewWindow::BackupState(FuncStateKey(m_frameFunc));
    LoadFrameSymbols(Index, m_autoMode);
    CModelViewWindow::RestoreState(FuncStateKey(m_frameFunc));
    // The new frame's names, types and scopes may be wider than the last
    // frame's: the columns grow to show them whole.
    ResizeColumns(false);
}

U64 CLocalsWindow::FrameCFA(const CCallFrame &Frame)
{
    return Frame.CFAState == FRAME_VALUE_VALID ? Frame.CFA : Frame.SP();
}

// Within one frame a local may move as the PC moves (an optimised build's
// location lists): the rows whose place changed are made again, the others
// keep their values and expansion.
void CLocalsWindow::RefreshLocations(int Index)
{
    const QSymbolList list = FrameSymbols(Index, m_autoMode);
    // The PC entered or left a block with locals of its own: other rows.
    if (list.size() != m_model->GetRowCount()) {
        ReloadFrame(Index);
        return;
    }
    if (!m_model->RowsDiffer(list)) {
        CModelViewWindow::UpdateVisibleItems();
        return;
    }
    const QScopedValueRollback<bool> rebuilding(m_rebuilding, true);
    const int key = FuncStateKey(m_frameFunc);
    // The current item and the expansion are taken while every row still
    // has its children: a replaced row drops them.
    ClearCurrentItem();
    CModelViewWindow::BackupState(key);
    itemStates.clear();
    (void)SetSymbols(list);
    m_model->Reset();
    emit ContentChanged();
    CModelViewWindow::RestoreState(key);
}

void CLocalsWindow::LoadFrameSymbols(int Index, bool WithGlobals)
{
    const CCallFrame frame = CCallStack::GetFrame(0, Index);
    m_frameIndex = Index;
    m_frameFunc = frame.Func;
    m_frameCFA = FrameCFA(frame);
    m_model->Clear();
    CModelViewWindow::Clear();
    InvalidateValues();
    AddSymbols(FrameSymbols(Index, WithGlobals));
    UpdateTitle();
}

QSymbolList CLocalsWindow::FrameSymbols(int Index, bool WithGlobals)
{
    const CCallFrame frame = CCallStack::GetFrame(0, Index);
    // A caller's locals are those at its call, return address - 1: where
    // the callee overwrote a register, the value there is gone.
    const I64 pc = frame.Func && frame.IsPCValid() ? I64(frame.SymLookupPC()) : -1;
    QSymbolList list;
    if (frame.Func && pc >= 0) {
        // The same scope as the keeper sets while this window is not built.
        CLocalScopeKeeper::SetScopeOfFrame(Index);
        ELF_SYM_HANDLE self = 0;
        QSymList locals;
        ElfApi::RunLocked([&] {
            locals = ElfApi::GetLocalVarsAtPc(frame.Func, U32(pc));
            for (ELF_SYM_HANDLE h : locals)
                if (h && ElfApi::GetSymName(h) == QLatin1String("this"))
                    self = h;
        });
        // Each local lies where the shown frame keeps it: in a recursion the
        // same function's other frames hold other values.
        const auto inFrame = [&](ELF_SYM_HANDLE h, int row) {
            CSymbol symbol(h, pc, row);
            symbol.Location = symbol.EvalLocation(Index);
            symbol.FixedLocation = true;
            return symbol;
        };
        for (int i = 0; i < locals.size(); ++i)
            if (locals.at(i) && locals.at(i) != self)
                list << inFrame(locals.at(i), i);
        // The object pointer comes after the locals.
        if (self)
            list << inFrame(self, int(list.size()));
        if (WithGlobals) {
            const QSymList globals = CGlobalsWindow::GetGlobalVars(frame.Func);
            for (ELF_SYM_HANDLE h : globals)
                if (h)
                    list << CSymbol(h, pc, int(list.size()));
        }
    }
    return list;
}

void CLocalsWindow::UpdateTitle()
{
    const CDevice *dev = DEVEVENT_GetDevice();
    if (dev && dev->IsConnected() && dev->IsHalted()) {
        const QString name = m_frameFunc ? ElfApi::GetSymName(m_frameFunc) : QString();
        SetWindowTitle(name.isEmpty() ? QStringLiteral("Local Data") : QStringLiteral("Local Data @ ") + name);
    } else {
        SetWindowTitle(GetName());
    }
}

void CLocalsWindow::OnDeviceResumeDone(int ResumeMode)
{
    CSymbolsWindow::OnDeviceResumeDone(ResumeMode);
    UpdateTitle();
}

void CLocalsWindow::OnActionAutoModeTriggered()
{
    const bool on = actionSymAutoMode->isChecked();
    if (on == m_autoMode)
        return;
    m_autoMode = on;
    LoadFrameSymbols(m_frameIndex, m_autoMode);
}

void CLocalsWindow::Clear()
{
    CModelViewWindow::BackupState(FuncStateKey(m_frameFunc));
    m_frameIndex = 0;
    m_frameFunc = 0;
    m_frameCFA = 0;
    CModelViewWindow::Clear();
}

QString CLocalsWindow::GetEmptyWindowText(DEBUG_STATES State)
{
    return State == DEBUG_STATE_HALTED ? QStringLiteral("No local data") : CWindow::GetEmptyWindowText(State);
}

void CLocalsWindow::OnContextMenuRequested(QPoint Pos)
{
    CPopupMenu *menu = new CPopupMenu(QCursor::pos());
    AddSymbolMenuEntries(menu, Pos, true, {});
    AddMenuSeparator(menu);
    AddExpandCollapseActions(menu);
    AddMenuSeparator(menu);
    menu->addAction(actionSymAutoMode);
    AddFilterBarToggle(menu);
    RunMenu(menu);
    delete menu;
}
