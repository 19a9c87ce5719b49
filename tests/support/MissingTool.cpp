// Skips a test whose tool or sample build output is missing, except where every tool is required.
#include "MissingTool.h"

#include <cstdlib>
#include <cstring>

namespace TestSupport {

bool ToolsRequired()
{
    const char *v = std::getenv("TAVIX_REQUIRE_TOOLS");
    return v && *v && std::strcmp(v, "0") != 0;
}

::testing::TestPartResult::Type MissingToolResult()
{
    return ToolsRequired() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

const char *MissingToolLabel()
{
    return ToolsRequired() ? "Failed: a required tool or sample build output is missing (TAVIX_REQUIRE_TOOLS is set)"
                           : "Skipped";
}

} // namespace TestSupport
