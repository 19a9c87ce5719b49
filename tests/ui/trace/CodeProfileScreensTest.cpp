// The code profile window, its export dialog and its filter dialog on a real X server, saved into the gallery.
#include "ProfileTargetUtil.h"

#include "tests/support/MissingTool.h"
#include "tests/support/Screenshot.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileExportDialog.h"
#include "ui/trace/CodeProfileFilterDialog.h"

#include <QRadioButton>

#include <gtest/gtest.h>

using TestSupport::SampleFirmware;

namespace {

class CodeProfileScreens : public ::testing::TestWithParam<SampleFirmware> {};

// One pass of the main loop: functions with their counts and bars, the inner
// function expanded to lines and instructions, the recursion excluded from
// load; then the export dialog choosing functions and the filters dialog.
TEST_P(CodeProfileScreens, ProfileOfOnePassAndItsDialogs)
{
    CProfileTarget t;
    const std::string why = t.Start(GetParam());
    if (!why.empty())
        TAVIX_SKIP_MISSING() << why;
    ASSERT_TRUE(t.RunOnePass());
    CCodeProfileWindow *w = t.Window();
    t.Host().resizeDocks({w->GetDock()}, {860}, Qt::Horizontal);
    w->Init();
    CCodeProfileDataModel *model = w->GetProfileModel();
    ASSERT_EQ(0, TriggerActionWithArg(ACTION_PROFILE_EXCLUDE, QStringLiteral("Fact")));
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->Root.Child(r).Name == QLatin1String("Inner")) {
            const QModelIndex shown = w->MapFromSource(model->index(r, 0));
            static_cast<CTreeView *>(w->GetView())->expand(shown);
            static_cast<CTreeView *>(w->GetView())->expand(w->GetView()->model()->index(0, 0, shown));
        }
    w->ResizeColumns(true);
    const QString suffix = GetParam().arm ? QStringLiteral("cortexm") : QStringLiteral("rv32");
    QString error = TestSupport::SaveScreenshot(&t.Host(), QStringLiteral("CodeProfile_") + suffix);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    if (!GetParam().arm)
        return;   // the dialogs once
    CCodeProfileExportDialog *dialog = w->GetExportDialog();
    dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonSelectedFuncs"))->setChecked(true);
    dialog->show();
    dialog->GetSelectionModel()->SetCheckState(dialog->GetSelectionModel()->index(0, 0), 2);
    dialog->GetTreeView()->expandToDepth(0);
    error = TestSupport::SaveScreenshot(dialog, QStringLiteral("CodeProfileExportDialog"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    dialog->reject();

    CCodeProfileFilterDialog filters(w);
    filters.Mode = CP_FILTER_DIALOG_SHOW;
    filters.SetMode();
    filters.SetCommandHistory(w->GetFilterHistory());
    CProfileNode cov, load;
    model->GetExcludedTree(cov, 2);
    model->GetExcludedTree(load, 1);
    filters.SetCovFilterTree(cov);
    filters.SetLoadFilterTree(load);
    filters.show();
    error = TestSupport::SaveScreenshot(&filters, QStringLiteral("CodeProfileFilterDialog"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    filters.close();
    w->RemoveAllFilters();
}

INSTANTIATE_TEST_SUITE_P(Cores, CodeProfileScreens, ::testing::ValuesIn(TestSupport::kProfileFirmware));

} // namespace
