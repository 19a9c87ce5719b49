// Small helpers for filling job records and reading their parameters, shared by the wrappers and the dispatcher.
#pragma once

#include "device/DeviceTypes.h"

namespace JobParams {

// A record of the type with its scalar parameters; no dynamic parameter.
inline DEVICE_JOB MakeJob(int type, U64 p0 = 0, U64 p1 = 0, U64 p2 = 0, U64 p3 = 0, U64 p4 = 0)
{
    DEVICE_JOB job{};
    job.type = type;
    job.param[0] = p0;
    job.param[1] = p1;
    job.param[2] = p2;
    job.param[3] = p3;
    job.param[4] = p4;
    return job;
}

// True when dynamic parameter idx holds at least n bytes (its size counts the terminator).
inline bool HasBytes(const DEVICE_JOB *job, int idx, U64 n)
{
    return job->dynParam[idx] && U64(job->dynSize[idx]) >= n + 1;
}

template <typename T> T *Dyn(DEVICE_JOB *job, int idx)
{
    return static_cast<T *>(job->dynParam[idx]);
}

} // namespace JobParams

// Every wrapper posts nothing and returns -1 when a parameter cannot be
// allocated: a record without its parameter would be useless to the job.
#define TRY_PARAM(expr)                         \
    do {                                        \
        if ((expr) != 0) {                      \
            CDevice::FreeCallerJobParams(&job); \
            return -1;                          \
        }                                       \
    } while (0)
