// The load, save and fill memory dialog: consistent address rows, when OK is allowed, the file chooser and the remembered files.
#include "ui/data/memory/GenericMemoryDialog.h"

#include "foundation/SettingsStore.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Replaces the editor's text as typing does (so the dialog hears it).
void Type(QLineEdit *edit, const QString &text)
{
    // Goes through key events, so the dialog sees the emptied field and then the text growing
    // character by character; the tests look at the state after the last key. An empty text leaves
    // the field cleared.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
}

bool OkEnabled(const CGenericMemoryDialog &d)
{
    return d.buttonBox->button(QDialogButtonBox::Ok)->isEnabled();
}

// What the replaced file choosers answer; empty stands for a cancelled choice. It is not reset
// between tests, so set it before clicking the select button.
QString g_chosen;
QString ChooseFixed(QWidget *, const QString &, const QString &, const QString &)
{
    return g_chosen;
}

class GenericMemoryDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stored paths from an earlier test would otherwise become this dialog's defaults.
        CSettingsStore::Clear();
        ASSERT_TRUE(m_dir.isValid());
        // Both choosers are replaced, so a click on the select button opens no real file dialog
        // and the test does not block.
        CGenericMemoryDialog::SetFileChoosers(&ChooseFixed, &ChooseFixed);
    }
    // The choosers are set on the class, not on a dialog, and would stay in place for later tests.
    void TearDown() override { CGenericMemoryDialog::SetFileChoosers(nullptr, nullptr); }
    // The file is closed when f goes out of scope, so its full size is on disk when the path is
    // returned.
    QString MakeFile(const QString &name, int size)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return path;
    }
    // A new directory for each test, deleted with its files when the fixture is destroyed.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(GenericMemoryDialogTest, AddressRowsStayConsistent)
{
    CGenericMemoryDialog d;
    d.Mode = CGenericMemoryDialog::MEMDLG_SAVE;
    d.SetStartAddr(0x20000000);
    d.SetNumBytes(0x100);
    // The end is inclusive: 20000000 + 100 - 1 = 200000FF, all hexadecimal. The other way round,
    // an end of 2000007F gives the size 7F + 1 = 80.
    EXPECT_EQ(QStringLiteral("200000FF"), d.editBoxEndAddr->text());
    Type(d.editBoxEndAddr, QStringLiteral("2000007F"));
    EXPECT_EQ(QStringLiteral("80"), d.editBoxSize->text());
    // An end below the start has no size, so the field is emptied rather than showing a wrapped
    // number.
    Type(d.editBoxEndAddr, QStringLiteral("1FFFFFFF"));
    EXPECT_TRUE(d.editBoxSize->text().isEmpty());

    // Editing the size to 0, or to something that is no number, puts the end at the start address.
    // Editing the address while the size is unusable clears the end instead, as the next steps
    // check.
    Type(d.editBoxSize, QStringLiteral("0"));
    EXPECT_EQ(QStringLiteral("20000000"), d.editBoxEndAddr->text());
    Type(d.editBoxSize, QStringLiteral("zz"));
    EXPECT_EQ(QStringLiteral("20000000"), d.editBoxEndAddr->text());
    Type(d.editBoxAddress, QStringLiteral("1000"));
    EXPECT_TRUE(d.editBoxEndAddr->text().isEmpty());   // size 0 has no end
    Type(d.editBoxSize, QStringLiteral("10"));
    EXPECT_EQ(QStringLiteral("100F"), d.editBoxEndAddr->text());
    Type(d.editBoxAddress, QStringLiteral("xyz"));      // not hexadecimal: 0
    EXPECT_EQ(QStringLiteral("F"), d.editBoxEndAddr->text());
    EXPECT_EQ(0u, d.GetStartAddr());
    Type(d.editBoxAddress, QStringLiteral("FFFFFFFFFFFFFFF0"));
    EXPECT_TRUE(d.editBoxEndAddr->text().isEmpty());   // past the 64-bit range
}

TEST_F(GenericMemoryDialogTest, OkOnlyForUsableInput)
{
    const QString bin = MakeFile(QStringLiteral("data.bin"), 300);
    const QString txt = MakeFile(QStringLiteral("notes.txt"), 10);
    struct Case {
        const char *name;
        int mode;
        QString value;
        // Start and size are typed as text, since SetStartAddr and SetNumBytes could not enter
        // something like "2000zz". A null size leaves that field untouched, as in the load cases.
        const char *start;
        const char *size;
        bool ok;
    } const cases[] = {
        {"load an existing binary file", CGenericMemoryDialog::MEMDLG_LOAD, bin, "20000000", nullptr, true},
        {"load a missing file", CGenericMemoryDialog::MEMDLG_LOAD, m_dir.filePath("gone.bin"), "0", nullptr, false},
        {"load a directory", CGenericMemoryDialog::MEMDLG_LOAD, m_dir.path(), "0", nullptr, false},
        {"load a file of another kind", CGenericMemoryDialog::MEMDLG_LOAD, txt, "0", nullptr, false},
        {"load at an address that is no number", CGenericMemoryDialog::MEMDLG_LOAD, bin, "2000zz", nullptr, false},
        {"save to a .bin file", CGenericMemoryDialog::MEMDLG_SAVE, m_dir.filePath("out.bin"), "8000000", "100", true},
        {"save to .BIN in capitals", CGenericMemoryDialog::MEMDLG_SAVE, m_dir.filePath("out.BIN"), "0", "10", false},
        {"save nothing", CGenericMemoryDialog::MEMDLG_SAVE, m_dir.filePath("out.bin"), "0", "0", false},
        {"save past 4 GiB", CGenericMemoryDialog::MEMDLG_SAVE, m_dir.filePath("out.bin"), "FFFFFFF0", "20", false},
        {"fill with a byte", CGenericMemoryDialog::MEMDLG_FILL, QStringLiteral("A5"), "20000000", "10", true},
        {"fill with the default 0", CGenericMemoryDialog::MEMDLG_FILL, QStringLiteral("0"), "20000000", "10", true},
        {"fill with a typo", CGenericMemoryDialog::MEMDLG_FILL, QStringLiteral("0xZ5"), "20000000", "10", false},
        {"fill with no value", CGenericMemoryDialog::MEMDLG_FILL, QString(), "20000000", "10", false},
        {"fill with more than a byte", CGenericMemoryDialog::MEMDLG_FILL, QStringLiteral("1234"), "20000000", "10", false},
        {"fill at an address that is no number", CGenericMemoryDialog::MEMDLG_FILL, QStringLiteral("0"), "g", "10", false},
    };
    // A new dialog for each case, so that no text or button state carries over. SetFilePath takes
    // the fill value as well as a path, since the two share one field.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CGenericMemoryDialog d;
        d.Mode = c.mode;
        d.SetFilePath(c.value);
        Type(d.editBoxAddress, QString::fromLatin1(c.start));
        if (c.size)
            Type(d.editBoxSize, QString::fromLatin1(c.size));
        EXPECT_EQ(c.ok, OkEnabled(d));
    }
    CGenericMemoryDialog fill;
    fill.Mode = CGenericMemoryDialog::MEMDLG_FILL;
    fill.SetFilePath(QStringLiteral("0"));
    // The dialog is not shown here, so isVisible() would be false for any of its widgets;
    // isHidden() is true because this button was hidden explicitly.
    EXPECT_TRUE(fill.buttonSelectFile->isHidden());
    EXPECT_EQ(QStringLiteral("Fill"), fill.buttonBox->button(QDialogButtonBox::Ok)->text());
    EXPECT_EQ(QStringLiteral("Fill Value:"), fill.labelFile->text());
    EXPECT_EQ(QStringLiteral("Fill Memory"), fill.windowTitle());
}

TEST_F(GenericMemoryDialogTest, ChooserFillsFileAndSize)
{
    // 0x123 bytes loaded at 0x1000 end at 0x1000 + 0x123 - 1 = 0x1122.
    const QString bin = MakeFile(QStringLiteral("image.bin"), 0x123);
    CGenericMemoryDialog load;
    load.Mode = CGenericMemoryDialog::MEMDLG_LOAD;
    load.SetStartAddr(0x1000);
    g_chosen = bin;
    QTest::mouseClick(load.buttonSelectFile, Qt::LeftButton);
    EXPECT_EQ(bin, load.GetFilePath());
    EXPECT_EQ(0x123u, load.GetNumBytes());
    EXPECT_EQ(QStringLiteral("1122"), load.editBoxEndAddr->text());
    EXPECT_TRUE(OkEnabled(load));
    // Cancelling the chooser changes nothing.
    g_chosen.clear();
    QTest::mouseClick(load.buttonSelectFile, Qt::LeftButton);
    EXPECT_EQ(bin, load.GetFilePath());

    CGenericMemoryDialog save;
    save.Mode = CGenericMemoryDialog::MEMDLG_SAVE;
    save.SetStartAddr(0);
    save.SetNumBytes(16);
    // Chosen without a suffix: the dialog has to add ".bin", which OK needs for saving.
    g_chosen = m_dir.filePath(QStringLiteral("dump"));
    QTest::mouseClick(save.buttonSelectFile, Qt::LeftButton);
    EXPECT_EQ(m_dir.filePath(QStringLiteral("dump.bin")), save.GetFilePath());
    EXPECT_TRUE(OkEnabled(save));
}

TEST_F(GenericMemoryDialogTest, RemembersTheLastFilesOnlyOnOk)
{
    const QString bin = MakeFile(QStringLiteral("in.bin"), 4);
    const QString defaultFile = QDir::homePath() + QStringLiteral("/data.bin");
    {
        // The store was cleared in SetUp, so both paths start from the built-in default in the
        // home directory.
        CGenericMemoryDialog d;
        EXPECT_EQ(defaultFile, d.DefaultDirOpen);
        EXPECT_EQ(defaultFile, d.DefaultDirSave);
        d.Mode = CGenericMemoryDialog::MEMDLG_SAVE;
        d.SetFilePath(m_dir.filePath(QStringLiteral("saved.bin")));
        d.SetStartAddr(0);
        d.SetNumBytes(4);
        // The input is complete, so the way the dialog is left is all that keeps the path from
        // being remembered. Escape and Cancel have different results, checked here and in the next
        // block.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(CDialog::RESULT_ESCAPE, d.GetResult());
        EXPECT_EQ(defaultFile, d.DefaultDirSave);
    }
    {
        CGenericMemoryDialog d;
        d.Mode = CGenericMemoryDialog::MEMDLG_SAVE;
        d.SetFilePath(m_dir.filePath(QStringLiteral("saved.bin")));
        d.SetStartAddr(0);
        d.SetNumBytes(4);
        d.buttonBox->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(0, d.GetResult());
        EXPECT_EQ(defaultFile, d.DefaultDirSave);
        // Same dialog and same input as for Cancel, now accepted. click() does nothing on a
        // disabled button, so the path, address and size set above must be ones that OK allows;
        // saved.bin itself need not exist.
        d.buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(m_dir.filePath(QStringLiteral("saved.bin")), d.DefaultDirSave);
    }
    {
        CGenericMemoryDialog d;
        d.Mode = CGenericMemoryDialog::MEMDLG_LOAD;
        d.SetFilePath(bin);
        d.SetStartAddr(0x20000000);
        d.buttonBox->button(QDialogButtonBox::Ok)->click();
    }
    // The next dialog starts from the files of the last save and load.
    CGenericMemoryDialog next;
    // Load and save paths are kept apart: the load accepted last has not replaced the save path.
    EXPECT_EQ(m_dir.filePath(QStringLiteral("saved.bin")), next.DefaultDirSave);
    EXPECT_EQ(bin, next.DefaultDirOpen);
    // Reads the store itself, so the path is known to be written there and not just kept in
    // memory.
    EXPECT_EQ(bin, CSettingsStore::GetValue({QStringLiteral("AppData"), QStringLiteral("GenericMemoryDialog")},
                                            QStringLiteral("DefaultDirOpen"))
                       .toString());
}
