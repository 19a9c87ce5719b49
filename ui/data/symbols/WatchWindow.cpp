// CWatchWindow: the watch list, evaluation in the selected frame's scope, renaming, backups per project and the user file line.
#include "ui/data/symbols/WatchWindow.h"

#include "ui/data/symbols/WatchListText.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace {

// A QPointer turns null when the window is destroyed, so the next _GetSingleton makes a new window
// instead of returning a dangling pointer.
QPointer<CWatchWindow> g_watchWindow;
constexpr int kUpdateDelayMs = 50;

// The key under which UpdateWatchedData and the expand and collapse handlers store the view state.
// Without a project it is 0, so everything done without one shares a single entry.
int StateKey()
{
    const CProject *project = CProject::GetInstance();
    return project ? int(project->GetStateKey()) : 0;
}

} // namespace

// pParent counts only for the call that creates the window; later calls return the existing one
// and ignore it.
CWatchWindow *CWatchWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_watchWindow)
        g_watchWindow = new CWatchWindow(pParent);
    return g_watchWindow;
}

CWatchWindow::CWatchWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CSymbolsWindow(pParent, QStringLiteral("SymbolsWindow"), Flags)
{
    // A window constructed directly registers itself here, so _GetSingleton returns it rather than
    // making a second one. The first window registered stays registered while it lives.
    if (!g_watchWindow)
        g_watchWindow = this;
    setObjectName(QStringLiteral("WatchWindow"));
    m_hasLocalSymbols = true;
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_MODIFIABLE, true);
    SetFlag(WINDOW_FLAG_CONFIRM_CLEAR, true);
    SetFlag(WINDOW_FLAG_DEACTIVATE_ON_RESUME, true);
    SetColumnName(CSymbolsDataModel::COL_NAME, QStringLiteral("Expression"));
    SetColumnMinWidth(CSymbolsDataModel::COL_LOCATION, GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("<outofscope> ")));
    SetColumnEditable(CSymbolsDataModel::COL_NAME, true);
    if (view)
        view->setDragDropMode(QAbstractItemView::DragDrop);
    // InitUi has to come first: ConnectSignals connects the action and the live timer made there,
    // and leaves both unconnected while the action is null.
    InitUi();
    ConnectSignals();
    SetHasExtraRow(true);
    m_model->Reset();
    Clear();
    // A window made while connected has missed the connection's notice.
    if (CDevice *dev = DEVEVENT_GetDevice(); dev && dev->IsConnected())
        SetLiveUpdateAvailable(dev->IsBgMemAccessSupported());
}

CWatchWindow::~CWatchWindow() = default;

void CWatchWindow::InitUi()
{
    resize(230, 231);
    setWindowIcon(GetIcon(QStringLiteral("eye.png")));
    setContextMenuPolicy(Qt::CustomContextMenu);
    actionEditRefreshRate = new QAction(GetIcon(QStringLiteral("clock-select.png")), tr("SetRefresh Rate"), this);
    actionEditRefreshRate->setObjectName(QStringLiteral("actionEditRefreshRate"));
    actionEditRefreshRate->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The command table binds it to Edit.RefreshRate, whose handler is this window's.
    GuiAction::Bind(ACTION_EDIT_REFRESH_RATE, actionEditRefreshRate);
    GuiAction::SetEnabled(actionEditRefreshRate, true, true);
    addAction(actionEditRefreshRate);
    addAction(actionSymRemove);
    for (int id : {334, 335})
        if (QAction *a = GetStandardAction(id))
            addAction(a);
    // The timer is only created here, not started. The window is its parent and deletes it.
    m_liveTimer = new QTimer(this);
    m_liveTimer->setInterval(kUpdateDelayMs);
}

void CWatchWindow::ConnectSignals()
{
    CSymbolsWindow::ConnectSignals();
    if (!actionEditRefreshRate)
        return;
    // Qt::UniqueConnection keeps a repeated ConnectSignals call from connecting the slot twice,
    // which would run it twice per trigger.
    connect(actionEditRefreshRate, &QAction::triggered, this, &CWatchWindow::OnActionSetItemRefreshRateTriggered,
            Qt::UniqueConnection);
    connect(m_liveTimer, &QTimer::timeout, this, &CWatchWindow::OnLiveUpdateTimerTimeout, Qt::UniqueConnection);
}

void CWatchWindow::SetupStandardAction(int ActionID, QAction *pAction)
{
    // The base goes first, so that the icon and text set below for action 334 are the ones that
    // remain.
    CSymbolsWindow::SetupStandardAction(ActionID, pAction);
    if (ActionID == 334 && pAction) {
        pAction->setIcon(GetIcon(QStringLiteral("eye--plus.png")));
        pAction->setText(tr("&Watch..."));
    }
}

void CWatchWindow::OnActionAddTriggered()
{
    GuiAction::Trigger(ACTION_WATCH_DIALOG);
}

// --- The watch list -------------------------------------------------------------------------

QStringList CWatchWindow::GetExpressionTexts() const
{
    QStringList texts;
    for (const CExpression &e : m_watchList)
        texts << e.GetText();
    return texts;
}

bool CWatchWindow::IsWatched(const QString &Text) const
{
    for (const CExpression &e : m_watchList)
        if (e.GetText() == Text)
            return true;
    return false;
}

// Evaluates one expression into the symbol for its row. A result without a name counts as no value
// and becomes a placeholder that carries the expression text, so each expression still gets a row.
// Expression is not const because the evaluation leaves its result in it.
CSymbol CWatchWindow::EvaluateOne(CExpression &Expression, int Row)
{
    Expression.Evaluate(CSrcLoc());
    CSymbol result = Expression.GetResult();
    if (!result.IsNamed())
        return CSymbol(0, Expression.GetText(), QString(), ELF_SYM_LOC(), 0, false, Row, nullptr);
    // The evaluator's operands go away with the next evaluation: the row keeps
    // its location and no links into them.
    result.Anchor();
    result.ExpressionRoot = true;
    result.SetName(Expression.GetText());
    result.Index = Row;
    return result;
}

// Gives one symbol per watched expression, in list order, so symbol i belongs to m_watchList entry
// i. It works on copies: the stored entries keep the result they had.
QSymbolList CWatchWindow::EvaluateExpressions()
{
    QSymbolList list;
    for (int i = 0; i < m_watchList.size(); ++i) {
        CExpression copy = m_watchList.at(i);
        list << EvaluateOne(copy, i);
    }
    return list;
}

// Returns false for an empty text or one already watched. The comparison follows the joining of
// lines, so "a +" and "b" on two lines is the same expression as "a + b".
bool CWatchWindow::AddSymbol(QString Name)
{
    const QString text = WatchListText::JoinLines(Name);
    if (text.isEmpty() || IsWatched(text))
        return false;
    // The append must precede SetScopeFromCallFrame, which returns at once for an empty list: the
    // first expression would otherwise be evaluated in whatever scope was set before.
    m_watchList.append(CExpression(text));
    // Another window may have moved the scope: a local is looked up in the selected frame.
    SetScopeFromCallFrame();
    CSymbol symbol = EvaluateOne(m_watchList.last(), int(m_watchList.size()) - 1);
    // Pointer targets are not followed while rows are read live.
    symbol.ExpansionBlocked = symbol.ExpansionBlocked || IsLiveUpdating();
    // The base version is named on purpose. This class's own CSymbol overload would turn the
    // symbol back into text, find it already watched and add no row.
    CSymbolsWindow::AddSymbol(symbol);
    UpdateWatchedData();
    // The widths of the rows before (none at the first) would cut the new
    // expression, its type ("const char[11]") or its place; a width the
    // user gave stays where the texts fit in it.
    ResizeColumns(false);
    return true;
}

// Adds many expressions with one scope change and one refresh at the end. Each text is appended
// before the next is checked, so repeats within Names are dropped too: "a", "b", "a" adds two
// rows.
void CWatchWindow::AddSymbols(QStringList Names)
{
    if (Names.isEmpty())
        return;
    QElapsedTimer timer;
    timer.start();
    QSymbolList list;
    for (const QString &name : Names) {
        const QString text = WatchListText::JoinLines(name);
        if (text.isEmpty() || IsWatched(text))
            continue;
        m_watchList.append(CExpression(text));
        // True only until the first symbol is in the list, so the scope is set once, after the
        // watch list has an entry and before anything is evaluated.
        if (list.isEmpty())
            SetScopeFromCallFrame();
        CSymbol symbol = EvaluateOne(m_watchList.last(), int(m_watchList.size()) - 1);
        symbol.ExpansionBlocked = symbol.ExpansionBlocked || IsLiveUpdating();
        list << symbol;
    }
    LogDebug(QStringLiteral("Watched expressions evaluated in ") + Util::FormatElapsed(timer.nsecsElapsed()));
    CSymbolsWindow::AddSymbols(list);
    UpdateWatchedData();
    ResizeColumns(false);   // as AddSymbol
}

void CWatchWindow::AddSymbol(CSymbol Symbol)
{
    // Symbols without a name and functions that are not a member of another symbol are not
    // watched. Handle is tested first, so ElfApi is not asked about a null one.
    if (Symbol.GetName().isEmpty() || (Symbol.Handle && ElfApi::IsFuncSym(Symbol.Handle) && !Symbol.HasParent()))
        return;
    AddSymbol(Symbol.GetExpression());
}

// Collects the texts first and hands them over as one batch, so the scope is set and the rows are
// refreshed once rather than per symbol.
void CWatchWindow::AddSymbols(QSymbolList Symbols)
{
    QStringList texts;
    for (const CSymbol &s : Symbols)
        if (!s.GetName().isEmpty())
            texts << s.GetExpression();
    AddSymbols(texts);
}

void CWatchWindow::RemoveSymbol(QString Name, bool KeepSymbolAttribs)
{
    // Runs from the end, so that removing an entry does not shift those still to be visited.
    for (int i = int(m_watchList.size()) - 1; i >= 0; --i)
        if (m_watchList.at(i).GetText() == Name)
            m_watchList.removeAt(i);
    CSymbolsWindow::RemoveSymbol(Name, KeepSymbolAttribs);
}

// A rename is a removal followed by an addition, so the new text goes to the end of the list:
// renaming "a" in a, b, c to "x" gives b, c, x. With an empty or already watched Name only the
// removal takes effect.
void CWatchWindow::RenameItem(QModelIndex Index, QString Name)
{
    // Only top rows backed by a list entry can be renamed; members of an expanded symbol and a row
    // past the end of the list are refused.
    if (!Index.isValid() || Index.parent().isValid() || Index.row() >= m_watchList.size())
        return;
    const QString old = m_watchList.at(Index.row()).GetText();
    if (old == Name)
        return;
    RemoveSymbol(old, true);
    AddSymbol(Name);
}

// Forgets the expressions and their refresh rates. m_backups is left alone, so RestoreState can
// still bring a saved list back.
void CWatchWindow::Clear()
{
    m_watchList.clear();
    itemRefreshRates.clear();
    CModelViewWindow::Clear();
}

bool CWatchWindow::IsEmpty()
{
    return !HasExtraRow() && m_watchList.isEmpty();
}

QString CWatchWindow::GetEmptyWindowText(DEBUG_STATES)
{
    return QStringLiteral("No variables watched");
}

void CWatchWindow::OnContentChanged()
{
    if (view)
        view->setVisible(!IsEmpty());
    CModelViewWindow::OnContentChanged();
}

// --- Evaluation after halts ---------------------------------------------------------------

void CWatchWindow::SetScopeFromCallFrame()
{
    // With nothing to evaluate, the scope shared through ElfApi is left as it is.
    if (m_watchList.isEmpty())
        return;
    const CCallStack *stack = CCallStack::_GetSingleton();
    const CCallFrame &frame = CCallStack::GetFrame(0, int(stack->GetSelectedFrame()));
    const U32 pcIndex = Core::StaticCoreInfo().PCIndex;
    U64 pc = frame.GetRegValue(pcIndex);
    // When the frame's PC has status 1 or the frame has no function, the device's current PC
    // decides the scope; without a device the frame's value stays.
    if (frame.GetRegStatus(pcIndex) == 1 || !frame.Func) {
        const CDevice *dev = DEVEVENT_GetDevice();
        pc = dev ? dev->GetPC() : pc;
    }
    // A frame whose PC lies in code inlined into it (a stop shown at an
    // inlined call, an inlined body's caller) has its own function's scope,
    // as the Local Data window finds it.
    const bool inlinedAtPc = frame.Func && ElfApi::GetFuncAtAddr(U32(pc), false) != frame.Func;
    // The wide signed type lets -1 mean "no entry" while every 32-bit address stays valid. If the
    // frame's function starts at 0x100 and PC 0x140 belongs to another, inlined function, the
    // scope is set at 0x100; a negative entry falls back to the PC.
    const I64 entry = inlinedAtPc ? ElfApi::GetSymAddr(frame.Func) : -1;
    ElfApi::SetScopeFunc(entry >= 0 ? U32(entry) : U32(pc));
}

void CWatchWindow::Update(U32)
{
    // Every call starts the wait of 50 ms over, so a quick series of updates is not evaluated
    // until it pauses.
    updateTimer->stop();
    updateTimer->setInterval(kUpdateDelayMs);
    updateTimer->start();
}

void CWatchWindow::OnCallFrameEvaluated(int)
{
    updateTimer->start();
}

void CWatchWindow::OnUpdateTimerTimeout()
{
    // The scope must be set before the refresh, since UpdateWatchedData evaluates in whatever
    // scope it finds.
    SetScopeFromCallFrame();
    UpdateWatchedData();
}

void CWatchWindow::KeepingCurrentItem(const std::function<void()> &Swap, bool ClearFirst)
{
    // The current item as rows of the data model from the top, its column last.
    QList<int> path;
    // For column 2 of child row 1 under top row 3, the path becomes 3, 1, 2. Row numbers are kept
    // because model indexes may not survive Swap.
    QModelIndex current = MapToSource(GetCurrentIndex(-1));
    if (current.isValid()) {
        path << current.column();
        for (current = current.siblingAtColumn(0); current.isValid(); current = current.parent())
            path.prepend(current.row());
    }
    // Without a current item for a moment: the actions wait for it to come back.
    const bool outer = m_keepingCurrent;
    // The former value is put back at the end, so a nested call does not lift the guard while the
    // outer one is still at work.
    m_keepingCurrent = true;
    // Replaced rows drop their children: the view forgets them before it can touch one.
    if (ClearFirst)
        ClearCurrentItem();
    Swap();
    QModelIndex again;
    for (qsizetype k = 0; k + 1 < path.size(); ++k) {
        again = m_model->index(path.at(k), 0, again);
        // Stopping here matters: an invalid parent means the top level, so going on would pick an
        // unrelated top row with the child's number.
        if (!again.isValid())
            break;
    }
    if (again.isValid() && view && MapFromSource(again) != GetCurrentIndex(0)) {
        // Where the user scrolled stays: the row comes back without scrolling to it.
        const int x = view->horizontalScrollBar()->value();
        const int y = view->verticalScrollBar()->value();
        SetCurrentItem(MapFromSource(again.siblingAtColumn(path.last())));
        view->horizontalScrollBar()->setValue(x);
        view->verticalScrollBar()->setValue(y);
    }
    m_keepingCurrent = outer;
    // Makes up for the UpdateActions calls ignored during the swap. It has to follow the reset of
    // the flag, or it would be ignored as well.
    if (!path.isEmpty())
        UpdateActions();
}

void CWatchWindow::OnItemClicked(QModelIndex Index)
{
    // The row coming back after its evaluation is no new choice of the user:
    // the other windows keep the selection they have.
    if (!m_keepingCurrent)
        CSymbolsWindow::OnItemClicked(Index);
}

void CWatchWindow::UpdateActions()
{
    if (!m_keepingCurrent)
        CSymbolsWindow::UpdateActions();
}

void CWatchWindow::UpdateWatchedData()
{
    if (m_watchList.isEmpty())
        return;
    QElapsedTimer timer;
    timer.start();
    const int key = StateKey();
    // All expressions are evaluated before the view is touched; the swap below only puts finished
    // symbols in place.
    const QSymbolList list = EvaluateExpressions();
    LogDebug(QStringLiteral("Watched Data Window evaluated expressions in ") + Util::FormatElapsed(timer.nsecsElapsed()));
    KeepingCurrentItem([&] {
        // With an unchanged row count the symbols are replaced in place, and the model is reset
        // only if SetSymbols returns true. Otherwise the rows are rebuilt. In both cases the view
        // state is saved before the rows change and restored after.
        if (list.size() == m_model->GetRowCount()) {
            CModelViewWindow::BackupState(key);
            if (SetSymbols(list)) {
                itemStates.clear();
                m_model->Reset();
                emit ContentChanged();
                CModelViewWindow::RestoreState(key);
            } else {
                UpdateVisibleItems();
            }
        } else {
            CModelViewWindow::BackupState(key);
            // The base classes are called by name here. This class's Clear would empty
            // m_watchList, its AddSymbols would refuse texts already watched, and its RestoreState
            // would add the expressions again and so come back to this method.
            CModelViewWindow::Clear();
            CSymbolsWindow::AddSymbols(list);
            CModelViewWindow::RestoreState(key);
        }
    }, true);
    LogDebug(QStringLiteral("Updated Watched Data Window in ") + Util::FormatElapsed(timer.nsecsElapsed()));
}

void CWatchWindow::OnDeviceWriteAccess()
{
    CSymbolsWindow::OnDeviceWriteAccess();
    itemStates.clear();
    // A write can change the value of any watched expression, so all are evaluated at once,
    // without waiting for the update timer.
    UpdateWatchedData();
}

// --- Backups and the user file --------------------------------------------------------------

void CWatchWindow::BackupState(int StateID)
{
    m_backups[StateID] = GetExpressionTexts();
    CModelViewWindow::BackupState(StateID);
}

void CWatchWindow::RestoreState(int StateID, U32 DoNotRestoreFlags)
{
    m_model->Clear();
    // The list must be empty before AddSymbols, which would skip every text still watched. A
    // StateID without a backup yields an empty list, so the window ends up without expressions.
    m_watchList.clear();
    AddSymbols(m_backups.value(StateID));
    itemStates.clear();
    itemChangeLevels.clear();
    itemLastValues.clear();
    // Comes last, because the rows the view state applies to have to exist first.
    CModelViewWindow::RestoreState(StateID, DoNotRestoreFlags);
}

QString CWatchWindow::GetUserConfigStr()
{
    return WatchListText::Format(GetExpressionTexts());
}

void CWatchWindow::SetUserConfigStr(QString ConfigStr)
{
    bool found = false;
    const QStringList texts = WatchListText::Parse(ConfigStr, &found);
    // A text without the key line leaves the current list untouched, while a key line with no
    // readable entry empties it.
    if (!found)
        return;
    Clear();
    AddSymbols(texts);
}

// --- Expansion ------------------------------------------------------------------------------

void CWatchWindow::OnItemExpanded(QModelIndex Index)
{
    CSymbolsWindow::OnItemExpanded(Index);
    // Only an expansion with the left mouse button down is saved; one made by code while no button
    // is held leaves the stored view state as it was.
    if (QApplication::mouseButtons() & Qt::LeftButton)
        CModelViewWindow::BackupState(StateKey());
}

void CWatchWindow::OnItemCollapsed(QModelIndex Index)
{
    CSymbolsWindow::OnItemCollapsed(Index);
    CModelViewWindow::BackupState(StateKey());
}
