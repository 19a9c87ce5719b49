// Message box, tooltip, the icon set and the small dialogs on a real X server, saved into the screenshot gallery.
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/FileSelectionDialog.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/WelcomeScreen.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/ToolTip.h"

#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/Screenshot.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDirIterator>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

// Brings up message boxes, a tooltip, an icon sheet and small dialogs, and saves a picture of
// each; an empty string from a save means success, any other text is the failure shown. Modal
// boxes are handled by a ModalWatcher that must exist before the asking function is called,
// because that call returns only once the box is answered. Their error text starts as "never came
// up", so a box that does not appear fails the test. The other dialogs go through ShowAndSave.
TEST(DialogScreens, MessageBoxWithIconAndCheckBox)
{
    CSettingsStore::Clear();
    SysVar::SetValue(&SysVars[PREF_DIALOG_SHOW_DNSA], 1, false);
    QString error = QStringLiteral("the box never came up");
    ModalWatcher watcher([&](QWidget *w) {
        auto *box = qobject_cast<CMessageBox *>(w);
        ASSERT_NE(nullptr, box);
        box->move(200, 150);
        error = SaveScreenshot(box, QStringLiteral("messagebox"));
        // Pressing No ends the modal call below, which then returns ANSWER_NO.
        box->buttonBox->button(QDialogButtonBox::No)->click();
    });
    QAction clear(QStringLiteral("Clear &All"));
    EXPECT_EQ(ANSWER_NO, AskClearConfirmation(&clear));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

// The question before a save over a file another program changed: its
// picture, and Enter as well as Escape cancel (nothing is lost by a slip).
TEST(DialogScreens, DocumentChangedOnDiskAsksBeforeTheSave)
{
    QString error = QStringLiteral("the box never came up");
    int shown = 0;
    ModalWatcher watcher([&](QWidget *w) {
        auto *box = qobject_cast<CMessageBox *>(w);
        ASSERT_NE(nullptr, box);
        // Just the first of the two boxes is saved as a picture; the second would show the same
        // question.
        if (shown++ == 0) {
            box->move(200, 150);
            error = SaveScreenshot(box, QStringLiteral("messagebox_document_changed"));
        }
        // The count has already gone up: it is 1 for the first box, which gets Enter, and 2 for
        // the second, which gets Escape.
        QTest::keyClick(box, shown == 1 ? Qt::Key_Return : Qt::Key_Escape);
    });
    EXPECT_EQ(ANSWER_CANCEL, AskOverwriteChangedDocument(QStringLiteral("demo.c")));
    EXPECT_EQ(ANSWER_CANCEL, AskOverwriteChangedDocument(QStringLiteral("demo.c")));
    // Without this count, a call that returned the cancel answer without asking would pass
    // unnoticed.
    EXPECT_EQ(2, shown);
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

TEST(DialogScreens, ToolTipWithTitleAndRows)
{
    // Switched on explicitly so the result does not depend on the value an earlier test left.
    SysVar::SetValue(&SysVars[PREF_SHOW_TOOLTIPS], 1, false);
    QWidget host;
    host.setObjectName(QStringLiteral("MainWindow"));
    host.setGeometry(100, 100, 420, 260);
    auto *label = new QLabel(QStringLiteral("counter = 42"), &host);
    label->move(20, 20);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    CToolTip *tip = CToolTip::_GetSingleton();
    tip->SetText(QStringLiteral("counter: global variable of the demo program, incremented in the main loop"));
    tip->SetRows({QStringLiteral("Type"), QStringLiteral("Address"), QStringLiteral("Value")},
                 {QStringLiteral("unsigned int"), QStringLiteral("0x20000010"), QStringLiteral("42 (0x2A)")});
    tip->ShowAt(host.mapToGlobal(QPoint(40, 30)), 0);
    // Showing may be delayed, so the wait needs both a visible tip and no request still open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->isVisible() && !tip->IsRequestPending(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
    // Paints at once instead of queuing it, so the text and rows are drawn before the screen is
    // captured.
    tip->repaint();
    // The tip is a window of its own and may reach past the host. The smallest rectangle around
    // both frames gets all of it into the picture.
    const QRect area = host.frameGeometry().united(tip->frameGeometry());
    const QString error = SaveScreenArea(area, QStringLiteral("tooltip"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    // The tip is a single shared object and would otherwise stay on screen into the next test's
    // picture.
    tip->Hide();
}

TEST(DialogScreens, IconsOnLightAndDarkBackgrounds)
{
    QWidget sheet;
    sheet.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    auto *grid = new QGridLayout(&sheet);
    grid->setSpacing(2);
    QStringList names;
    QDirIterator it(QStringLiteral(":/Resources/Icons"));
    InitImageResources();
    while (it.hasNext())
        names << QFileInfo(it.next()).fileName();
    // Sorted so that the sheet's layout does not depend on the order in which the directory is
    // listed.
    names.sort();
    // The windows' icons and the RTOS plugin's running-task mark; windows still to come add their own.
    ASSERT_GE(names.size(), 337);
    const int columns = 28;
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < names.size(); ++i) {
            auto *l = new QLabel(&sheet);
            l->setPixmap(GetPixmap(names[i]).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            l->setAlignment(Qt::AlignCenter);
            l->setFixedSize(22, 22);
            // A label leaves its background unpainted by default, and the palette colour set below
            // would then not show.
            l->setAutoFillBackground(true);
            QPalette p = l->palette();
            p.setColor(QPalette::Window, half ? QColor(0x2a, 0x2c, 0x30) : QColor(0xfa, 0xfa, 0xfa));
            l->setPalette(p);
            l->setToolTip(names[i]);
            // The light half comes first and the dark half starts below it, after the row count
            // rounded up. With 337 icons that is (337 + 27) / 28 = 13 rows, so icon 30 sits in row
            // 1, column 2 and again in row 14, column 2.
            grid->addWidget(l, half * ((static_cast<int>(names.size()) + columns - 1) / columns) + i / columns, i % columns);
        }
    }
    sheet.move(0, 0);
    sheet.show();
    const QString error = SaveScreenshot(&sheet, QStringLiteral("icons"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

namespace {
// Shows the dialog where the gallery expects it and saves its picture.
QString ShowAndSave(QWidget *dialog, const QString &name)
{
    // Returns an empty string on success, else the reason. The dialog stays the caller's and is
    // closed, not deleted, after its picture is taken.
    dialog->move(120, 100);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        return QStringLiteral("not exposed");
    // Keeps the event loop running a little longer, so painting still queued after exposure gets
    // done before the capture.
    QTest::qWait(50);
    const QString error = SaveScreenshot(dialog, name);
    dialog->close();
    return error;
}
} // namespace

TEST(DialogScreens, WelcomeScreenWithRecentProjects)
{
    CWelcomeScreen screen(nullptr);
    screen.Init();
    screen.ConnectButtons();
    QAction recent(QStringLiteral("/home/user/projects/demo.vdebug"));
    screen.SetRecentProjects({&recent});
    screen.SetFont(GetFont(FONT_APP));
    const QString error = ShowAndSave(&screen, QStringLiteral("welcomescreen"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

TEST(DialogScreens, AboutDialog)
{
    CAboutDialog dialog(nullptr);
    dialog.Init();
    const QString error = ShowAndSave(&dialog, QStringLiteral("aboutdialog"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

TEST(DialogScreens, InputDialogWithHelp)
{
    CInputDialog dialog;
    dialog.SetTitle(QStringLiteral("Goto &Address..."));
    dialog.labelText->setText(QStringLiteral("Address:"));
    dialog.lineEdit->setText(QStringLiteral("0x20000010"));
    dialog.editHelp->setPlainText(QStringLiteral("An address in hexadecimal (0x...) or decimal,\nor a symbol of the program."));
    // Shown before the resize because a layout leaves hidden widgets out of its size hint, and the
    // help text would get no room.
    dialog.frameHelp->show();
    dialog.resize(dialog.sizeHint());
    const QString error = ShowAndSave(&dialog, QStringLiteral("inputdialog"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

TEST(DialogScreens, FileSelectionDialog)
{
    CFileSelectionDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Project Warning"));
    dialog.setWindowIcon(GetIcon(QStringLiteral("exclamation.png")));
    dialog.label->setText(QStringLiteral("Tavix could not locate the MCU core support plugin for the selected device.\n"
                                         "Please specify the file location manually."));
    // Sample text for the picture; the test itself does not open this path.
    dialog.editBoxFile->setText(QStringLiteral("/opt/tavix/Plugins/Core/CorePluginARM.so"));
    const QString error = ShowAndSave(&dialog, QStringLiteral("fileselectiondialog"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}
