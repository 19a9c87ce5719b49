// CMainWindow: the View commands that take a symbol or a source text (View.Data, View.MemoryMap,
// View.Source, View.CallGraph, View.NextResult, View.PrevResult) and the symbol location parser
// they share with the memory window.
#include "ui/mainwindow/CommandChecks_p.h"
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/MemoryCommands.h"
#include "ui/mainwindow/SymbolLocation.h"
#include "ui/mainwindow/WindowList.h"

#include "debuginfo/ElfApi.h"
#include "debuginfo/MemMap.h"
#include "expression/Expression.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SrcLoc.h"
#include "script/GuiAction.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/trace/CallGraphWindow.h"
#include "ui/trace/MemoryUsageWindow.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

using CommandChecks::kInvalid;

// The target address of a location that lies in memory (or is a constant
// address); false for registers and for what has no address.
bool MemoryAddressOf(const ELF_SYM_LOC &Location, U64 *pAddress)
{
    switch (Location.kind) {
    case SYM_LOC_CONST:
        *pAddress = Location.value;
        return true;
    case SYM_LOC_MEM: case SYM_LOC_MEM_OFF: case SYM_LOC_DEREF_OFF:
    case SYM_LOC_MEM_SP_OFF: case SYM_LOC_MEM_BP_OFF: case SYM_LOC_MEM_CFA_OFF:
        *pAddress = U64(Location.address);
        return true;
    default:
        return false;
    }
}

bool IsRegisterLocation(const ELF_SYM_LOC &Location)
{
    return Location.kind == SYM_LOC_REG || Location.kind == SYM_LOC_REG_OFF;
}

// A size the location did not give comes from the command's second argument, in hexadecimal.
U32 SizeOrGiven(U32 Size, const QString &Given)
{
    if (Size != 0)
        return Size;
    bool ok = false;
    const U64 given = U64(Util::ParseInt(Given, 16, &ok));
    return ok ? U32(given) : 0;
}

// The function a View.CallGraph text names: an expression that is a
// function, the function of a source location, or the innermost function
// containing an address. 0 when there is none.
ELF_SYM_HANDLE FindNamedFunction(const QString &Text)
{
    // The evaluations may read the target: they run outside the database lock.
    const CSymbol result = CExpression::EvaluateText(Text);
    // A variable is no function: the call graph has nothing to show for it.
    if (result.Handle && ElfApi::IsFuncSym(result.Handle))
        return result.Handle;
    const CSrcLoc location = CSrcLoc::FromString(Text, true);
    if (location.IsValid()) {
        const QSymList funcs = ElfApi::FilterSymsByType(ElfApi::GetFuncsAtSrcLoc(location), ElfApi::FUNC_KIND_COUNT,
                                                        ElfApi::FUNC_KINDS);
        if (!funcs.isEmpty())
            return funcs.first();
    }
    const CAddrRange range = ElfApi::GetAddrFromText(Text);
    return range.Start != 0 ? ElfApi::GetFuncAtAddr(range.Start, false) : 0;
}

} // namespace

bool CMainWindow::ParseSymLoc(const QString &Text, ELF_SYM_LOC &Location, U32 &Size)
{
    const SymLoc::RegisterLookup registers = [](const QString &name) {
        CRegisterWindow *window = CRegisterWindow::GetInstance();
        return window ? window->GetVexloRegIdx(name) : -1;
    };
    return SymLoc::Parse(Text, registers, SymLoc::ResolveInCurrentFrame, &Location, &Size);
}

bool CMainWindow::ParseViewArgs(int Id, QString &Text, ELF_SYM_LOC &Location, U32 &Size)
{
    const QStringList args = GuiAction::GetArgs(Id);
    Text = args.value(0);
    if (Text.isEmpty())
        return false;
    (void)ParseSymLoc(Text, Location, Size);   // the location's kind tells what was found
    Size = SizeOrGiven(Size, args.value(1));
    return true;
}

void CMainWindow::OnActionViewDataTriggered()
{
    const int id = ACTION_VIEW_DATA;
    QString text;
    ELF_SYM_LOC loc {};
    U32 size = 0;
    if (!ParseViewArgs(id, text, loc, size))
        return;
    U64 address = 0;
    if (MemoryAddressOf(loc, &address)) {
        GuiAction::SetArgs(ACTION_VIEW_MEMORY, Util::FormatHex(address, 0, true),
                           size ? Util::FormatHex(size, 0, true) : QString());
        OnActionViewMemoryTriggered();
    } else if (IsRegisterLocation(loc)) {
        CRegisterWindow *registers = CRegisterWindow::GetInstance();
        const QStringList names = registers ? registers->GetRegNames(int(loc.reg), true) : QStringList();
        const QModelIndex index = names.isEmpty() ? QModelIndex() : registers->GetModelIndex(names.first(), Qt::CaseSensitive);
        if (!index.isValid()) {
            GuiAction::SetError(id, kInvalid, Util::QuoteIfNeeded(text));
            return;
        }
        activateWindow();
        m_windowList->RaiseWindow(registers);
        registers->ScrollToItem(index, 0);
        registers->SetCurrentItem(index);
    } else {
        GuiAction::SetError(id, kInvalid, Util::QuoteIfNeeded(text));
        return;
    }
    GuiAction::SetArgs(id, text);
}

void CMainWindow::OnActionViewMemoryMapTriggered()
{
    const int id = ACTION_VIEW_MEMORY_MAP;
    QString text;
    ELF_SYM_LOC loc {};
    U32 size = 0;
    if (!ParseViewArgs(id, text, loc, size))
        return;
    U64 address = 0;
    if (!MemoryAddressOf(loc, &address)) {
        // A register has no place in the memory map.
        GuiAction::SetError(id, kInvalid, IsRegisterLocation(loc) ? text : Util::QuoteIfNeeded(text));
        return;
    }
    auto *usage = qobject_cast<CMemoryUsageWindow *>(GetToolWindow(TOOL_WINDOW_MEMORY_USAGE));
    if (!usage) {
        ReportNotSupported(id);
        return;
    }
    activateWindow();
    m_windowList->RaiseWindow(usage);
    // A window shown just now gets its size before the frame is fitted to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Four sizes on either side of the location, from 0 when that reaches below it.
    usage->ShowRegion(address, size);
    // Symbols first, then sections, then memory segments.
    usage->SelectRegion(REGION_ALL, address);
    GuiAction::SetArgs(id, text);
}

void CMainWindow::OnActionViewCallGraphTriggered()
{
    const int id = ACTION_VIEW_CALL_GRAPH;
    if (!GuiAction::CheckParamCount(id, 1))
        return;
    const QString text = GuiAction::GetArg(id);
    const ELF_SYM_HANDLE func = FindNamedFunction(text);
    if (!func) {
        GuiAction::SetError(id, kInvalid);
        return;
    }
    const QString name = ElfApi::GetSymName(func, ElfApi::SYM_NAME_SCOPED_AMBIGUOUS);
    auto *graph = qobject_cast<CCallGraphWindow *>(GetToolWindow(TOOL_WINDOW_CALL_GRAPH));
    if (!graph) {
        ReportNotSupported(id);
        return;
    }
    activateWindow();
    m_windowList->RaiseWindow(graph);
    // A graph never shown before is built now, so that the search finds its function.
    if (graph->IsEmpty())
        graph->Init();
    graph->ShowFunc(name);
    GuiAction::SetArgs(id, text);
}

void CMainWindow::OnActionViewSourceTriggered()
{
    const int id = ACTION_VIEW_SOURCE;
    // More than one argument: the read sets "wrong parameter count", the
    // empty text finds no location and the message below takes its place.
    const QString text = GuiAction::GetArg(id);
    const CSrcLoc loc = CSrcLoc::FromString(text, true);
    CSourceWindow *source = GetSourceWindow();
    if (!loc.IsValid() || !source) {
        GuiAction::SetError(id, QStringLiteral("no source info"), Util::QuoteIfNeeded(text));
        return;
    }
    activateWindow();
    source->SelectLocation(loc, true);
    GuiAction::SetArgs(id, text);
}

// What the next and previous result should show is open; the commands are
// accepted when they come without arguments.
void CMainWindow::OnActionViewNextResultTriggered()
{
    (void)GuiAction::CheckParamCount(ACTION_VIEW_NEXT_RESULT, 0);
}

void CMainWindow::OnActionViewPrevResultTriggered()
{
    (void)GuiAction::CheckParamCount(ACTION_VIEW_PREV_RESULT, 0);
}
