// The disassembly window's tests: the engine on a sample firmware, and the reference listings of objdump and nm.
#include "DisassemblyTestUtil.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/WindowTestHost.h"

#include <QFile>
#include <QTextStream>
#include "foundation/Format.h"
#include "foundation/SrcLoc.h"
#include <QProcess>
#include <QTest>

#include <sstream>

using TestSupport::PumpUntil;
using TestSupport::SampleFirmware;

// Prepares the disassembly tests: reference listings parsed from objdump and nm on one side, a
// live engine, device session and window on the other. SetUp fetches the reference first, so a
// missing tool skips the test before an engine exists, then loads the core plugin and program,
// starts the session and shows the window. RunTo and WaitForRows pump events until device and
// window reach the wanted state, since both progress asynchronously. TearDown takes the pieces
// down with the window before the engine.
QString SampleElfPath(const SampleFirmware &fw)
{
    return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(fw.file));
}

namespace {

// Output is returned even on failure, so check *ok first: it is false if the tool did not start,
// ran past 60 seconds, crashed or exited nonzero.
std::string RunTool(const QString &tool, const QStringList &args, bool *ok)
{
    QProcess p;
    p.start(tool, args);
    *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput().toStdString();
}

} // namespace

// A cache hit leaves *pError untouched, so pass in an empty string. A failure is not stored under
// the firmware's name, so the next call runs the tools again and reports the error again.
const REFERENCE &GetReference(const SampleFirmware &fw, std::string *pError)
{
    static std::map<std::string, REFERENCE> cache;
    const auto it = cache.find(fw.file);
    if (it != cache.end())
        return it->second;
    REFERENCE ref;
    const std::string elf = SampleElfPath(fw).toStdString();
    ObjdumpListing listing;
    if (!listing.Run(fw.arm ? ARM_OBJDUMP : RISCV_OBJDUMP, elf, pError))
        return cache[std::string()];
    for (const ObjdumpListing::Line &l : listing.Lines())
        ref.units[U32(l.addr)] = REF_UNIT{l.length, l.mnemonic, l.operands, false};
    // Entered after the instructions, so a data line replaces an instruction at the same address.
    for (const ObjdumpListing::Line &l : listing.DataLines())
        ref.units[U32(l.addr)] = REF_UNIT{l.length, l.mnemonic, l.operands, true};
    bool ok = false;
    const QString nm = QString::fromLatin1(fw.arm ? "arm-none-eabi-nm" : "riscv64-unknown-elf-nm");
    std::istringstream lines(RunTool(nm, {QStringLiteral("-n"), SampleElfPath(fw)}, &ok));
    if (!ok) {
        *pError = nm.toStdString() + " did not run";
        return cache[std::string()];
    }
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string value, type, name;
        // Undefined symbols have no value column, only type and name, so the third read fails and
        // they are skipped.
        if (!(f >> value >> type >> name))
            continue;
        U32 addr = U32(std::stoul(value, nullptr, 16));
        // Thumb function symbols carry bit 0 set: 0x101 becomes 0x100, the address objdump lists.
        if (fw.arm && (type == "T" || type == "t"))
            addr &= ~1u;
        // Aliases at one address are all kept here, while a function name occurring twice keeps
        // its last address, the highest as nm -n sorts by address.
        ref.symbols.emplace(addr, name);
        if (type == "T" || type == "t")
            ref.functions[name] = addr;
    }
    return cache[fw.file] = ref;
}

void DisassemblyTarget::SetUp()
{
    const SampleFirmware &fw = GetParam();
    if (!QFile::exists(SampleElfPath(fw)))
        TAVIX_SKIP_MISSING() << "sample firmware not built: " << SampleElfPath(fw).toStdString();
    std::string error;
    // The pointer stays valid across tests because map entries do not move when others are added.
    m_ref = &GetReference(fw, &error);
    if (!error.empty())
        TAVIX_SKIP_MISSING() << error;
    CSettingsStore::Clear();
    // The source lines as the files hold them (no source window here).
    SetSrcTextProvider([](U32 index) {
        QFile f(CSrcLoc(index, 1, 0).GetFilePath());
        return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QTextStream(&f).readAll() : QString();
    });
    m_engine = std::make_unique<CEngine>();
    // After the engine: it loads the preferences.
    for (int pref : {PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS, PREF_SHOW_ENCODINGS_ASM, PREF_SHOW_SIDEBAR_ASM})
        *SysVars[pref].Value = 1;
    (void)SysVar::SetValue(SysVar::Get(PREF_SHOW_HEX_BLOCKS), 0, false);
    Util::SetShowHexBlocks(false);
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    ASSERT_GE(CorePlugin::Init(fw.coreId), 0);
    ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(SampleElfPath(fw)));
    const QString started = TestSupport::StartSession(Device(), fw);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    Core::AnalyzeAllFunctions();
    m_window = std::make_unique<CDisassemblyWindow>();
    m_window->resize(760, 480);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    emit m_window->ContentChanged();
}

// Runs after a skipped or failed SetUp too, when window and engine may still be null.
void DisassemblyTarget::TearDown()
{
    SetSrcTextProvider(nullptr);
    m_window.reset();
    ElfApi::Deinit();
    m_engine.reset();
}

void DisassemblyTarget::RunTo(U32 addr)
{
    ASSERT_EQ(0, Device().ScheduleSetBreakpoint(addr, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_GE(Device().WaitForJob(JT_SET_BP, true, -1), 0);
    ASSERT_EQ(0, Device().ScheduleContinue(0));
    // The window learns of the halt through events, so its own PC is awaited as well as the
    // device's.
    ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted() && Device().GetPC() == addr && m_window->GetPCAddr() == addr; }));
    ASSERT_EQ(0, Device().ScheduleClearBreakpoint(addr));
    ASSERT_GE(Device().WaitForJob(JT_CLEAR_BP, true, -1), 0);
}

bool DisassemblyTarget::WaitForRows()
{
    // A negative top row means rows above are still missing. With top row 12 and 30 visible rows,
    // at least 42 must be arranged.
    return PumpUntil([this] {
        const int visible = m_window->GetVisibleRowCount();
        return m_window->GetTopRow() >= 0 && m_window->GetRowCount() >= visible + m_window->GetTopRow();
    });
}

// Returns 0 for a name nm did not list as a function.
U32 DisassemblyTarget::FuncAddr(const char *name)
{
    const auto it = m_ref->functions.find(name);
    return it == m_ref->functions.end() ? 0 : it->second;
}
