// Commands that write files, typed into the console of the assembled program on the shipped demo project: special files, a read-only disk, names that do not resolve, a download too large for flash.
#include "ShippedProject.h"

#include "foundation/FileHelpers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SmallDisk.h"

#include <QDir>

#include <unistd.h>

namespace {

using namespace TestSupport;

class ScriptWriters : public ShippedProject {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("demo.vdebug"));
        ASSERT_FALSE(HasFatalFailure());
        // F5: connected, the program downloaded, halted at its entry.
        Press(Qt::Key_F5);
        ASSERT_TRUE(Halted());
    }
    // The console's lines from here on.
    void StartReading() { m_seen = int(ConsoleLines().size()); }
    QString LinesSince() { return ConsoleLines().mid(m_seen).join(QLatin1Char('\n')); }
    // Waits until a console line since StartReading holds the text.
    bool Shown(const QString &text)
    {
        return PumpUntil([&] { return LinesSince().contains(text); }, kSessionWaitMs);
    }
    int m_seen = 0;
};

// Every command that writes a file refuses a named pipe and a device node:
// it says so in the console, at once (nothing waits for a reader of the
// pipe, on the GUI thread or the device thread), and the node stays what it
// was; nothing is made beside it. The device goes on answering.
TEST_F(ScriptWriters, CommandsRefuseSpecialFilesAndSayWhy)
{
    if (geteuid() != 0)
        TAVIX_SKIP_MISSING() << "a device node can be made by root only";
    QTemporaryDir dir;
    struct Node {
        const char *kind;
        bool (*make)(const QString &);
        bool (*stillIs)(const QString &);
    } const nodes[] = {
        {"a named pipe", &MakeFifo, &IsFifo},
        {"a character device", &MakeNullDevice, &IsCharDevice},
    };
    const char *const commands[] = {
        "Target.SaveMemory (\"%1\", 0x08000000, 0x100)",
        "Profile.Export (\"%1\")",
        "Profile.ExportCSV (\"%1\", 0)",
        "File.SaveProjectAs (\"%1\")",
        "Trace.ExportCSV (\"%1\")",
        "Project.SetVexloLogFile (\"%1\")",
    };
    int made = 0;
    for (const Node &node : nodes) {
        for (const char *command : commands) {
            const QString path = dir.filePath(QStringLiteral("node%1.vdebug").arg(++made));
            const QString typed = QString::fromLatin1(command).arg(path);
            SCOPED_TRACE(typed.toStdString());
            ASSERT_TRUE(node.make(path));
            const QString reason = QStringLiteral("not a regular file (%1)").arg(QLatin1String(node.kind));
            StartReading();
            {
                FifoWatch watch(path, 5000);
                TypeConsoleCommand(typed);
                EXPECT_TRUE(Shown(reason)) << LinesSince().toStdString();
                // The device thread answers the next command.
                TypeConsoleCommand(QStringLiteral("Target.ReadU32 (0x08000000)"));
                EXPECT_TRUE(PumpUntil([&] { return !Dev().IsJobQueued(JT_ANY); }, kSessionWaitMs));
                EXPECT_FALSE(watch.Blocked()) << "a writer waited for a reader of the pipe";
            }
            EXPECT_TRUE(node.stillIs(path));
        }
    }
    EXPECT_EQ(made, int(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size()))
        << "nothing is made beside the nodes";
}

// A read-only disk is named as such (it was "invalid file path"); a name
// whose folder does not exist after its macros are expanded says which
// name it was and why (it was -1 and nothing else).
TEST_F(ScriptWriters, AFailedWriteSaysWhy)
{
    SmallDisk disk(64 * 1024);
    if (!disk.Mounted())
        TAVIX_SKIP_MISSING() << disk.Error().toStdString();
    ASSERT_TRUE(disk.SetReadOnly(true));
    StartReading();
    TypeConsoleCommand(QStringLiteral("Trace.ExportCSV (\"%1\")").arg(disk.FilePath(QStringLiteral("trace.csv"))));
    EXPECT_TRUE(Shown(QStringLiteral("trace.csv: Read-only file system"))) << LinesSince().toStdString();
    ASSERT_TRUE(disk.SetReadOnly(false));

    StartReading();
    TypeConsoleCommand(QStringLiteral("Target.SaveMemory (\"mem $(InstallDir).bin\", 0x08000000, 0x10)"));
    const QString expanded = QStringLiteral("mem %1.bin").arg(QStringLiteral(TAVIX_BUILD_DIR));
    EXPECT_TRUE(Shown(QStringLiteral("\"%1\" (No such file or directory)").arg(expanded))) << LinesSince().toStdString();
}

// An image larger than the device's flash: the download fails with one
// line that says which range lies outside the memory and how large the
// flash is (there was one line per piece written, 167 for this image).
TEST_F(ScriptWriters, ADownloadTooLargeForFlashSaysSoOnce)
{
    DEVICE_MEMORY device;
    ASSERT_EQ(0, Dev().GetDeviceMemory(Dev().GetConfig().DeviceName.c_str(), &device));
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("large.bin"));
    // 64 KB more than the flash: within the whole map, so it is read and written.
    ASSERT_TRUE(WriteFileBytes(image, QByteArray(int(device.flashSize + 0x10000), '\x5A')));
    StartReading();
    // The failed download is shown in a dialog as well: it is closed.
    ModalWatcher shown([](QWidget *w) {
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
    });
    TypeConsoleCommand(QStringLiteral("File.Load(\"%1\", 0x%2)").arg(image).arg(device.flashAddr, 0, 16));
    const QString outside = QStringLiteral("lies outside the memory of");
    ASSERT_TRUE(Shown(outside)) << LinesSince().toStdString();
    (void)PumpUntilQuiet(500, kSessionWaitMs);
    EXPECT_EQ(1, shown.Seen());
    const QStringList lines = LinesSince().split(QLatin1Char('\n'));
    const QStringList told = lines.filter(outside);
    ASSERT_EQ(1, int(told.size())) << lines.join(QLatin1Char('\n')).toStdString();
    const U32 flashEnd = device.flashAddr + device.flashSize;
    const auto hex = [](U32 value) { return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper(); };
    EXPECT_TRUE(told[0].contains(QStringLiteral("0x%1..0x%2 (65536 bytes)").arg(hex(flashEnd), hex(flashEnd + 0xFFFF))))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("%1 KB").arg(device.flashSize / 1024))) << told[0].toStdString();
    EXPECT_LE(int(lines.filter(QStringLiteral("unmapped memory")).size()), 0) << lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace
