// A file size limit for a test's scope: writes past it fail as on a full disk.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace TestSupport {

// While it lives, files cannot grow past the limit (the process's soft
// RLIMIT_FSIZE) and a write past it fails with EFBIG instead of raising
// SIGXFSZ. Works for root too, on every file system. Thread: the test's; the
// limit holds for the whole process. Valid() tells whether it was set.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
        : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        m_valid = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        rlimit small = m_previous;
        small.rlim_cur = bytes;
        m_valid = m_valid && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_valid)
            setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool Valid() const { return m_valid; }

private:
    void (*m_previousHandler)(int);
    rlimit m_previous {};
    bool m_valid = false;
};

} // namespace TestSupport
