// CCallStackKeeper: the unwind gate, frame 0's registers, the selected frame and the emptying of the call stack.
#include "CallStackKeeper.h"

#include "CallStackWindow.h"

#include "core/CallStack.h"
#include "core/TaskContext.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"

namespace {

// The selected frame follows a frame the stack has; others leave it.
void SelectFrame(int Index)
{
    CCallStack *stack = CCallStack::_GetSingleton();
    if (Index >= 0 && Index < stack->FrameCount())
        stack->SetSelectedFrame(U32(Index));
}

} // namespace

CCallStackKeeper::CCallStackKeeper(QObject *pParent)
    : QObject(pParent)
{
    CCallStack *stack = CCallStack::_GetSingleton();
    // The unwinds go past the first frame only for an open window: one not
    // built yet is closed.
    stack->SetUnwindGate([] {
        CCallStackWindow *window = CCallStackWindow::Existing();
        return window && window->WantsAllFrames();
    });
    // Connected before any window that follows the selected frame is made:
    // those read the frame chosen here.
    connect(stack, &CCallStack::EvalFrameDone, this, &SelectFrame);
    connect(stack, &CCallStack::EvalFrameFailed, this, &SelectFrame);
    connect(stack, &CCallStack::UnwindComplete, this, [] { SelectFrame(0); });
}

CCallStackKeeper::~CCallStackKeeper()
{
    CCallStack::_GetSingleton()->SetUnwindGate(nullptr);
}

void CCallStackKeeper::Clear()
{
    CCallStack::_GetSingleton()->ClearFrames();
}

void CCallStackKeeper::OnDeviceEvalBPCondition(U32)
{
    // A condition is evaluated in frame 0: it must hold the registers of this halt.
    CCallStack::_GetSingleton()->InitFromContext(nullptr);
}

void CCallStackKeeper::OnDeviceWriteAccess()
{
    // A write changes the CPU's registers, not the saved ones of a task shown in frame 0.
    const CDevice *dev = DEVEVENT_GetDevice();
    if (dev && dev->AreHaltEventsEnabled() && dev->IsHalted() && !TaskContext::IsTaskShown())
        CCallStack::_GetSingleton()->InitFromContext(nullptr);
}

void CCallStackKeeper::OnDeviceHaltDone(U32, int)
{
    CCallStack::_GetSingleton()->SetSelectedFrame(0);
}

void CCallStackKeeper::OnDeviceResetDone(U32, int)
{
    CCallStack::_GetSingleton()->SetSelectedFrame(0);
}

void CCallStackKeeper::OnDeviceStepped(U32)
{
    CCallStack::_GetSingleton()->SetSelectedFrame(0);
}

void CCallStackKeeper::OnDeviceDisconnectDone()
{
    Clear();
}
