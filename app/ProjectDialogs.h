// The project's questions to the user, asked with the program's dialogs.
#pragma once

#include "script/Project.h"

// The file dialogs and message boxes the project needs: where to save, why
// a save failed, where the core support plugin is; and the register window's
// answers about register description files. Thread: GUI. Owner: the
// engine, which installs it in the project.
class CProjectDialogs : public IProjectHost {
public:
    QString AskSaveProjectPath(const QString &startPath) override;
    void ShowProjectSaveError(const QString &reason) override;
    bool PromptForFile(const QString &title, const QString &message, const QString &icon, QString *path) override;
    // Through the register window, when it exists.
    void ReinitRegisterWindow() override;
    bool HasCpuSvdFile() override;
    QString GetDefaultCpuSvdFile() override;
};
