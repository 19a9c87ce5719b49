// CBreakpointWindow: construction, actions and their states, selections, device events and view states.
#include "BreakpointWindow.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "expression/Expression.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SettingsStore.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowForm.h"
#include "ui/framework/WindowHost.h"

#include <QAction>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>

namespace {

// Turns the location last selected into break commands and keeps the breakpoint rows and action
// states current. A selection slot fills m_current, UpdateActions asks the book for the state at
// that place and shows only the actions that fit, and a triggered action hands the location's text
// to a GuiAction command. Device events run the other way: the book syncs its items first, then
// the actions are refreshed from it. Through the host interface the book brackets row resets and
// saves or restores the scroll, expansion and current row under a key.
CBreakpointWindow *g_window = nullptr;

// A function-local static is built on the first call, so a runner can be stored before the window
// exists, and it stays when the window goes.
std::function<int(const QString &)> &ScriptRunner()
{
    static std::function<int(const QString &)> runner;
    return runner;
}

// The constructor reads and the destructor writes under this same group and key; changing either
// loses the input remembered from earlier sessions.
const QStringList kSettingsGroup = {QStringLiteral("AppData"), QStringLiteral("Breakpoints")};
const QString kLastDialogInputKey = QStringLiteral("LastDialogInput");

} // namespace

CBreakpointWindow *CBreakpointWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_window)
        g_window = new CBreakpointWindow(pParent);
    return g_window;
}

CBreakpointWindow *CBreakpointWindow::Existing()
{
    return g_window;
}

// Replaces the runner set before. An empty function is allowed and makes ExecScriptFunction return
// -1.
void CBreakpointWindow::SetScriptRunner(std::function<int(const QString &)> runner)
{
    ScriptRunner() = std::move(runner);
}

// The order of the steps counts: the view must exist before the model is attached, InitUi makes
// the actions that ConnectSignals connects, and UpdateActions then gives them their first real
// states.
CBreakpointWindow::CBreakpointWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Breakpoints"), Flags)
{
    // Registered before the rest is built, so a nested call of _GetSingleton during construction
    // finds this window instead of making a second one. A window constructed directly registers as
    // well, but never displaces an earlier one.
    if (!g_window)
        g_window = this;
    // From here on the book can call back. BeginRowsReset and EndRowsReset use m_model unchecked,
    // so no row reset may happen before the model is made below.
    m_book.SetHost(this);
    // Each closing of the type menu starts this timer, and OnItemClicked opens no type menu while
    // it runs. Being single-shot, it goes inactive by itself, which lets the next click through.
    m_menuGuard = new QTimer(this);
    m_menuGuard->setSingleShot(true);
    m_menuGuard->setInterval(100);
    CTreeView *treeView = CreateView(true, true);
    if (CItemDelegate *delegate = treeView->GetItemDelegate())
        delegate->SetCheckBoxColumnAlignment();
    SetView(treeView, true);
    m_model = new CBreakpointsDataModel(this, m_book);
    SetModel(m_model);
    InitUi();
    ConnectSignals();
    m_lastDialogInput = CSettingsStore::GetValue(kSettingsGroup, kLastDialogInputKey, 0).toString();
    UpdateActions();
    // Clear All owns Alt+Del here; the window's own Clear answers to the R key.
    ui->actionWinClear->setShortcut(QKeySequence(Qt::Key_R));
}

CBreakpointWindow::~CBreakpointWindow()
{
    CSettingsStore::SetValue(kSettingsGroup, kLastDialogInputKey, m_lastDialogInput);
    // m_book is a member and is destroyed only after this body has run; without a host it cannot
    // call into a window that is already partly gone.
    m_book.SetHost(nullptr);
    // Only the registered window clears the pointer, so destroying another instance leaves the
    // registered one reachable.
    if (g_window == this)
        g_window = nullptr;
}

void CBreakpointWindow::InitUi()
{
    // Target holds the address of the member pointer, so one loop can create an action and store
    // it in its member.
    struct ACTION_FORM {
        QAction **Target;
        const char *Name;
        const char *Icon;
        const char *Text;
        const char *Tip;
    };
    const ACTION_FORM forms[] = {
        {&actionBpClear, "actionBpClear", "breakpoint-clear-17.png", "Clear", "Clear Breakpoint"},
        {&actionBpDisable, "actionBpDisable", "breakpoint-clear.png", "Disable", "Disable Breakpoint"},
        {&actionBpOpenDialog, "actionBpOpenDialog", "breakpoint-16-plus-saturate.png", "Set / Clear...",
         "Show Breakpoint Dialog"},
        {&actionBpClearAll, "actionBpClearAll", "breakpoint_clearbroom.png", "Clear All", "Clear All Breakpoints"},
        {&actionBpSet, "actionBpSet", "breakpoint-16.png", "Set", "Set Breakpoint"},
        {&actionBpEnable, "actionBpEnable", "breakpoint-16.png", "Enable", "Enable Breakpoint"},
        {&actionBpEditDialog, "actionBpEditDialog", "breakpoint-edit.png", "Edit...", "Edit Breakpoint"},
    };
    for (const ACTION_FORM &f : forms) {
        auto *action = new QAction(GetIcon(QString::fromLatin1(f.Icon)), tr(f.Text), this);
        action->setObjectName(QString::fromLatin1(f.Name));
        action->setToolTip(tr(f.Tip));
        // Stays off until UpdateActions has looked at the state of a current location.
        action->setEnabled(false);
        *f.Target = action;
    }
    actionBpClear->setIconText(tr("Clear"));
    actionBpSet->setIconText(tr("Set"));
    // Only the window's own actions: the framework's forms were bound when they were made.
    for (const ACTION_FORM &f : forms) {
        QAction *action = *f.Target;
        // The script action is looked up by object name, so the Name column must match the name
        // GuiAction knows the action by.
        GuiAction::Bind(GuiAction::FindByObjectName(action->objectName()), action);
        GuiAction::SetEnabled(action, false, false);
    }
    // F9 and Shift+F9 act on the line or row of the window that has the focus
    // (source, disassembly, breakpoints): window-wide they would collide with
    // the other windows' own F9 actions and Qt would run neither.
    for (QAction *action : {actionBpSet, actionBpClear, actionBpEnable, actionBpDisable})
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Unlike the row actions, the dialog can be opened from anywhere in the same top-level window,
    // as it needs no selected row.
    actionBpOpenDialog->setShortcutContext(Qt::WindowShortcut);
    actionBpClearAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    setWindowIcon(GetIcon(QStringLiteral("breakpoint_win.png")));
    setWindowTitle(tr("Breakpoints"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    AddActions();
    SetColumnFlags(CBreakpointsDataModel::COL_STATE, COLUMN_FLAG_BIN);
    SetColumnFlags(CBreakpointsDataModel::COL_LOCATION, COLUMN_FLAG_VALUE_FONT);
    SetColumnFlags(CBreakpointsDataModel::COL_CONTEXT, COLUMN_FLAG_VALUE_FONT);
    SetColumnFlags(CBreakpointsDataModel::COL_SKIP, COLUMN_FLAG_DEC);
    SetFlag(WINDOW_FLAG_CONFIRM_CLEAR, true);
    SetFlag(WINDOW_FLAG_MODIFIABLE, true);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_ACCEPT_DROPS, true);
}

void CBreakpointWindow::AddActions()
{
    addActions({ui->actionWinAdd, actionBpSet, actionBpClear, actionBpEnable, actionBpDisable, actionBpEditDialog});
    // The two view actions are not made here but looked up; one that is not found is left out.
    if (QAction *a = GuiAction::GetAction(ACTION_VIEW_SOURCE))
        addAction(a);
    if (QAction *a = GuiAction::GetAction(ACTION_VIEW_DISASSEMBLY))
        addAction(a);
    addActions({actionBpClearAll, actionBpOpenDialog});
}

void CBreakpointWindow::ConnectSignals()
{
    connect(actionBpEnable, &QAction::triggered, this, &CBreakpointWindow::OnActionBPEnableTriggered);
    connect(actionBpDisable, &QAction::triggered, this, &CBreakpointWindow::OnActionBPDisableTriggered);
    connect(actionBpSet, &QAction::triggered, this, &CBreakpointWindow::OnActionBPSetTriggered);
    connect(actionBpClear, &QAction::triggered, this, &CBreakpointWindow::OnActionBPClearTriggered);
    connect(actionBpOpenDialog, &QAction::triggered, this, &CBreakpointWindow::OnActionBPOpenDialogTriggered);
    connect(actionBpClearAll, &QAction::triggered, this, &CBreakpointWindow::OnActionBPClearAllTriggered);
    connect(actionBpEditDialog, &QAction::triggered, this, &CBreakpointWindow::OnActionBPEditDialogTriggered);
}

// The base class runs first so that the icon and text set here win. The context menu calls this
// again each time before it shows the Add action.
void CBreakpointWindow::SetupStandardAction(int ActionID, QAction *pAction)
{
    CModelViewWindow::SetupStandardAction(ActionID, pAction);
    if (ActionID == ACTION_WIN_ADD && pAction) {
        pAction->setIcon(GetIcon(QStringLiteral("breakpoint-16-plus-saturate.png")));
        pAction->setText(tr("Set / Clear..."));
    }
}

QString CBreakpointWindow::GetEmptyWindowText(DEBUG_STATES)
{
    return tr("No breakpoints set");
}

// An empty table counts as flat; a single row with derived addresses is enough to make it a tree.
bool CBreakpointWindow::IsFlat()
{
    for (int i = 0; i < m_book.RowCount(); ++i) {
        if (!m_book.Row(i)->Derived.isEmpty())
            return false;
    }
    return true;
}

// --- Current location and action states ---------------------------------------------------

QString CBreakpointWindow::GetCurrentLocationText() const
{
    // A source item without a valid line gives an empty text even if an address is known, and the
    // action handlers then do nothing.
    if (m_current.IsSrcItem)
        return m_current.SrcLoc.IsValid() ? m_current.SrcLoc.ToCommandString() : QString();
    // Address 0 is a location like any other and gives "0x00000000", 0x200 gives "0x00000200";
    // only a negative address means none.
    return m_current.Addr >= 0 ? Util::FormatHex(U64(m_current.Addr), 8, true, false) : QString();
}

// QObject::sender() is meaningful only while a slot runs on a signal, so this must be called from
// the selection slots themselves. A plain call has no sender and counts as the window's own
// selection.
bool CBreakpointWindow::IsOwnSelection() const
{
    const QObject *s = sender();
    return !s || s == this || s->objectName() == QLatin1String("Data Breakpoints")
           || QString::fromLatin1(s->metaObject()->className()) == QLatin1String("CWatchpointWindow");
}

// The flag must be set before UpdateActions, which builds the action texts from it: "Set" for an
// own selection, "Set Breakpoint" for one made elsewhere.
void CBreakpointWindow::ApplyFocusSelection(bool OwnSelection)
{
    m_shortTexts = OwnSelection;
    UpdateActions();
}

// Starting from a fresh item drops the source line of an earlier selection. An address of -1
// leaves no current location, so set, clear, enable, disable and edit all go off.
void CBreakpointWindow::OnInstrSelected(I64 Addr)
{
    m_current = BP_ITEM();
    m_current.Addr = Addr;
    ApplyFocusSelection(IsOwnSelection());
}

void CBreakpointWindow::OnSrcLocSelected(CSrcLoc Loc, int)
{
    m_current = BP_ITEM();
    m_current.IsSrcItem = 1;
    m_current.SelSrcLoc = Loc;
    // A line of a modified document is taken as it stands: its text may have moved away from the
    // debug information, so a missing address proves nothing there.
    if (Loc.IsValid() && (ElfApi::HasAddrAtSrcLoc(Loc) || CBreakpointBook::IsDocumentModified(Loc.File))) {
        m_current.SrcLoc = Loc;
    } else if (Loc.IsValid()) {
        const CSrcLoc next = m_book.FindCodeSrcLoc(Loc);
        // A line without code whose next code line has a breakpoint already offers nothing.
        if (next.IsValid() && m_book.GetBPStateOnSrc(next) == BP_STATE_OFF)
            m_current.SrcLoc = next;
    }
    ApplyFocusSelection(IsOwnSelection());
}

void CBreakpointWindow::UpdateActions()
{
    // This can be reached before InitUi has made the actions; actionBpSet stands for all of them.
    if (!actionBpSet) {
        CModelViewWindow::UpdateActions();
        return;
    }
    const bool isSrc = m_current.IsSrcItem;
    const bool valid = isSrc ? m_current.SrcLoc.IsValid() : m_current.Addr >= 0;
    // The state is also asked for when there is no valid location; that does no harm to the
    // result, because every rule below tests valid too.
    const int state = isSrc ? m_book.GetBPStateOnSrc(m_current.SrcLoc) : m_book.GetBPState(m_current.Addr);
    // An address derived from a source-line breakpoint cannot be set or cleared by itself, as it
    // belongs to the line; it can still be enabled, disabled and edited.
    const bool derived = !isSrc && state != BP_STATE_OFF && m_book.IsDerivedBP(m_current.Addr);
    // With the state on, Clear, Disable and Edit show; for a derived address only Disable and
    // Edit. An unknown state offers Clear, Enable, Disable and Edit, and the off state offers Set
    // alone.
    const struct {
        QAction *Action;
        bool On;
    } rules[] = {
        {actionBpSet, valid && !derived && state == BP_STATE_OFF},
        {actionBpClear, valid && !derived && state != BP_STATE_OFF},
        {actionBpEnable, valid && (state == BP_STATE_DISABLED || state == BP_STATE_UNKNOWN)},
        {actionBpDisable, valid && (state == BP_STATE_ON || state == BP_STATE_UNKNOWN)},
        {actionBpEditDialog, valid && state != BP_STATE_OFF},
    };
    for (const auto &r : rules) {
        r.Action->setVisible(r.On);
        GuiAction::SetEnabled(r.Action, r.On, r.On);
    }
    GuiAction::SetEnabled(actionBpOpenDialog, true, true);
    const bool anyRow = m_book.RowCount() > 0;
    GuiAction::SetEnabled(actionBpClearAll, anyRow, anyRow);
    // Shortcuts are read from the action table at each update, so the assignment in force at that
    // time applies.
    actionBpClear->setShortcut(QKeySequence(GuiAction::GetShortcut(ACTION_BP_CLEAR), QKeySequence::PortableText));
    // A line of mixed states shows both: Shift+F9 then enables.
    if (actionBpEnable->isVisible() && actionBpDisable->isVisible())
        actionBpDisable->setShortcut(QKeySequence());
    else
        actionBpDisable->setShortcut(QKeySequence(GuiAction::GetShortcut(ACTION_BP_DISABLE), QKeySequence::PortableText));
    UpdateActionTexts();
    CModelViewWindow::UpdateActions();
}

// Reduces each text to its bare words and then builds the wanted form, so repeated runs do not
// pile up the word. In the long form "Edit..." becomes "Edit Breakpoint...", and the next run
// takes it back to "Edit..." before deciding again.
void CBreakpointWindow::UpdateActionTexts()
{
    for (QAction *action : {actionBpSet, actionBpClear, actionBpClearAll, actionBpDisable, actionBpEnable,
                            actionBpEditDialog}) {
        QString text = action->text();
        // Must come before the shorter removals, which would take "Breakpoint" away and leave
        // "Derived" standing.
        text.remove(QStringLiteral("Derived Breakpoint"));
        text = text.trimmed();
        // "Edit Breakpoint..." becomes "Edit...", without the word's blank.
        text.remove(QStringLiteral(" Breakpoint"));
        // Catches the word where no blank precedes it, as at the start of a text.
        text.remove(QStringLiteral("Breakpoint"));
        text = text.trimmed();
        if (!m_shortTexts) {
            if (text.contains(QStringLiteral("...")))
                text = text.remove(QStringLiteral("...")).trimmed() + QStringLiteral(" Breakpoint...");
            else
                text += QStringLiteral(" Breakpoint");
        }
        action->setText(text);
    }
}

// --- Action handlers ----------------------------------------------------------------------

void CBreakpointWindow::PerformOnCurrent(int HexAction, int SrcAction)
{
    // The shape of the text chooses the command: "0x00000200" is a hexadecimal number and takes
    // HexAction, a file:line:column text takes SrcAction. No location means no command.
    const QString text = GetCurrentLocationText();
    if (text.isEmpty())
        return;
    (void)GuiAction::Perform(Util::IsHexNumber(text) ? HexAction : SrcAction, text);
}

void CBreakpointWindow::OnActionBPSetTriggered()
{
    if (!GuiAction::IsEnabled(ACTION_BP_SET, false))
        return;
    const QString text = GetCurrentLocationText();
    if (text.isEmpty())
        return;
    // True when OnSrcLocSelected moved the location on to the next code line. The message only
    // informs the user; the breakpoint is still set, on the moved line.
    if (!Util::IsHexNumber(text) && m_current.IsSrcItem
        && (m_current.SrcLoc.File != m_current.SelSrcLoc.File || m_current.SrcLoc.Line != m_current.SelSrcLoc.Line)) {
        CConsoleModel::PrintError(QStringLiteral("Cannot set breakpoint on source location ")
                                  + Util::QuoteText(m_current.SelSrcLoc.ToDisplayString())
                                  + QStringLiteral(". Setting breakpoint on next code line ")
                                  + Util::QuoteText(m_current.SrcLoc.ToDisplayString()) + QStringLiteral(" instead."));
    }
    PerformOnCurrent(ACTION_BREAK_SET, ACTION_BREAK_SET_ON_SRC);
}

void CBreakpointWindow::OnActionBPClearTriggered()
{
    if (GuiAction::IsEnabled(ACTION_BP_CLEAR, false))
        PerformOnCurrent(ACTION_BREAK_CLEAR, ACTION_BREAK_CLEAR_ON_SRC);
}

void CBreakpointWindow::OnActionBPEnableTriggered()
{
    PerformOnCurrent(ACTION_BREAK_ENABLE, ACTION_BREAK_ENABLE_ON_SRC);
    // Refreshes the actions right after the command instead of leaving it to the next device
    // event.
    UpdateActions();
}

void CBreakpointWindow::OnActionBPDisableTriggered()
{
    PerformOnCurrent(ACTION_BREAK_DISABLE, ACTION_BREAK_DISABLE_ON_SRC);
    UpdateActions();
}

// Nothing is cleared without an explicit yes, and that includes the case of no window host to ask.
void CBreakpointWindow::OnActionBPClearAllTriggered()
{
    IWindowHost *host = IWindowHost::Of(this);
    if (host && host->AskClearConfirmation(actionBpClearAll) == IWindowHost::ANSWER_YES)
        (void)GuiAction::Perform(ACTION_BREAK_CLEAR_ALL);
}

void CBreakpointWindow::OnActionAddTriggered()
{
    (void)GuiAction::Trigger(ACTION_BP_OPEN_DIALOG);
}

// The result is 0 on failure and also for address 0, so callers must go by *pOk. It is written
// without a check and must not be null.
U32 CBreakpointWindow::ResolveBPLocation(const QString &Text, bool *pOk)
{
    *pOk = false;
    if (Text.trimmed().isEmpty())
        return 0;
    bool ok = false;
    const I64 addr = CExpression::EvaluateText(Text).GetAddress(&ok);
    // The address must fit 32 bits: 0xFFFFFFFF is accepted, while 0x100000000 is not and falls
    // through to the lookup by text.
    if (ok && addr >= 0 && addr <= 0xFFFFFFFFll) {
        *pOk = true;
        return static_cast<U32>(addr);
    }
    int kind = ElfApi::ADDR_TEXT_NONE;
    const CAddrRange range = ElfApi::GetAddrFromText(Text, &kind);
    if (kind == ElfApi::ADDR_TEXT_NONE)
        return 0;
    *pOk = true;
    // A text may stand for a whole range of addresses; the breakpoint goes to its first one.
    return range.Start;
}

// --- Rows, clicks and menus ---------------------------------------------------------------

void CBreakpointWindow::BeginRowsReset()
{
    m_model->BeginRowsReset();
}

// Closes the reset opened by BeginRowsReset; the two must come in pairs.
void CBreakpointWindow::EndRowsReset()
{
    m_model->EndRowsReset();
    emit ContentChanged();
    // The widths of the rows before (none at the start) would cut a new
    // row's place or source line: the columns grow to the rows.
    ResizeColumns(false);
}

// A double click in the state column opens nothing. Elsewhere a source-line row opens the source
// view and an address row the disassembly.
void CBreakpointWindow::OnItemDoubleClicked(QModelIndex Index)
{
    const BP_ITEM *item = CBreakpointsDataModel::GetItem(Index);
    if (!item || Index.column() == CBreakpointsDataModel::COL_STATE)
        return;
    (void)GuiAction::Perform(item->IsSrcItem ? ACTION_VIEW_SOURCE : ACTION_VIEW_DISASSEMBLY);
}

void CBreakpointWindow::OnDragDrop(QDropEvent *pEvent)
{
    if (!pEvent || !pEvent->mimeData() || !pEvent->mimeData()->hasText() || !view)
        return;
    const auto mode = view->dragDropMode();
    // A drop is refused only if both the view's drop mode and the window flag rule it out; InitUi
    // sets the flag.
    if (mode != QAbstractItemView::DropOnly && mode != QAbstractItemView::DragDrop && !TestFlag(WINDOW_FLAG_ACCEPT_DROPS))
        return;
    // The text must be stored as the action's argument before the trigger, which carries none
    // itself.
    GuiAction::SetArgs(ACTION_BREAK_SET_ON_SRC, pEvent->mimeData()->text().trimmed());
    (void)GuiAction::Trigger(ACTION_BREAK_SET_ON_SRC);
    pEvent->acceptProposedAction();
}

void CBreakpointWindow::OnUpdateTimerTimeout()
{
    m_book.SyncItems();
}

// --- View states --------------------------------------------------------------------------

void CBreakpointWindow::SaveViewState(int Key)
{
    // A hidden or disabled window saves nothing, so the state stored earlier under this key stays.
    if (!IsVisible() || !IsEnabled() || !view)
        return;
    BP_VIEW_STATE &s = m_viewStates[Key];
    s.ScrollX = view->horizontalScrollBar()->value();
    s.ScrollY = view->verticalScrollBar()->value();
    for (int i = 0; i < m_book.RowCount(); ++i) {
        const BP_ITEM *row = m_book.Row(i);
        // A row without derived addresses cannot be expanded. Skipping it keeps its earlier mark,
        // so a row that loses its children for a while can come back expanded.
        if (row->Derived.isEmpty())
            continue;
        // Expansion is kept by address, not by row number, and so survives rows being added,
        // removed or reordered.
        const U32 key = static_cast<U32>(row->Addr);
        if (view->isExpanded(MapFromSource(m_model->IndexOf(row))))
            s.Expanded.insert(key);
        else
            s.Expanded.remove(key);
    }
    const QModelIndex current = MapToSource(view->currentIndex());
    const BP_ITEM *item = CBreakpointsDataModel::GetItem(current);
    // For the third child (row 2) of top-level row 5 this stores Row 5 and ChildRow 2; for row 5
    // itself, 5 and -1; with nothing current, both are -1.
    s.Row = item ? (item->Parent ? item->Parent->Row : item->Row) : -1;
    s.ChildRow = item && item->Parent ? item->Row : -1;
}

void CBreakpointWindow::RestoreViewState(int Key)
{
    if (!IsVisible() || !IsEnabled() || !view || !m_viewStates.contains(Key))
        return;
    BP_VIEW_STATE &s = m_viewStates[Key];
    for (int i = 0; i < m_book.RowCount(); ++i) {
        const BP_ITEM *row = m_book.Row(i);
        const U32 key = static_cast<U32>(row->Addr);
        if (!row->Derived.isEmpty() && s.Expanded.contains(key)) {
            view->expand(MapFromSource(m_model->IndexOf(row)));
            // The mark is used up once applied, and the next save sets it again if the row is
            // still open. Marks of rows not present yet wait for a later restore.
            s.Expanded.remove(key);
        }
    }
    // Scrolling comes after expanding: a scroll bar limits its value to its range, and collapsed
    // rows would make that range too short.
    view->horizontalScrollBar()->setValue(s.ScrollX);
    view->verticalScrollBar()->setValue(s.ScrollY);
    // The current row is put back only if the window has the focus. It is found by row number, and
    // the validity check drops a number the table no longer has.
    if (HasFocus() && s.Row >= 0) {
        QModelIndex index = m_model->index(s.Row, 0);
        if (s.ChildRow >= 0)
            index = m_model->index(s.ChildRow, 0, index);
        if (index.isValid())
            view->setCurrentIndex(MapFromSource(index));
    }
}

void CBreakpointWindow::BackupState(int StateID)
{
    m_book.BackupState(StateID);
}

// Asks nothing itself; the question before clearing belongs to OnActionBPClearAllTriggered.
void CBreakpointWindow::Clear()
{
    (void)m_book.ClearAllBPs();
}

// --- Book host ----------------------------------------------------------------------------

int CBreakpointWindow::ExecScriptFunction(const QString &Name)
{
    // With no runner set the result is -1, which a caller cannot tell from a runner that returns
    // -1 itself.
    const auto &runner = ScriptRunner();
    return runner ? runner(Name) : -1;
}

// The leading :: is needed to reach the free function, since this member of the same name hides
// it.
void CBreakpointWindow::ShowMessageBox(const QString &Title, const QString &Text)
{
    (void)::ShowMessageBox(Title, Text, 0, QString(), QDialogButtonBox::Ok);
}

// --- Device and program events ------------------------------------------------------------

void CBreakpointWindow::OnDeviceConnectDone(int ConnectMode)
{
    m_book.OnDeviceConnectDone(ConnectMode);
    Repaint();
    UpdateActions();
}

void CBreakpointWindow::OnDeviceDisconnectDone()
{
    m_book.SyncItems();
    Invalidate();
    CModelViewWindow::OnDeviceDisconnectDone();
}

// A halt counts as a possible change of breakpoint states; the new PC and the reason play no part.
void CBreakpointWindow::OnDeviceHaltDone(U32, int)
{
    OnDeviceBPStateChanged();
}

void CBreakpointWindow::OnDeviceResetDone(U32 NewPC, int ResetMode)
{
    CModelViewWindow::OnDeviceResetDone(NewPC, ResetMode);
    // The device zeroed the hit counts with the reset itself; the same notice
    // also follows a mere reading of PC and SP, which must not zero them.
    m_book.SyncItems();
    UpdateActions();
}

void CBreakpointWindow::OnDeviceEvalBPCondition(U32 Addr)
{
    m_book.OnDeviceEvalBPCondition(Addr);
}

void CBreakpointWindow::OnDeviceBPStateChanged()
{
    // The sync must come first, because UpdateActions reads the states from the book.
    m_book.SyncItems();
    UpdateActions();
}

void CBreakpointWindow::OnDataFileOpened(QString FilePath)
{
    m_book.OnDataFileOpened(FilePath);
}

void CBreakpointWindow::OnDataFileDownloaded(QString FilePath)
{
    m_book.OnDataFileDownloaded(FilePath);
}
