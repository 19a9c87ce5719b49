// Helpers of the probe tests and benchmark: connect, download, wait for a halt.
#include "TestTarget.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace TestTarget {

// Takes the probe from closed to a target that is loaded and ready to run, then runs it to chosen
// places. Start chains loading, Connect, Download and reset, and stops at the first step that
// fails. The functions share the one connection behind the VEXLOARM calls, so Connect has to
// succeed before the target is used.
int Connect(const char *device)
{
    if (VEXLOARM_Open() != nullptr)
        return -1;
    char answer[513] = "";
    std::string cmd = std::string("device=") + device;
    if (VEXLOARM_ExecCommand(cmd.c_str(), answer, sizeof answer) != 0 || answer[0])
        return -1;
    return VEXLOARM_Connect();
}

int Download(const TestElf &elf)
{
    if (VEXLOARM_BeginDownload(0) != 0)
        return -1;
    for (const TestElf::Segment &s : elf.Segments()) {
        int n = VEXLOARM_WriteMem(s.loadAddr, uint32_t(s.bytes.size()), s.bytes.data());
        // A short write counts as a failure too, and the download bracket is closed before
        // leaving.
        if (n != int(s.bytes.size())) {
            (void)VEXLOARM_EndDownload();   // the write error is the result
            return -1;
        }
    }
    return VEXLOARM_EndDownload();
}

std::string Start(TestElf *elf, const std::string &sample, const char *device)
{
    if (elf->Load(SamplePath(sample)) != 0)
        return sample + ": " + elf->Error();
    if (Connect(device) != 0)
        return std::string("cannot connect to ") + device;
    if (Download(*elf) != 0 || VEXLOARM_Reset() != 0)
        return "cannot download " + sample;
    return std::string();
}

int RunToBreakpoint(uint32_t addr, bool arm, uint64_t *insts)
{
    const uint64_t before = VEXLO_SIM_GetCycleCount();
    const int h = VEXLOARM_SetBPEx(addr, VEXLO_BP_TYPE_ANY);
    if (h == 0)
        return -1;
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    const int halted = WaitHalted();
    // Time-out (0), an error and a halt at another address all fail. The breakpoint is removed
    // before that is judged, so a failed run does not skip the removal.
    const bool there = halted == 1 && Pc(arm) == addr;
    if (VEXLOARM_ClrBPEx(h) != 0 || !there)
        return -1;
    if (insts)
        *insts = VEXLO_SIM_GetCycleCount() - before;
    return 0;
}

int WaitHalted(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Asked once before the loop, so even a timeout of 0 gives a real answer; a negative answer
    // ends the wait at once.
    int h = VEXLOARM_IsHalted();
    while (h == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        h = VEXLOARM_IsHalted();
    }
    return h;
}

uint32_t Reg(uint32_t index)
{
    uint64_t v = 0;
    // A failed read gives a marker value, which a caller cannot tell from a register that holds
    // it.
    return VEXLO_PRIV_ReadReg(index, &v) == 0 ? uint32_t(v) : 0xDEADBEEFu;
}

uint32_t Pc(bool arm)
{
    return Reg(PcIndex(arm));
}

std::string SamplePath(const std::string &name)
{
    // Appended in place: GCC 12 warns wrongly (-Warray-bounds) on the
    // chain of temporaries.
    std::string path(TAVIX_SAMPLES_DIR);
    path.append("/").append(name).append(".elf");
    return path;
}

bool HaveSample(const std::string &name)
{
    return std::ifstream(SamplePath(name)).good();
}

} // namespace TestTarget
