// The main window of the benchmarks that open programs as a user does: arguments, start-up and device.
#pragma once

#include <QStringList>

class CEngine;
class CMainWindow;

// "[--samples N] [program.elf]": the defaults stay for what is not given.
void ParseProgramBenchArgs(int argc, char **argv, int *samples, const char **program);

// A main window over the engine as the program makes it (plugins from the
// build tree), shown, started up, with the simulated Cortex-M device selected
// (its core support plugin loaded), once every program file exists; null
// with the reason printed on failure. Thread: GUI.
CMainWindow *StartBenchMainWindow(CEngine &engine, const QStringList &programs);
