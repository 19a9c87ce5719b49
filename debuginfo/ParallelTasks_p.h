// Internals of the loader's task runner: independent tasks on a few threads, progress on the calling one.
#pragma once

#include "foundation/Types.h"

#include <functional>

// Runs task(i) for every i in [0, count) on up to the configured number of
// threads, the calling thread among them; each task touches only its own
// output. Between its own tasks the calling thread calls poll(done), so that
// progress is reported (and a stop asked for) on the thread that started the
// load; when poll returns false the tasks not yet started are skipped. True
// when every task ran. Thread: the calling thread; tasks on any.
bool _RunParallel(U32 count, const std::function<void(U32)> &task, const std::function<bool(U32 done)> &poll);

// Threads the runner uses: 0 (the default) for one per processor, at most 16;
// 1 runs every task on the calling thread. A seam for tests that compare both.
void _SetParallelThreads(int threads);
int _GetParallelThreads();
