// The job dispatcher of the device thread: job type to job body.
#include "device/Device.h"

#include "device/BreakpointList_p.h"
#include "device/DeviceState_p.h"
#include "device/HaltHandler_p.h"
#include "device/JobParams_p.h"
#include "device/MemoryAccess_p.h"
#include "device/ProbeConfig_p.h"
#include "device/ProbeChannels_p.h"
#include "device/ProbeInfo_p.h"
#include "device/RegisterAccess_p.h"
#include "device/RunControl_p.h"
#include "device/Stepping_p.h"
#include "device/WatchpointList_p.h"

#include <cstring>

using JobParams::Dyn;
using JobParams::HasBytes;

namespace {
// The byte count of a write, or -1 (failed) when fewer bytes than asked landed.
int Whole(int put, U64 asked)
{
    // Each negative code becomes -1. The sign is tested before the cast, since U64(-3) is a huge
    // number that would pass the size comparison. With 16 bytes asked, 16 returns 16, while 12 and
    // -3 both return -1.
    return put < 0 || U64(put) < asked ? -1 : put;
}
}

// First link of the dispatch chain: a type not listed here goes on to DispatchMemJob and from
// there to DispatchTraceJob. Inputs come from param and the dyn buffers, outputs go to result, and
// the event listener routing reads them back by the same index, so a slot can only be moved on
// both sides together.
int CDevice::DispatchJob(DEVICE_JOB *job)
{
    const U64 *p = job->param;
    int rc;
    switch (job->type) {
    case JT_CONNECT: return m_run->Connect(int(p[0]));
    case JT_DISCONNECT: return m_run->Disconnect();
    case JT_RESET: return m_run->Reset(int(p[0]));
    case JT_HALT: return m_run->HaltTarget();
    case JT_CONTINUE: return m_run->Continue();
    case JT_STEP_INST: return m_step->StepInst();
    case JT_STEP_INTO: return m_step->StepInto();
    case JT_STEP_OVER: return m_step->StepOver(true);
    case JT_STEP_OUT: return m_step->StepOut();
    case JT_RUN_TO: return m_run->RunTo(p[0]);
    case JT_EXEC_VEXLO_CMD:
        // Buffer 1 must hold at least one byte, because its pointer and size go to the call
        // together. The failed listener operation later gets the same buffer as text.
        if (!HasBytes(job, 1, 1))
            return -1;
        rc = m_run->ExecVexloCmd(Dyn<char>(job, 0), job->dynSize[1], Dyn<char>(job, 1));
        // A negative code is stored sign-extended: -1 becomes 64 one bits, and int(I64(result))
        // gives -1 again.
        job->result[0] = U64(I64(rc));
        return rc;
    case JT_SET_BP:
        rc = m_bps->SetBreakpoint(U32(p[0]), int(p[1]), int(p[2]));
        // Refreshed after success and failure alike. The code is kept in rc first, so the job
        // reports the breakpoint call and not the refresh.
        m_bps->UpdateBPImplTypes();
        return rc;
    case JT_CLEAR_BP:
        rc = m_bps->ClearBreakpoint(U32(p[0]));
        m_bps->UpdateBPImplTypes();
        return rc;
    case JT_SET_BPS: case JT_CLEAR_BPS:
        // The size is formed in 64 bits. A count of 0x40000001 asks for 0x100000004 bytes; a
        // 32-bit product would wrap to 4 and let a tiny buffer pass.
        if (!HasBytes(job, 0, p[0] * 4))
            return -1;
        rc = job->type == JT_SET_BPS ? m_bps->SetBreakpoints(U32(p[0]), Dyn<U32>(job, 0), int(p[1]), int(p[2]))
                                     : m_bps->ClearBreakpoints(U32(p[0]), Dyn<U32>(job, 0));
        job->result[0] = U64(I64(rc));
        m_bps->UpdateBPImplTypes();
        return rc;
    case JT_CLEAR_ALL_BPS: return m_bps->ClearAllBreakpoints();
    case JT_RESET_BPS: return m_bps->ResetBreakpoints();
    case JT_GET_DEVICE_INFO: {
        U32 core = 0;
        rc = m_info->GetDeviceInfo(Dyn<char>(job, 0), &core);
        // The core goes to result 1, where RouteJob reads it for the done operation.
        job->result[1] = core;
        return rc;
    }
    case JT_SET_WPS: case JT_CLEAR_WPS:
        if (!HasBytes(job, 0, p[0] * sizeof(WP)))
            return -1;
        rc = job->type == JT_SET_WPS ? m_wps->SetWatchpoints(U32(p[0]), Dyn<WP>(job, 0))
                                     : m_wps->ClearWatchpoints(U32(p[0]), Dyn<WP>(job, 0));
        job->result[0] = U64(I64(rc));
        return rc;
    case JT_CLEAR_ALL_WPS: return m_wps->ClearAllWatchpoints();
    case JT_CONFIGURE:
        // The text ends at its terminator or at the end of the parameter.
        return m_cfg->Configure(QByteArray(Dyn<char>(job, 0), qsizetype(strnlen(Dyn<char>(job, 0), job->dynSize[0]))));
    case JT_SET_CONFIG_PARAM:
        // The presence of buffer 0 selects the text form, else param 1 is the signed number.
        // RouteConfigJob makes the same test, so the overload notified matches the setter called.
        return job->dynParam[0] ? m_cfg->SetConfigParam(int(p[0]), Dyn<const char>(job, 0))
                                : m_cfg->SetConfigParam(int(I64(p[0])), int(I64(p[1])));
    case JT_RESET_TARGET_EXEC_STATE: return m_halt->ResetTargetExecState();
    case JT_SET_TARGET_EXEC_STATE: return m_halt->SetTargetExecState(p[0], p[1]);
    case JT_START_MBX: return m_channels->StartMBX();
    case JT_STOP_MBX: return m_channels->StopMBX();
    case JT_READ_MBX:
        // A short buffer does not end the job here, unlike in the breakpoint cases: the call gets
        // null in place of the pointer and its return code decides the outcome.
        rc = m_channels->ReadMBX(U32(p[0]), U32(p[1]), HasBytes(job, 0, p[1]) ? Dyn<U8>(job, 0) : nullptr);
        job->result[0] = U64(I64(rc));
        return rc;
    case JT_WRITE_MBX:
        rc = m_channels->WriteMBX(U32(p[0]), U32(p[1]), HasBytes(job, 0, p[1]) ? Dyn<U8>(job, 0) : nullptr);
        // With 100 bytes asked and 60 written, result 1 holds 60 and the job returns -1. A count
        // of 0 fails even when 0 bytes were asked.
        job->result[1] = U64(rc);
        // A partial write reaches the failed operation with the count written.
        return U64(rc) == p[1] && rc > 0 ? 0 : -1;
    case JT_START_HSS: {
        int code = 0;
        // Each entry takes 8 bytes, that is two U32 values, so 3 entries need a 24-byte buffer.
        const U32 n = U32(p[0]);
        rc = m_channels->StartHSS(n, HasBytes(job, 0, U64(n) * 8) ? Dyn<U32>(job, 0) : nullptr, int(I64(p[1])),
                                  int(I64(p[2])), &code);
        job->result[1] = U64(I64(code));
        return rc;
    }
    case JT_STOP_HSS: return m_channels->StopHSS();
    case JT_READ_HSS:
        rc = m_channels->ReadHSS(U32(p[0]), HasBytes(job, 0, p[0]) ? Dyn<U8>(job, 0) : nullptr);
        job->result[0] = U64(I64(rc));
        return rc;
    case JT_SET_SH_INPUT_TEXT:
        if (!HasBytes(job, 0, p[0]))
            return -1;
        rc = m_halt->SetSemihostingInputText(U32(p[0]), Dyn<char>(job, 0));
        job->result[0] = U64(I64(rc));
        // A count above 0 is flattened to 0, the code for success; the count itself stays in
        // result 0.
        return rc < 0 ? -1 : 0;
    default:
        return DispatchMemJob(job);
    }
}

// Second link of the chain, for registers, memory and locations. The size checks stand before the
// calls, so a job with a short buffer returns -1 without reaching the target.
int CDevice::DispatchMemJob(DEVICE_JOB *job)
{
    const U64 *p = job->param;
    int rc;
    switch (job->type) {
    case JT_READ_REG: {
        U64 value = 0;
        rc = m_regs->ReadReg(U32(p[0]), &value);
        // Written on failure too; value starts at 0, so a read that sets nothing leaves 0 and not
        // a random number.
        job->result[0] = value;
        return rc;
    }
    case JT_WRITE_REG: return m_regs->WriteReg(U32(p[0]), p[1]);
    case JT_READ_CP_REG: {
        U64 value = 0;
        rc = m_regs->ReadCPReg(Dyn<char>(job, 0), &value);
        job->result[0] = value;
        return rc;
    }
    case JT_WRITE_CP_REG: return m_regs->WriteCPReg(Dyn<char>(job, 0), p[0]);
    case JT_READ_REGS:
        // Three parallel arrays: 4-byte indices, 8-byte values and one status byte per register.
        // Ten registers need 40, 80 and 10 bytes.
        if (!HasBytes(job, 0, p[0] * 4) || !HasBytes(job, 1, p[0] * 8) || !HasBytes(job, 2, p[0]))
            return -1;
        return m_regs->ReadRegs(U32(p[0]), Dyn<U32>(job, 0), Dyn<U64>(job, 1), Dyn<U8>(job, 2));
    case JT_END_DOWNLOAD:
        rc = m_mem->EndDownload(p[1] != 0);
        job->result[0] = U64(I64(rc));
        // Every failed download reaches the failed listener operation; the code stays in result 0.
        return rc < 0 ? -1 : rc;
    case JT_READ_MEM:
        // Data and status both take one byte per target byte, so each buffer must hold p[1] bytes.
        if (!HasBytes(job, 0, p[1]) || !HasBytes(job, 1, p[1]))
            return -1;
        return m_mem->ReadMem(U32(p[0]), U32(p[1]), U32(p[2]), int(I64(p[3])), U32(p[4]), Dyn<U8>(job, 0),
                              Dyn<U8>(job, 1));
    case JT_WRITE_MEM:
        if (!HasBytes(job, 0, p[1]))
            return -1;
        // A write that did not land whole failed: its waiter and listeners must see that.
        return Whole(m_mem->WriteMem(U32(p[0]), U32(p[1]), U32(p[2]), int(I64(p[3])), U32(p[4]), Dyn<U8>(job, 0)),
                     p[1]);
    case JT_WRITE_MEM_MULTIPLE:
        // Buffer 0 has two U32 values per entry; buffer 1 holds the data of all entries together,
        // and the write counts as whole only against that total, p[1].
        if (!HasBytes(job, 0, p[0] * 8) || !HasBytes(job, 1, p[1]))
            return -1;
        return Whole(m_mem->WriteMemMultiple(U32(p[0]), Dyn<U32>(job, 0), U32(p[1]), Dyn<U8>(job, 1), U32(p[2]),
                                             int(I64(p[3])), U32(p[4])),
                     p[1]);
    case JT_READ_LOCATION: {
        // The value lands in a single U64, so only sizes 1 to 8 are let through; a larger one
        // would write past it.
        if (p[0] == 0 || p[0] > 8 || !HasBytes(job, 0, sizeof(ELF_SYM_LOC)))
            return -1;
        U64 value = 0;
        rc = m_regs->ReadLoc(*Dyn<ELF_SYM_LOC>(job, 0), U32(p[0]), reinterpret_cast<U8 *>(&value));
        job->result[0] = value;
        return rc;
    }
    case JT_READ_LOCS:
        // Each location gets an 8-byte value slot, however small the location is.
        if (!HasBytes(job, 0, p[0] * sizeof(ELF_SYM_LOC)) || !HasBytes(job, 1, p[0] * 8) || !HasBytes(job, 2, p[0]))
            return -1;
        return m_regs->ReadLocs(U32(p[0]), Dyn<ELF_SYM_LOC>(job, 0), Dyn<U64>(job, 1), Dyn<U8>(job, 2));
    case JT_WRITE_LOCATION:
        if (p[0] == 0 || p[0] > 8 || !HasBytes(job, 0, sizeof(ELF_SYM_LOC)) || !HasBytes(job, 1, p[0]))
            return -1;
        return m_regs->WriteLoc(*Dyn<ELF_SYM_LOC>(job, 0), U32(p[0]), Dyn<U8>(job, 1));
    default:
        return DispatchTraceJob(job);
    }
}
