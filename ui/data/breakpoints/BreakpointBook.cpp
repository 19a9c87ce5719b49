// CBreakpointBook: line table, breakpoint changes, re-application and the halt-time services.
#include "BreakpointBook.h"

#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "debuginfo/ElfApiFrame.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "script/ConsoleModel.h"
#include "script/Project.h"

#include <algorithm>
#include <vector>

namespace {

DocModifiedProvider &DocModified()
{
    static DocModifiedProvider provider;
    return provider;
}

// A line with more addresses than the device list holds cannot be cleared as a line.
constexpr int kMaxLineAddrs = DEVICE_NUM_BPS;

bool SameLine(const CSrcLoc &a, const CSrcLoc &b)
{
    return a.File == b.File && a.Line == b.Line;
}

} // namespace

CBreakpointBook::CBreakpointBook(CDevice *device) : m_device(device), m_host(&m_noHost) {}

CBreakpointBook::~CBreakpointBook() = default;

CDevice *CBreakpointBook::Device() const
{
    return m_device ? m_device : DEVEVENT_GetDevice();
}

void CBreakpointBook::SetDocModifiedProvider(DocModifiedProvider provider)
{
    DocModified() = std::move(provider);
}

bool CBreakpointBook::IsDocumentModified(U32 fileIndex)
{
    const DocModifiedProvider &p = DocModified();
    return p ? p(fileIndex) : false;
}

// --- Line table ---------------------------------------------------------------------------

const CBreakpointBook::LINE_ENTRY *CBreakpointBook::FindLine(const CSrcLoc &loc) const
{
    for (const LINE_ENTRY &e : m_lines) {
        if (SameLine(e.Loc, loc))
            return &e;
    }
    return nullptr;
}

CBreakpointBook::LINE_ENTRY *CBreakpointBook::FindLine(const CSrcLoc &loc)
{
    for (LINE_ENTRY &e : m_lines) {
        if (SameLine(e.Loc, loc))
            return &e;
    }
    return nullptr;
}

bool CBreakpointBook::IsLineRecorded(const CSrcLoc &loc) const
{
    return loc.IsValid() && FindLine(loc) != nullptr;
}

CSrcLoc CBreakpointBook::ProgramLocOf(const CSrcLoc &loc) const
{
    const LINE_ENTRY *e = FindLine(loc);
    return e ? e->ProgramLoc : loc;
}

QList<U32> CBreakpointBook::GetBPAddrsAtSrcLoc(const CSrcLoc &loc) const
{
    if (!loc.IsValid())
        return {};
    const CSrcLoc program = ProgramLocOf(loc);
    QAddrList all = ElfApi::GetAddrsAtSrcLoc(program);
    all.erase(std::unique(all.begin(), all.end()), all.end());
    // Rows the compiler marks as no statement (scheduled code of optimised
    // builds) are no place to stop the line at, as gdb holds.
    QAddrList stmts;
    for (U32 a : all) {
        if (ElfApi::IsStmtOfLineAt(a, program))
            stmts.append(a);
    }
    const bool stmtsOnly = !stmts.isEmpty();
    if (stmtsOnly)
        all = stmts;
    if (all.size() <= 1)
        return SkipPrologues(all);
    // A statement of the line starts where the line table comes from another
    // line, or from another inlined copy of it (each copy stops, as in gdb).
    // Asked of this line: an address that other lines' rows share may start
    // one of those lines and still continue this one. Rows of the line that
    // are no statement are passed over: the statement after them starts it.
    const auto hasLineRow = [&](U32 at) {
        for (const CSrcLoc &p : ElfApi::GetSrcLocsAtAddr(at)) {
            if (p.File == program.File && p.Line == program.Line)
                return true;
        }
        return false;
    };
    QList<U32> out;
    for (U32 a : all) {
        const ELF_SYM_HANDLE block = ElfApi::GetFuncAtAddr(a, false);
        bool continues = false;
        I64 prev = ElfApi::GetPrevLineAddr(a);
        for (int n = 0; n < 256 && prev >= 0 && ElfApi::GetFuncAtAddr(U32(prev), false) == block; ++n) {
            if (!hasLineRow(U32(prev)))
                break;
            if (!stmtsOnly || ElfApi::IsStmtOfLineAt(U32(prev), program)) {
                continues = true;
                break;
            }
            prev = ElfApi::GetPrevLineAddr(U32(prev));
        }
        if (!continues)
            out.append(a);
    }
    // A line whose code only continues from inside itself still gets its
    // first address: a breakpoint set on it must land somewhere.
    if (out.isEmpty())
        out.append(all.first());
    return SkipPrologues(out);
}

QList<U32> CBreakpointBook::SkipPrologues(QList<U32> addrs)
{
    // A function on one line stops where the prologue has stored the
    // arguments (as gdb does), so the values shown at the stop are right.
    // The first line of a longer function keeps its entry: its prologue's
    // end belongs to the next line, which has a breakpoint of its own. Where
    // the variables' locations hold from the entry on, gdb skips nothing.
    for (U32 &a : addrs) {
        if (ElfApi::AreLocationsValidFromEntry(a))
            continue;
        const U32 body = ElfApi::SkipPrologue(a);
        if (body != a && ElfApi::GetSrcLocAtAddr(body).Line == ElfApi::GetSrcLocAtAddr(a).Line)
            a = body;
    }
    std::sort(addrs.begin(), addrs.end());
    addrs.erase(std::unique(addrs.begin(), addrs.end()), addrs.end());
    return addrs;
}

// --- Queries ------------------------------------------------------------------------------

BP CBreakpointBook::GetEntry(U32 addr) const
{
    CDevice *dev = Device();
    return dev ? dev->GetBPInfo(addr) : BP{};
}

int CBreakpointBook::GetBPState(I64 addr) const
{
    if (addr < 0 || addr > 0xFFFFFFFFll)
        return BP_STATE_UNKNOWN;
    return GetEntry(static_cast<U32>(addr)).state;
}

int CBreakpointBook::GetBPType(I64 addr) const
{
    if (addr < 0 || addr > 0xFFFFFFFFll)
        return BP_TYPE_ANY;
    const BP e = GetEntry(static_cast<U32>(addr));
    return e.state == BP_STATE_OFF ? BP_TYPE_ANY : e.type;
}

bool CBreakpointBook::IsBPStateAndType(I64 addr, int state, int type) const
{
    return GetBPState(addr) == state && GetBPType(addr) == type;
}

int CBreakpointBook::CommonOfLine(const CSrcLoc &loc, I32 BP::*field, int differ) const
{
    // A line without addresses asks the free entry of address 0.
    const QList<U32> addrs = GetBPAddrsAtSrcLoc(loc);
    const int candidate = GetEntry(addrs.isEmpty() ? 0 : addrs.first()).*field;
    for (U32 a : addrs) {
        if (GetEntry(a).*field != candidate)
            return differ;
    }
    return candidate;
}

int CBreakpointBook::GetBPStateOnSrc(const CSrcLoc &loc) const
{
    if (!IsLineRecorded(loc))
        return BP_STATE_OFF;
    if (!ElfApi::HasAddrAtSrcLoc(ProgramLocOf(loc)))
        return IsDocumentModified(loc.File) ? BP_STATE_ON : BP_STATE_OFF;
    return CommonOfLine(loc, &BP::state, BP_STATE_UNKNOWN);
}

int CBreakpointBook::GetBPTypeOnSrc(const CSrcLoc &loc) const
{
    if (!loc.IsValid() || !ElfApi::HasAddrAtSrcLoc(ProgramLocOf(loc)))
        return BP_TYPE_ANY;
    return CommonOfLine(loc, &BP::type, BP_TYPE_ANY);
}

CSrcLoc CBreakpointBook::FindCodeSrcLoc(const CSrcLoc &loc) const
{
    if (!loc.IsValid())
        return CSrcLoc();
    if (IsDocumentModified(loc.File) || ElfApi::HasAddrAtSrcLoc(loc))
        return loc;
    return ElfApi::GetNextCodeLine(loc);
}

CBreakpoint CBreakpointBook::GetBPProperties(U32 addr) const
{
    CBreakpoint bp = m_props.value(addr, CBreakpoint());
    const BP e = GetEntry(addr);
    bp.Addr = e.address;
    bp.Type = e.type;
    bp.State = e.state;
    bp.HitCount = e.hitCount;
    return bp;
}

bool CBreakpointBook::HasItemAtSrcLine(const CSrcLoc &loc) const
{
    for (const auto &row : m_rows) {
        if (row->IsSrcItem && SameLine(row->SrcLoc, loc))
            return true;
    }
    return false;
}

// --- Changes ------------------------------------------------------------------------------

void CBreakpointBook::WarmDisassembly(U32 addr) const
{
    if (!CodeAnalysis::IsKnownInst(addr))
        (void)CodeAnalysis::DisassembleFuncAt(addr);
}

int CBreakpointBook::SetBPState(I64 addr, int state, int type)
{
    CDevice *dev = Device();
    if (!dev || addr < 0 || addr > 0xFFFFFFFFll || state == BP_STATE_UNKNOWN)
        return -1;
    WarmDisassembly(static_cast<U32>(addr));
    if (dev->ScheduleSetBreakpoint(static_cast<U32>(addr), state, type) < 0)
        return -1;
    MarkPending({static_cast<U32>(addr)});
    return 0;
}

void CBreakpointBook::MarkPending(const QList<U32> &addrs)
{
    // Properties given before the set job ran (a script's Break.Edit right
    // after Break.SetOnSrc) stay until the device lists the address.
    for (U32 a : addrs)
        if (!m_pendingAddrs.contains(a))
            m_pendingAddrs.append(a);
}

int CBreakpointBook::SetBPStateOnSrc(const CSrcLoc &loc, int state, int type)
{
    CDevice *dev = Device();
    if (!dev || !loc.IsValid())
        return -1;
    const QList<U32> addrs = GetBPAddrsAtSrcLoc(loc);
    for (U32 a : addrs)
        WarmDisassembly(a);
    if (!FindLine(loc))
        m_lines.append(LINE_ENTRY{loc, loc});
    if (addrs.isEmpty()) {
        // Places nothing; its notice redraws the recorded line everywhere.
        return dev->ScheduleSetBreakpoint(0, BP_STATE_OFF, BP_TYPE_ANY) < 0 ? -1 : 0;
    }
    if (state == BP_STATE_UNKNOWN) {
        int rc = 0;
        for (U32 a : addrs) {
            if (dev->ScheduleSetBreakpoint(a, GetEntry(a).state, type) < 0)
                rc = -1;
        }
        return rc;
    }
    const std::vector<U32> list(addrs.begin(), addrs.end());
    const int rc = addrs.size() == 1 ? dev->ScheduleSetBreakpoint(addrs.first(), state, type)
                                     : dev->ScheduleSetBreakpoints(U32(list.size()), list.data(), state, type);
    if (rc < 0)
        return -1;
    MarkPending(addrs);
    return 0;
}

int CBreakpointBook::ClearBPOnSrc(const CSrcLoc &loc)
{
    CDevice *dev = Device();
    if (!dev || !loc.IsValid())
        return -1;
    const QList<U32> addrs = GetBPAddrsAtSrcLoc(loc);
    if (addrs.size() > kMaxLineAddrs)
        return -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (SameLine(m_lines[i].Loc, loc)) {
            m_lines.removeAt(i);
            break;
        }
    }
    if (addrs.isEmpty())
        return dev->ScheduleClearBreakpoint(0xFFFFFFFFu) < 0 ? -1 : 0;
    const std::vector<U32> list(addrs.begin(), addrs.end());
    return dev->ScheduleClearBreakpoints(U32(list.size()), list.data()) < 0 ? -1 : 0;
}

int CBreakpointBook::ClearAllBPs()
{
    m_lines.clear();
    m_pendingAddrs.clear();
    CDevice *dev = Device();
    return dev ? dev->ScheduleClearAllBreakpoints() : -1;
}

void CBreakpointBook::SetAllBPTypes(int type)
{
    const QList<BP_ITEM> rows = GetRows();
    for (const BP_ITEM &row : rows) {
        const BP_ITEM *found = FindBP(GetItemCommandText(row));
        if (!found)
            continue;
        if (found->IsSrcItem)
            (void)SetBPStateOnSrc(found->SrcLoc, found->State, type);
        else
            (void)SetBPState(found->Addr, found->State, type);
    }
}

void CBreakpointBook::SetStoredProps(U32 addr, const CBreakpoint &props)
{
    CBreakpoint stored;
    stored.Condition = props.Condition;
    stored.Actions = props.Actions;
    // A changed condition starts its change tracking afresh.
    const auto it = m_props.constFind(addr);
    if (it != m_props.constEnd() && it->Condition.Expression == props.Condition.Expression)
        stored.LastValue = it->LastValue;
    m_props.insert(addr, stored);
    if (CDevice *dev = Device())
        dev->SetBPConditional(addr, props.Condition.IsConditional());
}

void CBreakpointBook::SetBPActions(I64 addr, const CBreakpoint &props)
{
    if (addr < 0 || addr > 0xFFFFFFFFll)
        return;
    SetStoredProps(static_cast<U32>(addr), props);
    SyncItems();
}

void CBreakpointBook::SetBPActionsOnSrc(const CSrcLoc &loc, const CBreakpoint &props)
{
    if (!loc.IsValid())
        return;
    const QList<U32> addrs = GetBPAddrsAtSrcLoc(loc);
    for (U32 a : addrs)
        SetStoredProps(a, props);
    SyncItems();
}

void CBreakpointBook::ShiftBPsOnSrc(const CSrcLoc &edit, int delta)
{
    if (delta == 0 || !edit.IsValid())
        return;
    const U32 editLine = static_cast<U32>(edit.Line);
    for (LINE_ENTRY &e : m_lines) {
        if (e.Loc.File != edit.File || static_cast<U32>(e.Loc.Line) < editLine)
            continue;
        I64 moved = I64(e.Loc.Line) + delta;
        // Lines of a removed block end on the edit line, never above it.
        if (moved < I64(editLine))
            moved = editLine;
        e.Loc.Line = static_cast<I32>(moved);
    }
    SyncItems();
}

// --- Re-application -----------------------------------------------------------------------

void CBreakpointBook::ReapplySrcItem(const BP_ITEM &item)
{
    const CSrcLoc loc = FindCodeSrcLoc(item.SrcLoc);
    if (!loc.IsValid())
        return;
    const QString now = GetSrcLineText(loc);
    int state = item.State;
    if (!now.isEmpty() && !item.ContextText.isEmpty() && now != item.ContextText)
        state = BP_STATE_DISABLED;
    const QList<U32> addrs = GetBPAddrsAtSrcLoc(loc);
    QList<U32> oldAddrs;
    for (const BP_ITEM &d : item.Derived)
        oldAddrs.append(static_cast<U32>(d.Addr));
    const bool sameCode = addrs == oldAddrs;
    if (state == BP_STATE_UNKNOWN && sameCode) {
        // A line of mixed states comes back address by address.
        if (!FindLine(loc))
            m_lines.append(LINE_ENTRY{loc, loc});
        for (const BP_ITEM &d : item.Derived)
            (void)SetBPState(d.Addr, d.State, d.Type);
    } else {
        (void)SetBPStateOnSrc(loc, state == BP_STATE_UNKNOWN ? BP_STATE_ON : state, item.Type);
    }
    // Conditions and actions follow the line to its addresses in the new program.
    for (qsizetype i = 0; i < addrs.size(); ++i) {
        const U32 from = sameCode ? oldAddrs[i] : (oldAddrs.isEmpty() ? 0 : oldAddrs.first());
        const auto it = m_savedProps.constFind(from);
        if (it != m_savedProps.constEnd())
            SetStoredProps(addrs[i], *it);
    }
}

int CBreakpointBook::ReapplyItems(const QList<BP_ITEM> &items)
{
    for (const BP_ITEM &item : items) {
        if (item.IsSrcItem) {
            ReapplySrcItem(item);
            continue;
        }
        I64 addr = item.Addr;
        if (addr >= 0 && !Core::IsCode(U64(addr))) {
            const I64 next = ElfApi::GetNextLineAddr(static_cast<U32>(addr));
            if (next >= 0)
                addr = next;
        }
        if (addr < 0 || item.State == BP_STATE_UNKNOWN)
            continue;
        if (SetBPState(addr, item.State, item.Type) == 0 && !m_pendingAddrs.contains(U32(addr)))
            m_pendingAddrs.append(U32(addr));
        const auto it = m_savedProps.constFind(static_cast<U32>(item.Addr));
        if (it != m_savedProps.constEnd())
            SetStoredProps(static_cast<U32>(addr), *it);
    }
    return static_cast<int>(items.size());
}

void CBreakpointBook::BackupState(int key)
{
    m_saved = GetRows();
    m_savedProps = m_props;
    m_host->SaveViewState(key);
}

void CBreakpointBook::OnDataFileOpened(const QString &path)
{
    if (path != m_lastPath || path.isEmpty()) {
        (void)ClearAllBPs();
    } else {
        // A reload without a backup before it (the opener skipped it) keeps what the table shows.
        if (m_saved.isEmpty() && !m_rows.empty()) {
            m_saved = GetRows();
            m_savedProps = m_props;
        }
        (void)ClearAllBPs();
        (void)ReapplyItems(m_saved);
        m_host->RestoreViewState(static_cast<int>(Util::Hash32(path.toLower())));
    }
    m_saved.clear();
    m_savedProps.clear();
    m_lastPath = path;
}

void CBreakpointBook::OnDeviceConnectDone(int mode)
{
    const CProject *project = CProject::GetInstance();
    const bool hasProgram = project && !project->GetDataFilePath().isEmpty();
    if (mode == CM_DOWNLOAD_RESET && hasProgram)
        m_reapplyAfterDownload = true;
    else if (mode == CM_DOWNLOAD_RESET || mode == CM_ATTACH || mode == CM_ATTACH_HALT)
        (void)ReapplyItems(GetRows());
    SyncItems();
}

void CBreakpointBook::OnDataFileDownloaded(const QString &path)
{
    if (path.isEmpty() || !m_reapplyAfterDownload)
        return;
    m_reapplyAfterDownload = false;
    m_savedProps = m_props;
    (void)ReapplyItems(GetRows());
    m_savedProps.clear();
}

// --- Halt-time services -------------------------------------------------------------------

void CBreakpointBook::OnDeviceEvalBPCondition(U32 addr)
{
    CBreakpoint props = GetBPProperties(addr);
    bool stop = true;
    if (props.Addr != 0 && props.State == BP_STATE_ON) {
        ElfApi::SetScopeFunc(addr);
        const CBreakpointCondition &c = props.Condition;
        if (c.SkipCount > 0 && props.HitCount % (U64(U32(c.SkipCount)) + 1) != 0)
            stop = false;
        else if (!c.TaskFilter.isEmpty())
            stop = BreakpointTasks::FilterTaskId(c.TaskFilter) == BreakpointTasks::GetCurrTaskID()
                   && props.EvalCondition();
        else
            stop = props.EvalCondition();
        // The value read lives on for a condition that triggers on change.
        const auto it = m_props.find(addr);
        if (it != m_props.end())
            it->LastValue = props.LastValue;
    }
    if (CDevice *dev = Device())
        dev->AnswerBPCondition((U64(addr) & ~1ull) | (stop ? 1u : 0u));
}

void CBreakpointBook::ExecuteBPActions(U32 pc)
{
    const CBreakpoint props = GetBPProperties(pc);
    if (props.Addr == 0 || props.State != BP_STATE_ON || m_inActions)
        return;
    // The message box runs a nested event loop in which the next halt may arrive.
    m_inActions = true;
    const CBreakpointActions &a = props.Actions;
    if (!a.ScriptCallback.isEmpty())
        (void)m_host->ExecScriptFunction(a.ScriptCallback);
    if (!a.ConsoleText.isEmpty())
        CConsoleModel::AddMessage(a.ConsoleText, CONSOLE_COLOR_SCRIPT, Qt::transparent, false);
    if (!a.MsgBoxText.isEmpty())
        m_host->ShowMessageBox(QStringLiteral("Breakpoint Triggered"), a.MsgBoxText);
    m_inActions = false;
}
