// The memory window and its load, save and fill dialog on a real X server, saved into the gallery.
#include "tests/ui/data/MemoryWindowTestUtil.h"

#include "ui/data/memory/EditOverlay.h"
#include "ui/data/memory/GenericMemoryDialog.h"

#include "device/Device.h"

#include "tests/support/EventPump.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

// RAM of the running demo after a halt: the toolbar, 2-byte items, a
// selection, the bytes the program changed since the resume in the change
// colours, and an item being typed over.
TEST(MemoryScreens, MemoryWindow)
{
    CMemoryWindowSession s;
    const QString error = s.Start(kCortexM_O0, QSize(820, 420));
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    CMemoryWindow *w = s.Window();
    s.Host()->setWindowTitle(QStringLiteral("Memory window"));
    w->SetItemSize(2);
    s.Go(QStringLiteral("0x20000000"));
    ASSERT_TRUE(s.WaitShown());
    // Let the program run for a moment: its globals change.
    ASSERT_EQ(0, s.Dev().ScheduleContinue(GO_USER));
    QTest::qWait(200);
    ASSERT_EQ(0, s.Dev().ScheduleHalt());
    ASSERT_TRUE(PumpUntil([&] { return s.Dev().IsHalted(); }));
    // The device is halted before the window hears of it; the read that marks
    // the changes follows the window's halt notice.
    EXPECT_TRUE(PumpUntil([&] { return !w->Content().Levels.isEmpty(); }));
    ASSERT_TRUE(s.WaitShown());
    s.Go(QStringLiteral("g_sensor"));
    ASSERT_TRUE(s.WaitShown());
    // An item being edited on the fourth line.
    w->GoToAddress(0x20000000, true);
    ASSERT_TRUE(s.WaitShown());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(s.Editor(), Qt::Key_Down);
    QTest::keyClicks(s.Editor(), QStringLiteral("A"));
    ASSERT_TRUE(w->Overlay()->isVisible());
    Settle(s.Host());
    const QString shot = SaveScreenshot(s.Host(), QStringLiteral("memory-window"));
    EXPECT_TRUE(shot.isEmpty()) << qPrintable(shot);
    QTest::keyClick(w->Overlay(), Qt::Key_Escape);
}

// The dialog in its three modes over the window.
TEST(MemoryScreens, LoadSaveFillDialog)
{
    CMemoryWindowSession s;
    const QString error = s.Start(kCortexM_O0, QSize(700, 360));
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("firmware-dump.bin"));
    struct Mode {
        int mode;
        const char *name;
    } const modes[] = {{CGenericMemoryDialog::MEMDLG_LOAD, "memory-dialog-load"},
                       {CGenericMemoryDialog::MEMDLG_SAVE, "memory-dialog-save"},
                       {CGenericMemoryDialog::MEMDLG_FILL, "memory-dialog-fill"}};
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.name);
        CGenericMemoryDialog d(s.Host());
        d.Mode = m.mode;
        d.SetFilePath(m.mode == CGenericMemoryDialog::MEMDLG_FILL ? QStringLiteral("A5")
                      : m.mode == CGenericMemoryDialog::MEMDLG_LOAD ? s.ElfPath()
                                                                     : file);
        d.SetStartAddr(0x20000000);
        if (m.mode != CGenericMemoryDialog::MEMDLG_LOAD)
            d.SetNumBytes(0x400);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        Settle(&d);
        const QString shot = SaveScreenshot(&d, QString::fromLatin1(m.name));
        EXPECT_TRUE(shot.isEmpty()) << qPrintable(shot);
        d.close();
    }
}
