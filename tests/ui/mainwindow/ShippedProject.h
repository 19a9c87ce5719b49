// The main window of the assembled program started on a shipped sample project, and a user's input on its source window.
#pragma once

#include "MainWindowFixture.h"

#include "tests/support/EventPump.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/SourceLines.h"
#include "tests/support/UserInput.h"
#include "tests/support/WindowTestHost.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/code/SideBar.h"
#include "ui/code/SourceWindow.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/ToolTip.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

namespace TestSupport {

// Generous: the machine running the tests may be busy with much else.
constexpr int kSessionWaitMs = 60000;

inline QString SamplePath(const QString &name)
{
    return QStringLiteral(TAVIX_SAMPLES_DIR "/") + name;
}

inline QString StatusText()
{
    CStatusBar *bar = CStatusBar::_GetSingleton();
    return bar ? bar->ui.labelStatus->text() : QString();
}

// A project in the folder whose function body does not parse (a missing ')'
// on line 6), as a user's typing slip leaves it; its path, empty on failure.
inline QString WriteBrokenProject(const QString &folder)
{
    const QString path = folder + QStringLiteral("/broken.vdebug");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("void OnProjectLoad (void) {\n"
            "  Project.SetDevice (\"SIM-RV32\");\n"
            "}\n"
            "void AfterTargetReset (void) {\n"
            "  Util.Log (\"reset\");\n"
            "  Target.SetReg (\"PC\" 0x08000000;\n"
            "}\n");
    return f.error() == QFile::NoError ? path : QString();
}

// The main window of the program as it starts without arguments, the project
// opened as a user opens it: Ctrl+O and the file chosen in the file dialog.
// Thread: GUI.
class ShippedProject : public MainWindowFixture {
protected:
    void OpenProject(const QString &project)
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
        Start();
        m_main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_main));
        const QString copy = CopyOfShipped(project);
        ASSERT_FALSE(copy.isEmpty()) << "could not copy " << project.toStdString();
        {
            ModalWatcher answer([&](QWidget *w) {
                if (auto *files = qobject_cast<QFileDialog *>(w)) {
                    files->selectFile(copy);
                    static_cast<QDialog *>(files)->accept();
                }
            });
            Press(Qt::Key_O, Qt::ControlModifier);
            ASSERT_TRUE(PumpUntil([] { return ElfApi::GetProgramFile() != nullptr; }, kSessionWaitMs))
                << "the program did not open";
        }
        Reactivate();
        m_source = m_main->GetSourceWindow();
        ASSERT_NE(nullptr, m_source);
    }
    // The shipped project and the program it opens, copied unchanged into a
    // folder of the test's own: the project's user file (the layout and the
    // windows a session leaves) starts empty as on a first start, and no
    // other test's layout comes in. The path of the copy; empty on failure.
    QString CopyOfShipped(const QString &project)
    {
        if (!m_projectDir.isValid())
            return QString();
        QFile file(SamplePath(project));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray text = file.readAll();
        static const QRegularExpression program(QStringLiteral("File\\.Open \\(\"([^\"]+)\"\\)"));
        for (auto it = program.globalMatch(QString::fromLatin1(text)); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!QFile::copy(SamplePath(name), m_projectDir.filePath(name)))
                return QString();
        }
        const QString copy = m_projectDir.filePath(project);
        return QFile::copy(SamplePath(project), copy) ? copy : QString();
    }
    // A closed dialog gives the activation back to the main window, as the
    // window manager does on a desktop (the offscreen platform has none).
    void Reactivate()
    {
        if (QApplication::activeWindow() == m_main)
            return;
        m_main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_main));
    }
    void SetUp() override {}
    void TearDown() override
    {
        if (m_main && Dev().IsConnected()) {
            (void)GuiAction::Perform(ACTION_DEBUG_STOP);
            (void)PumpUntil([this] { return !Dev().IsConnected(); }, kSessionWaitMs);
        }
        *SysVars[VAR_RESET_MODE].Value = RM_RESET_HALT;
        MainWindowFixture::TearDown();
    }
    CDevice &Dev() { return m_engine->Device(); }
    CSourceEditor *Editor() const { return m_source->GetTextEditor(); }
    QString Demo() const { return DemoSourcePath(); }
    int Line(const QByteArray &text) const { return LineWithText(Demo(), text); }
    U32 LineAddr(int line) const
    {
        const I64 addr = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(Demo()), line, 0));
        return addr > 0 ? U32(addr) : 0;
    }
    // The key goes where the focus is, and Qt's shortcut map decides what it runs.
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Reactivate();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : static_cast<QWidget *>(m_main), Qt::Key(key), mods);
    }
    // Halted with PC satisfying where, no step pending, and the source window
    // showing the PC's line in the PC's file.
    ::testing::AssertionResult HaltedWithSource(const std::function<bool(U32)> &where)
    {
        const bool halted = PumpUntil([&] {
            if (!Dev().IsHalted() || Dev().IsJobQueued(JT_ANY_STEP) || StatusText() != QLatin1String("CPU halted"))
                return false;
            const U32 pc = U32(Dev().GetPC());
            const CSrcLoc loc = ElfApi::GetSrcLocAtAddr(pc);
            return where(pc) && loc.Line > 0 && m_source->GetPcLoc().Line == loc.Line
                   && m_source->GetPcLoc().File == loc.File && Editor()->GetFileNo() == loc.File;
        }, kSessionWaitMs);
        if (halted)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "PC 0x" << std::hex << Dev().GetPC() << std::dec << ", halted " << Dev().IsHalted() << ", status \""
               << StatusText().toStdString() << "\", source line " << m_source->GetPcLoc().Line << " of file "
               << m_source->GetPcLoc().File;
    }
    // F5 (Reset & Halt), then Debug > Reset > Reset & Break At Symbol: halted at main, its line in front.
    void StartAtMain()
    {
        Press(Qt::Key_F5);
        ASSERT_TRUE(HaltedWithSource([](U32) { return true; }));
        ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
        const U32 mainAddr = U32(ElfApi::GetAddrFromText(QStringLiteral("main")).Start) & ~1u;
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == mainAddr; }));
    }
    // The editor point at the middle of a text column of a document line, scrolled into view.
    QPoint TextPoint(int line, int column)
    {
        const int row = Editor()->GetRowOfLine(line);
        QPoint at;
        const bool aimed = QTest::qWaitFor([&] {
            Editor()->UpdateScrollBars();
            Editor()->ScrollToRow(std::max(0, row - 2), false);
            QCoreApplication::processEvents();
            const int h = Editor()->GetLineHeight();
            const int y = Editor()->RowToViewRow(row) * h + h / 2;
            int x = 0;
            while (x < Editor()->GetCanvas()->width() && Editor()->GetTextPosAt(QPoint(x, y)).x() < column)
                ++x;
            int right = x;
            while (right < Editor()->GetCanvas()->width() && Editor()->GetTextPosAt(QPoint(right, y)).x() <= column)
                ++right;
            at = QPoint((x + right) / 2, y);
            return h > 0 && Editor()->GetTextPosAt(at).y() == row;
        }, 5000);
        EXPECT_TRUE(aimed) << "line " << line << " never came under the pointer";
        return at;
    }
    QPoint WordPoint(int line, const QString &word)
    {
        QFile file(Demo());
        QString text;
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n')).value(line - 1);
        const qsizetype column = text.indexOf(word);
        EXPECT_GE(column, 0) << word.toStdString() << " not on line " << line;
        return TextPoint(line, int(column) + 1);
    }
    void ClickText(int line, int column)
    {
        const QPoint at = TextPoint(line, column);
        QTest::mouseClick(Editor()->GetCanvas(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    void ClickMargin(int line)
    {
        const int row = Editor()->GetRowOfLine(line);
        (void)TextPoint(line, 0);   // scrolled into view
        CSideBar *bar = m_source->GetSideBar();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const int viewRow = Editor()->RowToViewRow(row);
            return bar->GetRowHeight() > 0 && viewRow >= 0 && (viewRow + 1) * bar->GetRowHeight() <= bar->height();
        }, 5000));
        const int h = bar->GetRowHeight();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(4, Editor()->RowToViewRow(row) * h + h / 2));
    }
    QString Menu(const QStringList &path) { return ClickMenuPath(m_main->menuBar(), path); }
    // Waits until the pointer's rest shows the tooltip; its text.
    QString RestOn(QPoint at)
    {
        CToolTip *tip = CToolTip::_GetSingleton();
        // The rest counts from the last move, as a hand comes to rest; a
        // tooltip held back for a moment (some windows do after a key) shows
        // when the hand moves a little and rests again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            MovePointer(Editor()->GetCanvas(), at + QPoint(attempt % 2 ? 3 : -3, 0));
            MovePointer(Editor()->GetCanvas(), at);
            if (QTest::qWaitFor([&] { return tip->isVisible() && !tip->GetText().isEmpty(); }, 1500))
                return tip->GetText();
        }
        return QString();
    }

    CSourceWindow *m_source = nullptr;
    QTemporaryDir m_projectDir;
};

} // namespace TestSupport
