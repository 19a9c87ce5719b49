// The call graph window on the profile firmware: roots, stack totals and the maximum-stack path against GCC's
// reports, recursion and pointer-call markers, grouping of call sites, path search, commands, and the item texts.
#include "tests/app/EngineTarget.h"
#include "tests/app/GccReports.h"
#include "tests/support/MissingTool.h"
#include "tests/support/WindowTestHost.h"

#include "core/CallGraph.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CallGraphWindow.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::SampleFirmware;

namespace {

// The model's texts for hand-made items: stack, depth and call-site columns.
TEST(CallGraphTexts, StackDepthAndCallSiteTexts)
{
    struct CASE {
        I32 local, total;
        U32 flags;
        bool callees;
        const char *totalText, *localText;
    } cases[] = {
        {24, 24, 0, false, "24", "24"},      // a leaf shows its own bytes in both columns
        {-1, -1, 0, false, "N/A", "N/A"},    // a leaf of unknown size
        {8, 0, CG_FLAG_RECURSION, true, "N/A", "8"},   // total 0 with a flag: no bound known
        {8, 120, CG_FLAG_UNKNOWN_CALLEE, true, "120+", "8"},   // a lower bound
        {8, 4096, 0, true, "4\u2008" "096", "8"},   // digit grouping
    };
    for (const CASE &c : cases) {
        CCallGraphItem item;
        item.GraphNode.localStack = c.local;
        item.GraphNode.totalStack = c.total;
        item.GraphNode.flags = c.flags;
        if (c.callees)
            item.GraphNode.callees = {1};
        EXPECT_EQ(QString::fromUtf8(c.totalText), CCallGraphDataModel::GetStackText(item, true)) << c.total;
        EXPECT_EQ(QString::fromUtf8(c.localText), CCallGraphDataModel::GetStackText(item, false)) << c.local;
    }
    struct DEPTH {
        U32 depth, flags;
        const char *text;
    } depths[] = {
        {0, CG_FLAG_RECURSION | CG_FLAG_UNKNOWN_CALLEE, "0"},   // depth 0 never carries a suffix
        {3, CG_FLAG_RECURSION, "3 + R"},
        {2, CG_FLAG_RECURSION | CG_FLAG_UNKNOWN_CALLEE | CG_FLAG_DEPTH_LIMIT, "2 + R + FP + ?"},
        {1, CG_FLAG_UNKNOWN_STACK, "1"},
    };
    for (const DEPTH &d : depths)
        EXPECT_EQ(QString::fromLatin1(d.text), CCallGraphDataModel::GetDepthText(d.depth, d.flags)) << d.depth;
    CCallGraphItem sites;
    sites.CallSitePCs = {0x080001A4u, 0x0800FF00u};
    EXPECT_EQ(Util::FormatHex(0x080001A4u, 8, false, true) + ", " + Util::FormatHex(0x0800FF00u, 8, false, true),
              CCallGraphDataModel::GetCallSitesText(sites));
}

class CallGraphWindowTest : public testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        ENGINE_START_OR_SKIP(t, GetParam());
        host = std::make_unique<TestSupport::CTestHostWindow>();
        host->setGeometry(40, 40, 900, 600);
        w = host->AddDocked<CCallGraphWindow>(QStringLiteral("CallGraph"));
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        w->GetDock()->show();
        CCallGraphDataModel::IsGroupCallees = true;
        w->Init();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !w->IsBuilding(); }, 20000));
        gcc = ReadGccReports(t.ElfPath());
        ASSERT_FALSE(gcc.own.empty());
    }
    void TearDown() override
    {
        host.reset();
        CCallGraphDataModel::IsGroupCallees = true;
        CG_Free();
    }
    CCallGraphDataModel *M() { return w->GetGraphModel(); }
    QString Text(const QModelIndex &i, int col) { return M()->index(i.row(), col, i.parent()).data().toString(); }
    QModelIndex Child(const QModelIndex &parent, const QString &name)
    {
        for (int r = 0; r < M()->rowCount(parent); ++r)
            if (Text(M()->index(r, 0, parent), 0) == name)
                return M()->index(r, 0, parent);
        return {};
    }
    U32 SymOf(const char *name)
    {
        ELF_FILE *file = ElfApi::GetProgramFile();
        for (U32 i = 0; i < CG_GetNodeCount(); ++i)
            if (const char *n = ELF_GetSymName(ELF_GetSymHandleByIdx(file, int(CG_GetNode(i)->symIdx))); n && !strcmp(n, name))
                return CG_GetNode(i)->symIdx;
        return 0xFFFFFFFFu;
    }
    // The first item of that name among the items built so far, depth first.
    QModelIndex Built(const QString &name, const QModelIndex &parent = QModelIndex())
    {
        for (int r = 0; r < M()->rowCount(parent); ++r) {
            const QModelIndex i = M()->index(r, 0, parent);
            if (Text(i, 0) == name)
                return i;
            if (const QModelIndex below = Built(name, i); below.isValid())
                return below;
        }
        return {};
    }
    // The model item of a function, found and expanded the way View.CallGraph does.
    QModelIndex ItemOf(const char *name)
    {
        w->ShowFunc(QString::fromLatin1(name));
        const CCallGraphNode *n = w->GetCurrentNode();
        return n && n->Item.Name == QLatin1String(name) ? M()->IndexOf(n) : QModelIndex();
    }
    // The names from main (or the top level) down to the view's current item.
    std::vector<std::string> CurrentPath()
    {
        std::vector<std::string> names;
        for (const CCallGraphNode *n = w->GetCurrentNode(); n; n = n->Parent) {
            names.insert(names.begin(), n->Item.Name.toStdString());
            if (names.front() == "main")
                break;   // the start-up code above it is no part of the sample's source
        }
        return names;
    }

    CEngineTarget t;
    std::unique_ptr<TestSupport::CTestHostWindow> host;
    CCallGraphWindow *w = nullptr;
    GccGraph gcc;
};

// Every function of the source that nobody calls is a root (main is called by
// the start-up code); every function's total is GCC's worst case ("+" when a
// pointer call or a recursion leaves it a lower bound); the pointer call
// shows as "<fp-call>" and the depth says so.
TEST_P(CallGraphWindowTest, RootsAndTotalsEqualGccReports)
{
    QAbstractItemModelTester tester(M(), QAbstractItemModelTester::FailureReportingMode::Warning);
    std::set<std::string> roots;
    for (int r = 0; r < M()->rowCount(); ++r) {
        const std::string name = Text(M()->index(r, 0), 0).toStdString();
        if (gcc.own.count(name))
            roots.insert(name);
    }
    std::set<std::string> expected = GccRoots(gcc);
    expected.erase("main");
    EXPECT_EQ(expected, roots);
    for (const auto &[func, own] : gcc.own) {
        SCOPED_TRACE(func);
        if (func == "Fact")
            continue;   // reached only through the pointer: in no tree (checked below)
        std::set<std::string> path;
        bool recursion = false, indirect = false;
        const int worst = GccWorstCase(gcc, func, &path, &recursion, &indirect);
        const QModelIndex item = ItemOf(func.c_str());
        ASSERT_TRUE(item.isValid());
        const bool lowerBound = recursion || indirect;
        const bool leaf = !gcc.calls.count(func);
        EXPECT_EQ(Util::FormatDec(worst, true) + (lowerBound && !leaf ? "+" : ""),
                  Text(item, CCallGraphDataModel::COL_STACK_TOTAL));
        EXPECT_EQ(Util::FormatDec(own, true), Text(item, CCallGraphDataModel::COL_STACK_LOCAL));
    }
    const QModelIndex main = ItemOf("main");
    ASSERT_TRUE(main.isValid());
    EXPECT_EQ(QStringLiteral("1 + FP"), Text(main, CCallGraphDataModel::COL_DEPTH));
    const QModelIndex fp = Child(main, QStringLiteral("<fp-call>"));
    ASSERT_TRUE(fp.isValid()) << "the call through g_fn";
    EXPECT_EQ(QStringLiteral("N/A"), Text(fp, CCallGraphDataModel::COL_STACK_LOCAL));
    EXPECT_FALSE(M()->hasChildren(fp));
    const QModelIndex inner = Child(main, QStringLiteral("Inner"));
    ASSERT_TRUE(inner.isValid());
    EXPECT_EQ(QStringLiteral("profile.c:%1").arg(CEngineTarget::MarkedLine(TAVIX_SOURCE_DIR "/samples/profile/profile.c", "call")),
              Text(inner, CCallGraphDataModel::COL_CALLED_FROM));
    EXPECT_FALSE(ItemOf("Fact").isValid());
}

// Show path with max stack usage on main walks GCC's path of largest worst case and selects its end.
TEST_P(CallGraphWindowTest, MaxStackPathIsGccs)
{
    const QModelIndex main = ItemOf("main");
    ASSERT_TRUE(main.isValid());
    w->actionCallGraphShowMaxPath->trigger();
    EXPECT_EQ(GccMaxStackPath(gcc, "main"), CurrentPath());
    // On a function without callees the path is the function itself.
    const QModelIndex inner = Child(main, QStringLiteral("Inner"));
    w->GetView()->setCurrentIndex(w->MapFromSource(inner));
    w->actionCallGraphShowMaxPath->trigger();
    EXPECT_EQ((std::vector<std::string> {"main", "Inner"}), CurrentPath());
    // On the pointer-call marker: its caller.
    w->GetView()->setCurrentIndex(w->MapFromSource(Child(main, QStringLiteral("<fp-call>"))));
    w->actionCallGraphShowMaxPath->trigger();
    EXPECT_EQ((std::vector<std::string> {"main"}), CurrentPath());
}

// A function called from two sites is one child with both sites while
// callees are grouped and two children otherwise; toggling keeps main expanded.
// A call back into the path ends in a marker that cannot be expanded.
TEST_P(CallGraphWindowTest, GroupingAndRecursionMarkers)
{
    const U32 mainSym = SymOf("main"), innerSym = SymOf("Inner"), factSym = SymOf("Fact");
    ASSERT_NE(0xFFFFFFFFu, mainSym);
    const CG_NODE *mainNode = CG_GetNode(U32(CG_GetNodeOfSym(mainSym)));
    const U32 firstSite = mainNode->sites.at(std::distance(mainNode->callees.begin(),
                                                            std::find(mainNode->callees.begin(), mainNode->callees.end(), innerSym)));
    // A second call site of Inner and a direct call of the recursion, as another build of main might hold.
    ASSERT_EQ(0, CG_AddEdge(mainSym, innerSym, firstSite + 8));
    ASSERT_EQ(0, CG_AddEdge(mainSym, factSym, firstSite + 16));
    w->Init();   // rebuilds from the program: the added edges are gone again
    ASSERT_EQ(0, CG_AddEdge(mainSym, innerSym, firstSite + 8));
    ASSERT_EQ(0, CG_AddEdge(mainSym, factSym, firstSite + 16));
    M()->Populate();
    QModelIndex main = ItemOf("main");
    QModelIndex inner = Child(main, QStringLiteral("Inner"));
    EXPECT_EQ(Util::FormatHex(firstSite, 8, false, true) + ", " + Util::FormatHex(firstSite + 8, 8, false, true),
              Text(inner, CCallGraphDataModel::COL_CALL_SITE_PC));
    const QModelIndex fact = Child(main, QStringLiteral("Fact"));
    ASSERT_TRUE(fact.isValid());
    const QModelIndex marker = Child(fact, QStringLiteral("Fact <recursion>"));
    ASSERT_TRUE(marker.isValid());
    EXPECT_EQ(QStringLiteral("N/A"), Text(marker, CCallGraphDataModel::COL_STACK_LOCAL));
    EXPECT_EQ(QStringLiteral("0"), Text(marker, CCallGraphDataModel::COL_DEPTH));
    EXPECT_FALSE(M()->hasChildren(marker));
    EXPECT_TRUE(Text(main, CCallGraphDataModel::COL_DEPTH).contains(QStringLiteral(" + R")));

    w->GetView()->expand(w->MapFromSource(main));
    w->actionCallGraphGroupCallees->trigger();   // off
    EXPECT_FALSE(CCallGraphDataModel::IsGroupCallees);
    main = Built(QStringLiteral("main"));
    ASSERT_TRUE(main.isValid());
    EXPECT_TRUE(w->GetView()->isExpanded(w->MapFromSource(main))) << "expanded by its node path";
    int innerChildren = 0;
    for (int r = 0; r < M()->rowCount(main); ++r)
        if (Text(M()->index(r, 0, main), 0) == QStringLiteral("Inner")) {
            ++innerChildren;
            EXPECT_EQ(1, M()->GetNode(M()->index(r, 0, main))->Item.CallSitePCs.size());
        }
    EXPECT_EQ(2, innerChildren);
}

// View.CallGraph's search: a root selects itself, a callee is found under its root, anything else changes nothing.
TEST_P(CallGraphWindowTest, ShowFuncFindsThePathFromARoot)
{
    w->ShowFunc(QStringLiteral("Inner"));
    EXPECT_EQ((std::vector<std::string> {"main", "Inner"}), CurrentPath());
    w->ShowFunc(QStringLiteral("TickHandler"));
    ASSERT_NE(nullptr, w->GetCurrentNode());
    EXPECT_EQ(nullptr, w->GetCurrentNode()->Parent) << "a root selects itself";
    EXPECT_EQ(QStringLiteral("TickHandler"), w->GetCurrentNode()->Item.Name);
    for (const char *nothing : {"Fact", "no_such_function", "1 +"}) {
        w->ShowFunc(QString::fromLatin1(nothing));
        EXPECT_EQ(QStringLiteral("TickHandler"), w->GetCurrentNode()->Item.Name) << nothing << ": reachable from no root";
    }
}

// View Implementation and a double click open the function's source; the pointer-call item opens nothing.
TEST_P(CallGraphWindowTest, CommandsOpenTheSourceAtTheRightPlace)
{
    auto *viewSource = new QAction(host.get());
    viewSource->setObjectName(QStringLiteral("actionViewSource"));
    GuiAction::Bind(ACTION_VIEW_SOURCE, viewSource);
    GuiAction::SetEnabled(ACTION_VIEW_SOURCE, true, true);
    QStringList opened;
    QObject::connect(viewSource, &QAction::triggered, [&] { opened << GuiAction::GetArg(ACTION_VIEW_SOURCE); });
    const QModelIndex inner = ItemOf("Inner");
    const QModelIndex main = inner.parent();
    w->actionCallGraphViewImpl->trigger();
    w->actionCallGraphViewCallSite->trigger();
    ASSERT_EQ(2, opened.size());
    const CSrcLoc impl = CSrcLoc::ParseFileLine(GuiAction::CleanArg(opened[0]));
    const CSrcLoc site = CSrcLoc::ParseFileLine(GuiAction::CleanArg(opened[1]));
    EXPECT_EQ(ElfApi::GetSrcLocAtAddr(CG_GetNode(U32(M()->GetNode(inner)->NodeIndex()))->start).Line, impl.Line);
    EXPECT_EQ(CEngineTarget::MarkedLine(TAVIX_SOURCE_DIR "/samples/profile/profile.c", "call"), site.Line);
    opened.clear();
    const QModelIndex fp = w->MapFromSource(Child(main, QStringLiteral("<fp-call>")));
    w->GetView()->setCurrentIndex(fp);
    ASSERT_TRUE(QMetaObject::invokeMethod(w, "OnItemDoubleClicked", Q_ARG(QModelIndex, fp)));
    w->actionCallGraphViewImpl->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(w->actionCallGraphViewImpl->isEnabled());
    GuiAction::Unlink(host.get());
}

INSTANTIATE_TEST_SUITE_P(Cores, CallGraphWindowTest, testing::ValuesIn(TestSupport::kProfileFirmware));

} // namespace
