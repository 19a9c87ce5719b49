// Every file the program writes, written onto a disk that takes no more: the old file stays byte for byte and the failure is reported.
#include "debuginfo/DataFile.h"
#include "device/Device.h"
#include "foundation/FileHelpers.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MissingTool.h"
#include "ui/code/DisassemblyExportDialog.h"
#include "ui/code/SourceWindow.h"
#include "ui/trace/DataGraphWindow.h"
#include "MainWindowFixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

namespace {

using TestSupport::MainWindowFixture;

// One writer: it writes the file at the path and tells whether it reported a
// failure (false when it claimed success).
struct Writer {
    const char *name;
    std::function<bool(const QString &path)> reportsFailure;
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
    bool m_wasInteractive = false;
};

// The disk takes 4 bytes per file: every writer has more to write, and small
// writes stay in Qt's buffer so that only the final flush fails, which
// QSaveFile::commit() in Qt 6.4 does not see.
TEST_F(WritersFullDisk, EveryWriterKeepsTheOldFileAndReportsTheFailure)
{
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    if (!QFile::exists(elf))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    Start();
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("demo.vdebug"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVIX_SOURCE_DIR "/samples/demo/demo.vdebug"), project));
    ASSERT_TRUE(QFile::copy(elf, dir.filePath(QStringLiteral("demo_cortexm_O0.elf"))));
    QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
    (void)GuiAction::Perform(ACTION_FILE_OPEN, project);
    ASSERT_TRUE(opened.count() > 0 || opened.wait(5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return CProject::GetInstance()->GetDataFilePath().endsWith(QLatin1String(".elf")); },
                                10000));
    QStringList saveFailures;
    CSourceWindow::SetSaveFailureNotice([&saveFailures](const QString &text) { saveFailures << text; });

    const Writer writers[] = {
        {"Profile.Export", [](const QString &p) { return GuiAction::Perform(ACTION_PROFILE_EXPORT, p) != 0; }},
        {"Profile.ExportCSV",
         [](const QString &p) { return GuiAction::Perform(ACTION_PROFILE_EXPORT_CSV, p, QStringLiteral("0")) != 0; }},
        {"Trace.ExportCSV", [](const QString &p) { return GuiAction::Perform(ACTION_TRACE_EXPORT_CSV, p) != 0; }},
        {"File.SaveProjectAs",
         [](const QString &p) { return GuiAction::Perform(ACTION_FILE_SAVE_PROJECT_AS, p) != 0; }},
        {"data graph CSV export",
         [this](const QString &p) {
             auto *graph = qobject_cast<CDataGraphWindow *>(Tool(TOOL_WINDOW_DATA_GRAPH));
             return graph && !graph->ExportCSV(p);
         }},
        {"disassembly export",
         [this](const QString &p) {
             CDisassemblyExportDialog dialog(m_main);
             dialog.SetAddrRange(0x08000000, 0x08000040);
             dialog.editBoxFile->setText(p);
             return dialog.Export() < 0;
         }},
        {"memory image", [](const QString &p) {
             const QByteArray bytes(64, 'm');
             return VFile::CFileWorker::_GetSingleton()->SaveFile(p, reinterpret_cast<const U8 *>(bytes.constData()),
                                                                  U32(bytes.size()))
                 != VFile::FILE_OK;
         }},
        {"project user file", [this](const QString &p) { return !m_main->SaveProjectUserFile(p); }},
        {"probe settings", [this](const QString &p) { return m_engine->Device().SaveConfigFile(p, nullptr) != 0; }},
        {"source document", [this, &saveFailures](const QString &p) {
             CSourceWindow *source = m_main->GetSourceWindow();
             if (!source || GuiAction::Perform(ACTION_FILE_OPEN, p) != 0 || !source->IsOpen(p))
                 return false;
             saveFailures.clear();
             const bool failed = !source->Save(p);
             return failed && !saveFailures.isEmpty();
         }},
    };
    const QByteArray old = "old contents\nthat must stay\n";
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        const QString path = dir.filePath(QStringLiteral("kept_%1.c").arg(QString::fromLatin1(w.name).replace(' ', '_')));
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
    // Nothing is left behind beside the kept files.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.c.*")}, QDir::Files).isEmpty());
}

} // namespace
