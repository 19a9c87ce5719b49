// The memory usage window on a real X server at three zoom levels, saved into the screenshot gallery.
#include "debuginfo/ElfApi.h"
#include "tests/support/MissingTool.h"
#include "tests/support/Screenshot.h"
#include "ui/trace/MemoryUsageWindow.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

int FindSymbol(const char *name)
{
    for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SYMBOL); ++i) {
        MEM_REGION r = MEM_REGION();
        if (MEMMAP_GetRegion(REGION_SYMBOL, i, &r) == MEMMAP_OK && CMemoryUsageLayout::GetRegionLabel(r) == QLatin1String(name))
            return i;
    }
    return -1;
}

} // namespace

// The whole map (flash and RAM, one band between them), the data variables
// with one selected, and a stretch of code a few bytes per line.
TEST(MemoryUsageScreens, ThreeZoomLevels)
{
    const QString path = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    if (!QFile::exists(path))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    ASSERT_EQ(0, ElfApi::Init(path));
    CMemoryUsageWindow window(nullptr);
    window.resize(727, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Init();
    window.ScaleToFitAllRegions();
    QString error = TestSupport::SaveScreenshot(&window, QStringLiteral("MemoryUsage_all"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    // The initialised data: its variables each in a box of their own.
    const int sensor = FindSymbol("g_sensor");
    ASSERT_GE(sensor, 0);
    MEM_REGION r = MEM_REGION();
    ASSERT_EQ(MEMMAP_OK, MEMMAP_GetRegion(REGION_SYMBOL, sensor, &r));
    window.ShowRegion(r.start, r.size);
    ASSERT_TRUE(window.SetSelectedRegion(REGION_SYMBOL, sensor));
    error = TestSupport::SaveScreenshot(&window, QStringLiteral("MemoryUsage_data"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    // 32 bytes of main at a few bytes per line: the code section writes the
    // addresses in view and marks that it goes on above and below.
    const int main = FindSymbol("main");
    ASSERT_GE(main, 0);
    ASSERT_EQ(MEMMAP_OK, MEMMAP_GetRegion(REGION_SYMBOL, main, &r));
    window.ScaleToFit(r.start + 0x10, 0x20);
    ASSERT_TRUE(window.SetSelectedRegion(REGION_SYMBOL, main));
    error = TestSupport::SaveScreenshot(&window, QStringLiteral("MemoryUsage_code"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ElfApi::Deinit();
}
