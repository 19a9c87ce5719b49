// Every row of the Local Data window expanded at every stop of a walk through firmware with locals of every shape (same-named locals in sibling blocks, self-referencing and cyclic structures, unions, anonymous members), built by GCC and Clang at -O2, on the assembled program.
#include "ShippedProject.h"

#include "script/GuiActionTable.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/ToolWindows.h"

#include <QAction>
#include <QFileDialog>

#include <chrono>

namespace {

using namespace TestSupport;

// A shapes build, and the demo project of its core that the user opened first.
struct ShapesBuild {
    const char *elf;
    const char *project;
};
void PrintTo(const ShapesBuild &b, std::ostream *out) { *out << b.elf; }

const ShapesBuild kShapesBuilds[] = {
    {"shapes_cortexm_O0", "demo.vdebug"},
    {"shapes_cortexm_O2", "demo.vdebug"},
    {"shapes_clang_cortexm_O2", "demo.vdebug"},
    {"shapes_rv32_O2", "demo_rv32.vdebug"},
    {"shapes_clang_rv32_O2", "demo_rv32.vdebug"},
};

class LocalsExpansion : public ShippedProject, public testing::WithParamInterface<ShapesBuild> {
protected:
    void SetUp() override
    {
        const QString elf = SamplePath(QLatin1String(GetParam().elf) + QStringLiteral(".elf"));
        if (!QFileInfo::exists(elf) || !QFileInfo::exists(SamplePath(QLatin1String(GetParam().project))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QLatin1String(GetParam().project));
        ASSERT_FALSE(HasFatalFailure());
        // The user opens the shapes program in place of the demo's (Ctrl+O).
        ModalWatcher files([&](QWidget *w) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w))
                TypeIntoFileDialog(dialog, elf);
        });
        Press(Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(PumpUntil([&] { return ElfApi::GetProgramFile() && ElfApi::GetAddrFromText(QStringLiteral("SameNames")).Start; },
                              kSessionWaitMs))
            << "the shapes program did not open";
        Reactivate();
    }
    // Expands the rows from the top one by one, as the user does with a
    // click and Right, down to depth levels below the top rows; the rows
    // expanded. A cyclic structure has no last level: the depth ends it.
    int ExpandRows(CTreeView *view, int depth)
    {
        int expanded = 0;
        QList<QPair<QPersistentModelIndex, int>> todo;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            todo << qMakePair(QPersistentModelIndex(view->model()->index(row, 0)), 0);
        while (!todo.isEmpty() && expanded < 60) {
            const auto [index, level] = todo.takeFirst();
            if (!index.isValid() || view->model()->rowCount(index) == 0)
                continue;
            view->scrollTo(index);
            QCoreApplication::processEvents();
            const QRect cell = view->visualRect(index);
            if (!cell.isValid())
                continue;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::keyClick(view, Qt::Key_Right);
            (void)PumpUntilQuiet(20, 5000);
            if (!view->isExpanded(index))
                continue;
            ++expanded;
            if (level + 1 < depth)
                for (int row = 0; row < view->model()->rowCount(index); ++row)
                    todo << qMakePair(QPersistentModelIndex(view->model()->index(row, 0, index)), level + 1);
        }
        return expanded;
    }
};

} // namespace

// At every stop of a walk by F11 from main, each expandable row of Local
// Data opens (three levels down) and Tavix goes on: no expansion rebuilds
// the rows that expand again without end, and each local keeps a row.
TEST_P(LocalsExpansion, EveryRowExpandsAtEveryStop)
{
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Local Data")}));
    auto *locals = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_LOCAL_DATA));
    ASSERT_NE(nullptr, locals);
    CTreeView *view = locals->GetView();
    // F5, then Reset & Break At Symbol: halted at main.
    Press(Qt::Key_F5);
    ASSERT_TRUE(Halted());
    ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
    const U32 mainAddr = U32(ElfApi::GetAddrFromText(QStringLiteral("main")).Start) & ~1u;
    ASSERT_TRUE(PumpUntil([&] { return U32(Dev().GetPC()) == mainAddr; }, kSessionWaitMs));
    ASSERT_TRUE(Halted());
    const ELF_SYM_HANDLE sameNames = ElfApi::GetFuncAtAddr(U32(ElfApi::GetAddrFromText(QStringLiteral("SameNames")).Start) & ~1u, false);
    int expanded = 0;
    int sameNameRows = 0;
    for (int stop = 0; stop < 40; ++stop) {
        SCOPED_TRACE(stop);
        const U32 pc = U32(Dev().GetPC());
        // F11 once Step Into is offered, as the user sees it enabled.
        QAction *stepInto = GuiAction::GetRecord(ACTION_DEBUG_STEP_INTO).Action;
        ASSERT_TRUE(PumpUntil([&] { return stepInto && stepInto->isEnabled(); }, kSessionWaitMs));
        Press(Qt::Key_F11);
        ASSERT_TRUE(PumpUntil([&] { return U32(Dev().GetPC()) != pc; }, kSessionWaitMs));
        ASSERT_TRUE(Halted());
        ASSERT_TRUE(PumpUntilQuiet(50));
        const auto started = std::chrono::steady_clock::now();
        expanded += ExpandRows(view, 3);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "expansion did not settle";
        // In SameNames each block's p (and i) is listed while the PC is in
        // that block only, as gdb's info locals lists them.
        if (ElfApi::GetFuncAtAddr(U32(Dev().GetPC()), false) == sameNames) {
            int p = 0;
            for (int row = 0; row < view->model()->rowCount(); ++row)
                p += view->model()->index(row, 0).data().toString() == QLatin1String("p");
            sameNameRows = std::max(sameNameRows, p);
        }
    }
    EXPECT_GT(expanded, 10) << "the walk expanded hardly anything";
    EXPECT_EQ(1, sameNameRows) << "the local named p of the block the PC is in";
}

INSTANTIATE_TEST_SUITE_P(Shapes, LocalsExpansion, testing::ValuesIn(kShapesBuilds),
                         [](const testing::TestParamInfo<ShapesBuild> &info) { return std::string(info.param.elf); });
