// The memory window changing the simulated target: typed items and text, paste, copies, fill, load and save.
#include "tests/ui/data/MemoryWindowTestUtil.h"

#include "ui/data/memory/EditOverlay.h"
#include "ui/data/memory/GenericMemoryDialog.h"

#include "device/Device.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"

#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Counts the multi-range write jobs that reach a listener.
class WriteCounter : public CDeviceEventListener {
public:
    // A job with several ranges raises the count by one, so the counters tell how edits were
    // grouped and not how many bytes they changed.
    void OnDeviceWriteMemMultipleDone(U32, const U32 *, const U8 *) override { ++done; }
    void OnDeviceWriteMemMultipleFailed(U32, const U32 *, const U8 *) override { ++failed; }
    // A write of one plain range, which is how a paste reaches the listener. Typed edits arrive
    // through the multi-range notices above.
    void OnDeviceWriteMemDone(U32, U32, const U8 *) override { ++single; }
    int done = 0, failed = 0, single = 0;
};

// The window's refusals among the Qt warnings of the test, in order.
QStringList g_warnings;
// Qt takes a plain function as message handler, so the texts go to a global list. Nothing is
// forwarded: while this is installed, other Qt messages are dropped.
void CollectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg && (text.startsWith(QLatin1String("Cannot paste")) || text.startsWith(QLatin1String("Copy action"))))
        g_warnings << text;
}

class MemoryWindowEdit : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        // Checked for the whole fixture, before the session starts, so a missing tool shows up as
        // a skip and not as a failed comparison.
        if (QStandardPaths::findExecutable(QStringLiteral("objcopy")).isEmpty())
            TAVIX_SKIP_MISSING() << "objcopy is not installed";
        const QString error = s.Start(GetParam());
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // use w without checking it.
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        w = s.Window();
        // The list outlives a single test, and the paste test expects an exact number of entries.
        g_warnings.clear();
    }
    // Restores Qt's own handler. It is done here because a failed ASSERT leaves the test body
    // early and would skip a reset at its end.
    void TearDown() override { qInstallMessageHandler(nullptr); }
    // Types into whatever has the focus inside the window (the editor or the overlay).
    void Type(const QString &keys)
    {
        // The target is chosen anew for each key: the first digit goes to the editor and opens the
        // overlay, and the following ones have to go to the overlay.
        for (QChar c : keys) {
            QWidget *target = w->Overlay()->isVisible() ? static_cast<QWidget *>(w->Overlay()) : s.Editor();
            QTest::keyClicks(target, QString(c));
        }
    }
    void Return()
    {
        // With an item being edited, the overlay has to get the key, since that is where the
        // digits to commit are.
        QWidget *target = w->Overlay()->isVisible() ? static_cast<QWidget *>(w->Overlay()) : s.Editor();
        QTest::keyClick(target, Qt::Key_Return);
    }
    // Waits for the edits' write (500 ms after the last key) and the re-read.
    bool WaitWritten(const WriteCounter &counter, int jobs)
    {
        // The job count is cumulative, so a second wait in the same test passes 2. Failed jobs end
        // the wait too; the comparison with the target then reports the problem without running
        // into the timeout.
        return PumpUntil([&] { return counter.done + counter.failed >= jobs; }, 5000) && s.WaitShown();
    }

    // Owns the window that w points to. Counters local to a test body are destroyed before the
    // fixture, and so before this session.
    CMemoryWindowSession s;
    CMemoryWindow *w = nullptr;
};

} // namespace

TEST_P(MemoryWindowEdit, TypedItemsAreWrittenTogetherInOneJob)
{
    WriteCounter writes;
    // Two bytes make four digits an item, which decides where the typed digits run over.
    w->SetItemSize(2);
    s.Go(QStringLiteral("0x20000100"));
    ASSERT_TRUE(s.WaitShown());
    // 1 2 3 4 fill the first item; the fifth digit runs over into the next,
    // which Return commits: 0x1234 and 0x5678, least significant byte first.
    Type(QStringLiteral("12345678"));
    // The second item has its four digits but is still in the overlay; without this key it would
    // not be committed.
    Return();
    EXPECT_EQ(0, writes.done);   // nothing yet: the write waits for the typing to pause
    ASSERT_TRUE(WaitWritten(writes, 1));
    // A second job would have to start within another edit delay. Waiting somewhat longer than
    // that shows that both items went out in the first one.
    QTest::qWait(CMemoryWindow::EDIT_DELAY_MS + 100);
    EXPECT_EQ(1, writes.done);
    // Read from the device and not from the window: 0x1234 is stored as 34 12 and 0x5678 as 78 56.
    EXPECT_EQ(QByteArray::fromHex("34127856"), s.ReadTarget(0x20000100, 4));
    // The window shows what the target holds.
    EXPECT_EQ(QStringLiteral("1234"), s.Items(0).value(0));
    EXPECT_EQ(QStringLiteral("5678"), s.Items(0).value(1));
}

TEST_P(MemoryWindowEdit, EditsWithoutAValueWriteNothing)
{
    WriteCounter writes;
    s.Go(QStringLiteral("0x20000140"));
    ASSERT_TRUE(s.WaitShown());
    // RAM holds whatever the sample left there, so the reference is read and not assumed.
    const QByteArray before = s.ReadTarget(0x20000140, 2);
    // An edit emptied of its digits and confirmed holds no value: not 0xFF.
    Type(QStringLiteral("A"));
    // With the overlay closed, the Return below would go to the editor and the test would prove
    // nothing about an emptied edit.
    ASSERT_TRUE(w->Overlay()->isVisible());
    w->Overlay()->setText(QString());
    Return();
    // Escape discards a complete edit.
    Type(QStringLiteral("C3"));
    // Two digits fill a byte item, but it stays in the overlay until another digit or Return
    // commits it, so Escape can still drop it.
    QTest::keyClick(w->Overlay(), Qt::Key_Escape);
    QTest::qWait(CMemoryWindow::EDIT_DELAY_MS + 200);
    // No event announces that nothing was written. The condition is never true, so this handles
    // events for 200 ms, giving the notice of an unwanted write time to arrive.
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(0, writes.done);
    EXPECT_EQ(before, s.ReadTarget(0x20000140, 2));
}

TEST_P(MemoryWindowEdit, TextColumnWritesCharacters)
{
    WriteCounter writes;
    s.Go(QStringLiteral("0x20000180"));
    ASSERT_TRUE(s.WaitShown());
    const CMemoryLayout &layout = w->Content().Layout;
    // The column comes from the layout because the text column moves with the item size and the
    // bytes per line.
    QTest::mouseClick(s.Viewport(), Qt::LeftButton, Qt::NoModifier, s.CellCenter(0, layout.TextColumnOfAddr(0x20000180)));
    // A and B are hexadecimal digits as well: with the cursor in the other column they would
    // become the single byte 0xAB.
    ASSERT_TRUE(w->Content().CursorInText);
    Type(QStringLiteral("AB"));
    // One byte per character: 0x20000180 + 2.
    EXPECT_EQ(0x20000182u, w->Content().Cursor);
    ASSERT_TRUE(WaitWritten(writes, 1));
    EXPECT_EQ(1, writes.done);
    EXPECT_EQ(QByteArray("AB"), s.ReadTarget(0x20000180, 2));
    // Backspace writes a zero at the cursor and moves left.
    QTest::keyClick(s.Editor(), Qt::Key_Backspace);
    EXPECT_EQ(0x20000181u, w->Content().Cursor);
    // The second job of this test, counted together with the one for AB.
    ASSERT_TRUE(WaitWritten(writes, 2));
    // The length is given because the expected bytes contain a zero, where the constructor would
    // otherwise stop. The zero is at 0x20000182, where the cursor stood before Backspace; A and B
    // are untouched.
    EXPECT_EQ(QByteArray("AB\0", 3), s.ReadTarget(0x20000180, 3));
}

TEST_P(MemoryWindowEdit, FlashIsProgrammedThroughTheDownloadBracket)
{
    WriteCounter writes;
    // Erased flash past the program.
    s.Go(QStringLiteral("0x08004000"));
    ASSERT_TRUE(s.WaitShown());
    // Makes sure that the address is past the sample's code. If a sample grew to more than 0x4000
    // bytes, the edit below would change the program.
    ASSERT_EQ(QByteArray::fromHex("FF"), s.ReadTarget(0x08004000, 1));
    Type(QStringLiteral("5A"));
    Return();
    // A flash edit is reported through the same multi-range notice as an edit in RAM.
    ASSERT_TRUE(WaitWritten(writes, 1));
    EXPECT_EQ(QByteArray::fromHex("5A"), s.ReadTarget(0x08004000, 1));
    EXPECT_EQ(QStringLiteral("5A"), s.Items(0)[0]);
}

TEST_P(MemoryWindowEdit, CopiesInEveryFormat)
{
    qInstallMessageHandler(&CollectWarnings);
    // The number after the comma selects that many bytes, and the copy actions below work on this
    // selection.
    s.Go(QStringLiteral("0x08000000,8"));
    ASSERT_TRUE(s.WaitShown());
    // The expected texts are built from the target's bytes, so the test holds for both samples,
    // whose first bytes need not agree.
    const QByteArray bytes = s.ReadTarget(0x08000000, 8);
    ASSERT_EQ(8, bytes.size());
    QClipboard *clip = QApplication::clipboard();

    w->Form().actionMemoryCopy->trigger();
    QStringList hex;
    for (char c : bytes)
        hex << QStringLiteral("%1").arg(U8(c), 2, 16, QLatin1Char('0')).toUpper();
    // Single blanks suffice: the wider group gap comes after the eighth byte, and a copy ends
    // without a blank.
    EXPECT_EQ(hex.join(QLatin1Char(' ')), clip->text());

    w->Form().actionMemoryCopyBinary->trigger();
    // Raw bytes travel under their own MIME type, since values such as 00 do not survive as
    // clipboard text.
    EXPECT_EQ(bytes, clip->mimeData()->data(QStringLiteral("application/octet-stream")));

    w->SetItemSize(4);
    // The selection has to outlast the change of item size, or the list below would not contain
    // two words.
    ASSERT_TRUE(s.WaitShown());
    w->Form().actionMemoryCopyIntList->trigger();
    const auto word = [&](int i) {
        // Lowest address first: bytes 78 56 34 12 give 0x12345678. The U8 casts keep a char of
        // 0x80 or more from being sign-extended into the upper bits.
        return U32(U8(bytes[i])) | U32(U8(bytes[i + 1])) << 8 | U32(U8(bytes[i + 2])) << 16 | U32(U8(bytes[i + 3])) << 24;
    };
    EXPECT_EQ(QString::asprintf("0x%08X, 0x%08X", word(0), word(4)), clip->text());

    w->Form().actionMemoryCopyText->trigger();
    // One character per byte, with a dot for what cannot be printed. Only the length is compared,
    // as the characters depend on the sample.
    EXPECT_EQ(8, clip->text().size());

    // With nothing selected, a binary copy has nothing to copy.
    QTest::keyClick(s.Editor(), Qt::Key_Escape);
    // A known text distinguishes a clipboard left alone from one that was emptied.
    clip->setText(QStringLiteral("kept"));
    w->Form().actionMemoryCopyBinary->trigger();
    EXPECT_EQ(QStringLiteral("kept"), clip->text());
    EXPECT_TRUE(g_warnings.contains(QStringLiteral("Copy action could not be performed: no data to copy")));
}

TEST_P(MemoryWindowEdit, PasteWritesWhatTheClipboardTextSays)
{
    qInstallMessageHandler(&CollectWarnings);
    WriteCounter writes;
    // Copy Hex of program bytes, pasted into RAM: the same bytes, not their digits' codes.
    s.Go(QStringLiteral("0x08000000,16"));
    ASSERT_TRUE(s.WaitShown());
    const QByteArray program = s.ReadTarget(0x08000000, 16);
    w->Form().actionMemoryCopyHex->trigger();
    s.Go(QStringLiteral("0x20000200"));
    ASSERT_TRUE(s.WaitShown());
    w->Form().actionMemoryPaste->trigger();
    // A paste is written at once as one range and does not go through the delayed edits, hence the
    // other counter.
    ASSERT_TRUE(PumpUntil([&] { return writes.single > 0; }));
    ASSERT_TRUE(s.WaitShown());
    EXPECT_EQ(program, s.ReadTarget(0x20000200, 16));

    // Text pasted into the text column is its characters.
    const CMemoryLayout &layout = w->Content().Layout;
    QTest::mouseClick(s.Viewport(), Qt::LeftButton, Qt::NoModifier, s.CellCenter(1, layout.TextColumn()));
    // Taken from the window because the address of the second line depends on how many bytes fit
    // into its width.
    const U32 at = w->Content().Cursor;
    QApplication::clipboard()->setText(QStringLiteral("Hi!"));
    w->Form().actionMemoryPaste->trigger();
    // The first paste already counted one, so this waits for the second.
    ASSERT_TRUE(PumpUntil([&] { return writes.single > 1; }));
    EXPECT_EQ(QByteArray("Hi!"), s.ReadTarget(at, 3));

    // Text that is no hexadecimal item, in the hexadecimal column, writes nothing.
    QTest::mouseClick(s.Viewport(), Qt::LeftButton, Qt::NoModifier, s.CellCenter(2, CMemoryLayout::ADDR_COLUMNS));
    // The cursor stays where the click put it, so the same expression finds these bytes again
    // after the refusals.
    const QByteArray before = s.ReadTarget(w->Content().Cursor, 8);
    QApplication::clipboard()->setText(QStringLiteral("hello world"));
    w->Form().actionMemoryPaste->trigger();
    // Not deleted here: QClipboard::setMimeData takes ownership of the object.
    auto *image = new QMimeData;
    image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    QApplication::clipboard()->setMimeData(image);
    w->Form().actionMemoryPaste->trigger();
    // A refusal has no completion to wait for; the pause lets a mistaken write show up in the
    // counter.
    QTest::qWait(100);
    // The two successful pastes above; neither refusal added a write.
    EXPECT_EQ(2, writes.single);
    EXPECT_EQ(before, s.ReadTarget(w->Content().Cursor, 8));
    // Fatal, because the next lines index the list. One warning is expected per refused paste, in
    // the order they were triggered.
    ASSERT_EQ(2, g_warnings.size()) << qPrintable(g_warnings.join(QLatin1Char('\n')));
    // The message quotes the first piece that could not be read, \"hello\", and not the whole
    // clipboard text.
    EXPECT_TRUE(g_warnings[0].startsWith(QStringLiteral("Cannot paste clipboard contents: \"hello\"")));
    EXPECT_EQ(QStringLiteral("Cannot paste clipboard contents: unsupported content type"), g_warnings[1]);
}

TEST_P(MemoryWindowEdit, SavedRangeEqualsObjcopyAndAFailedSaveWritesNoFile)
{
    // The reference comes from objcopy, independently of the window and the simulated target.
    const QByteArray image = ObjcopyBinary(s.ElfPath());
    ASSERT_GT(image.size(), 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flash.bin"));
    // Set up before the first save so that no completion is missed. The signal's second argument
    // tells whether the save succeeded.
    QSignalSpy saved(w, &CMemoryWindow::MemorySaved);
    // MEMWIN_OK means that the save was accepted. The reading goes on afterwards and its result
    // arrives with the signal.
    ASSERT_EQ(CMemoryWindow::MEMWIN_OK, w->SaveMemory(path, 0x08000000, U32(image.size())));
    ASSERT_TRUE(PumpUntil([&] { return saved.count() == 1; }));
    EXPECT_TRUE(saved.at(0).at(1).toBool());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(image, f.readAll());

    // A range the target cannot read: an error, and no file at all.
    const QString bad = dir.filePath(QStringLiteral("bad.bin"));
    // Accepted as well, since the range itself is well formed; that it cannot be read turns out
    // later.
    ASSERT_EQ(CMemoryWindow::MEMWIN_OK, w->SaveMemory(bad, 0x30000000, 64));
    ASSERT_TRUE(PumpUntil([&] { return saved.count() == 2; }));
    EXPECT_FALSE(saved.at(1).at(1).toBool());
    EXPECT_FALSE(QFile::exists(bad));
    // A failure has to end the pending state just as a success does.
    EXPECT_FALSE(w->IsSavePending());
    // Partly readable (flash and what lies past it): still nothing, an old file stays as it was.
    QFile old(bad);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    // Closed so that the text is on disk before the window could touch the file.
    old.close();
    // The start is 0x2001FFF8, so the 16 bytes lie half below and half above 0x20020000, the end
    // of 128 KiB from 0x20000000.
    ASSERT_EQ(CMemoryWindow::MEMWIN_OK, w->SaveMemory(bad, 0x20000000 + 128 * 1024 - 8, 16));
    ASSERT_TRUE(PumpUntil([&] { return saved.count() == 3; }));
    EXPECT_FALSE(saved.at(2).at(1).toBool());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("old"), old.readAll());
    // Nothing to save.
    EXPECT_EQ(CMemoryWindow::MEMWIN_ERR_BAD_RANGE, w->SaveMemory(bad, 0xFFFFFFF0, 0x20));
    // Zero bytes are refused like the range above, where 0xFFFFFFF0 + 0x20 runs past the 32-bit
    // address space. Both are reported by the return value.
    EXPECT_EQ(CMemoryWindow::MEMWIN_ERR_BAD_RANGE, w->SaveMemory(bad, 0, 0));
}

TEST_P(MemoryWindowEdit, FillLoadAndSaveRunTheirCommandsWithTheDialogsChoice)
{
    // The commands' own handlers are not part of this window: a stand-in records
    // what the window asks them to do.
    QStringList performed;
    // Context of the connections below. It is declared after performed and so destroyed first,
    // which disconnects the lambdas before the list they refer to is gone.
    QObject owner;
    for (int id : {ACTION_TARGET_FILL_MEMORY, ACTION_TARGET_LOAD_MEMORY, ACTION_TARGET_SAVE_MEMORY}) {
        QAction *action = GuiAction::GetOrCreateAction(id, &owner);
        // The id is captured by value because the loop variable changes, and the arguments are
        // read at the moment the action is triggered.
        QObject::connect(action, &QAction::triggered, &owner, [id, &performed] {
            performed << QString::number(id) + QLatin1Char(' ') + GuiAction::GetArgs(id).join(QLatin1Char(' '));
        });
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("in.bin"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20, 'z'));
    f.close();

    // Selects 16 bytes. The test types no address or length into the dialogs, so the values in the
    // recorded commands come from this selection.
    s.Go(QStringLiteral("0x20000300,0x10"));
    ASSERT_TRUE(s.WaitShown());
    // Set inside the callback and checked after it. If the dialog does not appear, it stays false
    // and the test fails.
    bool sawDisabledOk = false;
    {
        // A typo in the fill value keeps OK disabled; a byte enables it.
        ModalWatcher watcher([&](QWidget *modal) {
            auto *d = qobject_cast<CGenericMemoryDialog *>(modal);
            if (!d)
                return;
            d->editBoxGenVal->setFocus();
            // Selects what the dialog prefilled, so the typed keys replace it instead of being
            // added to it.
            d->editBoxGenVal->selectAll();
            QTest::keyClicks(d->editBoxGenVal, QStringLiteral("zz"));
            sawDisabledOk = !d->buttonBox->button(QDialogButtonBox::Ok)->isEnabled();
            d->editBoxGenVal->selectAll();
            QTest::keyClicks(d->editBoxGenVal, QStringLiteral("a5"));
            d->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        // The dialog is modal, so the watcher has to exist before the action is triggered; it
        // fills in the dialog and closes it from inside.
        w->Form().actionMemoryFill->trigger();
    }
    EXPECT_TRUE(sawDisabledOk);
    {
        // Every watcher has its own block, so it is gone before the next dialog opens and cannot
        // answer that one.
        ModalWatcher watcher([&](QWidget *modal) {
            if (auto *d = qobject_cast<CGenericMemoryDialog *>(modal)) {
                d->SetFilePath(file);
                d->buttonBox->button(QDialogButtonBox::Ok)->click();
            }
        });
        w->Form().actionMemoryLoad->trigger();
    }
    {
        ModalWatcher watcher([&](QWidget *modal) {
            if (auto *d = qobject_cast<CGenericMemoryDialog *>(modal)) {
                d->SetFilePath(dir.filePath(QStringLiteral("out.bin")));
                d->buttonBox->button(QDialogButtonBox::Ok)->click();
            }
        });
        w->Form().actionMemorySave->trigger();
    }
    // Fatal because the entries are indexed below. Three entries mean that each command ran once,
    // in the order of the triggers.
    ASSERT_EQ(3, performed.size()) << qPrintable(performed.join(QLatin1Char('\n')));
    // The typed a5 reaches the command as 0xA5, in the same notation as the address and the
    // length.
    EXPECT_EQ(QStringLiteral("%1 0x20000300 0x10 0xA5").arg(ACTION_TARGET_FILL_MEMORY), performed[0]);
    // Loading passes no length, unlike filling and saving.
    EXPECT_EQ(QStringLiteral("%1 %2 0x20000300").arg(ACTION_TARGET_LOAD_MEMORY).arg(file), performed[1]);
    EXPECT_EQ(QStringLiteral("%1 %2 0x20000300 0x10").arg(ACTION_TARGET_SAVE_MEMORY).arg(dir.filePath(QStringLiteral("out.bin"))),
              performed[2]);
}

// The sample's file becomes the suffix of the test name. GoogleTest accepts letters, digits and
// underscores there, so a new sample's name has to keep to them.
INSTANTIATE_TEST_SUITE_P(BothCores, MemoryWindowEdit, ::testing::Values(kCortexM_O0, kRv32_O0),
                         [](const ::testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });

// A probe without background memory access: the periodic refresh asks first,
// and a "No" leaves it off.
TEST(MemoryWindowNoBackgroundAccess, RefreshAsksBeforeItStarts)
{
    CMemoryWindowSession s;
    // The last argument asks for a probe without background access; the assertion on the device
    // below confirms that it took effect.
    const QString error = s.Start(kCortexM_O0, QSize(900, 520), true);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    ASSERT_FALSE(s.Dev().IsBgMemAccessSupported());
    CMemoryWindow *w = s.Window();
    QComboBox *box = w->Form().refreshBox;
    struct Case {
        QDialogButtonBox::StandardButton answer;
        // Expected refresh interval in milliseconds, with 0 for off.
        int interval;
    } const cases[] = {{QDialogButtonBox::No, 0}, {QDialogButtonBox::Yes, 1000}};
    for (const Case &c : cases) {
        int asked = 0;
        ModalWatcher watcher([&](QWidget *modal) {
            // The question is recognised by its button box, so the test does not depend on the
            // dialog's class or wording.
            if (auto *buttons = modal->findChild<QDialogButtonBox *>()) {
                ++asked;
                buttons->button(c.answer)->click();
            }
        });
        box->setCurrentIndex(box->findText(QStringLiteral(" 1 s")));
        // Exactly one question per choice: putting the box back to off after a No must not ask
        // again.
        EXPECT_EQ(1, asked);
        EXPECT_EQ(c.interval, w->GetRefreshInterval());
        EXPECT_EQ(c.interval ? QStringLiteral(" 1 s") : QStringLiteral(" off"), box->currentText());
    }
}

// What a window keeps between sessions, under "AppData/MemoryWindow<n>".
TEST(MemoryWindowSettings, StoredSettingsAreCheckedAndWrittenBack)
{
    CSettingsStore::Clear();
    // The settings group is numbered by instance. A window left over from another test would shift
    // the number, and the values stored below would not be read.
    ASSERT_EQ(0, CMemoryWindow::GetInstanceCount());
    const QStringList group {QStringLiteral("AppData"), QStringLiteral("MemoryWindow0")};
    CSettingsStore::SetValue(group, QStringLiteral("Bytes Per Item"), 3);
    CSettingsStore::SetValue(group, QStringLiteral("Access Width"), 2);
    // Newest entry first. The address is in lower case on purpose, to see it normalised when it is
    // read.
    CSettingsStore::SetValue(group, QStringLiteral("Address Box Items"),
                             QStringList {QStringLiteral("2000abcd"), QStringLiteral("g_counter")});
    CSettingsStore::SetValue(group, QStringLiteral("Last Input Text"), QStringLiteral("g_samples"));
    {
        // The constructor reads the settings, so they are stored before it. The end of this block
        // destroys both windows, which writes the settings back.
        CMemoryWindow w(nullptr);
        EXPECT_EQ(QStringLiteral("MemoryWindow0"), w.objectName());
        EXPECT_EQ(1u, w.GetItemSize());          // 3 is no item size
        EXPECT_EQ(0u, w.GetAccessWidth());       // a window always starts with automatic access
        EXPECT_EQ(0x2000ABCDu, w.GetAddress());  // the newest history entry
        EXPECT_EQ(QStringLiteral("2000ABCD"), w.GetAddressHistory().first());
        // Created while the first window still exists, so it gets the next number and a settings
        // group of its own.
        CMemoryWindow second(nullptr);
        EXPECT_EQ(QStringLiteral("MemoryWindow1"), second.objectName());
        w.SetItemSize(4);
    }
    EXPECT_EQ(0, CMemoryWindow::GetInstanceCount());
    // The invalid 3 has been replaced by the size set before the window closed.
    EXPECT_EQ(4, CSettingsStore::GetValue(group, QStringLiteral("Bytes Per Item")).toInt());
    // The window did not use this text as its address, but it must come back unchanged.
    EXPECT_EQ(QStringLiteral("g_samples"), CSettingsStore::GetValue(group, QStringLiteral("Last Input Text")).toString());
    const QStringList history = CSettingsStore::GetValue(group, QStringLiteral("Address Box Items")).toStringList();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(QStringLiteral("2000ABCD"), history.first());   // the address, added in front again
    // The address was already in the history as 2000abcd; adding it again moves it to the front
    // without a duplicate.
    EXPECT_EQ(1, history.count(QStringLiteral("2000ABCD")));
    EXPECT_TRUE(history.contains(QStringLiteral("g_counter")));
    // Leaves no stored values for later tests in the same process.
    CSettingsStore::Clear();
}
