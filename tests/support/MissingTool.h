// Skips a test whose tool or sample build output is missing, except where every tool is required.
#pragma once

#include <gtest/gtest.h>

namespace TestSupport {

// True when TAVIX_REQUIRE_TOOLS is set to a value other than 0. The set-up
// script sets it for its test run, where it has installed every tool, so a
// test that would skip there fails instead of passing silently; a developer
// without a cross compiler, gdb or QEMU still gets skips.
bool ToolsRequired();

// What a missing tool makes of the current test: a skip, or a fatal failure
// when tools are required.
::testing::TestPartResult::Type MissingToolResult();
const char *MissingToolLabel();

} // namespace TestSupport

// Use as TAVIX_SKIP_MISSING(): `TAVIX_SKIP_MISSING() << "gdb-multiarch is not installed";`.
// Like GTEST_SKIP it returns from the current void function.
#define TAVIX_SKIP_MISSING()                                                                          \
    return ::testing::internal::AssertHelper(::TestSupport::MissingToolResult(), __FILE__, __LINE__, \
                                             ::TestSupport::MissingToolLabel())                       \
        = ::testing::Message()
