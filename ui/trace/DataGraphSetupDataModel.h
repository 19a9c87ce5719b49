// CDataGraphSetupDataModel: the data graph's expressions with their sample series, merged sampled ranges and statistics table.
#pragma once

#include "ui/trace/DataGraphSampleSeries.h"

#include "foundation/AddrRange.h"
#include "ui/framework/TableModel.h"

#include <QStringList>

#include <memory>
#include <vector>

class CDataGraphWindow;
class CExpression;
class CHSSBuffer;
class CModelViewWindow;

// Owns what the data graph samples: the expressions in the order they were
// added, one SAMPLE_SERIES per expression and the memory ranges all of them
// read, merged. It moves records of the sample ring into the series and keeps
// the time origin that makes times start at 0. The Setup table shows one row
// per expression with its type, last value and statistics.
// Thread: GUI. Owner: the data graph window (its QObject parent).
class CDataGraphSetupDataModel : public CTableModel {
    Q_OBJECT
public:
    enum COLUMNS { COL_EXPRESSION, COL_TYPE, COL_VALUE, COL_MIN, COL_MAX, COL_AVERAGE, COL_CHANGES,
                   COL_MIN_CHANGE, COL_MAX_CHANGE, COL_COUNT };
    // The start request has room for this many ranges.
    static constexpr int kMaxRanges = 256;
    // Records one processing pass moves at most.
    static constexpr U64 kMaxRecordsPerPass = 2000;

    explicit CDataGraphSetupDataModel(CModelViewWindow *pWindow);
    ~CDataGraphSetupDataModel() override;

    // The ring the sampling reads records from (the window's).
    void SetBuffer(CHSSBuffer *pBuffer) { m_buffer = pBuffer; }

    // --- The expression list ---
    void AddExpressions(const QStringList &texts);
    // False when the expression is refused (reported in the console).
    bool AddExpression(const QString &text);
    // Why the expression cannot be sampled, as the console shows it; empty
    // when it can (also when its value could not be read yet).
    static QString RefusalReason(const CExpression &expr);
    void RemoveExpression(const QString &text);
    int FindExpression(const QString &text) const;
    int GetExpressionCount() const { return int(m_expressions.size()); }
    QStringList GetExpressionTexts() const;
    // The merged ranges of the expressions the probe has not refused.
    QAddrRanges BuildLayout() const;
    QAddrRanges GetLayout() const { return m_ranges; }
    // The ranges of one expression alone, merged.
    QAddrRanges GetRangesOf(int i) const;
    // The probe refused to sample the expression: it stays listed with the
    // reason in its Value cell, out of the layout, and gets no samples.
    // Without effect on an index outside the list.
    void SetRefused(int i, const QString &why);
    QString GetRefusal(int i) const;
    bool IsRefused(int i) const { return !GetRefusal(i).isEmpty(); }
    CExpression &GetExpression(int i);
    SAMPLE_SERIES &GetSeries(int i);
    // The base type code of the expression's result; 3 when it has none.
    int GetExprType(int i) const;
    // Whether the result is a pointer, an array or a reference (hex by default).
    bool IsAddressLike(int i) const;
    bool IsFloatingPoint(int i) const;
    bool HasValue(int i) const;
    QString FormatValue(int i, double value, int displayFormat, bool group) const;
    void Clear() override;
    void ResetData();
    CDataGraphWindow *GetDataGraphWindow() const;

    // --- Sampling ---
    // Posts the start request for the merged ranges; false when there is
    // nothing to sample or no connection.
    bool StartSampling();
    static void StopSampling();
    // Moves up to kMaxRecordsPerPass unread records into the series; the
    // number of points stored.
    int ProcessSamples();
    // A record's time on the data graph time base; asking for record 0 of a
    // ring that never wrapped sets the origin to that record's time.
    U64 GetRecordTime(U64 i);
    U64 GetLargestGap() const { return m_largestGap; }
    U64 GetLargestGapTime() const { return m_largestGapTime; }
    U64 GetTimeOrigin() const { return m_timeOrigin; }
    // The sampling period the start request asks for at a rate in hertz (0: as fast as possible).
    static int PeriodForRate(int hz);

    // --- QAbstractItemModel ---
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex index(int Row, int Column, const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &Child) const override;
    bool hasChildren(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;

private:
    bool ShowsExtraRow() const;
    QString DisplayText(int row, int col) const;

    std::vector<std::unique_ptr<SAMPLE_SERIES>> m_series;
    std::vector<std::unique_ptr<CExpression>> m_expressions;
    std::vector<QString> m_refusals;   // per expression; empty while it is sampled
    QAddrRanges m_ranges;
    U64 m_largestGap = 0;
    U64 m_largestGapTime = 0;
    U64 m_timeOrigin = 0;
    CHSSBuffer *m_buffer = nullptr;
};
