// Every RV32 instruction of every sample as the disassembly window shows it (start-up assembly included) against objdump.
#include "ui/code/DisassemblyWindow.h"

#include "app/Engine.h"
#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "tests/platform/coreplugins/ObjdumpListing.h"
#include "tests/platform/coreplugins/SyntaxNormalizer.h"
#include "tests/support/MissingTool.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each RV32 build of the samples: C at both levels, the start-up assembly
// (_start has no function type), the trap entry of the task switcher, the
// instruction set sample and the programs that run from RAM.
const char *const kRv32Samples[] = {
    "demo_rv32_O0",       "demo_rv32_O2",         "demo_clang_rv32_O0", "demo_clang_rv32_O2",
    "callstack_rv32_O0",  "callstack_rv32ram_O2", "tasks_rv32_O0",      "tasks_rv32_O2",
    "isa_rv32_O0",        "semihost_rv32_O0",     "steps_rv32_O2",      "terminal_rv32_O0",
    "io_rv32_O2",         "profile_rv32_O0",      "session_rv32ram_O0", "trace_rv32ram_O0",
    "exprdata_rv32_O0",
};
constexpr U32 kRv32CoreId = 0x13000001;

class DisassemblyObjdump : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        m_path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(GetParam()));
        if (!QFile::exists(m_path))
            TAVIX_SKIP_MISSING() << "sample firmware not built: " << m_path.toStdString();
        std::string error;
        if (!m_listing.Run(RISCV_OBJDUMP, m_path.toStdString(), &error))
            TAVIX_SKIP_MISSING() << error;
        CSettingsStore::Clear();
        m_engine = std::make_unique<CEngine>();
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        ASSERT_GE(CorePlugin::Init(kRv32CoreId), 0);
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(m_path));
        // As the main window analyses a program it opens.
        (void)Core::AnalyzeAllFunctions();
    }
    void TearDown() override
    {
        ElfApi::Deinit();
        m_engine.reset();
    }

    QString m_path;
    ObjdumpListing m_listing;
    std::unique_ptr<CEngine> m_engine;
};

std::string Upper(std::string s)
{
    for (char &c : s)
        c = char(toupper(static_cast<unsigned char>(c)));
    return s;
}

// The window's units over objdump's whole listing are objdump's instructions;
// each has objdump's length, encoding ("18001197", a compressed "2011") and
// mnemonic. Disagreements are collected so that one run shows them all.
TEST_P(DisassemblyObjdump, EveryInstructionIsShownAsObjdumpShowsIt)
{
    const auto &lines = m_listing.Lines();
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> faults;
    const auto fault = [&](const ObjdumpListing::Line &line, const std::string &what) {
        if (faults.size() < 30)
            faults.push_back(QString::number(line.addr, 16).toStdString() + " " + line.raw + " " + line.mnemonic + " "
                             + line.operands + ": " + what);
    };
    for (const ObjdumpListing::Line &line : lines) {
        const U32 addr = U32(line.addr);
        if (!CodeAnalysis::IsKnownInst(addr))
            (void)CodeAnalysis::DisassembleRange(addr, addr + 1, 0, nullptr);
        if (Core::GetInstrSize(addr) != line.length) {
            fault(line, "length " + std::to_string(Core::GetInstrSize(addr)));
            continue;
        }
        const std::string encoding = CDisassemblyWindow::GetEncodingText(addr, false).toStdString();
        if (encoding != Upper(line.raw))
            fault(line, "encoding " + encoding);
        const QString text = CodeAnalysis::GetInstText(addr).simplified();
        const std::string mnemonic = text.section(QLatin1Char(' '), 0, 0).toStdString();
        const std::string operands = text.section(QLatin1Char(' '), 1).toStdString();
        if (NormalizeMnemonic(false, mnemonic, operands) != NormalizeMnemonic(false, line.mnemonic, line.operands))
            fault(line, "text \"" + text.toStdString() + "\"");
    }
    std::string report;
    for (const std::string &f : faults)
        report += f + "\n";
    EXPECT_TRUE(faults.empty()) << "of " << lines.size() << " instructions:\n" << report;

    // Walked as the window arranges a range: one unit per objdump line.
    std::vector<U32> units(CDisassemblyWindow::MAX_ITEMS, 0xFFFFFFFFu);
    const U32 first = U32(lines.front().addr);
    const U32 end = U32(lines.front().addr + 64);
    ASSERT_EQ(0, CodeAnalysis::DisassembleRange(first, end, U32(units.size()), units.data()));
    for (size_t i = 0; i < lines.size() && lines[i].addr < end; ++i)
        EXPECT_EQ(lines[i].addr, units[i]) << "unit " << i;
}

INSTANTIATE_TEST_SUITE_P(Samples, DisassemblyObjdump, ::testing::ValuesIn(kRv32Samples),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
