// CSymbolsWindow: set-up, rows added and removed, lookups, value answers, data breakpoints, drag and drop, clicks and settings.
#include "ui/data/symbols/SymbolsWindow.h"

#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "expression/Expression.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/GuiActionTable.h"
#include "script/Project.h"
#include "ui/data/breakpoints/WatchpointWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

namespace {

// Key under which RemoveSymbol backs up the view state and restores it. Without a project it is 0,
// so backup and restore still use the same slot.
U32 StateKey()
{
    const CProject *project = CProject::GetInstance();
    return project ? project->GetStateKey() : 0;
}

// One row per form action. Member says which of the window's QAction pointers receives the new
// action, so InitSymbolsWindow can create them all in one loop.
struct FORM_ACTION_INFO {
    QAction *CSymbolsWindow::*Member;
    const char *ObjectName;
    // An empty string means no icon. It must not be null, because the loop dereferences it to test
    // for that.
    const char *Icon;
    const char *Text;
    bool Checkable;
};

const FORM_ACTION_INFO kActions[] = {
    {&CSymbolsWindow::actionSymRemove, "actionSymRemove", "cross-script.png", "&Remove", false},
    {&CSymbolsWindow::actionSymAutoMode, "actionSymAutoMode", "", "&Auto Mode", true},
    {&CSymbolsWindow::actionSymSetWatchpoint, "actionSymSetWatchpoint", "watchpoint-16.png", "Set &Data Breakpoint", false},
    {&CSymbolsWindow::actionSymEditWatchpoint, "actionSymEditWatchpoint", "wp-edit.png", "&Edit Data Breakpoint", false},
    {&CSymbolsWindow::actionSymClearWatchpoint, "actionSymClearWatchpoint", "breakpoint-clear-17.png",
     "Clear &Data Breakpoint", false},
};

} // namespace

// --- Construction -------------------------------------------------------------------------------

CSymbolsWindow::CSymbolsWindow(QWidget *pParent, const QString &Name, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, Name, Flags)
{
    m_model = new CSymbolsDataModel(this);
    SetView(CreateView(true, true), true);
    SetModel(m_model);
    InitSymbolsWindow();
    ConnectSignals();
    CModelViewWindow::Clear();
}

CSymbolsWindow::~CSymbolsWindow()
{
    // Memory requests name this window as their receiver, so the ones still pending are dropped
    // before it is gone.
    CDeviceDataProvider::DropRequestsOf(this);
}

void CSymbolsWindow::InitSymbolsWindow()
{
    resize(220, 198);
    for (const FORM_ACTION_INFO &a : kActions) {
        QAction *action = new QAction(this);
        action->setObjectName(QLatin1String(a.ObjectName));
        action->setText(tr(a.Text));
        if (*a.Icon)
            action->setIcon(GetIcon(QLatin1String(a.Icon)));
        action->setCheckable(a.Checkable);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Fills the member the table row points at, for example actionSymRemove. ConnectSignals
        // and UpdateActions rely on these pointers being set.
        this->*a.Member = action;
        // A negative id means the command table has no entry with this object name; the action
        // then keeps just the text and icon set here.
        const int id = GuiAction::FindByObjectName(action->objectName());
        if (id >= 0) {
            // The command table gives shortcut and tips; the menu text stays the form's.
            GuiAction::Bind(id, action);
            action->setText(tr(a.Text));
        }
    }
    // With this policy the view emits customContextMenuRequested, which ConnectSignals connects to
    // OnContextMenuRequested, instead of handling the menu itself.
    if (view)
        view->setContextMenuPolicy(Qt::CustomContextMenu);
    SetWindowTitle(QString());
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_ACCEPT_DROPS, true);
    SetColumnFlags(CSymbolsDataModel::COL_NAME, COLUMN_FLAG_TEXT);
    SetColumnFlags(CSymbolsDataModel::COL_VALUE, COLUMN_FLAG_NUMBER);
    SetColumnFlags(CSymbolsDataModel::COL_LOCATION, COLUMN_FLAG_HEX);
    SetColumnFlags(CSymbolsDataModel::COL_SIZE, COLUMN_FLAG_DEC);
    SetColumnFlags(CSymbolsDataModel::COL_REFRESH, COLUMN_FLAG_DEC);
    SetColumnFlags(CSymbolsDataModel::COL_TYPE, COLUMN_FLAG_VALUE_FONT);
    SetColumnFlags(CSymbolsDataModel::COL_ACCESS, COLUMN_FLAG_VALUE_FONT);
    SetColumnFlags(CSymbolsDataModel::COL_SCOPE, COLUMN_FLAG_TEXT);
    // 2 is the language value that SetSrcLanguage tests for its cpp case.
    SetColumnSrcLanguage(CSymbolsDataModel::COL_TYPE, 2);
    SetColumnSrcLanguage(CSymbolsDataModel::COL_ACCESS, 2);
    SetColumnEditable(CSymbolsDataModel::COL_VALUE, true);
    // Refresh rates exist only where the window can update live: the column
    // is hidden and not offered in the header menu until then.
    SetColumnVisible(CSymbolsDataModel::COL_REFRESH, false);
    SetColumnHideable(CSymbolsDataModel::COL_REFRESH, false);
    // Hidden and not offered until SetSrcLanguage is called with 2, which turns both settings on;
    // another language turns them off again.
    SetColumnVisible(CSymbolsDataModel::COL_ACCESS, false);
    SetColumnHideable(CSymbolsDataModel::COL_ACCESS, false);
    SetColumnTracksChanges(CSymbolsDataModel::COL_VALUE, true);
    SetSyntaxColoring(true);
    // Room for ten characters, as in 0x20001000, plus 14 pixels. SetFont repeats this sum when the
    // value font changes, so the two must stay in step.
    const int width = GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("0000000000")) + 14;
    SetColumnMinWidth(CSymbolsDataModel::COL_VALUE, width);
    SetColumnMinWidth(CSymbolsDataModel::COL_LOCATION, width);
    // Added to the window so that their shortcuts work while it has the focus.
    if (mvui)
        addActions({mvui->actionExpandAll, mvui->actionCollapseAll});
    for (QAction *a : {actionSymSetWatchpoint, actionSymClearWatchpoint, actionSymEditWatchpoint})
        addAction(a);
}

void CSymbolsWindow::ConnectSignals()
{
    CModelViewWindow::ConnectSignals();
    // The actions exist only after InitSymbolsWindow, which is why the constructor calls that
    // first. The unique connections below keep a repeated call from running a slot twice per
    // trigger.
    if (!actionSymRemove)
        return;
    connect(actionSymRemove, &QAction::triggered, this, &CSymbolsWindow::OnActionRemoveTriggered, Qt::UniqueConnection);
    connect(actionSymSetWatchpoint, &QAction::triggered, this, &CSymbolsWindow::OnActionSetWatchpointTriggered,
            Qt::UniqueConnection);
    connect(actionSymEditWatchpoint, &QAction::triggered, this, &CSymbolsWindow::OnActionEditWatchpointTriggered,
            Qt::UniqueConnection);
    connect(actionSymClearWatchpoint, &QAction::triggered, this, &CSymbolsWindow::OnActionClearWatchpointTriggered,
            Qt::UniqueConnection);
    if (view)
        connect(view, &QWidget::customContextMenuRequested, this, &CSymbolsWindow::OnContextMenuRequested,
                Qt::UniqueConnection);
}

// --- Adding and removing ------------------------------------------------------------------------

CSymbol CSymbolsWindow::MakeSymbol(const QString &Text, int Row)
{
    // Only a result with a symbol handle becomes a real symbol. Any other text gets the
    // placeholder at the end, so the row the user asked for still appears under its name.
    const CSymbol result = CExpression::EvaluateText(Text);
    if (result.Handle) {
        const CDevice *dev = DEVEVENT_GetDevice();
        // -1 stands for no program counter, when there is no device or it is not connected.
        const I64 pc = dev && dev->IsConnected() ? I64(dev->GetPC()) : -1;
        return CSymbol(result.Handle, pc, Row);
    }
    return CSymbol(0, Text, QStringLiteral("<outofscope>"), ELF_SYM_LOC(), 0, false, Row, nullptr);
}

bool CSymbolsWindow::AddSymbol(QString Name)
{
    AddSymbol(MakeSymbol(Name, m_model->GetRowCount()));
    return true;
}

void CSymbolsWindow::AddSymbol(CSymbol Symbol)
{
    ClearCurrentItem();
    m_model->AddSymbol(Symbol);
    emit ContentChanged();
}

void CSymbolsWindow::AddSymbols(QStringList Names)
{
    QSymbolList list;
    // Nothing is appended until the loop is done, so the row number counts the symbols collected
    // so far: with 3 rows in the model, two names get rows 3 and 4.
    for (const QString &name : Names)
        list << MakeSymbol(name, m_model->GetRowCount() + int(list.size()));
    AddSymbols(list);
}

void CSymbolsWindow::AddSymbols(QSymbolList Symbols)
{
    ClearCurrentItem();
    m_model->AddSymbols(Symbols);
    // The read pass itself: the local data window's own pass rebuilds rows.
    CModelViewWindow::UpdateVisibleItems();
    emit ContentChanged();
}

// Unlike adding and removing, this neither clears the current item nor emits ContentChanged; the
// result tells the caller whether a row was replaced.
bool CSymbolsWindow::SetSymbols(QSymbolList Symbols)
{
    return m_model->SetSymbols(Symbols);
}

void CSymbolsWindow::Add(QString Name)
{
    AddSymbol(Name);
}

void CSymbolsWindow::Remove(QString Name)
{
    RemoveSymbol(Name, false);
}

// Index must be the model's own, not the view's, since its row goes straight to the model. Child
// rows are refused, and so is a row past the symbols: with 3 symbols, row 3 is not removed.
void CSymbolsWindow::RemoveSymbol(QModelIndex Index, bool KeepSymbolAttribs)
{
    if (!Index.isValid() || Index.parent().isValid() || Index.row() >= m_model->GetRowCount())
        return;
    // Must come before the row is removed, while Index still leads to its symbol.
    if (!KeepSymbolAttribs)
        ClearItemData(Index, true);
    const int key = int(StateKey());
    // RemoveRow resets the model, and a reset makes the view lose its expanded and selected items.
    // The state is therefore saved before and restored after, under the same key.
    CModelViewWindow::BackupState(key);
    m_model->RemoveRow(Index.row());
    CModelViewWindow::RestoreState(key);
    emit ContentChanged();
}

void CSymbolsWindow::RemoveSymbol(QString Name, bool KeepSymbolAttribs)
{
    // Removes every top-level row of that name, as two locals in different blocks can share one.
    // Going backwards keeps the rows still to be checked in place: for a, b, a it removes row 2,
    // then row 0. The index is made anew each time because a removal resets the model.
    for (int row = m_model->GetRowCount() - 1; row >= 0; --row)
        if (m_model->GetRow(row).GetName() == Name)
            RemoveSymbol(m_model->IndexOfRow(row), KeepSymbolAttribs);
}

void CSymbolsWindow::Invalidate()
{
    // The rows stay; only their values and those of their created children are cleared, before the
    // base class acts.
    m_model->ClearValues();
    CModelViewWindow::Invalidate();
}

// --- Lookups ------------------------------------------------------------------------------------

CSymbol *CSymbolsWindow::GetSymbol(U64 ID)
{
    return m_model->GetSymbolById(ID);
}

CSymbol *CSymbolsWindow::GetSymbol(QModelIndex Index)
{
    // The view's indexes are the sort proxy's; the model knows only its own.
    const QModelIndex source = MapToSource(Index);
    // Falls back to Index itself when the mapping gives nothing, for callers that already hold an
    // index of the model.
    return m_model->GetSymbol(source.isValid() ? source : Index);
}

CSymbol *CSymbolsWindow::GetSymbol(QString Name)
{
    return m_model->GetSymbolByPath(Name);
}

// Compares names of top-level rows only and returns the first match, whereas GetSymbol with a name
// also follows member paths. The result is a model index, not one of the view's.
QModelIndex CSymbolsWindow::GetIndexOf(QString SymbolName, Qt::CaseSensitivity Case)
{
    for (int row = 0; row < m_model->GetRowCount(); ++row)
        if (m_model->GetRow(row).GetName().compare(SymbolName, Case) == 0)
            return m_model->IndexOfRow(row);
    return QModelIndex();
}

QSymbolList CSymbolsWindow::GetSymbols()
{
    return m_model->GetSymbols();
}

QStringList CSymbolsWindow::GetSymbolNames()
{
    return m_model->GetSymbolNames();
}

CSymbol *CSymbolsWindow::GetCurrentSymbol()
{
    return GetSymbol(GetCurrentIndex(0));
}

// A connected device makes the window count as not empty even without rows, which is why
// UpdateActions also checks the row count before it offers Remove.
bool CSymbolsWindow::IsEmpty()
{
    const CDevice *dev = DEVEVENT_GetDevice();
    return !HasExtraRow() && !(dev && dev->IsConnected()) && m_model->GetRowCount() == 0;
}

// Checking the top level is enough, since deeper rows need a parent there that has children. A
// window without rows is flat.
bool CSymbolsWindow::IsFlat()
{
    for (int row = 0; row < m_model->GetRowCount(); ++row)
        if (m_model->GetRow(row).HasChildren())
            return false;
    return true;
}

char CSymbolsWindow::GetItemIconLetter(QModelIndex Index)
{
    const CSymbol *symbol = m_model->GetSymbol(Index);
    // 0 when the index has no symbol, as for the extra input row, or when the letter has no
    // Latin-1 form.
    return symbol ? char(symbol->GetIconLetter().toLatin1()) : 0;
}

// The item's own format wins, then the window's, and only then does the kind of symbol decide.
// With the window on auto, a pointer shows in hex and a plain int in decimal; with the window on
// another format, both follow it unless they have their own.
U8 CSymbolsWindow::GetItemDisplayFormat(QModelIndex Index)
{
    const auto own = itemDisplayFormats.constFind(GetItemId(Index));
    if (own != itemDisplayFormats.constEnd())
        return *own;
    const U8 format = GetDisplayFormat();
    if (format != DISPLAY_FORMAT_AUTO)
        return format;
    const CSymbol *symbol = m_model->GetSymbol(Index);
    return symbol && (symbol->IsPointer() || symbol->IsReference() || symbol->IsArray()) ? DISPLAY_FORMAT_HEX
                                                                                          : DISPLAY_FORMAT_DEC;
}

// OnItemClicked sets this text as the argument of the watch and trace commands on a right click,
// so they receive an expression and not a CSymbol owned by the model.
QString CSymbolsWindow::GetCommandText(const CSymbol &Symbol)
{
    return Symbol.GetExpression();
}
