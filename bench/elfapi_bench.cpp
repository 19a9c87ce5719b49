// Program database benchmark: full-load time and peak memory beside gdb's, and lookup costs after the load.
//
//   elfapi_bench [--samples N] [--lookups N] [--steps] [program.elf ...]
//
// Without programs it measures the generated firmware-shaped programs (1,500
// units x 40 functions and 300 x 20) and the plain one. Each sample is a fresh
// process, for our load and for `gdb-multiarch -nx -batch -readnow`, so both
// peak memories are whole-process figures taken the same way (ru_maxrss).
#include "debuginfo/ElfApi.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// --- Child side -------------------------------------------------------------

long StatusKb(const char *field)
{
    // The caller passes the field with its colon, so "VmRSS:" matches only that line. atol skips
    // the padding after it and stops at the unit. A field that is absent gives -1.
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return atol(line.c_str() + n);
    return -1;
}

// Loads the program once and reports the load time; the process then ends
// without releasing anything, as gdb -batch does.
int ChildLoad(int argc, char **argv, const char *path, bool steps)
{
    // Built before the clock starts, so Qt's own start-up is not counted in init_ms.
    QCoreApplication app(argc, argv);
    // The log goes to standard error because standard output is the pipe whose text the parent
    // parses.
    if (steps)
        OpenLogFile(0, "/dev/stderr");
    QElapsedTimer t;
    t.start();
    const int rc = ElfApi::Init(QString::fromLocal8Bit(path));
    const double ms = t.nsecsElapsed() / 1e6;
    printf("init_ms %.3f rc %d\n", ms, rc);
    // _exit does not flush stdio buffers, so without this the parent would read an empty pipe.
    fflush(stdout);
    _exit(rc == 0 ? 0 : 1);
}

using Clock = QElapsedTimer;

// Nanoseconds per call of fn over the inputs, median of the batches.
template <typename Input, typename Fn>
double NsPerLookup(const std::vector<Input> &inputs, long total, Fn fn, int batches = 10)
{
    std::vector<double> per;
    // total must be at least batches, or perBatch is 0 and the division below has no meaning; main
    // holds its option to 10 or more for this. With 1,000,000 lookups each of the 10 batches makes
    // 100,000 calls.
    const long perBatch = total / batches;
    size_t at = 0;
    // Adding every result to a volatile keeps the compiler from dropping calls whose answers
    // nobody uses.
    volatile U64 sink = 0;
    for (int b = 0; b < batches; ++b) {
        Clock t;
        t.start();
        for (long i = 0; i < perBatch; ++i) {
            sink = sink + (U64)fn(inputs[at]);
            // The position carries on from one batch to the next and wraps at the end, so inputs
            // must not be empty; ChildLookups checks that first.
            if (++at == inputs.size())
                at = 0;
        }
        per.push_back((double)t.nsecsElapsed() / (double)perBatch);
    }
    std::sort(per.begin(), per.end());
    // With ten batches this is per[5], the upper of the two middle values, not their mean.
    return per[per.size() / 2];
}

// Loads, then times the three lookups and reports memory before and after them.
int ChildLookups(const char *path, long count)
{
    if (ElfApi::Init(QString::fromLocal8Bit(path)) != 0)
        _exit(1);
    // Read before the input vectors are built, so these two figures describe the load alone.
    const long rssLoad = StatusKb("VmRSS:"), peakLoad = StatusKb("VmHWM:");
    // Addresses inside the functions, and the names of functions and globals.
    std::mt19937 rng(16);
    // The generator has a fixed seed, so the same symbol lists give the same inputs on each run.
    std::vector<U32> addrs;
    std::vector<QString> names;
    const QSymList funcs = ElfApi::GetFuncs();
    for (int i = 0; i < 20000 && !funcs.isEmpty(); ++i) {
        const CAddrRange r = ElfApi::GetSymAddrRange(funcs[rng() % funcs.size()]);
        // A symbol of size 0 would make the remainder below divide by zero. % binds tighter than
        // &, so the offset stays inside the function and is then made even: size 10 and remainder
        // 7 give offset 6.
        if (r.Size)
            addrs.push_back(r.Start + (rng() % r.Size & ~1u));
    }
    QSymList named = funcs;
    named << ElfApi::GetGlobalVars();
    for (int i = 0; i < 20000 && !named.isEmpty(); ++i) {
        const QString n = ElfApi::GetSymName(named[rng() % named.size()]);
        if (!n.isEmpty())
            names.push_back(n);
    }
    // The warm-up and NsPerLookup both index these vectors without a check of their own, so an
    // empty one ends the child as a failure.
    if (addrs.empty() || names.empty())
        _exit(1);
    // Warm-up: tables built on first use (the name table) are built now.
    for (size_t i = 0; i < 1000; ++i) {
        (void)ElfApi::GetSrcLocAtAddr(addrs[i % addrs.size()]);
        (void)ElfApi::GetFuncAtAddr(addrs[i % addrs.size()], false);
        (void)ElfApi::FindSymsByName(names[i % names.size()], true, false, false, false, false);
    }
    // Taken between warm-up and timing, so growth from tables built on first use can be told apart
    // from growth during the timed lookups.
    const long rssWarm = StatusKb("VmRSS:");
    const double line = NsPerLookup(addrs, count, [](U32 a) { return ElfApi::GetSrcLocAtAddr(a).Line; });
    const double func = NsPerLookup(addrs, count, [](U32 a) { return ElfApi::GetFuncAtAddr(a, false); });
    const double name = NsPerLookup(names, count, [](const QString &n) {
        return ElfApi::FindSymsByName(n, true, false, false, false, false).size();
    });
    // Measure reads this line back with sscanf and expects exactly these eight numbers in this
    // order; change both formats together.
    printf("lookup_ns %.1f %.1f %.1f rss_kb %ld %ld %ld peak_kb %ld %ld\n", line, func, name, rssLoad, rssWarm,
           StatusKb("VmRSS:"), peakLoad, StatusKb("VmHWM:"));
    // The same inputs for the reference: addresses and names, one per line.
    if (const char *out = getenv("ELFAPI_BENCH_INPUTS")) {
        FILE *f = fopen(out, "w");
        // Writes 500 pairs, starting over when a vector is shorter. GdbLookupUs splits each line
        // at white space into address and name. If the file could not be opened the loop does not
        // run.
        for (size_t i = 0; f && i < 500; ++i)
            fprintf(f, "0x%08x %s\n", addrs[i % addrs.size()], names[i % names.size()].toUtf8().constData());
        if (f)
            fclose(f);
    }
    fflush(stdout);
    _exit(0);
}

// --- Parent side ------------------------------------------------------------

struct RunResult {
    double wallMs = 0;
    long peakKb = 0;
    std::string out;
    // True only when the child exited by itself with status 0; a signal, a failed exec or a failed
    // pipe leaves it false.
    bool ok = false;
};

// Runs argv as a child with its standard output captured; wall time and peak memory.
RunResult Run(const std::vector<std::string> &argv, bool quietStdout = false)
{
    int pipeFd[2];
    RunResult r;
    if (pipe(pipeFd) != 0)
        return r;
    // Started before fork, so wallMs covers process creation, exec, the run and the exit.
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // Standard error is left as inherited. The child also keeps its own copy of the pipe's
        // write end through exec, so the parent's read loop lasts until the child ends even when
        // the output goes to /dev/null.
        dup2(quietStdout ? open("/dev/null", O_WRONLY) : pipeFd[1], 1);
        close(pipeFd[0]);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // execvp returns only on failure; 127 is the shell's status for a command not found and
        // makes ok false.
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its write end, or read would never report end of file and the loop
    // would hang.
    close(pipeFd[1]);
    char buf[4096];
    ssize_t n;
    // The pipe is drained before waiting: a child blocked on a full pipe would never exit.
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
        r.out.append(buf, (size_t)n);
    close(pipeFd[0]);
    int status = 0;
    struct rusage usage {};
    // wait4 returns the usage of this one child, whereas getrusage for children would give the
    // largest peak of all those reaped so far.
    wait4(pid, &status, 0, &usage);
    r.wallMs = t.nsecsElapsed() / 1e6;
    r.peakKb = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

struct Stats {
    double median, min, max;
};

Stats Summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {0, 0, 0};
    const size_t n = v.size();
    // An odd count takes the middle value, an even one the mean of the two middle ones: five
    // samples give v[2], four give the mean of v[1] and v[2].
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

void PrintRow(const char *what, const Stats &s, const char *unit)
{
    printf("  %-34s median %9.1f %-3s  (min %9.1f, max %9.1f)\n", what, s.median, unit, s.min, s.max);
}

// gdb's cost of one lookup, timed inside gdb (Python) after its full load:
// the same addresses or names, one command each, errors (names gdb does not
// know globally) counted like answers.
double GdbLookupUs(const std::string &path, const char *command, bool byName, const std::string &inputs)
{
    std::ifstream in(inputs);
    // The process id keeps benchmarks running at the same time from overwriting each other's
    // script.
    const std::string script = "/tmp/elfapi_bench_gdb_" + std::to_string(getpid()) + ".py";
    std::ofstream out(script);
    out << "import gdb, time\ncmds = [\n";
    std::string addr, name;
    int count = 0;
    while (in >> addr >> name) {
        out << "  '" << command << " " << (byName ? name : "*" + addr) << "',\n";
        ++count;
    }
    // The clock runs inside the script, so gdb's start and symbol loading stay out of the figure,
    // and to_string keeps terminal output out of it.
    out << "]\nt = time.perf_counter()\nfor c in cmds:\n  try:\n    gdb.execute(c, to_string=True)\n"
           "  except gdb.error:\n    pass\nprint('gdb_us %f' % ((time.perf_counter() - t) * 1e6 / len(cmds)))\n";
    out.close();
    if (!count)
        return 0;
    const RunResult r = Run({"gdb-multiarch", "-nx", "-batch", "-readnow", "-x", script, path});
    unlink(script.c_str());
    const size_t at = r.out.find("gdb_us ");
    // 7 is the length of the marker "gdb_us ". Without the marker the result is 0, which Measure
    // prints as a ratio of 0 instead of dividing by it.
    return at == std::string::npos ? 0 : atof(r.out.c_str() + at + 7);
}

void Measure(const std::string &self, const std::string &path, int samples, long lookups)
{
    printf("\nprogram: %s\n", path.c_str());
    std::vector<double> initMs, ourWall, ourPeak, gdbWall, gdbPeak;
    for (int i = 0; i < samples; ++i) {
        // Alternate so that both see the same state of the machine.
        RunResult ours = Run({self, "--load", path});
        double init = 0;
        int rc = -1;
        // One failed load gives up this program only; main goes on with the next.
        if (!ours.ok || sscanf(ours.out.c_str(), "init_ms %lf rc %d", &init, &rc) != 2 || rc != 0) {
            printf("  our load failed\n");
            return;
        }
        initMs.push_back(init);
        ourWall.push_back(ours.wallMs);
        ourPeak.push_back(ours.peakKb / 1024.0);
        const RunResult gdb = Run({"gdb-multiarch", "-nx", "-batch", "-readnow", path}, true);
        if (!gdb.ok) {
            printf("  gdb-multiarch failed\n");
            return;
        }
        gdbWall.push_back(gdb.wallMs);
        gdbPeak.push_back(gdb.peakKb / 1024.0);
    }
    const Stats init = Summarise(initMs), wall = Summarise(ourWall), peak = Summarise(ourPeak);
    const Stats gw = Summarise(gdbWall), gp = Summarise(gdbPeak);
    printf(" full load, %d samples each (fresh processes, alternating):\n", samples);
    PrintRow("database ElfApi::Init", init, "ms");
    PrintRow("database process (start to exit)", wall, "ms");
    PrintRow("gdb -readnow process", gw, "ms");
    PrintRow("database process peak memory", peak, "MB");
    PrintRow("gdb -readnow peak memory", gp, "MB");
    // This sets the time inside Init against gdb's whole process; the next ratio compares whole
    // processes on both sides.
    printf("  ratio Init / gdb time:          %.2f   (goal <= 0.50)\n", init.median / gw.median);
    printf("  ratio process / gdb time:       %.2f\n", wall.median / gw.median);
    printf("  ratio peak memory / gdb's:      %.2f   (goal <= 1.00)\n", peak.median / gp.median);

    const std::string inputs = "/tmp/elfapi_bench_inputs_" + std::to_string(getpid());
    // The child inherits the variable and writes its inputs there. It is unset right after the run
    // so that later children do not write the file again.
    setenv("ELFAPI_BENCH_INPUTS", inputs.c_str(), 1);
    const RunResult l = Run({self, "--lookups", path, std::to_string(lookups)});
    unsetenv("ELFAPI_BENCH_INPUTS");
    double line = 0, func = 0, name = 0;
    long rss0 = 0, rssWarm = 0, rss1 = 0, peak0 = 0, peak1 = 0;
    if (!l.ok || sscanf(l.out.c_str(), "lookup_ns %lf %lf %lf rss_kb %ld %ld %ld peak_kb %ld %ld", &line, &func, &name,
                        &rss0, &rssWarm, &rss1, &peak0, &peak1) != 8) {
        printf("  lookups failed\n");
        return;
    }
    const double gLine = GdbLookupUs(path, "info line", false, inputs);
    const double gFunc = GdbLookupUs(path, "info symbol", false, inputs);
    const double gName = GdbLookupUs(path, "info address", true, inputs);
    // Removed only now because all three gdb runs read the same file.
    unlink(inputs.c_str());
    printf(" lookups after the load, %ld of each (median of 10 batches; gdb: 500 commands timed in gdb's Python):\n",
           lookups);
    // Our figures are in nanoseconds and gdb's in microseconds, hence the division: 250 ns against
    // 50 us prints 0.250 and a ratio of 0.0050.
    printf("  address -> line      %7.3f us   gdb 'info line'    %9.1f us   ratio %.4f   (goal <= 1 us)\n", line / 1000,
           gLine, gLine > 0 ? line / 1000 / gLine : 0);
    printf("  address -> function  %7.3f us   gdb 'info symbol'  %9.1f us   ratio %.4f   (goal <= 1 us)\n", func / 1000,
           gFunc, gFunc > 0 ? func / 1000 / gFunc : 0);
    printf("  name -> symbol       %7.3f us   gdb 'info address' %9.1f us   ratio %.4f   (goal <= 1 us)\n", name / 1000,
           gName, gName > 0 ? name / 1000 / gName : 0);
    printf("  memory resident after the load %.1f MB (peak %.1f MB); after 1,000 lookups of each kind (tables built on\n"
           "  first use) %.1f MB; after %ld more of each kind %.1f MB (peak %.1f MB)\n",
           rss0 / 1024.0, peak0 / 1024.0, rssWarm / 1024.0, lookups, rss1 / 1024.0, peak1 / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    // Run starts this same binary again with a child mode as first argument, so those modes are
    // handled before the ordinary options are parsed.
    if (argc >= 3 && strcmp(argv[1], "--load") == 0)
        return ChildLoad(argc, argv, argv[2], argc >= 4 && strcmp(argv[3], "--steps") == 0);
    if (argc >= 4 && strcmp(argv[1], "--lookups") == 0) {
        QCoreApplication app(argc, argv);
        return ChildLookups(argv[2], atol(argv[3]));
    }
    int samples = 5;
    long lookups = 1000000;
    bool steps = false;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        // At least one sample, so the medians that the ratios divide by come from real runs.
        if (strcmp(argv[i], "--samples") == 0 && i + 1 < argc)
            samples = std::max(1, atoi(argv[++i]));
        else if (strcmp(argv[i], "--lookups") == 0 && i + 1 < argc)
            lookups = std::max(10L, atol(argv[++i]));
        else if (strcmp(argv[i], "--steps") == 0)
            steps = true;
        else
            programs.push_back(argv[i]);
    }
    if (programs.empty())
        programs = {TAVIX_BENCH_FIRMWARE_LARGE, TAVIX_BENCH_FIRMWARE_SMALL, TAVIX_BENCH_ELF};
    char self[4096];
    // The binary's own path lets Run start it from any folder. readlink adds no terminating zero,
    // so one byte is kept back for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    printf("program database full load beside gdb-multiarch -readnow; %ld hardware threads\n",
           sysconf(_SC_NPROCESSORS_ONLN));
    for (const std::string &p : programs) {
        // An extra load outside the samples, so the cost of logging does not enter the figures.
        if (steps) {
            const RunResult r = Run({self, "--load", p, "--steps"});
            printf("%s", r.out.c_str());
        }
        Measure(self, p, samples, lookups);
    }
    return 0;
}
