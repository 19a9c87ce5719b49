// Instruction and source-level stepping of the device thread.
#pragma once

#include "device/DeviceInternals_p.h"
#include "foundation/Types.h"

#include <memory>

class CDevice;

// Most single steps one source step makes in one job.
constexpr U32 STEP_MAX_SINGLE_STEPS = 1000;
// Most single steps a source step makes inside inline expansions it runs
// through as through calls: their loops run on as a called function's do.
constexpr U32 STEP_MAX_EXPANSION_STEPS = 200000;

// The source step over in progress. It outlives a resume/halt cycle so that
// a step over can go on after the target ran to the hidden breakpoint.
struct STEP_CONTEXT {
    U64 startPC;
    U64 startSP;
    U64 retAddr;
    U8 startPCStatus;
    U8 startSPStatus;
    U8 retAddrStatus;
    I64 startFile;  // source location of the start PC (0, 0: none)
    I64 startLine;
    U64 startFunc;   // function at the start PC (0 none)
    U64 callerFunc;  // function at the return address (0 none)
    U32 stepCount;   // single steps of the step over so far, all passes together
    // The run to the hidden breakpoint ends there only in a frame whose SP is
    // at least this (0: in any): a deeper call of the same function (a
    // recursion) reaches the same address first, with a lower SP.
    U64 frameSP;
    U64 callSP;   // SP at the call the step over entered last
    // The run to the hidden breakpoint leaves an exception handler the step
    // entered: it ends there only on the SP the interrupted code had (frameSP
    // exactly: another task may pass the address meanwhile), even on the
    // start PC (an interrupt taken before the step's first instruction
    // returns there).
    bool exceptionReturn;
    // The line being stepped: the start line, the line the step went on to in
    // its middle, or none (0, 0) after a return left the start frame on a row
    // that is no statement. The step ends at the start of a statement row of
    // another line.
    I64 curFile;
    I64 curLine;
    I64 rangeRow;    // start of the line row the PC was last judged in (-1 none)
    U64 stepFunc;    // outermost function of the frame being stepped (0 none)
    bool into;       // a step into: calls and inline expansions are entered
    // Inline expansions a step runs through as through a call, innermost last.
    U32 inlineDepth;
    U64 inlined[8];
    U32 expansionSteps;  // single steps inside those expansions before the last record of visited PCs
    U64 visited[STEP_MAX_SINGLE_STEPS];  // the PC before each single step
};

// The bodies of the four step jobs and the continuation of a source step
// when the target stops on the hidden breakpoint. A source step single-steps
// until the PC reaches another line and runs over a called function to its
// return address through the hidden breakpoint. Thread: device (under the
// device mutex); the step context is used only there. Owner: CDevice.
//
//   step over --new line / stop---------------------------------> done (event)
//       |--call entered / next line reachable without branch--> RunTo, job parked
//   halt at hidden BP --still on the start line--> step over again (same context)
//                     --another line-------------> done (the halt handling posts the event)
class CStepping {
public:
    explicit CStepping(CDevice &dev);
    ~CStepping();
    CStepping(const CStepping &) = delete;
    CStepping &operator=(const CStepping &) = delete;

    // Job bodies: -1 refused or failed, 0 done, STEP_RESUMED resumed towards
    // the hidden breakpoint (the halt handling completes the job).
    static constexpr int STEP_RESUMED = 1;
    int StepInst();
    int StepInto();
    int StepOver(bool storeContext);
    int StepOut();
    // The target halted at the hidden breakpoint: STEP_RESUMED the step goes
    // on (resumed again), STEP_WENT_ON_AND_ENDED when it went on and ended in
    // this call away from the hidden breakpoint (the halt must still complete
    // the parked step job), else 0.
    static constexpr int STEP_WENT_ON_AND_ENDED = 2;
    int CompleteSrcStepOnHiddenBP(U32 pc);

    // One probe single step: 0 success, -1 not connected, else the probe's
    // result. Whether it entered an exception handler (and where the
    // interrupted code resumes) or returned from one goes to m_stepInfo.
    int StepInstBasic();
    // Stop reasons of StepOverSimple.
    enum { OVER_FAILED = -1, OVER_DONE = 0, OVER_CALL = 1, OVER_CIRCULAR = 2, OVER_LIMIT = 3 };
    int StepOverSimple(U32 maxSingleSteps);
    int StepIntoSimple();
    int StepOutSimple();

private:
    struct SrcPos {
        bool valid = false;  // the address has line information
        I64 file = 0, line = 0;
    };
    SrcPos SrcAt(U64 pc);
    static bool OnOtherLine(const SrcPos &pos, I64 file, I64 line);
    bool IsStmt(U64 pc);
    // At a function's entry: single steps to the end of its prologue; the PC reached.
    U64 StepThroughPrologue(U64 pc, U32 *steps);
    U64 FuncAt(U64 pc);
    bool FuncHasLineInfo(U64 pc);
    bool IsUserBPHit(U64 pc, const SrcPos &pos, I64 startFile, I64 startLine);
    bool ReadPC(U64 *pc);
    bool ReadSP(U64 *sp);
    U32 GetInstSize(U64 addr);
    U64 AlignInst(U64 addr);
    void InitStepContext();
    // Sets the line state of the context for a step from the PC.
    void InitLineState(U64 pc, bool into);
    // Whether a source step ends at the PC, which it reached from lastPC (0:
    // by a run to the hidden breakpoint after a call), by the line rows and
    // inline expansions; moves the context's line state on when it does not.
    bool EndsAt(U64 lastPC, U64 pc);
    // Whether the PC, reached from lastPC, entered the inline expansion from outside.
    bool InlineEntryAt(U64 func, U64 lastPC, U64 pc);
    // Whether the PC lies in an inline expansion the step runs through as through a call.
    bool InExpansionRunThrough(U64 pc);
    // Resumes towards addr with the given run reason, to stop there only in a
    // frame whose SP is at least frameSP (0: in any): 1 when the target runs.
    int RunToFor(int reason, U64 addr, U64 frameSP = 0);
    bool IsCallAt(U64 addr);
    int StepOverRunOut(int r);
    // Common finish of a source step that ends in its job.
    int FinishSrcStep();
    // The function the given number of inline levels out of the innermost at the PC.
    U64 InlineLevelAt(U64 pc, U32 levels);
    void StoreExecPC(U64 pc, U64 sp, bool withSP);

    CDeviceInternals m_dev;
    std::unique_ptr<STEP_CONTEXT> m_ctx;  // on the heap: 8 KB of visited PCs
    // An interrupt's handler (not one an instruction of the step raised:
    // those are entered as a called function is by a step into).
    struct StepInfo {
        bool enteredHandler = false, leftHandler = false;
        bool raisedException = false;   // the instruction raised one: its handler was entered
        U64 returnAddr = 0, returnSP = 0;
        // A handler's return went on into another pending one (a tail chain).
        bool TailChained() const { return enteredHandler && leftHandler; }
    } m_stepInfo;
    // The source step stops where an expansion whose call is on the line
    // stepped begins: it shows the expansion, one inline level in.
    bool m_enterInline = false;
};
