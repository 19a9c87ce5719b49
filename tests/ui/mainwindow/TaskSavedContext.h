// The registers a task of the task switcher sample saved when it was switched out, read from its stack as the sample lays them out.
#pragma once

#include "foundation/Types.h"

#include <functional>
#include <vector>

namespace TestSupport {

// One saved register: its core register index (the call stack's), the name
// the register window's CPU group gives it, and its value.
struct SavedTaskReg {
    U32 coreIndex;
    const char *name;
    U32 value;
};

// The registers the task with the id saved, found through g_taskList (a
// Task's saved SP at offset 0, its id at 8, the next task at 36). Cortex-M:
// r4-r11 pushed by the switch, below the frame the core pushed (r0-r3, r12,
// lr, pc, xpsr), the task's SP above both (4 more when xpsr says the core
// aligned it). RV32: a 32-word trap frame, word i holding xi and word 0 the
// PC, the task's SP above it; gp and tp are not the task's own. Empty when
// there is no such task.
inline std::vector<SavedTaskReg> SavedTaskContext(const std::function<U32(U32)> &readU32, U32 taskList, I32 id,
                                                  bool arm, U32 pcIndex)
{
    U32 task = readU32(taskList);
    for (int n = 0; task && n < 64 && I32(readU32(task + 8)) != id; ++n)
        task = readU32(task + 36);
    if (!task || I32(readU32(task + 8)) != id)
        return {};
    const U32 sp = readU32(task);
    auto word = [&](U32 i) { return readU32(sp + 4 * i); };
    std::vector<SavedTaskReg> regs;
    if (arm) {
        static const char *const kNames[16] = {"R0", "R1", "R2", "R3", "R4",  "R5",  "R6",  "R7",
                                               "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};
        static const U32 kSlot[13] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 12};
        for (U32 r = 0; r < 13; ++r)
            regs.push_back({r, kNames[r], word(kSlot[r])});
        regs.push_back({13, kNames[13], sp + 64 + ((word(15) >> 9) & 1 ? 4 : 0)});
        regs.push_back({14, kNames[14], word(13)});
        regs.push_back({15, kNames[15], word(14)});
        return regs;
    }
    static const char *const kAbi[32] = {"zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0",
                                         "a1",   "a2", "a3", "a4", "a5", "a6", "a7", "s2", "s3", "s4", "s5",
                                         "s6",   "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};
    for (U32 x = 1; x < 32; ++x)
        if (x != 3 && x != 4)
            regs.push_back({x, kAbi[x], x == 2 ? sp + 128 : word(x)});
    regs.push_back({pcIndex, "pc", word(0)});
    return regs;
}

} // namespace TestSupport
