// Long work run on a worker thread while the GUI thread goes on without user input.
#pragma once

#include "foundation/ThreadRules.h"

#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

// Runs the work on a thread of its own and returns when it has ended.
// Meanwhile the GUI thread paints and takes timers and posted events (device
// notices, progress), but no user input: nothing a user does can start other
// work on the data the worker fills. Thread: GUI.
inline void RunWhileTheGuiGoesOn(const std::function<void()> &work)
{
    TAVIX_ASSERT_GUI_THREAD();
    QEventLoop wait;
    std::unique_ptr<QThread> worker(QThread::create(work));
    QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    (void)wait.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
}
