// The find dialog and the find results window on a real X server, over the demo program's sources, saved into the screenshot gallery.
#include "ui/code/FindReplaceDialog.h"
#include "ui/code/FindResultsWindow.h"

#include "app/Engine.h"
#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/Screenshot.h"

#include <QTreeView>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

// Drives the find dialog and the results window through one real search over the sources named by
// a sample ELF file, and saves a picture of each. The ELF file is loaded first because the list of
// project files comes from it. Both windows live in an inner block, so they are gone before
// ElfApi::Deinit.
TEST(FindScreens, DialogAndResults)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(kCortexM_O0.file));
    ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(elf));
    // Both option sections open, as a user who has used them left them.
    CSettingsStore::SetValue({QStringLiteral("AppData"), QStringLiteral("FindReplaceDialog")},
                             QStringLiteral("FindOptionsVisible"), true);
    CSettingsStore::SetValue({QStringLiteral("AppData"), QStringLiteral("FindReplaceDialog")},
                             QStringLiteral("ResultOptionsVisible"), true);
    {
        // The dialog is never handed this window, yet its results are read from here, so it has to
        // exist before FindAll.
        CFindResultsWindow results;
        results.setGeometry(80, 420, 760, 260);
        CFindReplaceDialog dialog;
        QStringList sources = ElfApi::GetSrcFilePaths();
        // A path listed twice would be searched twice and show its lines twice.
        sources.removeDuplicates();
        ASSERT_FALSE(sources.isEmpty());
        dialog.SetProjectFiles(sources);
        dialog.SetLookIn(CFindReplaceDialog::LOOK_IN_PROJECT);
        FIND_OPTIONS options;
        options.WholeWord = true;
        dialog.SetOptions(options);
        dialog.SetShowFilePaths(false);
        dialog.SetFindWhatText(QStringLiteral("Square"));
        dialog.UpdateControls();
        dialog.move(80, 40);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // An empty string means the picture was saved; otherwise the text is printed with the
        // failure.
        const QString shot = SaveScreenshot(&dialog, QStringLiteral("find_dialog"));
        EXPECT_TRUE(shot.isEmpty()) << shot.toStdString();

        dialog.FindAll();
        dialog.WaitForFindAll();
        ASSERT_GT(results.GetResultCount(), 1);
        results.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&results));
        results.GetView()->setFocus();
        results.SetCurrentLine(2);
        const QString list = SaveScreenshot(&results, QStringLiteral("find_results"));
        EXPECT_TRUE(list.isEmpty()) << list.toStdString();
    }
    ElfApi::Deinit();
}
