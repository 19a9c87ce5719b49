// CStatusBarProgress: the status bar as the receiver of file and program-load progress, from any thread.
#include "ui/framework/StatusBarProgress.h"

#include "ui/framework/StatusBar.h"

#include <QMetaObject>

CStatusBarProgress::CStatusBarProgress(CStatusBar *bar)
    : m_bar(bar)
{
}

// The default connection runs the slot at once on the bar's own thread and
// queues it from any other.
void CStatusBarProgress::SetProgressMessage(const QString &text)
{
    if (m_bar)
        (void)QMetaObject::invokeMethod(m_bar.data(), "SetProgressMessage", Q_ARG(QString, text));
}

void CStatusBarProgress::StartProgress(int minimum, int maximum)
{
    if (m_bar)
        (void)QMetaObject::invokeMethod(m_bar.data(), "StartProgress", Q_ARG(int, minimum), Q_ARG(int, maximum));
}

void CStatusBarProgress::SetProgressValue(int value)
{
    if (m_bar)
        (void)QMetaObject::invokeMethod(m_bar.data(), "SetProgressValue", Q_ARG(int, value));
}

void CStatusBarProgress::EndProgress()
{
    if (m_bar)
        (void)QMetaObject::invokeMethod(m_bar.data(), "EndProgress");
}
