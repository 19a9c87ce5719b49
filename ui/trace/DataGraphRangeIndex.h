// CDataGraphRangeIndex: the lowest and highest value of a stretch of a data graph series without visiting every point.
#pragma once

#include "ui/trace/DataGraphSampleSeries.h"

#include <QList>

#include <utility>

// Keeps the minimum and maximum of each block of kBlock points of one
// series, so a range query reads its two ragged ends point by point and
// the blocks between them from the table. A series only grows at its end
// (its last point may be replaced) or loses points at its start (trim,
// reset): blocks wholly before the last point never change, and a changed
// first point or a shorter series rebuilds the table.
// Thread: GUI. Owner: the data graph window, one per expression.
class CDataGraphRangeIndex {
public:
    static constexpr qsizetype kBlock = 64;

    void Invalidate();
    // Brings the table up to date with the series.
    void Sync(const SAMPLE_SERIES &s);
    // Over the points lo..hi (indexes, both included, lo <= hi, inside the series).
    std::pair<double, double> MinMax(const SAMPLE_SERIES &s, qsizetype lo, qsizetype hi) const;
    // As SAMPLE_SERIES::GetMinMax: over the points with a <= time < b; with
    // none there, the value held when the interval starts, twice.
    std::pair<double, double> GetMinMax(const SAMPLE_SERIES &s, double a, double b) const;

private:
    bool m_valid = false;
    U64 m_firstTime = 0;
    qsizetype m_count = 0;   // points the table was last brought up to date with
    QList<double> m_blockMin;
    QList<double> m_blockMax;
};
