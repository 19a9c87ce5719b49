// CCodeProfileReader: polls the device for execution statistics or raw trace PCs and feeds the code profile counters.
#pragma once

#include "device/DeviceEventListener.h"
#include "foundation/AddrRange.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

// The reading side of the code profile window: a 100 ms read timer posts one
// statistics job per tick for the profile's code ranges while the probe
// streams (also while the target runs), else one raw trace read while the
// target is halted; results go to the code profile counters, and a 200 ms
// update timer hands new totals to the view. It keeps the run stopwatch and
// writes the status line. The window supplies what it knows through HOOKS.
// Thread: GUI. Owner: the code profile window (tests make their own).
class CCodeProfileReader : public QObject, public CDeviceEventListener {
    Q_OBJECT
public:
    struct HOOKS {
        // The profile is of interest: its window is open or counters are shown.
        std::function<bool()> IsActive;
        // The window can show new counts (visible and enabled).
        std::function<bool()> IsShown;
        // The code ranges of the program the model covers.
        std::function<QAddrRanges()> CodeRanges;
        // New counts arrived: recompute the tree (and sort it again).
        std::function<void()> UpdateCounts;
        std::function<void()> Resort;
        std::function<void()> StatusTextChanged;
        // Executions counted at data addresses inside functions.
        std::function<U64()> DataFetchCount;
    };

    explicit CCodeProfileReader(const HOOKS &Hooks, QObject *pParent = nullptr);
    ~CCodeProfileReader() override;

    void StartReadTimer();
    void ReadData();
    // Resets the counters and the run time (the probe's data is flushed).
    void ClearData();
    QString GetStatusText() const;

    bool IsReadTimerActive() const;
    bool IsUpdateTimerActive() const;
    int GetDataPending() const { return m_dataPending; }
    U64 GetRunTimeMs() const;

    // Device events.
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceAboutToResume() override;
    void OnDeviceResumeDone(int Mode) override;
    void OnDeviceReadInstStatsDone(U32 NumRanges, const U32 *paRanges, I32 NumEntries, U64 Total, U64 Total2,
                                   const U64 *paExec, const U64 *paNotTaken) override;
    void OnDeviceReadInstStatsFailed(U32 NumRanges, const U32 *paRanges) override;
    void OnDeviceReadInstTraceDone(U32 Requested, U32 Count, U32 Fewer, I32 Restarted, const U32 *paPCs) override;
    void OnDeviceReadInstTraceFailed(U32 Requested) override;

    // The idle-tick counter of the process (the first stop comes a tick later).
    static int s_idleTicks;

private slots:
    void OnReadTimerTimeout();
    void OnUpdateTimerTimeout();

private:
    bool IsActive() const;
    bool SupportsStreaming() const;
    void FoldRunTime();
    void StartUpdateTimer();

    HOOKS m_hooks;
    QTimer *m_readTimer = nullptr;
    QTimer *m_updateTimer = nullptr;
    QElapsedTimer m_stopwatch;
    U64 m_runTimeMs = 0;
    int m_dataPending = 0;
    U64 m_lastStatsTotal = 0;
    U64 m_totalShown = 0;
    U64 m_dataFetchSeen = 0;
};
