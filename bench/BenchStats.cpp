// Summaries of benchmark samples: median, spread and nearest-rank percentiles.
#include "BenchStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

BenchSamples::BenchSamples(std::vector<double> values) : m_sorted(std::move(values))
{
    std::sort(m_sorted.begin(), m_sorted.end());
}

double BenchSamples::Median() const
{
    // The values are sorted in the constructor, so the middle ones sit at n / 2. An even count
    // averages two: of 1, 2, 4 and 9 it takes (2 + 4) / 2 = 3.
    const size_t n = m_sorted.size();
    if (n == 0)
        return 0;
    return n % 2 ? m_sorted[n / 2] : (m_sorted[n / 2 - 1] + m_sorted[n / 2]) / 2;
}

double BenchSamples::Percentile(double p) const
{
    if (m_sorted.empty())
        return 0;
    const double rank = std::ceil(p / 100.0 * double(m_sorted.size()));
    // Ranks count from 1, indexes from 0: p = 50 of 7 samples gives 3.5, rank 4, index 3. A rank
    // below 1 takes the smallest sample, since subtracting 1 from an unsigned 0 would wrap.
    const size_t index = rank < 1 ? 0 : std::min(m_sorted.size(), size_t(rank)) - 1;
    return m_sorted[index];
}

std::string BenchSamples::Text(const char *unit, int decimals) const
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "median %.*f%s (min %.*f%s, max %.*f%s, %zu samples)", decimals, Median(), unit,
                  decimals, Min(), unit, decimals, Max(), unit, Count());
    return buf;
}
