// A source file edited in the program and changed by another program meanwhile: Ctrl+S asks (overwrite, reload, cancel), answered by keys; a project function that saves keeps both.
#include "ShippedProject.h"

#include "foundation/FileHelpers.h"
#include "tests/support/QtPrinters.h"
#include "ui/dialogs/MessageBox.h"

#include <QAbstractButton>
#include <QDir>

namespace {

using namespace TestSupport;

constexpr char kSaveFunction[] = "\nvoid SaveTheEdits (void) {\n  File.SaveAll ();\n}\n";

class SourceChangedOnDisk : public ShippedProject {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        // The user's project saves the documents from a function of its own.
        OpenProject(QStringLiteral("demo.vdebug"), [](const QString &copy) {
            QFile project(copy);
            ASSERT_TRUE(project.open(QIODevice::Append));
            project.write(kSaveFunction);
        });
        ASSERT_FALSE(HasFatalFailure());
        m_copy = m_projectDir.filePath(QStringLiteral("edited.c"));
        ASSERT_TRUE(QFile::copy(Demo(), m_copy));
        m_original = ReadFileBytes(m_copy);
        ModalWatcher files([&](QWidget *w) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w))
                TypeIntoFileDialog(dialog, m_copy);
        });
        Press(Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(PumpUntil([&] { return m_source->GetActiveFile().FilePath == m_copy; }, kSessionWaitMs));
        Reactivate();
    }
    // Typed at the start of the document, as a user types.
    void TypeAtStart(const QString &text)
    {
        ClickText(1, 0);
        Press(Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
        ASSERT_TRUE(m_source->GetFile(m_copy).HasUnsavedChanges);
    }
    // Another editor writes the file in place.
    void ChangeOutside(const QByteArray &bytes)
    {
        QFile file(m_copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(bytes.size(), file.write(bytes));
    }
    // Ctrl+S; the question that comes up is answered by the keys; its text,
    // empty when none came.
    QString SaveAnswering(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QString asked;
        ModalWatcher answer([&](QWidget *w) {
            auto *box = qobject_cast<CMessageBox *>(w);
            ASSERT_NE(nullptr, box) << w->metaObject()->className();
            asked = box->labelMessage->text();
            QTest::keyClick(box, Qt::Key(key), mods);
        });
        Press(Qt::Key_S, Qt::ControlModifier);
        (void)PumpUntil([] { return false; }, 200);
        Reactivate();
        return asked;
    }
    QString EditorText() const { return m_source->GetTextEditor()->GetEditedText(m_copy); }

    QString m_copy;
    QByteArray m_original;
};

// Escape keeps both sides as they are; Alt+O overwrites the other editor's
// change; Alt+R drops the edits and shows the file; a file nobody else
// changed is saved without a question.
TEST_F(SourceChangedOnDisk, CtrlSAsksAndTheKeysAnswer)
{
    TypeAtStart(QStringLiteral("/* ours */"));
    const QByteArray theirs = "/* theirs */\n" + m_original;
    ChangeOutside(theirs);

    const QString asked = SaveAnswering(Qt::Key_Escape);
    EXPECT_TRUE(asked.contains(QStringLiteral("edited.c was changed on disk"))) << asked.toStdString();
    EXPECT_EQ(theirs, ReadFileBytes(m_copy)) << "cancelled: the other editor's change stays";
    EXPECT_TRUE(m_source->GetFile(m_copy).HasUnsavedChanges) << "and the edits stay in the editor";

    EXPECT_FALSE(SaveAnswering(Qt::Key_O, Qt::AltModifier).isEmpty());
    EXPECT_EQ("/* ours */" + m_original, ReadFileBytes(m_copy)) << "overwritten with the edits";
    EXPECT_FALSE(m_source->GetFile(m_copy).HasUnsavedChanges);

    TypeAtStart(QStringLiteral("/* again */"));
    const QByteArray later = "/* theirs, later */\n" + m_original;
    ChangeOutside(later);
    EXPECT_FALSE(SaveAnswering(Qt::Key_R, Qt::AltModifier).isEmpty());
    EXPECT_EQ(later, ReadFileBytes(m_copy)) << "reloaded: the file is not written";
    EXPECT_FALSE(m_source->GetFile(m_copy).HasUnsavedChanges);
    EXPECT_TRUE(m_source->GetFile(m_copy).PlainText.startsWith(QStringLiteral("/* theirs, later */")))
        << m_source->GetFile(m_copy).PlainText.left(60).toStdString();
    EXPECT_EQ(QString(), EditorText()) << "the edits are gone with their buffer";

    TypeAtStart(QStringLiteral("/* mine alone */"));
    EXPECT_EQ(QString(), SaveAnswering(Qt::Key_Escape)) << "nobody else changed the file: no question";
    EXPECT_EQ("/* mine alone */" + later, ReadFileBytes(m_copy));
}

// A project function saves while the file was changed outside: nobody can
// answer, so both are kept. The file stays as the other editor left it, the
// edits go beside it under a name that says so, the console tells where,
// and the document keeps its edits.
TEST_F(SourceChangedOnDisk, AProjectFunctionThatSavesKeepsBoth)
{
    TypeAtStart(QStringLiteral("/* ours */"));
    const QByteArray theirs = "/* theirs */\n" + m_original;
    ChangeOutside(theirs);
    ModalWatcher none([](QWidget *w) { ADD_FAILURE() << "asked: " << w->metaObject()->className(); });
    TypeConsoleCommand(QStringLiteral("Script.Exec (\"SaveTheEdits\")"));
    const QString aside = m_projectDir.filePath(QStringLiteral("edited.tavix-edit.c"));
    ASSERT_TRUE(PumpUntil([&] { return QFileInfo::exists(aside); }, kSessionWaitMs));
    EXPECT_EQ(theirs, ReadFileBytes(m_copy));
    EXPECT_EQ("/* ours */" + m_original, ReadFileBytes(aside));
    EXPECT_TRUE(m_source->GetFile(m_copy).HasUnsavedChanges);
    const QString shown = ConsoleLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("the edits were saved as %1").arg(aside))) << shown.toStdString();
    EXPECT_EQ(0, none.Seen());
}

} // namespace
