// The program database's answers to source locations and the data-file reader,
// installed once before any test runs, as the engine installs them when it is
// built: for test programs that load programs without an engine. Included by
// a helper file that every such program links.
#pragma once

#include "debuginfo/ElfApi.h"

namespace TestSupport {
inline const bool kDatabaseServicesInstalled = (ElfApi::RegisterServices(), true);
} // namespace TestSupport
