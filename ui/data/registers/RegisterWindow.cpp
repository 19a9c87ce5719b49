// CRegisterWindow: construction, initialisation, the title, display formats, menus, clicks and the device events.
#include "ui/data/registers/RegisterWindow.h"

#include "ui/framework/Fonts.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/MemCache.h"
#include "device/RegCache.h"
#include "foundation/Format.h"
#include "foundation/Highlight.h"
#include "foundation/Log.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/VApi.h"

#include <QAction>
#include <QCursor>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>

namespace {

// Shows the core's registers as a tree and keeps it in step with the target. Connect, halt, step
// and reset events update the title, the CPU mode or the held values and then go on to
// CModelViewWindow, while the read events put their results into m_model. Those results pass
// TakesValues first, and CPU register values also need the current frame to be selected.
// Invalidate is the common way to drop old values before new ones are read. This pointer names the
// one registered window and turns null by itself when that window is destroyed.
QPointer<CRegisterWindow> g_registerWindow;

// Item change-marking state of a row seen without a change (CModelViewWindow).
constexpr U8 kUnchangedMarking = 4;

} // namespace

// --- The selected frame's caption ---------------------------------------------------------------

QString GetSelectedFrameCaption(bool hideTopFrame)
{
    const CDevice *dev = DEVEVENT_GetDevice();
    if (!dev || !dev->IsConnected() || !dev->IsHalted())
        return QString();
    const CCallStack *stack = CCallStack::_GetSingleton();
    // Frame 0 is the top frame. The test below also covers a negative selection when the top frame
    // is to be hidden.
    const I32 selected = I32(stack->GetSelectedFrame());
    if (selected < 1 && hideTopFrame)
        return QString();
    const CCallFrame &frame = CCallStack::GetFrame(0, selected);
    // The function's name wins; the PC serves only frames for which no function is known.
    if (frame.Func)
        return ElfApi::GetSymName(frame.Func);
    const U32 pcIndex = Core::StaticCoreInfo().PCIndex;
    if (frame.GetRegStatus(pcIndex) != 0)
        return QString();
    return Util::FormatHex(frame.GetRegValue(pcIndex), 8, false, true);
}

// --- Construction ----------------------------------------------------------------------------------

CRegisterWindow *CRegisterWindow::_GetSingleton(QWidget *pParent)
{
    // The constructor registers the new window in g_registerWindow itself, so the assignment below
    // repeats the same value. The parent given is ignored when a window already exists.
    if (!g_registerWindow)
        g_registerWindow = new CRegisterWindow(pParent);
    return g_registerWindow;
}

CRegisterWindow *CRegisterWindow::GetInstance()
{
    return g_registerWindow;
}

CRegisterWindow::CRegisterWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Registers"), Flags)
{
    // A further window built directly leaves the first one registered. The lookup lambdas capture
    // this, so they must not outlive the window; the destructor withdraws them.
    if (!g_registerWindow) {
        g_registerWindow = this;
        // Script calls name registers as this window's descriptions do.
        VAPI::SetRegisterLookup({[this](const QString &name) { return GetVexloRegIdx(name); },
                                 [this](const QString &name) { return GetCPReg(name) != nullptr; }});
    }
    resize(220, 245);
    setWindowIcon(GetIcon(QStringLiteral("counter-reset.png")));
    m_model = new CRegistersDataModel(this);
    // Registers keep the order of their description: no sorting.
    SetView(CreateView(false, true), true);
    SetModel(m_model);
    GuiAction::Link(this);
    SetWindowTitle(QStringLiteral("Registers"));
    SetColumnFlags(CRegistersDataModel::COL_NAME, COLUMN_FLAG_TEXT);
    SetColumnFlags(CRegistersDataModel::COL_VALUE, COLUMN_FLAG_NUMBER);
    SetColumnFlags(CRegistersDataModel::COL_ADDRESS, COLUMN_FLAG_HEX);
    // The sample has eleven characters, as many as -2147483648, the longest 32-bit number in
    // decimal. Both columns get this width as their minimum.
    const int numberWidth = GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("00000000000"));
    SetColumnMinWidth(CRegistersDataModel::COL_VALUE, numberWidth);
    SetColumnMinWidth(CRegistersDataModel::COL_ADDRESS, numberWidth);
    // Field names sit deep in the tree: the Name column fits every row shown.
    SetColumnFitToContents(CRegistersDataModel::COL_NAME, true);
    // Changed values are marked in the Value column.
    SetColumnTracksChanges(CRegistersDataModel::COL_VALUE, true);
    // The tree stays while hidden and while disconnected; it shows inactive while the target runs.
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_DEACTIVATE_ON_RESUME, true);
    // A register is marked when its value differs from the previous stop's:
    // behind another tab the window reads what it shows at every stop too,
    // or coming to the front it would mark what changed since it was last
    // in front instead.
    SetUpdateMode(WIN_UPDATE_IF_OPEN);
    m_model->Clear();
    CModelViewWindow::Clear();
}

CRegisterWindow::~CRegisterWindow()
{
    // Only the registered window withdraws the script lookup; the end of another instance must not
    // cut off the one still in use.
    if (g_registerWindow == this) {
        g_registerWindow = nullptr;
        VAPI::SetRegisterLookup({});
    }
}

void CRegisterWindow::SetTaskSelection(const std::function<I64()> &Selection)
{
    m_model->SetTaskSelection(Selection);
}

// --- Initialisation and clearing ---------------------------------------------------------------------

void CRegisterWindow::Init()
{
    QElapsedTimer timer;
    timer.start();
    // Runs before the check for a configured device, so old values are dropped even when Init
    // returns early.
    Invalidate();
    CDevice *dev = DEVEVENT_GetDevice();
    // A device counts as configured when it has an index of 0 or more, or a name. With neither,
    // the tree loaded earlier stays as it is.
    const DEVICE_CONFIG config = dev ? dev->GetConfig() : DEVICE_CONFIG();
    if (!dev || (config.DeviceIndex < 0 && config.DeviceName.empty()))
        return;
    m_model->Load(GetSvdFiles());
    emit ContentChanged();
    if (view && view->model()) {
        // After loading, only the first top-level row is open.
        CollapseAll();
        ExpandItem(view->model()->index(0, 0));
    }
    // The register names are words of the disassembly's highlighting.
    QStringList words = GetCoreRegNames();
    // The loop walks a copy because words grows inside it; appending to the list being iterated
    // could move its storage and leave the iterators dangling.
    for (const QString &name : QStringList(words)) {
        const QString alias = GetRegNameAlias(name);
        if (!alias.isEmpty())
            words.append(alias);
    }
    Highlight::SetRegisterNames(words);
    LogDebug(QStringLiteral("Register window initialized in ") + Util::FormatElapsed(timer.nsecsElapsed()));
}

void CRegisterWindow::Clear()
{
    m_model->Clear();
    CModelViewWindow::Clear();
}

void CRegisterWindow::Invalidate()
{
    // Both device caches go along with the model's values, or the next read could be answered with
    // old data. ShowRegisterTooltip looks into the register cache too, so it also loses its
    // fallback here.
    MEMCACHE_Invalidate();
    REGCACHE_Invalidate();
    m_model->ClearValues();
    CModelViewWindow::Invalidate();
}

bool CRegisterWindow::IsEmpty()
{
    // The rows outlive a disconnect, so counting them is not enough: without a connection the
    // window counts as empty, which also keeps TakesValues from accepting values and the context
    // menu from opening.
    return GetDebugState() == DEBUG_STATE_DISCONNECTED || m_model->rowCount() == 0;
}

// --- Title, formats, actions and menus ----------------------------------------------------------------

void CRegisterWindow::UpdateWindowTitle()
{
    // The top frame goes unnamed only for the current CPU context. With another task selected even
    // its frame 0 is named, since it is not where the CPU stands. A caption "main" gives
    // "Registers @ main", an empty one plain "Registers".
    const QString caption = GetSelectedFrameCaption(IsCurrentTaskSelected());
    const QString name = QStringLiteral("Registers");
    SetWindowTitle(caption.isEmpty() ? name : name + QStringLiteral(" @ ") + caption);
}

bool CRegisterWindow::IsFieldCurrent()
{
    // The view's index is mapped to the data model first, because GetItem works on the model's own
    // indexes.
    return AsField(m_model->GetItem(MapToSource(GetCurrentIndex(0)))) != nullptr;
}

void CRegisterWindow::SetDisplayFormat(int DisplayFormat)
{
    // While a field is current only the fields change: the registers keep
    // their own formats.
    if (IsFieldCurrent()) {
        CWindow::SetDisplayFormat(DisplayFormat);
        return;
    }
    CModelViewWindow::SetDisplayFormat(DisplayFormat);
}

void CRegisterWindow::OnDisplayFormatChanged(int Base)
{
    // Asked once, so that the format stored and the check marks set below refer to the same kind
    // of row.
    const bool field = IsFieldCurrent();
    if (field)
        m_model->FieldDisplayFormat = U8(Base);
    else
        CModelViewWindow::OnDisplayFormatChanged(Base);
    UpdateActions(field);
    // The same value differs in length between formats: 255 takes three digits in decimal and
    // eight in binary.
    ResizeColumn(CRegistersDataModel::COL_VALUE, true);
    // Assigning FieldDisplayFormat is a plain write that sends no model signal, so the view has to
    // be told to repaint.
    if (view)
        view->viewport()->update();
}

void CRegisterWindow::UpdateActions(bool IsFieldSelected)
{
    CWindow::UpdateActions();
    if (IsFieldSelected) {
        // Fields share one format kept in the model, apart from the registers' formats, so the
        // check marks for a field are taken from there.
        const U8 format = m_model->FieldDisplayFormat;
        const struct {
            int id;
            U8 format;
        } rows[] = {{ACTION_WIN_SET_DISPLAY_FORMAT_AUTO, DISPLAY_FORMAT_AUTO},
                    {ACTION_WIN_SET_DISPLAY_FORMAT_BINARY, DISPLAY_FORMAT_BINARY},
                    {ACTION_WIN_SET_DISPLAY_FORMAT_CHAR, DISPLAY_FORMAT_CHAR},
                    {ACTION_WIN_SET_DISPLAY_FORMAT_DEC, DISPLAY_FORMAT_DEC},
                    {ACTION_WIN_SET_DISPLAY_FORMAT_HEX, DISPLAY_FORMAT_HEX}};
        // Every entry is set, not just the matching one, so the mark of the former format goes
        // away. Actions that do not exist are skipped.
        for (const auto &row : rows)
            if (QAction *action = GetStandardAction(row.id))
                action->setChecked(format == row.format);
    }
    // With the row R0 current the entry reads "Refresh R0". Without a current row it keeps its
    // last text.
    const QModelIndex current = GetCurrentIndex(0);
    if (current.isValid())
        mvui->actionRefreshItem->setText(QStringLiteral("Refresh ") + current.data(Qt::DisplayRole).toString());
    CModelViewWindow::UpdateActions();
}

void CRegisterWindow::OnContextMenuRequested(QPoint)
{
    if (!view || !m_model || IsEmpty())
        return;
    // The menu opens at the mouse pointer; the position passed in is not used.
    const QPoint global = QCursor::pos();
    auto *menu = new CPopupMenu(global);
    FillContextMenu(menu);
    if (!menu->isEmpty())
        CPopupMenu::Exec(menu, global);
    // The menu belongs to this method and is deleted whether or not it was shown.
    delete menu;
}

void CRegisterWindow::FillContextMenu(CPopupMenu *pMenu)
{
    const QModelIndex current = GetCurrentIndex(0);
    if (!current.isValid()) {
        CWindow::AddDisplayFormatMenu(QPoint(), pMenu);
    } else {
        const bool field = IsFieldCurrent();
        // Done before the entries are added, so that check marks and the refresh text fit the
        // current row.
        UpdateActions(field);
        for (int id : {ACTION_VIEW_SOURCE, ACTION_VIEW_DISASSEMBLY, ACTION_VIEW_DATA})
            if (QAction *action = GuiAction::GetAction(id))
                pMenu->addAction(action);
        // The three view actions may be missing; the separator is added only when the menu has
        // something above it.
        if (!pMenu->isEmpty())
            pMenu->addSeparator();
        pMenu->addAction(mvui->actionRefreshItem);
        pMenu->addSeparator();
        AddDisplayFormatMenu(QPoint(), pMenu);
        // All fields share one format: a field has no format of its own.
        const QList<QAction *> entries = pMenu->actions();
        // The entry is found by counting from the end: with six entries, index 4 is disabled. This
        // depends on what AddDisplayFormatMenu appends last, so nothing may be added between that
        // call and this one.
        if (field && entries.size() >= 2)
            entries[entries.size() - 2]->setEnabled(false);
    }
    pMenu->addSeparator();
    AddExpandCollapseActions(pMenu);
    // The filter bar entry is offered only while the preference that disables filter bars is 0.
    if (*SysVars[PREF_FILTER_BARS_DISABLED].Value == 0) {
        if (!pMenu->isEmpty())
            pMenu->addSeparator();
        pMenu->addAction(mvui->actionToggleFilterBar);
    }
}

// --- Rows ------------------------------------------------------------------------------------------------

void CRegisterWindow::OnItemExpanded(QModelIndex Index)
{
    CModelViewWindow::OnItemExpanded(Index);
    const QModelIndex source = MapToSource(Index);
    // Rows other than registers, such as peripherals, need no more than the base class's handling.
    if (!AsRegister(m_model->GetItem(source)))
        return;
    // The fields' values are the register's: seen now, they are not "changed".
    for (int row = 0; row < m_model->rowCount(source.siblingAtColumn(0)); ++row) {
        const QModelIndex child = m_model->index(row, CRegistersDataModel::COL_VALUE, source.siblingAtColumn(0));
        const QVariant raw = child.data(ROLE_RAW_VALUE);
        // The id is the key in both maps. A child without a raw value gets no last value to
        // compare with, but is still set to the unchanged state.
        const quint64 id = GetItemId(child);
        if (raw.isValid())
            itemLastValues.insert(id, U32(raw.toLongLong()));
        itemChangeLevels.insert(id, kUnchangedMarking);
    }
}

void CRegisterWindow::OnItemClicked(QModelIndex Index)
{
    // Index is taken as a data-model index and not mapped, unlike the view index in
    // OnItemExpanded.
    const CRegisterItem *item = m_model->GetItem(Index);
    if (item) {
        bool valid = false;
        // A register directly below a peripheral leads to its own address. Any other register, and
        // a field, leads to the value it holds: a CPU register containing 0x08000200 emits
        // InstrSelected with 0x08000200. Nothing is emitted while the address or value is not
        // valid.
        if (const CRegister *reg = AsRegister(item); reg && AsPeripheral(reg->Parent)) {
            const U64 address = m_model->GetItemAddress(reg, &valid);
            if (valid)
                emit InstrSelected(I64(address));
        } else if (reg || AsField(item)) {
            const U64 value = m_model->GetItemValue(item, &valid);
            if (valid)
                emit InstrSelected(I64(value));
        }
    }
    CModelViewWindow::OnItemClicked(Index);
}

void CRegisterWindow::OnActionRefreshItemTriggered()
{
    // The item's held value is dropped before it is read again. Other rows keep theirs, unlike in
    // OnActionRefreshAllTriggered.
    const QModelIndex current = MapToSource(GetCurrentIndex(0));
    if (!current.isValid())
        return;
    (void)m_model->InvalidateItem(current);
    (void)m_model->ReadItem(current);
}

void CRegisterWindow::OnActionRefreshAllTriggered()
{
    // Everything held is dropped, but only the rows in sight are updated.
    Invalidate();
    UpdateVisibleItems();
}

void CRegisterWindow::OnUpdateTimerTimeout()
{
    // Does nothing while the target runs. Unlike the refresh action, it does not invalidate first.
    if (IsOpen() && GetDebugState() == DEBUG_STATE_HALTED)
        UpdateVisibleItems();
}

QModelIndex CRegisterWindow::GetModelIndex(QString Name, Qt::CaseSensitivity Case)
{
    if (!view || !header || !view->model())
        return QModelIndex();
    // Rows in view order through expanded items only.
    for (QModelIndex row = view->model()->index(0, 0); row.isValid(); row = view->indexBelow(row)) {
        // The text shown, the item's name and a register's alias all count, and the first match
        // from the top wins. A register R13 with the alias SP is found under either name. Rows
        // below a collapsed item are not found.
        const QModelIndex source = MapToSource(row);
        const CRegisterItem *item = m_model->GetItem(source);
        if (!item)
            continue;
        const CRegister *reg = AsRegister(item);
        if (source.data(Qt::DisplayRole).toString().compare(Name, Case) == 0 || item->Name.compare(Name, Case) == 0
            || (reg && !reg->AliasName.isEmpty() && reg->AliasName.compare(Name, Case) == 0))
            return source.siblingAtColumn(0);
    }
    return QModelIndex();
}

QModelIndex CRegisterWindow::GetModelIndex(QString Name)
{
    return GetModelIndex(Name, Qt::CaseSensitive);
}

// --- Frames and tasks ---------------------------------------------------------------------------------------

bool CRegisterWindow::IsCurrentFrameSelected()
{
    // Without a model there is no other selection, so the current context is assumed;
    // IsCurrentTaskSelected does the same.
    return !m_model || m_model->IsCurrentContext();
}

bool CRegisterWindow::IsCurrentTaskSelected()
{
    return !m_model || m_model->GetSelectedTaskId() == -1;
}

void CRegisterWindow::OnCallFrameEvaluated(int CallStackIdx)
{
    if (!IsOpen() || !IsEnabled() || !IsActive() || IsEmpty() || !m_model)
        return;
    // The call stack may have become shorter than the index reported; such an index is ignored.
    if (CallStackIdx < 0 || CallStackIdx >= CCallStack::_GetSingleton()->FrameCount())
        return;
    const CDevice *dev = DEVEVENT_GetDevice();
    // Choosing another frame needs what a reset needs: a new title, values dropped and rows
    // handled afresh by the base class. So the reset handler is reused, with 0xFFFFFFFF as PC when
    // there is no device.
    OnDeviceResetDone(dev ? U32(dev->GetPC()) : 0xFFFFFFFF, 0);
}

void CRegisterWindow::OnCallStackUnwinded()
{
    // A task's context is unwound after its registers are set: until then
    // frame 0 still names the function the CPU halted in.
    UpdateWindowTitle();
}

// --- Device events --------------------------------------------------------------------------------------------

bool CRegisterWindow::TakesValues()
{
    // A value arriving while one of these conditions fails is dropped, not kept for later.
    return IsOpen() && IsEnabled() && IsActive() && !IsEmpty();
}

void CRegisterWindow::RefreshCpuMode()
{
    CDevice *dev = DEVEVENT_GetDevice();
    U32 mode = 0;
    // The mode is taken over only when the call returns 0; otherwise the model keeps the mode it
    // has.
    if (dev && dev->IsConnected() && dev->IsHalted() && dev->CoreGetCPUMode(&mode) == 0)
        m_model->SetCpuMode(mode);
}

void CRegisterWindow::OnDeviceConnectDone(int ConnectMode)
{
    // Comes before the content signal and the repaint, so that no values from before the
    // connection are drawn.
    Invalidate();
    emit ContentChanged();
    Repaint();
    CModelViewWindow::OnDeviceConnectDone(ConnectMode);
}

void CRegisterWindow::OnDeviceDisconnectDone()
{
    Invalidate();
    // Replaces the mode of the ended session, which RefreshCpuMode cannot do without a connected
    // device.
    m_model->SetCpuMode(-1);
    emit ContentChanged();
    CModelViewWindow::OnDeviceDisconnectDone();
}

void CRegisterWindow::OnDeviceHaltDone(U32 NewPC, int HaltReason)
{
    UpdateWindowTitle();
    // The model gets the mode before the base class handles the halt, so that work does not run
    // with the mode of the previous stop.
    RefreshCpuMode();
    CModelViewWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CRegisterWindow::OnDeviceStepped(U32 NewPC)
{
    UpdateWindowTitle();
    RefreshCpuMode();
    CModelViewWindow::OnDeviceStepped(NewPC);
}

void CRegisterWindow::OnDeviceResetDone(U32 NewPC, int ResetMode)
{
    UpdateWindowTitle();
    RefreshCpuMode();
    // The window goes inactive when the target resumes, and TakesValues refuses values while it is
    // inactive. Without this line the values read after a reset would be dropped.
    SetActive(true);
    Invalidate();
    CModelViewWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CRegisterWindow::OnDeviceReadRegDone(U32 VexloRegIdx, U64 RegValue)
{
    // The value is the CPU's current one. With another frame or task selected it would overwrite
    // that context's value, so it is left out.
    if (TakesValues() && IsCurrentFrameSelected())
        m_model->SetRegValue(VexloRegIdx, RegValue, false);
}

void CRegisterWindow::OnDeviceReadRegFailed(U32 VexloRegIdx)
{
    // The 0 is only a filler; the last argument marks the read as failed.
    if (TakesValues() && IsCurrentFrameSelected())
        m_model->SetRegValue(VexloRegIdx, 0, true);
}

void CRegisterWindow::OnDeviceReadRegsDone(U32 Cnt, const U32 *paVexloRegIdxs, const U64 *paRegVals,
                                           const U8 *paRegStatus)
{
    if (TakesValues() && IsCurrentFrameSelected())
        m_model->SetRegValues(Cnt, paVexloRegIdxs, paRegVals, paRegStatus, true);
}

void CRegisterWindow::OnDeviceReadCPRegDone(const char *sReg, U64 Value)
{
    // Coprocessor registers are keyed by name instead of index, and the selected frame is not
    // checked for them.
    if (TakesValues() && sReg)
        m_model->SetCPRegValue(QString::fromLatin1(sReg), Value, false);
}

void CRegisterWindow::OnDeviceReadCPRegFailed(const char *sReg)
{
    if (TakesValues() && sReg)
        m_model->SetCPRegValue(QString::fromLatin1(sReg), ~0ull, true);
}

void CRegisterWindow::OnDeviceReadMemDone(U32 Addr, U32 Len, const U8 *paData, const U8 *paStatus)
{
    // Memory is the same whichever frame is selected, so there is no frame check as for CPU
    // registers.
    if (TakesValues())
        m_model->SetMemValues(Addr, Len, paData, paStatus);
}

void CRegisterWindow::OnDeviceReadLocDone(const ELF_SYM_LOC &Loc, U32 Len, const U8 *paData)
{
    if (!paData || (Len != 1 && Len != 2 && Len != 4 && Len != 8))
        return;
    U64 value = 0;
    // Builds the value from the last byte down, so the first byte ends up lowest: 78 56 34 12
    // becomes 0x12345678.
    for (int i = int(Len) - 1; i >= 0; --i)
        value = (value << 8) | paData[i];
    if (Loc.kind == SYM_LOC_MEM || Loc.kind == SYM_LOC_MEM_OFF) {
        // The event carries no status per byte, so zeros are passed. Eight entries cover the
        // largest length accepted above.
        const U8 status[8] = {};
        // The offset counts only for the kind that has one: address 0x20000000 with offset 8 gives
        // 0x20000008.
        const U32 address = Loc.address + U32(Loc.kind == SYM_LOC_MEM_OFF ? Loc.offset : 0);
        OnDeviceReadMemDone(address, Len, paData, status);
    } else if (Loc.kind == SYM_LOC_REG || Loc.kind == SYM_LOC_REG_OFF) {
        const CORE_PLUGIN_API &api = Core::PluginApi();
        // The location names the register by the core's numbering, while OnDeviceReadRegDone
        // expects the probe's index; the plugin translates.
        const int probe = api.pfMapRegIndex ? api.pfMapRegIndex(U32(Loc.reg)) : -1;
        OnDeviceReadRegDone(U32(probe), value);
    }
}

void CRegisterWindow::OnDeviceCPUModeChanged(U32 NewMode)
{
    // The device reports mode 0 after a reset without asking; the core
    // support plugin knows the mode the core is in.
    m_model->SetCpuMode(NewMode);
    // Replaces the reported mode only when the halted device can be asked; otherwise NewMode
    // stands.
    RefreshCpuMode();
    m_model->OnCpuModeChanged();
    // Rows of re-mapped registers show the values of their new registers.
    for (const QModelIndex &row : GetAllItems(0, true))
        SetItemState(row, 0, false);
    if (IsOpen() && GetDebugState() == DEBUG_STATE_HALTED)
        Update(0xFFFFFFFF);
}
