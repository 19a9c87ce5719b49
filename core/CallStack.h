// The call stack of the halted target, unwound frame by frame without blocking the GUI.
#pragma once

#include "core/CallFrame.h"
#include "device/DeviceEventListener.h"
#include "foundation/SrcLoc.h"
#include "platform/coreplugins/CorePluginApi.h"

#include <QList>
#include <QObject>

#include <functional>

class CDevice;

// Builds the call stack of the halted target frame by frame: every frame
// value that lives in target memory or a register is requested through the
// data provider, and the unwind goes on when the answer arrives as a device
// event, one outstanding read at a time. Two stacks: the primary (displayed)
// one, which windows read, and its working stack, rebuilt on every unwind and
// copied into the primary one when complete. An unwind ends with the frames
// read so far when a value cannot be read, the caller's PC is 0 or unknown,
// or the register sets run out; a late answer for an older unwind is ignored.
// Thread: GUI. Owner: the primary stack is process-wide (_GetSingleton) and
// owns its working stack.
class CCallStack : public QObject, public CDeviceEventListener {
    Q_OBJECT
public:
    // Which value of the last frame is being read.
    enum REQUEST_STATE : U32 { REQ_FRAME_BASE = 0, REQ_CFA = 1, REQ_RET_ADDR = 2, REQ_NONE = 3 };

    static CCallStack *_GetSingleton();
    ~CCallStack() override;

    // Stack id 0 the primary stack, 1 the working stack; the empty frame for a bad index.
    static const CCallFrame &GetFrame(U32 stackId, int index);
    const CCallFrame &Frame(int index) const;
    int FrameCount() const { return int(m_frames.size()); }
    const CCallFrame &GetLastFrame() const;
    int FindFrameOfFunc(ELF_SYM_HANDLE func) const;
    bool IsCallSite(U64 addr) const;
    bool IsSrcLocOnStack(const CSrcLoc &loc) const;
    QList<U64> GetCallSites() const { return m_callSites; }
    U32 GetSelectedFrame() const { return m_selected; }
    void SetSelectedFrame(U32 index) { m_selected = index; }
    U32 GetMaxFrameSize() const { return m_maxFrameSize; }
    bool IsUnwinding() const;

    // Loads frame 0 from a register context (null: the CPU's registers).
    void InitFromContext(const CORE_REGSET *context);
    void StartUnwind();
    void UnwindNextFrame();
    void CompleteUnwind();
    // Drops the unwind in progress (the target runs again); the displayed stack stays as it was.
    void AbortUnwind();
    // Whether an unwind goes on past the frames read so far. The call stack
    // window lets it go on only while it is open, so a closed window costs
    // one frame's reads per halt; without a gate every unwind runs to its end.
    void SetUnwindGate(std::function<bool()> gate) { m_gate = std::move(gate); }
    // A tail-call frame goes on without a gate: it and the caller after it
    // cost no reads, and the values on entry of the frames below are read
    // through them.
    bool MayUnwindFurther() const;
    // Ends the unwind where the gate stopped it: the frames read so far are the stack.
    void StopAtGate();
    // An unwind the gate stopped goes on from its last frame once the gate
    // lets it (the window opened after the halt); nothing otherwise.
    void ResumeGatedUnwind();
    // Requests every register of a frame; 0 when a read was requested.
    int EvalFrame(int index);
    void ClearFrames();

    void OnDeviceReadLocDone(const ELF_SYM_LOC &loc, U32 nBytes, const U8 *data) override;
    void OnDeviceReadLocFailed(const ELF_SYM_LOC &loc, U32 nBytes) override;
    void OnDeviceReadLocsDone(U32 count, const ELF_SYM_LOC *locs, const U64 *values, const U8 *status,
                              U32 tag) override;
    void OnDeviceReadLocsFailed(U32 count, const ELF_SYM_LOC *locs, U32 tag) override;

signals:
    void EvalFrameDone(int StackIdx);
    void EvalFrameFailed(int StackIdx);
    void UnwindNextFrameDone();
    void UnwindComplete();

public slots:
    void OnEvalFrameDone(int StackIdx);
    void OnUnwindNextFrameDone();
    void OnUnwindComplete();

private:
    // Bytes above the stack pointer read at the start of an unwind.
    static constexpr U32 kPrefetchBytes = 1024;

    explicit CCallStack(U32 stackId);
    void Prefetch(CDevice &dev, const CCallFrame &top);
    // 1 a read was requested, 0 the frame is complete, -1 the unwind must end.
    int EvalNextValue();
    int RequestValue(const ELF_SYM_LOC &loc, REQUEST_STATE state, U32 size);
    int AppendCallerFrame();
    // Continues after the last frame settled: its caller, or the end of the unwind.
    void FrameSettled(int result);
    void StoreFrameValue(CCallFrame &frame, const U8 *data, U32 nBytes);

    U32 m_stackId;
    U32 m_selected = 0;
    U32 m_maxFrameSize = 0;
    REQUEST_STATE m_requestState = REQ_NONE;
    ELF_SYM_LOC m_pendingLoc {};
    QList<CCallFrame> m_frames;
    CCallStack *m_working = nullptr;   // the primary stack's working stack
    I32 m_unwindContext = -1;          // the task context (TaskContext) the unwind in progress started from
    QList<U64> m_callSites;
    std::function<bool()> m_gate;
    bool m_stoppedAtGate = false;
};
