// CBreakpointWindow: row clicks, the type menu, the context menus and the Set/Clear and properties dialogs.
#include "BreakpointWindow.h"

#include "BreakpointDialog.h"

#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "script/GuiAction.h"
#include "script/ScriptConst.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/MenuSeparator.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WidgetStyle.h"
#include "ui/framework/WindowForm.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// Turns row clicks, menus and dialog input into selections and break commands. A click copies the
// row into m_current and announces its address and line by signals; the type menu, the row actions
// and the properties dialog then work on the current item. The Set/Clear dialog works on typed
// text instead, which is resolved to an address while the user types and again after the dialog
// closes. m_setClearDialog is set only while that dialog is open, and m_menuGuard links the
// closing of the type menu to the next click.
void CBreakpointWindow::OnItemClicked(QModelIndex Index)
{
    const BP_ITEM *item = CBreakpointsDataModel::GetItem(Index);
    if (!item) {
        // A click beside the rows announces -1, which stands for no address.
        emit InstrSelected(-1);
        UpdateActions();
        return;
    }
    m_current = *item;
    // The copy can outlive the row it came from, so it must not keep a pointer to a parent that a
    // row reset may remove.
    m_current.Parent = nullptr;
    if (Index.column() == CBreakpointsDataModel::COL_TYPE) {
        // The right button is left to the context menu, and a click within 100 ms after the type
        // menu closed does not open it again.
        if (!m_menuGuard->isActive() && !(QApplication::mouseButtons() & Qt::RightButton))
            OnItemDropDownMenuRequested(Index);
        // No selection is announced for the type column; the type command relies on the copy in
        // m_current made above.
        return;
    }
    // The selection that comes back last decides what the current item becomes.
    if (item->IsSrcItem) {
        // For a source-line row the line goes out last and becomes the current item; the other
        // branch sends the address last, so an address row stays an address.
        emit InstrSelected(item->Addr);
        if (item->SrcLoc.IsValid())
            emit SrcLocSelected(item->SrcLoc, 0);
    } else {
        if (item->SrcLoc.IsValid())
            emit SrcLocSelected(item->SrcLoc, 0);
        emit InstrSelected(item->Addr);
    }
    UpdateActions();
}

void CBreakpointWindow::OnItemDropDownMenuRequested(QModelIndex Index)
{
    if (Index.column() != CBreakpointsDataModel::COL_TYPE || !view)
        return;
    // The index belongs to the source model and must be mapped to the view's model before the view
    // can give its rectangle.
    const QRect cell = view->visualRect(MapFromSource(Index));
    auto *menu = new CPopupMenu(view->viewport()->mapToGlobal(cell.bottomLeft()));
    for (const char *name : {"BP_TYPE_ANY", "BP_TYPE_HARD", "BP_TYPE_SOFT"})
        menu->addAction(ScriptConst::GetDisplayText(name));
    menu->setMinimumWidth(cell.width());
    connect(menu, &QMenu::triggered, this, &CBreakpointWindow::OnTypeMenuActionTriggered);
    // The click that closes the menu on this cell must not open it again.
    connect(menu, &QMenu::aboutToHide, m_menuGuard, qOverload<>(&QTimer::start));
    // Blocks until the menu closes, so a chosen type has already been handled when this returns.
    menu->exec(view->viewport()->mapToGlobal(cell.bottomLeft()));
    menu->deleteLater();
}

void CBreakpointWindow::OnTypeMenuActionTriggered(QAction *pAction)
{
    if (!pAction)
        return;
    // The way back from the display text put into the menu; an entry whose text ScriptConst cannot
    // convert gives a negative value and is ignored.
    const int type = ScriptConst::ToValue(pAction->text());
    if (type < 0)
        return;
    const char *name = type == BP_TYPE_ANY ? "BP_TYPE_ANY"
                       : type == BP_TYPE_HARD ? "BP_TYPE_HARD"
                       : type == BP_TYPE_SOFT ? "BP_TYPE_SOFT"
                                              : "";
    (void)GuiAction::Perform(ACTION_BREAK_SET_TYPE, CBreakpointBook::GetItemCommandText(m_current),
                             QString::fromLatin1(name));
}

void CBreakpointWindow::OnContextMenuRequested(QPoint Pos)
{
    const QPoint global = view && view->viewport() ? view->viewport()->mapToGlobal(Pos) : mapToGlobal(Pos);
    CPopupMenu menu(global);
    // The row actions are added only with a current row. Those that UpdateActions has hidden stay
    // invisible in the menu too.
    if (GetCurrentIndex(-1).isValid()) {
        menu.addActions({actionBpSet, actionBpClear, actionBpEnable, actionBpDisable, actionBpEditDialog});
        AddMenuSeparator(&menu);
        if (QAction *a = GuiAction::GetAction(ACTION_VIEW_SOURCE))
            menu.addAction(a);
        if (QAction *a = GuiAction::GetAction(ACTION_VIEW_DISASSEMBLY))
            menu.addAction(a);
    }
    // Without the row part the menu starts with the general entries and needs no separator.
    if (!menu.actions().isEmpty())
        AddMenuSeparator(&menu);
    menu.addAction(ui->actionWinAdd);
    menu.addAction(actionBpClearAll);
    AddFilterBarToggle(&menu);
    SetupStandardAction(ACTION_WIN_ADD, ui->actionWinAdd);
    (void)CPopupMenu::Exec(&menu, global);
}

void CBreakpointWindow::OnHeaderContextMenuRequested(QPoint Pos)
{
    CModelViewWindow::OnHeaderContextMenuRequested(Pos);
}

// --- Set/Clear dialog ---------------------------------------------------------------------

void CBreakpointWindow::OnInputDialogValueChanged(QString Text)
{
    // Does nothing unless OnActionBPOpenDialogTriggered has a dialog open.
    if (!m_setClearDialog)
        return;
    QDialogButtonBox *box = m_setClearDialog->buttonBox;
    QPushButton *ok = box ? box->button(QDialogButtonBox::Ok) : nullptr;
    if (!ok)
        return;
    bool resolved = false;
    const U32 addr = ResolveBPLocation(Text, &resolved);
    // OK stays disabled as long as the text resolves to no address.
    ok->setEnabled(resolved);
    ok->setText(resolved && m_book.GetBPState(addr) == BP_STATE_ON ? tr("Clear") : tr("Set"));
}

void CBreakpointWindow::OnActionBPOpenDialogTriggered()
{
    // A second trigger while the dialog is open is ignored.
    if (m_setClearDialog)
        return;
    CInputDialog dialog(this);
    // Points to a local object, so it must be reset before this method returns.
    m_setClearDialog = &dialog;
    connect(&dialog, &CInputDialog::TextValueChanged, this, &CBreakpointWindow::OnInputDialogValueChanged);
    dialog.setObjectName(QStringLiteral("SetClearBreakpointDialog"));
    dialog.setWindowTitle(tr("Set/Clear Breakpoint"));
    dialog.labelText->setText(tr("Location:"));
    dialog.lineEdit->setText(m_lastDialogInput);
    dialog.setWindowIcon(GetIcon(QStringLiteral("breakpoint-16-plus-saturate.png")));
    const QString tip = tr("Source Location Descriptor, Function or Address");
    dialog.labelText->setToolTip(tip);
    dialog.lineEdit->setToolTip(tip);
    // Called directly because setting an unchanged text, such as an empty one, makes a line edit
    // signal nothing, and the button would miss its first state.
    OnInputDialogValueChanged(m_lastDialogInput);
    const QString text = dialog.GetText();
    disconnect(&dialog, nullptr, this, nullptr);
    m_setClearDialog = nullptr;
    bool ok = false;
    const U32 addr = ResolveBPLocation(text, &ok);
    // A text that cannot be resolved, an empty one included, ends here and leaves the remembered
    // input as it was.
    if (!ok)
        return;
    m_lastDialogInput = text;
    emit InstrSelected(addr);
    // The text is passed on as typed and its shape picks the command: "0x200" takes the address
    // form, a function name such as "main" the source form.
    const bool hex = Util::IsHexNumber(text);
    if (m_book.GetBPState(addr) != BP_STATE_OFF)
        (void)GuiAction::Perform(hex ? ACTION_BREAK_CLEAR : ACTION_BREAK_CLEAR_ON_SRC, text);
    else
        (void)GuiAction::Perform(hex ? ACTION_BREAK_SET : ACTION_BREAK_SET_ON_SRC, text);
}

// --- Properties dialog --------------------------------------------------------------------

void CBreakpointWindow::OnActionBPEditDialogTriggered()
{
    const QString text = GetCurrentLocationText();
    if (text.isEmpty())
        return;
    CSrcLoc loc;
    I64 addr = -1;
    if (Util::IsHexNumber(text)) {
        int kind = ElfApi::ADDR_TEXT_NONE;
        const CAddrRange range = ElfApi::GetAddrFromText(text, &kind);
        addr = kind == ElfApi::ADDR_TEXT_NONE ? -1 : I64(range.Start);
    } else {
        loc = CSrcLoc::ParseFileLine(text);
        addr = loc.IsValid() ? ElfApi::GetFirstAddrAtSrcLoc(m_book.IsLineRecorded(loc) ? loc : loc) : -1;
        // An address where the line already has a breakpoint takes precedence over the line's
        // first address.
        const QList<U32> addrs = m_book.GetBPAddrsAtSrcLoc(loc);
        if (!addrs.isEmpty())
            addr = addrs.first();
    }
    // Without an address the dialog starts from default properties.
    CBreakpoint props = addr >= 0 ? m_book.GetBPProperties(U32(addr)) : CBreakpoint();
    if (addr >= 0)
        props.Addr = U32(addr);
    if (loc.IsValid()) {
        props.SrcLoc = loc;
        // A line breakpoint is edited as the line: its state is the line's.
        props.State = m_book.GetBPStateOnSrc(loc);
        props.Type = m_book.GetBPTypeOnSrc(loc);
    }
    CBreakpointDialog dialog(GetMainWindowWidget() ? GetMainWindowWidget() : this);
    dialog.SetBreakpoint(props);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const CBreakpoint bp = dialog.GetBreakpoint();
    const QString location = bp.GetLocationText();
    if (bp.SrcLoc.IsValid()) {
        // Compared at the location the dialog returns, which may differ from the one it opened
        // with; the state is set only if state or type differs there.
        if (bp.State != m_book.GetBPStateOnSrc(bp.SrcLoc) || bp.Type != m_book.GetBPTypeOnSrc(bp.SrcLoc))
            (void)m_book.SetBPStateOnSrc(bp.SrcLoc, bp.State, bp.Type);
    } else if (!m_book.IsBPStateAndType(bp.Addr, bp.State, bp.Type)) {
        (void)m_book.SetBPState(bp.Addr, bp.State, bp.Type);
    }
    const CBreakpointCondition &c = bp.Condition;
    // The arguments go by position, so their order must be kept. This follows the state change, so
    // that the edit meets a breakpoint already in its new state.
    GuiAction::SetArgList(ACTION_BREAK_EDIT,
                          {location, c.Expression, QString::number(c.DoTriggerOnChange ? 1 : 0),
                           QString::number(c.SkipCount), c.TaskFilter, bp.Actions.ConsoleText, bp.Actions.MsgBoxText,
                           QString()});
    (void)GuiAction::Trigger(ACTION_BREAK_EDIT);
    // The script callback travels by a command of its own, sent after the edit and only when the
    // dialog names one.
    if (!bp.Actions.ScriptCallback.isEmpty())
        (void)GuiAction::Perform(ACTION_BREAK_SET_COMMAND, location, bp.Actions.ScriptCallback);
}
