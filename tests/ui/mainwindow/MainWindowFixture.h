// A main window over a fresh engine, started as the program starts it, for the main window's tests.
#pragma once

#include "app/Engine.h"
#include "foundation/SettingsStore.h"
#include "script/ConsoleModel.h"
#include "ui/mainwindow/ConsoleWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ToolWindows.h"

#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace TestSupport {

// Every line the console window shows once the messages posted so far are
// drained: a command's echo and its error as the user reads them.
inline QStringList ConsoleLines()
{
    while (CConsoleModel::_GetSingleton()->Drain() > 0) {
    }
    const CConsoleWindow *console = CConsoleWindow::_GetSingleton();
    if (!console)
        return {};
    return console->MessageView()->toPlainText().split(QChar::ParagraphSeparator).join(QLatin1Char('\n')).split(QLatin1Char('\n'));
}

// A command typed into the console's command line and entered, as a user runs it.
inline void TypeConsoleCommand(const QString &command)
{
    QLineEdit *line = CConsoleWindow::_GetSingleton()->CommandLine();
    line->setFocus();
    line->clear();
    QTest::keyClicks(line, command);
    QTest::keyClick(line, Qt::Key_Return);
}

// Each test gets a fresh engine and a main window built on empty settings
// (the default layout); Start shows it and waits for the start-up slot.
// Thread: GUI.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_engine = std::make_unique<CEngine>();
        // What an earlier test's main window saved would restore its layout.
        CSettingsStore::Clear();
        m_main = new CMainWindow(*m_engine);
    }
    void TearDown() override
    {
        if (m_main) {
            m_main->close();
            delete m_main;
        }
        m_engine.reset();
        SetToolWindowFactory(nullptr);
        qInstallMessageHandler(nullptr);
    }
    void Start()
    {
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 5000));
    }
    CWindow *Tool(int id) const { return m_main->GetToolWindow(id); }

    std::unique_ptr<CEngine> m_engine;
    CMainWindow *m_main = nullptr;
};

} // namespace TestSupport
