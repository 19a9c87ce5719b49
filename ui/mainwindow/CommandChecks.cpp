// The checks the session and target commands make before they act, and their refusal texts.
#include "ui/mainwindow/CommandChecks_p.h"

#include "device/Device.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "script/GuiAction.h"

namespace CommandChecks {

// Gives command handlers one place to test their preconditions and word the refusal. Each function
// returns true to go on. MayRun and ExistingFileArg leave the action's error set when they return
// false, so the caller just returns, whereas IsToolbarMarker merely classifies an argument text.
bool MayRun(int actionId, const CDevice &device, TARGET_NEED need, bool checkArgs)
{
    if (checkArgs && !GuiAction::CheckParamCount(actionId, -1))
        return false;
    const bool connected = device.IsConnected();
    QString refusal;
    if (need == NEED_NO_CONNECTION)
        refusal = connected ? kAlreadyConnected : QString();
    else if (!connected)
        refusal = kNotConnected;
    else if (need == NEED_HALT && !device.IsHalted())
        refusal = kRunning;
    // An empty refusal means that the target state fits the need.
    if (refusal.isEmpty())
        return true;
    GuiAction::SetError(actionId, refusal);
    return false;
}

bool IsToolbarMarker(const QString &text)
{
    bool ok = false;
    return text.trimmed().toInt(&ok, 10) == kToolbarArgMarker && ok;
}

bool ExistingFileArg(int actionId, QString *path)
{
    *path = CFileFinder::GetInstance()->ResolveFilePath(GuiAction::GetArgAt(actionId, 0));
    // On refusal *path still holds the resolved text, which the error names too.
    if (!path->isEmpty() && IsExistingFile(*path))
        return true;
    GuiAction::SetError(actionId, QStringLiteral("file not found"), *path);
    return false;
}

} // namespace CommandChecks
