// A probe test on a sample firmware: loaded, connected, downloaded and reset before each test.
#pragma once

#include "TestTarget.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"

#include <gtest/gtest.h>

#include <string>

// Parameterised by the firmware; the probe is closed after each test.
// Thread: the test's.
class CSampleTargetTest : public ::testing::TestWithParam<TestSupport::SampleFirmware> {
protected:
    void SetUp() override
    {
        const TestSupport::SampleFirmware &fw = GetParam();
        if (!TestTarget::HaveSample(fw.file))
            TAVIX_SKIP_MISSING() << fw.file << " was not built (no cross compiler)";
        const std::string why = TestTarget::Start(&m_elf, fw.file, fw.device);
        ASSERT_TRUE(why.empty()) << why;
    }
    void TearDown() override { VEXLOARM_Close(); }

    // A symbol's value: for a Thumb function without bit 0 (CodeSym).
    uint32_t DataSym(const char *name)
    {
        bool found = false;
        const uint32_t v = m_elf.Symbol(name, &found);
        EXPECT_TRUE(found) << name;
        return v;
    }
    uint32_t CodeSym(const char *name) { return GetParam().arm ? DataSym(name) & ~1u : DataSym(name); }

    TestElf m_elf;
};
