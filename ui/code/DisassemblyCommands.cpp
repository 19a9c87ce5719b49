// CDisassemblyWindow: its actions, context menus, breakpoint clicks, instruction steps and operand tooltips.
#include "ui/code/DisassemblyWindow.h"

#include "ui/code/BreakpointMarks.h"
#include "ui/code/DisassemblyExportDialog.h"
#include "ui/code/SideBar.h"

#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "expression/Expression.h"
#include "expression/Symbol.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/MenuSeparator.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/WidgetStyle.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <climits>
#include <cmath>

namespace {

// Turns the disassembly window's user input into commands, menus, device steps and tooltips. Most
// action slots hand their work to GuiAction as text: an address from the selected or PC row, a
// location typed by the user, or a preference name with its new state. Instruction steps go
// straight to the device. A mouse move takes the row's instruction text through ShowInstToolTip,
// which tries the comment part, then the word under the mouse; ShowSymbolToolTip asks the hook
// below before it evaluates the word as an expression. That hook is one pointer, shared by the
// windows of the process.
bool (*g_registerToolTip)(const QString &, int) = nullptr;

constexpr int kToolTipDelay = 450;

// Lead width of the hit test in characters, times two: the address (plus
// encoding) columns as the painter lays them out, grouping adding half a character.
double LeadChars(bool showEncodings)
{
    const bool grouped = Util::GetShowHexBlocks();
    if (!showEncodings)
        return grouped ? 8.5 : 8;
    return grouped ? 20 : 19;
}

int MaxMnemonicLen()
{
    // As a signed int, so that a negative column compares as smaller whatever the type of the
    // field.
    return int(Core::StaticCoreInfo().MaxMnemonicLen);
}

QString WordAt(const QString &text, int column)
{
    // Both stay 0 unless GetWordAt fills them in, and a length of 0 gives the empty string that
    // callers take as "no word here".
    int start = 0;
    int length = 0;
    Util::GetWordAt(text, column, start, length);
    return length > 0 ? text.mid(start, length) : QString();
}

} // namespace

// --- Actions -------------------------------------------------------------------------------

QString CDisassemblyWindow::SelectedAddrText()
{
    // After every halt the selection is "none"; the PC row stands in for it
    // so that Set Next PC and Run To Cursor never act on 0xFFFFFFFF.
    int row = m_selectedRow;
    // A negative m_pcAddr means that no PC is known; the row then stays NO_SELECTION.
    if (row == NO_SELECTION && m_pcAddr >= 0)
        row = FindRowOfAddr(U32(m_pcAddr));
    // A negative result means the row has no address. The empty text tells both callers to send no
    // command, so the sign must be tested before the value is formatted as unsigned.
    const I64 addr = GetRowAddr(row);
    return addr < 0 ? QString() : Util::FormatHex(U64(addr), 8, false, false);
}

void CDisassemblyWindow::OnActionViewPCTriggered()
{
    (void)GuiAction::Trigger(ACTION_VIEW_PC);
}

void CDisassemblyWindow::OnActionSetNextPCTriggered()
{
    const QString addr = SelectedAddrText();
    if (!addr.isEmpty())
        (void)GuiAction::Perform(ACTION_DEBUG_SET_NEXT_PC, addr);
}

void CDisassemblyWindow::OnActionRunToCursorTriggered()
{
    const QString addr = SelectedAddrText();
    if (!addr.isEmpty())
        (void)GuiAction::Perform(ACTION_DEBUG_RUN_TO, addr);
}

// VarID and Name must denote the same preference: the command finds it by name, the fallback below
// by ID. A negative result of Perform is what leads to the fallback.
void CDisassemblyWindow::RunPreferenceToggle(int VarID, const char *Name, bool On, bool ByUser)
{
    // The third argument: saved and echoed for the user's switch only.
    if (GuiAction::Perform(ACTION_EDIT_PREFERENCE, QString::fromLatin1(Name), On ? QStringLiteral("1") : QStringLiteral("0"),
                           ByUser ? QStringLiteral("1") : QStringLiteral("0"))
        >= 0)
        return;
    // Without a preference command the switch acts on the user preference
    // directly, and the window reacts as to a changed preference.
    if (SYSVAR *var = SysVar::Get(VarID)) {
        (void)SysVar::SetValue(var, On ? 1 : 0, ByUser);
        SetPreference(VarID, On ? 1 : 0);
    }
}

void CDisassemblyWindow::OnActionShowSourceTriggered()
{
    // Qt flips a checkable action before it emits triggered, so isChecked is already the wanted
    // state and must not be inverted here.
    RunPreferenceToggle(PREF_SHOW_ASM_SOURCE, "PREF_SHOW_ASM_SOURCE", Action("actionAsmShowSource")->isChecked());
}

void CDisassemblyWindow::OnActionShowLabelsTriggered()
{
    RunPreferenceToggle(PREF_SHOW_ASM_LABELS, "PREF_SHOW_ASM_LABELS", Action("actionAsmShowLabels")->isChecked());
}

void CDisassemblyWindow::OnActionShowInstEncodingsTriggered()
{
    RunPreferenceToggle(PREF_SHOW_ENCODINGS_ASM, "PREF_SHOW_ENCODINGS_ASM",
                        Action("actionAsmShowInstEncodings")->isChecked());
}

void CDisassemblyWindow::OnActionShowCodeProfileTriggered()
{
    RunPreferenceToggle(PREF_SHOW_ASM_CODE_PROFILE, "PREF_SHOW_ASM_CODE_PROFILE",
                        Action("actionAsmShowCodeProfile")->isChecked());
}

void CDisassemblyWindow::OnActionViewAddressTriggered()
{
    // An empty answer leaves the view and the remembered text as they are.
    const QString text = AskLocation(m_lastInputText);
    if (text.isEmpty())
        return;
    // Stored before the command runs, so the next question offers this text again even when the
    // location could not be shown.
    m_lastInputText = text;
    (void)GuiAction::Perform(ACTION_VIEW_DISASSEMBLY, text);
}

QString CDisassemblyWindow::AskLocation(const QString &InitialText)
{
    // Title and icon come from the Go To action, so the dialog follows a change of the action's
    // text.
    auto *dialog = new CInputDialog(this);
    QAction *goTo = Action("actionAsmViewAddress");
    dialog->SetTitle(goTo->text());
    dialog->setWindowIcon(goTo->icon());
    dialog->labelText->setText(QStringLiteral("Disassembly Location") + QStringLiteral(":"));
    dialog->labelText->show();
    dialog->lineEdit->setText(InitialText);
    dialog->editHelp->setPlainText(QStringLiteral("Enter an address, a symbol or a register name\n\n"
                                                  "Address:\t <AddressHex> e.g. 0x20000000\nSymbol:\t main\n"
                                                  "Register:\t PC\n"));
    dialog->frameHelp->show();
    const QString text = dialog->GetText();
    delete dialog;
    return text;
}

void CDisassemblyWindow::OnActionExportTriggered()
{
    auto *dialog = new CDisassemblyExportDialog(GetMainWindowWidget());
    // The range offered is what the window shows. The end is the address of the row after the last
    // visible one, which suits the dialog's exclusive end: with top row 10 and 30 visible rows,
    // rows 10 to 39 are covered and row 40 gives the end.
    const I64 start = GetRowAddr(m_topRow);
    const I64 end = GetRowAddr(m_topRow + GetVisibleRowCount());
    dialog->SetAddrRange(U32(start), U32(end));
    const I64 selected = GetRowAddr(m_selectedRow);
    if (selected >= 0) {
        QString name;
        // The function handle is used under the lock alone; what leaves the block is its name as a
        // string.
        ElfApi::RunLocked([&] {
            if (const ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(U32(selected), true))
                name = ElfApi::GetSymName(func, ElfApi::SYM_NAME_SCOPED_AMBIGUOUS);
        });
        // SelectFunction looks for an exact match, so the name must have the style the dialog
        // fills its list with (SYM_NAME_SCOPED_AMBIGUOUS). An empty name leaves the list's choice
        // unchanged.
        dialog->SelectFunction(name);
    }
    dialog->exec();
    // The dialog's destructor stores the output directory after an accepted export, so this delete
    // is also what saves it.
    delete dialog;
}

// --- Context menus ---------------------------------------------------------------------------

void CDisassemblyWindow::OnContextMenuRequested(QPoint Pos)
{
    if (IsEmpty())
        return;
    UpdateActions();
    const QPoint global = m_textEdit->mapToGlobal(Pos);
    auto *menu = new CPopupMenu(global);
    // Leaves out a null action, so an ID or name without an action shortens the menu instead of
    // putting a null into it.
    const auto add = [&](QAction *a) {
        if (a)
            menu->addAction(a);
    };
    for (int id : {int(ACTION_BP_SET), int(ACTION_BP_CLEAR), int(ACTION_BP_EDIT_DIALOG)})
        add(GuiAction::GetAction(id));
    AddMenuSeparator(menu);
    add(Action("actionAsmSetNextPC"));
    add(Action("actionAsmRunToCursor"));
    AddMenuSeparator(menu);
    add(GuiAction::GetAction(ACTION_VIEW_SOURCE));
    AddMenuSeparator(menu);
    add(Action("actionAsmViewPC"));
    add(Action("actionAsmViewAddress"));
    AddMenuSeparator(menu);
    for (const char *name : {"actionAsmShowCodeProfile", "actionAsmShowSource", "actionAsmShowLabels",
                             "actionAsmShowInstEncodings"})
        add(Action(name));
    AddMenuSeparator(menu);
    add(Action("actionAsmExport"));
    CPopupMenu::Exec(menu, global);
    // QMenu does not own actions added by pointer, so the shared actions outlive the menu.
    delete menu;
}

void CDisassemblyWindow::OnSideBarContextMenuRequested(QPoint Pos)
{
    const QPoint global = m_sideBar->mapToGlobal(Pos);
    auto *menu = new CPopupMenu(global);
    menu->addAction(Action("actionAsmShowCodeProfile"));
    menu->addAction(Action("actionAsmResetCodeProfile"));
    CPopupMenu::Exec(menu, global);
    delete menu;
}

void CDisassemblyWindow::ShowContextMenu(QPoint Pos)
{
    // Pos is relative to the window, geometry() to the widget's parent, and the handlers expect
    // the widget's own coordinates, hence two mappings. With the parent at (0,30) in the window
    // and the text at (20,0) in the parent, Pos (25,40) is tested as (25,10) and handed on as
    // (5,10).
    if (m_sideBar->geometry().contains(m_sideBar->parentWidget()->mapFrom(this, Pos)))
        OnSideBarContextMenuRequested(m_sideBar->mapFrom(this, Pos));
    else if (m_textEdit->geometry().contains(m_textEdit->parentWidget()->mapFrom(this, Pos)))
        OnContextMenuRequested(m_textEdit->mapFrom(this, Pos));
}

// --- Breakpoint clicks -----------------------------------------------------------------------

void CDisassemblyWindow::OnSidebarClicked(int Row, int Button)
{
    // Row counts from the first visible row, the arrangement from its first row.
    const int r = Row + m_topRow;
    // The right button belongs to the context menu and must not change a breakpoint. The range
    // test protects the index into Rows below.
    if (r < 0 || r >= GetRowCount() || Button == int(Qt::RightButton))
        return;
    const U32 addr = m_arrangement.Rows[size_t(r)].Addr;
    emit InstrSelected(addr);
    CDevice *dev = DEVEVENT_GetDevice();
    const int state = dev ? dev->GetBPInfo(addr).state : BP_STATE_OFF;
    const bool derived = GetBreakpointMarks().IsDerivedBP(addr);
    int action = ACTION_BP_SET;
    // A click clears a breakpoint of the address itself, even a disabled one. A derived one
    // belongs to a source-line breakpoint, so the click switches it between enabled and disabled
    // and leaves it in place.
    if (state != BP_STATE_OFF)
        action = !derived ? ACTION_BP_CLEAR : state == BP_STATE_ON ? ACTION_BP_DISABLE : ACTION_BP_ENABLE;
    (void)GuiAction::Perform(action, qint64(addr));
}

void CDisassemblyWindow::OnEditorDoubleClicked(QPoint Pos, int Button)
{
    // The editor reports pixels, the side bar rows: y 47 at a line height of 16 is visible row 2.
    // The test keeps a line height of 0 out of the division.
    OnSidebarClicked(m_lineHeight > 0 ? Pos.y() / m_lineHeight : -1, Button);
}

// --- Instruction steps ----------------------------------------------------------------------

void CDisassemblyWindow::StepInst()
{
    if (CDevice *dev = DEVEVENT_GetDevice())
        (void)dev->ScheduleStepInst();
}

void CDisassemblyWindow::StepOverInst()
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (!dev)
        return;
    const U64 pc = dev->GetPC();
    CORE_INST_INFO inst{};
    // The cached decoding is tried first; a nonzero result means it is not there and the
    // instruction is analyzed now. If that fails too, the record is cleared so that leftover flags
    // cannot pass for a call.
    if (Core::GetCachedInstr(&inst, pc) != 0 && Core::AnalyzeInst(pc, &inst) < 0)
        inst = CORE_INST_INFO{};
    // A call is stepped over by running to the instruction behind it: a 4-byte call at 0x08000100
    // runs to 0x08000104. A length of 0 would make the PC itself the target, so that case takes
    // the plain step, as do instructions that are not calls.
    if ((inst.Flags & CORE_INST_CALL) && inst.Length > 0)
        (void)dev->ScheduleRunTo(pc + U64(inst.Length));
    else
        (void)dev->ScheduleStepInst();
}

// --- Tooltips ------------------------------------------------------------------------------

void CDisassemblyWindow::SetRegisterToolTipHook(bool (*hook)(const QString &, int))
{
    // A hook that returns true has dealt with the word, and no symbol is looked up. Null switches
    // the hook off.
    g_registerToolTip = hook;
}

void CDisassemblyWindow::OnEditorMouseMoved(QPoint Pos, int)
{
    const I64 addr = GetRowAddr(RowAtY(Pos.y()));
    const QString text = RowInstText(addr);
    if (text.isEmpty())
        return;
    // The scroll offset turns the mouse position into a position in the unscrolled line, which the
    // column arithmetic expects: x 30 in a view scrolled by 50 is tested as 80.
    const QPoint p(Pos.x() + m_hBar->value(), Pos.y());
    if (!ShowInstToolTip(p, ANNOTATED_INDENT, m_charWidth, *SysVars[PREF_SHOW_ENCODINGS_ASM].Value != 0, true, text))
        CToolTip::_GetSingleton()->Hide();
}

bool CDisassemblyWindow::ShowToolTipAt(QPoint Pos, int LeftOffset, int CharWidth, bool ShowEncodings,
                                       bool AlignComments, const QString &Text)
{
    const bool shown = ShowInstToolTip(Pos, LeftOffset, CharWidth, ShowEncodings, AlignComments, Text);
    if (!shown)
        CToolTip::_GetSingleton()->Hide();
    return shown;
}

QString CDisassemblyWindow::GetToolTipWordAt(QPoint Pos, int LeftOffset, int CharWidth, bool ShowEncodings,
                                             bool AlignComments, const QString &Text) const
{
    if (CharWidth <= 0)
        return QString();
    QString text = Text;
    if (AlignComments) {
        // With aligned comments the comment is drawn at another column than in the text, so it is
        // cut off here; ShowCommentToolTip handles it.
        const int semicolon = int(text.indexOf(QLatin1Char(';')));
        if (semicolon >= 0)
            text.truncate(semicolon);
    }
    // Pixels before the instruction text. At a character width of 8, without encodings and
    // grouping, this is 8 * (8 + 2) = 80; with encodings 8 * (19 + 2) = 168.
    const int lead = int(std::trunc(m_charWidth * (LeadChars(ShowEncodings) + 2)));
    // Column within the instruction text: x 170 with a left offset of 16 and a lead of 80 gives 74
    // / 8 = 9.
    const int k = (Pos.x() - LeftOffset - lead) / CharWidth;
    // Columns of the mnemonic give no word. The second test is needed because integer division
    // rounds toward zero: -5 / 8 is column 0, not a negative one.
    if (k < MaxMnemonicLen() || Pos.x() - LeftOffset - lead < 0)
        return QString();
    return WordAt(text, k);
}

bool CDisassemblyWindow::ShowInstToolTip(QPoint Pos, int LeftOffset, int CharWidth, bool ShowEncodings,
                                         bool AlignComments, const QString &Text)
{
    if (CharWidth <= 0)
        return false;
    // The comment goes first: true means the mouse is in the comment's area, and the instruction
    // text must not be searched as well.
    if (AlignComments && ShowCommentToolTip(Pos, CharWidth, ShowEncodings, Text))
        return true;
    const QString word = GetToolTipWordAt(Pos, LeftOffset, CharWidth, ShowEncodings, AlignComments, Text);
    if (word.isEmpty())
        return false;
    // The column was already checked by GetToolTipWordAt, so INT_MAX lets the position test in
    // ShowSymbolToolTip pass.
    return ShowSymbolToolTip(INT_MAX, word, ShowEncodings, kToolTipDelay);
}

bool CDisassemblyWindow::ShowCommentToolTip(QPoint Pos, int CharWidth, bool ShowEncodings, const QString &Text)
{
    const int j = int(Text.indexOf(QLatin1Char(';')));
    if (j < 0 || CharWidth <= 0)
        return false;
    const QString comment = Text.mid(j + 1);
    // Column of the first comment character counted from the line's start, before alignment: with
    // the semicolon at 20 and a lead of 80 pixels at width 8, 20 + 10 + 1 = 31. CommentColumn
    // turns it into the column to subtract, so a negative result means the mouse is left of the
    // comment.
    const int n = j + int(std::trunc(m_charWidth * (LeadChars(ShowEncodings) + 2))) / CharWidth + 1;
    const int column = Pos.x() / CharWidth - CommentColumn(n);
    if (column < 0)
        return false;
    const QString word = WordAt(comment, column);
    if (!word.isEmpty())
        (void)ShowSymbolToolTip(INT_MAX, word, ShowEncodings, kToolTipDelay);
    // Also true between words, where no tip is requested, because the position still belongs to
    // the comment.
    return true;
}

bool CDisassemblyWindow::ShowSymbolToolTip(int PosX, const QString &Word, bool ShowEncodings, int Delay)
{
    // The hook is asked first, so a word it accepts wins over a program symbol of the same name.
    if (g_registerToolTip && g_registerToolTip(Word, Delay))
        return true;
    const int lead = int(std::trunc(m_charWidth * (LeadChars(ShowEncodings) + 2)));
    if (PosX < lead + m_charWidth * MaxMnemonicLen())
        return false;
    CSymbol symbol = CExpression::EvaluateText(Word, CSrcLoc());
    // A symbol that is out of scope counts as not found, and the emptied symbol fails the next
    // test.
    if (symbol.GetLocationText(false) == QLatin1String("<outofscope>"))
        symbol = CSymbol();
    if (!symbol.IsNamed() && symbol.GetTypeText().isEmpty())
        return false;
    CToolTip *tip = CToolTip::_GetSingleton();
    tip->SetText(symbol.GetTooltipText(true));
    // Placed at the cursor's present position; PosX serves the test above and nothing else.
    tip->ShowAt(QCursor::pos(), Delay);
    return true;
}
