// The symbol location parser on a real program's debug information: the text forms it reads and what each gives.
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "debuginfo/ElfApi.h"
#include "ui/mainwindow/SymbolLocation.h"

using namespace TestSupport;

namespace {

class SymbolLocation : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(QStringLiteral(TAVIX_SAMPLES_DIR "/exprdata_cortexm_O0.elf")));
    }
    void TearDown() override
    {
        ElfApi::Deinit();
        MainWindowFixture::TearDown();
    }
    static U32 AddressOf(const char *name)
    {
        return U32(ElfApi::GetAddrFromText(QString::fromLatin1(name)).Start);
    }
};

// A register lookup as the register window answers it: SP only.
int OnlySP(const QString &name)
{
    return name.compare(QLatin1String("SP"), Qt::CaseInsensitive) == 0 ? 13 : -1;
}

} // namespace

TEST_F(SymbolLocation, EachTextFormGivesItsLocationAndSize)
{
    const U32 array = AddressOf("e_array"), pointer = AddressOf("e_ptr");
    ASSERT_NE(0u, array);
    ASSERT_NE(0u, pointer);
    struct Case {
        QString text;
        int kind;
        U32 address, reg, size;
        int innerKind;
        U32 innerAddress;
    };
    const Case cases[] = {
        {QStringLiteral("20000000"), SYM_LOC_MEM, 0x20000000, 0, 0, 0, 0},
        {QStringLiteral("0x20000000"), SYM_LOC_MEM, 0x20000000, 0, 0, 0, 0},
        // As the hexadecimal formatting groups digits for display.
        {QStringLiteral("2000\u20080010"), SYM_LOC_MEM, 0x20000010, 0, 0, 0, 0},
        {QStringLiteral("20000000,0x100"), SYM_LOC_MEM, 0x20000000, 0, 0x100, 0, 0},
        {QStringLiteral("20000010-20000030"), SYM_LOC_MEM, 0x20000010, 0, 0x20, 0, 0},
        {QStringLiteral("e_array"), SYM_LOC_MEM, array, 0, 24, 0, 0},
        {QStringLiteral("e_array[2]"), SYM_LOC_MEM, array + 8, 0, 4, 0, 0},
        // A pointer shows what it points to, with its own size.
        {QStringLiteral("e_ptr"), SYM_LOC_DEREF_OFF, 0, 0, 4, SYM_LOC_MEM, pointer},
        {QStringLiteral("sp"), SYM_LOC_REG, 0, 13, 4, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ELF_SYM_LOC loc {};
        U32 size = 99;
        EXPECT_TRUE(SymLoc::Parse(c.text, OnlySP, nullptr, &loc, &size));
        EXPECT_EQ(c.kind, loc.kind);
        EXPECT_EQ(c.address, loc.address);
        EXPECT_EQ(c.reg, loc.reg);
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(c.innerKind, loc.inner.kind);
        EXPECT_EQ(c.innerAddress, loc.inner.address);
    }
    for (const QString &none : {QString(), QStringLiteral("no_such_symbol"), QStringLiteral("R99 + ")}) {
        ELF_SYM_LOC loc {};
        loc.kind = SYM_LOC_MEM;
        U32 size = 99;
        EXPECT_FALSE(SymLoc::Parse(none, OnlySP, nullptr, &loc, &size)) << none.toStdString();
        EXPECT_EQ(SYM_LOC_NONE, loc.kind);
        EXPECT_EQ(0u, size);
    }
}

// The main window's parser resolves in the current frame: without a target a
// memory location stays where it is.
TEST_F(SymbolLocation, TheMainWindowsParserResolvesInTheCurrentFrame)
{
    ELF_SYM_LOC loc {};
    U32 size = 0;
    EXPECT_TRUE(m_main->ParseSymLoc(QStringLiteral("e_array"), loc, size));
    EXPECT_EQ(SYM_LOC_MEM, loc.kind);
    EXPECT_EQ(AddressOf("e_array"), loc.address);
    EXPECT_EQ(24u, size);
}
