// The command table's actions with recording handlers, for tests of the script engine, the project and the console.
#pragma once

#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"

#include "foundation/FileFinder.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "tests/support/QtPrinters.h"

#include <QAction>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Records what the log sink sends to the console: the error lines.
class RecordingLogConsole : public ILogConsole {
public:
    void Print(const QString &text, quint32, int) override { lines << text; }
    void PrintError(const QString &text) override { errors << text; }
    QStringList lines;
    QStringList errors;
};

// Records the project's questions to the user and answers them as told.
class RecordingProjectHost : public IProjectHost {
public:
    QString AskSaveProjectPath(const QString &startPath) override
    {
        asked << startPath;
        return answer;
    }
    void ShowProjectSaveError(const QString &reason) override { shownErrors << reason; }
    void ReinitRegisterWindow() override { ++reinits; }
    QStringList asked;
    QString answer;
    QStringList shownErrors;
    int reinits = 0;
};

// Every action of the table bound to a QAction of one owner, so that the
// script functions and typed commands can run; a handler per action as the
// test connects it. Util.Log records its text and Script.Exec runs a script
// function, as the program's handlers do. The script engine starts unloaded
// and the log sink's console errors are recorded.
class ProjectFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VScript::Unload());
        VScript::SetStepLimit(VScript::DEFAULT_STEP_LIMIT);
        m_owner = std::make_unique<QObject>();
        GuiAction::CreateActions(m_owner.get());
        SetLogConsole(&m_log);
        Handle(ACTION_UTIL_LOG, [this] {
            if (GuiAction::CheckParamCount(ACTION_UTIL_LOG, -1))
                m_logged << GuiAction::GetArg(ACTION_UTIL_LOG);
        });
        Handle(ACTION_SCRIPT_EXEC, [this] {
            if (!GuiAction::CheckParamCount(ACTION_SCRIPT_EXEC, -1))
                return;
            const QString name = GuiAction::GetArg(ACTION_SCRIPT_EXEC);
            const int rc = VScript::CallFunction(name, static_cast<int>(Util::Hash32(name)), 0, nullptr, nullptr);
            m_execResults << rc;
            GuiAction::SetResult(ACTION_SCRIPT_EXEC, rc);
        });
        CProject::GetInstance()->SetHost(&m_host);
        // As the engine installs them: the resolver finds files next to the project.
        CFileFinder::SetProjectHooks({[] { return CProject::GetInstance()->GetFilePath(); },
                                      [] { return CProject::GetInstance()->GetDataFilePath(); }});
    }
    void TearDown() override
    {
        CProject::GetInstance()->SetHost(nullptr);
        CFileFinder::SetProjectHooks({});
        SetLogConsole(nullptr);
        m_owner.reset();
        (void)VScript::Unload();
    }
    // Connects a handler to the action, as a window connects its own.
    void Handle(int actionId, std::function<void()> handler)
    {
        QObject::connect(GuiAction::GetAction(actionId), &QAction::triggered, m_owner.get(), std::move(handler));
    }
    // A file in the test's own directory.
    QString Path(const QString &name) const { return m_dir.filePath(name); }

    std::unique_ptr<QObject> m_owner;
    QTemporaryDir m_dir;
    RecordingLogConsole m_log;
    RecordingProjectHost m_host;
    QStringList m_logged;   // texts of Util.Log
    QList<int> m_execResults;   // of Script.Exec, innermost first
};
