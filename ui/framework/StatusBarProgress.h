// CStatusBarProgress: the status bar as the receiver of file and program-load progress, from any thread.
#pragma once

#include "foundation/ProgressSink.h"

#include <QPointer>

#include <functional>

class CStatusBar;

// Hands each report to the status bar: at once on the GUI thread, queued
// from a worker thread (a program database built in the background), so
// the bar moves while the window goes on painting.
// Thread: any. Owner: the status bar, which registers it while it exists.
class CStatusBarProgress final : public IProgressSink {
public:
    explicit CStatusBarProgress(CStatusBar *bar);
    void SetProgressMessage(const QString &text) override;
    void StartProgress(int minimum, int maximum) override;
    void SetProgressValue(int value) override;
    void EndProgress() override;

private:
    void Post(const std::function<void(CStatusBar *)> &call);

    QPointer<CStatusBar> m_bar;
};
