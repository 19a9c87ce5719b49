// CSourceWindow: tooltips over the editor: values of the expression under the mouse or of the selection.
#include "ui/code/SourceWindow.h"

#include "ui/code/DisassemblyWindow.h"
#include "ui/code/SourceEditorPrefs_p.h"

#include "debuginfo/ElfApi.h"
#include "expression/Expression.h"
#include "ui/framework/ToolTip.h"

#include <QApplication>
#include <QCursor>

namespace {

// Puts up the tooltip for the code the mouse rests on. ShowTooltipDelayed arms a timer, and
// OnTooltipDelayTimerTimeout then takes the selected text if there is one, else the word under the
// pointer. ShowSymbolTooltip evaluates that text in the scope of its source line, while rows that
// are not source go on to ShowInstTooltip. They share one CToolTip, so a lookup that finds nothing
// hides it.
constexpr int kTooltipDelay = 200;
constexpr int kTooltipFollowDelay = 50;
constexpr int kPressTolerance = 5;
constexpr int kSelectionMargin = 8;
constexpr int kTextMargin = 2;

// The function a source line belongs to (innermost first); 0 outside any.
ELF_SYM_HANDLE FuncOfLine(const CSrcLoc &loc)
{
    // Entries of other kinds are passed over; a line with only those yields 0 and is evaluated
    // without switching the scope function.
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncsAtSrcLoc(loc))
        if (ElfApi::GetSymType(f) == ElfApi::FUNC_KINDS[0])
            return f;
    return 0;
}

// Evaluates the text with the locals of the line's function: the program
// database's local table follows one scope function, which is put back after.
CSymbol EvaluateAtLine(const QString &text, const CSrcLoc &scope)
{
    const ELF_SYM_HANDLE func = scope.Line > 0 ? FuncOfLine(scope) : 0;
    if (!func)
        return CExpression::EvaluateText(text, scope);
    // Both are kept because the restore goes by address, while the function tells whether a scope
    // was set at all.
    const ELF_SYM_HANDLE previous = ElfApi::GetScopeFunc();
    const U32 previousAddr = ElfApi::GetScopeAddr();
    // The line's own code picks, of locals of one name in several blocks,
    // the one its block declares.
    const I64 lineAddr = ElfApi::GetFirstAddrAtSrcLoc(scope);
    // The address is checked as a signed 64-bit value before it is narrowed. If the line has no
    // code, or its first code lies in another function, the start of func serves instead.
    const bool inFunc = lineAddr > 0 && ElfApi::GetFuncAtAddr(U32(lineAddr), false) == func;
    ElfApi::SetScopeFunc(inFunc ? U32(lineAddr) : U32(ElfApi::GetSymAddrRange(func).Start));
    CSymbol symbol = CExpression::EvaluateText(text, scope);
    ElfApi::SetScopeFunc(previous ? previousAddr : 0);
    return symbol;
}

} // namespace

void CSourceWindow::ShowTooltipDelayed(const QPoint &)
{
    CToolTip *tip = CToolTip::_GetSingleton();
    m_tooltipDelayTimer.setInterval(tip->isVisible() ? kTooltipFollowDelay : kTooltipDelay);
    // A pointer that hardly moved since the press belongs to a click, not to a rest.
    const QPoint pos = m_editor->GetCanvas()->mapFromGlobal(QCursor::pos());
    // The tolerance is a square, edges included: after a press at (100, 40), (105, 35) still stops
    // the timer and (106, 40) lets it start.
    if (std::abs(pos.x() - m_pressPos.x()) <= kPressTolerance && std::abs(pos.y() - m_pressPos.y()) <= kPressTolerance) {
        m_tooltipDelayTimer.stop();
        return;
    }
    if (QApplication::activeWindow())
        m_tooltipDelayTimer.start();
}

void CSourceWindow::HideTooltipWhenCursorOutsideEditor()
{
    CToolTip *tip = CToolTip::_GetSingleton();
    const QPoint anchor = tip->GetPos();
    // A position of (0, 0) counts as no tooltip placed.
    if (anchor == QPoint(0, 0))
        return;
    QWidget *canvas = m_editor->GetCanvas();
    if (!canvas->rect().contains(canvas->mapFromGlobal(anchor)))
        tip->Hide();
}

void CSourceWindow::OnTooltipDelayTimerTimeout()
{
    if (m_contextMenuOpen || !m_editor)
        return;
    QWidget *canvas = m_editor->GetCanvas();
    const QString selection = m_editor->GetSelectedText();
    const QPoint pos = canvas->mapFromGlobal(QCursor::pos());
    const int row = m_editor->GetRowAt(pos.y());
    const bool sourceRow = m_editor->GetLine(row).IsSource;
    // The pointer may have left the canvas during the delay.
    if (!canvas->rect().contains(pos))
        return;
    if (!selection.isEmpty()) {
        ShowSelectionTooltip(selection, pos, sourceRow);
        return;
    }
    ShowSymbolTooltip(m_editor->GetWordAt(pos, CSourceEditor::WORD_EXPRESSION, true), pos, sourceRow, true);
}

void CSourceWindow::ShowSelectionTooltip(const QString &Selection, QPoint Pos, bool SourceRow)
{
    if (Selection.isEmpty())
        return;
    const QRect area = m_editor->GetSelectionViewRect().adjusted(-kSelectionMargin, -kSelectionMargin,
                                                                 kSelectionMargin, kSelectionMargin);
    // No tooltip appears while a button is held, as when dragging out a selection. With edges at x
    // 50 and 120, the margin accepts 42 to 128.
    if (QApplication::mouseButtons() == Qt::NoButton && area.contains(Pos))
        ShowSymbolTooltip(Selection, Pos, SourceRow, false);
    else
        CToolTip::_GetSingleton()->Hide();
}

void CSourceWindow::ShowSymbolTooltip(const QString &Text, QPoint Pos, bool SourceRow, bool DropOutOfScope)
{
    if (!SourceRow) {
        ShowInstTooltip(Pos);
        return;
    }
    CSrcLoc scope;
    // (0, 0) means no position here, so scope stays default-constructed.
    if (Pos != QPoint(0, 0)) {
        const int row = m_editor->GetRowAt(Pos.y());
        const QPoint textPos = m_editor->GetTextPosAt(Pos);
        scope = CSrcLoc(m_editor->GetFileNo(), m_editor->GetLine(row).Line, std::max(0, textPos.x()));
    }
    CToolTip *tip = CToolTip::_GetSingleton();
    CSymbol symbol = Text.trimmed().isEmpty() ? CSymbol() : EvaluateAtLine(Text, scope);
    // Only hovered words are dropped this way; an explicit selection still shows its out-of-scope
    // symbol.
    if (DropOutOfScope && symbol.GetLocationText(false) == QLatin1String("<outofscope>"))
        symbol = CSymbol();
    // A nameless result that has a type is still shown.
    if (!symbol.IsNamed() && symbol.GetTypeText().isEmpty()) {
        tip->Hide();
        return;
    }
    tip->SetText(symbol.GetTooltipText(false));
    tip->ShowAt(QCursor::pos(), 0);
}

void CSourceWindow::ShowInstTooltip(QPoint Pos)
{
    const int row = m_editor->GetRowAt(Pos.y());
    // Converts the canvas x to one relative to the instruction text: visible left 0, text left 40,
    // indent 2, character width 8 and Pos.x 100 give 0 - 40 + 2 - 16 + 100 = 46.
    const int x = m_editor->GetVisibleRect().left() - m_editor->GetTextLeft() + kTextMargin
                  - m_editor->GetInstIndent(row) * m_editor->GetCharWidth() + Pos.x();
    const QString word = m_editor->GetWordAt(Pos, CSourceEditor::WORD_IDENTIFIER, true);
    CDisassemblyWindow *disassembly = CDisassemblyWindow::Existing();
    if (!disassembly || !disassembly->ShowSymbolToolTip(x, word, SourceEditorPrefs::ShowEncodingsAsm(), 0))
        CToolTip::_GetSingleton()->Hide();
}
