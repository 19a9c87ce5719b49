// The breakpoint bookkeeping over the whole engine on the simulated target, with a recording host.
#include "tests/ui/data/BreakpointBookTarget.h"

#include "tests/device/DeviceTestUtil.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "expression/Expression.h"

#include <QProcess>
#include <QRegularExpression>

#include <cstring>
#include <map>
#include <vector>

int CRecordingBookHost::ExecScriptFunction(const QString &name)
{
    calls << QStringLiteral("script ") + name;
    return 0;
}

void CRecordingBookHost::ShowMessageBox(const QString &title, const QString &text)
{
    calls << QStringLiteral("box ") + title + QStringLiteral(": ") + text;
}

void CRecordingBookHost::OnDeviceEvalBPCondition(U32 addr)
{
    // Counts before handing on, so the counter includes questions whose evaluation ends in no
    // halt.
    ++evaluations;
    m_book.OnDeviceEvalBPCondition(addr);
}

std::string CBookTarget::Start(const TestSupport::SampleFirmware &fw)
{
    // On failure the reason goes back and m_book and m_host stay null. Book() and Host()
    // dereference them unchecked, so a test must stop or skip when this text is not empty.
    const std::string why = m_t.Start(fw);
    if (!why.empty())
        return why;
    // The order follows the references: the bookkeeping needs the started device, the host needs
    // the bookkeeping, and only then can SetHost close the circle.
    m_book = std::make_unique<CBreakpointBook>(&m_t.Dev());
    m_host = std::make_unique<CRecordingBookHost>(*m_book);
    m_book->SetHost(m_host.get());
    return {};
}

void CBookTarget::Settle()
{
    // Waits for each job type in turn, because a test may have scheduled several kinds. Only after
    // the jobs have ended are their notices delivered, and only then are the rows rebuilt.
    // Rebuilding earlier would show the state before the last notices. Row pointers taken before
    // this call should be fetched again.
    for (int type : {JT_SET_BP, JT_SET_BPS, JT_CLEAR_BP, JT_CLEAR_BPS, JT_CLEAR_ALL_BPS, JT_RESET_BPS})
        EXPECT_GT(Dev().WaitForJob(type, true, 10000), 0) << "breakpoint job " << type << " did not end";
    DeviceTest::DrainEvents();
    m_book->SyncItems();
}

U32 CBookTarget::FileIndex(const char *name)
{
    for (const QString &path : ElfApi::GetSrcFilePaths()) {
        // The slash in front makes the whole file name match: "demo.c" finds "/src/demo.c" but not
        // "/src/mydemo.c".
        if (path.endsWith(QLatin1Char('/') + QLatin1String(name)))
            return ElfApi::GetSrcFileIndex(path);
    }
    return 0xFFFFFFFFu;
}

int CBookTarget::LineWithAddrs(U32 file, int minAddrs, int fromLine)
{
    for (int line = fromLine; line < 400; ++line) {
        if (m_book->GetBPAddrsAtSrcLoc(CSrcLoc(file, line, 0)).size() >= minAddrs)
            return line;
    }
    return 0;
}

U64 CBookTarget::ContinueToHalt(int timeoutMs)
{
    // Cleared before the target runs: a halt line left from an earlier stop would end the wait at
    // once and give a stale PC.
    m_t.Rec().Clear();
    if (Dev().ScheduleContinue(GO_USER) != 0)
        return 0;
    if (!DeviceTest::WaitForLine(m_t.Rec(), QStringLiteral("OnDeviceHaltDone"), timeoutMs))
        return 0;
    return Dev().GetPC();
}

U32 CBookTarget::ReadU32(U32 addr)
{
    ELF_SYM_LOC loc;
    // Zeroed as a whole, so the members not set below do not carry stack garbage into the read.
    std::memset(&loc, 0, sizeof loc);
    loc.kind = SYM_LOC_MEM;
    loc.address = addr;
    U8 bytes[4] = {};
    EXPECT_EQ(0, Dev().ReadLocDirect(loc, 4, bytes)) << "read at " << addr;
    U32 v = 0;
    std::memcpy(&v, bytes, 4);
    return v;
}

U32 CBookTarget::GlobalAddr(const char *name)
{
    bool ok = false;
    const I64 a = CExpression::EvaluateText(QString::fromLatin1(name)).GetAddress(&ok);
    // A failed evaluation and address 0 both come back as 0, so callers need a single check.
    return ok && a > 0 ? U32(a) : 0;
}

int CBookTarget::DeviceCount()
{
    return Dev().GetBPCount();
}

void CBookTarget::DrainEvents()
{
    DeviceTest::DrainEvents();
}

QList<QList<ObjdumpLineRow>> ObjdumpLineSequences(const QString &elf, const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("objdump"), {QStringLiteral("--dwarf=decodedline"), elf});
    // Also false when objdump could not be started, so a missing tool gives an empty list just as
    // a time-out does.
    if (!p.waitForFinished(60000))
        return {};
    // Starts with one empty sequence so that last() is valid for the first row.
    QList<QList<ObjdumpLineRow>> sequences(1);
    // "file line address [view] [x]": the last column marks a statement.
    for (const QString &text : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 3 || (f[0] != file && !f[0].endsWith(QLatin1Char('/') + file)))
            continue;
        bool ok = false;
        const U32 addr = U32(f[2].toULongLong(&ok, 16));
        if (!ok)
            continue;
        // A "-" in place of the line number ends a sequence. The row itself is not stored; it only
        // opens the next list, which may stay empty and is then removed below.
        if (f[1] == QLatin1String("-")) {
            sequences.append(QList<ObjdumpLineRow>());
            continue;
        }
        sequences.last().append({f[1].toInt(), addr, f.last() == QLatin1String("x")});
    }
    // Code the linker dropped keeps its rows at address 0.
    sequences.removeIf([](const QList<ObjdumpLineRow> &seq) { return seq.isEmpty() || seq.first().addr == 0; });
    return sequences;
}

std::map<U32, ObjdumpLineStart> ObjdumpLineAddrs(const QList<QList<ObjdumpLineRow>> &sequences, int line)
{
    std::map<U32, ObjdumpLineStart> out;
    for (const QList<ObjdumpLineRow> &seq : sequences) {
        // Per address of the sequence: no row of the line (0), rows that are no statement (1), a statement (2).
        std::vector<std::pair<U32, int>> kinds;
        for (const ObjdumpLineRow &r : seq) {
            if (kinds.empty() || kinds.back().first != r.addr)
                kinds.emplace_back(r.addr, 0);
            if (r.line == line)
                kinds.back().second = std::max(kinds.back().second, r.stmt ? 2 : 1);
        }
        for (size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i].second == 0)
                continue;
            // Back over the line's rows that are no statement to a statement of it (it continues) or another line.
            size_t k = i;
            // With kinds 0, 1, 2 the last entry walks back to index 1 and finds another line
            // before it, so it starts the line. With kinds 2, 1, 2 it finds a statement of the
            // same line, so it only continues it.
            while (k > 0 && kinds[k - 1].second == 1)
                --k;
            out[kinds[i].first] = {kinds[i].second == 2, k == 0 || kinds[k - 1].second == 0};
        }
    }
    return out;
}

std::map<int, QList<U32>> GdbLineBreaks(const QString &elf, const QString &file, int lines)
{
    QStringList args = {QStringLiteral("-batch"), QStringLiteral("-nx"), elf};
    // Runs from 1 without gaps, since the rows are later matched by breakpoint number against line
    // number.
    for (int line = 1; line <= lines; ++line)
        args << QStringLiteral("-ex") << QStringLiteral("break %1:%2").arg(file).arg(line);
    args << QStringLiteral("-ex") << QStringLiteral("info breakpoints");
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral(GDB_MULTIARCH), args);
    if (!gdb.waitForFinished(120000))
        return {};
    // "53  breakpoint keep y 0x08000126 in Apply at .../frames.c:53", or "33.2  y 0x... in …" per
    // location; breakpoint N is the one on line N, kept where gdb left it on that line.
    static const QRegularExpression row(
        QStringLiteral("^(\\d+)(?:\\.\\d+)?\\s.*\\s0x([0-9a-f]+) in \\S+ at \\S+:(\\d+)$"));
    std::map<int, QList<U32>> out;
    for (const QString &text : QString::fromLocal8Bit(gdb.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = row.match(text.trimmed());
        if (m.hasMatch() && m.captured(1) == m.captured(3))
            out[m.captured(3).toInt()] << U32(m.captured(2).toULongLong(nullptr, 16));
    }
    return out;
}

QStringList LineBreakDifferences(const QList<QList<ObjdumpLineRow>> &rows, int line, const QList<U32> &gdb,
                                 const QList<U32> &ours)
{
    QStringList out;
    // First direction: an address gdb has and ours lacks is reported without exception.
    for (U32 g : gdb) {
        if (!ours.contains(g))
            out << QStringLiteral("line %1: gdb breaks at 0x%2").arg(line).arg(g, 0, 16);
    }
    const std::map<U32, ObjdumpLineStart> at = ObjdumpLineAddrs(rows, line);
    for (U32 o : ours) {
        if (gdb.contains(o))
            continue;
        bool again = false;
        // An extra address of ours is acceptable only behind one of gdb's in the same function.
        // Without such a predecessor it would be a first stop that gdb does not know.
        for (U32 g : gdb)
            again = again || (o > g && ElfApi::GetFuncAtAddr(o, true) == ElfApi::GetFuncAtAddr(g, true));
        const auto it = at.find(o);
        // The address must also be a statement in the line table and a fresh start of the line,
        // not a continuation of it.
        if (!again || it == at.end() || !it->second.stmt || !it->second.start)
            out << QStringLiteral("line %1: ours at 0x%2, not a statement that starts the line again").arg(line).arg(o, 0, 16);
    }
    return out;
}
