// Unwinds the call stack after every halt.
#include "core/CallStackDriver.h"

#include "core/CallStack.h"
#include "core/TaskContext.h"

CCallStackDriver::CCallStackDriver()
{
    CCallStack *stack = CCallStack::_GetSingleton();
    // Queued: every frame starts from the event loop, so a stack of cached
    // answers never nests one frame's unwind inside the previous one's.
    // A call left over from an unwind that a new halt replaced finds a read
    // pending and does nothing.
    connect(stack, &CCallStack::UnwindNextFrameDone, this, [stack] {
        if (stack->IsUnwinding())
            return;
        if (stack->MayUnwindFurther())
            stack->UnwindNextFrame();
        else
            stack->StopAtGate();   // the frames read so far are the stack
    }, Qt::QueuedConnection);
    connect(stack, &CCallStack::UnwindComplete, this, [this] { ++m_completed; });
}

void CCallStackDriver::Restart()
{
    CCallStack *stack = CCallStack::_GetSingleton();
    stack->SetSelectedFrame(0);
    stack->StartUnwind();
    stack->UnwindNextFrame();
}

void CCallStackDriver::ShowCpuContext()
{
    TaskContext::SwitchContext(TaskContext::CPU_CONTEXT);
}

void CCallStackDriver::Abort()
{
    CCallStack::_GetSingleton()->AbortUnwind();
}
