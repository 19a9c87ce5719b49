// Write access to the command table for the binding functions.
#pragma once

#include "script/GuiActionTable.h"

namespace GuiAction {

// The record of a number, or the fallback record; only its Action member may
// be changed, and only by the binding functions. Thread: GUI.
GUI_ACTION &_GetMutableRecord(int actionId);

} // namespace GuiAction
