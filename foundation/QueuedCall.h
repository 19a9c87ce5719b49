// A call handed to the thread of a QObject, visible as a hand-over to ThreadSanitizer.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <memory>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

// Runs call on receiver's thread as QMetaObject::invokeMethod does with the
// given connection type (at once on that thread itself, queued from any
// other); a receiver deleted first drops the call.
//
// Qt hands a queued call over under its own futex, which ThreadSanitizer does
// not see: every capture the calling thread wrote would be reported as a race
// when the receiving thread reads it, now and then, whenever no other lock
// happened to order the two threads. Under ThreadSanitizer the hand-over is
// declared, and Qt's copy of the call into its queue is hidden; the call's own
// code stays checked on both sides.
template <typename F>
bool PostCall(QObject *receiver, F &&call, Qt::ConnectionType type = Qt::AutoConnection)
{
#if defined(__SANITIZE_THREAD__)
    const bool atOnce = type == Qt::DirectConnection
                        || (type == Qt::AutoConnection && receiver && receiver->thread() == QThread::currentThread());
    if (!atOnce) {
        // The receiving side takes the hand-over before it reads a capture,
        // and again when the call is dropped unrun, before the captures go.
        struct CHandOver {
            ~CHandOver() { __tsan_acquire(this); }
        };
        auto handOver = std::make_shared<CHandOver>();
        auto wrapped = [handOver, call = std::forward<F>(call)]() mutable {
            __tsan_acquire(handOver.get());
            call();
        };
        __tsan_release(handOver.get());
        __tsan_ignore_thread_begin();
        const bool posted = QMetaObject::invokeMethod(receiver, std::move(wrapped), type);
        __tsan_ignore_thread_end();
        return posted;
    }
#endif
    return QMetaObject::invokeMethod(receiver, std::forward<F>(call), type);
}
