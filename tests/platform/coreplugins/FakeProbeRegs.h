// A register file behind the probe library's private register calls, exported by the test program.
#pragma once

#include <cstdint>

// The plugins look the VEXLO_PRIV_* calls up in the global scope; the test
// program exports its own definitions (ENABLE_EXPORTS), backed by this
// register file. Test thread, or threads the test joins before reading.
namespace FakeProbeRegs {

// Sets the number of registers and zeroes them; 0 makes every call fail as
// "not connected".
void Reset(uint32_t numRegs);
void Set(uint32_t index, uint64_t value);
uint64_t Get(uint32_t index);

}  // namespace FakeProbeRegs
