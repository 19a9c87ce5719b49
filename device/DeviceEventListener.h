// The listener interface through which the device engine reports to the GUI.
#pragma once

#include "device/DeviceTypes.h"
#include "device/ProgramInfo.h"


// Every window, the main window, the call stack and the data provider
// implement this interface. Construction registers the object and
// destruction unregisters it; every operation runs in the GUI thread.
// Each done/failed pair: the first on status 0, the second otherwise.
class CDeviceEventListener {
public:
    // Registers the object before the derived constructor has run and asserts the GUI thread, so
    // listeners have to be created there.
    CDeviceEventListener();
    // Virtual, so deleting through this type runs the derived destructor first. Unregistering
    // asserts the GUI thread, so listeners have to be destroyed there too.
    virtual ~CDeviceEventListener();
    // The registry keeps the plain address of the object. An implicit copy would not pass through
    // the registering constructor and would get no events.
    CDeviceEventListener(const CDeviceEventListener &) = delete;
    CDeviceEventListener &operator=(const CDeviceEventListener &) = delete;

    // Routes a finished job to the done or failed operation of its type.
    virtual void OnDeviceJobEvent(const DEVICE_JOB *job);

    // The bodies are empty and not pure virtual, so a listener overrides only what it needs. The
    // int is the job's param 0, the same value that the connect call received.
    virtual void OnDeviceConnectDone(int) {}
    virtual void OnDeviceConnectFailed(int) {}
    virtual void OnDeviceConnectCanceled(int) {}  // never called by the engine
    virtual void OnDeviceDisconnectDone() {}
    virtual void OnDeviceDisconnectFailed() {}
    // Called when the JT_CONTINUE job has finished. The int is its param 0, which the dispatcher
    // does not use itself.
    virtual void OnDeviceResumeDone(int) {}
    virtual void OnDeviceResumeFailed(int) {}
    // Takes the pc and the halt reason. It does not imply a halt job: it is also called after a
    // reset whose pc matches the device's and after a write to the pc register.
    virtual void OnDeviceHaltDone(U32, int) {}
    virtual void OnDeviceHaltFailed() {}
    // Takes the pc and the reset mode. A JT_SET_TARGET_EXEC_STATE job leads here too, with the
    // mode RM_EXEC_STATE_SET.
    virtual void OnDeviceResetDone(U32, int) {}
    virtual void OnDeviceResetFailed(U32, int) {}
    // Belongs to JT_RUN_TO, which runs to the address in param 0; the argument is the pc from
    // result 0.
    virtual void OnDeviceRunToSymbolDone(U32) {}
    virtual void OnDeviceRunToSymbolFailed(U32) {}
    virtual void OnDeviceStepInstDone(U32) {}
    virtual void OnDeviceStepInstFailed(U32) {}
    virtual void OnDeviceStepIntoDone(U32) {}
    virtual void OnDeviceStepIntoFailed(U32) {}
    virtual void OnDeviceStepOverDone(U32) {}
    virtual void OnDeviceStepOverFailed(U32) {}
    virtual void OnDeviceStepOutDone(U32) {}
    virtual void OnDeviceStepOutFailed(U32) {}
    // Follows the own operation of each step type, whether that was the done or the failed one.
    virtual void OnDeviceStepped(U32) {}
    virtual void OnDeviceEndDownloadDone(const char *, int) {}
    // The last int is the signed error code of the download.
    virtual void OnDeviceEndDownloadFailed(const char *, int, int) {}
    // Address, byte count, data and status. Both buffers are as long as the count, with one status
    // byte for each data byte, and they belong to the job, so a listener copies what it wants to
    // keep.
    virtual void OnDeviceReadMemDone(U32, U32, const U8 *, const U8 *) {}
    virtual void OnDeviceReadMemFailed(U32, U32) {}
    virtual void OnDeviceWriteMemDone(U32, U32, const U8 *) {}
    virtual void OnDeviceWriteMemFailed(U32, U32, const U8 *) {}
    // The count is in entries and the list has two U32 values for each, so 3 entries mean 6
    // values. The total length of the data is not passed.
    virtual void OnDeviceWriteMemMultipleDone(U32, const U32 *, const U8 *) {}
    virtual void OnDeviceWriteMemMultipleFailed(U32, const U32 *, const U8 *) {}
    virtual void OnDeviceReadRegDone(U32, U64) {}
    virtual void OnDeviceReadRegFailed(U32) {}
    virtual void OnDeviceReadCPRegDone(const char *, U64) {}
    virtual void OnDeviceReadCPRegFailed(const char *) {}
    virtual void OnDeviceWriteRegDone(U32, U64) {}
    virtual void OnDeviceWriteRegFailed(U32) {}
    virtual void OnDeviceWriteCPRegDone(const char *, U64) {}
    virtual void OnDeviceWriteCPRegFailed(const char *) {}
    // Parallel arrays, each with as many elements as the first argument says: indices, values and
    // status bytes.
    virtual void OnDeviceReadRegsDone(U32, const U32 *, const U64 *, const U8 *) {}
    virtual void OnDeviceReadRegsFailed(U32, const U32 *) {}
    // The data points to a temporary value of 8 bytes that is gone after the call; only the first
    // bytes, as many as the count says, belong to the location.
    virtual void OnDeviceReadLocDone(const ELF_SYM_LOC &, U32, const U8 *) {}
    virtual void OnDeviceReadLocFailed(const ELF_SYM_LOC &, U32) {}
    // The last U32 is param 1 of the job, handed through from whoever scheduled it.
    virtual void OnDeviceReadLocsDone(U32, const ELF_SYM_LOC *, const U64 *, const U8 *, U32) {}
    virtual void OnDeviceReadLocsFailed(U32, const ELF_SYM_LOC *, U32) {}
    virtual void OnDeviceWriteLocDone(const ELF_SYM_LOC &, U32, const U8 *) {}
    virtual void OnDeviceWriteLocFailed(const ELF_SYM_LOC &, U32, const U8 *) {}
    virtual void OnDeviceEnableInstTraceDone() {}
    virtual void OnDeviceEnableInstTraceFailed() {}
    virtual void OnDeviceDisableInstTraceDone() {}
    virtual void OnDeviceDisableInstTraceFailed() {}
    virtual void OnDeviceStartInstTraceDone() {}
    virtual void OnDeviceStartInstTraceFailed() {}
    virtual void OnDeviceStopInstTraceDone() {}
    virtual void OnDeviceStopInstTraceFailed() {}
    virtual void OnDeviceFlushInstTraceDone() {}
    virtual void OnDeviceFlushInstTraceFailed() {}
    virtual void OnDeviceReadInstStatsDone(U32, const U32 *, I32, U64, U64, const U64 *, const U64 *) {}
    virtual void OnDeviceReadInstStatsFailed(U32, const U32 *) {}
    virtual void OnDeviceReadInstTraceDone(U32, U32, U32, I32, const U32 *) {}
    virtual void OnDeviceReadInstTraceFailed(U32) {}
    virtual void OnDeviceStartSWOTraceDone(U32, U32, U32) {}
    virtual void OnDeviceStartSWOTraceFailed(U32, U32, U32) {}
    virtual void OnDeviceStopSWOTraceDone(U32) {}
    virtual void OnDeviceStopSWOTraceFailed(U32) {}
    virtual void OnDeviceReadSWOTraceDone(U32, U32, U32, const U8 *) {}
    virtual void OnDeviceReadSWOTraceFailed(U32, U32) {}
    virtual void OnDeviceGetCompatibleSWOSpeedsDone(U32, U32, const U32 *) {}
    virtual void OnDeviceGetCompatibleSWOSpeedsFailed(U32, U32, const U32 *) {}
    // The list has two U32 values for each entry, so it is twice as long as the first argument
    // says.
    virtual void OnDeviceStartHSSDone(U32, const U32 *, int, int) {}
    virtual void OnDeviceStartHSSFailed(U32, const U32 *, int, int) {}
    virtual void OnDeviceStopHSSDone() {}
    virtual void OnDeviceStopHSSFailed() {}
    // The size asked for comes first, then the count that was read.
    virtual void OnDeviceReadHSSDone(U32, U32, const U8 *) {}
    virtual void OnDeviceReadHSSFailed(U32) {}
    virtual void OnDeviceStartMBXDone() {}
    virtual void OnDeviceStartMBXFailed() {}
    virtual void OnDeviceStopMBXDone() {}
    virtual void OnDeviceStopMBXFailed() {}
    // The text is counted by the second argument and need not end with a zero byte, since the
    // dispatcher checks only its size.
    virtual void OnDeviceWriteMBXDone(U32, U32, const char *) {}
    // The third argument is the count written before the failure, the second the count asked for.
    virtual void OnDeviceWriteMBXFailed(U32, U32, U32, const char *) {}
    virtual void OnDeviceReadMBXDone(U32, U32, U32, const char *) {}
    virtual void OnDeviceReadMBXFailed(U32, U32) {}
    virtual void OnDeviceSetSHInputTextDone(U32, const char *) {}
    virtual void OnDeviceSetSHInputTextFailed(U32, const char *) {}
    virtual void OnDeviceSetBPDone(U32) {}
    virtual void OnDeviceSetBPFailed(U32) {}
    virtual void OnDeviceSetBPsDone(U32, const U32 *) {}
    virtual void OnDeviceSetBPsFailed(U32, const U32 *) {}
    virtual void OnDeviceClearBPDone(U32) {}
    virtual void OnDeviceClearBPFailed(U32) {}
    virtual void OnDeviceClearBPsDone(U32, const U32 *) {}
    virtual void OnDeviceClearBPsFailed(U32, const U32 *) {}
    virtual void OnDeviceClearAllBPsDone() {}
    virtual void OnDeviceClearAllBPsFailed() {}
    virtual void OnDeviceResetBPsDone() {}
    virtual void OnDeviceResetBPsFailed() {}
    virtual void OnDeviceSetWPsDone(U32, const WP *) {}
    virtual void OnDeviceSetWPsFailed(U32, const WP *) {}
    virtual void OnDeviceClearWPsDone(U32, const WP *) {}
    virtual void OnDeviceClearWPsFailed(U32, const WP *) {}
    virtual void OnDeviceClearAllWPsDone() {}
    virtual void OnDeviceClearAllWPsFailed() {}
    virtual void OnDeviceConfigureDone(const char *) {}
    virtual void OnDeviceConfigureFailed(const char *) {}
    virtual void OnDeviceSetConfigParamDone(int, const char *) {}
    // Overload for numeric parameters; the job fills one of the two forms. A class that overrides
    // only one hides the other name for calls through its own type, while the routing calls
    // through this base and still reaches both.
    virtual void OnDeviceSetConfigParamDone(int, int) {}
    virtual void OnDeviceSetConfigParamFailed(int, const char *) {}
    virtual void OnDeviceSetConfigParamFailed(int, int) {}
    virtual void OnDeviceExecVexloCmdDone(const char *) {}
    // The second text is the job's buffer 1, which the command call was given together with its
    // size.
    virtual void OnDeviceExecVexloCmdFailed(const char *, const char *) {}
    // Both values are the 64-bit job parameters as requested, pc first and then sp.
    virtual void OnDeviceSetTargetExecStateDone(U64, U64) {}
    virtual void OnDeviceSetTargetExecStateFailed(U64, U64) {}
    virtual void OnDeviceResetTargetExecStateDone() {}
    virtual void OnDeviceResetTargetExecStateFailed() {}
    virtual void OnDeviceGetDeviceInfoDone(const char *, U32) {}
    virtual void OnDeviceGetDeviceInfoFailed(const char *) {}
    virtual void OnDeviceMeasureCoreSpeedDone(U32) {}
    virtual void OnDeviceMeasureCoreSpeedFailed() {}

    // Notices.
    virtual void OnDeviceEvalBPCondition(U32) {}
    virtual void OnDeviceConfigParamChanged(int, int) {}
    virtual void OnDeviceInstTraceStartFailed(int, int) {}
    virtual void OnDeviceConnectionLost() {}
    virtual void OnDeviceAboutToDisconnect() {}
    virtual void OnDeviceAboutToStep() {}
    virtual void OnDeviceAboutToResume() {}
    virtual void OnDeviceCPUModeChanged(U32) {}
    virtual void OnDeviceExecModeChanged(U32) {}
    virtual void OnDeviceEndianessChanged(int, int) {}
    virtual void OnDeviceLogMsg(const char *, int) {}
    virtual void OnDeviceSetStatusMsg(const char *) {}
    virtual void OnDeviceSetProgressMsg(const char *) {}
    virtual void OnDeviceStartProgress(int, int) {}
    virtual void OnDeviceEndProgress() {}
    virtual void OnDeviceSetProgressValue(int) {}
    // Raised by RouteAfterJob for the watchpoint job types, after their own operation and for
    // failed jobs as well.
    virtual void OnDeviceWPStateChanged() {}
    virtual void OnDeviceBPStateChanged() {}
    // Comes before the operation of the write job itself. It carries no address, so a listener has
    // to treat all target data it has cached as out of date.
    virtual void OnDeviceWriteAccess() {}

private:
    // The routing functions are not virtual: a listener changes the outcome by overriding
    // OnDeviceJobEvent or a single operation, not a link in between.
    void RouteJob(const DEVICE_JOB *job, bool done);
    void RouteMemJob(const DEVICE_JOB *job, bool done);
    void RouteTraceJob(const DEVICE_JOB *job, bool done);
    void RouteBreakJob(const DEVICE_JOB *job, bool done);
    void RouteConfigJob(const DEVICE_JOB *job, bool done);
    void RouteAfterJob(const DEVICE_JOB *job);
};
