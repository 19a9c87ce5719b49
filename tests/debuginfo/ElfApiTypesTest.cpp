// Tests of the program database's type-detail queries on the expression sample, from one thread and two.
#include "DebugInfoTestUtil.h"

#include "debuginfo/ElfApi.h"
#include "debuginfo/ElfApi_p.h"
#include "tests/support/MissingTool.h"

#include <libdwarf/dwarf.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The variable's debug symbol (not an ELF symbol-table entry); 0 none.
ELF_SYM_HANDLE Var(const char *name)
{
    for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName(QString::fromLatin1(name), true, false, false, false, true))
        if (ElfApi::GetSymType(h) == DW_TAG_variable)
            return h;
    return 0;
}

// The member of the aggregate or enumeration type with the name; 0 none.
ELF_SYM_HANDLE Member(ELF_SYM_HANDLE type, const char *name)
{
    for (int i = 0; i < ElfApi::GetSymMemberCount(type); ++i)
        if (ElfApi::GetSymName(ElfApi::GetSymMember(type, i)) == QLatin1String(name))
            return ElfApi::GetSymMember(type, i);
    return 0;
}

// samples/expr/exprdata.c, in both DWARF versions and both architectures.
class ElfApiTypesTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (!FileExists(SamplePath(GetParam())))
            TAVIX_SKIP_MISSING() << "sample not built";
        ASSERT_EQ(ElfApi::Init(QString::fromStdString(SamplePath(GetParam()))), ElfApi::ELF_API_OK);
    }
    void TearDown() override { ElfApi::Deinit(); }
};

// color_t of the sample: COLOR_RED = 1, COLOR_GREEN = 2, COLOR_BLUE = 40.
TEST_P(ElfApiTypesTest, EnumeratorsCarryTheirValues)
{
    const ELF_SYM_HANDLE color = ElfApi::GetSymDataType(Var("e_color"), 1);
    ASSERT_EQ(DW_TAG_enumeration_type, ElfApi::GetSymType(color));
    ASSERT_EQ(3, ElfApi::GetSymMemberCount(color));
    const struct {
        const char *name;
        int value;
    } kEnumerators[] = {{"COLOR_RED", 1}, {"COLOR_GREEN", 2}, {"COLOR_BLUE", 40}};
    for (const auto &e : kEnumerators) {
        SCOPED_TRACE(e.name);
        const QByteArray value = ElfApi::GetSymConstValue(Member(color, e.name));
        ASSERT_FALSE(value.isEmpty());
        EXPECT_EQ(e.value, U8(value[0]));   // little-endian, small values
        for (int i = 1; i < value.size(); ++i)
            EXPECT_EQ(0, value[i]);
    }
    EXPECT_EQ(0, ElfApi::GetSymMember(color, 3)) << "past the last enumerator";
    EXPECT_TRUE(ElfApi::GetSymConstValue(Var("e_int")).isEmpty()) << "a variable has no constant value";
}

// struct flags { unsigned low : 4; unsigned mid : 4; unsigned high : 8; int sign : 3; }.
TEST_P(ElfApiTypesTest, BitFieldsAndSigns)
{
    const ELF_SYM_HANDLE flags = ElfApi::GetSymDataType(Var("e_flags"), 1);
    ASSERT_EQ(DW_TAG_structure_type, ElfApi::GetSymType(flags));
    EXPECT_EQ(4, ElfApi::GetSymMemberCount(flags));
    EXPECT_EQ(0, ElfApi::GetSymInheritanceCount(flags)) << "C has no base classes";
    EXPECT_EQ(0, ElfApi::GetSymInheritance(flags, 0));
    const struct {
        const char *name;
        int offset, width;
        bool isSigned;
    } kFields[] = {{"low", 0, 4, false}, {"mid", 4, 4, false}, {"high", 8, 8, false}, {"sign", 16, 3, true}};
    for (const auto &f : kFields) {
        SCOPED_TRACE(f.name);
        const ELF_SYM_HANDLE m = Member(flags, f.name);
        ASSERT_NE(0u, m);
        EXPECT_EQ(f.offset, ElfApi::GetSymBitOffset(m));
        EXPECT_EQ(f.width, ElfApi::GetSymBitWidth(m));
        EXPECT_EQ(f.isSigned, ElfApi::IsSymSigned(m));
    }
    EXPECT_TRUE(ElfApi::IsSymSigned(Var("e_int")));
    EXPECT_FALSE(ElfApi::IsSymSigned(Var("e_uint")));
    EXPECT_TRUE(ElfApi::GetSymDeclFileName(Var("e_int")).endsWith(QLatin1String("exprdata.c")));
}

// The module keeps a constant value in a buffer that its next call reuses:
// answers given to two threads at once must each stay their own.
TEST_P(ElfApiTypesTest, ConcurrentConstValuesStayTheirOwn)
{
    const ELF_SYM_HANDLE color = ElfApi::GetSymDataType(Var("e_color"), 1);
    const ELF_SYM_HANDLE red = Member(color, "COLOR_RED"), blue = Member(color, "COLOR_BLUE");
    ASSERT_TRUE(red && blue);
    std::atomic<bool> mismatch {false};
    auto worker = [&](ELF_SYM_HANDLE sym, int expected) {
        for (int round = 0; round < 2000; ++round) {
            const QByteArray v = ElfApi::GetSymConstValue(sym);
            if (v.isEmpty() || U8(v[0]) != expected)
                mismatch = true;
        }
    };
    std::thread other(worker, blue, 40);
    worker(red, 1);
    other.join();
    EXPECT_FALSE(mismatch);
}

INSTANTIATE_TEST_SUITE_P(ExprData, ElfApiTypesTest,
                         ::testing::Values("exprdata_cortexm_O0", "exprdata_rv32_O0", "exprdata_dwarf4_cortexm_O0",
                                           "exprdata_dwarf4_rv32_O0", "exprdata_clang_cortexm_O0",
                                           "exprdata_clang_rv32_O2", "exprdata_clang_dwarf4_cortexm_O2",
                                           "exprdata_clang_dwarf4_rv32_O0"),
                         [](const auto &info) { return info.param; });

// A caller's several module calls run as one: no other thread gets the lock meanwhile.
TEST(ElfApiRunLocked, HoldsTheDatabaseLockFromAnotherThread)
{
    bool heldMeanwhile = false;
    ElfApi::RunLocked([&] {
        std::thread other([&] {
            std::unique_lock<ElfApi::CDatabaseMutex> attempt(ElfApi::GetMutex(), std::try_to_lock);
            heldMeanwhile = !attempt.owns_lock();
        });
        other.join();
    });
    EXPECT_TRUE(heldMeanwhile);
    bool freeAfter = false;
    std::thread later([&] {
        std::unique_lock<ElfApi::CDatabaseMutex> attempt(ElfApi::GetMutex(), std::try_to_lock);
        freeAfter = attempt.owns_lock();
    });
    later.join();
    EXPECT_TRUE(freeAfter) << "released when the function returns";
}

} // namespace
