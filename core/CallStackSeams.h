// The call stack and the data provider behind the seams of the expression layer and the program database.
#pragma once

#include "expression/SymbolSeams.h"

// Frames of the displayed call stack as the expression values see them.
// Thread: GUI. Owner: the engine, which installs it once.
class CCallStackExprFrames : public CExprFrames {
public:
    I64 GetPC(int frameIndex) override;
    ELF_SYM_LOC EvalDataLoc(int frameIndex, const ELF_SYM_LOC &loc) override;
    int FindFrameOfFunc(ELF_SYM_HANDLE func) override;
};

// Target values for the expression layer through the data provider's
// synchronous location read. Thread: GUI. Owner: the engine.
class CProviderExprReader : public CExprDataReader {
public:
    bool IsConnected() override;
    int ReadLoc(const ELF_SYM_LOC &loc, int n, U8 *out) override;
};

namespace Core {
// Gives the program database the selected frame's PC and the evaluation of
// locals' locations in it. Called once by the engine.
void InstallSelectedFrameHooks();
}
