// The main window's memory windows and their commands View.Memory and Target.SaveMemory on the simulated target.
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/MemoryCommands.h"
#include "ui/mainwindow/WindowList.h"

#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/WindowTestHost.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace TestSupport;

namespace {

// Fixture that drives the memory commands against a live session. A test calls Start for the main
// window, then Connect for the device session and the ELF symbols; commands go through
// GuiAction::Perform, which answers -1 on refusal and leaves its text in GuiAction::GetError.
// Reads and writes finish later in the event loop, so a result is polled for with PumpUntil or
// WaitShown before it is compared.
class MemoryCommands : public MainWindowFixture {
protected:
    void Start()
    {
        MainWindowFixture::Start();
        // The console's echo shows a command's answer and forgets it: here the
        // answers are read from the actions themselves.
        CConsoleWindow::_GetSingleton()->RemoveCommandListener(m_main);
    }
    void TearDown() override
    {
        // Reached also after tests that never called Connect, so Deinit has to cope with ElfApi
        // not having been initialised.
        ElfApi::Deinit();
        MainWindowFixture::TearDown();
    }
    // i counts from 0 and relies on the memory windows' tool ids being consecutive: Memory(2) is
    // TOOL_WINDOW_MEMORY1 + 2. The result is null if the tool is not a CMemoryWindow.
    CMemoryWindow *Memory(int i) const { return qobject_cast<CMemoryWindow *>(Tool(TOOL_WINDOW_MEMORY1 + i)); }
    // Returns void because ASSERT_* needs it; a failed assertion ends Connect, not the test that
    // called it.
    void Connect()
    {
        const QString error = StartSession(m_engine->Device(), kCortexM_O0);
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(ElfPath()));
        // The predicate is never true, so this just runs the event loop for the whole timeout
        // after connecting.
        PumpUntil([] { return false; }, 100);
    }
    static QString ElfPath() { return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(kCortexM_O0.file)); }
    // The window counts as shown once no read is pending and no byte in its view is still
    // MEM_BYTE_UNKNOWN; a byte with some other status ends the wait too. The address is not looked
    // at, so callers compare View.Addr themselves.
    bool WaitShown(CMemoryWindow *w)
    {
        return PumpUntil([w] {
            const CMemoryContent &c = w->Content();
            if (w->IsReadPending() || !c.HasView())
                return false;
            for (U32 i = 0; i < c.View.Length; ++i)
                if (c.View.Status[i] == MEM_BYTE_UNKNOWN)
                    return false;
            return true;
        });
    }
};

} // namespace

TEST_F(MemoryCommands, FourMemoryWindowsInTheirDocks)
{
    Start();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CMemoryWindow *w = Memory(i);
        ASSERT_NE(nullptr, w);
        // Window names count from 0 but dock names from 1: for i = 0 they are "MemoryWindow0" and
        // "Memory Content1". The title carries no number, so it cannot tell the windows apart.
        EXPECT_EQ(QStringLiteral("MemoryWindow%1").arg(i), w->objectName());
        ASSERT_NE(nullptr, w->GetDock());
        EXPECT_EQ(QStringLiteral("Memory Content%1").arg(i + 1), w->GetDock()->objectName());
        EXPECT_EQ(QStringLiteral("Memory Content"), w->GetDock()->windowTitle());
    }
    // The same object is bound to the command table's records once, for the last window linked.
    EXPECT_EQ(4, CMemoryWindow::GetInstanceCount());
}

TEST_F(MemoryCommands, ViewMemoryShowsAndSelectsInTheActiveWindow)
{
    Start();
    // Not connected: the command is not offered.
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_VIEW_MEMORY, QStringLiteral("20000000")));
    Connect();
    // The command becomes available through the event loop, so performing it right after Connect
    // could still be refused.
    ASSERT_TRUE(QTest::qWaitFor([] { return GuiAction::IsEnabled(ACTION_VIEW_MEMORY, false); }, 5000));

    EXPECT_EQ(-1, GuiAction::Perform(ACTION_VIEW_MEMORY, QStringLiteral("zz")));
    EXPECT_EQ(QStringLiteral("invalid parameter"), GuiAction::GetError(ACTION_VIEW_MEMORY));

    // Both arguments are read as hexadecimal without a prefix: "10" selects 0x10, that is 16
    // bytes, from 0x20000010.
    EXPECT_NE(-1, GuiAction::Perform(ACTION_VIEW_MEMORY, QStringLiteral("20000010"), QStringLiteral("10")));
    CMemoryWindow *w = Memory(0);
    // No memory window has been given the focus by the test yet, and the command then falls to the
    // first one.
    EXPECT_EQ(w, m_main->MemoryCommands()->GetActiveMemoryWindow());
    ASSERT_TRUE(PumpUntil([w] { return w->IsVisible(); }));
    ASSERT_TRUE(WaitShown(w));
    EXPECT_EQ(0x20000010u, w->Content().View.Addr);
    EXPECT_EQ(0x10u, w->Content().SelLength);

    // The memory window that had the focus last is the one the command uses.
    m_main->Windows().RaiseWindow(Memory(2));
    Memory(2)->setFocus();
    // The active window follows the focus change only once events have run; without this wait the
    // next command could still go to Memory(0).
    ASSERT_TRUE(PumpUntil([this] { return m_main->MemoryCommands()->GetActiveMemoryWindow() == Memory(2); }));
    EXPECT_NE(-1, GuiAction::Perform(ACTION_VIEW_MEMORY, QStringLiteral("0x08000000")));
    ASSERT_TRUE(WaitShown(Memory(2)));
    EXPECT_EQ(0x08000000u, Memory(2)->Content().View.Addr);
}

// The reference is the flat binary objcopy makes from the same ELF the session was started with.
// It starts at the lowest loaded address, so the comparison holds as long as that is 0x08000000.
TEST_F(MemoryCommands, SaveMemoryWritesTheRangeAsObjcopyDoes)
{
    if (QStandardPaths::findExecutable(QStringLiteral("objcopy")).isEmpty())
        TAVIX_SKIP_MISSING() << "objcopy is not installed";
    Start();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flash.bin"));
    // The arguments are valid here, so the missing connection alone causes the refusal.
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_TARGET_SAVE_MEMORY, path, QStringLiteral("0x08000000"), QStringLiteral("16")));
    EXPECT_EQ(QStringLiteral("not connected"), GuiAction::GetError(ACTION_TARGET_SAVE_MEMORY));
    Connect();

    const QString ref = dir.filePath(QStringLiteral("ref.bin"));
    QProcess objcopy;
    objcopy.start(QStringLiteral("objcopy"), {QStringLiteral("-O"), QStringLiteral("binary"), ElfPath(), ref});
    ASSERT_TRUE(objcopy.waitForFinished(30000));
    QFile reference(ref);
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
    const QByteArray image = reference.readAll();
    // An empty image would ask for a save of size 0 and prove nothing.
    ASSERT_GT(image.size(), 0);

    // The spy is set up before the command so the signal cannot be missed. It also counts the
    // saves for the check at the end.
    QSignalSpy saved(Memory(0), &CMemoryWindow::MemorySaved);
    // The size goes in as prefixed hexadecimal: an image of 300 bytes gives "0x12c".
    EXPECT_NE(-1, GuiAction::Perform(ACTION_TARGET_SAVE_MEMORY, path, QStringLiteral("0x08000000"),
                                     QStringLiteral("0x%1").arg(image.size(), 0, 16)));
    ASSERT_TRUE(PumpUntil([&] { return saved.count() == 1; }));
    EXPECT_TRUE(saved.at(0).at(1).toBool());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(image, file.readAll());

    // error is only the start of the expected text, since the filename message goes on after its
    // colon. In the range case 0xFFFFFFF0 + 0x20 is 0x100000010, beyond 32 bits, and the message
    // names the size rather than the address. The last size needs 33 bits and would become 0 if
    // cut to 32.
    struct Case {
        const char *name;
        QString file;
        const char *addr, *size, *error;
    } const cases[] = {
        {"a directory that does not exist", dir.filePath(QStringLiteral("no/such/dir/x.bin")), "0x08000000", "16",
         "invalid filename: "},
        {"an address that is no number", path, "0x080zz", "16", "invalid parameter: 0x080zz"},
        {"a size that is no number", path, "0x08000000", "many", "invalid parameter: many"},
        {"a range past the address space", path, "0xFFFFFFF0", "0x20", "invalid parameter: 0x20"},
        {"the whole address space, more than an unsigned int holds", path, "0x00000000", "0x100000000",
         "invalid parameter: 0x100000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(-1, GuiAction::Perform(ACTION_TARGET_SAVE_MEMORY, c.file, QString::fromLatin1(c.addr),
                                         QString::fromLatin1(c.size)));
        EXPECT_TRUE(GuiAction::GetError(ACTION_TARGET_SAVE_MEMORY).startsWith(QString::fromLatin1(c.error)))
            << qPrintable(GuiAction::GetError(ACTION_TARGET_SAVE_MEMORY));
    }
    // Still the one signal from the good save: a refused command must not report a save.
    EXPECT_EQ(1, saved.count());
}

// View.Data shows a symbol's memory with its size selected, an address with
// the size given (hexadecimal), or a register in the register window.
TEST_F(MemoryCommands, ViewDataShowsWhereTheTextPoints)
{
    Start();
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([] { return GuiAction::IsEnabled(ACTION_VIEW_MEMORY, false); }, 5000));
    const U32 samples = U32(ElfApi::GetAddrFromText(QStringLiteral("g_samples")).Start);
    // An unresolved symbol would otherwise let the first case compare against address 0.
    ASSERT_NE(0u, samples);
    // selected is the expected selection length, with 0 standing for the symbol's size taken from
    // the ELF. The size "100" means 0x100, or 256 bytes; the last case carries its size after a
    // comma in the text itself.
    struct Case {
        const char *text, *size;
        U32 addr, selected;
    } const cases[] = {
        {"g_samples", "", samples, 0},   // its own size, checked below
        {"0x20000000", "100", 0x20000000, 0x100},
        {"20000040,0x20", "", 0x20000040, 0x20},
    };
    CMemoryWindow *w = Memory(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString size = QString::fromLatin1(c.size);
        // With no size in the case, the argument is left out rather than passed as an empty
        // string.
        EXPECT_EQ(0, size.isEmpty() ? GuiAction::Perform(ACTION_VIEW_DATA, QString::fromLatin1(c.text))
                                    : GuiAction::Perform(ACTION_VIEW_DATA, QString::fromLatin1(c.text), size))
            << GuiAction::GetError(ACTION_VIEW_DATA).toStdString();
        ASSERT_TRUE(WaitShown(w));
        EXPECT_EQ(c.addr, w->Content().View.Addr);
        if (c.selected)
            EXPECT_EQ(c.selected, w->Content().SelLength);
        else
            EXPECT_EQ(U32(ElfApi::GetAddrFromText(QStringLiteral("g_samples")).Size), w->Content().SelLength);
    }
    // Empty text counts as success and returns 0, while text that resolves to nothing returns -1
    // and sets the error.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_VIEW_DATA, QString())) << "an empty text does nothing";
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_VIEW_DATA, QStringLiteral("no such thing")));
    EXPECT_EQ(QStringLiteral("invalid parameter"), GuiAction::GetError(ACTION_VIEW_DATA));
}

// Target.LoadMemory writes a HEX or S-record file where its records say and a
// raw binary where it is told: the target then holds what objcopy converted.
TEST_F(MemoryCommands, LoadMemoryWritesHexAndSRecordsAsObjcopyConvertsThem)
{
    Start();
    Connect();
    QTemporaryDir dir;
    // The file kinds as users name them: the reader goes by the extension.
    const std::pair<QString, QString> kinds[] = {{QStringLiteral("ihex"), QStringLiteral("fw.hex")},
                                                 {QStringLiteral("srec"), QStringLiteral("fw.srec")},
                                                 {QStringLiteral("binary"), QStringLiteral("fw.bin")}};
    for (const auto &[format, name] : kinds) {
        QProcess objcopy;
        objcopy.start(QStringLiteral("objcopy"), {QStringLiteral("-O"), format, ElfPath(), dir.filePath(name)});
        // waitForFinished also returns false when the program could not be started, which is how a
        // missing objcopy ends up here.
        if (!objcopy.waitForFinished(30000) || objcopy.exitCode() != 0)
            TAVIX_SKIP_MISSING() << "objcopy is not installed";
    }
    const QString bin = dir.filePath(QStringLiteral("fw.bin"));
    QFile reference(bin);
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
    // Only the first 256 bytes are compared. The size check below keeps word() inside the buffer,
    // whose last offset is 252.
    const QByteArray image = reference.read(256);
    ASSERT_EQ(256, image.size());
    // memcpy reads the word without alignment or aliasing trouble; the value comes out in the
    // host's byte order.
    const auto word = [&](int offset) {
        U32 v = 0;
        memcpy(&v, image.constData() + offset, 4);
        return v;
    };
    // Each poll reads the target word by word from base, up to 64 words, and stops at the first
    // mismatch. A load still in progress therefore just leads to another poll, and only the
    // timeout makes this false.
    const auto targetHolds = [&](U32 base) {
        return PumpUntil([&] {
            for (int offset = 0; offset < image.size(); offset += 4)
                if (U32(GuiAction::Perform(ACTION_TARGET_READ_U32, Util::FormatHex(base + U32(offset)))) != word(offset))
                    return false;
            return true;
        });
    };
    // A failed download shows its error box: answered, so the test reports instead of waiting.
    ModalWatcher noBox([](QWidget *w) {
        ADD_FAILURE() << "unexpected " << w->metaObject()->className();
        w->close();
    });
    for (const QString &name : {QStringLiteral("fw.hex"), QStringLiteral("fw.srec")}) {
        SCOPED_TRACE(name.toStdString());
        // Flash cleared first, so only the load can bring the bytes back.
        EXPECT_EQ(0, GuiAction::Perform(ACTION_TARGET_FILL_MEMORY, QStringLiteral("08000000"), QStringLiteral("256"), QStringLiteral("0")));
        // The fill must have reached the target before the load starts; otherwise targetHolds
        // could match the bytes flash held before.
        ASSERT_TRUE(PumpUntil([] { return GuiAction::Perform(ACTION_TARGET_READ_U32, QStringLiteral("08000000")) == 0; }));
        // The address argument is 0, yet the data is expected at 0x08000000, because the records
        // carry their own addresses.
        EXPECT_EQ(0, GuiAction::Perform(ACTION_TARGET_LOAD_MEMORY, dir.filePath(name), QStringLiteral("0")))
            << GuiAction::GetError(ACTION_TARGET_LOAD_MEMORY).toStdString();
        EXPECT_TRUE(targetHolds(0x08000000));
    }
    // The raw image goes where the command says, here into RAM.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_TARGET_LOAD_MEMORY, bin, QStringLiteral("20004000")));
    // The same image is checked at the new base, so its word at offset 4 must be at 0x20004004.
    EXPECT_TRUE(targetHolds(0x20004000));
}

// A relocated symbol resolves at its new address from the next query on.
TEST_F(MemoryCommands, RelocatedSymbolsResolveAtTheirNewAddress)
{
    Start();
    Connect();
    ELF_SYM_LOC before {}, after {};
    U32 size = 0;
    ASSERT_TRUE(m_main->ParseSymLoc(QStringLiteral("g_samples"), before, size));
    // "*" takes in g_samples along with the other symbols, and the second argument is a distance,
    // not a target address: a symbol at 0x20000100 has to resolve at 0x20001100 afterwards.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_RELOCATE_SYMBOLS, QStringLiteral("*"), QStringLiteral("0x1000")));
    ASSERT_TRUE(m_main->ParseSymLoc(QStringLiteral("g_samples"), after, size));
    EXPECT_EQ(before.address + 0x1000u, after.address);
}
