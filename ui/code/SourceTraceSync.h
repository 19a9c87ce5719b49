// What a selected trace entry does to the source window: the backtrace highlight and the cursor on the entry's line.
#pragma once

#include "foundation/Types.h"

#include <functional>

class CSourceWindow;

// The trace windows sit beside the source window, not above it, so they reach
// it through these calls, which the main window (and tests) bind into the
// trace window's sync targets. A null window does nothing. Thread: GUI.
namespace SourceTraceSync {

// Shows or hides the editor's highlight of the selected trace entry.
void ShowTraceSelection(CSourceWindow *Source, bool On);

// Opens the file of the instruction at PC and puts the cursor on its text;
// without a line the cursor and the highlight are removed.
void SelectTraceInst(CSourceWindow *Source, U32 PC);

// The address of the instruction the trace window last carried to the other
// views, -1 for none; the main window binds the trace window's answer.
void SetSelectedTraceAddrQuery(std::function<I64()> Query);
// In backtrace mode, after lines were expanded: the cursor goes onto the
// instruction row of the trace's selected address when the editor shows one.
void FollowTraceSelection(CSourceWindow *Source);

} // namespace SourceTraceSync
