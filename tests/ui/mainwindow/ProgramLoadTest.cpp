// A large program file builds its database on a worker thread: the window's event loop runs meanwhile, and the opening completes as before.
#include "MainWindowFixture.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "foundation/Log.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <vector>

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

// The lines the log sink prints.
class LogLines : public ILogConsole {
public:
    LogLines() { SetLogConsole(this); }
    ~LogLines() override { SetLogConsole(nullptr); }
    void Print(const QString &text, quint32, int) override { lines << text; }
    void PrintError(const QString &text) override { lines << text; }
    QStringList Containing(const QString &part) const { return lines.filter(part); }
    QStringList lines;
};

// Every instruction the cache holds over the program's functions, in address order.
struct CachedInst {
    U64 addr;
    I32 length;
    U64 target, flags;
    bool operator==(const CachedInst &) const = default;
};
std::vector<CachedInst> InstructionCache()
{
    std::vector<CachedInst> out;
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs()) {
        const CAddrRange range = ElfApi::GetSymAddrRange(f);
        for (U64 a = range.Start; a < U64(range.Start) + range.Size; a += 2) {
            CORE_INST_INFO info {};
            if (Core::GetCachedInstr(&info, a) == 0)
                out.push_back({a, info.Length, info.Target, info.Flags});
        }
    }
    std::sort(out.begin(), out.end(), [](const CachedInst &x, const CachedInst &y) { return x.addr < y.addr; });
    return out;
}

} // namespace

// A program loaded in the background is analysed there: the windows that
// hear of the opening find the same instruction cache as after a load on the
// GUI thread, and the analysis is reported once per opening.
TEST_F(ProgramLoad, TheBackgroundLoadAnalysesTheProgramAsTheGuiThreadDoes)
{
    Start();
    for (const TestSupport::SampleFirmware &fw : {TestSupport::kCortexM_O2, TestSupport::kRv32_O2}) {
        SCOPED_TRACE(fw.file);
        const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
        if (!QFile::exists(elf))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        ASSERT_EQ(0, m_main->SelectDevice(QString::fromLatin1(fw.device)));
        std::vector<CachedInst> seen[2];
        QStringList analysed[2];
        const qint64 paddings[] = {0, qint64(8) << 20};
        for (int i = 0; i < 2; ++i) {
            const QString path = Padded(elf, paddings[i], i ? "large.elf" : "small.elf");
            ASSERT_FALSE(path.isEmpty());
            LogLines log;
            // What a window reacting to the opening finds.
            const auto connection = QObject::connect(m_main, &CMainWindow::DataFileOpened, m_main, [&] { seen[i] = InstructionCache(); });
            ASSERT_EQ(0, m_main->OpenDataFile(path));
            QObject::disconnect(connection);
            analysed[i] = log.Containing(QStringLiteral("Program analysed: "));
            ASSERT_EQ(1, analysed[i].size()) << log.lines.join('\n').toStdString();
        }
        EXPECT_FALSE(seen[0].empty());
        EXPECT_TRUE(seen[0] == seen[1]) << seen[0].size() << " instructions after the load on the GUI thread, "
                                        << seen[1].size() << " after the background load";
        EXPECT_EQ(analysed[0], analysed[1]);
    }
}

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
