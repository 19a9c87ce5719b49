// CSourceWindow: the PC and call-site marks, the side-bar markers, device events and the settings hooks.
#include "ui/code/SourceWindow.h"

#include "ui/code/BreakpointMarks.h"
#include "ui/code/SourceCodeInfo.h"

#include "core/CallStack.h"
#include "core/ShownFrame.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"

#include <QEventLoop>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Keeps the marks of the source view in step with the target: the PC line, the lines of the
// calling frames and the side-bar icon of each visible row. Update passes a new address through
// m_pcAddr and SetPcLoc, which marks the line in the active tab or opens or switches to its tab
// with two pending flags set. HighlightCallSites and then HighlightPcLine colour the editor, while
// UpdateSidebar has SidebarMarkerOfRow choose the icons. The device events clear or redraw these
// marks as the target runs, stops or disconnects. The rest applies font, colour and preference
// changes and keeps the counter setting as text.
bool SameLine(const CSrcLoc &a, const CSrcLoc &b)
{
    return a.File == b.File && a.Line == b.Line;
}

} // namespace

bool CSourceWindow::IsTargetHalted()
{
    // No device counts as not halted, so callers need no null check of their own.
    const CDevice *device = DEVEVENT_GetDevice();
    return device && device->IsConnected() && device->IsHalted();
}

// --- The PC ----------------------------------------------------------------------------

void CSourceWindow::Update(U32 NewPC)
{
    // The address is stored before SetPcLoc runs, because GetPcTextPos, EnsurePcVisible and
    // HighlightPcLine all read m_pcAddr.
    m_pcAddr = NewPC;
    m_editor->SetPCAddr(NewPC);
    const SOURCE_CODE_INFO &info = SourceCodeInfo::Get();
    // A stop shown at an inlined call marks the call's line, in the caller,
    // as the call stack's innermost frame shows it.
    CDevice *device = DEVEVENT_GetDevice();
    // The inline skip belongs to the device's own PC; for another address it is 0 and the plain
    // lookup is used.
    const U32 skip = device && U32(device->GetPC()) == NewPC ? device->GetInlineSkip() : 0;
    // An address without source gives an invalid location, which makes SetPcLoc drop the old PC
    // mark instead of leaving it on a line the target has left.
    const CSrcLoc loc = !info.HasSrcLocAt(NewPC) ? CSrcLoc()
                      : skip > 0                ? ShownFrame::SrcLocAt(NewPC, skip)
                                                : info.LastSrcLocAt(NewPC);
    SetPcLoc(loc);
    // The header bar names the function the stop shows.
    if (loc.IsValid())
        SetHeaderBarSelection(ShownFrame::FuncAt(NewPC, skip));
}

void CSourceWindow::ClearPC()
{
    // Zeroed first: even for an invalid location SetPcLoc calls EnsurePcVisible, which looks up
    // the row of m_pcAddr and would scroll to the old stop.
    m_pcAddr = 0;
    SetPcLoc(CSrcLoc());
}

// Takes one of three ways. An invalid location removes the PC mark; a line in the active tab is
// marked and brought into view at once; a line in a closed or background file only sets the
// pending flags and brings its tab up.
void CSourceWindow::SetPcLoc(const CSrcLoc &Loc)
{
    if (!m_editor)
        return;
    // The column is dropped because the PC mark belongs to a whole line; SameLine compares no
    // column either.
    m_pcLoc = CSrcLoc(Loc.File, Loc.Line, 0);
    m_editor->SetPCLoc(m_pcLoc);
    if (!m_pcLoc.IsValid()) {
        m_editor->ClearHighlights(QColor());
        EnsurePcVisible(true);
        // The callers may have source even when the PC has none, so their lines are still marked
        // here.
        HighlightCallSites();
        UpdateSidebar();
        m_editor->GetCanvas()->update();
        return;
    }
    const QString path = FilePathOfLoc(m_pcLoc);
    const int tab = GetTabNumber(path);
    NotifyDocOutOfDate(m_pcLoc.File);
    m_editor->SetCursorPlacedByPC(true);
    if (tab == -1) {
        m_scrollToPcPending = true;
        m_cursorToPcPending = true;
        Open(path, false, -1, QPoint(0, 0));
    } else if (GetTabFile(tab).Key == m_activeKey) {
        EnsurePcVisible(true);
        // The cursor moves only at a real stop. While the target runs or is not connected, the
        // line is brought into view and the cursor stays where the user left it.
        if (IsTargetHalted())
            m_editor->SetCursorTextPos(GetPcTextPos());
        // The old marks are cleared before the two highlight calls, which then draw the new ones;
        // the PC line is drawn last, as in Repaint and SetActive.
        m_editor->ClearHighlights(QColor());
        HighlightCallSites();
        HighlightPcLine();
        UpdateSidebar();
        if (m_autoExpandPcLine)
            ExpandPcLine();
    } else {
        // The flags must stand before the tab changes: setCurrentIndex emits currentChanged before
        // it returns, so whatever reacts to it runs inside this call.
        m_scrollToPcPending = true;
        m_cursorToPcPending = true;
        m_tabWidget->setCurrentIndex(tab);
    }
    if (HasFocus())
        m_editor->setFocus();
    // Stepping moves the PC line: the two rows are repainted, not the page.
    m_editor->UpdateChangedRows();
}

QPoint CSourceWindow::GetPcTextPos()
{
    const QPoint pos = m_editor->GetTextPosOfAddr(m_pcAddr);
    // A position of (0, 0) is read as "this address has no row", and the source line is used
    // instead. ScrollToPc and EnsurePcVisible test for the same value.
    return pos != QPoint(0, 0) ? pos : m_editor->GetTextPosOfSrcLoc(m_pcLoc);
}

void CSourceWindow::ViewPC()
{
    SelectLocation(m_pcLoc, true);
}

void CSourceWindow::SelectPcLine()
{
    // Looks the line up again from the address, so the result can differ from ViewPC: at a stop in
    // an inlined body m_pcLoc may be the caller's line. m_pcLoc serves only when the address has
    // no source.
    CSrcLoc loc = SourceCodeInfo::Get().FirstSrcLocAt(m_pcAddr);
    if (!loc.IsValid())
        loc = m_pcLoc;
    if (!loc.IsValid())
        return;
    SelectLocation(loc, true);
}

void CSourceWindow::OnActionViewPCTriggered()
{
    (void)GuiAction::Trigger(ACTION_VIEW_PC_LINE);
}

void CSourceWindow::ExpandPcLine()
{
    const int row = m_editor->GetRowOfLine(m_pcLoc.Line);
    // A line that is already expanded is left alone, so repeated stops on it send no further
    // request.
    if (!m_editor->GetLine(row).Expanded)
        m_editor->RequestLineExpansion(m_pcLoc);
}

// --- Highlights ------------------------------------------------------------------------

void CSourceWindow::ClearHighlights(const QColor &Color)
{
    m_editor->ClearHighlights(Color);
}

void CSourceWindow::HighlightPcLine()
{
    // Both colours are cleared, as the window may have changed between active and inactive since
    // the last drawing. This comes before the halt test, so that a running target loses the mark.
    m_editor->ClearHighlights(GetColor(COLOR_PC_ACTIVE));
    m_editor->ClearHighlights(GetColor(COLOR_PC_INACTIVE));
    if (!IsTargetHalted())
        return;
    const QColor color = GetPCRowColor(IsActive());
    // When the document shown is not the PC's file nothing is coloured, not even the row of the
    // address.
    if (m_pcLoc.IsValid() && m_pcLoc.File == GetActiveFile().FileNo) {
        m_editor->HighlightSrcLine(m_pcLoc, color);
        m_editor->HighlightAddr(m_pcAddr, color);
    }
}

QList<CSourceWindow::CALL_SITE> CSourceWindow::GetCallSites() const
{
    // A caller frame's PC is its call instruction once the program is
    // analysed; its line is the one the frame reports, which also resolves
    // the callers of inlined bodies (they share one PC) and, before the
    // analysis, looks the return address up less one.
    QList<CALL_SITE> sites;
    const CCallStack *stack = CCallStack::_GetSingleton();
    // Frame 0 is the stop itself and is marked as the PC, so the callers start at 1 and Frame(i -
    // 1), the called frame, exists for each of them. Three frames give at most two sites; a single
    // frame gives none.
    for (int i = 1; i < stack->FrameCount(); ++i) {
        const CCallFrame &frame = stack->Frame(i);
        if (!frame.IsPCValid())
            continue;
        sites.append(CALL_SITE{U32(frame.PC()), frame.GetSrcLoc(&stack->Frame(i - 1))});
    }
    return sites;
}

void CSourceWindow::HighlightCallSites()
{
    m_editor->ClearHighlights(GetColor(COLOR_CALL_SITE_ACTIVE));
    m_editor->ClearHighlights(GetColor(COLOR_CALL_SITE_INACTIVE));
    if (!IsTargetHalted())
        return;
    const QColor color = GetCallSiteRowColor(IsActive());
    const U32 file = GetActiveFile().FileNo;
    for (const CALL_SITE &site : GetCallSites()) {
        // The test guards the source line only. The address is passed on for each site, even one
        // in another file or without a valid location.
        if (site.Loc.IsValid() && site.Loc.File == file)
            m_editor->HighlightSrcLine(site.Loc, color);
        m_editor->HighlightAddr(site.Addr, color);
    }
}

// Rebuilds the marks from m_pcLoc, m_pcAddr and the call stack without changing any of them, so it
// can be called whenever the drawing may be stale.
void CSourceWindow::Repaint()
{
    m_editor->ClearHighlights(QColor());
    UpdateSidebar();
    HighlightCallSites();
    HighlightPcLine();
    m_editor->GetCanvas()->update();
}

void CSourceWindow::OnCallStackUnwinded()
{
    // The call sites are known only once the stack is unwound after a halt.
    if (!IsTargetHalted())
        return;
    HighlightCallSites();
    HighlightPcLine();
    UpdateSidebar();
    m_editor->UpdateChangedRows();
}

void CSourceWindow::SetActive(bool Active)
{
    if (Active != IsActive())
        CWindow::SetActive(Active);
    if (!m_editor)
        return;
    // The side bar's own flag is compared, because IsActive() may already hold the new value after
    // the base class call above. It has to be read before the side bar is told of the change
    // below.
    const bool changed = m_sideBar->IsActive() != Active;
    HighlightCallSites();
    HighlightPcLine();
    // The main window confirms the active code window at every halt: the
    // page is repainted only when the activity (and with it the colours
    // and icons) changed.
    if (!changed) {
        m_editor->UpdateChangedRows();
        return;
    }
    m_sideBar->SetActive(Active);
    m_sideBar->LoadIcons();
    // Freshly loaded icons have to be scaled again, to 5 less than the row height: rows of 18 give
    // icons of 13.
    m_sideBar->ScaleIcons(m_sideBar->GetRowHeight() - 5);
    m_sideBar->update();
    m_editor->GetCanvas()->update();
}

// --- Side-bar markers ------------------------------------------------------------------

int CSourceWindow::SidebarMarkerOfRow(int row, bool halted, bool modified, const QList<CALL_SITE> &callSites)
{
    // Works in two steps: the branches gather the breakpoint state, the PC and the call site for
    // the kind of row, then the chain of returns picks the icon, the first match winning.
    const CSourceLine &r = m_editor->GetLine(row);
    // UpdateSidebar asks for as many rows as fit the canvas, whether or not the document has that
    // many.
    if (r.Start < 0)
        return SIDEBAR_MARKER_NONE;
    IBreakpointMarks &marks = GetBreakpointMarks();
    const U32 file = m_editor->GetFileNo();
    const I64 addr = m_editor->GetRowAddr(row);
    int bp = BP_STATE_OFF;
    bool derived = false;
    bool recorded = false;
    bool atCallSite = false;
    bool atPC = false;
    const CSrcLoc loc(file, r.Line, 0);
    const bool pcHere = m_pcLoc.IsValid() && SameLine(m_pcLoc, loc);
    // Instruction rows are matched by address, source rows by file and line.
    if (!r.IsSource && addr >= 0) {
        bp = marks.GetBPState(U32(addr));
        derived = marks.IsDerivedBP(U32(addr));
        for (const CALL_SITE &site : callSites)
            atCallSite = atCallSite || site.Addr == U32(addr);
        // An instruction row closer than 2 to its owner gets no arrow even at the PC; the source
        // row takes it when its address is the PC.
        atPC = r.OwnerDistance >= 2 && U32(addr) == m_pcAddr;
    } else if (r.IsSource && addr >= 0 && m_editor->HasOwnCode(row)) {
        for (const CALL_SITE &site : callSites)
            atCallSite = atCallSite || SameLine(site.Loc, loc);
        // An expanded line shows the call on its instruction row.
        if (r.Expanded && r.InstRows > 1)
            atCallSite = atCallSite && SourceCodeInfo::Get().IsStmtStart(m_pcAddr);
        recorded = marks.IsSrcBPRecorded(loc);
        bp = marks.GetBPStateOnSrc(loc);
        // An unknown state counts as on, so that the breakpoint stays visible in the side bar.
        if (bp == BP_STATE_UNKNOWN)
            bp = BP_STATE_ON;
        // The arrow of an expanded line stands on its instruction row unless
        // the PC is the line's first address.
        atPC = (!r.Expanded || addr == I64(m_pcAddr)) && pcHere;
    } else if (r.IsSource && (modified || pcHere)) {
        // Also the PC's line when its code is shared with the next line
        // (optimised code): the highlighted PC line always has its arrow.
        for (const CALL_SITE &site : callSites)
            atCallSite = atCallSite || SameLine(site.Loc, loc);
        bp = marks.GetBPStateOnSrc(loc);
        if (bp == BP_STATE_UNKNOWN)
            bp = BP_STATE_ON;
        atPC = pcHere;
    } else {
        return SIDEBAR_MARKER_NONE;
    }
    const bool on = bp == BP_STATE_ON;
    const bool disabled = bp == BP_STATE_DISABLED;
    // The order is the rule: on beats disabled, disabled beats merely recorded, and within each
    // the PC beats a call site, which beats the derived look. In a recursive call one line can be
    // both PC and call site; with an enabled breakpoint it shows SIDEBAR_MARKER_BP_PC.
    if (on && halted && atPC)
        return SIDEBAR_MARKER_BP_PC;
    if (on && halted && atCallSite)
        return SIDEBAR_MARKER_BP_CALL_SITE;
    if (on && derived)
        return SIDEBAR_MARKER_BP_DERIVED;
    if (on)
        return SIDEBAR_MARKER_BP;
    if (disabled && halted && atPC)
        return SIDEBAR_MARKER_BP_DISABLED_PC;
    if (disabled && halted && atCallSite)
        return SIDEBAR_MARKER_BP_DISABLED_CALL_SITE;
    if (disabled && derived)
        return SIDEBAR_MARKER_BP_DERIVED_DISABLED;
    if (disabled)
        return SIDEBAR_MARKER_BP_DISABLED;
    // Reached only when the breakpoint is neither on nor disabled. A recorded one borrows the
    // icons of an enabled breakpoint at the PC or a call site, and the derived icon elsewhere.
    if (recorded && halted && atPC)
        return SIDEBAR_MARKER_BP_PC;
    if (recorded && halted && atCallSite)
        return SIDEBAR_MARKER_BP_CALL_SITE;
    if (recorded)
        return SIDEBAR_MARKER_BP_DERIVED;
    if (halted && atPC)
        return SIDEBAR_MARKER_PC;
    if (halted && atCallSite)
        return SIDEBAR_MARKER_CALL_SITE;
    // In a modified document only the plain code marker is withheld; breakpoints, the PC and call
    // sites have already been dealt with above.
    if (modified)
        return SIDEBAR_MARKER_NONE;
    return SIDEBAR_MARKER_CODE;
}

void CSourceWindow::UpdateSidebar()
{
    if (!m_editor)
        return;
    const CDevice *device = DEVEVENT_GetDevice();
    const bool halted = device && device->IsHalted();
    const bool modified = IsDocumentModified(m_activeKey);
    const int height = m_editor->GetCanvas()->height();
    const int h = m_editor->GetLineHeight();
    // A partly visible last row counts as well: a height of 100 with lines of 18 gives 5 + 1 = 6
    // rows, a height of 90 exactly 5.
    const int visible = height < 0 ? 0 : height / h + (height % h ? 1 : 0);
    const int top = m_vBar->value();
    // Collected once and handed to each row, as walking the call stack per row would give the same
    // list. While the target runs the list is empty.
    const QList<CALL_SITE> callSites = halted ? GetCallSites() : QList<CALL_SITE>();
    QList<int> rows;
    QList<int> markers;
    rows.reserve(visible);
    markers.reserve(visible);
    // Each row asks the program database two or three times (its address,
    // whether it has code of its own, its breakpoints' addresses): all of
    // them in one hold of the lock, not one wait each behind a worker's step.
    SourceCodeInfo::Get().RunBatch([&] {
        for (int i = 0; i < visible; ++i) {
            rows << i;
            // The side bar counts from the top of the canvas, the editor from the start of the
            // document: with top at 40, side-bar row 3 takes the marker of editor row 43.
            markers << SidebarMarkerOfRow(top + i, halted, modified, callSites);
        }
        m_sideBar->SetMarkers(rows, markers);
        UpdateCounterRanges();
    });
}

void CSourceWindow::OnVerticalScrollbarValueChanged(int)
{
    // Markers are kept per visible row, not per document row, so each scroll step has to work them
    // out again.
    UpdateSidebar();
}

// --- Program entry point -----------------------------------------------------------------

void CSourceWindow::ShowProgramEntryPoint()
{
    ELF_SYM_HANDLE entry = 0;
    // The loaded check and the fetch share one hold of the lock, so the program cannot go away
    // between them. Without a program the handle stays 0 and nothing is shown.
    ElfApi::RunLocked([&entry] {
        if (ElfApi::IsProgramLoaded())
            entry = ELF_GetEntryFuncSym();
    });
    if (!entry)
        return;
    const CSrcLoc loc = ElfApi::GetSymDeclSrcLoc(entry);
    if (!loc.IsValid())
        return;
    SelectTextIn(FilePathOfLoc(loc), loc.Line, loc.Column, 0);
    // Handles waiting events for at most 10 ms; user input stays queued, so no click or key acts
    // in the middle of this call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}

// --- Device events ---------------------------------------------------------------------

void CSourceWindow::OnDeviceDisconnectDone()
{
    CWindow::OnDeviceDisconnectDone();
    SetPcLoc(CSrcLoc());
    m_editor->ClearHighlights(QColor());
    UpdateSidebar();
    UpdateActions();
}

void CSourceWindow::OnDeviceResumeDone(int Mode)
{
    CWindow::OnDeviceResumeDone(Mode);
    m_editor->ClearSelection();
    m_editor->ClearHighlights(QColor());
    // SetPcLoc is bypassed on purpose: for an invalid location it scrolls to the row of m_pcAddr,
    // which still holds the last stop, and repaints the whole page. Resuming should leave the view
    // where it is.
    m_pcLoc = CSrcLoc();
    m_editor->SetPCLoc(m_pcLoc);
    UpdateSidebar();
    m_editor->UpdateChangedRows();
}

void CSourceWindow::OnDeviceHaltDone(U32 NewPC, int HaltReason)
{
    // Only a stop with source goes on to the base class. Otherwise the old PC line is removed and
    // the current document stays in view.
    if (SourceCodeInfo::Get().HasSrcLocAt(NewPC)) {
        CWindow::OnDeviceHaltDone(NewPC, HaltReason);
        return;
    }
    m_pcLoc = CSrcLoc();
    m_editor->SetPCLoc(m_pcLoc);
    m_editor->ClearHighlights(QColor());
    UpdateSidebar();
    m_editor->GetCanvas()->update();
}

void CSourceWindow::OnDeviceResetDone(U32 NewPC, int ResetMode)
{
    m_sideBar->update();
    CWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CSourceWindow::OnDeviceStartInstTraceDone()
{
    // The timer runs until OnDeviceStopInstTraceDone stops it.
    m_sideBar->UpdateTimer().start();
}

void CSourceWindow::OnDeviceStopInstTraceDone()
{
    m_sideBar->UpdateTimer().stop();
}

void CSourceWindow::OnDeviceBPStateChanged()
{
    UpdateSidebar();
}

// --- Fonts, colours, preferences -------------------------------------------------------------

void CSourceWindow::SetFont(int FontID, QFont &Font)
{
    if (FontID != FONT_SRC_CODE)
        return;
    // Sizes below 6 points ask for antialiasing: 5 does, 6 does not. Qt reports -1 for a font
    // sized in pixels, which therefore takes the first choice. The strategy is set on the caller's
    // own font object.
    Font.setStyleStrategy(Font.pointSize() < 6 ? QFont::PreferAntialias : QFont::PreferDefault);
    const QFont font = CSourceEditor::MakeCodeFont(Font);
    if (m_editor) {
        m_editor->GetCanvas()->setFont(font);
        m_editor->setFont(font);
        m_editor->OnFontChanged(font);
    }
    m_sideBar->setFont(font);
    m_lineHeaderBarTop->show();
    m_lineHeaderBarBottom->show();
    ::SetFont(FONT_SRC_CODE, Font, false);
    // Comes last because it reads the line height from the editor, which must have the new font by
    // then.
    OnFontChanged();
}

void CSourceWindow::OnFontChanged()
{
    // The side bar's rows must be as high as the editor's lines, or the markers drift away from
    // their lines; 1 is the lower limit.
    m_sideBar->SetRowHeight(std::max(1, m_editor->GetLineHeight()));
    // The height of the first tab leaves room for the tab bar alone. With no tabs there is nothing
    // to measure and the widget folds to 0.
    m_tabWidget->setFixedHeight(m_tabWidget->count() > 0 ? m_tabWidget->tabBar()->tabRect(0).height() : 0);
    AdjustHeaderBarLeftMargin();
    UpdateSidebar();
}

// Neither parameter is read: a change of any colour reloads the icons and repaints both the side
// bar and the page.
void CSourceWindow::SetColor(int, QColor &)
{
    m_sideBar->LoadIcons();
    m_sideBar->ScaleIcons(m_sideBar->GetRowHeight() - 5);
    m_sideBar->update();
    m_editor->ClearColorRanges();
    m_editor->GetCanvas()->update();
}

void CSourceWindow::SetPreference(int VarID, int Value)
{
    // A variable may have no value cell, and then nothing is stored. Cases that do not call this
    // leave the stored value untouched and only act on the new one.
    const auto store = [VarID](int value) {
        if (I32 *cell = SysVars[VarID].Value)
            *cell = value;
    };
    switch (VarID) {
    case PREF_SHOW_EXPANSION_BAR:
        store(Value ? 1 : 0);
        break;
    case PREF_SHOW_SIDEBAR_SRC:
        store(Value);
        m_sideBar->setVisible(Value != 0);
        break;
    case PREF_SHOW_SRC_CODE_PROFILE:
        m_sideBar->show();
        m_sideBar->SetCountersShown(Value != 0);
        m_sideBar->update();
        emit m_sideBar->StateChanged();
        UpdateCodeProfile();
        break;
    case PREF_INDENT_INLINE_ASSEMBLY:
        if (m_editor->GetRowCount() > 0) {
            // The scroll positions are handed over before SetDocument replaces the rows they refer
            // to.
            m_editor->SetSavedScrollPositions(m_hBar->value(), m_vBar->value());
            const SRC_FILE_INFO &active = GetActiveFile();
            if (active.TextLoaded)
                m_editor->SetDocument(active.PlainText, active.FilePath);
        }
        break;
    case PREF_LINE_NUMBER_FREQ:
        m_editor->SetLineNumbersShown(Value != 0);
        break;
    case PREF_LOCK_HEADER_BAR:
        store(Value);
        SetHeaderBarLocked(Value != 0);
        break;
    case PREF_TAB_SPACING:
        store(Value);
        m_editor->SetTabSpacing(Value);
        break;
    default:
        break;
    }
    m_editor->GetCanvas()->update();
}

// Gives text only while the counters are shown; hidden counters give an empty string.
// SetUserConfigStr also understands an explicit 0.
QString CSourceWindow::GetUserConfigStr()
{
    if (!*SysVars[PREF_SHOW_SRC_CODE_PROFILE].Value)
        return QString();
    return QStringLiteral("OpenWindow=") + Util::QuoteText(GetName()) + QStringLiteral(", ExecCountersShown=1");
}

void CSourceWindow::SetUserConfigStr(QString ConfigStr)
{
    const QString name = GetName();
    // The text may hold lines for several windows, so those without this window's name are
    // skipped. Each matching line is carried out in turn, and the last one decides.
    for (const QString &line : ConfigStr.split(QLatin1Char('\n'))) {
        if (!line.contains(name))
            continue;
        if (line.contains(QLatin1String("ExecCountersShown=1")))
            (void)GuiAction::Perform(ACTION_EDIT_PREFERENCE, QStringLiteral("PREF_SHOW_SRC_CODE_PROFILE"), 1, 0, 0);
        else if (line.contains(QLatin1String("ExecCountersShown=0")))
            (void)GuiAction::Perform(ACTION_EDIT_PREFERENCE, QStringLiteral("PREF_SHOW_SRC_CODE_PROFILE"), 0, 0, 0);
    }
}
