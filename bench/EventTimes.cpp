/*
 * Overrides Qt's notify to time event deliveries, using a depth counter to tell an outermost
 * delivery from those made while it runs. The outermost one clears m_nested, the inner ones
 * compete for it, and it is copied to m_nestedLongest only if the outermost sets a new wall time
 * record. Mark clears the records before a measurement, and Longest puts them into text
 * afterwards.
 */
#include "EventTimes.h"

#include <QEvent>
#include <QMetaEnum>
#include <QPointer>

#include <algorithm>
#include <ctime>

namespace {

double ThreadCpuMs()
{
    timespec ts {};
    // This clock advances only while the calling thread runs, so time spent waiting or preempted
    // is not counted.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

} // namespace

CEventTimedApplication::CEventTimedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

QString CEventTimedApplication::Describe(QObject *receiver, int type)
{
    const char *name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    QString text = name ? QString::fromLatin1(name) : QString::number(type);
    text += QStringLiteral(" to %1 '%2'").arg(QString::fromLatin1(receiver->metaObject()->className()),
                                              receiver->objectName());
    if (QObject *parent = receiver->parent())
        text += QStringLiteral(" (in %1 '%2')").arg(QString::fromLatin1(parent->metaObject()->className()),
                                                    parent->objectName());
    return text;
}

bool CEventTimedApplication::notify(QObject *receiver, QEvent *event)
{
    if (!receiver || !event)
        return QApplication::notify(receiver, event);
    // The event, and the receiver of a DeferredDelete, may be gone after the delivery.
    const int type = event->type();
    // Taken before the delivery, because a receiver deleted by it can no longer be asked for its
    // class.
    const char *className = receiver->metaObject()->className();
    const QPointer<QObject> alive(receiver);
    QElapsedTimer timer;
    timer.start();
    const int depth = m_depth++;
    if (depth == 0)
        m_nested = {};
    const double cpuStart = depth == 0 ? ThreadCpuMs() : 0.0;
    const bool result = QApplication::notify(receiver, event);
    --m_depth;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // Kept apart from the wall time record, so the two maxima may come from different deliveries.
    if (depth == 0)
        m_longestCpuMs = std::max(m_longestCpuMs, ThreadCpuMs() - cpuStart);
    const auto describe = [&] {
        return alive ? Describe(receiver, type) : QStringLiteral("%1 to a deleted %2").arg(type).arg(QLatin1String(className));
    };
    if (depth == 0 && ms > m_longest.Ms) {
        m_longest = {ms, describe()};
        m_nestedLongest = m_nested;
    } else if (depth > 0 && ms > m_nested.Ms) {
        // An enclosing delivery ends after the ones inside it and its time includes theirs, so it
        // normally replaces them here: a 5 ms delivery at depth 2 gives way to the 8 ms one at
        // depth 1 around it.
        m_nested = {ms, QStringLiteral("depth %1: %2").arg(depth).arg(describe())};
    }
    return result;
}

void CEventTimedApplication::Mark()
{
    m_longest = {};
    m_nestedLongest = {};
    m_longestCpuMs = 0;
}

QString CEventTimedApplication::Longest() const
{
    QString text = QStringLiteral("%1 ms %2").arg(m_longest.Ms, 0, 'f', 0).arg(m_longest.What);
    if (m_nestedLongest.Ms > 0)
        text += QStringLiteral(" / nested %1 ms %2").arg(m_nestedLongest.Ms, 0, 'f', 0).arg(m_nestedLongest.What);
    return text;
}
