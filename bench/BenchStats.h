// Summaries of benchmark samples: median, spread and nearest-rank percentiles.
#pragma once

#include <string>
#include <vector>

// The samples of one measured figure, sorted once. Thread: the benchmark's.
class BenchSamples {
public:
    explicit BenchSamples(std::vector<double> values);

    size_t Count() const { return m_sorted.size(); }
    double Median() const;
    double Min() const { return m_sorted.empty() ? 0 : m_sorted.front(); }
    double Max() const { return m_sorted.empty() ? 0 : m_sorted.back(); }
    // Nearest-rank percentile: the smallest sample that at least p percent
    // of the samples do not exceed (p in (0, 100]).
    double Percentile(double p) const;
    // "median 12.3 (min 11.9, max 13.0, 7 samples)" with the unit after each value.
    std::string Text(const char *unit, int decimals = 1) const;

private:
    std::vector<double> m_sorted;
};
