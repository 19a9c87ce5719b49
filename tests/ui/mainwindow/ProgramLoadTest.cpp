// A large program file builds its database on a worker thread: the window's event loop runs meanwhile, and the opening completes as before.
#include "MainWindowFixture.h"

#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "tests/support/MissingTool.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace TestSupport;

namespace {

class ProgramLoad : public MainWindowFixture {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
    }
    // The demo firmware with bytes appended after everything its headers
    // point at: the reader ignores them, the opening sees a file that large.
    QString Padded(const QString &elf, qint64 padding, const char *name)
    {
        QFile in(elf);
        if (!in.open(QIODevice::ReadOnly))
            return QString();
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0)
            return QString();
        if (padding > 0 && out.write(QByteArray(padding, '\0')) != padding)
            return QString();
        return path;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ProgramLoad, ALargeProgramLoadsWhileTheEventLoopRunsAndNothingElseOpens)
{
    const QString demo = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    if (!QFile::exists(demo))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    Start();
    ASSERT_EQ(0, m_main->SelectDevice(QStringLiteral("SIM-CM4")));
    struct Case {
        const char *name;
        qint64 padding;
        bool background;   // the event loop runs while the database is built
    };
    const Case cases[] = {
        {"small.elf", 0, false},
        {"large.elf", qint64(8) << 20, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Padded(demo, c.padding, c.name);
        ASSERT_FALSE(path.isEmpty());
        QSignalSpy opened(m_main, &CMainWindow::DataFileOpened);
        bool ranDuring = false;
        int otherOpening = 0;
        bool closed = true;
        // Posted before the opening: it runs while the database is built only
        // when the opening waits for the build in an event loop. Neither
        // another program nor closing the window may come between.
        QTimer::singleShot(0, m_main, [&] {
            ranDuring = m_main->IsProgramLoading();
            if (ranDuring) {
                otherOpening = m_main->OpenDataFile(demo);
                closed = m_main->close();
            }
        });
        ASSERT_EQ(0, m_main->OpenDataFile(path));
        EXPECT_FALSE(m_main->IsProgramLoading());
        QCoreApplication::processEvents();
        EXPECT_EQ(c.background, ranDuring);
        if (c.background) {
            EXPECT_EQ(-1, otherOpening);
            EXPECT_FALSE(closed);
            EXPECT_TRUE(m_main->isVisible());
        }
        ASSERT_EQ(1, opened.count());
        EXPECT_EQ(path, opened.first().first().toString());
        ASSERT_NE(nullptr, ElfApi::GetProgramFile());
        EXPECT_EQ(path, ElfApi::GetProgramFilePath());
        EXPECT_FALSE(ElfApi::GetFuncs().isEmpty());
        EXPECT_FALSE(ElfApi::GetSrcFilePaths().isEmpty());
    }
}
