// SAMPLE_SERIES: the compressed (time, value) history of one data graph expression with its running statistics.
#pragma once

#include "foundation/Types.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QStringList>

#include <utility>

// One sampled expression's points: a run of equal values is kept as its
// first point and one end point whose time moves forward, so a flat signal
// costs two points however long it lasts. Times are microseconds on the data
// graph time base and strictly increase. The label and visibility fields
// belong to the plot. A plain value (copies share the lists implicitly).
// Thread: GUI. Owner: the data graph's setup model, one per expression.
struct SAMPLE_SERIES {
    QList<U64> times;
    QList<double> values;
    double minValue = 0;
    double maxValue = 0;
    double minChange = kFloatMax;
    double maxChange = -kFloatMax;
    double average = 0;
    U8 isValid = 1;          // 0 only for the placeholder of an index outside the list
    U64 changeCount = 0;
    double rangeMin = kDoubleMax;
    double rangeMax = -kDoubleMax;
    QColor color = Qt::transparent;   // transparent: the default colour of the series' index
    double labelTime = 0;
    double labelValue = 0;
    QRect labelRect;
    QStringList labelLines;
    U8 isVisible = 1;
    U8 isExpanded = 1;

    // Reset values of the change statistics: the largest float and double.
    static constexpr double kFloatMax = 3.4028234663852886e38;
    static constexpr double kDoubleMax = 1.7976931348623157e308;
    // Points a trim drops, and the count above which it drops them.
    static constexpr int kTrimPoints = 10000;

    SAMPLE_SERIES();

    void Reset();
    void ResetAll();
    // False when the time is not later than the last point's (nothing changes).
    bool AddSample(U64 time, double value);
    // Drops the oldest kTrimPoints points once there are more than that.
    void Trim();
    double GetLastValue() const;
    double GetPrevValue() const;
    // The last point at or before t; -1 before the first point.
    I64 GetIndexAt(double t) const;
    // The value held at time t (the last value after the last point).
    double GetValueAt(double t) const;
    // Over the points with a <= time < b; with none there, the value held
    // when the interval starts, twice.
    std::pair<double, double> GetMinMax(double a, double b) const;
    // Of GetMinMax's pair the one with the larger magnitude (max on a tie).
    double GetPeakValue(double a, double b) const;
    // rangeMin and rangeMax over the points from time t on (all for t = 0).
    void UpdateRangeMinMax(U64 t);
};
