// The breakpoint window, its Set/Clear dialog and the properties dialog on a real X server, for the gallery.
#include "tests/ui/data/BreakpointBookTarget.h"

#include "tests/support/ModalWatcher.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WindowTestHost.h"

#include "device/Device.h"
#include "ui/data/breakpoints/BreakpointDialog.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

// Sets three breakpoints in the sample program, gives one of them a condition and saves pictures
// of the breakpoint window and its two dialogs. The window needs a started target, and the set
// jobs must have finished before the picture is taken. Both dialogs are modal, so a watcher takes
// each picture and cancels the dialog while the call that opened it is still blocked.
TEST(BreakpointScreens, WindowSetClearDialogAndProperties)
{
    CBookTarget b;
    const std::string why = b.Start(kCortexM_O0);
    ASSERT_TRUE(why.empty()) << why;
    CTestHostWindow host;
    host.setGeometry(60, 60, 1000, 380);
    auto *window = host.AddDocked<CBreakpointWindow>(QStringLiteral("Breakpoints"), Qt::BottomDockWidgetArea);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    CBreakpointBook &book = window->Book();
    const U32 demo = CBookTarget::FileIndex("demo.c");
    const int multi = b.LineWithAddrs(demo, 2);
    // Each search starts a few lines past the last hit, so the three breakpoints fall on different
    // lines and make three rows.
    const int single = b.LineWithAddrs(demo, 1, multi + 2);
    ASSERT_GT(multi, 0);
    ASSERT_GT(single, 0);
    const QList<U32> far = book.GetBPAddrsAtSrcLoc(CSrcLoc(demo, b.LineWithAddrs(demo, 1, single + 4), 0));
    ASSERT_FALSE(far.isEmpty());
    ASSERT_EQ(0, book.SetBPStateOnSrc(CSrcLoc(demo, multi, 0), BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, book.SetBPStateOnSrc(CSrcLoc(demo, single, 0), BP_STATE_DISABLED, BP_TYPE_SOFT));
    ASSERT_EQ(0, book.SetBPState(far.first(), BP_STATE_ON, BP_TYPE_HARD));
    // Setting a breakpoint only queues a job on the device. Both job types are waited for, then
    // their notices are delivered so that the rows are current.
    for (int type : {JT_SET_BP, JT_SET_BPS})
        ASSERT_GT(b.Dev().WaitForJob(type, true, 10000), 0);
    CBookTarget::DrainEvents();
    CBreakpoint props;
    props.Condition.Expression = QStringLiteral("g_counter > 10");
    props.Condition.SkipCount = 2;
    props.Actions.ScriptCallback = QStringLiteral("OnSampleHit");
    book.SetBPActionsOnSrc(CSrcLoc(demo, multi, 0), props);
    ASSERT_EQ(3, book.RowCount());
    window->ExpandAll();
    QTest::qWait(100);
    QString error = SaveScreenshot(&host, QStringLiteral("breakpoints"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);

    // Starts out as a failure: only SaveScreenshot() in the watcher replaces it, so a dialog that
    // never opens fails the check below.
    error = QStringLiteral("the Set/Clear dialog never came up");
    {
        ModalWatcher watcher([&](QWidget *w) {
            auto *dialog = qobject_cast<CInputDialog *>(w);
            // An unexpected modal window is closed, or the opening call would never return.
            if (!dialog) {
                w->close();
                return;
            }
            dialog->lineEdit->setText(QStringLiteral("demo.c:%1").arg(single));
            QTest::qWait(50);
            error = SaveScreenshot(dialog, QStringLiteral("breakpoint_set_clear_dialog"));
            dialog->buttonBox->button(QDialogButtonBox::Cancel)->click();
        });
        window->OnActionBPOpenDialogTriggered();
    }
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);

    // The properties dialog edits the window's current location, so the line with the condition is
    // selected first.
    QMetaObject::invokeMethod(window, "OnSrcLocSelected", Q_ARG(CSrcLoc, CSrcLoc(demo, multi, 0)), Q_ARG(int, 0));
    error = QStringLiteral("the properties dialog never came up");
    {
        ModalWatcher watcher([&](QWidget *w) {
            auto *dialog = qobject_cast<CBreakpointDialog *>(w);
            if (!dialog) {
                w->close();
                return;
            }
            QTest::qWait(50);
            error = SaveScreenshot(dialog, QStringLiteral("breakpoint_properties"));
            // Cancelling ends the modal call without changing the breakpoint.
            dialog->buttonBox->button(QDialogButtonBox::Cancel)->click();
        });
        window->OnActionBPEditDialogTriggered();
    }
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}
