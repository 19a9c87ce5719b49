// CWatchpointWindow: construction, actions, the dialog run, device jobs and answers, carrying rows over reloads.
#include "WatchpointWindow.h"

#include "WatchpointArgs.h"
#include "WatchpointDialog.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "expression/Expression.h"
#include "foundation/Format.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/ScriptConst.h"
#include "ui/framework/Colors.h"
#include "ui/framework/MenuSeparator.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WidgetStyle.h"
#include "ui/framework/WindowForm.h"
#include "ui/framework/WindowHost.h"

#include <QAction>
#include <QDropEvent>
#include <QGroupBox>
#include <QMimeData>
#include <QScrollBar>

#include <memory>

namespace {

// Written by the constructor and cleared by the destructor. While it is null, FindWatchpoints
// falls back to asking the device.
CWatchpointWindow *g_window = nullptr;

// The identity of a record as ParseWPArgs reads it back.
bool SameFields(const WP &a, const WP &b, int form, int n)
{
    // The argument count n decides how many fields take part: a field the caller left out matches
    // anything. In the address form the order is address, mask, access type, size, value, value
    // mask, so n = 3 compares the address, mask and type. In the other forms shift is 1 and each
    // later field moves up one place, so n = 3 compares the type and size.
    if (a.Addr != b.Addr)
        return false;
    // The symbol and source-location forms have no mask argument: their mask is 0.
    const int shift = form == WP_ARGS_ADDRESS ? 0 : 1;
    // The other forms compare the mask whatever n is, so a row with a nonzero address mask is
    // never found through a symbol.
    if ((form != WP_ARGS_ADDRESS || n > 1) && a.AddrMask != b.AddrMask)
        return false;
    if (n > 2 - shift && a.AccessType != b.AccessType)
        return false;
    if (n > 3 - shift && a.AccessSize != b.AccessSize)
        return false;
    if (n > 4 - shift && a.MatchValue != b.MatchValue)
        return false;
    if (n > 5 - shift && a.ValueMask != b.ValueMask)
        return false;
    return true;
}

} // namespace

CWatchpointWindow *CWatchpointWindow::_GetSingleton(QWidget *pParent)
{
    // The constructor stores the pointer itself before it builds the view, so a lookup made during
    // construction finds this window instead of creating a second one.
    if (!g_window)
        g_window = new CWatchpointWindow(pParent);
    return g_window;
}

CWatchpointWindow *CWatchpointWindow::Existing()
{
    return g_window;
}

CWatchpointWindow::CWatchpointWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Breakpoints on Data"), Flags)
{
    // The first instance wins, even when it is built directly and not through _GetSingleton.
    if (!g_window)
        g_window = this;
    RegisterWatchpointMetaTypes();
    SetFlag(WINDOW_FLAG_CONFIRM_CLEAR, true);
    SetFlag(WINDOW_FLAG_MODIFIABLE, true);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_ACCEPT_DROPS, true);
    CTreeView *treeView = CreateView(true, true);
    SetView(treeView, true);
    // The model has to exist before UpdateActions, which reads the current row and the row count
    // from it. InitUi has to come before ConnectSignals and UpdateActions because it creates the
    // actions that both dereference.
    m_model = new CWatchpointsDataModel(this);
    SetModel(m_model);
    InitUi();
    ConnectSignals();
    UpdateActions();
    SetDisplayFormat(DISPLAY_FORMAT_HEX);
}

CWatchpointWindow::~CWatchpointWindow()
{
    // A further instance that never became the registered one must not unregister the first.
    if (g_window == this)
        g_window = nullptr;
}

void CWatchpointWindow::InitUi()
{
    // Target points at the public action member, so the table both describes an action and says
    // where the new object is stored.
    struct ACTION_FORM {
        QAction **Target;
        const char *Name;
        const char *Icon;
        const char *Text;
    };
    const ACTION_FORM forms[] = {
        {&actionWpClear, "actionWpClear", "breakpoint-clear-17.png", "Clear"},
        {&actionWpEnable, "actionWpEnable", "watchpoint-16.png", "Enable"},
        {&actionWpDisable, "actionWpDisable", "watchpoint-disabled-16.png", "Disable"},
        {&actionWpEdit, "actionWpEdit", "wp-edit.png", "Edit"},
        {&actionWpOpenDialog, "actionWpOpenDialog", "watchpoint-add.png", "Set..."},
        {&actionWpClearAll, "actionWpClearAll", "watchpoint_clearbroom.png", "Clear All"},
    };
    for (const ACTION_FORM &f : forms) {
        auto *action = new QAction(GetIcon(QString::fromLatin1(f.Icon)), tr(f.Text), this);
        // The object name is the key by which the second loop finds the script action to bind, so
        // renaming one here breaks that link.
        action->setObjectName(QString::fromLatin1(f.Name));
        action->setEnabled(false);
        // The main window's copy of Set... serves everywhere; the others act in this window only.
        action->setShortcutContext(action == actionWpOpenDialog ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut);
        *f.Target = action;
    }
    // Binding starts only after all the actions exist and their members are set. They begin
    // disabled, and UpdateActions later derives the real state from the current row.
    for (const ACTION_FORM &f : forms) {
        QAction *action = *f.Target;
        GuiAction::Bind(GuiAction::FindByObjectName(action->objectName()), action);
        GuiAction::SetEnabled(action, false, false);
    }
    resize(220, 245);
    setWindowIcon(GetIcon(QStringLiteral("breakpoint_win.png")));
    setWindowTitle(tr("Breakpoints on Data"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Qt considers a shortcut with a widget context only for widgets the action was added to, so
    // this call is what makes the shortcuts work here, besides offering the actions to the window.
    addActions({actionWpClear, actionWpEnable, actionWpDisable, actionWpEdit, actionWpOpenDialog, actionWpClearAll,
                ui->actionWinAdd});
    SetColumnFlags(CWatchpointsDataModel::COL_ADDRESS, COLUMN_FLAG_HEX);
    SetColumnFlags(CWatchpointsDataModel::COL_ADDR_MASK, COLUMN_FLAG_HEX);
    SetColumnFlags(CWatchpointsDataModel::COL_SYMBOL, COLUMN_FLAG_TEXT);
    SetColumnFlags(CWatchpointsDataModel::COL_STATE, COLUMN_FLAG_BIN);
    SetColumnFlags(CWatchpointsDataModel::COL_ACCESS_TYPE, COLUMN_FLAG_TEXT);
    SetColumnFlags(CWatchpointsDataModel::COL_ACCESS_SIZE, COLUMN_FLAG_TEXT);
    SetColumnFlags(CWatchpointsDataModel::COL_MATCH_VALUE, COLUMN_FLAG_HEX);
    SetColumnFlags(CWatchpointsDataModel::COL_VALUE_MASK, COLUMN_FLAG_HEX);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    SetupStandardAction(ACTION_WIN_ADD, ui->actionWinAdd);
}

void CWatchpointWindow::ConnectSignals()
{
    CModelViewWindow::ConnectSignals();
    connect(actionWpClear, &QAction::triggered, this, &CWatchpointWindow::OnActionWpClearTriggered);
    connect(actionWpEnable, &QAction::triggered, this, &CWatchpointWindow::OnActionWpEnableTriggered);
    connect(actionWpDisable, &QAction::triggered, this, &CWatchpointWindow::OnActionWpDisableTriggered);
    connect(actionWpEdit, &QAction::triggered, this, &CWatchpointWindow::OnActionWpEditTriggered);
    connect(actionWpOpenDialog, &QAction::triggered, this, &CWatchpointWindow::OnActionWpOpenDialogTriggered);
    connect(actionWpClearAll, &QAction::triggered, this, &CWatchpointWindow::OnActionWpClearAllTriggered);
}

void CWatchpointWindow::SetupStandardAction(int ActionID, QAction *pAction)
{
    // The base runs first, so that the icon and text set below replace whatever it gave the add
    // action.
    CModelViewWindow::SetupStandardAction(ActionID, pAction);
    if (ActionID == ACTION_WIN_ADD && pAction) {
        pAction->setIcon(GetIcon(QStringLiteral("watchpoint-add.png")));
        pAction->setText(tr("Set..."));
    }
}

QString CWatchpointWindow::GetEmptyWindowText(DEBUG_STATES)
{
    return tr("no data breakpoints set");
}

CDevice *CWatchpointWindow::Device()
{
    // Asked anew on each use and not cached, so callers must test the result for null each time.
    return DEVEVENT_GetDevice();
}

WP CWatchpointWindow::GetCurrentWatchpoint() const
{
    // With m_currentRow at -1 the model index is invalid. Callers recognise the absence of a
    // usable record by the state BP_STATE_UNKNOWN, not by checking the row number.
    return m_model->GetItem(m_model->index(m_currentRow, 0));
}

// --- Actions ------------------------------------------------------------------------------

void CWatchpointWindow::UpdateActions()
{
    // The state of the current record alone picks the row actions. A BP_STATE_DISABLED record
    // shows Enable, Edit and Clear but not Disable; a BP_STATE_ON record shows Disable in place of
    // Enable. With no current record all four are hidden.
    const int s = GetCurrentWatchpoint().State;
    const auto show = [](QAction *action, bool on) {
        action->setVisible(on);
        GuiAction::SetEnabled(action, on, on);
    };
    // Set... and Clear All stay visible whatever row is current; Clear All is merely disabled
    // while the table has no rows.
    actionWpOpenDialog->setVisible(true);
    actionWpClearAll->setVisible(true);
    GuiAction::SetEnabled(actionWpOpenDialog, true, true);
    show(actionWpEnable, s == BP_STATE_DISABLED);
    show(actionWpDisable, s == BP_STATE_ON);
    show(actionWpEdit, s != BP_STATE_OFF && s != BP_STATE_UNKNOWN);
    show(actionWpClear, s != BP_STATE_OFF && s != BP_STATE_UNKNOWN);
    const bool any = m_model->rowCount() > 0;
    GuiAction::SetEnabled(actionWpClearAll, any, any);
    CModelViewWindow::UpdateActions();
}

void CWatchpointWindow::OnActionWpTriggered(int ActionID)
{
    // The Clear, Enable and Disable slots end here. The command receives the record's own fields
    // as arguments, stored before the trigger because Trigger takes only the action's number.
    // Nothing runs when no record is current or the window lacks the focus.
    const WP wp = GetCurrentWatchpoint();
    if (wp.State == BP_STATE_UNKNOWN || !HasFocus())
        return;
    GuiAction::SetArgList(ActionID, FormatWPArgs(wp));
    (void)GuiAction::Trigger(ActionID);
}

void CWatchpointWindow::OnActionWpClearTriggered()
{
    OnActionWpTriggered(ACTION_BREAK_CLEAR_ON_DATA);
}

void CWatchpointWindow::OnActionWpEnableTriggered()
{
    OnActionWpTriggered(ACTION_BREAK_ENABLE_ON_DATA);
}

void CWatchpointWindow::OnActionWpDisableTriggered()
{
    OnActionWpTriggered(ACTION_BREAK_DISABLE_ON_DATA);
}

void CWatchpointWindow::OnActionWpEditTriggered()
{
    const WP wp = GetCurrentWatchpoint();
    if (wp.State == BP_STATE_UNKNOWN)
        return;
    // The row itself is passed along, so that of several records at one address the clicked one is
    // edited. The pointer to the local copy stays valid because the dialog runs modally inside the
    // call.
    OpenWatchpointDialog(GetMainWindowWidget(), GetWPSymbolName(wp), wp.Addr, true, &wp);
}

void CWatchpointWindow::OnActionWpOpenDialogTriggered()
{
    // The address -1 means no preset: the dialog opens in manual mode with address 0.
    OpenWatchpointDialog(GetMainWindowWidget(), QString(), -1, false);
}

void CWatchpointWindow::OnActionAddTriggered()
{
    (void)GuiAction::Trigger(ACTION_WP_OPEN_DIALOG);
}

void CWatchpointWindow::OnActionWpClearAllTriggered()
{
    // Without a host nobody can be asked, and then nothing is cleared.
    IWindowHost *host = IWindowHost::Of(this);
    if (host && host->AskClearConfirmation(actionWpClearAll) == IWindowHost::ANSWER_YES)
        (void)GuiAction::Trigger(ACTION_BREAK_CLEAR_ALL_ON_DATA);
}

void CWatchpointWindow::OpenWatchpointDialog(QWidget *pParent, const QString &Expr, I64 Addr, bool Edit, const WP *Row)
{
    // Held by a smart pointer so that it can be destroyed early, between reading its result and
    // running the commands.
    auto dialog = std::make_unique<CWatchpointDialog>(pParent);
    U32 location = 0;
    bool ok = false;
    // Expression mode needs text that resolves as a symbol address and yields a location. Anything
    // else, such as an empty name from a record without a symbol, falls back to manual mode with
    // Addr.
    const bool fromExpr = !Expr.isEmpty() && ResolveWPLocation(Expr, &location, &ok) == WP_ARGS_SYMBOL_ADDR && ok;
    if (fromExpr) {
        dialog->SetExpressionMode(true);
        dialog->SetAddress(location);
        dialog->SetExpression(Expr);
    } else {
        dialog->SetExpressionMode(false);
        dialog->SetAddress(Addr < 0 ? 0U : static_cast<U32>(Addr));
        dialog->SetExpression(QString());
    }
    // An edit replaces one record: the one the caller names, else the first row at the location.
    WP edited;
    if (Edit) {
        if (Row) {
            edited = *Row;
        } else {
            // A single address argument makes SameFields compare only the address, so the first
            // row there is taken whatever its mask, access or value.
            const QList<WP> rows = FindWatchpoints({Util::FormatHex(fromExpr ? location : U32(Addr), 0, true, false)});
            if (!rows.isEmpty())
                edited = rows.first();
        }
        // When no record was found, edited keeps its default state. The presets are then skipped,
        // and so is the clear command further down, which leaves a plain set.
        if (edited.State != BP_STATE_UNKNOWN)
            dialog->SetConditions(edited);
        dialog->setWindowTitle(tr("Edit Data Breakpoint"));
        // The location stays fixed during an edit; only the conditions can be changed.
        dialog->groupBoxDataLocation->setEnabled(false);
    } else {
        dialog->setWindowTitle(tr("Set Data Beakpoint"));
        dialog->groupBoxDataLocation->setEnabled(true);
    }
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The record has to be read before the reset below destroys the dialog.
    const WP wp = dialog->GetWatchpoint();
    dialog.reset();   // stores the input before the commands run
    if (wp.State == BP_STATE_UNKNOWN)
        return;
    // The order is that of the address form read by FindWatchpoints. The address form is used even
    // after expression mode, since the record already holds the resolved address.
    const QStringList args = {Util::FormatHex(wp.Addr, 8, true, false),
                              Util::FormatHex(wp.AddrMask, 8, true, false),
                              QString::fromLatin1(ScriptConst::GetAccessTypeName(wp.AccessType)),
                              QString::fromLatin1(ScriptConst::GetAccessWidthName(wp.AccessSize)),
                              Util::FormatHex(wp.MatchValue, 0, true, false),
                              Util::FormatHex(wp.ValueMask, 8, true, false)};
    // The clear has to run before the set. If the user pressed OK without changing anything, the
    // old and new records have equal fields, and a clear that came second would name the new one
    // as well.
    if (Edit && edited.State != BP_STATE_UNKNOWN) {
        // Cleared by its whole identity: a record at the same address with
        // another mask, access or value stays.
        GuiAction::SetArgList(ACTION_BREAK_CLEAR_ON_DATA, FormatWPArgs(edited));
        (void)GuiAction::Trigger(ACTION_BREAK_CLEAR_ON_DATA);
    }
    GuiAction::SetArgList(ACTION_BREAK_SET_ON_DATA, args);
    (void)GuiAction::Trigger(ACTION_BREAK_SET_ON_DATA);
}

// --- Jobs and lookups ---------------------------------------------------------------------

int CWatchpointWindow::SetWatchpointsAsync(QList<WP> List)
{
    // A list that is too long is refused as a whole, not cut. Success only means that the job was
    // posted; the table changes when an answer handler calls Refresh.
    CDevice *dev = Device();
    if (!dev || List.isEmpty() || List.size() > DEVICE_NUM_WPS)
        return -1;
    return dev->ScheduleSetWatchpoints(U32(List.size()), List.constData());
}

int CWatchpointWindow::ClearWatchpointsAsync(QList<WP> List)
{
    CDevice *dev = Device();
    if (!dev || List.isEmpty() || List.size() > DEVICE_NUM_WPS)
        return -1;
    return dev->ScheduleClearWatchpoints(U32(List.size()), List.constData());
}

QList<WP> CWatchpointWindow::FindWatchpoints(const QStringList &Args, int Form)
{
    WP parsed;
    // A negative form means the arguments did not parse, and the result is then empty, the same as
    // for no match.
    const int form = ParseWPArgs(parsed, Args, Form);
    if (form < 0)
        return {};
    QList<WP> rows;
    if (g_window) {
        // With a window, the rows are those of its last Refresh, so a job still under way is not
        // reflected. Without one, the device is asked directly.
        rows = g_window->m_model->GetList();
    } else if (CDevice *dev = Device()) {
        // The list is first sized for the maximum so that the device can write into it, then cut
        // to the count it returned.
        QList<WP> list(DEVICE_NUM_WPS);
        list.resize(dev->GetWatchpoints(list.data()));
        rows = list;
    }
    QList<WP> out;
    // The count of the arguments as given, not of the parsed fields, tells SameFields where to
    // stop comparing.
    const int n = static_cast<int>(Args.size());
    for (const WP &wp : std::as_const(rows))
        if (SameFields(wp, parsed, form, n))
            out.append(wp);
    return out;
}

QString CWatchpointWindow::GetErrorLine(const WP &wp)
{
    const QString text = GetDataBPErrorText(wp.ErrorCode);
    if (wp.ErrorCode == 0 || text.isEmpty())
        return QString();
    return QStringLiteral("Error setting data breakpoint @ %1: %2").arg(Util::FormatHex(wp.Addr, 0, true, false), text);
}

void CWatchpointWindow::ReportErrors(const QList<WP> &List)
{
    for (const WP &wp : List) {
        // Records without an error code yield an empty line and print nothing.
        const QString line = GetErrorLine(wp);
        if (!line.isEmpty())
            CConsoleModel::AddMessage(line, COLOR_LOGGING_ERROR, Qt::transparent, false);
    }
}

void CWatchpointWindow::Refresh()
{
    // The scroll position and current row are taken before the list is replaced, so that they can
    // be put back afterwards.
    const int scrollX = view ? view->horizontalScrollBar()->value() : 0;
    const int scrollY = view ? view->verticalScrollBar()->value() : 0;
    const QModelIndex current = GetCurrentIndex(-1);
    const int row = current.isValid() ? current.row() : -1;
    // Stays empty without a device, so the table is then emptied too.
    QList<WP> list;
    if (CDevice *dev = Device()) {
        list.resize(DEVICE_NUM_WPS);
        list.resize(dev->GetWatchpoints(list.data()));
    }
    ReportErrors(list);
    // Has to be read before SetList, since afterwards the row count is already the new one.
    const bool wasEmpty = m_model->rowCount() == 0;
    m_model->SetList(list);
    emit ContentChanged();
    // The first rows give the columns their widths; later ones keep what the user set.
    if (wasEmpty && !list.isEmpty())
        ResizeColumns(true);
    if (!view)
        return;
    view->horizontalScrollBar()->setValue(scrollX);
    view->verticalScrollBar()->setValue(scrollY);
    // The row is restored by number, not by record. If row 3 was current and only three rows (0 to
    // 2) remain, the test fails and no row is selected.
    if (row >= 0 && row < m_model->rowCount())
        SetCurrentRow(row);
}

// --- Selections and menus -----------------------------------------------------------------

void CWatchpointWindow::OnItemClicked(QModelIndex Index)
{
    UpdateActions();
    // GetCurrentWatchpoint, and through it UpdateActions, reads this number, so the update at the
    // end must come after the assignment. A click outside the rows gives -1, which hides the row
    // actions.
    m_currentRow = Index.isValid() ? Index.row() : -1;
    emit InstrSelected(-1);
    const WP wp = m_model->GetItem(Index);
    if (wp.State != BP_STATE_UNKNOWN) {
        const QString name = GetWPSymbolName(wp);
        // The arguments stay with the view-source action for a later double click or menu choice,
        // neither of which sets its own. The symbol name is preferred; a record without one passes
        // its address as text.
        GuiAction::SetArgs(ACTION_VIEW_SOURCE, name.isEmpty() ? Util::FormatHex(wp.Addr, 0, true, false) : name);
    }
    UpdateActions();
}

void CWatchpointWindow::OnItemDoubleClicked(QModelIndex Index)
{
    // A double click in the state column is left out and does not open the source.
    if (Index.isValid() && Index.column() != CWatchpointsDataModel::COL_STATE)
        (void)GuiAction::Trigger(ACTION_VIEW_SOURCE);
}

void CWatchpointWindow::OnContextMenuRequested(QPoint Pos)
{
    // Pos is relative to the viewport, not to the window, so it is mapped from there whenever a
    // view exists.
    const QPoint global = view && view->viewport() ? view->viewport()->mapToGlobal(Pos) : mapToGlobal(Pos);
    CPopupMenu menu(global);
    if (GetItemAt(Pos).isValid() || GetCurrentIndex(-1).isValid()) {
        // All four are added without a test, because a menu leaves out actions that UpdateActions
        // has made invisible.
        menu.addActions({actionWpClear, actionWpEnable, actionWpDisable, actionWpEdit});
        AddMenuSeparator(&menu);
        if (QAction *a = GuiAction::GetAction(ACTION_VIEW_SOURCE))
            menu.addAction(a);
        if (QAction *a = GuiAction::GetAction(ACTION_VIEW_DATA))
            menu.addAction(a);
    }
    AddMenuSeparator(&menu);
    SetupStandardAction(ACTION_WIN_ADD, ui->actionWinAdd);
    menu.addAction(ui->actionWinAdd);
    menu.addAction(actionWpClearAll);
    AddFilterBarToggle(&menu);
    if (!menu.actions().isEmpty())
        (void)CPopupMenu::Exec(&menu, global);
}

void CWatchpointWindow::OnHeaderContextMenuRequested(QPoint Pos)
{
    CModelViewWindow::OnHeaderContextMenuRequested(Pos);
}

void CWatchpointWindow::OnDragDrop(QDropEvent *pEvent)
{
    if (!pEvent || !pEvent->mimeData() || !pEvent->mimeData()->hasText() || !view)
        return;
    const auto mode = view->dragDropMode();
    // A drop passes if either the view's mode or the window flag allows it. The constructor sets
    // the flag, so the view's mode need not permit drops.
    if (mode != QAbstractItemView::DropOnly && mode != QAbstractItemView::DragDrop && !TestFlag(WINDOW_FLAG_ACCEPT_DROPS))
        return;
    // The text has to evaluate as an expression, else the event is left unaccepted and no command
    // runs. The arguments below follow the symbol form, which has no address mask: text, access
    // type, size, value, value mask.
    const QString text = pEvent->mimeData()->text().trimmed();
    if (!CExpression::EvaluateText(text).Handle)
        return;
    // Any access of any size, whatever the value.
    GuiAction::SetArgs(ACTION_BREAK_SET_ON_SYMBOL, text, QStringLiteral("2"), QStringLiteral("0"),
                       QStringLiteral("0x0"), QStringLiteral("0xFFFFFFFF"));
    (void)GuiAction::Trigger(ACTION_BREAK_SET_ON_SYMBOL);
    pEvent->acceptProposedAction();
}

// --- Device answers and program files -----------------------------------------------------

void CWatchpointWindow::Clear()
{
    // Only posts the job; the rows remain until OnDeviceClearAllWPsDone refreshes the table.
    if (CDevice *dev = Device())
        (void)dev->ScheduleClearAllWatchpoints();
}

void CWatchpointWindow::OnDeviceSetWPsDone(U32, const WP *)
{
    // The records in the answer are ignored and the whole list is read again, so the table matches
    // the device's list even if a job changed only some records. Refresh comes before
    // UpdateActions because the action states depend on the rows.
    Refresh();
    UpdateActions();
}

void CWatchpointWindow::OnDeviceSetWPsFailed(U32, const WP *)
{
    // A failed job refreshes as well: this is how the error codes of refused records reach the
    // console.
    Refresh();
    UpdateActions();
}

void CWatchpointWindow::OnDeviceClearWPsDone(U32, const WP *)
{
    Refresh();
    UpdateActions();
}

void CWatchpointWindow::OnDeviceClearAllWPsDone()
{
    Refresh();
    UpdateActions();
}

void CWatchpointWindow::OnDeviceConnectDone(int ConnectMode)
{
    CModelViewWindow::OnDeviceConnectDone(ConnectMode);
    const CProject *project = CProject::GetInstance();
    const bool hasProgram = project && !project->GetDataFilePath().isEmpty();
    // With a program to download, the records are sent only once OnDataFileDownloaded reports the
    // file. The other listed modes send them at once, and any remaining mode sends nothing.
    if (ConnectMode == CM_DOWNLOAD_RESET && hasProgram)
        m_reapplyAfterDownload = true;
    else if (ConnectMode == CM_DOWNLOAD_RESET || ConnectMode == CM_ATTACH || ConnectMode == CM_ATTACH_HALT)
        (void)SetWatchpointsAsync(m_model->GetList());
    // Has to follow the sending above, because it replaces the very rows that are sent to the
    // device.
    Refresh();
    UpdateActions();
}

void CWatchpointWindow::OnDataFileDownloaded(QString FilePath)
{
    // Only the first download after such a connection sends the rows again; the flag is dropped
    // before sending, so later downloads leave the data breakpoints alone.
    if (FilePath.isEmpty() || !m_reapplyAfterDownload)
        return;
    m_reapplyAfterDownload = false;
    (void)SetWatchpointsAsync(m_model->GetList());
}

void CWatchpointWindow::OnDeviceResetDone(U32 NewPC, int ResetMode)
{
    CModelViewWindow::OnDeviceResetDone(NewPC, ResetMode);
    // The rows are not read again after a reset; only the action states are worked out anew.
    UpdateActions();
}

void CWatchpointWindow::BackupState(int StateID)
{
    // There is one saved list, whatever StateID is, so a second backup replaces the first.
    m_saved = m_model->GetList();
    CModelViewWindow::BackupState(StateID);
}

void CWatchpointWindow::RestoreState(int StateID, U32 DoNotRestoreFlags)
{
    // The clear is posted before the set, so that the saved records replace the device's list
    // instead of adding to it. With nothing saved, the set is refused as an empty list and only
    // the clear takes effect.
    if (CDevice *dev = Device())
        (void)dev->ScheduleClearAllWatchpoints();
    (void)SetWatchpointsAsync(m_saved);
    // A saved list serves one restore. Emptied here, it makes the next reload without a backup
    // take the rows from the table.
    m_saved.clear();
    CModelViewWindow::RestoreState(StateID, DoNotRestoreFlags);
}

void CWatchpointWindow::OnDataFileOpened(QString FilePath)
{
    // m_lastPath starts empty, so the first program opened counts as a different one and clears
    // the data breakpoints. Opening the same path again takes the other branch and carries them
    // over. The comparison is case-sensitive, although the state number below is made from the
    // lower-case path.
    if (FilePath != m_lastPath || FilePath.isEmpty()) {
        m_saved.clear();
        Clear();
    } else {
        // A reload that nobody backed up before (the opener skipped it) keeps what the table shows.
        if (m_saved.isEmpty())
            m_saved = m_model->GetList();
        RestoreState(static_cast<int>(Util::Hash32(FilePath.toLower())), 0);
    }
    // Stored last, because the comparison above needs the previous path.
    m_lastPath = FilePath;
}
