// GCC's stack-usage and call-graph reports of a sample build, and the worst case they imply.
#include "tests/app/GccReports.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

// Loads the stack size of each function and the calls between them from GCC's report files, then
// works out how deep the stack can get. ReadGccReports fills the graph that the other functions
// only read. GccRoots finds where call chains can begin, GccWorstCase computes the depth below a
// function, and GccMaxStackPath calls it at each level to follow the deepest callee.
GccGraph ReadGccReports(const QString &elfPath, const char *source)
{
    GccGraph g;
    const QString base = elfPath + QLatin1Char('-') + QLatin1String(source);
    QFile su(base + ".su"), ci(base + ".ci");
    EXPECT_TRUE(su.open(QIODevice::ReadOnly)) << su.fileName().toStdString();
    EXPECT_TRUE(ci.open(QIODevice::ReadOnly)) << ci.fileName().toStdString();
    // Takes the name after the last colon and the size after the tab: "main.c:12:5:main", tab,
    // "24", tab gives main 24 bytes.
    static const QRegularExpression suLine(QStringLiteral(":(\\w+)\\t(\\d+)\\t"));
    for (const QString &line : QString::fromUtf8(su.readAll()).split('\n')) {
        const auto m = suLine.match(line);
        if (m.hasMatch())
            g.own[m.captured(1).toStdString()] = m.captured(2).toInt();
    }
    static const QRegularExpression edge(QStringLiteral("edge: \\{ sourcename: \"(\\w+)\" targetname: \"(\\w+)\""));
    for (const QString &line : QString::fromUtf8(ci.readAll()).split('\n')) {
        const auto m = edge.match(line);
        if (m.hasMatch())
            g.calls[m.captured(1).toStdString()].insert(m.captured(2).toStdString());
    }
    return g;
}

// Adds the function's own size to its deepest callee, not to the sum, since calls made in turn
// reuse the same stack: 16 with callees of 24 and 40 gives 56. Recursive and indirect calls add
// nothing and only raise their flags, which are never cleared here, so the caller must start them
// at false.
int GccWorstCase(const GccGraph &g, const std::string &f, std::set<std::string> *path, bool *recursion, bool *indirect)
{
    path->insert(f);
    int largest = 0;
    if (auto it = g.calls.find(f); it != g.calls.end())
        for (const std::string &c : it->second) {
            if (c == "__indirect_call") {
                *indirect = true;
            } else if (path->count(c)) {
                *recursion = true;
            } else {
                largest = std::max(largest, GccWorstCase(g, c, path, recursion, indirect));
            }
        }
    // Keeps path to the current chain, so a function reached through two branches is not taken for
    // recursion.
    path->erase(f);
    // Throws when the function has no stack size entry, so every function reached needs one.
    return g.own.at(f) + largest;
}

std::set<std::string> GccRoots(const GccGraph &g)
{
    // A function that calls itself counts as called and so is no root.
    std::set<std::string> called;
    for (const auto &[caller, callees] : g.calls)
        called.insert(callees.begin(), callees.end());
    std::set<std::string> roots;
    for (const auto &[func, own] : g.own)
        if (!called.count(func))
            roots.insert(func);
    return roots;
}

std::vector<std::string> GccMaxStackPath(const GccGraph &g, const std::string &f)
{
    std::vector<std::string> path {f};
    for (;;) {
        const auto it = g.calls.find(path.back());
        if (it == g.calls.end())
            return path;
        std::string best;
        int bestTotal = -1;
        for (const std::string &c : it->second) {
            if (c == "__indirect_call" || std::find(path.begin(), path.end(), c) != path.end() || !g.own.count(c))
                continue;
            // Seeded with the chain so far, so a call back into it adds no depth. The flags are
            // needed for the call but not used.
            std::set<std::string> onPath(path.begin(), path.end());
            bool recursion = false, indirect = false;
            const int total = GccWorstCase(g, c, &onPath, &recursion, &indirect);
            // On a tie the callee met first stays; starting from -1 lets a callee with a total of
            // 0 be chosen.
            if (total > bestTotal) {
                bestTotal = total;
                best = c;
            }
        }
        if (best.empty())
            return path;
        path.push_back(best);
    }
}
