// CStatusBarProgress: the status bar as the receiver of file and program-load progress, from any thread.
#include "ui/framework/StatusBarProgress.h"

#include "ui/framework/StatusBar.h"

#include "foundation/QueuedCall.h"

CStatusBarProgress::CStatusBarProgress(CStatusBar *bar)
    : m_bar(bar)
{
}

// The default connection runs the call at once on the bar's own thread and
// queues it from any other; a bar gone by then drops it with its queued calls.
void CStatusBarProgress::Post(const std::function<void(CStatusBar *)> &call)
{
    CStatusBar *bar = m_bar.data();
    (void)PostCall(bar, [bar, call] { call(bar); });
}

void CStatusBarProgress::SetProgressMessage(const QString &text)
{
    if (m_bar)
        Post([text](CStatusBar *bar) { bar->SetProgressMessage(text); });
}

void CStatusBarProgress::StartProgress(int minimum, int maximum)
{
    if (m_bar)
        Post([minimum, maximum](CStatusBar *bar) { bar->StartProgress(minimum, maximum); });
}

void CStatusBarProgress::SetProgressValue(int value)
{
    if (m_bar)
        Post([value](CStatusBar *bar) { bar->SetProgressValue(value); });
}

void CStatusBarProgress::EndProgress()
{
    if (m_bar)
        Post([](CStatusBar *bar) { bar->EndProgress(); });
}
