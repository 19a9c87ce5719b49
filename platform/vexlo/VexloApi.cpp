// Exported calls of the probe library: session, device table and run control.
#include "platform/vexlo/Vexlo.h"
// The private register calls are exports of the library too.
#pragma GCC visibility push(default)
#include "platform/vexlo/VexloRegs.h"
#pragma GCC visibility pop
#include "platform/vexlo/VexloSession_p.h"

#include <algorithm>

#include <cstring>
#include <string>
#include <unicorn/unicorn.h>

using Vexlo::S;
using Vexlo::Session;

namespace {


// Copies text into a caller's buffer, cutting it to fit and always ending it with a zero byte. A
// null buffer or a size of zero or less leaves everything untouched, so callers may pass optional
// buffers straight through.
void CopyText(const std::string &text, char *buf, int size)
{
    if (!buf || size <= 0)
        return;
    // One byte is kept back for the terminator: with size 5, "Unknown" gives n = min(7, 4) = 4, so
    // the buffer holds "Unkn" and a zero. With size 1 only the terminator is written.
    size_t n = std::min(text.size(), size_t(size - 1));
    memcpy(buf, text.data(), n);
    buf[n] = 0;
}

int BmaFunc(void)
{
    // The lock object holds the session lock until the function returns, so the result is worked
    // out before another locked call can change the session.
    Session::Lock lk(S());
    return S().HasBackgroundAccess() ? 1 : 0;
}

int EndianFunc(void)
{
    Session::Lock lk(S());
    return S().IsConnected() ? 0 : -1;
}

int WebServerFunc(VEXLO_WEBSERVER_INFO *info)
{
    // The caller must set SizeOfStruct before the call; a smaller value is refused before any
    // field is written.
    if (!info || info->SizeOfStruct < sizeof(VEXLO_WEBSERVER_INFO))
        return -1;
    info->Port = S().WebPort();   // atomic: no library lock needed
    info->Reserved = 0;
    return 0;
}

} // namespace

extern "C" {

uint32_t VEXLOARM_GetDLLVersion(void)
{
    return VEXLO_DLL_VERSION;
}

// Only checks that the host is a non-empty string; nothing is stored and the port is ignored.
// Failure is 1 here, not the -1 used by the two USB selectors below.
int VEXLOARM_SelectIP(const char *host, int port)
{
    (void)port;
    return host && *host ? 0 : 1;
}

int VEXLOARM_SelectUSB(int port)
{
    return port >= 0 ? 0 : -1;
}

// Accepts just the one serial number that VEXLOARM_GetSN reports.
int VEXLOARM_EMU_SelectByUSBSN(uint32_t serialNo)
{
    return serialNo == VEXLO_SIM_SERIAL_NO ? 0 : -1;
}

void VEXLOARM_EnableLog(VEXLO_LOG_HANDLER *handler)
{
    Session::Lock lk(S());
    S().LogHandler() = handler;
}

void VEXLOARM_SetErrorOutHandler(VEXLO_LOG_HANDLER *handler)
{
    Session::Lock lk(S());
    S().ErrorHandler() = handler;
}

void VEXLOARM_SetWarnOutHandler(VEXLO_LOG_HANDLER *handler)
{
    Session::Lock lk(S());
    S().WarnHandler() = handler;
}

void VEXLOARM_SetLogFile(const char *path)
{
    Session::Lock lk(S());
    S().SetLogFile(path);
}

const char *VEXLOARM_Open(void)
{
    Session::Lock lk(S());
    return S().Open();
}

void VEXLOARM_Close(void)
{
    Session::Lock lk(S());
    S().Close();
}

int VEXLOARM_IsOpen(void)
{
    Session::Lock lk(S());
    return S().IsOpen();
}

uint32_t VEXLOARM_GetSN(void)
{
    return VEXLO_SIM_SERIAL_NO;
}

// Returns the number of characters placed in the buffer, not the full length of the text: with
// size 6 the buffer holds "Tavix" and the result is 5. An unusable buffer gives 0.
int VEXLOARM_GetFirmwareString(char *buf, int size)
{
    std::string text = "Tavix Simulated Probe V1.00 compiled for Unicorn ";
    text += std::to_string(UC_API_MAJOR) + "." + std::to_string(UC_API_MINOR);
    CopyText(text, buf, size);
    return buf && size > 0 ? int(strlen(buf)) : 0;
}

int VEXLOARM_EMU_HasCapEx(int cap)
{
    Session::Lock lk(S());
    // The conditional applies to the whole "and" expression, so any capability other than SWO
    // gives 0 whatever the session says.
    return cap == VEXLO_CAP_SWO && S().HasSwo() ? 1 : 0;
}

int VEXLOARM_ExecCommand(const char *cmd, char *answer, int answerSize)
{
    Session::Lock lk(S());
    std::string text;
    int rc = Vexlo::ExecCommand(S(), cmd, &text);
    // The answer is copied before rc is looked at, so text produced by a failing command reaches
    // the caller too.
    CopyText(text, answer, answerSize);
    if (rc == 0)
        S().Log(0, "Executed command \"%s\"", cmd);
    return rc;
}

int VEXLOARM_SetEndian(int bigEndian)
{
    // Little-endian needs no change and succeeds without taking the lock. Any other value is
    // logged and refused.
    if (bigEndian == 0)
        return 0;
    Session::Lock lk(S());
    S().Log(1, "Big-endian targets are not simulated");
    return -1;
}

void VEXLOARM_SetCoreIndex(uint32_t index)
{
    Session::Lock lk(S());
    S().coreIndex = index;
}

int VEXLOARM_TIF_Select(int tif)
{
    // Checked before the session is touched, so a refused value leaves the earlier selection in
    // place.
    if (tif != 0 && tif != 1)
        return -1;
    Session::Lock lk(S());
    S().tif = tif;
    return 0;
}

void VEXLOARM_ConfigJTAG(int irPre, int drPre)
{
    (void)irPre;   // a single simulated device is always first in the chain
    (void)drPre;
}

void VEXLOARM_SetSpeed(uint32_t kHz)
{
    Session::Lock lk(S());
    S().speedKHz = kHz;
}

uint32_t VEXLOARM_GetSpeed(void)
{
    Session::Lock lk(S());
    return S().speedKHz;
}

int VEXLOARM_Connect(void)
{
    Session::Lock lk(S());
    return S().Connect();
}

int VEXLOARM_IsConnected(void)
{
    Session::Lock lk(S());
    return S().IsConnected();
}

// Hands out the file-local functions above by index. The pointer is untyped, so the caller must
// cast it back to the exact signature: the first two take no arguments, the third takes a
// VEXLO_WEBSERVER_INFO pointer. An unknown index gives null.
void *VEXLO_GetpFunc(int index)
{
    switch (index) {
    case VEXLO_PFUNC_BMA: return reinterpret_cast<void *>(&BmaFunc);
    case VEXLO_PFUNC_ENDIAN: return reinterpret_cast<void *>(&EndianFunc);
    case VEXLO_PFUNC_WEBSERVER: return reinterpret_cast<void *>(&WebServerFunc);
    default: return nullptr;
    }
}

int VEXLOARM_DEVICE_GetInfo(int index, VEXLOARM_DEVICE_INFO *info)
{
    // Index -1 asks for the number of devices and is answered before info is examined, so info may
    // be null in that case.
    if (index == -1)
        return Vexlo::NumDevices();
    const Vexlo::DeviceDesc *d = Vexlo::GetDevice(index);
    if (!d || !info || info->SizeOfStruct < sizeof(VEXLOARM_DEVICE_INFO))
        return -1;
    const Vexlo::CoreDesc *core = Vexlo::GetCore(d->coreId);
    // Clears everything after the first four bytes, so fields not set below read as zero and the
    // caller's leading bytes are kept.
    memset(reinterpret_cast<char *>(info) + 4, 0, sizeof *info - 4);
    info->sName = d->name;
    info->FlashSize = d->flashSize;
    info->RAMSize = d->ramSize;
    info->sManu = d->manufacturer;
    info->Core = d->coreId;
    info->RAMAddr = d->ramAddr;
    info->FlashAddr = d->flashAddr;
    // The core lookup may find nothing; the device is still reported, with zero hardware
    // breakpoints.
    info->NumHWBPs = core ? core->numHwBps : 0;
    info->CoreClockHz = d->clockHz;
    return 0;
}

int VEXLOARM_DEVICE_GetIndex(const char *name)
{
    return Vexlo::FindDevice(name);
}

void VEXLOARM_Core2CoreName(uint32_t coreId, char *buf, uint32_t size)
{
    const Vexlo::CoreDesc *core = Vexlo::GetCore(coreId);
    // CopyText takes an int, so the size is capped first. Without the cap, 0x80000000 would turn
    // negative and nothing would be written. A core id that is not found gives "Unknown".
    CopyText(core ? core->name : "Unknown", buf, int(std::min<uint32_t>(size, 0x7FFFFFFF)));
}

int VEXLOARM_MeasureCPUSpeedEx(uint32_t ramAddr, int preserveMem, int allowFail)
{
    (void)preserveMem;  // the measurement does not touch target memory
    (void)allowFail;
    Session::Lock lk(S());
    return S().MeasureSpeed(ramAddr);
}

int VEXLOARM_SetResetType(int type)
{
    Session::Lock lk(S());
    S().resetType = type;
    return 0;
}

void VEXLOARM_SetResetDelay(int ms)
{
    Session::Lock lk(S());
    S().resetDelayMs = ms;
}

int VEXLOARM_Reset(void)
{
    Session::Lock lk(S());
    return S().Reset();
}

int VEXLOARM_Halt(void)
{
    Session::Lock lk(S());
    return S().Halt();
}

void VEXLOARM_GoEx(uint32_t maxEmulInsts, uint32_t flags)
{
    (void)maxEmulInsts;
    Session::Lock lk(S());
    S().Go(flags);
}

signed char VEXLOARM_IsHalted(void)
{
    signed char halted = 0;
    // Asked before taking the lock, so when RunningNow can answer, the caller does not wait for a
    // call that holds it. Otherwise the state is read under the lock below.
    if (S().RunningNow(&halted))
        return halted;
    Session::Lock lk(S());
    return S().IsHalted();
}

int VEXLO_SetHaltNotice(VEXLO_HALT_NOTICE *fn, void *context)
{
    // The function and its context are handed over in one call under the lock, so they are
    // replaced as a pair.
    Session::Lock lk(S());
    S().SetHaltNotice(fn, context);
    return 0;
}

int VEXLOARM_Step(void)
{
    Session::Lock lk(S());
    return S().Step();
}

int VEXLO_SIM_InjectFault(int fault, int arg)
{
    Session::Lock lk(S());
    return S().InjectFault(fault, arg);
}

uint64_t VEXLO_SIM_GetCycleCount(void)
{
    // Read without the session lock, so polling the counter does not wait for another call to
    // finish.
    return S().CyclesNow();
}

int VEXLO_SIM_GetFaultNotice(VEXLO_FAULT_NOTICE *notice)
{
    Session::Lock lk(S());
    if (!notice || notice->SizeOfStruct < 16)
        return -1;
    return S().TakeFaultNotice(notice);
}

int VEXLO_SIM_GetStepInfo(VEXLO_STEP_INFO *info)
{
    Session::Lock lk(S());
    // SizeOfStruct must be filled in by the caller; a null or too small structure is refused
    // before LastStep is called.
    if (!info || info->SizeOfStruct < sizeof(VEXLO_STEP_INFO))
        return -1;
    return S().LastStep(info);
}

int VEXLO_PRIV_ReadReg(uint32_t index, uint64_t *value)
{
    Session::Lock lk(S());
    return S().ReadReg(index, value);
}

int VEXLO_PRIV_WriteReg(uint32_t index, uint64_t value)
{
    Session::Lock lk(S());
    return S().WriteReg(index, value);
}

int VEXLO_PRIV_GetNumRegs(void)
{
    Session::Lock lk(S());
    return S().NumRegs();
}

} // extern "C"
