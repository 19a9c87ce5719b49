// The code profile window on the simulated targets: counts against the loop bounds and objdump, lazy expansion
// under the model tester, filters, the commands and the exports.
#include "ProfileTargetUtil.h"

#include "core/CodeProfile.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileExportDialog.h"
#include "ui/trace/CodeProfileFilterDialog.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDate>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

using TestSupport::SampleFirmware;

namespace {

constexpr U64 kOuter = 7, kInner = 3, kFactN = 5;

CProfileNode *FindChild(CProfileNode &Parent, const QString &Name)
{
    for (auto &c : Parent.Children)
        if (c->Name == Name)
            return c.get();
    return nullptr;
}

CProfileNode *FindLine(CProfileNode &Func, int Line)
{
    for (auto &c : Func.Children)
        if (c->Type == CP_NODE_LINE && c->SrcLoc.Line == Line)
            return c.get();
    return nullptr;
}

QList<QByteArray> ReadLines(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class CodeProfileTarget : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const std::string why = t.Start(GetParam());
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        ASSERT_TRUE(t.RunOnePass()) << "the statistics of one pass arrive";
        model = t.Window()->GetProfileModel();
    }
    void TearDown() override
    {
        if (t.Window())
            t.Window()->RemoveAllFilters();
    }
    U32 Func(const char *name, U32 *size)
    {
        const CAddrRange r = FuncRange(name);
        *size = r.Size;
        return r.Start;
    }
    // objdump's instructions of the function inside its symbol's range.
    std::vector<U32> ObjdumpInsts(const char *name)
    {
        U32 size = 0;
        const U32 start = Func(name, &size);
        std::vector<U32> all = ObjdumpInstAddrs(t.Engine().ElfPath(), GetParam().arm, name), in;
        for (U32 a : all)
            if (a >= start && a < start + size)
                in.push_back(a);
        return in;
    }

    CProfileTarget t;
    CCodeProfileDataModel *model = nullptr;
};

// One pass of the main loop: the inner function entered OUTER x INNER times,
// the recursion FACT_N times, the handler never; every executed instruction
// of the inner function ran once per call; instruction counts equal
// objdump's; "[Unaccounted]" is the total minus the functions' sum.
TEST_P(CodeProfileTarget, CountsFollowTheLoopBoundsAndObjdump)
{
    model->Reload(0, true);
    CProfileNode &root = model->Root;
    CProfileNode *inner = FindChild(root, QStringLiteral("Inner"));
    CProfileNode *fact = FindChild(root, QStringLiteral("Fact"));
    CProfileNode *tick = FindChild(root, QStringLiteral("TickHandler"));
    CProfileNode *main = FindChild(root, QStringLiteral("main"));
    ASSERT_TRUE(inner && fact && tick && main);
    EXPECT_EQ(kOuter * kInner, inner->Raw.RunCount);
    EXPECT_EQ(kFactN, fact->Raw.RunCount);
    EXPECT_EQ(0u, tick->Raw.RunCount);
    EXPECT_EQ(0u, tick->Raw.FetchCount);

    U64 executedInsts = 0;
    for (auto &line : inner->Children)
        for (auto &inst : line->Children)
            if (inst->Raw.FetchCount) {
                EXPECT_EQ(kOuter * kInner, inst->Raw.FetchCount) << std::hex << inst->Addr;
                ++executedInsts;
            }
    EXPECT_GT(executedInsts, 2u);
    EXPECT_EQ(kOuter * kInner * executedInsts, inner->Raw.FetchCount);
    EXPECT_EQ(executedInsts, inner->Raw.CoveredInstCount) << "straight-line code: every executed instruction covers";

    for (const char *name : {"Inner", "Fact", "main", "TickHandler"}) {
        const std::vector<U32> objdump = ObjdumpInsts(name);
        if (objdump.empty())
            TAVIX_SKIP_MISSING() << "objdump lists no instructions of " << name;
        CProfileNode *f = FindChild(root, QLatin1String(name));
        ASSERT_NE(nullptr, f) << name;
        EXPECT_EQ(objdump.size(), f->Raw.InstCount) << name;
        std::vector<U32> nodes;
        for (auto &line : f->Children)
            for (auto &inst : line->Children)
                nodes.push_back(inst->Addr);
        std::sort(nodes.begin(), nodes.end());
        EXPECT_EQ(objdump, nodes) << name << ": one instruction node per objdump line";
    }

    // The loop body's line starts 21 times per pass.
    CProfileNode *callLine = FindLine(*main, CProfileTarget::MarkedLine("call"));
    ASSERT_NE(nullptr, callLine);
    EXPECT_EQ(kOuter * kInner, callLine->Raw.RunCount);
    EXPECT_EQ(1u, callLine->Raw.LineCount);

    // Totals: the root holds every fetch; "[Unaccounted]" the rest.
    CProfileNode &last = root.Child(root.ChildCount() - 1);
    ASSERT_EQ(CP_NODE_UNACCOUNTED, last.Type);
    U64 sum = 0;
    for (auto &c : root.Children)
        if (c.get() != &last)
            sum += c->Raw.FetchCount;
    EXPECT_EQ(CodeProfile::TotalInstCount - sum, last.Raw.FetchCount);
    EXPECT_EQ(CodeProfile::TotalInstCount, root.Raw.FetchCount);
    EXPECT_FLOAT_EQ(100.0f, root.Raw.Load);
    EXPECT_FLOAT_EQ(float(inner->Raw.FetchCount) / float(root.Raw.FetchCount) * 100.0f, inner->Raw.Load);
    for (auto &c : root.Children) {
        EXPECT_LE(c->Raw.CoveredInstCount, c->Raw.InstCount) << c->Name.toStdString();
        EXPECT_LE(c->Raw.CoveredLineCount, c->Raw.LineCount) << c->Name.toStdString();
    }

    // Grouped by file: the firmware's file holds its functions; "[NoSource]" and "[Unaccounted]" come last.
    model->SetOption(CP_OPTION_GROUP_BY_FILE, true);
    const int n = model->Root.ChildCount();
    ASSERT_GE(n, 3);
    CProfileNode *file = FindChild(model->Root, QStringLiteral("profile.c"));
    ASSERT_NE(nullptr, file);
    EXPECT_NE(nullptr, FindChild(*file, QStringLiteral("Inner")));
    EXPECT_EQ(CP_NODE_NO_SOURCE_FUNCS, model->Root.Child(n - 2).Type);
    EXPECT_EQ(CP_NODE_UNACCOUNTED, model->Root.Child(n - 1).Type);
    EXPECT_EQ(QStringLiteral("File / Function"), model->headerData(0, Qt::Horizontal).toString());
    model->SetOption(CP_OPTION_GROUP_BY_FILE, false);
}

// The window builds lines only when an item expands; the model tester
// watches the rows come in, and a second expansion changes nothing. The
// cells show the counts the nodes hold.
TEST_P(CodeProfileTarget, LinesComeOnExpansionWithCleanRowSignals)
{
    // The tester's findings go to the test's output, not the program log.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        std::fprintf(stderr, "%s\n", qPrintable(m));
    });
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    t.Window()->Init();
    CProfileNode *inner = FindChild(model->Root, QStringLiteral("Inner"));
    ASSERT_NE(nullptr, inner);
    EXPECT_FALSE(inner->HasValidFirstChild()) << "a placeholder until it expands";
    const QModelIndex source = model->index(inner->Row, 0);
    const QModelIndex shown = t.Window()->MapFromSource(source);
    ASSERT_TRUE(shown.isValid());
    static_cast<CTreeView *>(t.Window()->GetView())->expand(shown);
    QCoreApplication::processEvents();
    inner = &model->GetNode(source);
    ASSERT_TRUE(inner->HasValidFirstChild());
    EXPECT_EQ(inner->ChildCount(), model->rowCount(source));
    EXPECT_FALSE(model->ExpandItem(source)) << "already built";
    EXPECT_EQ(kOuter * kInner, inner->Raw.RunCount);
    EXPECT_EQ(QStringLiteral("21"), model->data(model->index(inner->Row, CCodeProfileDataModel::COL_RUN_COUNT)));
    const QString cov = model->data(model->index(inner->Row, CCodeProfileDataModel::COL_INST_COVERAGE)).toString();
    EXPECT_TRUE(cov.endsWith(QStringLiteral("/%1)").arg(inner->Raw.InstCount))) << cov.toStdString();
    // Line rows show their source text after the number.
    const QString line = model->data(model->index(0, 0, source)).toString();
    EXPECT_TRUE(line.contains(QStringLiteral(": "))) << line.toStdString();
    // Instructions show address and disassembly.
    const QModelIndex firstLine = model->index(0, 0, source);
    const QString inst = model->data(model->index(0, 0, firstLine)).toString();
    EXPECT_GT(inst.size(), 10) << inst.toStdString();
    qInstallMessageHandler(previous);
}

// Excluding a function from load takes its fetches out of the root's
// filtered count; loads are relative to that smaller total; the history
// keeps the commands; "*" empties the filter list first; removing all
// filters restores everything.
TEST_P(CodeProfileTarget, FilterCommandsChangeTheFilteredCounts)
{
    // A pattern that names no address visits every function and builds its lines.
    t.Window()->Init();
    ASSERT_EQ(0, TriggerActionWithArg(ACTION_PROFILE_EXCLUDE, QStringLiteral("*Handler")));
    for (auto &c : model->Root.Children) {
        EXPECT_EQ(c->Raw.InstCount, c->Filtered.InstCount) << c->Name.toStdString() << ": lines built by a filter";
        EXPECT_EQ(c->Name.endsWith(QLatin1String("Handler")), c->IsInSet(model->LoadFilters)) << c->Name.toStdString();
    }
    t.Window()->RemoveAllFilters();
    model->Reload(0, true);
    CProfileNode *inner = FindChild(model->Root, QStringLiteral("Inner"));
    ASSERT_NE(nullptr, inner);
    const U64 innerFetches = inner->Raw.FetchCount;
    const U64 total = model->Root.Raw.FetchCount;
    ASSERT_EQ(0, TriggerActionWithArg(ACTION_PROFILE_EXCLUDE, QStringLiteral("Inner")));
    inner = FindChild(model->Root, QStringLiteral("Inner"));
    EXPECT_EQ(total - innerFetches, model->Root.Filtered.FetchCount);
    EXPECT_EQ(0u, inner->Filtered.FetchCount);
    EXPECT_EQ(0, inner->GetCheckState(model->LoadFilters));
    EXPECT_EQ(QString(), model->GetLoadText(*inner));
    CProfileNode *fact = FindChild(model->Root, QStringLiteral("Fact"));
    EXPECT_FLOAT_EQ(float(fact->Filtered.FetchCount) / float(total - innerFetches) * 100.0f, fact->Filtered.Load);
    EXPECT_EQ(innerFetches, inner->Raw.FetchCount) << "the raw counts stay";
    for (auto &c : model->Root.Children)
        EXPECT_EQ(c->Raw.InstCount, c->Filtered.InstCount) << c->Name.toStdString() << ": a load filter keeps the sizes";
    ASSERT_EQ(1, t.Window()->GetFilterHistory().size());
    EXPECT_TRUE(t.Window()->GetFilterHistory().first().startsWith(QStringLiteral("Profile.Exclude")));

    // Coverage: excluding everything empties the filtered sizes; the load filter stays.
    ASSERT_EQ(0, TriggerActionWithArg(ACTION_COVERAGE_EXCLUDE, QStringLiteral("*")));
    EXPECT_EQ(0u, model->Root.Filtered.InstCount);
    EXPECT_EQ(QString(), model->GetInstCoverageText(model->Root.Child(0)));
    ASSERT_EQ(0, TriggerActionWithArg(ACTION_COVERAGE_INCLUDE, QStringLiteral("Fact")));
    fact = FindChild(model->Root, QStringLiteral("Fact"));
    EXPECT_EQ(fact->Raw.InstCount, fact->Filtered.InstCount);
    EXPECT_TRUE(FindChild(model->Root, QStringLiteral("main"))->IsInSet(model->CovFilters)) << "the others stay excluded";

    // An address pattern visits only the function that holds it.
    U32 size = 0;
    const QString factAddr = QString::number(Func("Fact", &size), 16);
    ASSERT_EQ(0, TriggerActionWithArg(ACTION_PROFILE_EXCLUDE, factAddr));
    fact = FindChild(model->Root, QStringLiteral("Fact"));
    bool factInstExcluded = false;
    for (auto &line : fact->Children)
        for (auto &inst : line->Children)
            factInstExcluded |= inst->IsInSet(model->LoadFilters);
    EXPECT_TRUE(factInstExcluded);
    EXPECT_FALSE(FindChild(model->Root, QStringLiteral("main"))->IsInSet(model->LoadFilters));

    t.Window()->RemoveAllFilters();
    EXPECT_TRUE(t.Window()->GetFilterHistory().isEmpty());
    EXPECT_EQ(total, model->Root.Filtered.FetchCount);
    EXPECT_EQ(model->Root.Raw.InstCount, model->Root.Filtered.InstCount);
}

// The export commands: CSV by functions (the constant, its text or its
// number give the same file), lines and instructions, the text report; a
// path that cannot be written fails and leaves no file.
TEST_P(CodeProfileTarget, ExportCommandsWriteTheFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString funcs = dir.filePath(QStringLiteral("funcs.csv"));
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROFILE_EXPORT_CSV, funcs, QStringLiteral("CSV_FUNCS")));
    const QList<QByteArray> rows = ReadLines(funcs);
    ASSERT_GT(rows.size(), 4);
    EXPECT_EQ(QByteArray(CodeProfileReport::kCsvFuncsHeader), rows[0]);
    QByteArray innerRow;
    for (const QByteArray &r : rows)
        if (r.startsWith("\"Inner\","))
            innerRow = r;
    const QList<QByteArray> cells = innerRow.split(',');
    ASSERT_EQ(7, cells.size()) << innerRow.constData();
    EXPECT_EQ(QByteArray::number(qulonglong(ObjdumpInsts("Inner").size())), cells[3]);
    EXPECT_EQ(QByteArray("21"), cells[5]);

    const QString lines1 = dir.filePath(QStringLiteral("lines1.csv"));
    const QString lines2 = dir.filePath(QStringLiteral("lines2.csv"));
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROFILE_EXPORT_CSV, lines1, QStringLiteral("CSV_LINES")));
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROFILE_EXPORT_CSV, lines2, QStringLiteral("1")));
    const QList<QByteArray> lineRows = ReadLines(lines1);
    EXPECT_EQ(lineRows, ReadLines(lines2));
    const QByteArray callLine = "\"profile.c\"," + QByteArray::number(CProfileTarget::MarkedLine("call")) + ",";
    bool found = false;
    for (const QByteArray &r : lineRows)
        if (r.startsWith(callLine)) {
            found = true;
            EXPECT_TRUE(r.contains("'call'") || r.contains("Inner();")) << r.constData();
        }
    EXPECT_TRUE(found) << "the loop body's line";

    const QString insts = dir.filePath(QStringLiteral("insts.csv"));
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROFILE_EXPORT_CSV, insts, QStringLiteral("2")));
    std::vector<U32> innerAddrs;
    U32 size = 0;
    const U32 start = Func("Inner", &size);
    for (const QByteArray &r : ReadLines(insts)) {
        const QList<QByteArray> c = r.split(',');
        ASSERT_EQ(6, c.size()) << r.constData();
        bool ok = false;
        const U32 addr = U32(c[0].toUInt(&ok, 16));
        if (ok && addr >= start && addr < start + size) {
            innerAddrs.push_back(addr);
            EXPECT_FALSE(c[1].isEmpty()) << "an opcode at " << c[0].constData();
        }
    }
    EXPECT_EQ(ObjdumpInsts("Inner"), innerAddrs);

    const QString report = dir.filePath(QStringLiteral("report.txt"));
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROFILE_EXPORT, report));
    const QList<QByteArray> text = ReadLines(report);
    ASSERT_GT(text.size(), 10);
    EXPECT_EQ(QByteArray("Tavix Code Profile Report"), text[0]);
    EXPECT_TRUE(text.contains("Code Coverage Summary"));
    EXPECT_TRUE(text.contains("Code Profile Summary"));

    const QString bad = dir.filePath(QStringLiteral("missing/dir/report.txt"));
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_PROFILE_EXPORT, bad));
    EXPECT_FALSE(QFile::exists(bad));
    EXPECT_FALSE(GuiAction::GetError(ACTION_PROFILE_EXPORT).isEmpty());
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_PROFILE_EXPORT_CSV, funcs)) << "two arguments needed";
}

// The export commands write what the reports make of a separate copy of a
// freshly built full tree of files, functions, lines and instructions, byte
// for byte: the export reads its model's own tree in place, and the tree built
// by moving nodes into their parents holds the same nodes as one copied.
TEST_P(CodeProfileTarget, ExportsMatchReportsOfACopiedFullTree)
{
    CCodeProfileDataModel fresh(nullptr);
    fresh.Options |= CP_OPTION_GROUP_BY_FILE;
    fresh.Reload(0, true);
    CProfileNode copy(fresh.Root);
    ASSERT_GT(copy.ChildCount(), 1);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *variant;
        int number;
    } variants[] = {{"CSV_FUNCS", CSV_FUNCS}, {"CSV_LINES", CSV_LINES}, {"CSV_INSTS", CSV_INSTS}};
    for (const auto &v : variants) {
        const QString path = dir.filePath(QLatin1String(v.variant) + QStringLiteral(".csv"));
        ASSERT_EQ(0, GuiAction::Perform(ACTION_PROFILE_EXPORT_CSV, path, QLatin1String(v.variant)));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray got = f.readAll();
        EXPECT_GT(got.count('\n'), 2) << v.variant;
        EXPECT_EQ(CodeProfileReport::BuildCsv(copy, v.number, {}), got) << v.variant;
    }

    const QString report = dir.filePath(QStringLiteral("report.txt"));
    CodeProfileReport::TITLE title;
    title.ProjectPath = CProject::GetInstance()->GetFilePath();
    title.ProgramPath = CProject::GetInstance()->GetDataFilePath();
    title.Date = QDate::currentDate();
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROFILE_EXPORT, report));
    if (title.Date != QDate::currentDate())
        title.Date = QDate::currentDate();   // written across midnight
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(CodeProfileReport::BuildText(copy, {}, title), f.readAll());
}

// The export selection: "Selected Functions" writes exactly the checked
// functions and needs one checked; "Selected Modules" writes every function
// of a checked module; a module's own mark wins over its functions'; the
// format switch changes the file's extension.
TEST_P(CodeProfileTarget, ExportScopesFollowTheCheckMarks)
{
    CCodeProfileExportDialog *dialog = t.Window()->GetExportDialog();
    CCodeProfileExportDataModel *sel = dialog->GetSelectionModel();
    sel->Reload(0, true);
    int fileRow = -1;
    for (int r = 0; r < sel->rowCount(); ++r)
        if (sel->Root.Child(r).Name == QLatin1String("profile.c"))
            fileRow = r;
    ASSERT_GE(fileRow, 0);
    const QModelIndex file = sel->index(fileRow, 0);
    int innerRow = -1;
    for (int r = 0; r < sel->rowCount(file); ++r)
        if (sel->GetNode(sel->index(r, 0, file)).Name == QLatin1String("Inner"))
            innerRow = r;
    ASSERT_GE(innerRow, 0);

    dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonSelectedFuncs"))->setChecked(true);
    ASSERT_EQ(CCodeProfileExportDialog::SCOPE_FUNCTIONS, dialog->GetExportScope());
    dialog->UnselectAll();
    EXPECT_EQ(0, sel->GetCheckedCount()) << "OK stays disabled";
    ASSERT_TRUE(sel->setData(sel->index(innerRow, 0, file), 2, Qt::CheckStateRole));
    EXPECT_EQ(1, sel->GetCheckState(sel->GetNode(file))) << "some functions checked";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sel.csv"));
    ASSERT_EQ(0, dialog->ExportCSV(path, CSV_FUNCS));
    QList<QByteArray> rows = ReadLines(path);
    ASSERT_EQ(2, rows.size());
    EXPECT_TRUE(rows[1].startsWith("\"Inner\","));

    // The module checked: all its functions, also in the functions scope after unchecking one.
    dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonSelectedFiles"))->setChecked(true);
    dialog->UnselectAll();
    sel->Reload(0, true);
    const QModelIndex file2 = sel->index(fileRow, 0);
    sel->SetCheckState(file2, 2);
    sel->SetCheckState(sel->index(innerRow, 0, file2), 0);
    EXPECT_EQ(2, sel->GetCheckState(sel->GetNode(file2))) << "its own mark wins";
    ASSERT_EQ(0, dialog->ExportCSV(path, CSV_FUNCS));
    rows = ReadLines(path);
    bool inner = false;
    for (const QByteArray &r : rows)
        inner |= r.startsWith("\"Inner\",");
    EXPECT_TRUE(inner) << "modules scope writes every function of the module";
    EXPECT_GT(rows.size(), 4);

    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("editBoxFile"));
    edit->setText(QStringLiteral("/tmp/x/report.txt"));
    dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonFormatCSV"))->setChecked(true);
    EXPECT_EQ(QStringLiteral("/tmp/x/report.csv"), edit->text());
    edit->setText(QStringLiteral("/tmp/x/report"));
    dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonFormatText"))->setChecked(true);
    EXPECT_EQ(QStringLiteral("/tmp/x/report.txt"), edit->text());
    dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonApplication"))->setChecked(true);
    dialog->UnselectAll();
}

// The filter dialogs: an empty pattern opens the dialog, whose answer runs
// the commands it asks for; the filters page lists the history and the
// excluded items, or says there are none.
TEST_P(CodeProfileTarget, FilterDialogsAskAndShow)
{
    FILTER_DIALOG_RESULT answer;
    answer.pattern = QStringLiteral("main");
    answer.load = true;
    answer.coverage = false;
    answer.accepted = true;
    int mode = -1;
    CCodeProfileWindow::SetDialogRunner([&](CCodeProfileFilterDialog *d) {
        mode = d->Mode;
        EXPECT_EQ(QStringLiteral("Exclude Items"), d->windowTitle());
        EXPECT_EQ(QStringLiteral("Exclude from Load"), d->findChild<QCheckBox *>(QStringLiteral("checkBoxLoad"))->text());
        return answer;
    });
    model->Reload(0, true);
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROFILE_EXCLUDE, QString()));
    CCodeProfileWindow::SetDialogRunner({});
    EXPECT_EQ(CP_FILTER_DIALOG_EXCLUDE, mode);
    EXPECT_TRUE(FindChild(model->Root, QStringLiteral("main"))->IsInSet(model->LoadFilters));
    EXPECT_FALSE(FindChild(model->Root, QStringLiteral("main"))->IsInSet(model->CovFilters));

    CCodeProfileFilterDialog show(t.Window());
    show.Mode = CP_FILTER_DIALOG_SHOW;
    show.SetMode();
    show.SetCommandHistory({});
    EXPECT_EQ(QStringLiteral("No filter commands executed"), show.GetHistoryBox()->toPlainText());
    CProfileNode cov, load;
    model->GetExcludedTree(cov, 2);
    model->GetExcludedTree(load, 1);
    show.SetCovFilterTree(cov);
    show.SetLoadFilterTree(load);
    EXPECT_EQ(QStringLiteral("No filters set"), show.GetCovTree()->model()->index(0, 0).data().toString());
    EXPECT_EQ(0, show.GetCovTree()->indentation());
    ASSERT_EQ(1, show.GetLoadTree()->model()->rowCount());
    EXPECT_EQ(QStringLiteral("main"), show.GetLoadTree()->model()->index(0, 0).data().toString());
    EXPECT_EQ(15, show.GetLoadTree()->indentation()) << "its lines can be expanded";

    CCodeProfileFilterDialog ask(t.Window());
    ask.Mode = CP_FILTER_DIALOG_INCLUDE;
    ask.SetMode();
    ask.SetPattern(QStringLiteral("Fact"));
    EXPECT_EQ(QStringLiteral("Include in Code Coverage"),
              ask.findChild<QCheckBox *>(QStringLiteral("checkBoxCoverage"))->text());
    EXPECT_FALSE(ask.GetFilterResult().accepted);
    ask.accept();
    const FILTER_DIALOG_RESULT r = ask.GetFilterResult();
    EXPECT_TRUE(r.accepted && r.include && r.load && r.coverage);
    EXPECT_EQ(QStringLiteral("Fact"), r.pattern);
}

// The warnings of the Qt message log that the code profile gives.
QStringList g_profileWarnings;
QtMessageHandler g_nextHandler = nullptr;
void RecordProfileWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("Code profile: ")))
        g_profileWarnings << text;
    if (g_nextHandler)
        g_nextHandler(type, context, text);
}

// The PC put into main's literal pool (objdump lists data there) and one
// instruction stepped: the profile warns once that a data address was
// executed; a step in code afterwards adds nothing to warn about.
TEST(CodeProfileDataFetch, AnInstructionRunInsideALiteralPoolIsWarnedAboutOnce)
{
    CProfileTarget t;
    const SampleFirmware fw = TestSupport::kProfileFirmware[0];
    ASSERT_TRUE(fw.arm) << "RV32 code keeps no data inside its functions";
    const std::string why = t.Start(fw);
    if (!why.empty())
        TAVIX_SKIP_MISSING() << why;
    ASSERT_TRUE(t.RunOnePass());
    const CAddrRange main = FuncRange("main");
    const std::vector<U32> insts = ObjdumpInstAddrs(t.Engine().ElfPath(), true, "main");
    if (insts.empty())
        TAVIX_SKIP_MISSING() << "objdump lists no instructions of main";
    // The first halfword of main that objdump does not list inside an instruction: the literal pool.
    U32 data = 0;
    for (U32 a = main.Start; a < main.GetEnd() && !data; a += 2)
        if (std::find(insts.begin(), insts.end(), a) == insts.end()
            && std::find(insts.begin(), insts.end(), a - 2) == insts.end())
            data = a;
    ASSERT_NE(0u, data) << "main has no literal pool";
    ASSERT_FALSE(ElfApi::GetUnmappedRanges(main).isEmpty());

    CDevice &dev = t.Dev();
    const int pc = dev.MapRegIndex(Core::StaticCoreInfo().PCIndex);
    ASSERT_GE(pc, 0);
    g_profileWarnings.clear();
    g_nextHandler = qInstallMessageHandler(RecordProfileWarnings);
    const auto stepAt = [&](U32 addr) {
        const U64 before = CodeProfile::TotalInstCount;
        ASSERT_EQ(0, dev.ScheduleWriteReg(U32(pc), addr));
        ASSERT_EQ(0, dev.ScheduleStepInst());
        ASSERT_TRUE(TestSupport::PumpUntil([&] { return CodeProfile::TotalInstCount > before; }, 20000));
        // The window's update, which compares the data fetches with the last
        // it saw, ends with the counts shown.
        CCodeProfileDataModel *model = t.Window()->GetProfileModel();
        ASSERT_TRUE(TestSupport::PumpUntil([&] { return model->Root.Raw.FetchCount == CodeProfile::TotalInstCount; }, 20000));
    };
    stepAt(data);
    const QStringList afterData = g_profileWarnings;
    stepAt(insts.front());
    qInstallMessageHandler(g_nextHandler);
    EXPECT_EQ(QStringList {QStringLiteral("Code profile: data address(es) were fetched.")}, afterData);
    EXPECT_EQ(afterData, g_profileWarnings) << "a step in code warns of nothing new";
}

INSTANTIATE_TEST_SUITE_P(Cores, CodeProfileTarget, ::testing::ValuesIn(TestSupport::kProfileFirmware),
                         [](const testing::TestParamInfo<SampleFirmware> &info) {
                             return std::string(info.param.arm ? "CortexM" : "RV32");
                         });

} // namespace
