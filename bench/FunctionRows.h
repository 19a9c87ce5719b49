// Benchmark rows shaped like a large program's functions list, shared by the table benchmarks.
#pragma once

#include "tests/support/TableTestWindow.h"

#include <memory>
#include <vector>

// A name, a start address in hexadecimal with its raw value, and a size in
// decimal text per row; the same rows for the same count on every run.
std::vector<std::unique_ptr<TestSupport::TestRow>> MakeFunctionRows(int count);
