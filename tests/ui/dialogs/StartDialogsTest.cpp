// The welcome screen, the About box and the file selection dialog.
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/FileSelectionDialog.h"
#include "ui/dialogs/WelcomeScreen.h"
#include "ui/framework/Fonts.h"

#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "tests/support/ModalWatcher.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::ModalWatcher;

// A welcome screen set up as the start-up decision sets it up.
std::unique_ptr<CWelcomeScreen> MakeWelcome(const QList<QAction *> &recent)
{
    auto screen = std::make_unique<CWelcomeScreen>(nullptr);
    // Init comes before ConnectButtons and the recent list before the font, and the tests lean on
    // that order: SetFont is the last step, so whatever a test reads about fonts is the state
    // after the application font went in.
    screen->Init();
    screen->ConnectButtons();
    screen->SetRecentProjects(recent);
    screen->SetFont(GetFont(FONT_APP));
    return screen;
}

TEST(WelcomeScreen, EachButtonRecordsItsChoice)
{
    // The button is a pointer to a data member, so one loop can press a different button on a
    // newly built screen in each pass.
    struct ChoiceCase {
        const char *name;
        QPushButton *CWelcomeScreen::*button;
        bool withRecent;
        int choice;
        const char *path;
    };
    // The last two rows press the same button. With a list it takes the first entry,
    // /work/a.vdebug; without one it falls back to CHOICE_START_EMPTY and leaves the path empty.
    const ChoiceCase cases[] = {
        {"empty project", &CWelcomeScreen::buttonStartEmpty, true, CWelcomeScreen::CHOICE_START_EMPTY, ""},
        {"new project", &CWelcomeScreen::buttonCreateNew, true, CWelcomeScreen::CHOICE_CREATE_NEW, ""},
        {"existing project", &CWelcomeScreen::buttonLoadExisting, true, CWelcomeScreen::CHOICE_LOAD_EXISTING, ""},
        {"recent: the most recent one", &CWelcomeScreen::buttonLoadRecent, true, CWelcomeScreen::CHOICE_LOAD_RECENT,
         "/work/a.vdebug"},
        {"recent without any: an empty project", &CWelcomeScreen::buttonLoadRecent, false,
         CWelcomeScreen::CHOICE_START_EMPTY, ""},
    };
    for (const ChoiceCase &c : cases) {
        // The actions are declared before the screen, so they are destroyed after it and the
        // pointers handed over stay valid for as long as the screen lives.
        QAction a(QStringLiteral("/work/a.vdebug")), b(QStringLiteral("/work/b.vdebug"));
        auto screen = MakeWelcome(c.withRecent ? QList<QAction *>{&a, &b} : QList<QAction *>{});
        // Checked before the click, so the choice read afterwards must come from the click and not
        // from a starting value.
        EXPECT_EQ(CWelcomeScreen::CHOICE_NONE, screen->GetChoice());
        // The drop-down is enabled exactly when there are recent projects to list.
        EXPECT_EQ(c.withRecent, screen->buttonDropDown->isEnabled()) << c.name;
        (screen.get()->*c.button)->click();
        EXPECT_EQ(c.choice, screen->GetChoice()) << c.name;
        EXPECT_EQ(QLatin1String(c.path), screen->GetProjectPath()) << c.name;
    }
    QAction a(QStringLiteral("/work/a.vdebug")), b(QStringLiteral("/work/b.vdebug"));
    auto screen = MakeWelcome({&a, &b});
    // Index 1 is the second entry, so the path must come from the triggered action. Taking the
    // most recent project instead would give /work/a.vdebug.
    screen->GetRecentMenu()->actions()[1]->trigger();
    EXPECT_EQ(CWelcomeScreen::CHOICE_LOAD_RECENT, screen->GetChoice());
    EXPECT_EQ(QStringLiteral("/work/b.vdebug"), screen->GetProjectPath());
}

TEST(WelcomeScreen, EscapeKeepsItOpenReturnPressesTheFocusedButton)
{
    auto screen = MakeWelcome({});
    bool openAfterEscape = false;
    // The exec() call below blocks until the dialog ends, so the key presses have to be handed
    // over beforehand as a callback that works on the widget it receives.
    ModalWatcher watcher([&](QWidget *w) {
        auto *s = qobject_cast<CWelcomeScreen *>(w);
        // A fatal assertion leaves only the lambda, not the test, but it does keep the lines below
        // from using a null pointer.
        ASSERT_NE(nullptr, s);
        QTest::keyClick(s, Qt::Key_Escape);
        // Read right after the Escape key and kept in a local, because the Return key below ends
        // the dialog and it is no longer visible when exec() comes back.
        openAfterEscape = s->isVisible();
        s->buttonCreateNew->setFocus();
        QTest::keyClick(s->buttonCreateNew, Qt::Key_Return);
    });
    screen->exec();
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(CWelcomeScreen::CHOICE_CREATE_NEW, screen->GetChoice());

    // Closing the window is a different way out from Escape: it does end exec(), and the choice
    // keeps its initial value.
    auto closed = MakeWelcome({});
    ModalWatcher closer([&](QWidget *w) { w->close(); });
    closed->exec();
    EXPECT_EQ(CWelcomeScreen::CHOICE_NONE, closed->GetChoice()) << "closed by its window: no choice";
}

TEST(WelcomeScreen, ButtonsAreTallAndTheTitleStaysBold)
{
    auto screen = MakeWelcome({});
    // Three text heights in the button's own font, so the limit follows the font in use: a height
    // of 17 pixels asks for a minimum of 51.
    const int tall = 3 * QFontMetrics(screen->buttonCreateNew->font()).height();
    EXPECT_GE(screen->buttonStartEmpty->minimumHeight(), tall);
    // MakeWelcome sets the application font after Init, so the title's bold flag has to survive
    // SetFont, while the subtitle must not pick it up.
    EXPECT_TRUE(screen->labelTitle->font().bold());
    EXPECT_FALSE(screen->labelSubTitle->font().bold());
    // Of the 26 pixels of width, 10 are the room on the left, which leaves a 16 by 16 picture.
    EXPECT_EQ(QSize(26, 16), screen->buttonCreateNew->iconSize()) << "10 pixels of room left of each icon";
    EXPECT_EQ(QStringLiteral("Welcome to Tavix - The Vexlo Debugger"), screen->labelTitle->text());
}

// The point sizes of the spans of a text.
QList<double> SpanSizes(const QString &html)
{
    // Sizes come back in document order, which lets the caller treat the first one as the title.
    // The pattern wants font-size as the first property of the style, so a span that opens with
    // another property is not collected, and neither is a size set on another element.
    QList<double> sizes;
    static const QRegularExpression span(QStringLiteral("<span style=\" font-size:([0-9.]+)pt"));
    for (auto it = span.globalMatch(html); it.hasNext();)
        sizes << it.next().captured(1).toDouble();
    return sizes;
}

TEST(AboutDialog, TextTakesTheApplicationFontVersionAndDate)
{
    // The title is the first span of the template and "others" covers every later one. At 8 and 9
    // points the title stands two points above the rest: 10 over 8, 11 over 9.
    struct FitCase {
        int pointSize;
        double title, others;
    };
    // The replacements run in order: an 11-point font gives 13 everywhere.
    const FitCase cases[] = {{8, 10, 8}, {9, 11, 9}, {11, 13, 13}};
    for (const FitCase &c : cases) {
        const QString html = CAboutDialog::FitTemplate(CAboutDialog::GetTemplate(), c.pointSize,
                                                       QStringLiteral("DejaVu Sans"), QStringLiteral("V1.02b"),
                                                       QStringLiteral("2025-03-04"));
        const QList<double> sizes = SpanSizes(html);
        // Calling first() on an empty list is not allowed, and with too few spans the loop below
        // would prove little, so the test stops here unless there are at least six.
        ASSERT_GT(sizes.size(), 5);
        // Exact comparison of doubles works here because the expected sizes are whole numbers,
        // which a double holds without rounding.
        EXPECT_EQ(c.title, sizes.first()) << c.pointSize;
        for (int i = 1; i < sizes.size(); ++i)
            EXPECT_EQ(c.others, sizes[i]) << c.pointSize;
        // A collected span of 7.8 points would already have failed the checks above, so this size
        // sits outside them and needs a check of its own.
        EXPECT_TRUE(html.contains(QLatin1String("font-size:7.8pt"))) << "the body's own size stays";
        // The angle brackets on both sides pin the value as the whole text of its element, so a
        // leftover piece of placeholder next to it would fail.
        EXPECT_TRUE(html.contains(QLatin1String(">V1.02b<")));
        EXPECT_TRUE(html.contains(QLatin1String(">2025-03-04<")));
        EXPECT_TRUE(html.contains(QLatin1String("Tavix (x64) ")));
        EXPECT_FALSE(html.contains(QLatin1String("MS Shell Dlg 2")));
    }
}

TEST(AboutDialog, InitFitsLogoAndText)
{
    CAboutDialog dialog(nullptr);
    dialog.Init();
    EXPECT_EQ(QStringLiteral("About Tavix"), dialog.windowTitle());
    // Measured with the browser's font after Init, so the expected sizes follow whatever font the
    // machine provides.
    const QFontMetrics metrics(dialog.textBrowserInfo->font());
    const int w = metrics.horizontalAdvance(QStringLiteral("***************** Korvel *****************"));
    // The logo is as wide as the line of asterisks and half as high. The division is in integers:
    // a width of 401 gives a height of 200.
    EXPECT_EQ(QSize(w, w / 2), dialog.labelKorvel->size());
    EXPECT_EQ(17 * metrics.lineSpacing(), dialog.textBrowserInfo->height());
    EXPECT_TRUE(dialog.GetHtml().contains(GetVersionText()));
    // The HTML is the source text and the plain text is what the browser made of it, so the
    // version must also survive parsing.
    EXPECT_TRUE(dialog.textBrowserInfo->toPlainText().contains(GetVersionText()));
    EXPECT_EQ(Qt::NoFocus, dialog.textBrowserInfo->focusPolicy());
    EXPECT_FALSE(dialog.labelKorvel->pixmap().isNull());
    // Every line up to the maker's address shows inside the fixed height.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTextDocument *document = dialog.textBrowserInfo->document();
    // A search without a hit returns a null cursor, whose block is invalid. The assertion below
    // catches that before the layout is asked about it.
    const QTextBlock address = document->find(QStringLiteral("www.")).block();
    ASSERT_TRUE(address.isValid());
    // The block's rectangle is measured from the top of the document, so a bottom edge within the
    // viewport height means the line shows without scrolling.
    EXPECT_LE(document->documentLayout()->blockBoundingRect(address).bottom(),
              dialog.textBrowserInfo->viewport()->height());
}

// These tests share two things that outlive a dialog: the settings store, emptied before each
// test, and the static browse function, taken out after each test so that no later one calls a
// leftover lambda.
class FileSelection : public ::testing::Test {
protected:
    void SetUp() override { CSettingsStore::Clear(); }
    void TearDown() override { CFileSelectionDialog::SetBrowseFunction(nullptr); }
    static void Click(CFileSelectionDialog &d, QDialogButtonBox::StandardButton b) { d.buttonBox->button(b)->click(); }
};

TEST_F(FileSelection, RemembersTheAcceptedPathOnly)
{
    // Three dialogs follow one another in their own scopes, so the store is the only way a path
    // can get from one to the next.
    const QString path = QStringLiteral("/opt/plugins/CorePluginARM.so");
    {
        CFileSelectionDialog first;
        EXPECT_TRUE(first.editBoxFile->text().isEmpty()) << "nothing stored yet";
        first.editBoxFile->setText(path);
        Click(first, QDialogButtonBox::Ok);
        EXPECT_EQ(QDialog::Accepted, first.result());
        EXPECT_EQ(path, first.GetFilePath());
    }
    {
        CFileSelectionDialog second;
        EXPECT_EQ(path, second.editBoxFile->text());
        second.editBoxFile->setText(QStringLiteral("/elsewhere.so"));
        Click(second, QDialogButtonBox::Cancel);
        EXPECT_EQ(QDialog::Rejected, second.result());
    }
    {
        CFileSelectionDialog third;
        EXPECT_EQ(path, third.editBoxFile->text()) << "a cancel stores nothing";
        third.editBoxFile->clear();
        Click(third, QDialogButtonBox::Ok);
    }
    // Compared as a QVariant, so an entry that holds an empty string is told apart from an invalid
    // value. The earlier path would also fail here.
    EXPECT_EQ(QVariant(QString()),
              CSettingsStore::GetValue({QStringLiteral("AppData"), QStringLiteral("FileSelectionDialog")},
                                       QStringLiteral("LastInputFilePath")))
        << "an empty accepted path is stored too";
}

// Three fields record what the dialog asked for; the answer is set by the test and returned as the
// user's pick.
struct BrowseCall {
    QString caption, dir, filter, answer;
};
// The lambda captures nothing and reaches the test's local through this pointer, which must
// therefore be set before the first click on the browse button.
BrowseCall *g_browse = nullptr;

TEST_F(FileSelection, BrowseOffersPluginLibrariesAndKeepsTheFieldOnCancel)
{
    QTemporaryDir dir;
    // Only the name is built; no file is created. The store must hold it before the dialog is
    // constructed for the start directory to be taken from it.
    const QString last = dir.filePath(QStringLiteral("CorePluginRISCV.so"));
    CSettingsStore::SetValue({QStringLiteral("AppData"), QStringLiteral("FileSelectionDialog")},
                             QStringLiteral("LastInputFilePath"), last);
    BrowseCall call;
    g_browse = &call;
    CFileSelectionDialog::SetBrowseFunction([](QWidget *, const QString &caption, const QString &dir,
                                               const QString &filter) {
        g_browse->caption = caption;
        g_browse->dir = dir;
        g_browse->filter = filter;
        return g_browse->answer;
    });
    CFileSelectionDialog dialog;
    call.answer = QStringLiteral("/chosen/CorePluginARM.so");
    dialog.buttonSelectFile->click();
    EXPECT_EQ(QStringLiteral("Open File"), call.caption);
    EXPECT_EQ(QStringLiteral("*.so"), call.filter);
    // The canonical path has symbolic links resolved, so the comparison also holds where the
    // temporary directory is reached through a link.
    EXPECT_EQ(QDir(dir.path()).canonicalPath(), call.dir);
    EXPECT_EQ(call.answer, dialog.GetFilePath());
    // An empty answer stands for a cancelled browse.
    call.answer.clear();
    dialog.buttonSelectFile->click();
    EXPECT_EQ(QStringLiteral("/chosen/CorePluginARM.so"), dialog.GetFilePath()) << "a cancelled browse keeps the field";
    EXPECT_EQ(QStringLiteral("Choose via Dialog"), dialog.buttonSelectFile->toolTip());
    // The local is about to go out of scope, while the browse function stays installed until
    // TearDown.
    g_browse = nullptr;
}

TEST_F(FileSelection, GrowsToShowAMessageOfSeveralLines)
{
    CFileSelectionDialog dialog;
    dialog.label->setText(QStringLiteral("Tavix could not locate the MCU core support plugin for the selected device.\n"
                                         "Please specify the file location manually."));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Compares the height the label got with the height its text needs at the width it got, so
    // wrapped lines count as well as the explicit line break.
    EXPECT_GE(dialog.label->height(), dialog.label->heightForWidth(dialog.label->width()));
}

} // namespace
