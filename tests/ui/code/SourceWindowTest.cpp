// The source window's documents: opening in front and behind, switching, closing, identity, missing files, re-resolving.
#include "EditorTestUtil.h"

#include "ui/code/SourceWindow.h"

#include "foundation/FileFinder.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace EditorTest;

namespace {

// Drives a real source window over files in a temporary folder and checks its tabs, its records of
// open files and the one editor the tabs share. SetUp writes fresh files and shows the window
// before a test runs; TearDown destroys the window and then resets the file finder, which is a
// process-wide object. Tests act through Open, Close, SetCurrentTab or Invalidate and read the
// outcome from the tab widget, the active file record and Editor(). A new tab goes in at position
// 0, and the expected tab numbers depend on that.
class SourceWindowDocs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char *name : {"a/util.c", "b/util.c", "main.c", "main.h", "crlf.c"})
            Write(QString::fromLatin1(name), Lines(60) + QStringLiteral("\n"));
        // Opening with WriteOnly truncates, so this replaces the 60 lines the loop gave crlf.c.
        // Write opens without the Text flag, so the carriage returns reach the disk as they stand.
        Write(QStringLiteral("crlf.c"), QStringLiteral("int a; /* x */\r\nint b;\r\n"));
        m_window = std::make_unique<CSourceWindow>();
        m_window->resize(800, 500);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override
    {
        m_window.reset();
        // The finder is shared by all tests in the process, so a path substitute added by one test
        // must not reach the next.
        CFileFinder::GetInstance()->Reset();
    }
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    void Write(const QString &name, const QString &text)
    {
        QDir().mkpath(QFileInfo(Path(name)).path());
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QStringList TabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < m_window->GetTabWidget()->count(); ++i)
            texts << m_window->GetTabWidget()->tabText(i);
        return texts;
    }
    CSourceEditor *Editor() const { return m_window->GetTextEditor(); }

    QTemporaryDir m_dir;
    std::unique_ptr<CSourceWindow> m_window;
};

} // namespace

// Three opens give tabs in reverse order, while GetFilePaths keeps the order of opening, so a tab
// number must not be used as an index into the file list.
TEST_F(SourceWindowDocs, NewTabsOpenInFront)
{
    QSignalSpy changed(m_window.get(), &CWindow::ContentChanged);
    EXPECT_TRUE(m_window->IsEmpty());
    m_window->Open(Path(QStringLiteral("main.c")));
    m_window->Open(Path(QStringLiteral("main.h")));
    m_window->Open(Path(QStringLiteral("crlf.c")));
    EXPECT_EQ((QStringList{QStringLiteral("crlf.c"), QStringLiteral("main.h"), QStringLiteral("main.c")}), TabTexts());
    EXPECT_EQ(3, changed.count());
    EXPECT_EQ(0, m_window->GetTabWidget()->currentIndex());
    EXPECT_EQ(Path(QStringLiteral("crlf.c")), m_window->GetActiveFile().FilePath);
    EXPECT_EQ(Path(QStringLiteral("crlf.c")), Editor()->GetPath());
    EXPECT_EQ(QStringLiteral("int a; /* x */\nint b;\n"), Editor()->Document().Text()) << "line feeds only";
    // The loaded text has lost its carriage returns, so the record is where the file's own line
    // ending is remembered.
    EXPECT_EQ(EOL_FORMAT_WIN, m_window->GetActiveFile().EolFormat);
    EXPECT_EQ(Path(QStringLiteral("crlf.c")), m_window->GetTabWidget()->tabToolTip(0));
    EXPECT_EQ(3u, m_window->GetFileCount());
    EXPECT_EQ((QStringList{Path(QStringLiteral("main.c")), Path(QStringLiteral("main.h")), Path(QStringLiteral("crlf.c"))}),
              m_window->GetFilePaths());
}

TEST_F(SourceWindowDocs, SwitchingKeepsEachDocumentsPlace)
{
    m_window->Open(Path(QStringLiteral("main.c")));
    // QScrollBar clamps setValue to its range, so the bars are updated for the new document before
    // 20 is set.
    Editor()->UpdateScrollBars();
    Editor()->GetVScrollBar()->setValue(20);
    Editor()->SetCursorTextPos(QPoint(3, 25));
    m_window->Open(Path(QStringLiteral("main.h")), false, 7, QPoint(2, 9));
    EXPECT_EQ(7, Editor()->GetVScrollBar()->value()) << "the slider argument of a new document";
    EXPECT_EQ(QPoint(2, 9), Editor()->GetCursorTextPos());
    // Opening an open file again only switches; its arguments are ignored.
    m_window->Open(Path(QStringLiteral("main.c")), false, 1, QPoint(1, 1));
    EXPECT_EQ(20, Editor()->GetVScrollBar()->value());
    EXPECT_EQ(QPoint(3, 25), Editor()->GetCursorTextPos());
    EXPECT_EQ(Path(QStringLiteral("main.c")), m_window->GetActiveFile().FilePath);

    m_window->SetCurrentTab(0);
    EXPECT_EQ(QPoint(2, 9), Editor()->GetCursorTextPos());
    // Show Next Document wraps from the last tab to the first.
    m_window->GetTabWidget()->setCurrentIndex(1);
    QAction *next = m_window->findChild<QAction *>(QStringLiteral("actionSrcShowNextDocument"));
    ASSERT_TRUE(next);
    next->trigger();
    EXPECT_EQ(0, m_window->GetTabWidget()->currentIndex());
}

// A background open loads a record and its text without a tab: IsOpen is false while GetDocText
// and GetFileCount know the file. A later open in front adds the tab to that record, so the cursor
// is (1, 5) from the first call and not (7, 7) from the last.
TEST_F(SourceWindowDocs, BackgroundDocumentsHaveTextButNoTab)
{
    QSignalSpy changed(m_window.get(), &CWindow::ContentChanged);
    m_window->Open(Path(QStringLiteral("main.h")), true, 5, QPoint(1, 5));
    EXPECT_EQ(0, m_window->GetTabWidget()->count());
    EXPECT_EQ(1, changed.count());
    EXPECT_FALSE(m_window->IsOpen(Path(QStringLiteral("main.h"))));
    EXPECT_TRUE(m_window->GetDocText(Path(QStringLiteral("main.h"))).startsWith(QStringLiteral("line 1\nline 2\n")));
    m_window->Open(Path(QStringLiteral("main.h")), true);
    EXPECT_EQ(1u, m_window->GetFileCount()) << "a second background open does nothing";
    m_window->Open(Path(QStringLiteral("main.h")), false, 9, QPoint(7, 7));
    EXPECT_EQ(1, m_window->GetTabWidget()->count());
    EXPECT_EQ(QPoint(1, 5), Editor()->GetCursorTextPos()) << "the record of the first opening holds";
}

TEST_F(SourceWindowDocs, FilesOfOneNameInTwoFoldersStayTwoDocuments)
{
    const QString a = Path(QStringLiteral("a/util.c"));
    const QString b = Path(QStringLiteral("b/util.c"));
    // SetUp gave both files the same 60 lines; different text here lets the editor's content show
    // which of them is loaded.
    Write(QStringLiteral("b/util.c"), QStringLiteral("the other util.c\n"));
    m_window->Open(a);
    m_window->Open(b);
    ASSERT_EQ(2, m_window->GetTabWidget()->count());
    EXPECT_EQ(b, m_window->GetActiveFile().FilePath);
    EXPECT_EQ(QStringLiteral("the other util.c\n"), Editor()->Document().Text());
    EXPECT_EQ(1, m_window->GetTabNumber(a));
    EXPECT_EQ(0, m_window->GetTabNumber(b));
    // Both tabs match the bare name, and the answer is tab 0, where b stands.
    EXPECT_EQ(0, m_window->GetTabNumber(QStringLiteral("UTIL.C"))) << "a bare name, any letter case";
    EXPECT_EQ(0, m_window->GetTabNumber(m_dir.path() + QStringLiteral("/b/../b/util.c"))) << "the same file by another path";

    m_window->Close(a);
    EXPECT_EQ((QStringList{QStringLiteral("util.c")}), TabTexts());
    EXPECT_EQ(b, m_window->GetActiveFile().FilePath) << "the path closes its own document, not the first of the name";
    EXPECT_TRUE(m_window->GetFile(a).IsEmpty());
}

TEST_F(SourceWindowDocs, ClosingTabs)
{
    for (const char *name : {"main.c", "main.h", "crlf.c", "a/util.c"})
        m_window->Open(Path(QString::fromLatin1(name)));
    // Opening main.c, main.h, crlf.c and util.c in that order leaves the tabs as util.c 0, crlf.c
    // 1, main.h 2, main.c 3.
    m_window->SetCurrentTab(2);   // main.h
    m_window->CloseAllButThis();
    EXPECT_EQ((QStringList{QStringLiteral("main.h")}), TabTexts());
    EXPECT_EQ(1u, m_window->GetFileCount());

    m_window->Open(Path(QStringLiteral("main.c")));
    // Qt signals are public functions, so the test can emit the request the close button would
    // send. main.c was opened last, so it is tab 0.
    emit m_window->GetTabWidget()->tabCloseRequested(0);
    EXPECT_EQ((QStringList{QStringLiteral("main.h")}), TabTexts()) << "the close button closes its tab";
    EXPECT_EQ(Path(QStringLiteral("main.h")), m_window->GetActiveFile().FilePath);

    QSignalSpy changed(m_window.get(), &CWindow::ContentChanged);
    m_window->Close(QStringLiteral("MAIN.H"));
    EXPECT_TRUE(m_window->IsEmpty());
    EXPECT_TRUE(m_window->GetActiveFile().IsEmpty());
    EXPECT_EQ(0, Editor()->GetRowCount());
    EXPECT_GE(changed.count(), 1);
    m_window->Close(QStringLiteral("none.c"));   // nothing to close, nothing happens
}

TEST_F(SourceWindowDocs, AMissingFileSaysSoAndIsFoundAfterThePathsChange)
{
    const QString missing = QStringLiteral("/nonexistent/firmware/src/moved.c");
    m_window->Open(missing);
    ASSERT_EQ(1, m_window->GetTabWidget()->count());
    const SRC_FILE_INFO &record = m_window->GetActiveFile();
    EXPECT_FALSE(record.FileExists);
    EXPECT_FALSE(record.TextLoaded);
    EXPECT_EQ(QStringLiteral("File not found:\n\n") + missing
                  + QStringLiteral("\n\nPlease use the source files window to locate the file manually"),
              Editor()->Document().Text());
    EXPECT_FALSE(Editor()->IsSyntaxColoring());
    EXPECT_TRUE(Editor()->GetPath().isEmpty()) << "the notice is no document";
    m_window->SelectText(2, 0, 4);
    EXPECT_TRUE(Editor()->GetSelection().IsEmpty()) << "no selecting in a missing file";

    // A path substitute finds the file: Invalidate opens it in its place.
    Write(QStringLiteral("src/moved.c"), QStringLiteral("int moved;\n"));
    // main.c goes in front, so the missing file moves to tab 1. The first tab then tells whether
    // Invalidate reopened it: reopening brings it back to 0.
    m_window->Open(Path(QStringLiteral("main.c")));
    m_window->Invalidate();
    EXPECT_EQ(QStringLiteral("main.c"), TabTexts().first()) << "still missing: nothing changes";
    // The substitute turns /nonexistent/firmware/src/moved.c into src/moved.c under the temporary
    // folder, the file written above.
    CFileFinder::GetInstance()->AddPathSubstitute(QStringLiteral("/nonexistent/firmware"), m_dir.path());
    m_window->Invalidate();
    EXPECT_EQ(QStringLiteral("moved.c"), TabTexts().first());
    EXPECT_EQ(QStringLiteral("int moved;\n"), Editor()->Document().Text());
    EXPECT_TRUE(Editor()->IsSyntaxColoring());
    EXPECT_EQ(2u, m_window->GetFileCount());
    EXPECT_EQ(Path(QStringLiteral("main.c")), m_window->GetFile(QStringLiteral("main.c")).FilePath)
        << "documents whose files existed stay";
}

TEST_F(SourceWindowDocs, SelectingTextAndTheStatusText)
{
    m_window->Open(Path(QStringLiteral("main.c")));
    m_window->SelectText(12, 2, 4, true);
    EXPECT_EQ(QStringLiteral("ne 1"), Editor()->GetSelectedText());
    EXPECT_EQ(QStringLiteral("Ln 12  Ch 7"), m_window->GetStatusText());
    const int top = Editor()->GetVScrollBar()->value();
    EXPECT_LE(top, 11);
    EXPECT_GT(top + Editor()->GetVisibleRowCount(), 11) << "the line is in view";
    // Sixty lines and a final line feed make 61 rows, so 63 lies past the end and 0 before the
    // first line.
    for (int line : {0, 63}) {
        SCOPED_TRACE(line);
        m_window->SelectText(line, 3, 2);
        EXPECT_EQ(QPoint(0, 0), Editor()->GetSelection().Start) << "line 0 or past the rows selects at (0, 0)";
    }
    Editor()->RemoveCursor();
    EXPECT_EQ(QStringLiteral("Ln 0  Ch 0"), m_window->GetStatusText());
    EXPECT_EQ(QStringLiteral("Ln 0  Ch 0"), CSourceWindow::GetCursorInfoStr(nullptr, CURSOR_INFO()));
}

TEST_F(SourceWindowDocs, LinesBelowExpandedLinesAreFoundByTheirRows)
{
    FakeProgram program({{10, {0x100, 0x102, 0x104, 0x106}}});
    m_window->Open(Path(QStringLiteral("main.c")));
    Editor()->RequestLineExpansion(CSrcLoc(7, 10, 0));
    ASSERT_EQ(65, Editor()->GetRowCount());
    EXPECT_EQ(33, m_window->GetEditorRowOfDocLine(30));
    Editor()->GetVScrollBar()->setValue(0);
    m_window->EnsureDocLineVisible(30, false);
    const int top = Editor()->GetVScrollBar()->value();
    EXPECT_LE(top, 33);
    EXPECT_GT(top + Editor()->GetVisibleRowCount(), 33);
    // The status text of an instruction row names its source line.
    Editor()->SetCursorTextPos(QPoint(0, 11));
    EXPECT_EQ(QStringLiteral("Ln 10  Ch 1"), m_window->GetStatusText());
}

// The side bar asks the line information two or three times per row shown
// (the row's address, whether the line has code of its own, its breakpoint's
// addresses, the counters' range): all of it in one batch, so that the program
// database is waited for once. The marks are the lines with code.
TEST_F(SourceWindowDocs, TheSideBarAsksAboutItsRowsInOneBatch)
{
    FakeProgram program({{3, {0x100, 0x102}}, {5, {0x200}}});
    m_window->Open(Path(QStringLiteral("main.c")));
    Editor()->GetVScrollBar()->setValue(0);
    // Opening and scrolling may already have asked for line information, so the counters start
    // again at zero just before the measured call.
    program.AskedInBatch = program.AskedOutsideBatch = program.Batches = 0;
    m_window->UpdateSidebar();
    EXPECT_EQ(0, program.AskedOutsideBatch);
    EXPECT_GT(program.AskedInBatch, 0);
    EXPECT_EQ(1, program.Batches);
    const QMap<int, int> markers = m_window->GetSideBar()->GetMarkers();
    EXPECT_EQ(SIDEBAR_MARKER_CODE, markers.value(2, SIDEBAR_MARKER_NONE)) << "line 3";
    EXPECT_EQ(SIDEBAR_MARKER_NONE, markers.value(3, SIDEBAR_MARKER_NONE)) << "line 4 has no code";
    EXPECT_EQ(SIDEBAR_MARKER_CODE, markers.value(4, SIDEBAR_MARKER_NONE)) << "line 5";
}

// The seven characters of the comment in crlf.c come back as seven spaces, so columns in this text
// match those in the shown text. A document opened in the background is enough for it.
TEST_F(SourceWindowDocs, OtherWindowsReadTheCommentFreeText)
{
    FakeProgram program({});
    m_window->Open(Path(QStringLiteral("crlf.c")), true);
    const QString text = m_window->GetFilePlainText(Path(QStringLiteral("crlf.c")));
    EXPECT_EQ(QStringLiteral("int a; ") + QString(7, QLatin1Char(' ')) + QStringLiteral("\nint b;\n"), text);
    EXPECT_EQ(QString(), m_window->GetFilePlainText(SourceCodeInfo::NO_FILE));
}
