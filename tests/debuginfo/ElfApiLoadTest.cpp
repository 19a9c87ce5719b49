// Program database loads: progress through the progress sink, a second load replacing one in progress,
// and loads on one thread and on many giving the same tables.
#include "DebugInfoTestUtil.h"
#include "ElfApiTestUtil.h"

#include "debuginfo/ElfApi.h"
#include "debuginfo/ElfApi_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/ParallelTasks_p.h"
#include "foundation/CommandLine.h"
#include "foundation/Log.h"
#include "foundation/ProgressSink.h"
#include "tests/support/MissingTool.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Records every progress call with the thread that made it; a hook may act on a value.
class ThreadProgress : public IProgressSink {
public:
    ThreadProgress() { SetProgressSink(this); }
    ~ThreadProgress() override { SetProgressSink(nullptr); }
    void SetProgressMessage(const QString &text) override
    {
        Add("message " + text.toStdString());
        inLoad = text == "Loading program file...";
    }
    void StartProgress(int minimum, int maximum) override
    {
        Add("start " + std::to_string(minimum) + " " + std::to_string(maximum));
    }
    void SetProgressValue(int value) override
    {
        Add("value " + std::to_string(value));
        if (onValue && inLoad)
            onValue(value);
    }
    void EndProgress() override { Add("end"); }

    struct Call {
        std::string text;
        std::thread::id thread;
    };
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::function<void(int)> onValue;   // called on the load's own values
    std::atomic<bool> inLoad {false};

private:
    void Add(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back({text, std::this_thread::get_id()});
    }
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// The load's own values, in order: "value N" calls between its "start 0 100" and its "end".
std::vector<int> LoadValues(const std::vector<ThreadProgress::Call> &calls, std::thread::id thread)
{
    std::vector<int> values;
    bool inLoad = false;
    for (const ThreadProgress::Call &c : calls) {
        if (c.thread != thread)
            continue;
        if (c.text == "message Loading program file...")
            inLoad = true;
        else if (c.text.rfind("message ", 0) == 0)
            inLoad = false;   // another job's progress (the data-file reader's)
        else if (inLoad && c.text.rfind("value ", 0) == 0)
            values.push_back(std::stoi(c.text.substr(6)));
    }
    return values;
}

bool WaitFor(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(ElfApiLoad, ProgressIsReportedOnTheLoadingThreadWhileTheLoadRuns)
{
    const std::string path = SamplePath("demo_cortexm_O2");
    if (!FileExists(path))
        GTEST_SKIP() << "sample not built";
    ThreadProgress sink;
    ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(QString::fromStdString(path)));
    const std::vector<ThreadProgress::Call> calls = sink.Calls();
    ASSERT_FALSE(calls.empty());
    for (const ThreadProgress::Call &c : calls)
        EXPECT_EQ(std::this_thread::get_id(), c.thread) << c.text;
    EXPECT_EQ("message Loading program file...", calls.front().text);
    EXPECT_EQ("start 0 100", calls[1].text);
    EXPECT_EQ("end", calls.back().text);
    // The parse reports units as they are read, the tables their steps; values only grow.
    const std::vector<int> values = LoadValues(calls, std::this_thread::get_id());
    ASSERT_GE(values.size(), 8u);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v <= 60; })) << "no unit progress";
    EXPECT_EQ(100, values.back());
    ElfApi::Deinit();
}

// With a log file, reading a program logs its summary, not a trace line per
// symbol query (hundreds of thousands for a large program, which doubled
// the opening): those come with the debug option only.
TEST(ElfApiLoad, TraceLinesPerSymbolOnlyWithTheDebugOption)
{
    const std::string path = SamplePath("demo_cortexm_O2");
    if (!FileExists(path))
        GTEST_SKIP() << "sample not built";
    const CMDLINE_OPTIONS saved = CmdLineOptions;
    QTemporaryDir dir;
    FILE *out = std::tmpfile();
    LogSetStdoutForTest(out);
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "with -debug" : "without -debug");
        LogResetForTest();
        ResetLogFilePathForTest();
        CmdLineOptions.LogFile = dir.path() + QStringLiteral("/app.log");
        CmdLineOptions.Debug = debug;
        ASSERT_TRUE(OpenLogFile(0, GetLogFilePath()));
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(QString::fromStdString(path)));
        for (const ELF_SYM_HANDLE h : ElfApi::GetFuncs())
            (void)ElfApi::GetSymName(h, ElfApi::SYM_NAME_PLAIN);
        ElfApi::Deinit();
        LogFlush();
        QFile log(CmdLineOptions.LogFile);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        EXPECT_TRUE(text.contains("Dwarf Version")) << "the summary of the read";
        EXPECT_EQ(debug, text.contains(", hSym: 0x") || text.contains(", die_off: 0x"));
    }
    LogSetStdoutForTest(nullptr);
    std::fclose(out);
    LogResetForTest();
    CmdLineOptions = saved;
    ResetLogFilePathForTest();
}

// A second program opened while one loads: the first load stops (during the
// parse of its units, or while the tables are built), releases what it built,
// and the second program is the one loaded.
TEST(ElfApiConcurrency, SecondProgramReplacesALoadInProgress)
{
    const std::string first = SamplePath("demo_cortexm_O2"), second = SamplePath("demo_rv32_O0");
    if (!FileExists(first) || !FileExists(second))
        GTEST_SKIP() << "samples not built";
    struct Case {
        const char *name;
        int atValue;   // the first load is interrupted when its progress reaches this value
    };
    for (const Case &c : {Case {"while the units are read", 1}, Case {"while the tables are built", 75}}) {
        SCOPED_TRACE(c.name);
        ElfApi::Deinit();
        // More threads than units keep the parse busy while the hook waits.
        _SetParallelThreads(2);
        ThreadProgress sink;
        const std::thread::id loader = std::this_thread::get_id();
        std::atomic<int> secondRc {1};
        std::thread other;
        bool triggered = false;
        const U64 before = ElfApi::GetLoadRequestCount();
        sink.onValue = [&](int value) {
            if (triggered || std::this_thread::get_id() != loader || value < c.atValue)
                return;
            triggered = true;
            other = std::thread([&] { secondRc = ElfApi::Init(QString::fromStdString(second)); });
            // Wait until the second load was asked for: it then waits for the lock this load holds.
            ASSERT_TRUE(WaitFor([&] { return ElfApi::GetLoadRequestCount() >= before + 2; }));
        };
        const int firstRc = ElfApi::Init(QString::fromStdString(first));
        ASSERT_TRUE(triggered);
        other.join();
        _SetParallelThreads(0);
        EXPECT_EQ(ElfApi::ELF_API_ERR_REPLACED, firstRc);
        EXPECT_EQ(ElfApi::ELF_API_OK, (int)secondRc);
        EXPECT_TRUE(ElfApi::IsProgramLoaded());
        EXPECT_EQ(QString::fromStdString(second), ElfApi::GetProgramFilePath());
        // The tables are the second program's alone: a RISC-V program, nothing left of the first.
        ASSERT_FALSE(ElfApi::GetFuncs().isEmpty());
        EXPECT_FALSE(ElfApi::FindSymsByName("main", true, false, false, false, false).isEmpty());
        for (const QString &p : ElfApi::GetSrcFilePaths())
            EXPECT_FALSE(p.contains("cortexm")) << p.toStdString();
        // Both loads ended their progress.
        int starts = 0, ends = 0;
        for (const ThreadProgress::Call &call : sink.Calls()) {
            starts += call.text == "message Loading program file...";
            ends += call.text == "end";
        }
        EXPECT_GE(ends, 2);
        EXPECT_GE(starts, 2);
    }
    ElfApi::Deinit();
}

namespace {

// What the database answers about a program, as text, for comparing loads.
std::string Snapshot()
{
    std::string out;
    const auto add = [&out](const std::string &s) { out += s + "\n"; };
    QSymList funcs = ElfApi::GetFuncs();
    std::sort(funcs.begin(), funcs.end());
    for (ELF_SYM_HANDLE f : funcs) {
        const CAddrRange r = ElfApi::GetSymAddrRange(f);
        const QString name = ElfApi::GetSymName(f);
        // Where a breakpoint on it goes, and what its name finds.
        add(name.toStdString() + " " + std::to_string(r.Start) + " " + std::to_string(r.Size) + " after prologue "
            + std::to_string(ElfApi::SkipPrologue(r.Start)) + " named "
            + std::to_string(ElfApi::FindSymsByName(name, true, false, false, false, false).size()) + " in ELF "
            + std::to_string(ElfApi::FindSymsByName(name, false, false, false, true, false).size()));
        // Its inline expansions, in the database's order.
        std::string expansions = "expansions";
        for (ELF_SYM_HANDLE x : ElfApi::GetInlineExpansions(f))
            expansions += " " + std::to_string(ElfApi::GetSymAddrRange(x).Start);
        add(expansions);
    }
    for (ELF_SYM_HANDLE g : ElfApi::GetGlobalVars())
        add("global " + ElfApi::GetSymName(g).toStdString() + " " + ElfApi::GetSymDataTypeName(g).toStdString());
    // The symbol lists the lookups are built from, in their order (a symbol by its entry's id).
    {
        const ElfApi::DB &db = ElfApi::Db();
        std::lock_guard<ElfApi::CDatabaseMutex> lock(ElfApi::GetMutex());
        for (const QSymList *list : {&db.NamedSyms, &db.Types, &db.CompileUnits, &db.Namespaces}) {
            std::string ids = "list";
            for (ELF_SYM_HANDLE h : *list)
                ids += " " + std::to_string(h & 0xFFFFFFFFu);
            add(ids);
        }
    }
    for (const QString &p : ElfApi::GetSrcFilePaths())
        add("file " + p.toStdString());
    // The functions and inline expansions each file holds, in the database's order.
    for (U32 f : ElfApi::GetSrcFileIndices()) {
        std::string held = "held by " + ElfApi::GetSrcFilePath(f).toStdString() + ":";
        for (ELF_SYM_HANDLE h : ElfApi::GetFileFuncs(f))
            held += " " + std::to_string(ElfApi::GetSymAddrRange(h).Start);
        add(held);
    }
    ELF_FILE *file = ElfApi::GetProgramFile();
    add("rows " + std::to_string(ELF_GetNumLineRows()) + " units " + std::to_string(ELF_GetNumCompUnits(file))
        + " types " + std::to_string(ELF_GetNumTypes(file)) + " entries " + std::to_string(file->dwarf.dwarfSymCount));
    for (int i = 0; i < ELF_GetNumLineRows(); i += 7)
        add("row " + std::to_string(ELF_GetLineAddr(i)));
    for (ELF_SYM_HANDLE f : funcs) {
        const CAddrRange r = ElfApi::GetSymAddrRange(f);
        for (U32 a = r.Start; r.Size && a < r.Start + r.Size; a += 2) {
            const CSrcLoc l = ElfApi::GetSrcLocAtAddr(a);
            add(std::to_string(a) + " " + std::to_string(l.File) + ":" + std::to_string(l.Line) + " "
                + std::to_string(ElfApi::GetFuncAtAddr(a, false)));
        }
    }
    return out;
}

// The demo programs and the firmware-shaped one, whose tables are large
// enough to be built on several threads.
std::vector<std::string> ProgramsLoadedInParallel()
{
    std::vector<std::string> paths;
    for (const std::string &name : DemoSampleNames())
        paths.push_back(SamplePath(name));
    paths.push_back(TAVIX_FIRMWARE_SHAPED);
    return paths;
}

} // namespace

// The symbol lists the lookups are built from are read on the loader's
// threads in chunks: each must be the module's list, read one by one, in its
// order (the named symbols: the inline expansions, functions, globals,
// namespaces and units in a row). The firmware-shaped program's lists span
// many chunks: a chunk written to another's place, or an item lost at a
// chunk's edge, shows.
TEST(ElfApiConcurrency, SymbolListsAreTheModulesListsInOrder)
{
    for (const std::string &path : ProgramsLoadedInParallel()) {
        SCOPED_TRACE(path);
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "program not built: " << path;
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(QString::fromStdString(path)));
        std::lock_guard<ElfApi::CDatabaseMutex> lock(ElfApi::GetMutex());
        ELF_FILE *file = ElfApi::Db().ElfFile;
        const auto oneByOne = [file](int (*count)(ELF_FILE *), ELF_SYM_HANDLE (*at)(ELF_FILE *, int)) {
            QSymList out;
            for (int i = 0; i < count(file); ++i)
                out.append(at(file, i));
            return out;
        };
        const QSymList named = oneByOne(ELF_GetNumInlineFuncs, ELF_GetInlineFuncSym)
                               + oneByOne(ELF_GetNumFuncs, ELF_GetFuncSym)
                               + oneByOne(ELF_GetNumGlobalVars, ELF_GetGlobalVarSym)
                               + oneByOne(ELF_GetNumNamespaces, ELF_GetNamespaceSym)
                               + oneByOne(ELF_GetNumCompUnits, ELF_GetCompUnitSym);
        EXPECT_TRUE(ElfApi::Db().NamedSyms == named) << ElfApi::Db().NamedSyms.size() << " named, " << named.size() << " in the module";
        EXPECT_TRUE(ElfApi::Db().Types == oneByOne(ELF_GetNumTypes, ELF_GetTypeSym));
        EXPECT_TRUE(ElfApi::Db().CompileUnits == oneByOne(ELF_GetNumCompUnits, ELF_GetCompUnitSym));
        if (path == TAVIX_FIRMWARE_SHAPED) {
            EXPECT_GT(ElfApi::Db().Types.size(), 8192) << "a list spans several chunks";
        }
    }
    ElfApi::Deinit();
}

// Units are read on several threads; what the load builds must not depend on
// how many. The firmware-shaped program is large enough for the tables to be
// sorted and hashed on several threads too.
TEST(ElfApiConcurrency, ParallelLoadMatchesALoadOnOneThread)
{
    for (const std::string &path : ProgramsLoadedInParallel()) {
        SCOPED_TRACE(path);
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "program not built: " << path;
        _SetParallelThreads(1);
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(QString::fromStdString(path)));
        const std::string one = Snapshot();
        _SetParallelThreads(8);
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(QString::fromStdString(path)));
        const std::string many = Snapshot();
        _SetParallelThreads(0);
        EXPECT_GT(one.size(), 1000u);
        EXPECT_TRUE(one == many) << "the loads differ";
    }
    ElfApi::Deinit();
}
