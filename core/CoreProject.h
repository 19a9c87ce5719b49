// What the plugin host needs of the project and the user: the project's plugin file and the file prompt.
#pragma once

#include <string>

// The project model and the main window implement this and install it with
// CorePlugin::SetProject; until then no project path exists and the user is
// never asked. Thread: GUI. Owner: the main window; the host only borrows it.
class ICoreProject {
public:
    virtual ~ICoreProject() = default;
    // The project's core plugin path (Project.SetCorePlugin); empty when none.
    virtual std::string GetCorePluginPath() = 0;
    virtual void SetCorePluginPath(const std::string &path) = 0;
    // Shows the file selection prompt; true with the chosen path when accepted.
    virtual bool PromptForFile(const char *title, const char *message, const char *icon, std::string *path) = 0;
};

namespace CorePlugin {
// Installs the project (null restores the empty one). Thread: GUI.
void SetProject(ICoreProject *project);
ICoreProject *Project();
} // namespace CorePlugin
