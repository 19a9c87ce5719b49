// Loading a vendor register description (CMSIS-SVD) into the register tree, beside a bare rapidxml parse and xmllint.
//   ninja svd_bench && bench/svd_bench [--samples N] [file.svd]
// The input is what users load: the vendor's description of a whole
// microcontroller (by default the 2 MB STM32F405 file of the tests: 77
// peripherals, 28 derived, about 1,000 registers and 7,300 fields). Our
// figure is the whole read (file, parse, tree, derived copies, grouping and
// sorting); the references are rapidxml parsing the same text into its DOM
// (the floor of any reader built on it) and xmllint --noout (libxml2's
// parse of the file, as an outside tool does it). Goal: our read under 200 ms.
#include "BenchStats.h"

#include "debuginfo/RegisterTree.h"

#include <rapidxml/rapidxml.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <vector>

namespace {

double OursMs(const QString &path, U64 *items)
{
    QElapsedTimer timer;
    timer.start();
    CRegisterTree tree(32);
    const int rc = tree.ReadFile(path, true);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (rc != SVD_READ_OK)
        std::fprintf(stderr, "read failed: %d\n", rc);
    *items = 0;
    for (const CRegisterItem *top : tree.TopItems)
        *items += CountRegisterItems(*top);
    return ms;
}

double RapidxmlMs(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QByteArray text = file.readAll();
    text.detach();
    rapidxml::xml_document<char> doc;
    doc.parse<rapidxml::parse_default>(text.data());
    return double(timer.nsecsElapsed()) / 1e6;
}

double XmllintMs(const QString &tool, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(tool, {QStringLiteral("--noout"), path});
    p.waitForFinished(60000);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString path = QStringLiteral(TAVIX_BENCH_SVD);
    int samples = 15;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--samples") && i + 1 < args.size())
            samples = args[++i].toInt();
        else
            path = args[i];
    }
    std::vector<double> ours, rapid, lint;
    U64 items = 0;
    (void)OursMs(path, &items);   // warm the file cache
    for (int i = 0; i < samples; ++i) {
        ours.push_back(OursMs(path, &items));
        rapid.push_back(RapidxmlMs(path));
    }
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (!xmllint.isEmpty())
        for (int i = 0; i < samples; ++i)
            lint.push_back(XmllintMs(xmllint, path));
    const BenchSamples o(ours), r(rapid), l(lint);
    std::printf("file %s (%lld bytes, %llu items in the tree)\n", qPrintable(path),
                static_cast<long long>(QFile(path).size()), static_cast<unsigned long long>(items));
    std::printf("%-26s %s\n", "ours (whole read)", o.Text("ms", 2).c_str());
    std::printf("%-26s %s   ratio ours/rapidxml %.2f\n", "rapidxml parse only", r.Text("ms", 2).c_str(),
                r.Median() > 0 ? o.Median() / r.Median() : 0.0);
    if (!lint.empty())
        std::printf("%-26s %s   ratio ours/xmllint %.2f\n", "xmllint --noout", l.Text("ms", 2).c_str(),
                    l.Median() > 0 ? o.Median() / l.Median() : 0.0);
    else
        std::printf("xmllint not installed: no figure\n");
    std::printf("goal: ours under 200 ms: %s\n", o.Median() < 200 ? "met" : "missed");
    return 0;
}
