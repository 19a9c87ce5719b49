// CSourceWindow: the four context menus, the action states and the execution counters' ranges and actions.
#include "ui/code/SourceWindow.h"

#include "ui/code/ExecProfile.h"
#include "ui/code/SourceCodeInfo.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceTypes.h"
#include "expression/Expression.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/ToolTip.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Shared by all source windows, not kept per window: UpdateCodeProfile of any of them replaces it,
// and GetCodeProfileRanges returns what the last one stored.
QAddrRanges g_registeredRanges;

// A variable without a value counts as switched off.
bool Pref(int id)
{
    const I32 *value = SysVars[id].Value;
    return value && *value != 0;
}

// Runs a menu built for a place of the window and deletes it afterwards;
// while it is open the window shows no tooltips.
void RunMenu(CPopupMenu *menu, bool *openFlag)
{
    // The flag is optional: the tab bar's menu passes null and so leaves the window's flag alone.
    if (openFlag)
        *openFlag = true;
    if (!menu->isEmpty())
        CPopupMenu::Exec(menu, QCursor::pos());
    if (openFlag)
        *openFlag = false;
    // Deleting the menu does not delete the shared actions in it, since a Qt widget does not own
    // actions added by pointer. Actions the menu created itself, such as Select All, go with it.
    // An empty menu is deleted without having been shown.
    delete menu;
}

} // namespace

// Finds an action by its object name among the window's children. The result is null when no child
// has that name, so callers test it or pass it to SetActionState, which accepts null.
QAction *CSourceWindow::SrcAction(const char *name) const
{
    return findChild<QAction *>(QLatin1String(name));
}

// Sets the state on the Qt action and in GuiAction together, so that menus and commands run by id
// agree.
void CSourceWindow::SetActionState(QAction *action, bool visible, bool enabled)
{
    if (!action)
        return;
    action->setVisible(visible);
    action->setEnabled(enabled);
    GuiAction::SetEnabled(action, enabled, enabled);
}

// --- Action states ---------------------------------------------------------------------------

void CSourceWindow::UpdateActions()
{
    // The lock entry and the counters' actions need no editor. The three updates between them
    // return early without one and leave their actions as they were.
    if (QAction *lock = SrcAction("actionSrcLockHeaderBar")) {
        SetActionState(lock, true, true);
        lock->setChecked(Pref(PREF_LOCK_HEADER_BAR));
    }
    UpdateExecActions();
    UpdateLineExpansionActions();
    UpdateSymbolActions();
    UpdateCodeProfileActions();
}

void CSourceWindow::UpdateExecActions()
{
    if (!m_editor)
        return;
    // Two rows matter here: the action row decides which command holds the shortcut, the cursor's
    // row decides whether there is code to run to.
    const int actionRow = m_editor->GetActionRow();
    const CSourceLine &r = m_editor->GetLine(actionRow);
    const int cursorRow = m_editor->GetCursorTextPos().y();
    const CSrcLoc loc(m_editor->GetFileNo(), m_editor->GetLine(cursorRow).Line, 0);
    const CDevice *device = DEVEVENT_GetDevice();
    const bool connected = device && device->IsConnected();
    const bool halted = connected && device->IsHalted();
    bool hasCode = false;
    // Lines count from 1, so 0 means no line. The debug information is asked only for a real file
    // and line.
    if (loc.File != SourceCodeInfo::NO_FILE && loc.Line > 0)
        hasCode = ElfApi::HasAddrAtSrcLoc(loc);
    // Showing the PC does not depend on the cursor's line, just on a halted device and a known PC
    // location.
    SetActionState(SrcAction("actionSrcViewPC"), connected && halted && m_pcLoc.IsValid(),
                   connected && halted && m_pcLoc.IsValid());
    for (const char *name : {"actionSrcSetNextStmnt", "actionSrcSetNextPC", "actionSrcRunToCursor"})
        SetActionState(SrcAction(name), connected && halted && hasCode, connected && halted && hasCode);
    QAction *statement = SrcAction("actionSrcSetNextStmnt");
    QAction *pc = SrcAction("actionSrcSetNextPC");
    if (statement && pc) {
        // One command gets its shortcut and the other an empty one: the statement on a source row,
        // the PC on an instruction row. Should both be bound to the same keys, Qt would find them
        // ambiguous and trigger neither.
        statement->setShortcut(r.IsSource ? QKeySequence(GuiAction::GetShortcut(ACTION_SRC_SET_NEXT_STMNT)) : QKeySequence());
        pc->setShortcut(r.IsSource ? QKeySequence() : QKeySequence(GuiAction::GetShortcut(ACTION_SRC_SET_NEXT_PC)));
    }
}

void CSourceWindow::UpdateLineExpansionActions()
{
    if (!m_editor)
        return;
    const int actionRow = m_editor->GetActionRow();
    // An instruction row is traced back to the source row it belongs to, so a line can also be
    // collapsed from inside its expansion.
    const int sourceRow = m_editor->Document().OwnerRow(actionRow);
    const CSourceLine &t = m_editor->GetLine(sourceRow);
    const bool bar = Pref(PREF_SHOW_EXPANSION_BAR);
    // The row is tested before HasOwnCode, as there may be no owner row. Without code of its own a
    // line has nothing to expand: its two entries stay visible but disabled, and both lose their
    // shortcut.
    const bool own = sourceRow >= 0 && m_editor->HasOwnCode(sourceRow);
    SetActionState(SrcAction("actionSrcExpandLine"), bar, bar && own);
    SetActionState(SrcAction("actionSrcCollapseLine"), bar, bar && own);
    SetActionState(SrcAction("actionSrcExpandAllLines"), bar, bar);
    SetActionState(SrcAction("actionSrcCollapseAllLines"), bar, bar);
    QAction *expand = SrcAction("actionSrcExpandLine");
    QAction *collapse = SrcAction("actionSrcCollapseLine");
    if (!expand || !collapse)
        return;
    if (!own) {
        expand->setShortcut(QKeySequence());
        collapse->setShortcut(QKeySequence());
    } else if (t.Expanded) {
        // The shortcut is taken from one action before the other gets its own, in both branches,
        // so the two do not hold the same keys even for a moment.
        expand->setShortcut(QKeySequence());
        collapse->setShortcut(QKeySequence(GuiAction::GetShortcut(ACTION_SRC_COLLAPSE_LINE)));
    } else {
        collapse->setShortcut(QKeySequence());
        expand->setShortcut(QKeySequence(GuiAction::GetShortcut(ACTION_SRC_EXPAND_LINE)));
    }
}

void CSourceWindow::UpdateSymbolActions()
{
    // A menu open in another window shows these entries for its own row: a
    // halt that moves this cursor leaves them to that menu.
    if (!m_editor || (QApplication::activePopupWidget() && !HasFocus()))
        return;
    const CSourceLine &r = m_editor->GetLine(m_editor->GetActionRow());
    const QPoint cursor = m_editor->GetCursorTextPos();
    const CSrcLoc loc(m_editor->GetFileNo(), m_editor->GetLine(cursor.y()).Line, std::max(0, cursor.x()));
    // A selection or the word under the cursor, without surrounding blanks. An empty word skips
    // the scoping and hides the five commands below.
    QString word = GetSelectedTextOrWordUnderCursor().trimmed();
    if (!word.isEmpty())
        word = CExpression::GetFileScopedName(word, loc);
    const int wordActions[] = {ACTION_WATCH_ADD, ACTION_VIEW_SOURCE, ACTION_VIEW_DATA, ACTION_VIEW_MEMORY_MAP,
                               ACTION_VIEW_CALL_GRAPH};
    for (int id : wordActions) {
        SetActionState(GuiAction::GetAction(id), !word.isEmpty(), true);
        // Resetting drops the arguments of an earlier word, which a hidden but still enabled
        // command would otherwise keep.
        if (word.isEmpty())
            GuiAction::Reset(id);
        else
            GuiAction::SetArgs(id, word);
    }
    // A negative address means the row has none; address 0 counts as a real one.
    SetActionState(GuiAction::GetAction(ACTION_VIEW_DISASSEMBLY), r.Address >= 0, true);
    if (r.Address >= 0)
        GuiAction::SetArgs(ACTION_VIEW_DISASSEMBLY, Util::FormatHex(U32(r.Address), 8, true));
    else
        GuiAction::Reset(ACTION_VIEW_DISASSEMBLY);
}

void CSourceWindow::UpdateCodeProfileActions()
{
    CDevice *device = DEVEVENT_GetDevice();
    const I32 *source = SysVars[VAR_TRACE_SOURCE].Value;
    // An unset variable counts as 0 and so ends up with flag 5, like any source other than 1 and
    // 2.
    const int traceSource = source ? int(*source) : 0;
    // One flag each for trace pins and trace buffer, one for every other source;
    // all three hold until the device finds otherwise.
    const int flag = traceSource == 1 ? 3 : traceSource == 2 ? 4 : 5;
    const bool available = !device || device->GetHWCapabilityFlag(flag);
    SetActionState(SrcAction("actionSrcShowCodeProfile"), available, available);
    SetActionState(SrcAction("actionSrcResetCodeProfile"), available, available);
    // The check mark follows the preference. Qt's setChecked emits toggled but not triggered, so
    // bringing the mark up to date does not run a handler of the triggered signal.
    if (QAction *show = SrcAction("actionSrcShowCodeProfile"))
        show->setChecked(Pref(PREF_SHOW_SRC_CODE_PROFILE));
}

// --- Execution counters ------------------------------------------------------------------------

QAddrRanges CSourceWindow::GetCodeProfileRanges()
{
    return g_registeredRanges;
}

void CSourceWindow::UpdateCodeProfile()
{
    const U32 fileNo = m_editor ? m_editor->GetFileNo() : SourceCodeInfo::NO_FILE;
    // No file has no code: nothing to ask the database (which may be loading).
    g_registeredRanges = fileNo == SourceCodeInfo::NO_FILE ? QAddrRanges() : ElfApi::GetFileAddrRanges(fileNo);
    // The call is made for an empty set too, so a window without a file registers no ranges
    // instead of keeping silent.
    RegisterExecProfileRanges(this, g_registeredRanges);
}

// Gives the side bar one address range for each row in view, counted from the scroll position.
void CSourceWindow::UpdateCounterRanges()
{
    const int height = m_editor->GetCanvas()->height();
    const int h = m_editor->GetLineHeight();
    // Rounded up so that a partly visible last row counts: a height of 205 with lines of 20 gives
    // 10 + 1 = 11 rows.
    const int visible = height < 0 ? 0 : height / h + (height % h ? 1 : 0);
    const int top = m_vBar->value();
    QList<int> rows;
    QList<U32> starts;
    QList<U32> ends;
    for (int i = 0; i < visible; ++i) {
        const int row = top + i;
        // Rows in view below the end of the document get -1, which becomes 0xFFFFFFFF in both
        // lists.
        const I64 start = row < m_editor->GetRowCount() ? m_editor->GetRowAddr(row) : -1;
        I64 end = start;
        // A source row covers its whole line, up to 2 past the line's end address: an end address
        // of 0x1006 gives 0x1008. An instruction row starts and ends at its one address.
        if (start >= 0 && m_editor->GetLine(row).IsSource)
            end = m_editor->GetLineEndAddr(row) + 2;
        // The row stored is the one in the view, from 0 at the top, not the document's. The three
        // lists run in parallel, so an entry is added even for a row without an address.
        rows << i;
        starts << U32(start);
        ends << U32(end);
    }
    m_sideBar->SetExecCounters(rows, starts, ends);
}

// --- Context menus --------------------------------------------------------------------------------

void CSourceWindow::ShowContextMenu(QPoint Pos)
{
    // Pos is in this window's coordinates, so each widget's rectangle is mapped into them before
    // the test. A missing or hidden widget does not match.
    const auto inside = [this, Pos](QWidget *widget) {
        return widget && widget->isVisible() && QRect(widget->mapTo(this, QPoint(0, 0)), widget->size()).contains(Pos);
    };
    // The first match wins. The header bar is tested before the editor because it can lie over it.
    // Side bar and editor get the point in their own coordinates; a point in none of the four
    // opens no menu.
    if (inside(GetTabBar()))
        OnTabBarContextMenuRequested(Pos);
    else if (inside(m_sideBar))
        OnSideBarContextMenuRequested(m_sideBar->mapFrom(this, Pos));
    else if (inside(m_headerBar))
        OnTableHeaderContextMenuRequested(Pos);
    else if (inside(m_editor))
        OnContextMenuRequested(m_editor->GetCanvas()->mapFrom(this, Pos));
}

void CSourceWindow::OnTabBarContextMenuRequested(const QPoint &)
{
    auto *menu = new CPopupMenu(QCursor::pos());
    for (int id : {ACTION_FILE_CLOSE, ACTION_FILE_CLOSE_ALL_BUT_THIS, ACTION_FILE_CLOSE_ALL_UNEDITED})
        if (QAction *action = GuiAction::GetAction(id))
            menu->addAction(action);
    // The right press has already made the clicked tab current in OnTabBarClicked, so the close
    // commands need no tab index.
    RunMenu(menu, nullptr);
}

void CSourceWindow::OnTableHeaderContextMenuRequested(const QPoint &)
{
    auto *menu = new CPopupMenu(QCursor::pos());
    if (QAction *lock = SrcAction("actionSrcLockHeaderBar"))
        menu->addAction(lock);
    RunMenu(menu, &m_contextMenuOpen);
}

void CSourceWindow::OnSideBarContextMenuRequested(const QPoint &Pos)
{
    if (!m_sideBar)
        return;
    // Set before RunMenu does so itself, so that the updates below already run with the flag up.
    // RunMenu clears it when the menu closes.
    m_contextMenuOpen = true;
    const int h = m_sideBar->GetRowHeight();
    // With rows of 16, a click at y = 40 falls on row 2. Without a row height the row is -1.
    const int row = h > 0 ? Pos.y() / h : -1;
    const bool breakpoints = m_sideBar->HasCounterEntry(row);
    m_sideBar->ToolTipDelayTimer().stop();
    CToolTip::_GetSingleton()->Hide();
    UpdateActions();
    auto *menu = new CPopupMenu(QCursor::pos());
    // The breakpoint commands are offered just for rows with a counter entry; the two counter
    // entries follow in either case.
    if (breakpoints) {
        for (int id : {ACTION_BP_SET, ACTION_BP_CLEAR, ACTION_BP_EDIT_DIALOG})
            if (QAction *action = GuiAction::GetAction(id))
                menu->addAction(action);
        AddMenuSeparator(menu);
    }
    for (const char *name : {"actionSrcShowCodeProfile", "actionSrcResetCodeProfile"})
        if (QAction *action = SrcAction(name))
            menu->addAction(action);
    RunMenu(menu, &m_contextMenuOpen);
}

void CSourceWindow::OnContextMenuRequested(QPoint Pos)
{
    // The states and arguments have to be current before the menu is filled: entries hidden or
    // disabled here show up that way in it.
    UpdateActions();
    // Pos is on the editor's canvas, which is no ancestor of the header bar:
    // the two meet only on the screen.
    const QPoint onHeader = m_headerBar->mapFromGlobal(m_editor->GetCanvas()->mapToGlobal(Pos));
    if (m_headerBar->isVisible() && QRect(QPoint(0, 0), m_headerBar->size()).contains(onHeader)) {
        OnTableHeaderContextMenuRequested(Pos);
        return;
    }
    // Puts the remembered press at a point outside the canvas, so the click that opened the menu
    // is not kept as the last press.
    m_pressPos = QPoint(-100, -100);
    const int cursorRow = m_editor->GetCursorTextPos().y();
    // The entries go by the cursor's row, not by Pos. A second row, the owning source row, decides
    // about expansion when the cursor is on an instruction.
    const CSourceLine &r = m_editor->GetLine(cursorRow < 0 ? -1 : cursorRow);
    const int sourceRow = m_editor->Document().OwnerRow(cursorRow);
    const CSourceLine &t = m_editor->GetLine(sourceRow);
    auto *menu = new CPopupMenu(QCursor::pos());
    // Skips actions that were not found, so the calls below need no test of their own.
    const auto add = [menu](QAction *action) {
        if (action)
            menu->addAction(action);
    };
    // An editable document offers the editor's Paste with nothing selected too.
    if (!m_editor->GetSelectedText().isEmpty() || m_editor->IsEditable()) {
        if (CPopupMenu *editorMenu = m_editor->CreateContextMenu(Pos)) {
            CPopupMenu::AddActions(menu, editorMenu->actions());
            AddMenuSeparator(menu);
        }
    }
    for (int id : {ACTION_BP_SET, ACTION_BP_CLEAR, ACTION_BP_EDIT_DIALOG})
        add(GuiAction::GetAction(id));
    AddMenuSeparator(menu);
    // The same split as for the shortcuts in UpdateExecActions: a source row offers the next
    // statement, an instruction row the next PC.
    add(SrcAction(r.IsSource ? "actionSrcSetNextStmnt" : "actionSrcSetNextPC"));
    add(SrcAction("actionSrcRunToCursor"));
    AddMenuSeparator(menu);
    for (int id : {ACTION_VIEW_SOURCE, ACTION_VIEW_DISASSEMBLY, ACTION_VIEW_DATA, ACTION_VIEW_CALL_GRAPH,
                   ACTION_VIEW_MEMORY_MAP})
        add(GuiAction::GetAction(id));
    AddMenuSeparator(menu);
    add(GuiAction::GetAction(ACTION_WATCH_ADD));
    CPopupMenu::SetStandardIcons(menu);
    AddMenuSeparator(menu);
    add(SrcAction("actionSrcViewPC"));
    add(SrcAction("actionSrcViewLine"));
    AddMenuSeparator(menu);
    // Offers the one of the two that changes something for this line. In a partly expanded
    // document both entries for all lines appear below.
    if (sourceRow >= 0 && m_editor->HasOwnCode(sourceRow))
        add(SrcAction(t.Expanded ? "actionSrcCollapseLine" : "actionSrcExpandLine"));
    if (!m_editor->IsAllExpanded())
        add(SrcAction("actionSrcExpandAllLines"));
    if (!m_editor->IsAllCollapsed())
        add(SrcAction("actionSrcCollapseAllLines"));
    AddMenuSeparator(menu);
    // Made for this menu and owned by it, unlike the shared actions around it, so it disappears
    // when RunMenu deletes the menu.
    QAction *selectAll = menu->addAction(tr("Select All"), m_editor, &CSourceEditor::SelectAll);
    selectAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    add(GuiAction::GetAction(ACTION_EDIT_FIND));
    AddMenuSeparator(menu);
    add(SrcAction("actionSrcShowCodeProfile"));
    RunMenu(menu, &m_contextMenuOpen);
}
