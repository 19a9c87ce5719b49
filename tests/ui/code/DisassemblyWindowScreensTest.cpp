// The disassembly window on a real X server at a halt of the simulated target, both cores, saved into the screenshot gallery.
#include "ui/code/DisassemblyExportDialog.h"
#include "ui/code/DisassemblyWindow.h"

#include "app/Engine.h"
#include "core/CallStack.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SysVar.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/WindowTestHost.h"

#include <QFile>
#include <QTest>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

class DisassemblyWindowScreens : public ::testing::TestWithParam<SampleFirmware> {};

} // namespace

// Halted in Square, called from Distance2 and main: the PC row, a breakpoint
// on it, a disabled one below, labels, source lines and encodings.
TEST_P(DisassemblyWindowScreens, HaltInACalledFunction)
{
    const SampleFirmware &fw = GetParam();
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    for (int pref : {PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS, PREF_SHOW_ENCODINGS_ASM, PREF_SHOW_SIDEBAR_ASM})
        *SysVars[pref].Value = 1;
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(fw.file));
    ASSERT_GE(CorePlugin::Init(fw.coreId), 0);
    ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(elf));
    // The source lines as the files hold them (the source window is not part of this picture).
    SetSrcTextProvider([](U32 index) {
        QFile f(CSrcLoc(index, 1, 0).GetFilePath());
        return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QTextStream(&f).readAll() : QString();
    });
    {
        CDisassemblyWindow window;
        window.setGeometry(60, 60, 820, 560);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QString started = StartSession(engine.Device(), fw);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        Core::AnalyzeAllFunctions();
        emit window.ContentChanged();

        const QString demo = DemoSourcePath();
        const U32 file = ElfApi::GetSrcFileIndex(demo);
        const U32 square = U32(ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(file, LineWithText(demo, "return v * v;"), 0)));
        CDevice &device = engine.Device();
        ASSERT_EQ(0, device.ScheduleSetBreakpoint(square, BP_STATE_ON, BP_TYPE_ANY));
        U64 next = 0;
        ASSERT_EQ(0, Core::FindNextInstStart(square, &next));
        ASSERT_EQ(0, Core::FindNextInstStart(next, &next));
        ASSERT_EQ(0, device.ScheduleSetBreakpoint(U32(next), BP_STATE_DISABLED, BP_TYPE_ANY));
        bool unwound = false;
        // Bound to a local context: the call stack outlives this test, its captures do not.
        QObject unwindContext;
        QObject::connect(CCallStack::_GetSingleton(), &CCallStack::UnwindComplete, &unwindContext,
                         [&] { unwound = device.GetPC() == square; });
        ASSERT_EQ(0, device.ScheduleContinue(0));
        ASSERT_TRUE(PumpUntil([&] { return device.IsHalted() && unwound && window.GetPCAddr() == I64(square); }));
        ASSERT_TRUE(PumpUntil([&] {
            return window.GetTopRow() >= 0 && window.GetRowCount() >= window.GetVisibleRowCount() + window.GetTopRow();
        }));
        // A few rows of the caller above: the label and the statement of Square show.
        window.EnsureRowVisible(window.FindRowOfAddr(square));
        window.SetActive(true);
        window.UpdateSidebar();
        window.Repaint();
        Settle(&window);
        const QString error = SaveScreenshot(&window, QStringLiteral("disassembly_window_%1").arg(QString::fromLatin1(fw.file)));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();

        // The export dialog over the window, as its export action opens it.
        if (fw.arm) {
            CDisassemblyExportDialog dialog(&window);
            dialog.SetAddrRange(U32(window.GetRowAddr(window.GetTopRow())),
                                U32(window.GetRowAddr(window.GetTopRow() + window.GetVisibleRowCount())));
            dialog.SelectFunction(QStringLiteral("Square"));
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            Settle(&dialog);
            const QString dialogError = SaveScreenshot(&dialog, QStringLiteral("disassembly_export_dialog"));
            EXPECT_TRUE(dialogError.isEmpty()) << dialogError.toStdString();
            dialog.reject();
        }
    }
    SetSrcTextProvider(nullptr);
    ElfApi::Deinit();
}

INSTANTIATE_TEST_SUITE_P(BothCores, DisassemblyWindowScreens,
                         ::testing::Values(kCortexM_O0, kRv32_O0),
                         [](const auto &info) { return std::string(info.param.file); });
