// Pointers in the Global Data window of the assembled program on the values sample, as a user
// reaches them (project opened, F5, Reset & Break At Symbol, a click and Right on a row):
// function pointers by name and not expanded, pointers into objects, an empty string.
#include "ShippedProject.h"

#include "tests/support/QtPrinters.h"

#include "ui/mainwindow/ToolWindows.h"

#include <QFileDialog>

namespace {

using namespace TestSupport;

class ValueTexts : public ShippedProject, public testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        m_elf = SamplePath(QLatin1String(GetParam()) + QStringLiteral(".elf"));
        if (!QFileInfo::exists(m_elf) || !QFileInfo::exists(SamplePath(QStringLiteral("values.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("values.vdebug"));
        ASSERT_FALSE(HasFatalFailure());
        if (!m_elf.endsWith(QLatin1String("_O0.elf"))) {
            // The user opens the other build in place of the project's (Ctrl+O).
            ModalWatcher files([&](QWidget *w) {
                if (auto *dialog = qobject_cast<QFileDialog *>(w))
                    TypeIntoFileDialog(dialog, m_elf);
            });
            Press(Qt::Key_O, Qt::ControlModifier);
            ASSERT_TRUE(PumpUntil([&] { return ElfApi::GetProgramFilePath() == m_elf; }, kSessionWaitMs))
                << "the program did not open";
            Reactivate();
        }
    }
    // The row's value once the window has settled on one the predicate takes.
    QString Value(CWindow *window, const char *name, const std::function<bool(const QString &)> &ready)
    {
        const QRegularExpression row(QStringLiteral("^%1$").arg(QLatin1String(name)));
        QString text;
        (void)PumpUntil([&] {
            text = CellText(window, row, QStringLiteral("Value"));
            return ready(text);
        }, kSessionWaitMs);
        return text;
    }
    QString m_elf;
};

} // namespace

// Halted in main: a function pointer shows its function's name and has no
// row below it; a pointer into an array names the element's object and
// offset; a pointer to an empty string shows "" (not its own low byte as a
// character).
TEST_P(ValueTexts, PointersShowWhatTheyPointAt)
{
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Global Data")}));
    auto *globals = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_GLOBAL_DATA));
    ASSERT_NE(nullptr, globals);
    StartAtMain();
    ASSERT_FALSE(HasFatalFailure());
    const auto ends = [](const char *tail) { return [tail](const QString &t) { return t.endsWith(QLatin1String(tail)); }; };
    EXPECT_TRUE(ends(" <cmd_status>")(Value(globals, "g_handler", ends(" <cmd_status>"))));
    EXPECT_TRUE(ends(" <g_buf+4>")(Value(globals, "g_cursor", ends(" <g_buf+4>"))));
    const QString empty = Value(globals, "g_empty", ends(" \"\""));
    EXPECT_TRUE(empty.endsWith(QLatin1String(" \"\""))) << empty.toStdString();
    EXPECT_FALSE(empty.contains(QLatin1Char('\''))) << empty.toStdString();
    // Right on the function pointer's row opens nothing: it has none below it.
    CTreeView *view = globals->GetView();
    QModelIndex handler;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == QLatin1String("g_handler"))
            handler = view->model()->index(r, 0);
    ASSERT_TRUE(handler.isValid());
    view->scrollTo(handler);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(handler).center());
    QTest::keyClick(view, Qt::Key_Right);
    (void)PumpUntilQuiet(20, 2000);
    EXPECT_FALSE(view->model()->hasChildren(handler));
    EXPECT_EQ(0, view->model()->rowCount(handler));

}

INSTANTIATE_TEST_SUITE_P(Builds, ValueTexts, testing::Values("values_cortexm_O0"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
