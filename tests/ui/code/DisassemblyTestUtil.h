// The disassembly window's tests: the engine on a sample firmware, and the reference listings of objdump and nm.
#pragma once

#include "ui/code/DisassemblyWindow.h"

#include "app/Engine.h"
#include "tests/platform/coreplugins/ObjdumpListing.h"
#include "tests/support/SampleFirmware.h"

#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

// A unit of objdump's listing: an instruction or a data directive.
struct REF_UNIT {
    uint32_t length = 0;
    std::string mnemonic;
    std::string operands;
    bool data = false;
};

// The firmware's reference listings, read once per firmware and kept.
struct REFERENCE {
    std::map<U32, REF_UNIT> units;              // objdump -d, instructions and data directives
    std::multimap<U32, std::string> symbols;    // nm, Thumb bit cleared
    std::map<std::string, U32> functions;       // nm function symbols by name
};
// Empty error text when both tools ran; the listings are cached per firmware.
const REFERENCE &GetReference(const TestSupport::SampleFirmware &fw, std::string *pError);

QString SampleElfPath(const TestSupport::SampleFirmware &fw);

// The engine with the firmware's plugin and program loaded, a session
// started (connected, downloaded, halted at the entry) and a shown window.
class DisassemblyTarget : public ::testing::TestWithParam<TestSupport::SampleFirmware> {
protected:
    void SetUp() override;
    void TearDown() override;
    CDevice &Device() { return m_engine->Device(); }
    CDisassemblyWindow *Window() { return m_window.get(); }
    // Runs to the address through a breakpoint (cleared again) and waits for the halt to reach the window.
    void RunTo(U32 addr);
    // Pumps events until the update timer has fetched every missing row.
    bool WaitForRows();
    U32 FuncAddr(const char *name);

    std::unique_ptr<CEngine> m_engine;
    std::unique_ptr<CDisassemblyWindow> m_window;
    const REFERENCE *m_ref = nullptr;
};
