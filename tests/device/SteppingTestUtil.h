// A device on the simulated target with the core plugin and a program database, for the stepping tests.
#pragma once

#include "device/Device.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/device/TestProgramInfo.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/SampleFirmware.h"

#include <memory>
#include <string>
#include <vector>

struct ELF_FILE;

// The core layer over one firmware file (kept apart: the program database's
// headers and the device's seam both declare the location record).
namespace SteppingCore {
// Loads the core plugin, attaches the ELF file, sets the program image and
// analyses every function. The open file, null on failure (the reason in *why).
ELF_FILE *Start(const std::string &path, const char *plugin, U32 coreId, const TestElf &elf, std::string *why);
void Stop(ELF_FILE *file);
// The program image of the firmware plus extra bytes (code written to RAM); 0 / -1.
int SetImage(const TestElf &elf, U32 extraAddr, const std::vector<U8> &extra);
}

// One demo firmware build and what it runs on.
using StepFirmware = TestSupport::SampleFirmware;

// Connects a test device to the simulated target with the firmware loaded,
// the core support plugin serving registers and instruction analysis (over
// the analysed program image) and the readelf program database serving
// lines and functions; the target is halted at its entry. Thread: the test's
// (the GUI thread of the device). Owner: the test.
class CSteppingTarget {
public:
    ~CSteppingTarget();
    // Empty when ready; otherwise why the target cannot be used (the firmware was not built).
    // Again: the device and the plugin go, and the firmware starts anew.
    std::string Start(const StepFirmware &fw);

    CDevice &Dev() { return *m_dev; }
    CTestProgramInfo &Prog() { return m_prog; }
    const TestElf &Elf() const { return m_elf; }
    CRecordingListener &Rec() { return m_rec; }

    // Posts the step and waits until it has ended and its events are delivered; the new PC.
    U64 Step(int jobType);
    // Runs from the halt to the first address of a line of demo.c through a user breakpoint.
    void RunToLine(I64 line);
    // Runs from the halt to the address through a user breakpoint, which is cleared again.
    void RunTo(U32 addr);
    void SetBreakpoint(U32 addr);
    void ClearBreakpoint(U32 addr);
    U64 PC() { return m_dev->GetPC(); }
    I64 Line() { return m_prog.LineAt(U32(PC()), "demo.c"); }
    std::string Func();
    U64 ReadReg(U32 probeIdx);
    // The return address a leaf function holds in its link register, as the unwinder finds it.
    U64 LinkRegister();
    U64 SP();

private:
    StepFirmware m_fw{};
    TestElf m_elf;
    CTestProgramInfo m_prog;
    CRecordingListener m_rec;
    ELF_FILE *m_file = nullptr;
    std::unique_ptr<CDevice> m_dev;
};
