// Waiting in a test for what the device engine reports, without sleeping blindly.
#pragma once

#include <functional>

namespace TestSupport {

// Processes Qt events and delivers every queued device event until the
// predicate holds; false once timeoutMs of real time have passed (halts of
// the simulated target arrive by polling). Thread: GUI.
bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 10000);

} // namespace TestSupport
