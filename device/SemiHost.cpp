// The semihosting handler: dispatch, console, clock, exit and the declined operations.
#include "device/SemiHost.h"

#include "device/Device.h"
#include "device/DeviceInternals_p.h"
#include "foundation/CommandLine.h"
#include "foundation/QueuedCall.h"
#include "platform/vexlo/Vexlo.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct OP_NAME {
    U32 opcode;
    const char *name;
};
// The texts the terminal and the log show for the operations.
const OP_NAME kOpNames[] = {
    {CSemiHost::SYS_OPEN, "SYS_OPEN"},      {CSemiHost::SYS_CLOSE, "SysClose"},
    {CSemiHost::SYS_WRITEC, "SysWriteC"},   {CSemiHost::SYS_WRITE0, "SysWrite0"},
    {CSemiHost::SYS_WRITE, "SysWrite"},     {CSemiHost::SYS_READ, "SysRead"},
    {CSemiHost::SYS_READC, "SysReadC"},     {CSemiHost::SYS_ISERROR, "SysIsError"},
    {CSemiHost::SYS_ISTTY, "SysIsTty"},     {CSemiHost::SYS_SEEK, "SysSeek"},
    {CSemiHost::SYS_FLEN, "SysFlen"},       {CSemiHost::SYS_TMPNAM, "SysTmpNam"},
    {CSemiHost::SYS_REMOVE, "SysRemove"},   {CSemiHost::SYS_RENAME, "SysRename"},
    {CSemiHost::SYS_CLOCK, "SysClock"},     {CSemiHost::SYS_TIME, "SysTime"},
    {CSemiHost::SYS_SYSTEM, "SysSystem"},   {CSemiHost::SYS_ERRNO, "SysErrno"},
    {CSemiHost::SYS_GET_CMDLINE, "SysGetCmdLine"}, {CSemiHost::SYS_HEAPINFO, "SysHeapInfo"},
    {CSemiHost::SYS_EXIT, "SysExit"},       {CSemiHost::SYS_ELAPSED, "SysElapsed"},
    {CSemiHost::SYS_TICKFREQ, "SysTickFreq"},
};

// SYS_WRITE0 reads its string in chunks that never cross a page of this size
// (a chunk that fails is retried smaller) and gives up after this many bytes.
constexpr U32 kWrite0Page = 4096;
constexpr U32 kWrite0Chunk = 128;
// Failures are counted over the whole string. Starting from 128 the sizes tried are 128, 64, 32
// and 16 bytes; the fourth failure ends the read.
constexpr int kWrite0MaxFailures = 4;

// A line feed without a carriage return before it in the chunk gets one, so
// the terminal starts the next line at its left edge.
QString ConsoleChunk(const U8 *bytes, U32 n)
{
    QString text;
    text.reserve(int(n) + 8);
    for (U32 i = 0; i < n; i++) {
        // "a\nb" becomes "a\r\nb", while "a\r\nb" passes unchanged.
        if (bytes[i] == '\n' && i > 0 && bytes[i - 1] != '\r')
            text += QLatin1Char('\r');
        text += QLatin1Char(char(bytes[i]));
    }
    return text;
}

} // namespace

CSemiHost::CSemiHost(CDevice &dev) : m_dev(dev)
{
    // A QElapsedTimer has no valid reading before its start, and SYS_CLOCK could be served before
    // RestartClock is called.
    m_clock.start();
}

CSemiHost::~CSemiHost()
{
    CloseAll();
}

void CSemiHost::SetRootPath(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_root = path;
}

QString CSemiHost::RootPath() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_root;
}

void CSemiHost::SetEnabled(bool enabled)
{
    m_enabled = enabled;
}

void CSemiHost::SetAutoResume(bool autoResume)
{
    m_autoResume = autoResume;
}

int CSemiHost::PrintOperationName(U32 opcode, char *buffer, U32 size)
{
    if (!buffer || size == 0)
        return -1;
    for (const OP_NAME &op : kOpNames) {
        if (op.opcode == opcode) {
            std::snprintf(buffer, size, "%s", op.name);
            return 0;
        }
    }
    std::snprintf(buffer, size, "?");
    return -1;
}

// The two early returns come before the request is recorded: result stays untouched and no signal
// is sent. From then on the order is record, OperationStarted, the body and, unless the body is
// still pending, OperationCompleted; SYS_RESERVED_23 leaves early.
int CSemiHost::PerformOperation(U32 opcode, U64 operandAddr, U64 pc, U32 &result)
{
    if (!m_dev.IsConnected())
        return SH_NOT_CONNECTED;
    if (!m_enabled)
        return SH_DISABLED;
    m_pendingPC = pc;
    m_pendingOp = opcode;
    m_pendingParam = operandAddr;
    // Clears a cancel left from an earlier request; otherwise SysWrite0 would stop before its
    // first chunk.
    m_canceled = false;
    emit OperationStarted(opcode, operandAddr, pc);
    // The bodies rely on this default: one that returns 0 without touching result has failed, and
    // the target reads -1. SysOpen does so for a file that cannot be opened.
    result = ~0u;
    int rc;
    switch (opcode) {
    case SYS_OPEN: rc = SysOpen(operandAddr, result); break;
    case SYS_CLOSE: rc = SysClose(operandAddr, result); break;
    case SYS_WRITEC: rc = SysWriteC(operandAddr, result); break;
    case SYS_WRITE0: rc = SysWrite0(operandAddr, result); break;
    case SYS_WRITE: rc = SysWrite(operandAddr, result); break;
    case SYS_READ: rc = SysRead(operandAddr, result); break;
    case SYS_READC: rc = SysReadC(operandAddr, result); break;
    case SYS_ISERROR: result = 0; rc = 0; break;
    case SYS_ISTTY: rc = SysIsTty(operandAddr, result); break;
    case SYS_SEEK: rc = SysSeek(operandAddr, result); break;
    case SYS_FLEN: rc = SysFlen(operandAddr, result); break;
    case SYS_TMPNAM:
        rc = Decline("Command SYS_TMPNAM failed: declined for security reasons.", false, result);
        break;
    case SYS_REMOVE:
        rc = Decline("Command SYS_REMOVE failed: target tries to remove file. Declined for security reasons.", false,
                     result);
        break;
    case SYS_RENAME:
        rc = Decline("Command SYS_RENAME failed: target tries to rename file. Declined for security reasons.", false,
                     result);
        break;
    case SYS_CLOCK: rc = SysClock(operandAddr, result); break;
    case SYS_TIME: rc = SysTime(operandAddr, result); break;
    case SYS_SYSTEM:
        rc = Decline("Command SYS_SYSTEM failed: target tries to pass a command to host command interpreter. "
                     "Declined for security reasons.",
                     false, result);
        break;
    case SYS_ERRNO: rc = SysErrno(operandAddr, result); break;
    case SYS_GET_CMDLINE: rc = SysGetCmdLine(operandAddr, result); break;
    case SYS_HEAPINFO: rc = SysHeapInfo(operandAddr, result); break;
    // This return skips ClearPending, so m_pendingOp stays 0x17 and a later CancelOperation still
    // reports a cancel. Neither OperationCompleted nor the notice count is touched.
    case SYS_RESERVED_23: return SH_UNSUPPORTED;   // no action and no message; the request stays as it is
    case SYS_EXIT: rc = SysExit(operandAddr, result); break;
    case SYS_ELAPSED: rc = Decline("Command SYS_ELAPSED failed: command is not supported.", false, result); break;
    case SYS_TICKFREQ: rc = Decline("Command SYS_TICKFREQ failed: command not supported.", true, result); break;
    default:
        result = ~0u;
        emit PrintError(QStringLiteral("Unsupported semihosting opcode %1.\n\n").arg(opcode));
        rc = SH_UNSUPPORTED;
        break;
    }
    if (rc < 0)
        CDeviceInternals::LogWarnMsg(QStringLiteral("Semihosting operation with opcode %1 returned error code %2")
                                         .arg(opcode)
                                         .arg(rc));
    // Failed and unsupported requests complete here too. SH_PENDING keeps the recorded request for
    // SetInputText or CancelOperation to end later.
    if (rc != SH_PENDING) {
        ClearPending();
        // Sign extension through I32: 0xFFFFFFFF reaches the receivers as the 64-bit -1, not as
        // 4294967295.
        emit OperationCompleted(U64(I64(I32(result))));
    }
    // Queued behind this request's notices in the GUI thread (this object's
    // thread); from there it runs at once.
    m_noticesInFlight.fetch_add(1, std::memory_order_acq_rel);
    // The count is raised before the post, because in the GUI thread the lambda runs at once and
    // the count would otherwise drop below its true value.
    PostCall(
        this, [this] { m_noticesInFlight.fetch_sub(1, std::memory_order_acq_rel); }, Qt::AutoConnection);
    return rc;
}

// A declined request counts as served: with 0 as the return value PerformOperation logs no warning
// and completes it, and the target gets -1 as its answer.
int CSemiHost::Decline(const char *text, bool debugText, U32 &result)
{
    result = ~0u;
    const QString t = QString::fromLatin1(text);
    if (debugText)
        emit PrintDebug(t);
    else
        emit PrintError(t);
    return 0;
}

int CSemiHost::SetInputText(const QByteArray &text)
{
    const I32 count = m_inputCount;
    if (!m_dev.IsConnected() || count <= 0 || text.isEmpty())
        return -1;
    // The address ~0u comes from SysReadC and means that the character is the result itself. The
    // cast to U8 keeps codes from 128 up positive: 0xE9 gives 233 even where char is signed.
    // Further characters of the text are dropped.
    if (m_inputAddr == ~0u && count == 1) {
        const int code = U8(text[0]);
        ClearPending();
        emit OperationCompleted(U64(code));
        return code;
    }
    // A shorter line than the buffer is delivered as it is, and the target
    // learns how many bytes did not come: a program reading a line into a
    // large buffer would otherwise wait for input that never fills it.
    const U32 n = U32(std::min<I64>(text.size(), count));
    // When the write cannot be scheduled the request stays pending, so the input can be given
    // again.
    if (m_dev.ScheduleWriteMem(m_inputAddr, n, reinterpret_cast<const U8 *>(text.constData()), 0, AW_DEFAULT, 0)
        != 0)
        return -1;
    // With 100 bytes awaited and 5 given, 5 are written and 95 is reported; with 4 awaited and 10
    // given, the first 4 are written and 0 is reported.
    const U32 missing = U32(count) - n;
    ClearPending();
    emit OperationCompleted(missing);
    return int(missing);
}

void CSemiHost::CancelOperation()
{
    // Every start, step and continue asks for a cancel; only a request that
    // is still waiting is dropped and reported.
    if (m_pendingOp == 0 && m_inputCount <= 0)
        return;
    // SysWrite0 looks at this flag between chunks; ClearPending alone would not end its loop.
    m_canceled = true;
    ClearPending();
    emit OperationCanceled();
}

void CSemiHost::RestartClock()
{
    m_clock.restart();
    CloseAll();
    if (IsInputInProgress())
        CancelOperation();
}

void CSemiHost::ReportSwitchedOff(U32 opcode, U64 pc)
{
    char name[32];
    (void)PrintOperationName(opcode, name, sizeof name);
    emit PrintError(QStringLiteral("Target halted on semihosting request %1 (opcode %2) at 0x%3: semihosting is "
                                   "switched off.\n")
                        .arg(QString::fromLatin1(name))
                        .arg(opcode)
                        .arg(pc, 8, 16, QLatin1Char('0')));
}

void CSemiHost::StartInput(U32 inputAddr, I32 count)
{
    // The address goes in before the count, because a count above 0 marks an input as waiting:
    // SetInputText must not find a new count with an old address.
    m_inputAddr = inputAddr;
    m_inputCount = count;
    emit InputRequestStarted(U32(count));
}

// Callers clear before they emit, so a directly connected receiver already finds no request
// waiting.
void CSemiHost::ClearPending()
{
    m_pendingPC = 0;
    m_pendingOp = 0;
    m_pendingParam = 0;
    m_inputAddr = 0;
    m_inputCount = 0;
}

bool CSemiHost::ReadWords(U64 addr, U32 count, U32 *words)
{
    // The range may end exactly at 4 GiB: two words at 0xFFFFFFF8 pass, two at 0xFFFFFFFC do not.
    if (addr + U64(count) * 4 > 0x100000000ull)
        return false;
    // Each status starts as 1, so a word whose status the library leaves untouched counts as
    // failed even when the returned count is right.
    std::vector<U8> status(count, 1);
    return VEXLOARM_ReadMemU32(U32(addr), count, words, status.data()) == int(count)
           && std::all_of(status.begin(), status.end(), [](U8 s) { return s == 0; });
}

bool CSemiHost::ReadBytes(U64 addr, U32 count, U8 *bytes)
{
    if (count == 0)
        return true;
    return addr + count <= 0x100000000ull && VEXLOARM_ReadMem(U32(addr), count, bytes) == 0;
}

bool CSemiHost::WriteBytes(U64 addr, U32 count, const U8 *bytes)
{
    if (count == 0)
        return true;
    // Unlike the read call, whose success is 0, this one has to return the number of bytes, so a
    // partial count is a failure.
    return addr + count <= 0x100000000ull && VEXLOARM_WriteMem(U32(addr), count, bytes) == int(count);
}

bool CSemiHost::WriteWord(U64 addr, U32 value)
{
    return addr + 4 <= 0x100000000ull && VEXLOARM_WriteU32(U32(addr), value) == 0;
}

// The operand is the character's address, not a parameter block. The target gets 0 even when the
// character could not be read; only the user is told.
int CSemiHost::SysWriteC(U64 addr, U32 &result)
{
    U8 c = 0;
    if (!ReadBytes(addr, 1, &c))
        emit PrintError(QStringLiteral("Command SYS_WRITEC failed. Could not read target memory."));
    else
        emit PrintDebug(QString(QLatin1Char(char(c))));
    result = 0;
    return 0;
}

int CSemiHost::SysWrite0(U64 addr, U32 &result)
{
    result = 0;
    U32 chunkMax = kWrite0Chunk;
    U32 total = 0;
    int failures = 0;
    bool terminated = false;
    U8 chunk[kWrite0Chunk];
    while (total < kWrite0Page && !m_canceled) {
        const U64 a = addr + total;
        // At 0x20000FF0 the page has 16 bytes left, so the first chunk takes 16 and the next, from
        // 0x20001000, can take 128.
        U32 n = std::min<U32>(chunkMax, kWrite0Page - U32(a % kWrite0Page));
        n = std::min(n, kWrite0Page - total);
        if (!ReadBytes(a, n, chunk)) {
            if (++failures >= kWrite0MaxFailures)
                break;
            // total has not moved, so the smaller chunk starts at the same address. The reduced
            // size stays for the rest of the string.
            chunkMax = std::max<U32>(1, chunkMax / 2);
            continue;
        }
        const U8 *end = static_cast<const U8 *>(std::memchr(chunk, 0, n));
        // The length leaves out the terminating zero. An empty string gives 0: nothing is printed,
        // yet it counts as terminated.
        const U32 len = end ? U32(end - chunk) : n;
        if (len > 0)
            emit PrintDebug(ConsoleChunk(chunk, len));
        total += len;
        if (end) {
            terminated = true;
            break;
        }
        if (total < kWrite0Page)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!terminated && !m_canceled)
        emit PrintError(
            QStringLiteral("Command SYS_WRITE0 failed. Could not find string terminating 0. %1 bytes read.").arg(total));
    return 0;
}

int CSemiHost::SysReadC(U64, U32 &)
{
    StartInput(~0u, 1);
    return SH_PENDING;
}

int CSemiHost::SysClock(U64, U32 &result)
{
    // Centiseconds since the target's start (its last reset), as the ARM
    // definition has it: a count from 1970 would wrap at random and could
    // read as the error value -1 on the target.
    result = U32(m_clock.elapsed() / 10);
    return 0;
}

int CSemiHost::SysTime(U64, U32 &result)
{
    result = U32(QDateTime::currentSecsSinceEpoch());
    return 0;
}

int CSemiHost::SysErrno(U64, U32 &result)
{
    result = U32(m_errno);
    return 0;
}

int CSemiHost::SysGetCmdLine(U64 addr, U32 &result)
{
    U32 words[2] = {};
    if (!ReadWords(addr, 2, words))
        return -1;
    const U32 size = words[1];
    if (size == 0)
        return 0;
    QByteArray text = GetCommandLineText().toLocal8Bit();
    // One byte is kept for the terminator: a buffer of 8 takes 7 bytes of an 11-byte command line,
    // and 7 is written back as the length.
    if (U32(text.size()) >= size)
        text.truncate(int(size - 1));
    const U32 len = U32(text.size());
    text.append('\0');
    if (!WriteBytes(words[0], len + 1, reinterpret_cast<const U8 *>(text.constData())) || !WriteWord(addr + 4, len))
        return 0;
    result = 0;
    return 0;
}

// The operand points to a word that holds the block's address, so this takes two steps: read that
// word, then clear the 16 bytes it points to.
int CSemiHost::SysHeapInfo(U64 addr, U32 &result)
{
    // Zeros tell the target's start-up code to use its own heap and stack limits.
    U32 block = 0;
    const U8 zeros[16] = {};
    if (!ReadWords(addr, 1, &block) || !WriteBytes(block, sizeof zeros, zeros)) {
        emit PrintError(QStringLiteral("Command SYS_HeapInfo failed: target memory could not be read."));
        return -1;
    }
    result = 0;
    return 0;
}

int CSemiHost::SysExit(U64 addr, U32 &result)
{
    // On 32-bit targets the parameter register holds the reason itself, not
    // the address of a block (that form is SYS_EXIT_EXTENDED).
    const U32 reason = U32(addr);
    result = 0;
    if (reason == EXIT_APPLICATION) {
        emit PrintDebug(QStringLiteral("Target application exited normally.\n"));
        return 0;
    }
    if (reason == EXIT_RUNTIME_ERROR) {
        emit PrintDebug(QStringLiteral("Target application exited with error.\n"));
        return 0;
    }
    emit PrintDebug(QStringLiteral("Target application exited with unknown status (0x%1).\n")
                        .arg(QString::number(reason, 16).toUpper()));
    // PerformOperation therefore neither clears nor completes the request. m_pendingOp stays
    // SYS_EXIT with no input awaited, and the next CancelOperation drops it and reports the
    // cancel.
    return SH_PENDING;   // the target stays halted
}

// Takes m_lock itself, so it must not be called with the lock held. m_nextHandle is not reset, so
// a handle kept from an earlier run does not name a newer file.
void CSemiHost::CloseAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto &f : m_files)
        (void)::close(f.second);   // the target's data is written; a failing close has nobody to tell
    m_files.clear();
}

// Console handles are not in the table and give -1 as well, so a caller that serves the console
// must ask IsConsole too.
int CSemiHost::FileOf(I32 handle)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_files.find(handle);
    return it == m_files.end() ? -1 : it->second;
}
