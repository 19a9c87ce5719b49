// Project set-up commands typed in the console of the assembled program: trace timing, register
// description files, plugins, memory windows by name, the data graph's range limit, and what the
// program tells and shows once it has started.
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "core/Core.h"
#include "core/OSPlugin.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileFinder.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/WindowTestHost.h"
#include "ui/code/SourceEditor.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/data/registers/RegistersDataModel.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/WindowList.h"
#include "ui/trace/DataGraphWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

using namespace TestSupport;

namespace {

const QString kArmPlugin = QStringLiteral(TAVIX_BUILD_DIR "/Plugins/Core/CorePluginARM.so");
const QString kRtosPlugin = QStringLiteral(TAVIX_BUILD_DIR "/Plugins/RTOS/RTOSPluginTasks.so");

class ConfigCommands : public MainWindowFixture {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
        Start();
        CFileFinder::GetInstance()->Reset();
    }
    void TearDown() override
    {
        CFileFinder::GetInstance()->Reset();
        MainWindowFixture::TearDown();
    }
    // The console's last line after the typed command: its echo, with the refusal after it when there is one.
    static QString Run(const QString &command)
    {
        (void)CConsoleWindow::_GetSingleton()->ExecuteCommand(command);
        return ConsoleLines().last();
    }
    static QString Write(const QDir &dir, const QString &name)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<device/>\n");
        return f.fileName();
    }
    static QList<int> TraceDelays()
    {
        QList<int> delays;
        for (int i = 0; i < 4; ++i)
            delays << *SysVars[VAR_TRACE_PORT_DELAY_0 + i].Value;
        return delays;
    }
};

} // namespace

// Delays go in 50 ps steps toward zero; a text that is no decimal number changes nothing.
TEST_F(ConfigCommands, TraceTimingRoundsTowardZeroInProbeSteps)
{
    EXPECT_EQ(QStringLiteral("Project.SetTraceTiming (2000, 2000, 2049, -120);"),
              Run(QStringLiteral("Project.SetTraceTiming(2000, 2000, 2049, -120)")));
    EXPECT_EQ((QList<int>{2000, 2000, 2000, -100}), TraceDelays());
    EXPECT_EQ(QStringLiteral("Project.SetTraceTiming (70, -70, 0, 50);"), Run(QStringLiteral("Project.SetTraceTiming(70, -70, 0, 50)")));
    EXPECT_EQ((QList<int>{50, -50, 0, 50}), TraceDelays());
    EXPECT_TRUE(Run(QStringLiteral("Project.SetTraceTiming(0x10, 0, 0, 0)")).endsWith(QLatin1String(": invalid parameter")));
    EXPECT_EQ((QList<int>{50, -50, 0, 50}), TraceDelays()) << "a refused command stores nothing";
}

// The file is looked up as any project file is; only register descriptions are taken.
TEST_F(ConfigCommands, SvdFileIsResolvedAndMustBeARegisterDescription)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString svd = Write(QDir(dir.path()), QStringLiteral("Board.SVD"));
    (void)Write(QDir(dir.path()), QStringLiteral("notes.txt"));
    CProject *project = CProject::GetInstance();
    const QStringList before = project->GetSvdFiles();

    EXPECT_TRUE(Run(QStringLiteral("Project.AddSvdFile(\"%1/gone.svd\")").arg(dir.path())).endsWith(QLatin1String(": file not found")));
    EXPECT_TRUE(Run(QStringLiteral("Project.AddSvdFile(\"%1/notes.txt\")").arg(dir.path())).endsWith(QLatin1String(": invalid parameter")));
    EXPECT_EQ(before, project->GetSvdFiles()) << "refused files are not added";

    // The name is resolved (here through a file alias); the extension counts in any case.
    Run(QStringLiteral("Project.AddFileAlias(\"board/registers.xml\", \"%1\")").arg(svd));
    (void)Run(QStringLiteral("Project.AddSvdFile(board/registers.xml)"));
    EXPECT_TRUE(ConsoleLines().contains(QStringLiteral("Project.AddSvdFile (\"board/registers.xml\");"))) << "echoed without a refusal";
    ASSERT_EQ(before.size() + 1, project->GetSvdFiles().size());
    EXPECT_EQ(QFileInfo(svd).canonicalFilePath(), QFileInfo(project->GetSvdFiles().last()).canonicalFilePath());
}

// The core plugin named by the project serves the selected device; naming it again reloads nothing.
TEST_F(ConfigCommands, CorePluginIsResolvedAndLoadedForTheSelectedDevice)
{
    int loads = 0;
    QObject::connect(m_main, &CMainWindow::PluginLoaded, m_main, [&loads](const QString &, int) { ++loads; });
    CProject *project = CProject::GetInstance();

    EXPECT_EQ(QStringLiteral("Project.SetCorePlugin (\"NoSuchPlugin\"): file not found"),
              Run(QStringLiteral("Project.SetCorePlugin(NoSuchPlugin)")));
    EXPECT_TRUE(project->GetCorePluginFilePath().isEmpty());

    // Without a device the path waits: nothing loads.
    Run(QStringLiteral("Project.SetCorePlugin(\"%1\")").arg(kArmPlugin));
    EXPECT_EQ(kArmPlugin, project->GetCorePluginFilePath());
    EXPECT_EQ(0, loads);

    // Selecting the device loads the project's plugin.
    Run(QStringLiteral("Project.SetDevice(%1)").arg(QLatin1String(kCortexM_O0.device)));
    ASSERT_TRUE(Core::IsPluginReady());
    EXPECT_EQ(kArmPlugin, QString::fromLocal8Bit(CorePlugin::GetCurrentPluginPath()));
    EXPECT_EQ(1, loads);
    Run(QStringLiteral("Project.SetCorePlugin(\"%1\")").arg(kArmPlugin));
    EXPECT_EQ(1, loads) << "the loaded plugin is not loaded again";

    // A bare name is looked up among the plugins; another path loads at once for the device.
    const QString link = QDir(QDir::tempPath()).filePath(QStringLiteral("tavix_core_%1.so").arg(QCoreApplication::applicationPid()));
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(kArmPlugin, link));
    Run(QStringLiteral("Project.SetCorePlugin(\"%1\")").arg(link));
    EXPECT_EQ(link, project->GetCorePluginFilePath());
    EXPECT_EQ(2, loads);
    EXPECT_EQ(link, QString::fromLocal8Bit(CorePlugin::GetCurrentPluginPath()));
    QFile::remove(link);
}

// A file that is no RTOS plugin gives the plugin host's own reason; a plugin says where it came from.
TEST_F(ConfigCommands, OsPluginTellsWhyItFailedOrWhereItWasLoadedFrom)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fake = Write(QDir(dir.path()), QStringLiteral("NotAPlugin.so"));
    const QString refused = Run(QStringLiteral("Project.SetOSPlugin(\"%1\")").arg(fake));
    const QString reason = OSPlugin::GetLastError();
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_EQ(QStringLiteral("Project.SetOSPlugin (\"%1\"): %2").arg(fake, reason), refused);
    EXPECT_EQ(QStringLiteral("Project.SetOSPlugin (\"nowhere\"): file not found"), Run(QStringLiteral("Project.SetOSPlugin(nowhere)")));

    (void)Run(QStringLiteral("Project.SetOSPlugin(\"%1\")").arg(kRtosPlugin));
    EXPECT_TRUE(ConsoleLines().contains(QStringLiteral("RTOS awareness plugin loaded: ") + kRtosPlugin)) << ConsoleLines().join('\n').toStdString();
}

// Old project files name "Memory" or a memory window at an address: a free memory window answers.
TEST_F(ConfigCommands, MemoryWindowsAnswerToTheirOldAndAddressedNames)
{
    // Four docks, whose windows the start-up builds only when they are shown.
    QList<QDockWidget *> docks;
    for (int i = 1; i <= 4; ++i)
        if (auto *dock = m_main->findChild<QDockWidget *>(QStringLiteral("Memory Content%1").arg(i)))
            docks << dock;
    ASSERT_EQ(4, docks.size());
    for (CWindow *w : m_main->GetWindowList())
        if (qobject_cast<CMemoryWindow *>(w))
            m_main->Windows().CloseWindow(w);
    const auto open = [&docks] {
        QList<CMemoryWindow *> shown;
        for (QDockWidget *dock : docks)
            if (auto *w = qobject_cast<CMemoryWindow *>(dock->widget()); w && !dock->isHidden())
                shown << w;
        return shown;
    };

    const QString shown = Run(QStringLiteral("Window.Show(\"Memory Content @ 0x20000000\")"));
    ASSERT_EQ(1, open().size()) << shown.toStdString();
    CMemoryWindow *memory = open().first();
    EXPECT_EQ(0x20000000u, memory->GetAddress() & ~0xFu);
    EXPECT_FALSE(memory->GetDock()->isHidden());
    EXPECT_TRUE(shown.startsWith(QLatin1String("Window.Show (\"Memory Content @ ")) && shown.endsWith(QLatin1String("\");")))
        << shown.toStdString() << ": the echo names the window";

    // The next free one, not the one already open.
    const QString plain = Run(QStringLiteral("Window.Show(Memory)"));
    EXPECT_EQ(2, open().size()) << plain.toStdString();

    EXPECT_EQ(QStringLiteral("Window.Show (\"Memory Content @ nowhere\"): unknown window"),
              Run(QStringLiteral("Window.Show(\"Memory Content @ nowhere\")")));
    EXPECT_EQ(QStringLiteral("Window.Show (\"Mystery\"): unknown window"), Run(QStringLiteral("Window.Show(Mystery)")));
}

// As the program starts, the console says where the probe software was found,
// once, and the memory window on screen is the one the memory commands use.
TEST_F(ConfigCommands, StartUpTellsWhereTheProbeSoftwareIsAndPicksTheMemoryWindow)
{
    CWindow *memory = Tool(TOOL_WINDOW_MEMORY1);
    ASSERT_TRUE(memory->IsVisible()) << "the default layout shows the first memory window";
    EXPECT_EQ(memory, m_main->GetActiveMemoryWindow());
    EXPECT_TRUE(memory->IsActive());
    const QStringList found = ConsoleLines().filter(QStringLiteral("Vexlo software found at: "));
    ASSERT_EQ(1, found.size()) << ConsoleLines().join('\n').toStdString();
    const QString dir = found.first().mid(QStringLiteral("Vexlo software found at: ").size());
    EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_FALSE(QDir(dir).entryList({QStringLiteral("libVexlo*")}).isEmpty()) << dir.toStdString();
}

// File > Save names the document it would save, and only while it can.
TEST_F(ConfigCommands, FileMenuSaveNamesTheEditedDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("notes.c"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("int x;\n");
    }
    QAction *save = m_main->form.actionFileSave;
    Run(QStringLiteral("File.Open(\"%1\")").arg(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_main->GetSourceWindow()->GetFileCount() == 1; }, 5000));
    EXPECT_EQ(QStringLiteral("&Save"), save->text()) << "nothing to save yet";

    QWidget *canvas = m_main->GetSourceWindow()->GetTextEditor()->GetCanvas();
    canvas->setFocus();
    QTest::keyClicks(canvas, QStringLiteral("y"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_main->GetSourceWindow()->GetActiveFile().HasUnsavedChanges; }, 5000));
    // What the user sees on opening the File menu.
    QMenuBar *bar = m_main->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(m_main->form.menuFile->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_main->form.menuFile->isVisible(); }, 5000));
    EXPECT_EQ("&Save notes.c", save->text().toStdString());
    m_main->form.menuFile->close();
}

namespace {

// A device description of `peripherals` peripherals, 16 registers of 8 fields each.
QByteArray LargeDeviceDescription(int peripherals)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<device><name>BIG</name><width>32</width><size>32</size>"
                      "<resetValue>0</resetValue><resetMask>0xFFFFFFFF</resetMask><peripherals>\n";
    for (int p = 0; p < peripherals; ++p) {
        text += "<peripheral><name>P" + QByteArray::number(p) + "</name><groupName>G" + QByteArray::number(p % 7)
                + "</groupName><baseAddress>0x" + QByteArray::number(0x40000000u + U32(p) * 0x400u, 16)
                + "</baseAddress><registers>\n";
        for (int r = 0; r < 16; ++r) {
            text += "<register><name>R" + QByteArray::number(r) + "</name><description>register " + QByteArray::number(r)
                    + " of a peripheral</description><addressOffset>0x" + QByteArray::number(r * 4, 16)
                    + "</addressOffset><fields>";
            for (int f = 0; f < 8; ++f)
                text += "<field><name>F" + QByteArray::number(f) + "</name><bitOffset>" + QByteArray::number(f * 4)
                        + "</bitOffset><bitWidth>4</bitWidth></field>";
            text += "</fields></register>\n";
        }
        text += "</registers></peripheral>\n";
    }
    return text + "</peripherals></device>\n";
}

// Every item of the tree, depth first: kind, name and number of children.
QStringList Flatten(const CRegisterTree &tree)
{
    QStringList rows;
    std::function<void(const CRegisterItem *, int)> walk = [&](const CRegisterItem *item, int depth) {
        rows << QStringLiteral("%1%2 %3 %4").arg(QString(depth, QLatin1Char(' '))).arg(item->Kind).arg(item->Name)
                    .arg(item->Children.size());
        for (const CRegisterItem *child : item->Children)
            walk(child, depth + 1);
    };
    for (const CRegisterItem *item : tree.TopItems)
        walk(item, 0);
    return rows;
}

} // namespace

// A large register description added by a typed command is read off the GUI
// thread: a GUI timer goes on ticking while the status bar shows the read's
// progress, and the register window ends with the tree a read on the GUI
// thread makes of the same files.
TEST_F(ConfigCommands, ALargeRegisterDescriptionIsReadWhileTheWindowGoesOn)
{
    Run(QStringLiteral("Project.SetDevice(%1)").arg(QLatin1String(kCortexM_O0.device)));
    Run(QStringLiteral("Window.Show(\"Registers\")"));
    CRegisterWindow *registers = CRegisterWindow::GetInstance();
    ASSERT_NE(nullptr, registers);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString svd = dir.filePath(QStringLiteral("big.svd"));
    {
        QFile f(svd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write(LargeDeviceDescription(600)), 0);
    }
    ASSERT_GE(QFileInfo(svd).size(), CRegistersDataModel::kBackgroundReadBytes);

    int ticksWhileReading = 0;
    bool progressShown = false;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        CStatusBar *bar = CStatusBar::_GetSingleton();
        if (bar && bar->ui.labelStatus->text() == QLatin1String("Reading Register Description...")) {
            progressShown = true;
            ++ticksWhileReading;
        }
    });
    ticker.start();
    TypeConsoleCommand(QStringLiteral("Project.AddSvdFile(\"%1\")").arg(svd));
    ticker.stop();
    EXPECT_TRUE(progressShown) << "no progress in the status bar";
    EXPECT_GT(ticksWhileReading, 1) << "the GUI thread stood still while the file was read";

    // The same files read on the GUI thread, in the window's order.
    const QStringList files = registers->GetSvdFiles();
    ASSERT_TRUE(files.contains(svd));
    CRegisterTree direct(registers->GetRegModel()->GetTree().DefaultRegBits);
    for (const QString &file : files)
        (void)direct.ReadFile(file, true);
    const QStringList shown = Flatten(registers->GetRegModel()->GetTree());
    EXPECT_GT(shown.size(), 600 * 16 * 9);
    EXPECT_EQ(Flatten(direct), shown);
}
