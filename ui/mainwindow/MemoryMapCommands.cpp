// CMainWindow: the memory map commands (Target.LoadMemoryMap, Target.AddMemorySegment).
#include "ui/mainwindow/MainWindow.h"

#include "debuginfo/DataFile.h"
#include "debuginfo/MemMap.h"
#include "device/Device.h"
#include "ui/framework/Engine.h"
#include "foundation/FileFinder.h"
#include "foundation/Parse.h"
#include "script/GuiAction.h"
#include "ui/trace/MemoryUsageWindow.h"

#include <QFileInfo>

#include <vector>

namespace {

// One segment set aside while the map is replaced. Name holds its own copy of the bytes, since the
// text the map hands out belongs to the map and cannot be counted on after MEMMAP_RemoveSegments.
// An empty Name stands for a segment without one.
struct SavedSegment {
    MEM_REGION Region;
    QByteArray Name;
};

// Copies the segments in index order. A region that cannot be read is skipped, so the result may
// be shorter than the region count.
std::vector<SavedSegment> SaveSegments()
{
    std::vector<SavedSegment> saved;
    const int count = MEMMAP_GetRegionCount(REGION_SEGMENT);
    for (int i = 0; i < count; ++i) {
        SavedSegment s {};
        const char *name = nullptr;
        if (MEMMAP_GetRegion(REGION_SEGMENT, i, &s.Region) != MEMMAP_OK)
            continue;
        if (MEMMAP_GetRegionName(&s.Region, &name) == MEMMAP_OK && name)
            s.Name = QByteArray(name);
        saved.push_back(s);
    }
    return saved;
}

// "0x08000000 (512 KB)"
QString DescribeRange(U64 start, U64 size)
{
    // The largest unit that divides the size evenly wins, so no amount is ever rounded: 0x80000
    // gives "512 KB", 0x180000 gives "1536 KB" and 1000 gives "1000 bytes". The MB test has to
    // come first, because each multiple of 1 MB also passes the KB test.
    const QString amount = size % (1024 * 1024) == 0 ? QStringLiteral("%1 MB").arg(size >> 20)
                           : size % 1024 == 0      ? QStringLiteral("%1 KB").arg(size >> 10)
                                                   : QStringLiteral("%1 bytes").arg(size);
    return QStringLiteral("0x%1 (%2)").arg(start, 8, 16, QLatin1Char('0')).arg(amount);
}

// Works out the map's derived data again after its segments changed. Both callers sort the
// segments first.
void RefreshMap()
{
    MEMMAP_ComputeLevels();
    MEMMAP_CollapseGaps();
    MEMMAP_NumberRegions();
    MEMMAP_UpdateBounds();
}

} // namespace

// Adds up the device's own flash and RAM and the map's segments, and describes each range in the
// same order. Flash of 512 KB at 0x08000000 and RAM of 128 KB at 0x20000000 add 655360 bytes and
// read "flash 0x08000000 (512 KB), RAM 0x20000000 (128 KB)".
VFile::TARGET_MEMORY CMainWindow::GetTargetMemory()
{
    VFile::TARGET_MEMORY memory;
    QStringList parts;
    DEVICE_MEMORY device;
    // The device data is read only after a successful lookup. For an unknown device the segments
    // alone make up the result.
    if (m_engine.Device().GetDeviceMemory(m_engine.Device().GetConfig().DeviceName.c_str(), &device) == 0) {
        if (device.flashSize) {
            memory.bytes += device.flashSize;
            parts << QStringLiteral("flash ") + DescribeRange(device.flashAddr, device.flashSize);
        }
        if (device.ramSize) {
            memory.bytes += device.ramSize;
            parts << QStringLiteral("RAM ") + DescribeRange(device.ramAddr, device.ramSize);
        }
    }
    for (const SavedSegment &s : SaveSegments()) {
        memory.bytes += s.Region.size;
        parts << (s.Name.isEmpty() ? QStringLiteral("segment") : QString::fromLatin1(s.Name)) + QLatin1Char(' ')
                     + DescribeRange(s.Region.start, s.Region.size);
    }
    memory.text = parts.join(QStringLiteral(", "));
    return memory;
}

void CMainWindow::UpdateMemoryUsageWindow()
{
    // The window lays its columns out again for the changed segments.
    if (auto *usage = qobject_cast<CMemoryUsageWindow *>(FindToolWindow(TOOL_WINDOW_MEMORY_USAGE)))
        usage->Update();
}

void CMainWindow::OnActionTargetLoadMemoryMapTriggered()
{
    const int id = ACTION_TARGET_LOAD_MEMORY_MAP;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString path = CFileFinder::GetInstance()->ResolveFilePath(GuiAction::GetArgAt(id, 0));
    // Checked before the map is touched; a folder is refused like a missing file.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        GuiAction::SetError(id, QStringLiteral("file not found"), path);
        return;
    }
    // The file replaces every segment, also those added one by one. A file
    // that cannot be read must not cost the user the map there was.
    const std::vector<SavedSegment> previous = SaveSegments();
    (void)MEMMAP_RemoveSegments();   // always succeeds
    if (MEMMAP_LoadFile(path) != MEMMAP_OK) {
        for (const SavedSegment &s : previous)
            (void)MEMMAP_AddRegion(&s.Region, s.Name.isEmpty() ? nullptr : s.Name.constData());   // were in the map
        (void)MEMMAP_SortSegments();
        // The removal and the adding back changed the map, so its derived data is computed again
        // even though the segments are the former ones.
        RefreshMap();
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), path);
        return;
    }
    UpdateMemoryUsageWindow();
}

void CMainWindow::OnActionTargetAddMemorySegmentTriggered()
{
    const int id = ACTION_TARGET_ADD_MEMORY_SEGMENT;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString name = GuiAction::GetArgAt(id, 0), addrText = GuiAction::GetArgAt(id, 1),
                  sizeText = GuiAction::GetArgAt(id, 2);
    bool ok = false;
    const U64 start = U64(Util::ParseInt(addrText, 0, &ok));
    // Blank text is refused on its own account, whatever the parser reports for it.
    if (!ok || addrText.trimmed().isEmpty()) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), addrText);
        return;
    }
    const U64 size = U64(Util::ParseInt(sizeText, 0, &ok));
    if (!ok || sizeText.trimmed().isEmpty()) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), sizeText);
        return;
    }
    MEM_REGION region {};
    region.start = start;
    region.size = size;
    region.type = REGION_SEGMENT;
    // Named so that the bytes live through the MEMMAP_AddRegion call, which gets a bare pointer to
    // them. GetTargetMemory reads names back as Latin-1 too.
    const QByteArray latin = name.toLatin1();
    if (MEMMAP_AddRegion(&region, name.isEmpty() ? nullptr : latin.constData()) == MEMMAP_OK) {
        (void)MEMMAP_SortSegments();   // always succeeds
        RefreshMap();
    }
    UpdateMemoryUsageWindow();
}
