// Names that several files define: which one an expression, the source
// window's qualified name and the candidate order pick, by scope.
#include "ExprTestImage.h"

#include "debuginfo/ElfApi.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

U64 g_framePC = ~0ULL;
U64 FramePC()
{
    return g_framePC;
}

class ExprScope : public ::testing::TestWithParam<QString>
{
protected:
    void SetUp() override
    {
        program = std::make_unique<CExprTestProgram>(GetParam(), true);
        if (!program->IsOpen())
            TAVIX_SKIP_MISSING() << "sample program not built: " << qPrintable(program->Path);
        ElfApi::SetSelectedFramePCHook(&FramePC);
        g_framePC = ~0ULL;
    }
    void TearDown() override { ElfApi::SetSelectedFramePCHook(nullptr); }

    // A line inside a function of one of the sample's two files.
    CSrcLoc InFile(const char *file, int line) const
    {
        const U32 index = ElfApi::GetSrcFileIndex(QString::fromLatin1(file));
        EXPECT_NE(index, 0xFFFFFFFFu) << file;
        return CSrcLoc(index, line, 0);
    }
    CSrcLoc InScopeOther() const { return InFile("exprscope.c", 9); }
    CSrcLoc InScopeData() const { return InFile("exprdata.c", 65); }
    static ELF_SYM_HANDLE Func(const char *name)
    {
        const QSymList found = ElfApi::FindSymsByName(QString::fromLatin1(name), true, false, false, false, true);
        return found.isEmpty() ? 0 : found.first();
    }
    static I64 Value(const char *text, const CSrcLoc &scope)
    {
        CExpression e(QString::fromLatin1(text));
        EXPECT_EQ(e.Evaluate(scope), 4) << text << ": " << qPrintable(e.GetErrorText());
        return e.GetResult().GetValueInt();
    }
    std::unique_ptr<CExprTestProgram> program;
};

TEST_P(ExprScope, FileLocalNameFollowsTheScopeOfEvaluation)
{
    EXPECT_EQ(Value("e_shadow", InScopeOther()), 222);
    EXPECT_EQ(Value("e_shadow", InScopeData()), 111);
    // Without a location the selected call frame's program counter decides.
    g_framePC = U64(ElfApi::GetSymAddr(Func("scope_other")));
    EXPECT_EQ(Value("e_shadow", CSrcLoc()), 222);
    g_framePC = U64(ElfApi::GetSymAddr(Func("scope_data")));
    EXPECT_EQ(Value("e_shadow", CSrcLoc()), 111);
    // A name defined once is found from any scope.
    EXPECT_EQ(Value("e_int", InScopeOther()), -1234);
}

TEST_P(ExprScope, CandidatesOrderedByScopeDistance)
{
    const QSymList both = ElfApi::FindSymsByName(QStringLiteral("e_shadow"), true, false, false, false, true);
    ASSERT_EQ(both.size(), 2);
    const ELF_SYM_HANDLE other = Func("scope_other");
    ASSERT_NE(other, 0u);
    EXPECT_EQ(CExpression::GetScopeAtAddr(ElfApi::GetSymAddr(other)), other);
    EXPECT_EQ(CExpression::GetScopeAtSrcLoc(InScopeOther()), other);
    EXPECT_EQ(CExpression::GetScopeAtAddr(-1), 0u);

    // One candidate is one level out of scope_other, the other unrelated.
    ELF_SYM_HANDLE near = 0, far = 0;
    for (ELF_SYM_HANDLE h : both)
        (ElfApi::GetSymScopeName(h) == QLatin1String("exprscope.c") ? near : far) = h;
    ASSERT_TRUE(near && far);
    EXPECT_EQ(CExpression::GetScopeDistance(near, other), 1);
    EXPECT_EQ(CExpression::GetScopeDistance(far, other), -1);
    EXPECT_EQ(CExpression::GetScopeDistance(near, 0), -1);
    EXPECT_EQ(CExpression::SortByScopeDistance({far, near}, other), (QSymList {near, far}));
    // Equal distances keep the lookup's order.
    EXPECT_EQ(CExpression::SortByScopeDistance({far, near}, 0), (QSymList {far, near}));
    EXPECT_EQ(CExpression::SortCandidates({far, near}, InScopeOther()), (QSymList {near, far}));
    EXPECT_TRUE(CExpression::SortCandidates({}, InScopeOther()).isEmpty());
}

TEST_P(ExprScope, QualifiedNamesForTheSourceWindow)
{
    EXPECT_EQ(CExpression::GetFileScopedName(QStringLiteral("e_shadow"), InScopeOther()),
              QStringLiteral("exprscope.c::e_shadow"));
    EXPECT_EQ(CExpression::GetFileScopedName(QStringLiteral("e_shadow"), InScopeData()),
              QStringLiteral("exprdata.c::e_shadow"));
    EXPECT_EQ(CExpression::GetFileScopedName(QStringLiteral("e_int"), InScopeOther()), QStringLiteral("e_int"));
    // The qualified text evaluates to the same variable from anywhere.
    EXPECT_EQ(Value("exprscope.c::e_shadow", InScopeData()), 222);
    EXPECT_EQ(Value("exprdata.c::e_shadow", InScopeOther()), 111);
}

TEST_P(ExprScope, LocationTextsNameSymbolsByExpression)
{
    CExpression::InstallSrcLocService();
    const CSrcLoc at = CSrcLoc::FromString(QStringLiteral("scope_other"), true);
    EXPECT_EQ(at.File, ElfApi::GetSrcFileIndex(QStringLiteral("exprscope.c")));
    EXPECT_EQ(at.Line, 7);
    // An element stands for its type: the declaration of struct node.
    EXPECT_EQ(CSrcLoc::FromExpression(QStringLiteral("e_nodes[1]")).Line, 25);
    EXPECT_EQ(CSrcLoc::FromExpression(QStringLiteral("e_int")).Line, 32);
    EXPECT_FALSE(CSrcLoc::FromString(QStringLiteral("scope_other"), false).IsValid());
    EXPECT_FALSE(CSrcLoc::FromExpression(QStringLiteral("no_such_name")).IsValid());
    SrcLocServices none = GetSrcLocServices();
    none.ExpressionLoc = nullptr;
    SetSrcLocServices(none);
}

// Scope names as a C++ program gives them, without a program file.
class FakeScopes : public CExprSymbolDb
{
public:
    QString GetSymName(ELF_SYM_HANDLE h) override { return Names.value(h); }
    int GetSymType(ELF_SYM_HANDLE h) override { return h ? 46 : 0xFFFF; }
    QString GetSymScopeName(ELF_SYM_HANDLE h) override { return Scopes.value(h); }
    QHash<ELF_SYM_HANDLE, QString> Names, Scopes;
};

TEST(ExprScopeNames, DistanceCountsWholeScopeLevels)
{
    FakeScopes db;
    db.Names = {{1, QStringLiteral("run")}, {2, QStringLiteral("x")}, {3, QStringLiteral("x")},
                {4, QStringLiteral("x")}, {5, QStringLiteral("x")}};
    db.Scopes = {{1, QStringLiteral("main.cpp::N::C")}, {2, QStringLiteral("main.cpp")},
                 {3, QStringLiteral("main.cpp::N::C")}, {4, QStringLiteral("main.c")}, {5, QString()}};
    CExprSymbolDb::Install(&db);
    // The scope of evaluation is main.cpp::N::C::run.
    EXPECT_EQ(CExpression::GetScopeDistance(3, 1), 1);
    EXPECT_EQ(CExpression::GetScopeDistance(2, 1), 3);
    // "main.c" is a prefix of the text but not an enclosing scope.
    EXPECT_EQ(CExpression::GetScopeDistance(4, 1), -1);
    // No scope prefix: unrelated.
    EXPECT_EQ(CExpression::GetScopeDistance(5, 1), -1);
    EXPECT_EQ(CExpression::SortByScopeDistance({5, 4, 2, 3}, 1), (QSymList {3, 2, 5, 4}));
    CExprSymbolDb::Install(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Archs, ExprScope, ::testing::ValuesIn(ExprTestArchs()),
                         [](const auto &info) { return info.param.toStdString(); });

} // namespace
