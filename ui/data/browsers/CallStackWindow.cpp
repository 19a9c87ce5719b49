// CCallStackWindow: set-up, frame selection, clicks, menus and target events.
#include "CallStackWindow.h"

#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/MenuSeparator.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>

namespace {

CCallStackWindow *g_callStackWindow = nullptr;

// The disassembly window, found by its class name: it lives in another folder.
CWindow *FindDisassemblyWindow()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (CWindow *w : top->findChildren<CWindow *>())
            if (w->inherits("CDisassemblyWindow"))
                return w;
    return nullptr;
}

} // namespace

CCallStackWindow *CCallStackWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_callStackWindow)
        g_callStackWindow = new CCallStackWindow(pParent);
    return g_callStackWindow;
}

CCallStackWindow::CCallStackWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Call Stack"), Flags)
{
    if (!g_callStackWindow)
        g_callStackWindow = this;
    SetView(CreateView(false, false), false);
    m_model = new CCallStackDataModel(this);
    SetModel(m_model);
    InitUi();
    ConnectSignals();
    // Halts, steps and resets reach Update even while the window is closed.
    SetUpdateMode(WIN_UPDATE_ALWAYS);
    SetFlag(WINDOW_FLAG_DEACTIVATE_ON_RESUME, true);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, true);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    const int hexWidth = GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("00000000"));
    SetColumnMinWidth(CCallStackDataModel::COL_FUNCTION, GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("0000000000")) + 30);
    SetColumnMinWidth(CCallStackDataModel::COL_PC, hexWidth);
    SetColumnMinWidth(CCallStackDataModel::COL_RET_ADDR, hexWidth);
    SetColumnFlags(CCallStackDataModel::COL_FUNCTION, COLUMN_FLAG_TEXT);
    SetColumnFlags(CCallStackDataModel::COL_STACK_INFO, COLUMN_FLAG_VALUE_FONT);
    SetColumnFlags(CCallStackDataModel::COL_SOURCE, COLUMN_FLAG_TEXT);
    SetColumnFlags(CCallStackDataModel::COL_PC, COLUMN_FLAG_HEX);
    SetColumnFlags(CCallStackDataModel::COL_RET_ADDR, COLUMN_FLAG_HEX);
    SetColumnFlags(CCallStackDataModel::COL_RET_ADDR_LOC, COLUMN_FLAG_VALUE_FONT);
    for (int col : {CCallStackDataModel::COL_PC, CCallStackDataModel::COL_RET_ADDR, CCallStackDataModel::COL_RET_ADDR_LOC})
        SetColumnVisible(col, false);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CCallStackWindow::RestoreSelectedRow);
    // A stack unwound before the window existed stays: the window shows it.
    (void)m_model->TakeShape();
    emit CallStackChanged();
    emit ContentChanged();
}

CCallStackWindow *CCallStackWindow::Existing()
{
    return g_callStackWindow;
}

CCallStackWindow::~CCallStackWindow()
{
    if (g_callStackWindow == this)
        g_callStackWindow = nullptr;
}

void CCallStackWindow::InitUi()
{
    setObjectName(QStringLiteral("CallStackWindow"));
    resize(220, 245);
    setFocusPolicy(Qt::StrongFocus);
    setWindowIcon(GetIcon(QStringLiteral("edit-vertical-alignment.png")));
    setWindowTitle(tr("Call Stack"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    if (view)
        view->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int id : {ACTION_VIEW_SOURCE, ACTION_VIEW_DISASSEMBLY}) {
        if (QAction *a = GuiAction::GetAction(id)) {
            addAction(a);
            if (view)
                view->addAction(a);
        }
    }
}

bool CCallStackWindow::WantsAllFrames()
{
    return IsEnabled() && IsOpen();
}

bool CCallStackWindow::IsEmpty()
{
    const CDevice *dev = DEVEVENT_GetDevice();
    return !m_model || !dev || !dev->IsConnected();
}

bool CCallStackWindow::IsVisible()
{
    const QWidget *parent = parentWidget();
    return !parent || !parent->isHidden();
}

void CCallStackWindow::Clear()
{
    m_model->Clear();
    emit CallStackChanged();
    emit ContentChanged();
}

void CCallStackWindow::Update(U32)
{
    // The engine's driver starts an unwind on every halt, step and reset and
    // asks the gate before each further frame; a second start here would
    // only throw its reads away. An unwind the gate ended while the window
    // was closed goes on now that it shows (its first frames are read).
    CCallStack::_GetSingleton()->ResumeGatedUnwind();
}

void CCallStackWindow::SetColor(int ColorID, QColor &Color)
{
    CModelViewWindow::SetColor(ColorID, Color);
    m_model->ReloadIcons();
}

// --- Frames -------------------------------------------------------------------------------

void CCallStackWindow::OnCallFrameEvaluated(int StackIdx)
{
    SelectFrame(StackIdx);
}

void CCallStackWindow::OnCallStackUnwinded()
{
    SelectFrame(0);
    RefreshFrames();
}

void CCallStackWindow::RefreshFrames()
{
    switch (m_model->TakeShape()) {
    case CCallStackDataModel::SHAPE_SAME:
        m_model->NotifyChanged(QModelIndex(), QModelIndex());
        break;
    case CCallStackDataModel::SHAPE_TOP_FUNC:
        emit CallStackChanged();
        m_model->NotifyChanged(QModelIndex(), QModelIndex());
        break;
    default:
        m_model->Reset();
        emit ContentChanged();
        emit CallStackChanged();
        break;
    }
    // Every unwind brings the frames' texts (a deeper caller's place, a line
    // number one digit longer): the columns grow to them, and the last one
    // takes their width, which its stretch to the view's free room does not
    // give where the other columns fill the view.
    ResizeColumns(false);
}

void CCallStackWindow::SelectFrame(int Index)
{
    if (Index < 0 || Index >= m_model->rowCount())
        return;
    CCallStack::_GetSingleton()->SetSelectedFrame(U32(Index));
    if (!view || (Index == 0 && !view->currentIndex().isValid()))
        return;
    const QModelIndex current = GetCurrentIndex(-1);
    const int col = current.isValid() ? MapToSource(current).column() : 0;
    const QModelIndex target = MapFromSource(m_model->index(Index, col));
    if (target.isValid() && target != current)
        view->setCurrentIndex(target);
    m_model->NotifyChanged(QModelIndex(), QModelIndex());
}

void CCallStackWindow::RestoreSelectedRow()
{
    const int selected = int(CCallStack::_GetSingleton()->GetSelectedFrame());
    if (!view || selected <= 0 || selected >= m_model->rowCount())
        return;
    const QModelIndex target = MapFromSource(m_model->index(selected, 0));
    if (!target.isValid() || target == view->currentIndex())
        return;
    // Nothing was chosen anew: the other windows keep what they show.
    m_restoringRow = true;
    view->setCurrentIndex(target);
    m_restoringRow = false;
}

// --- Clicks and menus ---------------------------------------------------------------------

// The line the row shows: a caller's call, the call line of an inlined body it holds.
static CSrcLoc FrameSrcLoc(int Row)
{
    return CCallStackDataModel::Frame(Row).GetSrcLoc(Row > 0 ? &CCallStackDataModel::Frame(Row - 1) : nullptr);
}

void CCallStackWindow::OnItemClicked(QModelIndex Index)
{
    UpdateActions();
    if (m_restoringRow)
        return;
    if (!Index.isValid()) {
        emit CallSiteSelected(0);
        return;
    }
    const CCallFrame &f = CCallStackDataModel::Frame(Index.row());
    if (!f.IsPCValid())
        return;
    const U32 pc = U32(f.PC());
    if (ElfApi::HasKnownSrcFileAtAddr(pc))
        emit SrcLocSelected(FrameSrcLoc(Index.row()), 0);
    emit CallSiteSelected(Index.row());
    emit InstrSelected(pc);
    // The arrows and the call-site colour follow the current row.
    m_model->NotifyChanged(QModelIndex(), QModelIndex());
}

void CCallStackWindow::OnItemDoubleClicked(QModelIndex Index)
{
    if (!Index.isValid())
        return;
    const CCallFrame &f = CCallStackDataModel::Frame(Index.row());
    if (!f.IsPCValid())
        return;
    const U32 pc = U32(f.PC());
    const QString hex = Util::FormatHex(pc, 8, false, false);
    const CSrcLoc loc = FrameSrcLoc(Index.row());
    if (ElfApi::HasKnownSrcFileAtAddr(pc) && loc.IsValid()) {
        CWindow *disassembly = FindDisassemblyWindow();
        if (disassembly && (disassembly->IsVisible() || disassembly->IsObscured()))
            (void)GuiAction::Perform(ACTION_VIEW_DISASSEMBLY, hex);
        (void)GuiAction::Perform(ACTION_VIEW_SOURCE, loc.ToCommandString());
    } else {
        (void)GuiAction::Perform(ACTION_VIEW_DISASSEMBLY, hex);
    }
}

void CCallStackWindow::OnContextMenuRequested(QPoint)
{
    if (IsEmpty())
        return;
    const QPoint global = QCursor::pos();
    CPopupMenu menu(global);
    if (GetCurrentIndex(-1).isValid()) {
        for (int id : {ACTION_VIEW_SOURCE, ACTION_VIEW_DISASSEMBLY})
            if (QAction *a = GuiAction::GetAction(id))
                menu.addAction(a);
    }
    AddFilterBarToggle(&menu);
    if (!menu.actions().isEmpty())
        (void)CPopupMenu::Exec(&menu, global);
}

// --- Target events ------------------------------------------------------------------------

// The stack itself (frame 0's registers, the selected frame) is kept by
// CCallStackKeeper, which hears each event before the window.

void CCallStackWindow::OnDeviceWriteAccess()
{
    Invalidate();
}

void CCallStackWindow::OnDeviceResumeDone(int ResumeMode)
{
    ClearCurrentItem();
    CModelViewWindow::OnDeviceResumeDone(ResumeMode);
    if (ResumeMode == 0)
        Invalidate();
}

void CCallStackWindow::OnDeviceResetDone(U32 NewPC, int ResetMode)
{
    SetActive(true);
    Invalidate();
    CModelViewWindow::OnDeviceResetDone(NewPC, ResetMode);
}
