// SAMPLE_SERIES: the compressed (time, value) history of one data graph expression with its running statistics.
#include "ui/trace/DataGraphSampleSeries.h"

#include <algorithm>
#include <cmath>

namespace {

// Two values closer than this count as equal: a run goes on.
constexpr double kSameValue = 1e-15;

// The first point whose time is not less than t.
qsizetype LowerBound(const QList<U64> &times, double t)
{
    return std::lower_bound(times.cbegin(), times.cend(), t,
                            [](U64 point, double key) { return double(point) < key; }) - times.cbegin();
}

} // namespace

SAMPLE_SERIES::SAMPLE_SERIES() { ResetAll(); }

void SAMPLE_SERIES::Reset()
{
    times.clear();
    values.clear();
    minValue = maxValue = 0;
    minChange = kFloatMax;
    maxChange = -kFloatMax;
    average = 0;
    isValid = 1;
    changeCount = 0;
}

void SAMPLE_SERIES::ResetAll()
{
    Reset();
    labelTime = labelValue = 0;
    rangeMin = kDoubleMax;
    rangeMax = -kDoubleMax;
}

bool SAMPLE_SERIES::AddSample(U64 time, double value)
{
    const bool first = times.isEmpty() || values.isEmpty();
    if (!first) {
        if (time <= times.last())
            return false;
        const qsizetype n = values.size();
        if (std::fabs(values.last() - value) >= kSameValue) {
            // The last point only marked where the previous run ended.
            if (n >= 2 && values[n - 1] == values[n - 2]) {
                times.removeLast();
                values.removeLast();
            }
            times.append(time);
            values.append(value);
            changeCount++;
        } else if (n >= 2 && std::fabs(values[n - 2] - value) < kSameValue) {
            times.last() = time;   // the run goes on: move its end marker
            return true;
        } else {
            times.append(time);
            values.append(value);
        }
    } else {
        times.append(time);
        values.append(value);
        minValue = maxValue = value;
        average = 0;
    }
    minValue = std::min(minValue, value);
    maxValue = std::max(maxValue, value);
    const qsizetype n = values.size();
    if (n >= 2) {
        const double d = values[n - 1] - values[n - 2];
        maxChange = std::max(maxChange, d);
        minChange = std::min(minChange, d);
        // Weighted by the time each value was held; time is never 0 here
        // because it is later than the point before it.
        average += (values[n - 2] - average) * double(time - times[n - 2]) / double(time);
    }
    return true;
}

void SAMPLE_SERIES::Trim()
{
    if (times.size() <= kTrimPoints)
        return;
    times.remove(0, kTrimPoints);
    values.remove(0, kTrimPoints);
}

double SAMPLE_SERIES::GetLastValue() const { return values.isEmpty() ? 0 : values.last(); }

double SAMPLE_SERIES::GetPrevValue() const { return values.size() < 2 ? 0 : values[values.size() - 2]; }

I64 SAMPLE_SERIES::GetIndexAt(double t) const
{
    if (times.isEmpty() || t < double(times.first()))
        return -1;
    const auto it = std::upper_bound(times.cbegin(), times.cend(), t,
                                     [](double key, U64 point) { return key < double(point); });
    return I64(it - times.cbegin()) - 1;
}

double SAMPLE_SERIES::GetValueAt(double t) const
{
    if (values.isEmpty())
        return 0;
    const qsizetype i = LowerBound(times, t);
    if (i >= times.size())
        return values.last();   // step-hold after the last point
    if (double(times[i]) != t && i > 0)
        return values[i - 1];
    return values[i];
}

std::pair<double, double> SAMPLE_SERIES::GetMinMax(double a, double b) const
{
    if (values.isEmpty())
        return {0, 0};
    const qsizetype last = values.size() - 1;
    const qsizetype lo = std::clamp<qsizetype>(LowerBound(times, a), 0, last);
    const qsizetype hi = std::clamp<qsizetype>(LowerBound(times, b) - 1, 0, last);
    if (hi < lo)
        return {values[hi], values[hi]};
    const auto [mn, mx] = std::minmax_element(values.cbegin() + lo, values.cbegin() + hi + 1);
    return {*mn, *mx};
}

double SAMPLE_SERIES::GetPeakValue(double a, double b) const
{
    const auto [mn, mx] = GetMinMax(a, b);
    return std::fabs(mn) > std::fabs(mx) ? mn : mx;
}

void SAMPLE_SERIES::UpdateRangeMinMax(U64 t)
{
    const I64 start = t == 0 ? 0 : GetIndexAt(double(t));
    if (start < 0 || start >= values.size())
        return;
    const auto [mn, mx] = std::minmax_element(values.cbegin() + start, values.cend());
    rangeMin = *mn;
    rangeMax = *mx;
}
