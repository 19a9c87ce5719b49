// Helpers of the probe tests and benchmark: connect, download, wait for a halt.
#pragma once

#include "TestElf.h"
#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloRegs.h"

#include <string>

namespace TestTarget {

// Opens the probe and connects to the named device. 0 ok.
int Connect(const char *device);
// Writes every segment inside a download bracket; the EndDownload code.
int Download(const TestElf &elf);
// Loads the sample, connects to the device, downloads and resets: an empty
// text, or what failed.
std::string Start(TestElf *elf, const std::string &sample, const char *device);
// Polls until the target halts; the last IsHalted answer (1 when halted).
int WaitHalted(int timeoutMs = 20000);
// Runs to a breakpoint at addr, removed again after the halt: 0 when the
// target halted there; *insts (when given) the instructions it took.
int RunToBreakpoint(uint32_t addr, bool arm, uint64_t *insts = nullptr);
// PC of the connected core (ARM or RISC-V register index).
uint32_t Pc(bool arm);
uint32_t Reg(uint32_t index);
inline uint32_t PcIndex(bool arm)
{
    return arm ? uint32_t(VEXLO_ARM_PC) : uint32_t(VEXLO_RV_PC);
}
// Path of a sample firmware file, e.g. "demo_cortexm_O0".
std::string SamplePath(const std::string &name);
// False when the cross compiler for the sample was missing at build time.
bool HaveSample(const std::string &name);

} // namespace TestTarget
