// Program database build and teardown: opening the program, the timed build steps, release.
#include "debuginfo/ElfApi_p.h"

#include "debuginfo/CoreSeam.h"
#include "debuginfo/DataFile.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApiModule_p.h"
#include "foundation/CommandLine.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/GuiThread.h"
#include "foundation/HeapRelease.h"
#include "foundation/Log.h"
#include "foundation/ProgressSink.h"
#include "foundation/ThreadRules.h"

#include <elf.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ElfApi {

namespace {
// Read without the lock by other threads (whether to ask the database at all).
std::atomic<bool> g_isLoaded {false};
std::atomic<int> g_language {PROGRAM_LANGUAGE_C};
// The load request whose build the tables hold (or held last); under the lock.
U64 g_builtBy = 0;
} // namespace

namespace {
thread_local int t_databaseHolds = 0;

// A burst of the GUI thread's queries (a page of rows, each asking the
// database a few times) leaves gaps this short between its holds.
constexpr qint64 kGuiBurstGapNs = 4000000;
// A background reader steps aside for the GUI thread at most this long per step.
constexpr auto kLongestYield = std::chrono::milliseconds(50);

qint64 SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The GUI thread as the program entry recorded it; none in tests and tools
// that run without one, where nothing steps aside.
bool IsRecordedGuiThread()
{
    return GuiThreadId && QThread::currentThreadId() == GuiThreadId;
}
} // namespace

void CDatabaseMutex::lock()
{
    TAVIX_THREAD_RULE(!ThreadRules::IsHelperThread(), "a helper thread takes the program database's lock");
    if (!IsRecordedGuiThread()) {
        m_mutex.lock();
    } else if (!m_mutex.try_lock()) {
        // Seen by a reader in steps, which then ends its step.
        m_guiWaiting.fetch_add(1, std::memory_order_relaxed);
        m_mutex.lock();
        m_guiWaiting.fetch_sub(1, std::memory_order_relaxed);
    }
    ++t_databaseHolds;
}

bool CDatabaseMutex::try_lock()
{
    TAVIX_THREAD_RULE(!ThreadRules::IsHelperThread(), "a helper thread takes the program database's lock");
    if (!m_mutex.try_lock())
        return false;
    ++t_databaseHolds;
    return true;
}

void CDatabaseMutex::unlock()
{
    if (--t_databaseHolds == 0 && IsRecordedGuiThread())
        m_guiReleasedNs.store(SteadyNs(), std::memory_order_relaxed);
    m_mutex.unlock();
}

bool CDatabaseMutex::GuiWaits() const
{
    return m_guiWaiting.load(std::memory_order_relaxed) > 0;
}

bool CDatabaseMutex::GuiWants() const
{
    return GuiWaits() || SteadyNs() - m_guiReleasedNs.load(std::memory_order_relaxed) < kGuiBurstGapNs;
}

CDatabaseMutex &GetMutex()
{
    // Guards the tables below and every call into the symbol module, which has no lock of its own.
    static CDatabaseMutex mutex;
    return mutex;
}

bool HoldsDatabaseLock()
{
    return t_databaseHolds > 0;
}

bool GuiThreadWaitsForLock()
{
    return GetMutex().GuiWaits();
}

void YieldToGuiThread()
{
    constexpr auto kPause = std::chrono::microseconds(200);
    // Without a GUI thread to watch, a short pause lets any waiter in.
    if (!GuiThreadId) {
        std::this_thread::sleep_for(kPause);
        return;
    }
    // Each step of a background reader holds the mutex a few milliseconds:
    // taken again at once, it would make each of the GUI thread's queries in
    // a burst wait for a whole step. With the GUI thread idle, no pause.
    const auto until = std::chrono::steady_clock::now() + kLongestYield;
    while (GetMutex().GuiWants() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kPause);
}

bool IsProgramLoaded()
{
    return g_isLoaded;
}

int GetProgramLanguage()
{
    return g_language;
}

void RunLocked(const std::function<void()> &fn)
{
    DbLock lock(GetMutex());
    fn();
}

DB &Db()
{
    static DB db;
    return db;
}

namespace {


// The tables emptied as with no program loaded (the file, if any, is the caller's to keep or close).
void ClearTables(DB &db)
{
    db = DB();
    db.ProgramAddrLow = NO_ADDR;
    db.ProgramAddrEnd = 0;
}

// Debug line: the step's label and the time since the build started.
void LogStep(const char *label, const QElapsedTimer &timer)
{
    const qint64 ns = timer.nsecsElapsed();
    LogDebug(QString::asprintf("%s%d:%03d ms", label, (int)(ns / 1000000), (int)((ns / 1000) % 1000)));
}

void AddSrcFile(DB &db, const char *path)
{
    if (!path || !*path)
        return;
    const QString p = QString::fromUtf8(path);
    const U32 index = CSrcLoc::FileIndexOfPath(p);
    if (db.SrcFilePaths.contains(index))
        return;
    db.SrcFilePaths.insert(index, p);
    db.SrcFileNames.insert(index, GetFileName(p));
    db.SrcFileOrder.append(index);
}

// Step 1: the program's loadable segments, handed to the core layer as its image.
void BuildDataSegments(DB &db)
{
    db.DataSegments.clear();
    db.DataSegmentsRefusal.clear();
    CoreFreeImage();
    const QMemBlocks blocks = VFile::CFileWorker::_GetSingleton()->ReadDataFile(db.ProgramFilePath, VFile::NO_BASE_ADDR,
                                                                               {}, &db.DataSegmentsRefusal);
    if (blocks.isEmpty())
        return;
    std::vector<VFile::SEGMENT_DESC> descs;
    descs.reserve(blocks.size());
    U64 low = ~0ULL, end = 0;
    for (const CMemBlock &b : blocks) {
        descs.push_back({b.Start, b.RunAddr, b.Size, reinterpret_cast<const U8 *>(b.Data.constData()), b.Data});
        if (b.Size == 0)
            continue;   // the core layer keeps no empty segment either
        db.DataSegments.append(b);
        low = std::min<U64>(low, b.RunAddr);
        end = std::max<U64>(end, (U64)b.RunAddr + b.Size);
    }
    CoreSetImage((int)descs.size(), descs.data());
    if (!db.DataSegments.isEmpty()) {
        db.ProgramAddrLow = (U32)low;
        db.ProgramAddrEnd = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : (U32)end;
    }
}

void ReadList(QSymList &list, int (*count)(ELF_FILE *), ELF_SYM_HANDLE (*at)(ELF_FILE *, int), ELF_FILE *file)
{
    list.clear();
    const int n = std::max(count(file), 0);
    // Megabytes for a large program: in huge pages before the sizing writes them.
    list.reserve(n);
    _AdviseHugePages(list.constData(), size_t(n) * sizeof(ELF_SYM_HANDLE));
    list.resize(n);
    // Each handle is a search of the entry index (a plain read of the parsed
    // file): read on the loader's threads, each chunk into its own part of the list.
    ELF_SYM_HANDLE *out = list.data();
    constexpr int kChunk = 8192;
    _RunParallel(U32((n + kChunk - 1) / kChunk), [&](U32 c) {
        const int end = std::min(n, int(c + 1) * kChunk);
        for (int i = int(c) * kChunk; i < end; ++i)
            out[i] = at(file, i);
    }, nullptr);
    const qsizetype nulls = std::count(list.cbegin(), list.cend(), ELF_SYM_HANDLE(0));
    if (nulls)
        LogWarning(QStringLiteral("Warning: found %1 null pointers in symbol list").arg(nulls));
}

// Step 9.
void BuildSymbolLists(DB &db)
{
    ELF_FILE *f = db.ElfFile;
    ReadList(db.InlineFuncs, ELF_GetNumInlineFuncs, ELF_GetInlineFuncSym, f);
    ReadList(db.DwarfFuncs, ELF_GetNumFuncs, ELF_GetFuncSym, f);
    ReadList(db.GlobalVars, ELF_GetNumGlobalVars, ELF_GetGlobalVarSym, f);
    ReadList(db.Namespaces, ELF_GetNumNamespaces, ELF_GetNamespaceSym, f);
    ReadList(db.CompileUnits, ELF_GetNumCompUnits, ELF_GetCompUnitSym, f);
    ReadList(db.Types, ELF_GetNumTypes, ELF_GetTypeSym, f);
    db.NamedSyms.clear();
    const qsizetype named = db.InlineFuncs.size() + db.DwarfFuncs.size() + db.GlobalVars.size() + db.Namespaces.size()
        + db.CompileUnits.size();
    db.NamedSyms.reserve(named);
    _AdviseHugePages(db.NamedSyms.constData(), size_t(named) * sizeof(ELF_SYM_HANDLE));
    db.NamedSyms << db.InlineFuncs << db.DwarfFuncs << db.GlobalVars << db.Namespaces << db.CompileUnits;
}

// Step 10.
void HashInlineExpansions(DB &db)
{
    const QSymList copy = db.InlineFuncs;
    db.InlineExpansions.Clear();
    db.InlineExpansions.Reserve(copy.size());
    // Each expansion's function is read from the index's references on the
    // loader's threads; the pairs go in in the list's order.
    std::vector<ELF_SYM_HANDLE> origins(size_t(copy.size()));
    constexpr U32 kChunk = 4096;
    _RunParallel(U32((copy.size() + kChunk - 1) / kChunk), [&](U32 c) {
        const size_t end = std::min(size_t(copy.size()), size_t(c + 1) * kChunk);
        for (size_t i = size_t(c) * kChunk; i < end; ++i)
            origins[i] = ELF_GetSymAbstrInstance(copy[qsizetype(i)]);
    }, nullptr);
    for (qsizetype i = 0; i < copy.size(); ++i)
        db.InlineExpansions.Add(origins[size_t(i)], copy[i]);
    db.InlineExpansions.Seal();
    db.InlineFuncs.clear();
    // Each expansion's ranges, read from its entry once here: the function
    // list wants a function's first placed expansion, the function tree every
    // piece, the functions by file every hull. Read on the loader's threads,
    // each chunk's pieces in a list of its own, joined in order.
    INLINE_RANGES &r = db.InlineRanges;
    const size_t n = db.InlineExpansions.Size();
    r.Clear();
    r.Hulls.resize(n);
    r.Kinds.resize(n);
    r.PieceStarts.resize(n + 1);
    constexpr size_t kRangeChunk = 2048;
    std::vector<std::vector<CAddrRange>> parts((n + kRangeChunk - 1) / kRangeChunk);
    _RunParallel(U32(parts.size()), [&](U32 c) {
        std::vector<CAddrRange> &pieces = parts[c];
        pieces.reserve(kRangeChunk);
        for (size_t k = size_t(c) * kRangeChunk; k < std::min(n, size_t(c + 1) * kRangeChunk); ++k) {
            const ELF_SYM_HANDLE e = db.InlineExpansions.ValueAt(k);
            r.PieceStarts[k] = U32(pieces.size());   // within the chunk until joined
            r.Hulls[k] = _ComputeSymAddrHullAndPieces(e, pieces);
            r.Kinds[k] = U16(ELF_GetSymType(e));
        }
    }, nullptr);
    size_t total = 0;
    for (const auto &part : parts)
        total += part.size();
    r.Pieces.reserve(total);
    for (size_t c = 0; c < parts.size(); ++c) {
        const U32 base = U32(r.Pieces.size());
        for (size_t k = c * kRangeChunk; k < std::min(n, (c + 1) * kRangeChunk); ++k)
            r.PieceStarts[k] += base;
        r.Pieces.insert(r.Pieces.end(), parts[c].begin(), parts[c].end());
        std::vector<CAddrRange>().swap(parts[c]);
    }
    r.PieceStarts[n] = U32(r.Pieces.size());
}

bool IsElfFuncType(int type)
{
    return type == STT_FUNC || type == STT_ARM_TFUNC;
}

// Step 11: the executable ELF symbols, by address, a function first at each address.
void BuildElfSymbols(DB &db)
{
    db.ElfSyms.clear();
    db.ElfSymsAtAddr.Clear();
    db.ElfSymAddrs.clear();
    db.ElfFuncSyms.clear();
    const U32 n = ELF_GetNumSyms(db.ElfFile);
    // The symbols are read in chunks on the loader's threads (an ELF
    // symbol's fields are plain reads of the file's table), then entered in
    // their order.
    enum : U8 { SKIPPED, OTHER, FUNCTION };
    struct SCANNED {
        ELF_SYM_HANDLE h;
        U32 addr;
        U8 kind;
    };
    constexpr U32 kChunk = 8192;
    std::vector<std::vector<SCANNED>> chunks((n + kChunk - 1) / kChunk);
    _RunParallel((U32)chunks.size(), [&](U32 c) {
        std::vector<SCANNED> &out = chunks[c];
        out.reserve(kChunk);
        for (U32 i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) {
            const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(db.ElfFile, (int)i);
            if (!h)
                continue;
            const int section = ELF_GetSymSectionIdx(h);
            if (section != -1 && !(ELF_GetSectionFlags(db.ElfFile, section) & SHF_EXECINSTR))
                continue;
            U8 kind = OTHER;
            if (IsElfFuncType(ELF_GetSymType(h))) {
                const char *name = ELF_GetSymName(h);
                kind = name && (name[0] == '?' || name[0] == '$') ? SKIPPED : FUNCTION;
            }
            if (kind != SKIPPED)
                out.push_back({h, ElfSymAddr(h), kind});
        }
    }, nullptr);
    size_t total = 0;
    for (const auto &chunk : chunks)
        total += chunk.size();
    db.ElfSyms.reserve((qsizetype)total);
    db.ElfSymsAtAddr.Reserve(total);
    // The first function symbol at each address: (address, handle) in symbol order.
    std::vector<std::pair<U32, ELF_SYM_HANDLE>> funcsAt;
    for (auto &chunk : chunks) {
        for (const SCANNED &s : chunk) {
            if (s.kind == FUNCTION) {
                db.ElfFuncSyms.append(s.h);
                funcsAt.push_back({s.addr, s.h});
            }
            db.ElfSymsAtAddr.Add(s.addr, s.h);
            db.ElfSyms.append(s.h);
        }
        std::vector<SCANNED>().swap(chunk);
    }
    db.ElfSymsAtAddr.Seal();
    // The addresses in order, each once: the keys of the sealed table.
    db.ElfSymsAtAddr.ForEach([&db](U32 addr, ELF_SYM_HANDLE) {
        if (db.ElfSymAddrs.isEmpty() || db.ElfSymAddrs.last() != addr)
            db.ElfSymAddrs.append(addr);
    });
    std::stable_sort(funcsAt.begin(), funcsAt.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    funcsAt.erase(std::unique(funcsAt.begin(), funcsAt.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
                  funcsAt.end());
    // Where the symbol last named at an address is no function, the first function there goes on top.
    bool added = false;
    for (const auto &[addr, func] : funcsAt) {
        if (!IsElfFuncType(GetSymType(db.ElfSymsAtAddr.Value(addr)))) {
            db.ElfSymsAtAddr.Add(addr, func);
            added = true;
        }
    }
    if (added)
        db.ElfSymsAtAddr.Seal();
}

// Step 12: one function per start address, the larger one where two start together.
// Candidates in the order they are considered: DWARF functions (an inlined
// one at its first expansion with code), then ELF function symbols.
struct FUNC_CANDIDATE {
    U32 start;
    U32 size;
    ELF_SYM_HANDLE sym;
    bool inlined;   // takes the address without a size of its own
};
using FUNC_CANDIDATES = std::vector<FUNC_CANDIDATE, ELF_NO_INIT_ALLOCATOR<FUNC_CANDIDATE>>;

// The DWARF functions' candidates. Reads the debug entries and the inline
// expansions with their ranges, fills the address-range cache and nothing
// else: it runs on a helper thread beside the ELF symbols' step (which reads
// only the file's symbol table), while the load holds the lock.
FUNC_CANDIDATES DwarfFuncCandidates(DB &db)
{
    // The ranges are read on the loader's threads (entry records are made
    // safely from several threads); they go into the cache, and the
    // candidates in the list's order, here afterwards. A function that is
    // only inlined starts where its first placed expansion does (the most
    // recently added first, as GetInlineExpansions lists them).
    const QSymList &funcs = db.DwarfFuncs;
    struct FOUND {
        CAddrRange range;
        bool inlined;
        ELF_SYM_HANDLE expansion;   // the placed one whose range it is
    };
    // In huge pages for a large program (see _AllocateLargeArray).
    std::vector<FOUND, ELF_NO_INIT_ALLOCATOR<FOUND>> found(size_t(funcs.size()));
    constexpr qsizetype kChunk = 2048;
    _RunParallel(U32((funcs.size() + kChunk - 1) / kChunk), [&](U32 c) {
        const qsizetype end = std::min(funcs.size(), qsizetype(c + 1) * kChunk);
        for (qsizetype i = qsizetype(c) * kChunk; i < end; ++i) {
            FOUND &out = found[size_t(i)];
            const auto [first, last] = db.InlineExpansions.Positions(funcs[i]);
            out.inlined = first != last;
            if (!out.inlined) {
                out.range = _ComputeSymAddrRange(funcs[i]);
                continue;
            }
            for (size_t k = last; k-- > first;) {
                const CAddrRange r = db.InlineRanges.Hulls[k];
                if (r.Start && r.Size) {
                    out.range = r;
                    out.expansion = db.InlineExpansions.ValueAt(k);
                    break;
                }
            }
        }
    }, nullptr);
    FUNC_CANDIDATES candidates;
    candidates.reserve(size_t(funcs.size()));
    CSymHullCache::Batch hulls;
    hulls.reserve(size_t(funcs.size()));
    for (qsizetype i = 0; i < funcs.size(); ++i) {
        const FOUND &f = found[size_t(i)];
        if (!f.inlined)
            hulls.push_back({funcs[i], f.range});
        else if (f.expansion)
            hulls.push_back({f.expansion, f.range});
        if (f.range.Start && f.range.Size)
            candidates.push_back({f.range.Start, f.inlined ? 0 : f.range.Size, funcs[i], f.inlined});
    }
    db.SymAddrHulls.AddBatch(std::move(hulls));
    db.DwarfFuncs.clear();
    return candidates;
}

void BuildFuncList(DB &db, FUNC_CANDIDATES candidates)
{
    db.Funcs.clear();
    db.FuncsWithoutSrcFile.clear();
    candidates.reserve(candidates.size() + db.ElfFuncSyms.size());
    // An ELF symbol's range is two fields of its table entry: computed, not
    // cached (a cache entry per symbol costs more than the reading).
    for (ELF_SYM_HANDLE h : std::as_const(db.ElfFuncSyms)) {
        const CAddrRange r = _ComputeSymAddrRange(h);
        if (r.Start && r.Size)
            candidates.push_back({r.Start, r.Size, h, false});
    }
    db.ElfFuncSyms.clear();
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const FUNC_CANDIDATE &a, const FUNC_CANDIDATE &b) { return a.start < b.start; });
    // Per start address, in order: a sized candidate replaces the one there
    // unless a candidate at least as large came first; an inlined one always takes it.
    db.Funcs.reserve((qsizetype)candidates.size());
    for (size_t i = 0; i < candidates.size();) {
        ELF_SYM_HANDLE chosen = 0;
        U32 size = 0;
        bool sized = false;
        size_t k = i;
        for (; k < candidates.size() && candidates[k].start == candidates[i].start; ++k) {
            const FUNC_CANDIDATE &c = candidates[k];
            if (c.inlined) {
                chosen = c.sym;
            } else if (!sized || size < c.size) {
                chosen = c.sym;
                size = c.size;
                sized = true;
            }
        }
        db.Funcs.append(chosen);
        i = k;
    }
}

// Step 15: functions and inline expansions by the file holding their start.
void HashFileFuncs(DB &db)
{
    db.FileFuncs.Clear();
    db.FileFuncs.Reserve((size_t)db.Funcs.size());
    // Megabytes each for a large program: in huge pages, written on the loader's threads.
    std::vector<ELF_SYM_HANDLE, ELF_NO_INIT_ALLOCATOR<ELF_SYM_HANDLE>> syms;
    syms.reserve(size_t(db.Funcs.size()) + db.InlineExpansions.Size());
    syms.assign(db.Funcs.cbegin(), db.Funcs.cend());
    const size_t funcCount = syms.size();
    db.InlineExpansions.ForEach([&syms](ELF_SYM_HANDLE, ELF_SYM_HANDLE e) { syms.push_back(e); });
    // The ranges not in the hulls' cache (the inline expansions' above all,
    // read with the expansions) and the files at their starts are found on
    // the loader's threads, which only read the cache, the expansions' ranges
    // and the file tree; the ranges then go into the cache, and the functions
    // into the table, in their order.
    struct FOUND {
        CAddrRange range;
        I64 file = -1;
        bool computed = false;
    };
    std::vector<FOUND, ELF_NO_INIT_ALLOCATOR<FOUND>> found(syms.size());
    constexpr size_t kChunk = 4096;
    _RunParallel(U32((syms.size() + kChunk - 1) / kChunk), [&](U32 c) {
        for (size_t i = size_t(c) * kChunk; i < std::min(syms.size(), size_t(c + 1) * kChunk); ++i) {
            FOUND &f = found[i];
            const CAddrRange *cached = db.SymAddrHulls.Find(syms[i]);
            f.computed = !cached;
            f.range = cached ? *cached
                : i >= funcCount ? db.InlineRanges.Hulls[i - funcCount]
                : _ComputeSymAddrRange(syms[i]);
            if (f.range.Start)
                f.file = _FileAtAddrInTree(f.range.Start);
        }
    }, nullptr);
    CSymHullCache::Batch hulls;
    size_t computed = 0;
    for (const FOUND &f : found)
        computed += f.computed;
    hulls.reserve(computed);
    for (size_t i = 0; i < syms.size(); ++i) {
        if (found[i].computed)
            hulls.push_back({syms[i], found[i].range});
        if (found[i].file != -1)
            db.FileFuncs.Add((U32)found[i].file, syms[i]);
    }
    db.SymAddrHulls.AddBatch(std::move(hulls));
    db.FileFuncs.Seal();
}

ELF_FILE *ProgramFileSource()
{
    return Db().ElfFile;
}

// Loads asked for so far; a load whose number is no longer the latest stops.
std::atomic<U64> g_loadRequests {0};

// Progress of one load through the progress sink, on the thread that loads,
// and the check whether a newer load was asked for. The range is 0..100: the
// debug-information parse takes the first 60, the database's tables the rest.
// Thread: the loading thread. Owner: Init.
class CLoadProgress {
public:
    explicit CLoadProgress(U64 request) : m_request(request), m_sink(GetProgressSink()) { Show(); }
    ~CLoadProgress() { m_sink->EndProgress(); }
    // Shows the bar again after a step that reported progress of its own (the data-file reader).
    void Show()
    {
        m_sink->SetProgressMessage(QStringLiteral("Loading program file..."));
        m_sink->StartProgress(0, 100);
        if (m_value)
            m_sink->SetProgressValue(m_value);
    }
    // Moves the bar to the value; false when a newer load was asked for.
    bool Step(int value)
    {
        if (value > m_value) {
            m_value = value;
            m_sink->SetProgressValue(value);
        }
        return !Superseded();
    }
    bool Superseded() const { return g_loadRequests.load(std::memory_order_acquire) != m_request; }
    // The parse's observer: units read so far move the bar over its first 60 steps.
    static bool OnUnits(void *context, int done, int total)
    {
        CLoadProgress *p = static_cast<CLoadProgress *>(context);
        return p->Step(total > 0 ? 5 + (int)((I64)done * 55 / total) : 60);
    }

private:
    const U64 m_request;
    IProgressSink *m_sink;
    int m_value = 0;
};

// A program file read at the program entry, until an Init takes or closes it.
struct ENTRY_READ {
    QString canonical;
    // The file's time and size before the read: a file rewritten since is read again.
    QDateTime modified;
    qint64 size = -1;
    ELF_FILE *file = nullptr;   // under the database mutex
    std::mutex messagesMutex;   // the parse's threads may report too
    std::vector<std::pair<std::string, MSG_INFO_FLAGS>> messages;   // logged when an Init takes the file
    std::jthread reader;   // joined by whoever takes the read (at exit by itself, if no one did)
};
std::mutex g_entryReadMutex;   // guards the pointer below
std::unique_ptr<ENTRY_READ> g_entryRead;
// The read whose messages the module's message sink keeps (set by the reader
// under the database mutex, around its open).
std::atomic<ENTRY_READ *> g_entryReadMessages {nullptr};

void KeepEntryReadMessage(const char *text, MSG_INFO_FLAGS flags)
{
    if (ENTRY_READ *read = g_entryReadMessages.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(read->messagesMutex);
        read->messages.emplace_back(text ? text : "", flags);
    }
}

// The read at the entry, once its reader has ended; null when there is none.
std::unique_ptr<ENTRY_READ> TakeEntryRead()
{
    std::unique_ptr<ENTRY_READ> read;
    {
        std::lock_guard<std::mutex> lock(g_entryReadMutex);
        read = std::move(g_entryRead);
    }
    if (read && read->reader.joinable())
        read->reader.join();
    return read;
}

// The file read at the entry when it is the one asked for and unchanged
// since; null otherwise, the read's file closed (the module keeps one file
// open at a time). Under the database mutex.
ELF_FILE *FileReadAtEntry(ENTRY_READ *read, const QString &path)
{
    if (!read || !read->file)
        return nullptr;
    ELF_FILE *file = std::exchange(read->file, nullptr);
    const QFileInfo info(path);
    if (info.canonicalFilePath() == read->canonical && info.lastModified() == read->modified
        && info.size() == read->size)
        return file;
    ELF_Close(file);
    return nullptr;
}

// Opens the file and sets the state; false when the module refuses it (or the load was stopped).
bool OpenProgram(DB &db, const QString &path, CLoadProgress &progress, ENTRY_READ *read)
{
    // A trace line per symbol query is for debugging the symbol module: with
    // a log file alone, an opening of a large program would write hundreds of
    // thousands of them and take twice as long.
    ELF_SetTrace(GetLogFilePath() && *GetLogFilePath() && CmdLineOptions.Debug);
    ELF_SetMessageCallback(LogElfLibMsg);
    ELF_FILE *file = FileReadAtEntry(read, path);
    if (file) {
        // Said before the log was open: said now, as an opening here would.
        for (const auto &[text, flags] : read->messages)
            LogElfLibMsg(text.c_str(), flags);
    } else {
        ELF_SetLoadObserver(CLoadProgress::OnUnits, &progress);
        file = ELF_Open(path.toLocal8Bit().constData());
        ELF_SetLoadObserver(nullptr, nullptr);
    }
    if (!file)
        return false;
    db.ElfFile = file;
    db.ProgramFilePath = path;
    g_language = ELF_GetSourceLanguage(file) == 2 ? PROGRAM_LANGUAGE_CPP : PROGRAM_LANGUAGE_C;
    // Also before a core plugin is loaded: its initialisation then finds the
    // program and builds the mapping symbols with the plugin's prefix.
    CoreAttachElfFile(file);
    return true;
}

} // namespace

U32 AlignToInst(U32 value)
{
    if (value == NO_ADDR)
        return value;
    const U32 a = GetCoreInstAlignment();
    return a > 1 ? value - value % a : value;
}

U32 ElfSymAddr(ELF_SYM_HANDLE sym)
{
    return AlignToInst(ELF_RelocateAddr(ELF_GetSymValue(sym), 1, 0));
}

namespace {
U32 FileIndexService(const QString &path) { return GetSrcFileIndex(path); }
QString FilePathService(U32 index) { return GetSrcFilePath(index); }
CSrcLoc LocAtAddrService(U32 addr) { return GetSrcLocAtAddr(addr); }
CSrcLoc FuncLocAtAddrService(U32 addr) { return GetSymDeclSrcLoc(GetFuncAtAddr(addr, false)); }
} // namespace

void RegisterServices()
{
    TAVIX_ASSERT_GUI_THREAD();
    VFile::CFileWorker::SetProgramFileSource(ProgramFileSource);
    SrcLocServices s = GetSrcLocServices();
    s.FileIndexOf = &FileIndexService;
    s.FilePathOf = &FilePathService;
    s.LocAtAddr = &LocAtAddrService;
    s.FuncLocAtAddr = &FuncLocAtAddrService;
    SetSrcLocServices(s);
}

int Init(const QString &path, const std::function<void()> &imageSet)
{
    // Counted before the lock: a load holding it sees the newer request at its next step.
    const U64 request = g_loadRequests.fetch_add(1, std::memory_order_acq_rel) + 1;
    // Before the locks: the read at the entry holds the database mutex while it reads.
    const std::unique_ptr<ENTRY_READ> read = TakeEntryRead();
    // Lock order: device mutex, then database mutex (the core layer attaches the file under both).
    CCoreDeviceLock deviceLock;
    std::unique_lock<CDatabaseMutex> lock(GetMutex());
    CLoadProgress progress(request);
    if (progress.Superseded()) {
        if (read && read->file)
            ELF_Close(std::exchange(read->file, nullptr));
        return ELF_API_ERR_REPLACED;   // a newer load waits for the lock: it loads its file instead
    }
    Deinit();
    g_builtBy = request;
    DB &db = Db();
    if (!OpenProgram(db, path, progress, read.get()))
        return progress.Superseded() ? ELF_API_ERR_REPLACED : ELF_API_ERR_OPEN;
    QElapsedTimer timer;
    timer.start();
    // Between the steps: the bar moves, and a newer load makes this one stop and release what it built.
    const auto step = [&](const char *label, int value) {
        LogStep(label, timer);
        return progress.Step(value);
    };
    // The ELF symbols' name index, built beside the tables that follow the
    // ELF symbols' table (what a lookup by name needs first).
    std::jthread elfNames;
    // The function tree, built beside the file ranges and the line tables' clean-up.
    std::jthread funcTree;
    bool deviceHeld = true;
    const auto replaced = [&] {
        if (elfNames.joinable())
            elfNames.join();
        if (funcTree.joinable())
            funcTree.join();
        if (deviceHeld) {
            Deinit();
            return ELF_API_ERR_REPLACED;
        }
        // The file's detachment from the core layer takes the device mutex,
        // which comes before this one: the tables built so far go now, the
        // file once both are taken again in order, unless a newer load got
        // there first (its own opening released this file).
        ELF_FILE *file = db.ElfFile;
        ClearTables(db);
        db.ElfFile = file;
        lock.unlock();
        CCoreDeviceLock again;
        DbLock relock(GetMutex());
        if (g_builtBy == request)
            Deinit();
        return ELF_API_ERR_REPLACED;
    };

    BuildDataSegments(db);
    if (imageSet)
        imageSet();
    // The core layer has the file and its image: what follows builds the
    // database's own tables, and other threads may use the device meanwhile
    // (a window shown during a load ahead asks the device's configuration).
    // A caller that must keep the device until the program is analysed holds
    // the device mutex itself.
    deviceLock.Unlock();
    deviceHeld = false;
    progress.Show();
    if (!step("Program data segments initialized in: ", 62))
        return replaced();
    U64 lastKey = 0;
    const int lineUnits = ElfApiModule::GetLineUnitCount();
    for (int u = 0; u < lineUnits; ++u) {
        U32 count = 0;
        const DW_LINE_ROW *rows = ElfApiModule::GetLineUnitRows(u, &count);
        for (U32 i = 0; i < count; ++i) {
            // Rows of one line program name few files: read a path only when the file entry changes.
            const U32 fileNo = rows[i].file & DW_ROW_FILE_MASK;
            const U64 key = ((U64)u << 32) | (fileNo + 1);
            if (key == lastKey)
                continue;
            lastKey = key;
            AddSrcFile(db, ElfApiModule::GetLineUnitFileName(u, fileNo));
        }
    }
    LogStep("Parsed source file paths found in address mapping table: ", timer);
    const int files = ELF_GetNumSrcFiles();
    for (int i = 0; i < files; ++i)
        AddSrcFile(db, ElfApiModule::GetSrcFileName(i));
    if (!step("Parsed source file paths found in source files table: ", 64))
        return replaced();
    db.SrcFileExists.clear();
    for (U32 index : std::as_const(db.SrcFileOrder)) {
        if (!db.SrcFileAliases.contains(index))
            db.SrcFileExists.insert(index, QFileInfo::exists(db.SrcFilePaths.value(index)));
    }
    if (!step("Initialized file exists flags: ", 66))
        return replaced();
    {
        // The line tables read the line programs, the ELF symbols and the
        // sections, and fill tables of their own; the symbol lists and the
        // function list read the debug entries and the ELF symbols. Neither
        // reads what the other builds, and the line tables take no lock: they
        // are built on a thread of their own meanwhile.
        std::jthread lines([] {
            ThreadRules::CHelperThread helper;
            _BuildLineTables();
        });
        BuildSymbolLists(db);
        LogStep("Build debug symbol lists: ", timer);
        HashInlineExpansions(db);
        if (step("Hashed function inline expansions: ", 70)) {
            FUNC_CANDIDATES dwarfFuncs;
            {
                std::jthread candidates([&db, &dwarfFuncs] {
                    ThreadRules::CHelperThread helper;
                    dwarfFuncs = DwarfFuncCandidates(db);
                });
                BuildElfSymbols(db);
            }
            if (step("Build symbol table: ", 74)) {
                elfNames = std::jthread([] {
                    ThreadRules::CHelperThread helper;
                    _BuildElfNameTable();
                });
                BuildFuncList(db, std::move(dwarfFuncs));
                funcTree = std::jthread([&timer] {
                    ThreadRules::CHelperThread helper;
                    _BuildFuncIntervalTree();
                    LogStep("build function interval tree: ", timer);
                });
            }
        }
        lines.join();
    }
    ElfApiModule::ReleaseLineRows();   // the database's tables hold what the rows said
    if (!step("Parsed source to address mapping table: ", 80))
        return replaced();
    _BuildFileAddrRanges();
    if (!step("parsed file address ranges: ", 85))
        return replaced();
    _CleanUpLineTables();
    if (!step("Cleaned up address mapping table: ", 90))
        return replaced();
    _BuildFileIntervalTree();
    if (funcTree.joinable())
        funcTree.join();
    if (!step("build file interval tree: ", 97))
        return replaced();
    HashFileFuncs(db);
    db.InlineRanges.Clear();
    if (elfNames.joinable())
        elfNames.join();
    step("hashed file functions: ", 100);

    LogStep("ELF-API wrapper initialized in ", timer);
    LogDebug(QStringLiteral("Function count: %1").arg(db.Funcs.size()));
    LogDebug(QStringLiteral("Global variable count: %1").arg(db.GlobalVars.size()));
    g_isLoaded = true;
    // The parse's and the build's working tables (the line programs' rows
    // above all) were freed on the heaps of the threads that filled them:
    // their pages go back now, on a thread of their own, before the windows
    // and the lookups allocate theirs beside them.
    HeapRelease::ReleaseFreePagesLater();
    return ELF_API_OK;
}

void ReadProgramAtEntry(const QString &path)
{
    std::lock_guard<std::mutex> lock(g_entryReadMutex);
    if (g_entryRead)
        return;
    auto read = std::make_unique<ENTRY_READ>();
    const QFileInfo info(path);
    read->canonical = info.canonicalFilePath();
    read->modified = info.lastModified();
    read->size = info.size();
    if (read->canonical.isEmpty())
        return;
    ENTRY_READ *r = read.get();
    r->reader = std::jthread([r, file = QFile::encodeName(path)] {
        DbLock lock(GetMutex());
        ELF_SetTrace(false);
        ELF_SetLoadObserver(nullptr, nullptr);
        g_entryReadMessages.store(r, std::memory_order_release);
        ELF_SetMessageCallback(KeepEntryReadMessage);
        r->file = ELF_Open(file.constData());
        ELF_SetMessageCallback(LogElfLibMsg);
        g_entryReadMessages.store(nullptr, std::memory_order_release);
    });
    g_entryRead = std::move(read);
}

void DropProgramReadAtEntry()
{
    const std::unique_ptr<ENTRY_READ> read = TakeEntryRead();
    if (read && read->file) {
        DbLock lock(GetMutex());
        ELF_Close(read->file);
    }
}

void PrepareLookups(LOOKUPS_PREPARED which)
{
    DbLock lock(GetMutex());
    if (!g_isLoaded)
        return;
    // The first frame base or stack walk reads every frame description. They
    // are read from their own section's bytes into a table of their own,
    // nothing the name tables read or fill: beside them.
    {
        std::jthread frames([] {
            ThreadRules::CHelperThread helper;
            (void)ELF_GetNumFdes();
        });
        _BuildGlobalNameTables();
        // Asked at the first source location a window selects (the functions
        // declared above a line). It reads the debug entries as the name index
        // does: after it, on this thread.
        if (which == LOOKUPS_ALL)
            _BuildNamedSymsByDecl();
    }
    // The name tables' working copies went the same way.
    HeapRelease::ReleaseFreePagesLater();
}

bool PrepareLookupsLater(int budgetMs)
{
    std::unique_lock<CDatabaseMutex> lock(GetMutex(), std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    if (!g_isLoaded)
        return true;
    // Slices of a few thousand symbols (a few milliseconds on the loader's
    // threads at most) until the budget is spent.
    constexpr qsizetype kSlice = 16384;
    QElapsedTimer clock;
    clock.start();
    while (!_BuildNamedSymsByDeclSlice(kSlice)) {
        if (clock.elapsed() >= budgetMs)
            return false;
    }
    return true;
}

U64 GetLoadRequestCount()
{
    return g_loadRequests.load(std::memory_order_acquire);
}

void AbandonLoads()
{
    (void)g_loadRequests.fetch_add(1, std::memory_order_acq_rel);
}

void Deinit()
{
    CCoreDeviceLock deviceLock;
    DbLock lock(GetMutex());
    DB &db = Db();
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    if (db.ElfFile) {
        CoreDetachElfFile();   // the core layer must let go before the file closes
        ELF_Close(db.ElfFile);
    }
    const qint64 t1 = QDateTime::currentMSecsSinceEpoch();
    g_isLoaded = false;
    g_language = PROGRAM_LANGUAGE_C;
    ClearTables(db);
    const qint64 t2 = QDateTime::currentMSecsSinceEpoch();
    LogDebug(QStringLiteral("ELF_Close() after ms: ") + Util::FormatDec((I64)(t1 - t0), true));
    LogDebug(QStringLiteral("ELF-API Wrapper deinitialized after ms: ") + Util::FormatDec((I64)(t2 - t0), true));
}

ELF_FILE *GetProgramFile()
{
    DbLock lock(GetMutex());
    return Db().ElfFile;
}

QString GetProgramFilePath()
{
    DbLock lock(GetMutex());
    return Db().ProgramFilePath;
}

int GetByteOrder()
{
    DbLock lock(GetMutex());
    return Db().ElfFile ? ELF_GetByteOrder(Db().ElfFile) : ELF_UNKNOWN_ENDIAN;
}

I64 GetEntryPointPC()
{
    DbLock lock(GetMutex());
    ELF_FILE *f = Db().ElfFile;
    if (!f)
        return -1;
    // ELF_GetEntryPC applies the symbol relocation, which leaves the address alone when none is set.
    return ELF_GetEntryPC(f);
}

I64 GetBaseAddr()
{
    DbLock lock(GetMutex());
    const QMemBlocks &segs = Db().DataSegments;
    if (segs.isEmpty())
        return -1;
    U32 low = segs.first().Start;
    for (const CMemBlock &b : segs)
        low = std::min(low, b.Start);
    return low;
}

QMemBlocks GetDataSegments()
{
    DbLock lock(GetMutex());
    return Db().DataSegments;
}

QString GetDataSegmentsRefusal()
{
    DbLock lock(GetMutex());
    return Db().DataSegmentsRefusal;
}

CAddrRange GetProgramAddrRange()
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    return CAddrRange(db.ProgramAddrLow, db.ProgramAddrEnd > db.ProgramAddrLow ? db.ProgramAddrEnd - db.ProgramAddrLow : 0);
}

} // namespace ElfApi
