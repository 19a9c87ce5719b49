// Filling the global data window with 10,000 globals and filtering it, beside gdb's "info variables" on the same program.
//   ninja globalswindow_bench && bench/globalswindow_bench [--samples N]
// The program: 40 units of 250 globals each of the kinds firmware has
// (integers, structures, arrays, pointers, bit-field structures), compiled
// with arm-none-eabi-gcc -g -O0 and kept in the build tree. Our figure is the
// time from an empty window to all rows listed and the visible ones painted;
// gdb's the time of "info variables" as the first command of a fresh session
// with the same file open (by gdb's own clock, output kept in gdb), run after
// each of our samples (alternately). Goal: filling under 1 s and no slower
// than gdb's listing; one filter keystroke under 100 ms.
#include "BenchStats.h"
#include "GdbSession.h"

#include "app/Engine.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "ui/data/symbols/GlobalsWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kUnits = 40;
constexpr int kPerUnit = 250;

QString UnitText(int u)
{
    QString t = QStringLiteral("#include <stdint.h>\n"
                               "struct pt_%1 { int16_t x, y; };\n"
                               "struct fl_%1 { unsigned a : 3; unsigned b : 5; unsigned c : 8; };\n").arg(u);
    for (int i = 0; i < kPerUnit; ++i) {
        const QString n = QStringLiteral("u%1_v%2").arg(u).arg(i);
        switch (i % 5) {
        case 0: t += QStringLiteral("volatile int32_t %1 = %2;\n").arg(n).arg(i); break;
        case 1: t += QStringLiteral("struct pt_%1 %2 = {%3, -%3};\n").arg(u).arg(n).arg(i); break;
        case 2: t += QStringLiteral("uint16_t %1[4] = {%2};\n").arg(n).arg(i); break;
        case 3: t += QStringLiteral("struct fl_%1 %2 = {1, 2, 3};\n").arg(u).arg(n); break;
        default: t += QStringLiteral("const char *%1 = \"%1\";\n").arg(n); break;
        }
    }
    if (u == 0)
        t += QStringLiteral("int main(void) { for (;;) {} }\n");
    return t;
}

// Writes and compiles the program once; its path, empty on failure.
QString BuildProgram(const QString &dir)
{
    const QString elf = dir + QStringLiteral("/globals.elf");
    if (QFile::exists(elf))
        return elf;
    QDir().mkpath(dir);
    QStringList args {QStringLiteral("-mcpu=cortex-m4"), QStringLiteral("-mthumb"), QStringLiteral("-g"),
                      QStringLiteral("-O0"), QStringLiteral("-nostdlib"), QStringLiteral("-Wl,-e,main"),
                      QStringLiteral("-Wl,-Ttext=0x08000000"), QStringLiteral("-Wl,-Tdata=0x20000000"),
                      QStringLiteral("-o"), elf};
    for (int u = 0; u < kUnits; ++u) {
        const QString path = dir + QStringLiteral("/unit%1.c").arg(u);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(UnitText(u).toLatin1());
        args << path;
    }
    QProcess cc;
    cc.start(QStringLiteral("arm-none-eabi-gcc"), args);
    if (!cc.waitForFinished(600000) || cc.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", cc.readAllStandardError().constData());
        return QString();
    }
    return elf;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int samples = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--samples"))
            samples = std::max(3, std::atoi(argv[i + 1]));
    const QString elf = BuildProgram(QStringLiteral(TAVIX_BUILD_DIR "/bench/globals_program"));
    if (elf.isEmpty()) {
        std::fprintf(stderr, "cannot build the program\n");
        return 1;
    }
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    if (CorePlugin::Init(0x03000001) < 0 || ElfApi::Init(elf) != ElfApi::ELF_API_OK) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(elf));
        return 1;
    }
    CGlobalsWindow window(nullptr);
    window.resize(600, 800);
    window.show();
    QApplication::processEvents();

    std::vector<double> fill, filter, gdbList;
    int rows = 0;
    int gdbLines = 0;
    for (int s = 0; s < samples; ++s) {
        QElapsedTimer timer;
        timer.start();
        window.Init();
        window.repaint();
        QApplication::processEvents();
        fill.push_back(double(timer.nsecsElapsed()) / 1e6);
        rows = window.GetSymbolsModel()->GetRowCount();
        // One keystroke of a name filter, the view repainted.
        const QString key = QStringLiteral("u1%1_v").arg(s % 10);
        timer.restart();
        window.GetSortFilter()->setFilterFixedString(key);
        window.repaint();
        QApplication::processEvents();
        filter.push_back(double(timer.nsecsElapsed()) / 1e6);
        window.GetSortFilter()->setFilterFixedString(QString());
        CGdbSession gdb;
        QString listed;
        const double listing = gdb.Start(GdbPathOrEmpty(TAVIX_BENCH_GDB), {elf})
                                   ? gdb.Run(QStringLiteral("info variables"), &listed) : -1;
        if (listing > 0) {
            gdbList.push_back(listing);
            gdbLines = int(listed.count(QLatin1Char('\n')));
        }
    }
    const BenchSamples ours(fill), keys(filter), gdb(gdbList);
    std::printf("program: %d globals defined, %d in the program database, %d rows (gdb printed %d lines)\n",
                kUnits * kPerUnit, int(ElfApi::GetGlobalVars().size()), rows, gdbLines);
    std::printf("%-32s ours %s\n", "fill the window", ours.Text(" ms", 1).c_str());
    if (gdb.Count() > 0)
        std::printf("%-32s gdb  %s\n%-32s ratio of medians ours / gdb %.2f\n", "info variables", gdb.Text(" ms", 1).c_str(),
                    "", ours.Median() / gdb.Median());
    else
        std::printf("%-32s gdb-multiarch missing or failed: no reference figure\n", "");
    std::printf("%-32s ours %s\n", "one filter keystroke", keys.Text(" ms", 1).c_str());
    const bool met = ours.Median() < 1000 && (gdb.Count() == 0 || ours.Median() <= gdb.Median()) && keys.Max() < 100;
    std::printf("goal (filled under 1 s and no slower than gdb's listing, a keystroke under 100 ms): %s\n",
                met ? "met" : "NOT met");
    return 0;
}
