// The whole engine on the simulated target: unwinding, step out, a smashed stack, the core plugin's memory reads.
#include "tests/app/EngineTarget.h"
#include "tests/app/FrameValues.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>
