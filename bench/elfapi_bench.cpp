// Program database load benchmark: time and peak memory of loading a large program, beside gdb.
#include "BenchStats.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Peak resident set of this process in KiB (VmHWM), after the peak was reset.
long PeakRssKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return atol(line.c_str() + 6);
    return -1;
}

void ResetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Wall time in ms and peak memory in KiB of one command run as a child.
void RunTimed(const std::string &command, double *ms, long *peakKb)
{
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    *ms = t.nsecsElapsed() / 1e6;
    *peakKb = usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string path = argc > 1 ? argv[1] : TAVIX_BENCH_ELF;
    const int runs = 5;
    std::vector<double> loadMs;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        ResetPeakRss();
        const long before = PeakRssKb();
        QElapsedTimer t;
        t.start();
        if (ElfApi::Init(QString::fromStdString(path)) != 0) {
            fprintf(stderr, "cannot load %s\n", path.c_str());
            return 1;
        }
        loadMs.push_back(t.nsecsElapsed() / 1e6);
        peak = std::max(peak, PeakRssKb() - before);
        if (i + 1 < runs)
            ElfApi::Deinit();
    }
    const long long funcs = ElfApi::GetFuncs().size(), files = ElfApi::GetSrcFileIndices().size();
    ElfApi::Deinit();
    // The symbol module's own parse, which the database load includes.
    std::vector<double> openMs;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        ELF_FILE *file = ELF_Open(path.c_str());
        openMs.push_back(t.nsecsElapsed() / 1e6);
        ELF_Close(file);
    }
    std::vector<double> gdbMs;
    long gdbKb = 0;
    for (int i = 0; i < runs; ++i) {
        double ms = 0;
        long kb = 0;
        RunTimed("gdb-multiarch -batch -ex 'info functions xyz' '" + path + "' >/dev/null 2>&1", &ms, &kb);
        gdbMs.push_back(ms);
        gdbKb = std::max(gdbKb, kb);
    }
    const BenchSamples ours(loadMs), open(openMs), gdb(gdbMs);
    printf("program:            %s\n", path.c_str());
    printf("functions:          %lld, source files: %lld\n", funcs, files);
    printf("database load:      %s, peak memory +%ld KiB\n", ours.Text(" ms").c_str(), peak);
    printf("  of which ELF_Open %s (debug-information parse of the symbol module)\n", open.Text(" ms").c_str());
    printf("gdb-multiarch load: %s, peak memory %ld KiB\n", gdb.Text(" ms").c_str(), gdbKb);
    printf("ratio of medians:   %.2f (ours / gdb)\n", ours.Median() / gdb.Median());
    return 0;
}
