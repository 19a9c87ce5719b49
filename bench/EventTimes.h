// The application of a benchmark that tells which event delivery made the longest GUI stall.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>

// Times every event delivery: the longest one from the event loop (depth 0)
// since Mark, and the longest delivery nested in it, each with its event type
// and receiver; besides, the most CPU time the GUI thread spent in one
// delivery from the event loop, which a loaded machine does not stretch as
// it stretches the wall times. Thread: GUI. Owner: the benchmark's main.
class CEventTimedApplication : public QApplication {
public:
    CEventTimedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    // Forgets the longest deliveries so far.
    void Mark();
    // "12 ms Timer to QTimer 'x' (in CStatusBar) / nested 11 ms Resize to ...".
    QString Longest() const;
    // The longest delivery from the event loop since Mark, in ms.
    double LongestMs() const { return m_longest.Ms; }
    // The most CPU time of the GUI thread in one delivery from the event loop since Mark, in ms.
    double LongestCpuMs() const { return m_longestCpuMs; }

private:
    struct DELIVERY {
        double Ms = 0;
        QString What;
    };
    static QString Describe(QObject *receiver, int type);

    int m_depth = 0;
    DELIVERY m_longest;        // at depth 0
    DELIVERY m_nestedLongest;  // within m_longest
    DELIVERY m_nested;         // within the delivery at depth 0 under way
    double m_longestCpuMs = 0;
};
