// The sample program and memory image behind the evaluator's tests.
#include "ExprTestImage.h"

#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "tests/support/DatabaseServices.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstring>

namespace {
// Section type for data that takes up memory but has no bytes in the file, such as .bss.
constexpr U32 kShtNobits = 8;
constexpr U32 kShfAlloc = 2;
} // namespace

// Fills out with n bytes and returns 0, or returns -1 for a location not in memory or an address
// the program file does not cover. Reads counts the refused calls too.
int CElfImageReader::ReadLoc(const ELF_SYM_LOC &loc, int n, U8 *out)
{
    ++Reads;
    if (loc.kind != SYM_LOC_MEM && loc.kind != SYM_LOC_MEM_OFF)
        return -1;
    // The sum is taken in 32 bits, so a negative offset wraps to the address below the base:
    // 0x20000010 with offset -4 gives 0x2000000C.
    const U32 a = loc.address + (loc.kind == SYM_LOC_MEM_OFF ? static_cast<U32>(loc.offset) : 0);
    if (const U8 *p = ELF_GetSegmentDataAt(a, a + static_cast<U32>(n))) {
        std::memcpy(out, p, static_cast<size_t>(n));
        return 0;
    }
    // Uninitialised data is zero at start-up.
    ELF_FILE *file = File;
    for (int i = 0; i < ELF_GetNumSections(file); ++i) {
        const U32 start = ELF_GetSectionAddr(file, i);
        const U32 size = ELF_GetSectionSize(file, i);
        // The end is compared in 64 bits, since a read near the top of the address space would
        // wrap in 32: 0xFFFFFFFE plus 4 must count as 0x100000002, not as 2.
        if (ELF_GetSectionType(file, i) == kShtNobits && (ELF_GetSectionFlags(file, i) & kShfAlloc) && a >= start &&
            static_cast<U64>(a) + n <= static_cast<U64>(start) + size) {
            std::memset(out, 0, static_cast<size_t>(n));
            return 0;
        }
    }
    return -1;
}

CExprTestProgram::CExprTestProgram(const QString &arch, bool database, const QString &sample, const QString &opt)
    : Database(database)
{
    Path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1_%2_%3.elf").arg(sample, arch, opt);
    // File stays null here, which is what IsOpen() reports, and no reader is installed.
    if (!QFile::exists(Path))
        return;
    if (Database) {
        if (ElfApi::Init(Path) == ElfApi::ELF_API_OK)
            File = ElfApi::GetProgramFile();
    } else {
        File = ELF_Open(QFile::encodeName(Path).constData());
        CExprSymbolDb::SetProgramFile(File);
    }
    Reader.File = File;
    // The installed pointer refers to a member of this object, so the destructor has to take it
    // out again.
    CExprDataReader::Install(&Reader);
    Util::SetShowHexBlocks(false);
}

CExprTestProgram::~CExprTestProgram()
{
    CExprDataReader::Install(nullptr);
    if (Database) {
        ElfApi::Deinit();
    } else {
        // The symbol queries let go of the file before it is closed.
        CExprSymbolDb::SetProgramFile(nullptr);
        if (File)
            ELF_Close(File);
    }
    Util::SetShowHexBlocks(true);
}

QStringList ExprTestArchs()
{
    return {QStringLiteral("cortexm"), QStringLiteral("rv32")};
}

std::vector<ExprTestBuild> ExprTestBuilds()
{
    std::vector<ExprTestBuild> builds = {{QStringLiteral("exprdata"), QStringLiteral("O0")},
                                         {QStringLiteral("exprdata_dwarf4"), QStringLiteral("O0")}};
    for (const char *sample : {"exprdata_clang", "exprdata_clang_dwarf4"})
        for (const char *opt : {"O0", "O2"})
            builds.push_back({QLatin1String(sample), QLatin1String(opt)});
    return builds;
}

QStringList RunGdb(const QString &elf, const QStringList &commands, QString *failure)
{
    QStringList args = {QStringLiteral("-batch"), QStringLiteral("-nx")};
    // gdb runs the -ex commands in the order given, after loading the program file, so the values
    // come out in command order.
    for (const QString &c : commands)
        args << QStringLiteral("-ex") << c;
    args << elf;
    QProcess gdb;
    gdb.start(QStringLiteral(TAVIX_GDB), args);
    // Also false when gdb could not be started; the limit is 60 seconds.
    if (!gdb.waitForFinished(60000)) {
        *failure = QStringLiteral("gdb did not finish");
        return {};
    }
    QStringList values;
    // Captures the text after the equals sign: "$3 = -1234" gives "-1234".
    static const QRegularExpression line(QStringLiteral("^\\$(\\d+) = (.*)$"));
    const QStringList lines = QString::fromUtf8(gdb.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &l : lines) {
        const auto m = line.match(l.trimmed());
        if (m.hasMatch())
            values << m.captured(2);
    }
    // A command that fails prints no "$n = " line, which would shift all later values against
    // their commands. The short list is still returned, so callers check *failure before indexing.
    if (values.size() != commands.size())
        *failure = QStringLiteral("gdb printed %1 of %2 values: %3")
                       .arg(values.size())
                       .arg(commands.size())
                       .arg(QString::fromUtf8(gdb.readAllStandardError()));
    return values;
}
