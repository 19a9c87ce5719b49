// Edited documents saved and closed through the main window as a user does it: the File menu, its shortcuts, the console's commands and the window's close.
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "foundation/AppEnvironment.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/code/SourceEditor.h"
#include "ui/code/SourceWindow.h"
#include "ui/dialogs/MessageBox.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Runs the main window on a private copy of the demo and checks what happens to edited documents
// on saving and closing. Set-up fills a temporary folder, keeps the source's original bytes and
// opens the copied project through the console. A test then types a mark at the start of a
// document, puts a watcher in place to answer message boxes, and saves or closes by the route
// under test. The results are read back from the file on disk, from the editor's unsaved state and
// from the question texts the watcher gathered. The watcher has to be in place before the closing
// or saving step, because that step is what brings up the box.
const QString kDemoProject = QStringLiteral(TAVIX_SAMPLES_DIR "/demo.vdebug");
const QString kDemoElf = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
const QString kDemoSource = QStringLiteral(TAVIX_SOURCE_DIR "/samples/demo/demo.c");
// Lies outside the standard button values, so Answer can tell "no box may come" from a real
// button.
constexpr int kNoAnswer = -1;

// The demo project and its program in a folder of the test's own, with two
// copies of the demo's source to edit there (the shipped sources stay untouched).
class UnsavedDocuments : public MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Checked before the copying, so a build without the cross compiler skips the test instead
        // of failing on a missing file.
        if (!QFile::exists(kDemoProject) || !QFile::exists(kDemoElf))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        // Both sources are copies of one file, so m_original is the expected remainder of first.c
        // and of second.c alike. QFile::copy does not overwrite, which is no obstacle in a new
        // folder.
        for (const auto &[from, to] : {std::pair{kDemoProject, QStringLiteral("demo.vdebug")},
                                       std::pair{kDemoElf, QStringLiteral("demo_cortexm_O0.elf")},
                                       std::pair{kDemoSource, QStringLiteral("first.c")},
                                       std::pair{kDemoSource, QStringLiteral("second.c")}})
            ASSERT_TRUE(QFile::copy(from, Path(to))) << to.toStdString();
        m_original = Read(QStringLiteral("first.c"));
        // The core support plugins of the build, as the installed program finds its own.
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        // Read gives an empty array when it can't open the file. With an empty original the later
        // endsWith check would pass for whatever content the file had.
        ASSERT_FALSE(m_original.isEmpty());
        MainWindowFixture::SetUp();
        Start();
        // A fatal assertion inside the base SetUp or Start returns from that function only, so its
        // failure has to be asked for here to stop this one too.
        ASSERT_FALSE(HasFatalFailure());
        m_main->activateWindow();
        // Qt matches window shortcuts such as Ctrl+S only in the active window, so the tests can't
        // start before the activation has arrived.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_main));
        // The spy is connected before the command is typed. If the project opens while Type is
        // still running, count() already shows it; wait() sees only signals that come after it is
        // called, so both are needed.
        QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
        Type(QStringLiteral("File.Open(\"%1\")").arg(Path(QStringLiteral("demo.vdebug"))));
        ASSERT_TRUE(opened.count() > 0 || opened.wait(10000));
    }
    void TearDown() override
    {
        // The switch is static and outlives the window, and two tests turn it on. Resetting it
        // here also covers a test that left early on a failed assertion.
        CMainWindow::SetInteractive(false);
        MainWindowFixture::TearDown();
    }
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    QByteArray Read(const QString &name) const
    {
        // A missing or unreadable file gives the same empty result as an empty one.
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    CSourceWindow *Source() const { return m_main->GetSourceWindow(); }
    // A command typed into the console's command line and entered.
    void Type(const QString &command) { TypeConsoleCommand(command); }
    // Opens the document through the console and types the text at its start.
    void Edit(const QString &name, const QString &text)
    {
        Type(QStringLiteral("File.Open(\"%1\")").arg(Path(name)));
        ASSERT_EQ(Path(name), Source()->GetActiveFile().FilePath);
        // A question answered before leaves the activation to come back later.
        m_main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_main));
        QWidget *canvas = Source()->GetTextEditor()->GetCanvas();
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(60, 5));
        ASSERT_TRUE(QTest::qWaitFor([canvas] { return canvas->hasFocus(); }, 5000));
        Source()->GetTextEditor()->SetCursorTextPos(QPoint(0, 0));
        QTest::keyClicks(canvas, text);
        // Guards the tests' premise: without a registered change there would be nothing to save
        // and no question to wait for.
        ASSERT_TRUE(Source()->GetFile(Path(name)).HasUnsavedChanges);
    }
    // An entry of a menu of the menu bar, chosen by mouse as a user does.
    void ChooseFromMenuBar(QMenu *menu, QAction *entry)
    {
        QMenuBar *bar = m_main->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
        ASSERT_TRUE(menu->actions().contains(entry)) << entry->objectName().toStdString();
        ASSERT_TRUE(entry->isEnabled()) << entry->objectName().toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 5000));
    }
    // Answers every message box with the button (kNoAnswer: none may come) and keeps its text.
    std::unique_ptr<ModalWatcher> Answer(int button)
    {
        // Each call starts a new list, so m_questions holds only what came since the latest
        // Answer. The caller must keep the returned pointer for as long as boxes are to be
        // answered.
        m_questions.clear();
        return std::make_unique<ModalWatcher>([this, button](QWidget *w) {
            auto *box = qobject_cast<CMessageBox *>(w);
            ASSERT_NE(nullptr, box) << w->metaObject()->className();
            // The text is kept before the kNoAnswer check, so an unexpected question is recorded
            // as well.
            m_questions << box->labelMessage->text();
            ASSERT_NE(kNoAnswer, button) << "unexpected question";
            box->buttonBox->button(QDialogButtonBox::StandardButton(button))->click();
        });
    }

    // Removes the folder when the fixture is destroyed, after TearDown. Each test has a fixture of
    // its own and so starts from new copies.
    QTemporaryDir m_dir;
    QByteArray m_original;
    QStringList m_questions;
};

TEST_F(UnsavedDocuments, AnEditedDocumentIsSavedByEveryRouteOfTheMainWindow)
{
    struct Route {
        const char *name;
        std::function<void()> save;
    };
    const Route routes[] = {
        {"File > Save", [this] { ChooseFromMenuBar(m_main->form.menuFile, m_main->form.actionFileSave); }},
        {"Ctrl+S", [this] {
             QTest::keyClick(Source()->GetTextEditor()->GetCanvas(), Qt::Key_S, Qt::ControlModifier);
         }},
        {"File > Save All", [this] { ChooseFromMenuBar(m_main->form.menuFile, m_main->form.actionFileSaveAll); }},
        {"File.Save()", [this] { Type(QStringLiteral("File.Save()")); }},
        {"File.Save(path)", [this] { Type(QStringLiteral("File.Save(\"%1\")").arg(Path(QStringLiteral("first.c")))); }},
        {"File.SaveAll()", [this] { Type(QStringLiteral("File.SaveAll()")); }},
    };
    int n = 0;
    for (const Route &route : routes) {
        SCOPED_TRACE(route.name);
        const QString mark = QStringLiteral("/*%1*/").arg(++n);
        Edit(QStringLiteral("first.c"), mark);
        auto none = Answer(kNoAnswer);
        route.save();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Read(QStringLiteral("first.c")).startsWith(mark.toUtf8()); }, 5000))
            << Read(QStringLiteral("first.c")).left(40).constData();
        EXPECT_FALSE(Source()->GetFile(Path(QStringLiteral("first.c"))).HasUnsavedChanges);
        EXPECT_FALSE(m_main->form.actionFileSave->isEnabled()) << "nothing left to save";
        EXPECT_EQ(0, none->Seen());
    }
    // The edits went into the copy only, each in front of the last.
    EXPECT_TRUE(Read(QStringLiteral("first.c")).endsWith(m_original));
    EXPECT_EQ(m_original, Read(QStringLiteral("second.c")));
}

TEST_F(UnsavedDocuments, ClosingAskedAboutUnsavedEditsDoesWhatTheAnswerSays)
{
    struct Case {
        const char *name;
        int button;
        bool closed;
        bool written;
    };
    const Case cases[] = {
        {"Cancel keeps document and edits", QDialogButtonBox::Cancel, false, false},
        {"No closes without saving", QDialogButtonBox::No, true, false},
        {"Yes saves, then closes", QDialogButtonBox::Yes, true, true},
    };
    struct Route {
        const char *name;
        std::function<void()> close;
    };
    const Route routes[] = {
        {"Window > Close Document", [this] { ChooseFromMenuBar(m_main->form.menuWindow, m_main->form.actionFileClose); }},
        {"Ctrl+F4", [this] {
             QTest::keyClick(Source()->GetTextEditor()->GetCanvas(), Qt::Key_F4, Qt::ControlModifier);
         }},
        {"File.Close()", [this] { Type(QStringLiteral("File.Close()")); }},
    };
    for (const Route &route : routes) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(route.name) + ": " + c.name);
            {
                QFile f(Path(QStringLiteral("first.c")));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(m_original);
            }
            Edit(QStringLiteral("first.c"), QStringLiteral("/*x*/"));
            auto answer = Answer(c.button);
            route.close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return answer->Seen() > 0; }, 5000))
                << "the question comes; open: " << Source()->IsOpen(Path(QStringLiteral("first.c")))
                << " active: " << Source()->GetActiveFile().FilePath.toStdString();
            // Comparing the whole list also proves that the question came just once.
            EXPECT_EQ(QStringList{QStringLiteral("first.c is modified. Save changes?")}, m_questions);
            EXPECT_EQ(!c.closed, Source()->IsOpen(Path(QStringLiteral("first.c"))));
            EXPECT_EQ(c.written ? QByteArray("/*x*/") + m_original : m_original, Read(QStringLiteral("first.c")));
            if (!c.closed) {
                EXPECT_TRUE(Source()->GetFile(Path(QStringLiteral("first.c"))).HasUnsavedChanges);
            }
            // When the expectations above hold, only Cancel leaves the document open. The next
            // round rewrites the file on disk and must not meet the old edits in the editor.
            if (Source()->IsOpen(Path(QStringLiteral("first.c")))) {
                auto no = Answer(QDialogButtonBox::No);
                Source()->NotifyUserClose(Path(QStringLiteral("first.c")));
            }
        }
    }
}

TEST_F(UnsavedDocuments, ClosingTheMainWindowAsksAboutEveryEditedDocument)
{
    // The program entry has a user to ask; the start-up choices are behind us.
    CMainWindow::SetInteractive(true);
    // The order matters: the expected question names second.c before first.c, as they are opened
    // and edited here, not by name.
    Edit(QStringLiteral("second.c"), QStringLiteral("/*2*/"));
    Edit(QStringLiteral("first.c"), QStringLiteral("/*1*/"));
    const QString question = QStringLiteral("The following documents are modified:\n\nsecond.c\nfirst.c\n\n"
                                            "Save all changes before closing?");
    {
        SCOPED_TRACE("Cancel");
        auto cancel = Answer(QDialogButtonBox::Cancel);
        EXPECT_FALSE(m_main->close());
        EXPECT_EQ(QStringList{question}, m_questions);
        EXPECT_TRUE(m_main->isVisible());
        // A cancelled close must not leave the window marked as closing, since it stays in use and
        // is closed again below.
        EXPECT_FALSE(m_main->IsClosing());
        EXPECT_EQ(m_original, Read(QStringLiteral("first.c")));
        EXPECT_TRUE(Source()->GetFile(Path(QStringLiteral("first.c"))).HasUnsavedChanges);
    }
    {
        SCOPED_TRACE("Yes, with a save that fails: as Cancel");
        // The limit must end with this block, because the last one saves the same documents and
        // expects them whole.
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.Valid());
        auto yes = Answer(QDialogButtonBox::Yes);
        // The failure is told in a box of its own, answered with the same
        // watcher: its Yes button does not exist, so it is closed below.
        m_questions.clear();
        ModalWatcher failures([this](QWidget *w) {
            auto *box = qobject_cast<CMessageBox *>(w);
            ASSERT_NE(nullptr, box);
            m_questions << box->labelMessage->text();
            // One callback serves two kinds of box: button() gives null where a box has no such
            // button, so the question is answered with Yes and the failure message with Ok.
            QPushButton *button = box->buttonBox->button(QDialogButtonBox::Yes);
            if (!button)
                button = box->buttonBox->button(QDialogButtonBox::Ok);
            ASSERT_NE(nullptr, button);
            button->click();
        });
        yes.reset();
        EXPECT_FALSE(m_main->close());
        EXPECT_TRUE(m_main->isVisible());
        // Fatal, because the next lines index the first two texts. More than two are allowed, as
        // further failures may be reported.
        ASSERT_GE(m_questions.size(), 2);
        EXPECT_EQ(question, m_questions[0]);
        EXPECT_TRUE(m_questions[1].contains(QStringLiteral("could not be saved"))) << m_questions[1].toStdString();
        EXPECT_TRUE(Source()->GetFile(Path(QStringLiteral("first.c"))).HasUnsavedChanges);
    }
    {
        SCOPED_TRACE("Yes");
        auto yes = Answer(QDialogButtonBox::Yes);
        // The project is not modified: the documents' question is the only one.
        EXPECT_TRUE(m_main->close());
        EXPECT_EQ(QStringList{question}, m_questions);
        EXPECT_EQ(QByteArray("/*1*/") + m_original, Read(QStringLiteral("first.c")));
        EXPECT_EQ(QByteArray("/*2*/") + m_original, Read(QStringLiteral("second.c")));
    }
}

TEST_F(UnsavedDocuments, ClosingTheMainWindowWithNoDropsTheEdits)
{
    CMainWindow::SetInteractive(true);
    Edit(QStringLiteral("first.c"), QStringLiteral("/*1*/"));
    auto no = Answer(QDialogButtonBox::No);
    EXPECT_TRUE(m_main->close());
    // Only first.c was opened and edited, and one question is expected for the whole close.
    EXPECT_EQ(1, int(m_questions.size()));
    EXPECT_EQ(m_original, Read(QStringLiteral("first.c")));
}

} // namespace
