// The job-posting wrappers of the device: each fills a record and schedules it.
#include "device/Device.h"

#include "device/DeviceEventQueue.h"
#include "device/JobParams_p.h"
#include "device/MemoryAccess_p.h"
#include "device/ProbeSettings.h"

#include <cstring>

namespace {

// Both ends of the range count as handled, so the check relies on the handled kinds staying
// contiguous in their enum.
bool IsLocKindHandled(const ELF_SYM_LOC &loc)
{
    return loc.kind >= SYM_LOC_CONST && loc.kind <= SYM_LOC_REG_OFF;
}

} // namespace

using JobParams::MakeJob;

// The values after the type land in param[0], param[1] and so on, in the order given, and the job
// body reads them back by index. Changing the order here means changing the body too.
int CDevice::ScheduleConnect(int mode) { DEVICE_JOB job = MakeJob(JT_CONNECT, U64(mode)); return ScheduleJob(&job); }
int CDevice::ScheduleDisconnect() { DEVICE_JOB job = MakeJob(JT_DISCONNECT); return ScheduleJob(&job); }
int CDevice::ScheduleReset(int mode) { DEVICE_JOB job = MakeJob(JT_RESET, U64(mode)); return ScheduleJob(&job); }
int CDevice::ScheduleHalt() { DEVICE_JOB job = MakeJob(JT_HALT); return ScheduleJob(&job); }
int CDevice::ScheduleRunTo(U64 addr) { DEVICE_JOB job = MakeJob(JT_RUN_TO, addr); return ScheduleJob(&job); }

// The about-to-resume notice goes out on the caller's thread before the job exists, so listeners
// hear it even when ScheduleJob then refuses the job.
int CDevice::ScheduleContinue(int mode)
{
    DeviceCallbacks::AboutToResume();
    DEVICE_JOB job = MakeJob(JT_CONTINUE, U64(mode));
    return ScheduleJob(&job);
}

// The about-to-step notice reaches the listeners before the job is queued.
int CDevice::ScheduleStep(int type)
{
    DeviceCallbacks::AboutToStep();
    DEVICE_JOB job = MakeJob(type);
    return ScheduleJob(&job);
}

// The four step wrappers differ only in the job type. Their types, 6 to 9, are the range
// DeviceJobs::IsStepType tests.
int CDevice::ScheduleStepInst() { return ScheduleStep(JT_STEP_INST); }
int CDevice::ScheduleStepOut() { return ScheduleStep(JT_STEP_OUT); }
int CDevice::ScheduleStepInto() { return ScheduleStep(JT_STEP_INTO); }
int CDevice::ScheduleStepOver() { return ScheduleStep(JT_STEP_OVER); }

int CDevice::ScheduleExecVexloCmd(const char *cmd)
{
    // JT_EXEC_VEXLO_CMD is listed in NeedsDynParam0, so a command without text could not be
    // executed and is refused here.
    if (!cmd || !*cmd)
        return -1;
    DEVICE_JOB job = MakeJob(JT_EXEC_VEXLO_CMD);
    // The length leaves out the terminator because the buffer is allocated one byte larger than
    // requested: "abc" is passed as 3 and its dynSize is 4.
    TRY_PARAM(SetJobParam(&job, 0, U32(strlen(cmd)), cmd));
    TRY_PARAM(AllocJobParam(&job, 1, 512));  // 513 bytes with the terminator
    return ScheduleJob(&job);
}

int CDevice::ScheduleSetBreakpoint(U32 addr, int state, int type)
{
    DEVICE_JOB job = MakeJob(JT_SET_BP, addr, U64(state), U64(type));
    return ScheduleJob(&job);
}

int CDevice::ScheduleSetBreakpoints(U32 count, const U32 *addrs, int state, int type)
{
    // The bound is a count, not a byte size, so that count * 4 below cannot wrap: at most
    // 250,000,000 addresses give 1,000,000,000 bytes. Unchecked, a count of 0x40000001 would wrap
    // to a size of 4.
    if (count == 0 || !addrs || count > JOB_MAX_DYN_PARAM_SIZE / 4)
        return -1;
    DEVICE_JOB job = MakeJob(JT_SET_BPS, count, U64(state), U64(type));
    TRY_PARAM(SetJobParam(&job, 0, count * 4, addrs));
    return ScheduleJob(&job);
}

int CDevice::ScheduleClearBreakpoint(U32 addr) { DEVICE_JOB job = MakeJob(JT_CLEAR_BP, addr); return ScheduleJob(&job); }

int CDevice::ScheduleClearBreakpoints(U32 count, const U32 *addrs)
{
    // An empty list is an error here, not a request to clear everything; that is
    // ScheduleClearAllBreakpoints. The upper bound is the one used for setting.
    if (count == 0 || !addrs || count > JOB_MAX_DYN_PARAM_SIZE / 4)
        return -1;
    DEVICE_JOB job = MakeJob(JT_CLEAR_BPS, count);
    TRY_PARAM(SetJobParam(&job, 0, count * 4, addrs));
    return ScheduleJob(&job);
}

int CDevice::ScheduleClearAllBreakpoints() { DEVICE_JOB job = MakeJob(JT_CLEAR_ALL_BPS); return ScheduleJob(&job); }
int CDevice::ScheduleResetBreakpoints() { DEVICE_JOB job = MakeJob(JT_RESET_BPS); return ScheduleJob(&job); }

// Slot 0 is the room for the data and slot 1 runs parallel to it with one byte for each byte read.
// Flag 0x04 is masked out before the job is filled, so flags 0x06 travel as 0x02, which is
// MEM_FLAG_HW_READ alone.
int CDevice::ScheduleReadMem(U32 addr, U32 nBytes, U32 chunkSize, int aw, U32 flags)
{
    if (nBytes == 0)
        return -1;
    // 0x04 (forced re-read) belongs to the data provider; the device has no such flag.
    DEVICE_JOB job = MakeJob(JT_READ_MEM, addr, nBytes, chunkSize, U64(I64(aw)), flags & ~0x04u);
    TRY_PARAM(AllocJobParam(&job, 0, nBytes));
    TRY_PARAM(AllocJobParam(&job, 1, nBytes));
    // The bytes start at 1, not 0, so an entry the job does not write stays distinguishable from
    // one it sets to 0. This must follow the allocation, which provides the buffer.
    memset(job.dynParam[1], 1, nBytes);
    return ScheduleJob(&job);
}

int CDevice::ScheduleWriteMem(U32 addr, U32 nBytes, const U8 *data, U32 chunkSize, int aw, U32 flags)
{
    if (!data || nBytes == 0)
        return -1;
    // The access width goes through I64 so that its sign survives: AW_DEFAULT (-1) becomes all
    // ones in the 64-bit parameter and turns back into -1 when narrowed to int. The flags travel
    // unmasked, unlike those of a read.
    DEVICE_JOB job = MakeJob(JT_WRITE_MEM, addr, nBytes, chunkSize, U64(I64(aw)), flags);
    TRY_PARAM(SetJobParam(&job, 0, nBytes, data));
    return ScheduleJob(&job);
}

int CDevice::ScheduleWriteMemMultiple(U32 count, const U32 *ranges, U32 numBytes, const U8 *data, U32 chunkSize,
                                      int aw, U32 flags)
{
    // A range is a pair of U32 values, 8 bytes, so at most 125,000,000 ranges fit in one parameter
    // and count * 8 below stays within 32 bits.
    if (count == 0 || !ranges || !data || numBytes == 0 || count > JOB_MAX_DYN_PARAM_SIZE / 8)
        return -1;
    DEVICE_JOB job = MakeJob(JT_WRITE_MEM_MULTIPLE, count, numBytes, chunkSize, U64(I64(aw)), flags);
    TRY_PARAM(SetJobParam(&job, 0, count * 8, ranges));
    TRY_PARAM(SetJobParam(&job, 1, numBytes, data));
    return ScheduleJob(&job);
}

// Only the location record is attached; no buffer is allocated for the value read, unlike
// ScheduleReadLocs, which has one value slot for each location.
int CDevice::ScheduleReadLoc(const ELF_SYM_LOC &loc, U32 nBytes)
{
    if (nBytes > 8) {
        LogDebugMsg(QStringLiteral("ReadLoc: cannot read data locations of size > 8 bytes"));
        return -1;
    }
    if (!IsLocKindHandled(loc))
        return -1;
    DEVICE_JOB job = MakeJob(JT_READ_LOCATION, nBytes);
    TRY_PARAM(SetJobParam(&job, 0, sizeof loc, &loc));
    return ScheduleJob(&job);
}

int CDevice::ScheduleWriteLoc(const ELF_SYM_LOC &loc, U32 nBytes, const U8 *data)
{
    // The size is checked before the data is attached, so slot 1 holds between 1 and 8 bytes.
    if (nBytes > 8 || nBytes == 0 || !data || !IsLocKindHandled(loc))
        return -1;
    DEVICE_JOB job = MakeJob(JT_WRITE_LOCATION, nBytes);
    TRY_PARAM(SetJobParam(&job, 0, sizeof loc, &loc));
    TRY_PARAM(SetJobParam(&job, 1, nBytes, data));
    return ScheduleJob(&job);
}

// Three parallel arrays travel with the job: the locations in slot 0, 8 bytes for each value in
// slot 1 and one byte for each location in slot 2. Three locations need 24 and 3 bytes in the last
// two. The tag is carried along in param[1].
int CDevice::ScheduleReadLocs(U32 count, const ELF_SYM_LOC *locs, U32 tag)
{
    // The product is formed in 64 bits, so a huge count cannot wrap to a small size and pass.
    // After this check the 32-bit product for slot 0 is exact.
    if (count == 0 || !locs || U64(count) * sizeof(ELF_SYM_LOC) > JOB_MAX_DYN_PARAM_SIZE)
        return -1;
    DEVICE_JOB job = MakeJob(JT_READ_LOCS, count, tag);
    TRY_PARAM(SetJobParam(&job, 0, count * U32(sizeof(ELF_SYM_LOC)), locs));
    TRY_PARAM(AllocJobParam(&job, 1, count * 8));
    TRY_PARAM(AllocJobParam(&job, 2, count));
    // As in ScheduleReadMem, an entry the job leaves untouched keeps the value 1.
    memset(job.dynParam[2], 1, count);
    return ScheduleJob(&job);
}

int CDevice::ScheduleReadReg(U32 probeIdx) { DEVICE_JOB job = MakeJob(JT_READ_REG, probeIdx); return ScheduleJob(&job); }

int CDevice::ScheduleReadRegs(U32 count, const U32 *probeIdxs)
{
    // The divisor is 8 although an index takes only 4 bytes, because the values in slot 1 are the
    // largest array: 125,000,000 registers need exactly the allowed 1,000,000,000 bytes.
    if (count == 0 || !probeIdxs || count > JOB_MAX_DYN_PARAM_SIZE / 8)
        return -1;
    DEVICE_JOB job = MakeJob(JT_READ_REGS, count);
    TRY_PARAM(SetJobParam(&job, 0, count * 4, probeIdxs));
    TRY_PARAM(AllocJobParam(&job, 1, count * 8));
    TRY_PARAM(AllocJobParam(&job, 2, count));
    memset(job.dynParam[2], 1, count);
    return ScheduleJob(&job);
}

int CDevice::ScheduleWriteReg(U32 probeIdx, U64 value)
{
    DEVICE_JOB job = MakeJob(JT_WRITE_REG, probeIdx, value);
    return ScheduleJob(&job);
}

int CDevice::ScheduleReadCPReg(const char *name)
{
    if (!name || !*name)
        return -1;
    DEVICE_JOB job = MakeJob(JT_READ_CP_REG);
    TRY_PARAM(SetJobParam(&job, 0, U32(strlen(name)), name));
    return ScheduleJob(&job);
}

// The register is named by text in slot 0, so the value takes param[0]; in ScheduleWriteReg the
// index is there and the value comes second.
int CDevice::ScheduleWriteCPReg(const char *name, U64 value)
{
    if (!name || !*name)
        return -1;
    DEVICE_JOB job = MakeJob(JT_WRITE_CP_REG, value);
    TRY_PARAM(SetJobParam(&job, 0, U32(strlen(name)), name));
    return ScheduleJob(&job);
}

int CDevice::ScheduleEndDownload(const char *text, int mode)
{
    DEVICE_JOB job = MakeJob(JT_END_DOWNLOAD, U64(mode), 0);
    // The text is optional. Null and empty both leave slot 0 unset, which this job type may do
    // because NeedsDynParam0 does not list it.
    if (text && *text)
        TRY_PARAM(SetJobParam(&job, 0, U32(strlen(text)), text));
    return ScheduleJob(&job);
}

int CDevice::ScheduleSetTargetExecState(U64 pc, U64 sp)
{
    DEVICE_JOB job = MakeJob(JT_SET_TARGET_EXEC_STATE, pc, sp);
    return ScheduleJob(&job);
}

int CDevice::ScheduleResetTargetExecState()
{
    DEVICE_JOB job = MakeJob(JT_RESET_TARGET_EXEC_STATE);
    return ScheduleJob(&job);
}

int CDevice::ScheduleGetDeviceInfo(const char *name)
{
    if (!name || !*name) {
        LogWarnMsg(QStringLiteral("Invalid device name supplied to function GetDeviceInfo."));
        return -1;
    }
    DEVICE_JOB job = MakeJob(JT_GET_DEVICE_INFO);
    TRY_PARAM(SetJobParam(&job, 0, U32(strlen(name)), name));
    return ScheduleJob(&job);
}

int CDevice::ScheduleSetSHInputText(const char *text)
{
    // Without text the job carries no data; it fails and the read keeps waiting.
    const U32 len = text ? U32(strlen(text)) : 0;
    DEVICE_JOB job = MakeJob(JT_SET_SH_INPUT_TEXT);
    // The body gets the length without the terminator, so "abc" gives 3 here while dynSize would
    // say 4.
    job.param[0] = len;
    if (len > 0)
        TRY_PARAM(SetJobParam(&job, 0, len, text));
    return ScheduleJob(&job);
}

int CDevice::ScheduleSetWatchpoints(U32 count, const WP *wps)
{
    // The limit is the size of the device's data breakpoint list, 256 entries, which also keeps
    // the byte size below far from overflow.
    if (count == 0 || !wps || count > U32(DEVICE_NUM_WPS))
        return -1;
    DEVICE_JOB job = MakeJob(JT_SET_WPS, count);
    TRY_PARAM(SetJobParam(&job, 0, count * U32(sizeof(WP)), wps));
    return ScheduleJob(&job);
}

// Whole records travel, not just addresses, because an address does not identify a data
// breakpoint: WP::SameBreakpoint also compares the masks, the match value, the access type and the
// access size.
int CDevice::ScheduleClearWatchpoints(U32 count, const WP *wps)
{
    if (count == 0 || !wps || count > U32(DEVICE_NUM_WPS))
        return -1;
    DEVICE_JOB job = MakeJob(JT_CLEAR_WPS, count);
    TRY_PARAM(SetJobParam(&job, 0, count * U32(sizeof(WP)), wps));
    return ScheduleJob(&job);
}

int CDevice::ScheduleClearAllWatchpoints()
{
    DEVICE_JOB job = MakeJob(JT_CLEAR_ALL_WPS);
    return ScheduleJob(&job);
}

// The numeric form takes ids from 0 up to, but not including, DEV_CONFIG_NUM_INT_PARAMS. The value
// is sign-extended, so -1 survives the 64-bit parameter.
int CDevice::ScheduleSetConfigParam(int id, int value)
{
    if (id < 0 || id >= DEV_CONFIG_NUM_INT_PARAMS) {
        LogWarnMsg(QStringLiteral("Unknown configuration parameter with ID %1").arg(id));
        return -1;
    }
    DEVICE_JOB job = MakeJob(JT_SET_CONFIG_PARAM, U64(id), U64(I64(value)));
    return ScheduleJob(&job);
}

int CDevice::ScheduleSetConfigParam(int id, const char *text)
{
    // Text ids start above DEV_CONFIG_NUM_INT_PARAMS. The id equal to that constant belongs to
    // neither form and is refused by both; no upper limit is checked here.
    if (id <= DEV_CONFIG_NUM_INT_PARAMS) {
        LogWarnMsg(QStringLiteral("Unknown configuration parameter with ID %1").arg(id));
        return -1;
    }
    if (!text) {
        LogWarnMsg(QStringLiteral("Invalid configuration parameter string value"));
        return -1;
    }
    // An empty text travels as no text: the job's numeric form then refuses
    // the id, and the listeners hear of the failure.
    DEVICE_JOB job = MakeJob(JT_SET_CONFIG_PARAM, U64(id));
    // The scan stops one character past CONFIG_MAX_PATH. A longer text therefore travels with
    // length CONFIG_MAX_PATH + 1, still recognizable as too long, and not cut to a length that
    // looks valid.
    if (*text)
        TRY_PARAM(SetJobParam(&job, 0, U32(strnlen(text, CONFIG_MAX_PATH + 1)), text));
    return ScheduleJob(&job);
}

int CDevice::ScheduleConfigure(const QByteArray &xml)
{
    // The size limit is checked before the int size is converted to U32 for the job.
    if (xml.isEmpty() || xml.size() > PROBE_SETTINGS_MAX_SIZE)
        return -1;
    DEVICE_JOB job = MakeJob(JT_CONFIGURE);
    TRY_PARAM(SetJobParam(&job, 0, U32(xml.size()), xml.constData()));
    return ScheduleJob(&job);
}

int CDevice::ScheduleStartMBX() { DEVICE_JOB job = MakeJob(JT_START_MBX); return ScheduleJob(&job); }
int CDevice::ScheduleStopMBX() { DEVICE_JOB job = MakeJob(JT_STOP_MBX); return ScheduleJob(&job); }

// The terminal reads buffer 0 in pieces of this size.
constexpr U32 kMBXReadSize = 4000;
// Sampling records are read in blocks of this size.
constexpr U32 kHSSReadSize = 250000;

int CDevice::ScheduleReadMBX()
{
    // The same constant sets the size in param[1] and the allocation below. Keep them equal, since
    // the job is told to read that many bytes into slot 0.
    DEVICE_JOB job = MakeJob(JT_READ_MBX, 0, kMBXReadSize);
    TRY_PARAM(AllocJobParam(&job, 0, kMBXReadSize));
    return ScheduleJob(&job);
}

// The length is explicit, so the data may contain zero bytes and needs no terminator. Parameter 0
// selects buffer 0, as in ScheduleReadMBX.
int CDevice::ScheduleWriteMBX(U32 length, const char *data)
{
    if (!data || length == 0)
        return -1;
    DEVICE_JOB job = MakeJob(JT_WRITE_MBX, 0, length);
    TRY_PARAM(SetJobParam(&job, 0, length, data));
    return ScheduleJob(&job);
}

int CDevice::ScheduleStartHSS(U32 count, const U32 *ranges, int intervalUs, int flags)
{
    DEVICE_JOB job = MakeJob(JT_START_HSS, count, U64(I64(intervalUs)), U64(I64(flags)));
    // An empty list of ranges still schedules the job, with slot 0 unset and a count of 0. Each
    // range takes two U32 values, 8 bytes.
    if (ranges && count > 0)
        TRY_PARAM(SetJobParam(&job, 0, count * 8, ranges));
    return ScheduleJob(&job);
}

int CDevice::ScheduleStopHSS() { DEVICE_JOB job = MakeJob(JT_STOP_HSS); return ScheduleJob(&job); }

int CDevice::ScheduleReadHSS()
{
    // The block size is passed and allocated from one constant, so the size the job asks for and
    // the room in slot 0 agree.
    DEVICE_JOB job = MakeJob(JT_READ_HSS, kHSSReadSize);
    TRY_PARAM(AllocJobParam(&job, 0, kHSSReadSize));
    return ScheduleJob(&job);
}
