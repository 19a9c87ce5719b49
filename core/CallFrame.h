// One call frame of a call stack: its register set, function and frame values, and how its caller is found.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

#include <QList>
#include <QMetaType>
#include <QString>

// Frame value states: not yet evaluated, valid, failed.
enum FRAME_VALUE_STATE : U8 { FRAME_VALUE_VALID = 0, FRAME_VALUE_FAILED = 1, FRAME_VALUE_UNKNOWN = 3 };

// A frame of the displayed (stack id 0) or the working (1) call stack. The
// register values live in the core layer's register set (stack id, frame
// index); the frame keeps what the unwinder evaluated: return address, frame
// base BP and canonical frame address CFA with their states, the unwind
// rules' return-address column, and the frame's function. A plain value,
// copied freely. Thread: GUI. Owner: the call stack that lists it.
class CCallFrame {
public:
    CCallFrame();
    // The frame with these ids, otherwise as new.
    CCallFrame(U32 stackId, U32 index);
    // The frame that lookups return for a bad index: ids -1, states 3, all else 0.
    static CCallFrame Empty();

    U32 StackId = ~0u;
    U32 Index = ~0u;
    U8 Inline = 0;
    U32 FrameSize = 0;
    U32 NumRegs = 0;
    U32 RAColumn = 0;
    U64 RetAddr = 0;
    U64 BP = 0;
    U64 CFA = 0;
    U8 RetAddrState = FRAME_VALUE_UNKNOWN;
    U8 BPState = FRAME_VALUE_UNKNOWN;
    U8 CFAState = FRAME_VALUE_UNKNOWN;
    U32 Special = 0;   // the rules came from the core plugin
    // The plugin's rules say an exception or trap entered this frame: its
    // caller goes on at the return address itself, it did not call.
    U8 CallerInterrupted = 0;
    // Inline levels between the innermost function at the PC and this
    // frame's function: the callers of an inlined body share its PC.
    U32 InlineDepth = 0;
    // Where the frame's locals and scope are looked up: the return address
    // into it minus 1 for callers (the call itself; compilers end a value's
    // range there when the call clobbers it), else 0 for the PC.
    U64 LookupPC = 0;
    // A function whose last act was a jump to its callee (a tail call): its
    // own frame is gone, the call sites say it was there. It stands at the
    // return address of that jump (LookupPC + 1) with the registers its
    // callee's caller has, has no frame base or CFA of its own, and returns
    // where its callee returns (RetAddr).
    U8 TailCall = 0;
    // Of a tail-call frame: the return addresses of the tail calls between
    // its function and the real caller, the nearest first.
    QList<U32> OuterTailCalls;
    ELF_SYM_LOC FrameBaseLoc {};
    ELF_SYM_HANDLE Func = 0;

    // Register values of the frame's set; 0 and status 1 for a bad frame or register.
    U64 GetRegValue(U32 reg) const;
    U8 GetRegStatus(U32 reg) const;
    bool HasRegSet() const;
    bool IsRegValid(U32 reg) const { return GetRegStatus(reg) == FRAME_VALUE_VALID; }
    U64 PC() const;
    U64 SP() const;
    U64 SymLookupPC() const { return LookupPC ? LookupPC : PC(); }
    // Of a tail-call frame: the return address of its jump, where gdb shows it.
    U64 TailCallReturn() const { return LookupPC + 1; }
    bool IsPCValid() const;
    bool IsSPValid() const;
    // Stores a register of the frame's set (value and status); 0 / -1.
    int SetReg(U32 reg, U64 value, U8 status) const;

    // Function, inline flag and the set's function range from the PC.
    void InitFunc();
    // The set's unwind rules: from the core plugin when it supplies them, else the program's call-frame information.
    void ComputeRules();
    // The rule of a register (where the caller's value is); all zero for none.
    ELF_SYM_LOC GetRule(U32 reg) const;
    void EvalFrameBaseLoc();
    // BP from the frame-base location, read now; fallbackSP when it cannot be read.
    void EvalFrameBase(U64 fallbackSP);
    // The location resolved inside this frame (frame-relative kinds, registers of callers).
    ELF_SYM_LOC EvalDataLoc(const ELF_SYM_LOC &loc) const;
    // The caller's frame (an empty frame when there is none).
    CCallFrame MakeCallerFrame();
    // The frame at a return address outside the program that the core
    // plugin gives rules for (an exception entry); an empty frame otherwise.
    CCallFrame MakeEntryFrame();
    void MakeInlineCallerFrame(CCallFrame *out);
    QString GetRetAddrLocText() const;
    QString GetFuncText() const;
    // The frame's source line: the call line of the inlined body it calls, else the line of its
    // lookup PC (return address - 1 in a caller, the PC in frame 0), as every window shows it.
    CSrcLoc GetSrcLoc(const CCallFrame *callee) const;

private:
    // The caller the frame returns to (RetAddr), its SP sp.
    CCallFrame MakeReturnFrame(U64 sp) const;
    // The frame of the function whose tail call returns to chain's first
    // address, its SP the caller's (sp); chain's other addresses are the
    // tail calls further out.
    CCallFrame MakeTailCallFrame(const QList<U32> &chain, U64 sp) const;
    ELF_SYM_LOC EvalRegLoc(const ELF_SYM_LOC &loc) const;
    ELF_SYM_LOC EvalIndirect(const ELF_SYM_LOC &loc) const;
    ELF_SYM_LOC EvalInner(const ELF_SYM_LOC_BASE &inner) const;
};

Q_DECLARE_METATYPE(CCallFrame)
