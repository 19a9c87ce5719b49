// A device event listener for tests: one readable line per listener call.
#include "tests/support/RecordingListener.h"

#include <algorithm>

namespace {
// Turns device callbacks into lines of text that a test can compare or search. Each handler puts
// its own name and selected arguments into a line and hands it to Add, which stores it and then
// calls onLine. Handlers that keep bulk data, such as memory, registers or trace, copy it into a
// member first, so the line stays short and the callback already sees the data. The members named
// last hold the latest result, while mbxData and hssData grow. Matching compares this text, so a
// changed word or number format changes what it finds.
QString Hex(U64 v)
{
    // At least eight digits, zero filled and in lower case: 0x1FF becomes 0x000001ff. Eight is a
    // minimum, so a 64-bit value is not cut: 0x123456789 keeps its nine digits.
    return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
}
// A null text is written as (null), which keeps it apart from an empty one. Any other text is read
// as UTF-8 up to its terminating zero, so it must have one.
QString Str(const char *s)
{
    return QString::fromUtf8(s ? s : "(null)");
}
} // namespace

// Stores the line before the callback runs, so onLine finds it at the end of lines. The callback
// runs inside the device event, before the handler returns.
void CRecordingListener::Add(const QString &line)
{
    lines << line;
    if (onLine)
        onLine(line);
}

// Gives the lines in the order they came. The prefix is plain, case-sensitive text and may end
// inside a number: "OnDeviceReadRegFailed idx=1" also finds idx=12. An empty prefix gives all
// lines.
QStringList CRecordingListener::Matching(const QString &prefix) const
{
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith(prefix))
            out << l;
    return out;
}

// Empties the lines and the latest results together, so that what is found afterwards came after
// this call. The onLine callback stays set, and mbxData and hssData keep what they have gathered.
void CRecordingListener::Clear()
{
    lines.clear();
    lastReadData.clear();
    lastReadStatus.clear();
    lastRegValues.clear();
    lastTracePCs.clear();
    lastFetch.clear();
    lastSkip.clear();
    lastSWO.clear();
    lastSpeeds.clear();
}

void CRecordingListener::OnDeviceConnectDone(int m) { Add(QStringLiteral("OnDeviceConnectDone mode=%1").arg(m)); }
void CRecordingListener::OnDeviceConnectFailed(int m) { Add(QStringLiteral("OnDeviceConnectFailed mode=%1").arg(m)); }
void CRecordingListener::OnDeviceDisconnectDone() { Add(QStringLiteral("OnDeviceDisconnectDone")); }
void CRecordingListener::OnDeviceDisconnectFailed() { Add(QStringLiteral("OnDeviceDisconnectFailed")); }
void CRecordingListener::OnDeviceResumeDone(int m) { Add(QStringLiteral("OnDeviceResumeDone mode=%1").arg(m)); }
void CRecordingListener::OnDeviceResumeFailed(int m) { Add(QStringLiteral("OnDeviceResumeFailed mode=%1").arg(m)); }
// The one place that words a halt, so a line built here for a comparison equals the recorded one.
// The reason is its enum number: pc 0x08000100 with reason 2 gives "OnDeviceHaltDone pc=0x08000100
// reason=2".
QString CRecordingListener::HaltDoneLine(U32 pc, HALT_REASONS reason)
{
    return QStringLiteral("OnDeviceHaltDone pc=%1 reason=%2").arg(Hex(pc)).arg(int(reason));
}

void CRecordingListener::OnDeviceHaltDone(U32 pc, int r)
{
    Add(HaltDoneLine(pc, HALT_REASONS(r)));
}
void CRecordingListener::OnDeviceHaltFailed() { Add(QStringLiteral("OnDeviceHaltFailed")); }
void CRecordingListener::OnDeviceResetDone(U32 pc, int m)
{
    Add(QStringLiteral("OnDeviceResetDone pc=%1 mode=%2").arg(Hex(pc)).arg(m));
}
// The first argument, the pc in the Done case, is left out of the line; the failed steps below do
// the same.
void CRecordingListener::OnDeviceResetFailed(U32, int m) { Add(QStringLiteral("OnDeviceResetFailed mode=%1").arg(m)); }
void CRecordingListener::OnDeviceRunToSymbolDone(U32 pc) { Add(QStringLiteral("OnDeviceRunToSymbolDone pc=%1").arg(Hex(pc))); }
void CRecordingListener::OnDeviceStepInstDone(U32 pc) { Add(QStringLiteral("OnDeviceStepInstDone pc=%1").arg(Hex(pc))); }
void CRecordingListener::OnDeviceStepInstFailed(U32) { Add(QStringLiteral("OnDeviceStepInstFailed")); }
void CRecordingListener::OnDeviceStepIntoDone(U32 pc) { Add(QStringLiteral("OnDeviceStepIntoDone pc=%1").arg(Hex(pc))); }
void CRecordingListener::OnDeviceStepIntoFailed(U32) { Add(QStringLiteral("OnDeviceStepIntoFailed")); }
void CRecordingListener::OnDeviceStepOverDone(U32 pc) { Add(QStringLiteral("OnDeviceStepOverDone pc=%1").arg(Hex(pc))); }
void CRecordingListener::OnDeviceStepOverFailed(U32) { Add(QStringLiteral("OnDeviceStepOverFailed")); }
void CRecordingListener::OnDeviceStepOutDone(U32 pc) { Add(QStringLiteral("OnDeviceStepOutDone pc=%1").arg(Hex(pc))); }
void CRecordingListener::OnDeviceStepOutFailed(U32) { Add(QStringLiteral("OnDeviceStepOutFailed")); }
void CRecordingListener::OnDeviceStepped(U32 pc) { Add(QStringLiteral("OnDeviceStepped pc=%1").arg(Hex(pc))); }
void CRecordingListener::OnDeviceEndDownloadDone(const char *t, int m)
{
    Add(QStringLiteral("OnDeviceEndDownloadDone text=%1 mode=%2").arg(Str(t)).arg(m));
}
void CRecordingListener::OnDeviceEndDownloadFailed(const char *t, int m, int e)
{
    Add(QStringLiteral("OnDeviceEndDownloadFailed text=%1 mode=%2 error=%3").arg(Str(t)).arg(m).arg(e));
}
// Copies n data bytes and n status bytes, so both arrays must hold n entries. The status does not
// show in the line; a test that cares must look at lastReadStatus.
void CRecordingListener::OnDeviceReadMemDone(U32 a, U32 n, const U8 *d, const U8 *s)
{
    lastReadData.assign(d, d + n);
    lastReadStatus.assign(s, s + n);
    Add(QStringLiteral("OnDeviceReadMemDone addr=%1 n=%2").arg(Hex(a)).arg(n));
}
// Leaves lastReadData and lastReadStatus as an earlier read set them, so a test must look for this
// line, or call Clear before the read, to tell old bytes from new ones.
void CRecordingListener::OnDeviceReadMemFailed(U32 a, U32 n)
{
    Add(QStringLiteral("OnDeviceReadMemFailed addr=%1 n=%2").arg(Hex(a)).arg(n));
}
// The written bytes are not recorded; the line tells only where and how many.
void CRecordingListener::OnDeviceWriteMemDone(U32 a, U32 n, const U8 *)
{
    Add(QStringLiteral("OnDeviceWriteMemDone addr=%1 n=%2").arg(Hex(a)).arg(n));
}
void CRecordingListener::OnDeviceWriteMemFailed(U32 a, U32 n, const U8 *)
{
    Add(QStringLiteral("OnDeviceWriteMemFailed addr=%1 n=%2").arg(Hex(a)).arg(n));
}
void CRecordingListener::OnDeviceWriteMemMultipleDone(U32 c, const U32 *, const U8 *)
{
    Add(QStringLiteral("OnDeviceWriteMemMultipleDone count=%1").arg(c));
}
void CRecordingListener::OnDeviceWriteMemMultipleFailed(U32 c, const U32 *, const U8 *)
{
    Add(QStringLiteral("OnDeviceWriteMemMultipleFailed count=%1").arg(c));
}
// Replaces the whole list with this one value, so it is found at index 0 whatever its idx.
// lastReadStatus is not touched.
void CRecordingListener::OnDeviceReadRegDone(U32 i, U64 v)
{
    lastRegValues = {v};
    Add(QStringLiteral("OnDeviceReadRegDone idx=%1 value=%2").arg(i).arg(Hex(v)));
}
void CRecordingListener::OnDeviceReadRegFailed(U32 i) { Add(QStringLiteral("OnDeviceReadRegFailed idx=%1").arg(i)); }
void CRecordingListener::OnDeviceWriteRegDone(U32 i, U64 v)
{
    Add(QStringLiteral("OnDeviceWriteRegDone idx=%1 value=%2").arg(i).arg(Hex(v)));
}
void CRecordingListener::OnDeviceWriteRegFailed(U32 i) { Add(QStringLiteral("OnDeviceWriteRegFailed idx=%1").arg(i)); }
// Values and status bytes are kept in the order the callback lists them. The register indices are
// not recorded, so a test has to know that order. lastReadStatus is shared with memory reads: here
// it holds one entry per register, there one per byte.
void CRecordingListener::OnDeviceReadRegsDone(U32 c, const U32 *, const U64 *v, const U8 *s)
{
    lastRegValues.assign(v, v + c);
    lastReadStatus.assign(s, s + c);
    Add(QStringLiteral("OnDeviceReadRegsDone count=%1").arg(c));
}
void CRecordingListener::OnDeviceReadRegsFailed(U32 c, const U32 *) { Add(QStringLiteral("OnDeviceReadRegsFailed count=%1").arg(c)); }
// Shares lastReadData with memory reads but gets no status, so lastReadStatus still belongs to an
// earlier read.
void CRecordingListener::OnDeviceReadLocDone(const ELF_SYM_LOC &loc, U32 n, const U8 *d)
{
    lastReadData.assign(d, d + n);
    Add(QStringLiteral("OnDeviceReadLocDone kind=%1 n=%2").arg(loc.kind).arg(n));
}
void CRecordingListener::OnDeviceReadLocFailed(const ELF_SYM_LOC &loc, U32 n)
{
    Add(QStringLiteral("OnDeviceReadLocFailed kind=%1 n=%2").arg(loc.kind).arg(n));
}
void CRecordingListener::OnDeviceReadCPRegFailed(const char *n) { Add(QStringLiteral("OnDeviceReadCPRegFailed name=%1").arg(Str(n))); }
void CRecordingListener::OnDeviceSetBPDone(U32 a) { Add(QStringLiteral("OnDeviceSetBPDone addr=%1").arg(Hex(a))); }
void CRecordingListener::OnDeviceSetBPFailed(U32 a) { Add(QStringLiteral("OnDeviceSetBPFailed addr=%1").arg(Hex(a))); }
// The prefix "OnDeviceSetBPDone" does not find this line, because of the s in its name;
// "OnDeviceSetBP" finds both, and the failures too.
void CRecordingListener::OnDeviceSetBPsDone(U32 c, const U32 *) { Add(QStringLiteral("OnDeviceSetBPsDone count=%1").arg(c)); }
void CRecordingListener::OnDeviceClearBPDone(U32 a) { Add(QStringLiteral("OnDeviceClearBPDone addr=%1").arg(Hex(a))); }
void CRecordingListener::OnDeviceClearBPFailed(U32 a) { Add(QStringLiteral("OnDeviceClearBPFailed addr=%1").arg(Hex(a))); }
void CRecordingListener::OnDeviceClearAllBPsDone() { Add(QStringLiteral("OnDeviceClearAllBPsDone")); }
void CRecordingListener::OnDeviceResetBPsDone() { Add(QStringLiteral("OnDeviceResetBPsDone")); }
void CRecordingListener::OnDeviceExecVexloCmdDone(const char *c) { Add(QStringLiteral("OnDeviceExecVexloCmdDone cmd=%1").arg(Str(c))); }
void CRecordingListener::OnDeviceExecVexloCmdFailed(const char *c, const char *a)
{
    // Both texts go in with one arg call: a %2 inside the command then stays as it is, whereas
    // chained calls would fill it with the answer.
    Add(QStringLiteral("OnDeviceExecVexloCmdFailed cmd=%1 answer=%2").arg(Str(c), Str(a)));
}
void CRecordingListener::OnDeviceSetTargetExecStateDone(U64 pc, U64 sp)
{
    Add(QStringLiteral("OnDeviceSetTargetExecStateDone pc=%1 sp=%2").arg(Hex(pc), Hex(sp)));
}
void CRecordingListener::OnDeviceGetDeviceInfoDone(const char *n, U32 c)
{
    Add(QStringLiteral("OnDeviceGetDeviceInfoDone name=%1 core=%2").arg(Str(n), Hex(c)));
}
void CRecordingListener::OnDeviceGetDeviceInfoFailed(const char *n) { Add(QStringLiteral("OnDeviceGetDeviceInfoFailed name=%1").arg(Str(n))); }
void CRecordingListener::OnDeviceSetWPsDone(U32 c, const WP *) { Add(QStringLiteral("OnDeviceSetWPsDone count=%1").arg(c)); }
void CRecordingListener::OnDeviceSetWPsFailed(U32 c, const WP *) { Add(QStringLiteral("OnDeviceSetWPsFailed count=%1").arg(c)); }
void CRecordingListener::OnDeviceClearWPsDone(U32 c, const WP *) { Add(QStringLiteral("OnDeviceClearWPsDone count=%1").arg(c)); }
void CRecordingListener::OnDeviceClearWPsFailed(U32 c, const WP *) { Add(QStringLiteral("OnDeviceClearWPsFailed count=%1").arg(c)); }
void CRecordingListener::OnDeviceClearAllWPsDone() { Add(QStringLiteral("OnDeviceClearAllWPsDone")); }
void CRecordingListener::OnDeviceClearAllWPsFailed() { Add(QStringLiteral("OnDeviceClearAllWPsFailed")); }
void CRecordingListener::OnDeviceConfigureDone(const char *) { Add(QStringLiteral("OnDeviceConfigureDone")); }
void CRecordingListener::OnDeviceConfigureFailed(const char *) { Add(QStringLiteral("OnDeviceConfigureFailed")); }
void CRecordingListener::OnDeviceSetConfigParamDone(int id, const char *t)
{
    Add(QStringLiteral("OnDeviceSetConfigParamDone id=%1 text=%2").arg(id).arg(Str(t)));
}
// Same name as the text form above; the last field tells them apart, value= for a number and text=
// for a string.
void CRecordingListener::OnDeviceSetConfigParamDone(int id, int v)
{
    Add(QStringLiteral("OnDeviceSetConfigParamDone id=%1 value=%2").arg(id).arg(v));
}
void CRecordingListener::OnDeviceSetConfigParamFailed(int id, const char *t)
{
    Add(QStringLiteral("OnDeviceSetConfigParamFailed id=%1 text=%2").arg(id).arg(Str(t)));
}
void CRecordingListener::OnDeviceSetConfigParamFailed(int id, int v)
{
    Add(QStringLiteral("OnDeviceSetConfigParamFailed id=%1 value=%2").arg(id).arg(v));
}
void CRecordingListener::OnDeviceConfigParamChanged(int id, int v)
{
    Add(QStringLiteral("OnDeviceConfigParamChanged id=%1 value=%2").arg(id).arg(v));
}
void CRecordingListener::OnDeviceEndianessChanged(int d, int i)
{
    Add(QStringLiteral("OnDeviceEndianessChanged data=%1 inst=%2").arg(d).arg(i));
}
// Only notes that an evaluation was asked for; no condition is worked out and no answer given from
// here.
void CRecordingListener::OnDeviceEvalBPCondition(U32 a) { Add(QStringLiteral("OnDeviceEvalBPCondition addr=%1").arg(Hex(a))); }
void CRecordingListener::OnDeviceConnectionLost() { Add(QStringLiteral("OnDeviceConnectionLost")); }
void CRecordingListener::OnDeviceAboutToDisconnect() { Add(QStringLiteral("OnDeviceAboutToDisconnect")); }
void CRecordingListener::OnDeviceAboutToResume() { Add(QStringLiteral("OnDeviceAboutToResume")); }
void CRecordingListener::OnDeviceAboutToStep() { Add(QStringLiteral("OnDeviceAboutToStep")); }
void CRecordingListener::OnDeviceCPUModeChanged(U32 m) { Add(QStringLiteral("OnDeviceCPUModeChanged mode=%1").arg(m)); }
void CRecordingListener::OnDeviceSetStatusMsg(const char *t) { Add(QStringLiteral("OnDeviceSetStatusMsg text=%1").arg(Str(t))); }
void CRecordingListener::OnDeviceLogMsg(const char *t, int f)
{
    // The flags are hexadecimal without zero filling, unlike addresses: 16 becomes 0x10. The text
    // goes in last, so a percent sign in it cannot be taken for the place of a later argument.
    Add(QStringLiteral("OnDeviceLogMsg flags=0x%1 text=%2").arg(f, 0, 16).arg(Str(t)));
}
void CRecordingListener::OnDeviceBPStateChanged() { Add(QStringLiteral("OnDeviceBPStateChanged")); }
void CRecordingListener::OnDeviceWriteAccess() { Add(QStringLiteral("OnDeviceWriteAccess")); }
// The length is the one passed in, not counted from the text, so the two can differ in the line.
void CRecordingListener::OnDeviceSetSHInputTextDone(U32 n, const char *t)
{
    Add(QStringLiteral("OnDeviceSetSHInputTextDone length=%1 text=%2").arg(n).arg(Str(t)));
}
void CRecordingListener::OnDeviceSetSHInputTextFailed(U32 n, const char *t)
{
    Add(QStringLiteral("OnDeviceSetSHInputTextFailed length=%1 text=%2").arg(n).arg(Str(t)));
}
void CRecordingListener::OnDeviceStartMBXDone() { Add(QStringLiteral("OnDeviceStartMBXDone")); }
void CRecordingListener::OnDeviceStartMBXFailed() { Add(QStringLiteral("OnDeviceStartMBXFailed")); }
void CRecordingListener::OnDeviceStopMBXDone() { Add(QStringLiteral("OnDeviceStopMBXDone")); }
void CRecordingListener::OnDeviceStopMBXFailed() { Add(QStringLiteral("OnDeviceStopMBXFailed")); }
void CRecordingListener::OnDeviceReadMBXDone(U32 b, U32 asked, U32 read, const char *data)
{
    // Appends, so a stream that arrives in several reads can be checked as a whole; bytes of
    // different buffers end up in the same member. A count above what was asked is not followed
    // into the data: asked 64 and read 80 adds nothing, yet the line shows read=80.
    if (data && read <= asked)
        mbxData.append(data, read);
    Add(QStringLiteral("OnDeviceReadMBXDone buffer=%1 asked=%2 read=%3").arg(b).arg(asked).arg(read));
}
void CRecordingListener::OnDeviceReadMBXFailed(U32 b, U32 asked)
{
    Add(QStringLiteral("OnDeviceReadMBXFailed buffer=%1 asked=%2").arg(b).arg(asked));
}
void CRecordingListener::OnDeviceWriteMBXDone(U32 b, U32 n, const char *)
{
    Add(QStringLiteral("OnDeviceWriteMBXDone buffer=%1 length=%2").arg(b).arg(n));
}
// Carries the count written besides the length, so a partial write shows: 40 of 100 bytes gives
// length=100 written=40.
void CRecordingListener::OnDeviceWriteMBXFailed(U32 b, U32 n, U32 written, const char *)
{
    Add(QStringLiteral("OnDeviceWriteMBXFailed buffer=%1 length=%2 written=%3").arg(b).arg(n).arg(written));
}
void CRecordingListener::OnDeviceStartHSSDone(U32 c, const U32 *, int us, int f)
{
    Add(QStringLiteral("OnDeviceStartHSSDone count=%1 interval=%2 flags=%3").arg(c).arg(us).arg(f));
}
void CRecordingListener::OnDeviceStartHSSFailed(U32 c, const U32 *, int us, int f)
{
    Add(QStringLiteral("OnDeviceStartHSSFailed count=%1 interval=%2 flags=%3").arg(c).arg(us).arg(f));
}
void CRecordingListener::OnDeviceStopHSSDone() { Add(QStringLiteral("OnDeviceStopHSSDone")); }
void CRecordingListener::OnDeviceStopHSSFailed() { Add(QStringLiteral("OnDeviceStopHSSFailed")); }
void CRecordingListener::OnDeviceReadHSSDone(U32 asked, U32 read, const U8 *data)
{
    // Same guard as for mbxData, and appended as well: reads of 32 and then 16 bytes add 48. The
    // bytes stay raw, without marks between reads; the lines tell how long each read was.
    if (data && read <= asked)
        hssData.insert(hssData.end(), data, data + read);
    Add(QStringLiteral("OnDeviceReadHSSDone asked=%1 read=%2").arg(asked).arg(read));
}
void CRecordingListener::OnDeviceReadHSSFailed(U32 asked) { Add(QStringLiteral("OnDeviceReadHSSFailed asked=%1").arg(asked)); }
void CRecordingListener::OnDeviceEnableInstTraceDone() { Add(QStringLiteral("OnDeviceEnableInstTraceDone")); }
void CRecordingListener::OnDeviceEnableInstTraceFailed() { Add(QStringLiteral("OnDeviceEnableInstTraceFailed")); }
void CRecordingListener::OnDeviceDisableInstTraceDone() { Add(QStringLiteral("OnDeviceDisableInstTraceDone")); }
void CRecordingListener::OnDeviceDisableInstTraceFailed() { Add(QStringLiteral("OnDeviceDisableInstTraceFailed")); }
void CRecordingListener::OnDeviceStartInstTraceDone() { Add(QStringLiteral("OnDeviceStartInstTraceDone")); }
void CRecordingListener::OnDeviceStartInstTraceFailed() { Add(QStringLiteral("OnDeviceStartInstTraceFailed")); }
void CRecordingListener::OnDeviceStopInstTraceDone() { Add(QStringLiteral("OnDeviceStopInstTraceDone")); }
void CRecordingListener::OnDeviceStopInstTraceFailed() { Add(QStringLiteral("OnDeviceStopInstTraceFailed")); }
void CRecordingListener::OnDeviceFlushInstTraceDone() { Add(QStringLiteral("OnDeviceFlushInstTraceDone")); }
void CRecordingListener::OnDeviceFlushInstTraceFailed() { Add(QStringLiteral("OnDeviceFlushInstTraceFailed")); }
void CRecordingListener::OnDeviceReadInstStatsDone(U32 nRanges, const U32 *, I32 slotCount, U64 totalFetch,
                                                   U64 totalSkip, const U64 *fetch, const U64 *skip)
{
    // The slot count is signed, and a negative one would put the end of the range before its
    // start. Raised to 0 it leaves both lists empty, while the line still shows the number as it
    // came, such as slotCount=-1. A positive count needs that many entries in both arrays.
    lastFetch.assign(fetch, fetch + std::max(slotCount, 0));
    lastSkip.assign(skip, skip + std::max(slotCount, 0));
    Add(QStringLiteral("OnDeviceReadInstStatsDone ranges=%1 slotCount=%2 fetched=%3 skipped=%4")
            .arg(nRanges).arg(slotCount).arg(totalFetch).arg(totalSkip));
}
void CRecordingListener::OnDeviceReadInstStatsFailed(U32 nRanges, const U32 *)
{
    Add(QStringLiteral("OnDeviceReadInstStatsFailed ranges=%1").arg(nRanges));
}
void CRecordingListener::OnDeviceReadInstTraceDone(U32 asked, U32 n, U32 isShort, I32 executed, const U32 *pcs)
{
    // Copies no more than was asked for, even when n is larger: asked 100 with n=250 keeps 100
    // entries, and the line says n=250.
    lastTracePCs.assign(pcs, pcs + std::min(n, asked));
    Add(QStringLiteral("OnDeviceReadInstTraceDone n=%1 short=%2 executed=%3").arg(n).arg(isShort).arg(executed));
}
void CRecordingListener::OnDeviceReadInstTraceFailed(U32 asked)
{
    Add(QStringLiteral("OnDeviceReadInstTraceFailed asked=%1").arg(asked));
}
void CRecordingListener::OnDeviceStartSWOTraceDone(U32 c, U32 s, U32 m)
{
    Add(QStringLiteral("OnDeviceStartSWOTraceDone cpu=%1 swo=%2 mask=%3").arg(c).arg(s).arg(m));
}
void CRecordingListener::OnDeviceStartSWOTraceFailed(U32 c, U32 s, U32 m)
{
    Add(QStringLiteral("OnDeviceStartSWOTraceFailed cpu=%1 swo=%2 mask=%3").arg(c).arg(s).arg(m));
}
void CRecordingListener::OnDeviceStopSWOTraceDone(U32 m) { Add(QStringLiteral("OnDeviceStopSWOTraceDone mask=%1").arg(m)); }
void CRecordingListener::OnDeviceStopSWOTraceFailed(U32 m) { Add(QStringLiteral("OnDeviceStopSWOTraceFailed mask=%1").arg(m)); }
void CRecordingListener::OnDeviceReadSWOTraceDone(U32 port, U32, U32 n, const U8 *data)
{
    // Replaces the bytes of the previous read, unlike mbxData and hssData, so a test that wants
    // the whole stream must collect it read by read, for example from onLine.
    lastSWO.assign(data, data + n);
    Add(QStringLiteral("OnDeviceReadSWOTraceDone port=%1 n=%2").arg(port).arg(n));
}
void CRecordingListener::OnDeviceReadSWOTraceFailed(U32 port, U32)
{
    Add(QStringLiteral("OnDeviceReadSWOTraceFailed port=%1").arg(port));
}
void CRecordingListener::OnDeviceGetCompatibleSWOSpeedsDone(U32 cpuHz, U32 n, const U32 *speeds)
{
    lastSpeeds.clear();
    // The list ends at the first zero or after n entries, whichever comes first. With n=4 and the
    // entries 4000000, 2000000, 0, 0 two speeds are kept, and the line below says n=2, not 4.
    for (U32 i = 0; i < n && speeds[i]; ++i)
        lastSpeeds.push_back(speeds[i]);
    Add(QStringLiteral("OnDeviceGetCompatibleSWOSpeedsDone cpu=%1 n=%2").arg(cpuHz).arg(lastSpeeds.size()));
}
void CRecordingListener::OnDeviceGetCompatibleSWOSpeedsFailed(U32 cpuHz, U32, const U32 *)
{
    Add(QStringLiteral("OnDeviceGetCompatibleSWOSpeedsFailed cpu=%1").arg(cpuHz));
}
void CRecordingListener::OnDeviceMeasureCoreSpeedDone(U32 hz) { Add(QStringLiteral("OnDeviceMeasureCoreSpeedDone hz=%1").arg(hz)); }
void CRecordingListener::OnDeviceMeasureCoreSpeedFailed() { Add(QStringLiteral("OnDeviceMeasureCoreSpeedFailed")); }
// A separate event from OnDeviceStartInstTraceFailed, with the words of its name in another order,
// so a search for one does not find the other.
void CRecordingListener::OnDeviceInstTraceStartFailed(int flag, int value)
{
    Add(QStringLiteral("OnDeviceInstTraceStartFailed flag=%1 value=%2").arg(flag).arg(value));
}
