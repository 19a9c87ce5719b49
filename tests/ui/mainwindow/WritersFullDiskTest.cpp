// Every file the program writes, written onto a disk that takes no more: the old file stays byte for byte and the failure is reported.
#include "debuginfo/DataFile.h"
#include "device/Device.h"
#include "foundation/FileHelpers.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/SmallDisk.h"
#include "ui/code/DisassemblyExportDialog.h"
#include "ui/code/SourceWindow.h"
#include "ui/trace/DataGraphWindow.h"
#include "MainWindowFixture.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <unistd.h>

namespace {

using TestSupport::MainWindowFixture;

// One writer: it writes the file at the path and tells whether it reported a
// failure (false when it claimed success). The file name is one the writer
// takes (a project is saved as a *.vdebug file).
struct Writer {
    const char *name;
    const char *fileName;
    std::function<bool(const QString &path)> reportsFailure;
    // It writes back a file it read first (the path is opened then).
    bool readsFirst = false;
};

class WritersFullDisk : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        m_wasInteractive = CMainWindow::IsInteractive();
        CMainWindow::SetInteractive(false);
    }
    void TearDown() override
    {
        CSourceWindow::SetSaveFailureNotice(nullptr);
        // As it was: left on, the next test's main window opened the start
        // dialogs with no one to answer them.
        CMainWindow::SetInteractive(m_wasInteractive);
        MainWindowFixture::TearDown();
    }
    // The demo project and its program in the folder, opened; source
    // documents report their save failures here.
    void OpenDemoProject(const QString &folder)
    {
        const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
        const QString project = folder + QStringLiteral("/demo.vdebug");
        ASSERT_TRUE(QFile::copy(QStringLiteral(TAVIX_SOURCE_DIR "/samples/demo/demo.vdebug"), project));
        ASSERT_TRUE(QFile::copy(elf, folder + QStringLiteral("/demo_cortexm_O0.elf")));
        QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
        (void)GuiAction::Perform(ACTION_FILE_OPEN, project);
        ASSERT_TRUE(opened.count() > 0 || opened.wait(5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return CProject::GetInstance()->GetDataFilePath().endsWith(QLatin1String(".elf")); }, 10000));
        CSourceWindow::SetSaveFailureNotice([this](const QString &text) { m_saveFailures << text; });
    }
    // Every writer of the program, each on the path it is given.
    std::vector<Writer> Writers()
    {
        return {
            {"Profile.Export", "kept_profile.c", [](const QString &p) { return GuiAction::Perform(ACTION_PROFILE_EXPORT, p) != 0; }},
            {"Profile.ExportCSV", "kept_profile_csv.c",
             [](const QString &p) { return GuiAction::Perform(ACTION_PROFILE_EXPORT_CSV, p, QStringLiteral("0")) != 0; }},
            {"Trace.ExportCSV", "kept_trace.c", [](const QString &p) { return GuiAction::Perform(ACTION_TRACE_EXPORT_CSV, p) != 0; }},
            {"File.SaveProjectAs", "kept_project.vdebug",
             [](const QString &p) {
                 // A project that cannot be saved is told in a box as well: it is answered.
                 TestSupport::ModalWatcher box([](QWidget *w) {
                     if (auto *dialog = qobject_cast<QDialog *>(w))
                         dialog->reject();
                 });
                 return GuiAction::Perform(ACTION_FILE_SAVE_PROJECT_AS, p) != 0;
             }},
            {"data graph CSV export", "kept_graph.c",
             [this](const QString &p) {
                 auto *graph = qobject_cast<CDataGraphWindow *>(Tool(TOOL_WINDOW_DATA_GRAPH));
                 return graph && !graph->ExportCSV(p);
             }},
            {"disassembly export", "kept_disassembly.c",
             [this](const QString &p) {
                 CDisassemblyExportDialog dialog(m_main);
                 dialog.SetAddrRange(0x08000000, 0x08000040);
                 dialog.editBoxFile->setText(p);
                 return dialog.Export() < 0;
             }},
            {"memory image", "kept_memory.c", [](const QString &p) {
                 const QByteArray bytes(64, 'm');
                 return VFile::CFileWorker::_GetSingleton()->SaveFile(p, reinterpret_cast<const U8 *>(bytes.constData()),
                                                                      U32(bytes.size()))
                     != VFile::FILE_OK;
             }},
            {"project user file", "kept_user_file.c", [this](const QString &p) { return !m_main->SaveProjectUserFile(p); }},
            {"probe settings", "kept_probe.c", [this](const QString &p) { return m_engine->Device().SaveConfigFile(p, nullptr) != 0; }},
            {"source document", "kept_source.c", [this](const QString &p) {
                 CSourceWindow *source = m_main->GetSourceWindow();
                 if (!source || (!source->IsOpen(p) && (GuiAction::Perform(ACTION_FILE_OPEN, p) != 0 || !source->IsOpen(p))))
                     return false;
                 m_saveFailures.clear();
                 // The document's text goes out, unchanged: its file is as it was read.
                 const bool failed = !source->Save(p);
                 source->Close(p);
                 return failed && !m_saveFailures.isEmpty();
             }, true},
        };
    }
    static QString FileOf(const QString &folder, const Writer &w)
    {
        return folder + QLatin1Char('/') + QString::fromLatin1(w.fileName);
    }

    bool m_wasInteractive = false;
    QStringList m_saveFailures;
};

// The disk takes 4 bytes per file: every writer has more to write, and small
// writes stay in Qt's buffer so that only the final flush fails, which
// QSaveFile::commit() in Qt 6.4 does not see.
TEST_F(WritersFullDisk, EveryWriterKeepsTheOldFileAndReportsTheFailure)
{
    if (!QFile::exists(QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf")))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    Start();
    QTemporaryDir dir;
    OpenDemoProject(dir.path());
    const QByteArray old = "old contents\nthat must stay\n";
    for (const Writer &w : Writers()) {
        SCOPED_TRACE(w.name);
        const QString path = FileOf(dir.path(), w);
        ASSERT_TRUE(WriteFileBytes(path, old));
        bool reported = false;
        {
            TestSupport::FileSizeLimit limit(4);
            ASSERT_TRUE(limit.Valid());
            reported = w.reportsFailure(path);
        }
        EXPECT_TRUE(reported);
        EXPECT_EQ(old, ReadFileBytes(path));
    }
    // Nothing is left beside the kept files.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("kept_*.*.*")}, QDir::Files | QDir::Hidden).isEmpty());
}

// The same writers on a real small disk, full and read-only; and with two
// pages free for the source document, which has more than that to write.
// Each reports the failure and keeps the old file; nothing is left beside it.
TEST_F(WritersFullDisk, OnASmallDiskEveryWriterKeepsTheOldFile)
{
    if (!QFile::exists(QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf")))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    TestSupport::SmallDisk disk(2 * 1024 * 1024);
    if (!disk.Mounted())
        TAVIX_SKIP_MISSING() << disk.Error().toStdString();
    Start();
    OpenDemoProject(disk.Path());
    // More than two pages of text, so that the source document has more to write.
    const QByteArray old = QByteArray("/* old contents that must stay */\n").repeated(300);
    const std::vector<Writer> writers = Writers();
    for (const Writer &w : writers)
        ASSERT_TRUE(WriteFileBytes(FileOf(disk.Path(), w), old));
    const QStringList before = disk.Entries();
    // Two pages free only for the source document: the others may have less to write.
    const TestSupport::DISK_LIMIT twoPages = {"two pages free", 2 * TestSupport::SmallDisk::kPage, nullptr};
    const TestSupport::DISK_LIMIT *limits[] = {&TestSupport::kDiskLimits[0], &twoPages, &TestSupport::kDiskLimits[3]};
    for (const TestSupport::DISK_LIMIT *limit : limits) {
        SCOPED_TRACE(limit->name);
        for (const Writer &w : writers) {
            if (limit == &twoPages && QLatin1String(w.name) != QLatin1String("source document"))
                continue;
            SCOPED_TRACE(w.name);
            ASSERT_TRUE(disk.Impose(*limit));
            EXPECT_TRUE(w.reportsFailure(FileOf(disk.Path(), w)));
            ASSERT_TRUE(disk.Lift());
            EXPECT_EQ(old, ReadFileBytes(FileOf(disk.Path(), w)));
        }
        EXPECT_EQ(before, disk.Entries());
    }
}

// A named pipe (without a reader) or a device node where a writer writes:
// each refuses it and says so, without waiting for a reader, and the node
// stays what it was; nothing is made beside it.
TEST_F(WritersFullDisk, EveryWriterRefusesSpecialFiles)
{
    if (!QFile::exists(QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf")))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    if (geteuid() != 0)
        TAVIX_SKIP_MISSING() << "a device node can be made by root only";
    Start();
    QTemporaryDir dir;
    OpenDemoProject(dir.path());
    const QString pipes = dir.filePath(QStringLiteral("pipes"));
    const QString devices = dir.filePath(QStringLiteral("devices"));
    ASSERT_TRUE(QDir().mkdir(pipes));
    ASSERT_TRUE(QDir().mkdir(devices));
    for (const Writer &w : Writers()) {
        SCOPED_TRACE(w.name);
        const QString fifo = FileOf(pipes, w);
        const QString device = FileOf(devices, w);
        if (w.readsFirst) {
            // A document is read from a regular file; the node takes its place afterwards.
            for (const QString &path : {fifo, device}) {
                ASSERT_TRUE(WriteFileBytes(path, "int read_first;\n"));
                ASSERT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, path));
                ASSERT_TRUE(QFile::remove(path));
            }
        }
        ASSERT_TRUE(TestSupport::MakeFifo(fifo));
        ASSERT_TRUE(TestSupport::MakeNullDevice(device));
        {
            TestSupport::FifoWatch watch(fifo, 5000);
            EXPECT_TRUE(w.reportsFailure(fifo));
            EXPECT_FALSE(watch.Blocked()) << "the writer waited for a reader of the pipe";
        }
        EXPECT_TRUE(w.reportsFailure(device));
        EXPECT_TRUE(TestSupport::IsFifo(fifo));
        EXPECT_TRUE(TestSupport::IsCharDevice(device));
    }
    for (const QString &folder : {pipes, devices})
        EXPECT_EQ(int(Writers().size()), int(QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden).size()))
            << "nothing is made beside the special files in " << folder.toStdString();
}

} // namespace
