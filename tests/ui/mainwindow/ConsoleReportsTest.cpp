// What the console and the program's questions tell a user, on the assembled program with the shipped demo projects: a project's error line, the core mismatch question, Elf.GetExprValue, the command table of Shift+F1.
#include "ShippedProject.h"

#include "script/ConsoleModel.h"
#include "ui/dialogs/MessageBox.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>

namespace {

using namespace TestSupport;

class ConsoleReports : public ShippedProject {
protected:
    // Opens a file with Ctrl+O; every question on the way goes to answer
    // (its text, then the button it clicks: No by default).
    void OpenWithCtrlO(const QString &path, QStringList *questions, QDialogButtonBox::StandardButton answer = QDialogButtonBox::No)
    {
        ModalWatcher watcher([&](QWidget *w) {
            if (auto *files = qobject_cast<QFileDialog *>(w)) {
                TypeIntoFileDialog(files, path);
                return;
            }
            if (auto *box = qobject_cast<CMessageBox *>(w)) {
                *questions << box->GetMessage();
                for (QDialogButtonBox *buttons : box->findChildren<QDialogButtonBox *>())
                    if (QPushButton *button = buttons->button(answer); button && button->isVisible()) {
                        ClickButton(button);
                        return;
                    }
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        Press(Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(PumpUntil([&] { return watcher.Seen() > 0 && !QApplication::activeModalWidget(); }, kSessionWaitMs));
        ASSERT_TRUE(PumpUntilQuiet(200));
        Reactivate();
    }
};

} // namespace

// A statement without its ';' is reported at its own line, not at the line
// the reader went on to.
TEST_F(ConsoleReports, AProjectErrorNamesTheLineOfTheFaultyStatement)
{
    StartWithoutProject();
    ASSERT_FALSE(HasFatalFailure());
    QFile demo(SamplePath(QStringLiteral("demo.vdebug")));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromLatin1(demo.readAll()).split(QLatin1Char('\n'));
    int faulty = -1;
    for (int i = 0; i < lines.size() && faulty < 0; ++i)
        if (lines[i].contains(QLatin1String("Project.SetTargetIF"))) {
            lines[i].remove(QLatin1Char(';'));
            faulty = i + 1;
        }
    ASSERT_GT(faulty, 0);
    const QString path = m_projectDir.filePath(QStringLiteral("broken.vdebug"));
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(lines.join(QLatin1Char('\n')).toLatin1());
    broken.close();

    QStringList questions;
    OpenWithCtrlO(path, &questions, QDialogButtonBox::Ok);
    const QString shown = (questions + ConsoleLines()).join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("Expected a ';' at line %1").arg(faulty))) << shown.toStdString();
}

// A program of the other core: the question says how to choose another
// device; after No nothing is opened and no File.Open is echoed.
TEST_F(ConsoleReports, TheCoreMismatchQuestionSaysHowToChangeTheDeviceAndNoOpensNothing)
{
    OpenProject(QStringLiteral("demo.vdebug"));
    ASSERT_FALSE(HasFatalFailure());
    const QString before = ElfApi::GetProgramFilePath();
    const QString other = SamplePath(QStringLiteral("demo_rv32_O0.elf"));
    ASSERT_TRUE(QFileInfo::exists(other));
    const int echoed = int(ConsoleLines().filter(QLatin1String("File.Open")).size());
    QStringList questions;
    OpenWithCtrlO(other, &questions);
    ASSERT_EQ(1, questions.size()) << questions.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(questions.first().contains(QLatin1String("Tools > Vexlo Settings"))) << questions.first().toStdString();
    EXPECT_EQ(echoed, int(ConsoleLines().filter(QLatin1String("File.Open")).size())) << ConsoleLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(before, ElfApi::GetProgramFilePath());
}

// Elf.GetExprValue shows an integer as the number it is, also as a double.
TEST_F(ConsoleReports, GetExprValueShowsAnIntegerAsItsNumber)
{
    OpenProject(QStringLiteral("demo.vdebug"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    Press(Qt::Key_F10);
    // A step made of single steps alone never shows a running target: the
    // step is over once the source window shows the next line.
    const U32 next = LineAddr(Line("(void)Average"));
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == next; }));
    TypeConsoleCommand(QStringLiteral("Elf.GetExprValue (\"g_counter\")"));
    ASSERT_TRUE(PumpUntilQuiet(200));
    const QStringList lines = ConsoleLines();
    const QStringList asInt = lines.filter(QLatin1String("value as dec int: "));
    const QStringList asDouble = lines.filter(QLatin1String("value as double: "));
    ASSERT_FALSE(asInt.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(asDouble.isEmpty());
    const qlonglong value = asInt.last().section(QLatin1String(": "), 1).trimmed().toLongLong();
    EXPECT_GT(value, 0);
    EXPECT_EQ(double(value), asDouble.last().section(QLatin1String(": "), 1).trimmed().toDouble()) << asDouble.last().toStdString();
}

// Shift+F1's table: no text runs into the next column (the longest hotkey
// "Alt+Shift+Return" among them).
TEST_F(ConsoleReports, TheCommandTableKeepsItsColumnsApart)
{
    OpenProject(QStringLiteral("demo.vdebug"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Console")}));
    Press(Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(PumpUntilQuiet(200));
    const QStringList lines = ConsoleLines();
    int header = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QLatin1String("Command ")) && lines[i].contains(QLatin1String("Description")))
            header = i;
    ASSERT_GE(header, 0) << "no command table";
    const QString &title = lines[header];
    const QList<int> columns = {int(title.indexOf(QLatin1String("Arguments"))), int(title.indexOf(QLatin1String("Hotkey"))),
                                int(title.indexOf(QLatin1String("Description")))};
    int rows = 0;
    bool longKeySeen = false;
    for (int i = header + 2; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i) {
        const QString &row = lines[i];
        ++rows;
        longKeySeen = longKeySeen || row.contains(QLatin1String("Alt+Shift+Return"));
        for (int column : columns)
            EXPECT_TRUE(row.size() <= column || row.at(column - 1) == QLatin1Char(' '))
                << "text runs into column " << column << ": " << row.toStdString();
    }
    EXPECT_GT(rows, 20);
    EXPECT_TRUE(longKeySeen);
}
