// CRegisterWindow: description files per core, register names and indexes, values and the register tool tip for other windows.
#include "ui/data/registers/RegisterWindow.h"

#include "ui/framework/ToolTip.h"

#include "core/Core.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "device/RegCache.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "script/Project.h"

#include <QCursor>

namespace {

// Answers questions about registers for the rest of the program: which description files fit a
// core, how names map to indexes, and which values are known. File names come from the core
// support plugin and are resolved to paths that the project can store. Names, indexes and values
// are mostly passed on to m_model, with an empty or negative answer when there is no model. Plugin
// functions are optional, so each pointer is tested before it is called. The tool tip joins these
// parts: it looks up the index, then the model's value, then the register cache, and last asks the
// device.
const CORE_PLUGIN_API &Api() { return Core::PluginApi(); }

// The core id of the device the configuration selects; the loaded plugin's when the probe does not know it.
U32 SelectedCoreId()
{
    CDevice *dev = DEVEVENT_GetDevice();
    U32 coreId = 0;
    if (dev) {
        const std::string name = dev->GetConfig().DeviceName;
        // The probe's answer counts only when the call succeeds and gives a core id other than 0.
        if (!name.empty() && dev->GetDeviceInfo(name.c_str(), &coreId) >= 0 && coreId)
            return coreId;
    }
    return CorePlugin::GetCurrentCoreId();
}

// Resolution reports are off while the window probes candidate files.
class CQuietResolver {
public:
    CQuietResolver() : m_finder(CFileFinder::GetInstance()), m_was(m_finder->GetReportResults())
    {
        m_finder->SetReportResults(false);
    }
    // Puts back the setting found at construction instead of switching reports on, so a caller
    // that had them off keeps them off.
    ~CQuietResolver() { m_finder->SetReportResults(m_was); }
    QString Resolve(const QString &path) { return path.isEmpty() ? QString() : m_finder->ResolveFilePath(path); }

private:
    // Must stay declared before m_was: members are initialised in this order, and m_was is read
    // through m_finder.
    CFileFinder *m_finder;
    bool m_was;
};

} // namespace

// --- Description files -------------------------------------------------------------------------------

QStringList CRegisterWindow::GetSvdFiles()
{
    QStringList files;
    CFileFinder *finder = CFileFinder::GetInstance();
    for (const QString &file : CProject::GetInstance()->GetSvdFiles()) {
        // Files that cannot be resolved are left out, so the result can be shorter than the
        // project's list.
        const QString path = finder->ResolveFilePath(file);
        if (!path.isEmpty())
            files.append(path);
    }
    return files;
}

QString CRegisterWindow::ResolvePluginFile(const QString &name, bool besidePlugin)
{
    QString path;
    {
        // The inner block ends the quiet period as soon as the search is done.
        CQuietResolver resolver;
        path = resolver.Resolve(name);
        if (path.isEmpty() && besidePlugin) {
            // Second attempt, in the folder of the loaded plugin, only when the name alone led
            // nowhere.
            const QString dir = GetCanonicalDirPath(QString::fromLocal8Bit(CorePlugin::GetCurrentPluginPath()));
            if (!dir.isEmpty())
                path = resolver.Resolve(dir + QLatin1Char('/') + name);
        }
    }
    // The project keeps the path so that it holds on another installation too.
    const QString install = GetInstallDir();
    // With /opt/app as installation folder, /opt/app/Config/a.svd becomes
    // $(InstallDir)/Config/a.svd. The test matters because QString::replace with an empty search
    // text would insert the variable around every character.
    if (!install.isEmpty())
        path.replace(install, QStringLiteral("$(InstallDir)"));
    return path;
}

QString CRegisterWindow::GetCpuSVDFileForCore(int VexloCoreID)
{
    char name[CORE_SHORT_TEXT_SIZE] = {};
    if (!Api().pfGetCpuSVDFileName || Api().pfGetCpuSVDFileName(U32(VexloCoreID), name, sizeof(name)) != 0)
        return QString();
    // Ends the text even if the plugin filled the whole buffer.
    name[sizeof(name) - 1] = '\0';
    return ResolvePluginFile(QString::fromLocal8Bit(name), true);
}

QString CRegisterWindow::GetPeriphSVDFileForCore(int VexloCoreID)
{
    QByteArray name(CORE_PLUGIN_PATH_SIZE, '\0');
    if (!Api().pfGetPeriphSVDFileName
        || Api().pfGetPeriphSVDFileName(U32(VexloCoreID), name.data(), U32(name.size())) != 0)
        return QString();
    name[name.size() - 1] = '\0';
    // Converted from the character pointer, so the text ends at the first zero and not at the size
    // of the buffer. Peripheral files are not looked for beside the plugin.
    return ResolvePluginFile(QString::fromLocal8Bit(name.constData()), false);
}

QString CRegisterWindow::GetDefaultCpuSvdFile()
{
    return GetCpuSVDFileForCore(int(SelectedCoreId()));
}

bool CRegisterWindow::UpdateSVDFiles(QStringList &UpdatedSvdFiles)
{
    // The caller should pass an empty list: results are appended to it, and its full length is
    // compared with the project's below.
    const QStringList current = GetSvdFiles();
    // The project's own texts are kept ("$(InstallDir)/..." stays portable);
    // the model knows the files by their resolved paths.
    CFileFinder *finder = CFileFinder::GetInstance();
    for (const QString &file : CProject::GetInstance()->GetSvdFiles())
        if (HasPeripheralSvdFile(finder->ResolveFilePath(file)))
            UpdatedSvdFiles.append(file);
    // The CPU file goes last, after the peripheral files kept, so the order matters in the
    // comparison below.
    UpdatedSvdFiles.append(GetDefaultCpuSvdFile());
    if (current.isEmpty())
        return true;
    // A list of another length differs, whatever its first files are.
    if (current.size() != UpdatedSvdFiles.size())
        return true;
    // Only file names are compared, since one list holds resolved paths and the other may hold
    // variables: /opt/app/a.svd and $(InstallDir)/a.svd count as equal.
    for (qsizetype i = 0; i < current.size(); ++i)
        if (GetFileName(current[i]) != GetFileName(UpdatedSvdFiles[i]))
            return true;
    return false;
}

bool CRegisterWindow::HasCpuSvdFile(QString FileName) { return m_model && m_model->HasCpuSvdFile(FileName); }
bool CRegisterWindow::HasCpuSvdFile() { return HasCpuSvdFile(QString()); }
bool CRegisterWindow::HasPeripheralSvdFile(QString FileName) { return m_model && m_model->HasPeripheralSvdFile(FileName); }
bool CRegisterWindow::HasPeripheralSvdFile() { return HasPeripheralSvdFile(QString()); }

// --- Names and indexes ----------------------------------------------------------------------------------

QStringList CRegisterWindow::GetCoreRegNames()
{
    QStringList names;
    const U32 count = Core::StaticCoreInfo().NumRegs;
    // Counts in the core's own numbering, hence false for a probe index. One register can add
    // several names.
    for (U32 i = 0; i < count; ++i)
        names += GetRegNames(int(i), false);
    return names;
}

QString CRegisterWindow::GetRegNameAlias(QString RegName)
{
    return m_model ? m_model->GetRegNameAlias(RegName) : QString();
}

QStringList CRegisterWindow::GetRegNames(int RegIdx, bool IsVexloRegIdx)
{
    return m_model ? m_model->GetRegNames(RegIdx, IsVexloRegIdx) : QStringList();
}

int CRegisterWindow::GetVexloRegIdx(QString RegName)
{
    return m_model ? m_model->GetVexloRegIdx(RegName) : -1;
}

int CRegisterWindow::MapToLogicRegIdx(QString RegName)
{
    if (!m_model)
        return -1;
    const int probe = m_model->GetVexloRegIdx(RegName);
    if (probe < 0 || !Api().pfMapRegIndex)
        return -1;
    const U32 count = Core::StaticCoreInfo().NumRegs;
    // The plugin translates only from core index to probe index, so the reverse is found by trying
    // each one. If it maps 3 to 20, a name with probe index 20 gives 3; the first match wins.
    for (U32 i = 0; i < count; ++i)
        if (Api().pfMapRegIndex(i) == probe)
            return int(i);
    return -1;
}

CRegister *CRegisterWindow::GetCPReg(QString RegName)
{
    return m_model ? m_model->GetCPReg(RegName) : nullptr;
}

// --- Values -----------------------------------------------------------------------------------------------

U64 CRegisterWindow::GetValue(QModelIndex Index, bool &IsValid)
{
    IsValid = false;
    return m_model ? m_model->GetValue(Index, &IsValid) : 0;
}

U64 CRegisterWindow::GetRegValue(int VexloRegIdx, bool &IsValid)
{
    IsValid = false;
    // All ones is also a possible register value, so callers must go by IsValid.
    if (!m_model)
        return ~0ull;
    return m_model->GetRegValue(U32(VexloRegIdx), &IsValid);
}

void CRegisterWindow::SetRegValues(U32 Cnt, U32 *paVexloRegIdxs, U64 *paRegVals, U8 *paStatus, bool CurrRegs)
{
    if (m_model)
        m_model->SetRegValues(Cnt, paVexloRegIdxs, paRegVals, paStatus, CurrRegs);
}

bool CRegisterWindow::ShowRegisterTooltip(QString RegName, int DelayMS)
{
    const int index = GetVexloRegIdx(RegName);
    // Also covers a missing model, for which the index is -1; m_model can therefore be used
    // directly below.
    if (index < 0)
        return false;
    bool valid = false;
    U64 value = m_model->GetRegValue(U32(index), &valid);
    if (!valid) {
        // The register cache may know it; otherwise it is asked for, and a
        // later tool tip shows it.
        valid = REGCACHE_GetReg(U32(index), &value) == CACHE_VALID;
        if (!valid) {
            const U32 probe = U32(index);
            (void)CDeviceDataProvider::_GetSingleton()->RequestRegs(this, 1, &probe);
        }
    }
    CToolTip *tip = CToolTip::_GetSingleton();
    tip->SetRawText(RegName);
    const QString unknown = QStringLiteral("?");
    tip->SetRows({QStringLiteral("Dec"), QStringLiteral("Hex")},
                 {valid ? Util::FormatDec(value, true) : unknown, valid ? Util::FormatHex(value, 8, true, true) : unknown});
    // Shown even when the value is unknown, with "?" in both rows. The result true means that the
    // name is a register, not that its value was available.
    tip->ShowAt(QCursor::pos(), DelayMS);
    return true;
}
