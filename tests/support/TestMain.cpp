// Test main: a QApplication exists for every test (offscreen under CTest),
// and the test binary's settings never touch the user's own nor another test's.
#include "foundation/SettingsStore.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#if defined(__SANITIZE_THREAD__)
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>

// Qt starts a QProcess child with clone(CLONE_VM | CLONE_VFORK). ThreadSanitizer
// intercepts clone() and runs its after-fork bookkeeping in the child, which
// then shares the starting thread's memory and thread-local state: that
// thread's ignore counts are left broken (its lock operations unseen, or its
// memory accesses ignored for the rest of the run). Without those two flags
// the child gets a copy, as after fork(), and the bookkeeping stays its own.
// Qt needs nothing of vfork's: the child reports a failed exec through a pipe.
// Defined in the program, this comes before the sanitizer's clone(), which it
// calls.
extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    using CloneFn = int (*)(int (*)(void *), void *, int, void *, pid_t *, void *, pid_t *);
    static const auto next = reinterpret_cast<CloneFn>(dlsym(RTLD_NEXT, "clone"));
    constexpr int vforkFlags = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkFlags) == vforkFlags)
        flags &= ~vforkFlags;
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif

namespace {

void PointSettingsAt(const QString &folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

// Every test starts without settings, on an empty settings folder of its
// own, as it does when it runs in a process of its own (as CTest runs them):
// what a test's program wrote as it ended (recent files in folders removed
// since, a layout, the preferences it changed) is read by the next engine
// made in the same process, and would be the next test's start. Outside a
// test, the program's own folder.
class SettingsFolderPerTest : public testing::EmptyTestEventListener {
public:
    explicit SettingsFolderPerTest(QString programFolder) : m_programFolder(std::move(programFolder)) {}

    void OnTestStart(const testing::TestInfo &) override
    {
        CSettingsStore::Clear();
        m_testFolder = std::make_unique<QTemporaryDir>();
        PointSettingsAt(m_testFolder->path());
    }
    void OnTestEnd(const testing::TestInfo &) override
    {
        PointSettingsAt(m_programFolder);
        m_testFolder.reset();
    }

private:
    const QString m_programFolder;
    std::unique_ptr<QTemporaryDir> m_testFolder;
};

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Tests never need a display, and listing them must work without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settingsDir;
    PointSettingsAt(settingsDir.path());
    testing::UnitTest::GetInstance()->listeners().Append(new SettingsFolderPerTest(settingsDir.path()));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
