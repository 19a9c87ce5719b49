// Waiting in a test for what the device engine reports, without sleeping blindly.
#pragma once

#include <functional>

namespace TestSupport {

// Processes Qt events and delivers every queued device event until the
// predicate holds; false once timeoutMs of real time have passed (halts of
// the simulated target arrive by polling). Thread: GUI.
bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 10000);

// Pumps until no device event has been queued for quietMs: the windows have
// answered what the engine reported, and the jobs they scheduled in answer
// have reported too. False when the engine never fell quiet within timeoutMs.
bool PumpUntilQuiet(int quietMs = 100, int timeoutMs = 10000);

} // namespace TestSupport
