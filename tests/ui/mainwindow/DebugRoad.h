// A user's road through a debug session on the simulated target, driven by the named commands as menus, toolbar and console run them.
#pragma once

#include "foundation/Types.h"
#include "tests/support/SampleFirmware.h"

#include <QString>
#include <QStringList>

#include <functional>

class CMainWindow;
class CDevice;

namespace TestSupport {

// What the window showed at one stop of the road.
struct ROAD_STOP {
    QString state;        // "started", "stepped 1" .. "stepped 5", "ran to line", ...
    QString status;       // the status bar's status text
    QString connection;   // its connection text
    U32 pc = 0;           // the device's PC, 0 while it runs
};

// The demo program, a project whose download reaction puts PC (and SP) on
// the program's entry, the session modes set by their commands; then:
// Debug.Start (download and reset, run to main), five Debug.StepOver,
// Debug.RunTo a line, Debug.SetNextStatement back to an earlier line,
// Debug.Continue and Debug.Halt, a breakpoint and Debug.Continue up to it,
// Debug.Stop. After each step atStop runs (a screenshot, for one) and the
// stop is recorded. Returns an empty text, or what went wrong (the road ends
// there). Thread: GUI.
QString DriveDebugRoad(CMainWindow &main, CDevice &device, const SampleFirmware &fw,
                       const std::function<void(const ROAD_STOP &)> &atStop, QList<ROAD_STOP> *stops);

} // namespace TestSupport
