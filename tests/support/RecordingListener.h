// A device event listener for tests: one readable line per listener call.
#pragma once

#include "device/DeviceEventListener.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

// Appends a line such as "OnDeviceHaltDone pc=0x08000124 reason=1" for each
// call, and keeps the data of the last memory and register reads. Thread: GUI.
class CRecordingListener : public CDeviceEventListener {
public:
    // Public, so a test can compare the whole sequence, count entries or filter them through
    // Matching; the order of the entries is the order of the calls.
    QStringList lines;
    // Both belong to one memory read: OnDeviceReadMemDone brings data and status under the single
    // length n. OnDeviceReadMemFailed brings no bytes at all, so look in lines for the Done entry
    // before relying on what is here.
    std::vector<U8> lastReadData, lastReadStatus;
    // Values only: the register indexes that come with them have no field here, so a test must
    // know which registers it asked for, and in what order.
    std::vector<U64> lastRegValues;
    // What the mailbox and sampling reads brought, in order.
    std::string mbxData;
    // Collects across reads, unlike the last... fields, which hold one read. A second transfer of
    // 4 bytes after a first of 4 leaves 8 here, so compare from the right offset.
    std::vector<U8> hssData;
    // The data of the last trace, statistics, SWO and SWO speed reads.
    std::vector<U32> lastTracePCs;
    // Two separate results of OnDeviceReadInstStatsDone, taken from its fetch and skip arrays. The
    // totals passed in the same call have no field of their own.
    std::vector<U64> lastFetch, lastSkip;
    std::vector<U8> lastSWO;
    std::vector<U32> lastSpeeds;
    // Called after a line is recorded (tests use it to act during delivery).
    std::function<void(const QString &)> onLine;

    // The line OnDeviceHaltDone records, for comparing with the recorded ones.
    static QString HaltDoneLine(U32 pc, HALT_REASONS reason);
    // The lines that start with the prefix.
    QStringList Matching(const QString &prefix) const;
    void Clear();

    // Keep override on these declarations: if a signature in the base class changes, the build
    // then stops here. Without it the method would become an unrelated overload, and its calls
    // would go unrecorded with no error.
    void OnDeviceConnectDone(int mode) override;
    void OnDeviceConnectFailed(int mode) override;
    void OnDeviceDisconnectDone() override;
    void OnDeviceDisconnectFailed() override;
    void OnDeviceResumeDone(int mode) override;
    void OnDeviceResumeFailed(int mode) override;
    // The reason arrives as a plain int, while HaltDoneLine takes a HALT_REASONS. The two texts
    // compare equal only while both print the reason as the same number, as in reason=1.
    void OnDeviceHaltDone(U32 pc, int reason) override;
    void OnDeviceHaltFailed() override;
    void OnDeviceResetDone(U32 pc, int mode) override;
    void OnDeviceResetFailed(U32 pc, int mode) override;
    void OnDeviceRunToSymbolDone(U32 pc) override;
    void OnDeviceStepInstDone(U32 pc) override;
    void OnDeviceStepInstFailed(U32 pc) override;
    void OnDeviceStepIntoDone(U32 pc) override;
    void OnDeviceStepIntoFailed(U32 pc) override;
    void OnDeviceStepOverDone(U32 pc) override;
    void OnDeviceStepOverFailed(U32 pc) override;
    void OnDeviceStepOutDone(U32 pc) override;
    void OnDeviceStepOutFailed(U32 pc) override;
    // Shares its beginning with the other step callbacks: Matching("OnDeviceStep") picks up this
    // one as well as the Inst, Into, Over and Out lines. Use the longer name to tell them apart.
    void OnDeviceStepped(U32 pc) override;
    void OnDeviceEndDownloadDone(const char *text, int mode) override;
    void OnDeviceEndDownloadFailed(const char *text, int mode, int error) override;
    void OnDeviceReadMemDone(U32 addr, U32 n, const U8 *data, const U8 *status) override;
    void OnDeviceReadMemFailed(U32 addr, U32 n) override;
    void OnDeviceWriteMemDone(U32 addr, U32 n, const U8 *data) override;
    void OnDeviceWriteMemFailed(U32 addr, U32 n, const U8 *data) override;
    // No byte total is passed: count is the number of ranges, so the size of data can only be
    // worked out from the ranges themselves.
    void OnDeviceWriteMemMultipleDone(U32 count, const U32 *ranges, const U8 *data) override;
    void OnDeviceWriteMemMultipleFailed(U32 count, const U32 *ranges, const U8 *data) override;
    void OnDeviceReadRegDone(U32 idx, U64 value) override;
    void OnDeviceReadRegFailed(U32 idx) override;
    void OnDeviceWriteRegDone(U32 idx, U64 value) override;
    void OnDeviceWriteRegFailed(U32 idx) override;
    // The one count covers idx, values and status, which run in parallel: values[i] and status[i]
    // belong to register idx[i].
    void OnDeviceReadRegsDone(U32 count, const U32 *idx, const U64 *values, const U8 *status) override;
    void OnDeviceReadRegsFailed(U32 count, const U32 *idx) override;
    void OnDeviceReadLocDone(const ELF_SYM_LOC &loc, U32 n, const U8 *data) override;
    void OnDeviceReadLocFailed(const ELF_SYM_LOC &loc, U32 n) override;
    void OnDeviceReadCPRegFailed(const char *name) override;
    void OnDeviceSetBPDone(U32 addr) override;
    void OnDeviceSetBPFailed(U32 addr) override;
    // A different name from OnDeviceSetBPDone, with an s before Done, so a filter on either full
    // name does not return the other's lines.
    void OnDeviceSetBPsDone(U32 count, const U32 *addrs) override;
    void OnDeviceClearBPDone(U32 addr) override;
    void OnDeviceClearBPFailed(U32 addr) override;
    void OnDeviceClearAllBPsDone() override;
    void OnDeviceResetBPsDone() override;
    void OnDeviceExecVexloCmdDone(const char *cmd) override;
    void OnDeviceExecVexloCmdFailed(const char *cmd, const char *answer) override;
    // Here pc is 64 bits wide, whereas the halt, reset and step callbacks bring a U32; code that
    // formats both must not assume one width.
    void OnDeviceSetTargetExecStateDone(U64 pc, U64 sp) override;
    void OnDeviceGetDeviceInfoDone(const char *name, U32 coreId) override;
    void OnDeviceGetDeviceInfoFailed(const char *name) override;
    void OnDeviceSetWPsDone(U32 count, const WP *wps) override;
    void OnDeviceSetWPsFailed(U32 count, const WP *wps) override;
    void OnDeviceClearWPsDone(U32 count, const WP *wps) override;
    void OnDeviceClearWPsFailed(U32 count, const WP *wps) override;
    void OnDeviceClearAllWPsDone() override;
    void OnDeviceClearAllWPsFailed() override;
    void OnDeviceConfigureDone(const char *xml) override;
    void OnDeviceConfigureFailed(const char *xml) override;
    void OnDeviceSetConfigParamDone(int id, const char *text) override;
    // Overload for numeric values. A literal 0 as the second argument selects this one, as an
    // exact match for int, while nullptr selects the text overload.
    void OnDeviceSetConfigParamDone(int id, int value) override;
    void OnDeviceSetConfigParamFailed(int id, const char *text) override;
    void OnDeviceSetConfigParamFailed(int id, int value) override;
    void OnDeviceConfigParamChanged(int id, int value) override;
    void OnDeviceEndianessChanged(int data, int inst) override;
    // Returns nothing, so a recorder cannot decide whether the condition holds; it can only note
    // the address.
    void OnDeviceEvalBPCondition(U32 addr) override;
    void OnDeviceConnectionLost() override;
    void OnDeviceAboutToDisconnect() override;
    void OnDeviceAboutToResume() override;
    void OnDeviceAboutToStep() override;
    void OnDeviceCPUModeChanged(U32 mode) override;
    void OnDeviceSetStatusMsg(const char *text) override;
    void OnDeviceLogMsg(const char *text, int flags) override;
    void OnDeviceBPStateChanged() override;
    void OnDeviceWriteAccess() override;
    void OnDeviceSetSHInputTextDone(U32 length, const char *text) override;
    void OnDeviceSetSHInputTextFailed(U32 length, const char *text) override;
    void OnDeviceStartMBXDone() override;
    void OnDeviceStartMBXFailed() override;
    void OnDeviceStopMBXDone() override;
    void OnDeviceStopMBXFailed() override;
    // The length of data is read, not asked, and the two differ on a short read. The bytes may
    // include zeros, which the std::string mbxData can hold, so compare by size and not as a C
    // string.
    void OnDeviceReadMBXDone(U32 buffer, U32 asked, U32 read, const char *data) override;
    void OnDeviceReadMBXFailed(U32 buffer, U32 asked) override;
    void OnDeviceWriteMBXDone(U32 buffer, U32 length, const char *data) override;
    // Carries written beside length, so a write that stopped part of the way can be told from one
    // that never began.
    void OnDeviceWriteMBXFailed(U32 buffer, U32 length, U32 written, const char *data) override;
    void OnDeviceStartHSSDone(U32 count, const U32 *ranges, int intervalUs, int flags) override;
    void OnDeviceStartHSSFailed(U32 count, const U32 *ranges, int intervalUs, int flags) override;
    void OnDeviceStopHSSDone() override;
    void OnDeviceStopHSSFailed() override;
    void OnDeviceReadHSSDone(U32 asked, U32 read, const U8 *data) override;
    void OnDeviceReadHSSFailed(U32 asked) override;
    void OnDeviceEnableInstTraceDone() override;
    void OnDeviceEnableInstTraceFailed() override;
    void OnDeviceDisableInstTraceDone() override;
    void OnDeviceDisableInstTraceFailed() override;
    void OnDeviceStartInstTraceDone() override;
    void OnDeviceStartInstTraceFailed() override;
    void OnDeviceStopInstTraceDone() override;
    void OnDeviceStopInstTraceFailed() override;
    void OnDeviceFlushInstTraceDone() override;
    void OnDeviceFlushInstTraceFailed() override;
    void OnDeviceReadInstStatsDone(U32 nRanges, const U32 *ranges, I32 slotCount, U64 totalFetch, U64 totalSkip,
                                   const U64 *fetch, const U64 *skip) override;
    void OnDeviceReadInstStatsFailed(U32 nRanges, const U32 *ranges) override;
    // As with the mailbox, asked is the request and n the number of entries in pcs; a loop over
    // pcs must end at n.
    void OnDeviceReadInstTraceDone(U32 asked, U32 n, U32 isShort, I32 executed, const U32 *pcs) override;
    void OnDeviceReadInstTraceFailed(U32 asked) override;
    void OnDeviceStartSWOTraceDone(U32 cpuHz, U32 swoHz, U32 mask) override;
    void OnDeviceStartSWOTraceFailed(U32 cpuHz, U32 swoHz, U32 mask) override;
    void OnDeviceStopSWOTraceDone(U32 mask) override;
    void OnDeviceStopSWOTraceFailed(U32 mask) override;
    void OnDeviceReadSWOTraceDone(U32 port, U32 asked, U32 n, const U8 *data) override;
    void OnDeviceReadSWOTraceFailed(U32 port, U32 asked) override;
    void OnDeviceGetCompatibleSWOSpeedsDone(U32 cpuHz, U32 n, const U32 *speeds) override;
    // The failure also receives n and speeds, unlike the failed reads above, which bring no data.
    void OnDeviceGetCompatibleSWOSpeedsFailed(U32 cpuHz, U32 n, const U32 *speeds) override;
    void OnDeviceMeasureCoreSpeedDone(U32 hz) override;
    void OnDeviceMeasureCoreSpeedFailed() override;
    // Not the same callback as OnDeviceStartInstTraceFailed: the word order differs, so a prefix
    // filter for one misses the other.
    void OnDeviceInstTraceStartFailed(int flag, int value) override;

private:
    // Private, so tests hook in through onLine instead. An onLine that no test has set is an empty
    // std::function, and calling an empty one throws std::bad_function_call, so it has to be
    // tested before the call.
    void Add(const QString &line);
};
