// Identity of the GUI thread.
#include "GuiThread.h"

std::atomic<Qt::HANDLE> GuiThreadId {nullptr};

void SetGuiThreadId(Qt::HANDLE id)
{
    GuiThreadId = id;
}

bool IsGuiThread()
{
    return GuiThreadId == nullptr || QThread::currentThreadId() == GuiThreadId;
}
