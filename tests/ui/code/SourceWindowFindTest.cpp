// Find Next, Find Previous and Find Next Under Cursor from the source window, through the find dialog's search.
#include "ui/code/FindReplaceDialog.h"
#include "ui/code/SourceWindow.h"

#include "foundation/FileFinder.h"
#include "foundation/SettingsStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two tabs before the matches of line 2: the editor's display columns and
// the dialog's character columns differ there.
const char *const kA = "int alpha;\n\t\tint beta; alpha = alpha;\n/* alpha */\n";
const char *const kB = "void f(void) { alpha(); }\n";

class SourceWindowFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSettingsStore::Clear();
        ASSERT_TRUE(m_dir.isValid());
        m_a = Write(QStringLiteral("a.c"), kA);
        m_b = Write(QStringLiteral("b.c"), kB);
        m_window = std::make_unique<CSourceWindow>();
        m_window->resize(800, 500);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_dialog = std::make_unique<CFindReplaceDialog>();
        ASSERT_EQ(m_dialog.get(), CFindReplaceDialog::GetInstance()) << "the source window's actions use this one";
        m_window->Open(m_b);
        m_window->Open(m_a);
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        Editor()->GetCanvas()->setFocus();
        Editor()->SetCursorTextPos(QPoint(0, 0));
    }
    void TearDown() override
    {
        m_dialog.reset();
        m_window.reset();
        CFileFinder::GetInstance()->Reset();
    }
    QString Write(const QString &name, const char *text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    CSourceEditor *Editor() const { return m_window->GetTextEditor(); }
    void Trigger(const char *action) const
    {
        QAction *a = m_window->findChild<QAction *>(QLatin1String(action));
        ASSERT_NE(nullptr, a) << action;
        a->trigger();
    }
    // Where the selection shows a match: the document, the 1-based line, the
    // selected text and the character column of its start in the line.
    struct Shown {
        QString file;
        int line = 0;
        QString text;
        int column = -1;
    };
    Shown Selection() const
    {
        Shown s;
        s.file = m_window->GetActiveFile().FilePath;
        s.text = Editor()->GetSelectedText();
        QPoint first, end;
        Editor()->GetSelection().GetNormalized(&first, &end);
        if (first.y() < 0)
            return s;
        s.line = Editor()->GetLine(first.y()).Line;
        const QString line = Editor()->Document().RowText(first.y()).toString();
        const int tab = Editor()->Document().TabWidth();
        for (int i = 0, col = 0; i <= line.size(); ++i) {
            if (col == first.x()) {
                s.column = i;
                break;
            }
            if (i < line.size())
                col = line[i] == QLatin1Char('\t') ? (col / tab + 1) * tab : col + 1;
        }
        return s;
    }

    QTemporaryDir m_dir;
    QString m_a, m_b;
    std::unique_ptr<CSourceWindow> m_window;
    std::unique_ptr<CFindReplaceDialog> m_dialog;
};

struct Step {
    const char *name;
    const char *action;   // the source window's action triggered
    int line, column;     // of the match then selected in a.c
};

} // namespace

// The dialog's text and options, in the current document: F3 walks the
// matches in order and wraps, Shift+F3 walks back from the selection's start
// (not from its end, which would find the selected match again), and a tab
// before the cursor does not throw the start column off.
TEST_F(SourceWindowFind, NextAndPreviousWalkTheActiveDocument)
{
    m_dialog->SetFindWhatText(QStringLiteral("alpha"));
    m_dialog->SetLookIn(CFindReplaceDialog::LOOK_IN_CURRENT_DOCUMENT);
    const Step kSteps[] = {
        {"first match", "actionSrcFindNext", 1, 4},
        {"after two tabs", "actionSrcFindNext", 2, 12},
        {"second on the same line", "actionSrcFindNext", 2, 20},
        {"in the comment", "actionSrcFindNext", 3, 3},
        {"wraps to the start", "actionSrcFindNext", 1, 4},
        {"previous wraps to the end", "actionSrcFindPrev", 3, 3},
        {"previous on the line with tabs", "actionSrcFindPrev", 2, 20},
        {"previous again", "actionSrcFindPrev", 2, 12},
    };
    for (const Step &s : kSteps) {
        SCOPED_TRACE(s.name);
        Trigger(s.action);
        const Shown shown = Selection();
        EXPECT_EQ(m_a, shown.file);
        EXPECT_EQ(QStringLiteral("alpha"), shown.text);
        EXPECT_EQ(s.line, shown.line);
        EXPECT_EQ(s.column, shown.column);
    }
    EXPECT_FALSE(m_dialog->IsBackward()) << "Find Previous restores the dialog's direction";
    EXPECT_EQ(QStringLiteral("alpha"), m_dialog->GetFindWhatText());
}

// The keys reach the same actions while the dialog is closed, with the
// dialog's options: Match Case keeps "Alpha" from matching.
TEST_F(SourceWindowFind, KeysUseTheDialogsTextAndOptions)
{
    ASSERT_FALSE(m_dialog->isVisible());
    m_dialog->SetFindWhatText(QStringLiteral("ALPHA"));
    QTest::keyClick(Editor()->GetCanvas(), Qt::Key_F3);
    EXPECT_EQ(1, Selection().line);
    EXPECT_EQ(4, Selection().column);
    QTest::keyClick(Editor()->GetCanvas(), Qt::Key_F3);
    EXPECT_EQ(2, Selection().line);
    QTest::keyClick(Editor()->GetCanvas(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(1, Selection().line);

    FIND_OPTIONS matchCase;
    matchCase.MatchCase = true;
    m_dialog->SetOptions(matchCase);
    Editor()->ClearSelection();
    Editor()->SetCursorTextPos(QPoint(0, 0));
    QTest::keyClick(Editor()->GetCanvas(), Qt::Key_F3);
    EXPECT_TRUE(Selection().text.isEmpty()) << "no ALPHA with Match Case";
}

// Under the cursor: the word becomes the dialog's text and enters its
// history; with all open documents the search goes on into the next one.
TEST_F(SourceWindowFind, UnderCursorTakesTheWordAndFollowsTheScope)
{
    m_dialog->SetFindWhatText(QStringLiteral("int"));
    m_dialog->SetOpenDocuments(m_window->GetFilePaths());
    m_dialog->SetLookIn(CFindReplaceDialog::LOOK_IN_OPEN_DOCUMENTS);
    Editor()->SetCursorTextPos(QPoint(4, 2));   // inside "alpha" of the comment
    Trigger("actionSrcFindNextUnderCursor");
    EXPECT_EQ(QStringLiteral("alpha"), m_dialog->GetFindWhatText());
    EXPECT_TRUE(m_dialog->GetSearchedTexts().contains(QStringLiteral("alpha")));
    // The search starts at the cursor, after the word's start: the next
    // "alpha" lies in the other open document.
    Shown shown = Selection();
    EXPECT_EQ(m_b, shown.file);
    EXPECT_EQ(1, shown.line);
    EXPECT_EQ(15, shown.column);
    // From there Find Next goes on in list order, into a.c from its start.
    Trigger("actionSrcFindNext");
    shown = Selection();
    EXPECT_EQ(m_a, shown.file);
    EXPECT_EQ(1, shown.line);
    EXPECT_EQ(4, shown.column);
}
