// Editing and saving source documents: undo and redo, unsaved marks, line endings kept, atomic saves, close questions.
#include "EditorTestUtil.h"

#include "ui/code/SourceWindow.h"

#include "foundation/FileFinder.h"
#include "foundation/Format.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ModalWatcher.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/PopupMenu.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace EditorTest;
using TestSupport::ModalWatcher;

namespace {

// Answers every message box with the button.
std::unique_ptr<ModalWatcher> AnswerBoxes(QDialogButtonBox::StandardButton button, QStringList *texts = nullptr)
{
    // The watcher answers for as long as the returned pointer lives, so callers keep it in a
    // variable over the call that asks. The list behind texts must outlive it. The assertion
    // leaves only this callback, not the test.
    return std::make_unique<ModalWatcher>([button, texts](QWidget *w) {
        auto *box = qobject_cast<CMessageBox *>(w);
        ASSERT_NE(nullptr, box);
        if (texts)
            *texts << box->labelMessage->text();
        box->buttonBox->button(button)->click();
    });
}

// Each test gets its own directory with three source files and a shown, active window. Save
// failures and breakpoint moves are collected in lists through hooks of the window class, so that
// tests can check them.
class SourceWindowEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The line feed added at the end gives each file 60 lines and an empty row 60 behind them,
        // which the test of line count changes uses.
        for (const char *name : {"main.c", "main.h", "util.c"})
            Write(QString::fromLatin1(name), (Lines(60) + QStringLiteral("\n")).toUtf8());
        m_window = std::make_unique<CSourceWindow>();
        m_window->resize(800, 500);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        // Keyboard focus needs an active window. A failed assertion in SetUp keeps the test body
        // from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        // The hooks are static and hold a pointer to this fixture, so they must be taken back
        // before it is destroyed.
        CSourceWindow::SetSaveFailureNotice([this](const QString &message) { m_failures << message; });
        CSourceWindow::SetSrcBreakpointMover([this](const CSrcLoc &loc, int delta) { m_moves << QPoint(loc.Line, delta); });
    }
    void TearDown() override
    {
        // The window goes first, while the hooks it may call are still in place. The file finder
        // is one object for the whole process and is reset so that nothing of this directory
        // reaches the next test.
        m_window.reset();
        CSourceWindow::SetSaveFailureNotice(nullptr);
        CSourceWindow::SetSrcBreakpointMover(nullptr);
        CFileFinder::GetInstance()->Reset();
    }
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    void Write(const QString &name, const QByteArray &bytes)
    {
        // The name may contain a subdirectory, which is created when needed.
        QDir().mkpath(QFileInfo(Path(name)).path());
        QFile f(Path(name));
        // Opened without text mode, so the bytes reach the disk as given; the tests of line
        // endings depend on that. An existing file is cut to the new content.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read(const QString &name) const
    {
        QFile f(Path(name));
        // A file that cannot be opened reads as empty, so it fails any comparison with expected
        // content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    CSourceEditor *Editor() const { return m_window->GetTextEditor(); }
    void Open(const QString &name, QPoint cursor = QPoint(0, 0))
    {
        m_window->Open(Path(name));
        // A question answered before leaves the activation to come back later.
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        // Keys are sent to the canvas and the editor acts on its own cursor, so both are set on
        // every opening. For a document that was already open this also moves its cursor, to the
        // start by default.
        Editor()->GetCanvas()->setFocus();
        Editor()->SetCursorTextPos(cursor);
    }
    // A key press and release on the canvas, with the text it types.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
    {
        // sendEvent delivers at once and returns after the handling, so a test can check the
        // effect on the next line without running the event loop.
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(Editor()->GetCanvas(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(Editor()->GetCanvas(), &release);
    }
    void Type(const QString &text)
    {
        // Letters become the key of their capital: x is Key_A + 23, which is Key_X. Other
        // characters use their code as the key, which fits Qt's keys for printable ASCII. The case
        // is carried by the text alone, as no Shift is sent.
        for (QChar c : text)
            Key(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : int(c.unicode()), Qt::NoModifier, QString(c));
    }
    void Sequence(QKeySequence::StandardKey standard)
    {
        // A standard key can have several bindings and a binding several strokes; the first stroke
        // of the platform's primary binding is used.
        const QKeyCombination combo = QKeySequence(standard)[0];
        Key(combo.key(), combo.keyboardModifiers());
    }
    QString TabText(int index) const { return m_window->GetTabWidget()->tabText(index); }
    bool Unsaved(const QString &name) const { return m_window->GetFile(name).HasUnsavedChanges; }

    QTemporaryDir m_dir;
    std::unique_ptr<CSourceWindow> m_window;
    QStringList m_failures;
    QList<QPoint> m_moves;   // (line, delta) handed to the breakpoints
};

QString FileCommandOutput(const QString &path)
{
    QProcess file;
    file.start(QStringLiteral("file"), {QStringLiteral("-b"), path});
    // Empty when the tool cannot be started or takes longer than ten seconds. The caller must
    // treat that as a failure, since an empty answer would also pass a check that some words are
    // absent.
    if (!file.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(file.readAllStandardOutput()).trimmed();
}

} // namespace

TEST_F(SourceWindowEdit, TypingUndoAndRedoFollowTheUnsavedState)
{
    Open(QStringLiteral("main.c"));
    Type(QStringLiteral("xy"));
    EXPECT_TRUE(Editor()->Document().Text().startsWith(QStringLiteral("xyline 1\n")));
    EXPECT_EQ(QPoint(2, 0), Editor()->GetCursorTextPos());
    EXPECT_TRUE(Unsaved(QStringLiteral("main.c")));
    EXPECT_EQ(QStringLiteral("main.c*"), TabText(0));
    // The window knows the document by its name within the directory, while Open was given the
    // full path.
    EXPECT_EQ(QStringList{QStringLiteral("main.c")}, m_window->GetDocsWithUnsavedChangesFileNames());
    EXPECT_TRUE(m_window->GetDocText(QStringLiteral("main.c")).startsWith(QStringLiteral("xyline 1")));

    // Undoing every step of a never saved document leaves nothing unsaved.
    while (Editor()->GetEditBuffer()->document()->availableUndoSteps() > 0)
        Sequence(QKeySequence::Undo);
    EXPECT_TRUE(Editor()->Document().Text().startsWith(QStringLiteral("line 1\n")));
    EXPECT_FALSE(Unsaved(QStringLiteral("main.c")));
    EXPECT_EQ(QStringLiteral("main.c"), TabText(0));
    EXPECT_FALSE(m_window->HasDocumentWithUnsavedChanges());

    // One redo brings back both characters, so letters typed in a row form a single undo step.
    Sequence(QKeySequence::Redo);
    EXPECT_TRUE(Editor()->Document().Text().startsWith(QStringLiteral("xy")));
    EXPECT_TRUE(Unsaved(QStringLiteral("main.c")));

    // After a save, undoing back to the saved step count still differs from the file.
    ASSERT_TRUE(m_window->Save(QStringLiteral("main.c")));
    EXPECT_FALSE(Unsaved(QStringLiteral("main.c")));
    EXPECT_EQ(QStringLiteral("main.c"), TabText(0));
    EXPECT_TRUE(Read(QStringLiteral("main.c")).startsWith("xyline 1\n"));
    // Saving clears the unsaved mark but sets another: the document has been changed from the
    // editor since it was loaded. The two must not be mixed up.
    EXPECT_TRUE(m_window->HasModifiedDocument());
    Editor()->SetCursorTextPos(QPoint(0, 3));
    Type(QStringLiteral("z"));
    Sequence(QKeySequence::Undo);
    EXPECT_TRUE(Unsaved(QStringLiteral("main.c"))) << "edited since the save";
}

TEST_F(SourceWindowEdit, EditedTextSurvivesSwitchingAndClosingOtherDocuments)
{
    Open(QStringLiteral("main.c"));
    Type(QStringLiteral("a"));
    Open(QStringLiteral("main.h"));
    // Both files start with the same text, so an edit of main.c shown here by mistake would be
    // seen as a leading a.
    EXPECT_TRUE(Editor()->Document().Text().startsWith(QStringLiteral("line 1")));
    Type(QStringLiteral("b"));
    // Close asks nothing and drops the edit; the questions are in the NotifyUser methods.
    m_window->Close(Path(QStringLiteral("main.h")));
    EXPECT_FALSE(m_window->IsOpen(QStringLiteral("main.h")));
    // The active document closed; the other keeps its edit and shows it again.
    EXPECT_EQ(Path(QStringLiteral("main.c")), m_window->GetActiveFile().FilePath);
    EXPECT_TRUE(Editor()->Document().Text().startsWith(QStringLiteral("aline 1")));
    EXPECT_TRUE(Unsaved(QStringLiteral("main.c")));
    m_window->Open(Path(QStringLiteral("main.h")));
    EXPECT_TRUE(Editor()->Document().Text().startsWith(QStringLiteral("line 1"))) << "a closed document's edit is gone";
}

TEST_F(SourceWindowEdit, LineCountChangesReportEventsAndMoveBreakpoints)
{
    struct Case {
        const char *what;
        QPoint cursor;
        QPoint selectionEnd;   // (-1, -1): none
        int key;
        int type, row, count;
        QList<QPoint> moves;
    };
    const Case cases[] = {
        {"Enter on row 5", QPoint(0, 5), QPoint(-1, -1), Qt::Key_Return, EDIT_TYPE_LINES_INSERTED, 5, 1, {QPoint(6, 1)}},
        {"Backspace joining row 6 to row 5", QPoint(0, 6), QPoint(-1, -1), Qt::Key_Backspace, EDIT_TYPE_LINES_REMOVED, 6,
         -1, {QPoint(7, -1)}},
        {"a typed character", QPoint(2, 3), QPoint(-1, -1), Qt::Key_X, EDIT_TYPE_NONE, 0, 0, {}},
        // Three lines removed at the end: no line above them moves.
        {"Delete of the last lines", QPoint(7, 57), QPoint(0, 60), Qt::Key_Delete, EDIT_TYPE_LINES_REMOVED, 60, -3,
         {QPoint(61, -3)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // CloseAll drops the edits of the case before, so the file is read again from the disk,
        // where it is still unchanged.
        m_window->CloseAll();
        m_moves.clear();
        Open(QStringLiteral("main.c"), c.cursor);
        QList<EDIT_EVENT> events;
        // The handler writes to a list local to this round, so it is disconnected before the round
        // ends.
        const auto connection = QObject::connect(Editor(), &CSourceEditor::DocumentEdited,
                                                 [&events](const EDIT_EVENT &e) { events << e; });
        if (c.selectionEnd.x() >= 0) {
            // Shift+Down three times selects the three last line breaks.
            for (int i = c.cursor.y(); i < c.selectionEnd.y(); ++i)
                Key(Qt::Key_Down, Qt::ShiftModifier);
            // The last Down reaches the empty row 60. Shift+Home makes sure that the selection
            // ends at column 0.
            Key(Qt::Key_Home, Qt::ShiftModifier);
        }
        Key(c.key, Qt::NoModifier, c.key == Qt::Key_X ? QStringLiteral("x") : QString());
        QObject::disconnect(connection);
        // Typing a plain character also sends an event, with the type for no line change, so one
        // event is expected in each case.
        ASSERT_EQ(1, events.size());
        EXPECT_EQ(c.type, events[0].Type);
        // When lines are removed, the row is that of the end of the removed range before the edit.
        // From the end of row 57 to row 60 this is row 60, with a count of -3.
        EXPECT_EQ(c.row, events[0].Row);
        EXPECT_EQ(c.count, events[0].Count);
        // The order matters to the breakpoints, so the whole list is compared; for the typed
        // character it must be empty.
        EXPECT_EQ(c.moves, m_moves);
    }
}

namespace {

QAction *MenuEntry(const CPopupMenu &menu, const QString &text)
{
    // The text must match exactly. Without such an entry the result is null, which callers use to
    // tell a missing entry from a disabled one.
    for (QAction *a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

QStringList MenuTexts(const CPopupMenu &menu)
{
    QStringList texts;
    // The texts come in menu order. A separator would add an empty text, so comparing the list
    // also checks that there is none.
    for (QAction *a : menu.actions())
        texts << a->text();
    return texts;
}

} // namespace

// The editor's menu offers Cut and Paste only while the document may be
// edited, each enabled when it would do something.
TEST_F(SourceWindowEdit, CutAndPasteEntriesFollowTheEditState)
{
    struct Case {
        const char *name;
        int restriction;   // PREF_RESTRICT_SRC_EDIT: 2 never edits
        bool selected;
        const char *clipboard;
        QStringList entries;
        bool cut, paste;
    };
    const QStringList all{QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste")};
    const Case cases[] = {
        {"nothing selected, empty clipboard", 0, false, "", all, false, false},
        {"selection, text on the clipboard", 0, true, "x", all, true, true},
        {"nothing selected, text on the clipboard", 0, false, "x", all, false, true},
        {"editing restricted", 2, true, "x", {QStringLiteral("Copy")}, false, false},
    };
    Open(QStringLiteral("main.c"));
    // The last case has a selection and a text to paste, so only the restriction can be the cause:
    // the two entries are then left out, not just greyed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrefScope prefs;
        prefs.Set(PREF_RESTRICT_SRC_EDIT, c.restriction);
        QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        // The document stays open over all cases, so the selection of the case before has to go.
        Editor()->ClearSelection();
        if (c.selected)
            Editor()->SetSelection(QPoint(0, 1), 4);
        // The caller owns the menu. It is made anew in each case, after the preference, clipboard
        // and selection are set, because its entries are chosen from them.
        std::unique_ptr<CPopupMenu> menu(Editor()->CreateContextMenu(Editor()->GetCanvas()->rect().center()));
        EXPECT_EQ(c.entries, MenuTexts(*menu));
        // The entry is missing in the restricted case. The comparison of the texts above already
        // makes sure that it is missing there only.
        if (QAction *cut = MenuEntry(*menu, QStringLiteral("Cut"))) {
            EXPECT_EQ(c.cut, cut->isEnabled());
            EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+X")), cut->shortcut());
        }
        if (QAction *paste = MenuEntry(*menu, QStringLiteral("Paste"))) {
            EXPECT_EQ(c.paste, paste->isEnabled());
            EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+V")), paste->shortcut());
        }
    }
}

// Cut and Paste edit as typed keys do: the clipboard, the unsaved mark,
// line-count events that move breakpoints, and one undo step each.
TEST_F(SourceWindowEdit, CutAndPasteEditWithUndo)
{
    Open(QStringLiteral("main.c"));
    const QString original = Editor()->Document().Text();
    // This reads the document at each call, so it shows the text after the latest edit.
    const auto lines = [this] { return Editor()->Document().Text().split(QLatin1Char('\n')); };
    // Each command gets a fresh menu. Triggering a disabled action does nothing, so an entry
    // greyed by mistake shows up as a missing edit in the checks that follow.
    const auto run = [this](const char *entry) {
        std::unique_ptr<CPopupMenu> menu(Editor()->CreateContextMenu(Editor()->GetCanvas()->rect().center()));
        QAction *action = MenuEntry(*menu, QString::fromLatin1(entry));
        ASSERT_NE(nullptr, action);
        action->trigger();
    };

    Editor()->SetSelection(QPoint(0, 1), 4);
    run("Cut");
    EXPECT_EQ(QStringLiteral("line"), QApplication::clipboard()->text());
    EXPECT_EQ(QStringLiteral(" 2"), lines()[1]);
    EXPECT_TRUE(Editor()->GetSelection().IsEmpty());
    EXPECT_TRUE(Unsaved(QStringLiteral("main.c")));
    EXPECT_EQ(QStringLiteral("main.c*"), TabText(0));
    // One undo must be enough to bring back the text and, as the file was never saved, to clear
    // the unsaved mark.
    Sequence(QKeySequence::Undo);
    EXPECT_EQ(original, Editor()->Document().Text());
    EXPECT_FALSE(Unsaved(QStringLiteral("main.c")));

    // Two lines pasted above row 4: the lines below move down by two.
    QList<EDIT_EVENT> events;
    const auto connection =
        QObject::connect(Editor(), &CSourceEditor::DocumentEdited, [&events](const EDIT_EVENT &e) { events << e; });
    QApplication::clipboard()->setText(QStringLiteral("a\nb\n"));
    // A paste replaces a selection, so none may be left for this pure insertion.
    Editor()->ClearSelection();
    Editor()->SetCursorTextPos(QPoint(0, 4));
    m_moves.clear();
    run("Paste");
    ASSERT_EQ(1, events.size());
    EXPECT_EQ(EDIT_TYPE_LINES_INSERTED, events[0].Type);
    EXPECT_EQ(4, events[0].Row);
    EXPECT_EQ(2, events[0].Count);
    EXPECT_EQ(QList<QPoint>{QPoint(5, 2)}, m_moves);
    EXPECT_EQ((QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("line 5")}), lines().mid(4, 3));
    EXPECT_EQ(QPoint(0, 6), Editor()->GetCursorTextPos());
    Sequence(QKeySequence::Undo);
    EXPECT_EQ(original, Editor()->Document().Text());
    // The next paste would still be added to the list, which is no longer looked at.
    QObject::disconnect(connection);

    // A paste over a selection replaces it.
    QApplication::clipboard()->setText(QStringLiteral("X"));
    // The four characters of "line" are replaced by X, and the rest of the row follows unchanged.
    Editor()->SetSelection(QPoint(0, 0), 4);
    run("Paste");
    EXPECT_EQ(QStringLiteral("X 1"), lines()[0]);
    EXPECT_TRUE(m_window->GetDocText(QStringLiteral("main.c")).startsWith(QStringLiteral("X 1\n")));
}

// The editor works with plain lines, so saving has to put back what the file had: the line ends,
// the encoding and a byte order mark. Each case types one character at the start and compares
// every byte.
TEST_F(SourceWindowEdit, SavesKeepEachFilesLineEndingsAndEncoding)
{
    struct Case {
        const char *name;
        QByteArray before;
        // In latin1.c the byte e9 is not valid UTF-8 and must come back as that single byte. In
        // bom.c the x goes behind the three bytes of the mark, which stay first in the file.
        QByteArray after;   // after typing "x" at the start and saving
        const char *fileSays;      // in the output of file(1); null: no line terminator note
    };
    const Case cases[] = {
        {"crlf.c", "int a;\r\nint b;\r\n", "xint a;\r\nint b;\r\n", "with CRLF line terminators"},
        {"lf.c", "int a;\nint b;\n", "xint a;\nint b;\n", nullptr},
        {"cr.c", "int a;\rint b;\r", "xint a;\rint b;\r", "with CR line terminators"},
        {"latin1.c", "char e = '\xe9';\r\nint b;\r\n", "xchar e = '\xe9';\r\nint b;\r\n", "with CRLF line terminators"},
        {"bom.c", "\xef\xbb\xbfint a;\nint b;\n", "\xef\xbb\xbfxint a;\nint b;\n", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        Write(name, c.before);
        Open(name);
        Type(QStringLiteral("x"));
        ASSERT_TRUE(m_window->Save(name));
        // The bytes are compared first; file(1) then gives a second opinion that does not rest on
        // the expected values in the table.
        EXPECT_EQ(c.after, Read(name));
        const QString says = FileCommandOutput(Path(name));
        // Without this check the cases that expect no note would pass on an empty answer.
        ASSERT_FALSE(says.isEmpty()) << "file(1) gave no answer";
        if (c.fileSays)
            EXPECT_TRUE(says.contains(QLatin1String(c.fileSays))) << says.toStdString();
        else
            EXPECT_FALSE(says.contains(QLatin1String("line terminators"))) << says.toStdString();
        EXPECT_FALSE(Unsaved(name));
    }
    EXPECT_TRUE(m_failures.isEmpty());
}

TEST_F(SourceWindowEdit, MixedLineEndingsAskWhichToWrite)
{
    // All three formats, None and a cancelled question lead to a saved file. None and cancelling
    // both write line feeds.
    struct Case {
        const char *choice;   // null: the question is cancelled
        QByteArray after;
    };
    const Case cases[] = {
        {"Unix format (LF)", "xa\nb\nc\n"},
        {"Windows format (CR+LF)", "xa\r\nb\r\nc\r\n"},
        {"Mac format (CR)", "xa\rb\rc\r"},
        {"None", "xa\nb\nc\n"},
        // Cancelling does not cancel the save: the text goes out with line feeds.
        {nullptr, "xa\nb\nc\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice ? c.choice : "cancelled");
        m_window->CloseAll();
        Write(QStringLiteral("mixed.c"), "a\r\nb\nc\r\n");
        Open(QStringLiteral("mixed.c"));
        // Two lines end with CR+LF and one with LF, so no single format fits the file and the save
        // has to ask.
        ASSERT_EQ(EOL_FORMAT_NONE, m_window->GetActiveFile().EolFormat);
        Type(QStringLiteral("x"));
        QStringList offered;
        QString label;
        // The callback writes to the two variables above through references. They are declared
        // first, so they outlive the watcher.
        ModalWatcher watcher([&](QWidget *w) {
            auto *dialog = qobject_cast<CInputDialog *>(w);
            ASSERT_NE(nullptr, dialog);
            for (int i = 0; i < dialog->comboBox->count(); ++i)
                offered << dialog->comboBox->itemText(i);
            label = dialog->labelText->text();
            if (c.choice) {
                dialog->comboBox->setCurrentText(QString::fromLatin1(c.choice));
                dialog->OnAcceptButtonClicked();
            } else {
                dialog->OnRejectButtonClicked();
            }
        });
        // The save returns true in the cancelled case as well, as the file is written there too.
        ASSERT_TRUE(m_window->Save(QStringLiteral("mixed.c")));
        EXPECT_EQ(1, watcher.Seen());
        // The order is compared too; it is the same whichever entry is picked.
        EXPECT_EQ((QStringList{QStringLiteral("Windows format (CR+LF)"), QStringLiteral("Unix format (LF)"),
                               QStringLiteral("Mac format (CR)"), QStringLiteral("None")}),
                  offered);
        EXPECT_TRUE(label.startsWith(QStringLiteral("The document to be saved contains inconsistent line endings.")));
        EXPECT_EQ(c.after, Read(QStringLiteral("mixed.c")));
    }
}

TEST_F(SourceWindowEdit, AFailedSaveKeepsTheOldFileAndTheEditsAndSaysSo)
{
    // The old bytes are kept here for the comparison after the failed save.
    const QByteArray original = Read(QStringLiteral("main.c"));
    Open(QStringLiteral("main.c"));
    Type(QStringLiteral("x"));
    {
        // The file cannot grow past 16 bytes: the new text does not fit.
        TestSupport::FileSizeLimit limit(16);
        // The limit holds until the end of this block, so the checks after it run without one. If
        // it could not be set, the save would succeed and prove nothing.
        ASSERT_TRUE(limit.Valid());
        EXPECT_FALSE(m_window->Save(QStringLiteral("main.c")));
    }
    EXPECT_EQ(original, Read(QStringLiteral("main.c"))) << "the old file stays whole";
    // The message comes through the hook set in SetUp, exactly once per failed save.
    ASSERT_EQ(1, m_failures.size());
    EXPECT_TRUE(m_failures[0].contains(Path(QStringLiteral("main.c"))));
    // What failed and the system's reason, not Qt's "Writing canceled by application".
    EXPECT_TRUE(m_failures[0].contains(QLatin1String("could not be saved: File too large"))) << m_failures[0].toStdString();
    EXPECT_TRUE(Unsaved(QStringLiteral("main.c")));
    EXPECT_EQ(QStringLiteral("main.c*"), TabText(0));
    // The pattern also finds names that begin with main.c and have something added, as a leftover
    // temporary file beside it could.
    EXPECT_EQ(QStringList{QStringLiteral("main.c")}, QDir(m_dir.path()).entryList({QStringLiteral("main.c*")}, QDir::Files))
        << "no temporary file left behind";

    // Closing with Yes while the save fails keeps the document open: that is a cancel.
    {
        TestSupport::FileSizeLimit limit(16);
        auto yes = AnswerBoxes(QDialogButtonBox::Yes);
        // Had the document been closed here, the edit would be lost, as it is neither in the file
        // nor in the editor. Both ways of closing are therefore tried under the limit.
        EXPECT_EQ(ANSWER_CANCEL, m_window->NotifyUserClose(QStringLiteral("main.c")));
        EXPECT_EQ(ANSWER_CANCEL, m_window->NotifyUserCloseAll());
    }
    EXPECT_TRUE(m_window->IsOpen(QStringLiteral("main.c")));
    EXPECT_TRUE(Unsaved(QStringLiteral("main.c")));
}

TEST_F(SourceWindowEdit, CloseQuestionsAnswersAndResults)
{
    // Not open: 1 and no question.
    {
        auto never = AnswerBoxes(QDialogButtonBox::Yes);
        // The result 1 for a document that is not open differs from the 0 for one closed without a
        // question.
        EXPECT_EQ(1, m_window->NotifyUserClose(QStringLiteral("nothere.c")));
        EXPECT_EQ(0, never->Seen());
    }
    // Without changes: closed without a question.
    Open(QStringLiteral("util.c"));
    EXPECT_EQ(0, m_window->NotifyUserClose(QStringLiteral("util.c")));
    EXPECT_FALSE(m_window->IsOpen(QStringLiteral("util.c")));

    struct Case {
        QDialogButtonBox::StandardButton answer;
        int result;
        bool stillOpen;
        bool written;
    };
    // Cancel keeps the document and writes nothing, No closes and leaves the file alone, Yes
    // writes and then closes.
    const Case cases[] = {
        {QDialogButtonBox::Cancel, ANSWER_CANCEL, true, false},
        {QDialogButtonBox::No, ANSWER_NO, false, false},
        {QDialogButtonBox::Yes, ANSWER_YES, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        // After Cancel the document is still open with its edit. It has to go, or the next opening
        // would show that edit instead of the file written below.
        m_window->CloseAll();
        Write(QStringLiteral("util.c"), "int u;\n");
        Open(QStringLiteral("util.c"));
        Type(QStringLiteral("x"));
        QStringList texts;
        auto answer = AnswerBoxes(c.answer, &texts);
        EXPECT_EQ(c.result, m_window->NotifyUserClose(QStringLiteral("util.c")));
        // The list must hold exactly one text, so this also checks that the question comes only
        // once.
        EXPECT_EQ(QStringList{QStringLiteral("util.c is modified. Save changes?")}, texts);
        EXPECT_EQ(c.stillOpen, m_window->IsOpen(QStringLiteral("util.c")));
        EXPECT_EQ(c.written ? QByteArray("xint u;\n") : QByteArray("int u;\n"), Read(QStringLiteral("util.c")));
    }
}

TEST_F(SourceWindowEdit, CloseAllSavesEachDocumentsOwnText)
{
    Open(QStringLiteral("main.c"));
    Type(QStringLiteral("m"));
    Open(QStringLiteral("main.h"));
    Type(QStringLiteral("h"));
    // The unmodified util.c is now the active document. The two edited ones are in the background,
    // so their texts must come from the documents and not from what the editor shows.
    Open(QStringLiteral("util.c"));
    QStringList texts;
    {
        auto yes = AnswerBoxes(QDialogButtonBox::Yes, &texts);
        EXPECT_EQ(ANSWER_YES, m_window->NotifyUserCloseAll());
    }
    // One question covers all modified documents and names them; util.c has no changes and is not
    // listed.
    ASSERT_EQ(1, texts.size());
    EXPECT_EQ(QStringLiteral("The following documents are modified:\n\nmain.c\nmain.h\n\nSave all changes before closing?"),
              texts[0]);
    EXPECT_TRUE(Read(QStringLiteral("main.c")).startsWith("mline 1\n"));
    EXPECT_TRUE(Read(QStringLiteral("main.h")).startsWith("hline 1\n"));
    EXPECT_TRUE(Read(QStringLiteral("util.c")).startsWith("line 1\n"));
    EXPECT_TRUE(m_window->IsEmpty());
    // The saved-from-editor marks outlive the documents until they are reset.
    EXPECT_TRUE(m_window->HasModifiedDocument());
    m_window->ResetFileSaveStates();
    EXPECT_FALSE(m_window->HasModifiedDocument());
}

TEST_F(SourceWindowEdit, CloseAllButThisAsksOnlyAboutTheOthers)
{
    Open(QStringLiteral("main.c"));
    Open(QStringLiteral("main.h"));
    Type(QStringLiteral("h"));   // only the active document is modified
    {
        auto never = AnswerBoxes(QDialogButtonBox::Cancel);
        // main.c closes without a question. The edit in main.h does not matter, since that
        // document stays open.
        EXPECT_EQ(0, m_window->NotifyUserCloseAllButThis());
        EXPECT_EQ(0, never->Seen());
    }
    EXPECT_EQ(1, m_window->GetTabWidget()->count());
    EXPECT_TRUE(Unsaved(QStringLiteral("main.h")));

    Open(QStringLiteral("main.c"));
    Type(QStringLiteral("c"));
    // Now both documents have edits and main.h is active, so main.c is the one to ask about.
    m_window->SetCurrentTab(m_window->GetTabNumber(QStringLiteral("main.h")));
    QStringList texts;
    {
        auto cancel = AnswerBoxes(QDialogButtonBox::Cancel, &texts);
        EXPECT_EQ(ANSWER_CANCEL, m_window->NotifyUserCloseAllButThis());
    }
    EXPECT_EQ(2, m_window->GetTabWidget()->count()) << "Cancel closes nothing";
    ASSERT_EQ(1, texts.size());
    // The active document has unsaved changes too, but it is not going to be closed and must not
    // be named.
    EXPECT_FALSE(texts[0].contains(QStringLiteral("main.h"))) << texts[0].toStdString();
}

// A program reload saves the window's state, clears it and restores it: an
// edited document must come through with its edits.
TEST_F(SourceWindowEdit, AReloadKeepsEditedDocumentsAndTheirEdits)
{
    Open(QStringLiteral("main.c"));
    Open(QStringLiteral("main.h"));
    Type(QStringLiteral("h"));
    // The order is fixed: the state has to be saved while both documents are still open, as Clear
    // closes main.c and RestoreState brings it back from what was saved.
    m_window->SaveState();
    m_window->Clear();
    EXPECT_EQ(1, m_window->GetTabWidget()->count()) << "only the unedited document closed";
    m_window->RestoreState();
    EXPECT_TRUE(m_window->IsOpen(QStringLiteral("main.c")));
    ASSERT_TRUE(m_window->IsOpen(QStringLiteral("main.h")));
    EXPECT_TRUE(Unsaved(QStringLiteral("main.h")));
    EXPECT_TRUE(m_window->GetDocText(QStringLiteral("main.h")).startsWith(QStringLiteral("hline 1")));
    // Opening main.c again must not take the place of the document that was active before.
    EXPECT_EQ(Path(QStringLiteral("main.h")), m_window->GetActiveFile().FilePath);
}
