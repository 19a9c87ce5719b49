// Window tests' main window, a window with content, and a session on the simulated target.
#pragma once

#include "tests/support/EventPump.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SampleFirmware.h"
#include "ui/framework/Window.h"
#include "ui/framework/WindowHost.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <ostream>

class CDevice;
class CDockWindow;
class CStatusBar;
class CWindowList;
class QLabel;

namespace TestSupport {

// A main window for window tests: the status bar, the window list with the
// Window and Toolbar commands, and docks placed as the main window places
// them. It answers the "Clear?" question with clearAnswer and records the
// actions it was asked for. Thread: GUI. Owner: the test.
class CTestHostWindow : public QMainWindow, public IWindowHost {
public:
    CTestHostWindow();
    ~CTestHostWindow() override;

    CWindowList &Windows() { return *m_windows; }
    CStatusBar *StatusBar() { return m_statusBar; }
    // A dock in the area holding a window made by make(dock), named and
    // titled name, shown; the window list has it.
    CWindow *AddDocked(const QString &name, Qt::DockWidgetArea area,
                       const std::function<CWindow *(CDockWindow *)> &make);
    template <typename W> W *AddDocked(const QString &name, Qt::DockWidgetArea area = Qt::RightDockWidgetArea)
    {
        return static_cast<W *>(AddDocked(name, area, [](CDockWindow *dock) { return new W(dock); }));
    }

    int AskClearConfirmation(QAction *pAction) override;
    int clearAnswer = IWindowHost::ANSWER_YES;
    QStringList clearQuestions;  // the texts of the actions asked for

private:
    CStatusBar *m_statusBar = nullptr;
    CWindowList *m_windows = nullptr;
};

// A debugger window with content, as a register window would have: a label
// with the PC of the last update. It is empty until the first update after
// a connect, and again while the target runs and after Clear; it records
// what reached it. Modifiable (Window.Clear works on it). Thread: GUI.
class CPcWindow : public CWindow {
    Q_OBJECT
public:
    explicit CPcWindow(QWidget *pParent);

    QList<U32> updates;   // the PCs Update was called with
    int clears = 0;
    QStringList listNotices;  // "SetBPsDone 1 0x08000100" for the list forms of breakpoint notices

    QLabel *Label() const { return m_label; }
    void SetContent(bool has);

public slots:
    bool IsEmpty() override { return !m_hasContent; }
    void Update(U32 NewPC) override;
    void Clear() override;
    QString GetStatusText() override { return m_status; }

public:
    void OnDeviceResumeDone(int Mode) override;
    void OnDeviceSetBPsDone(U32 Count, const U32 *pAddrs) override;
    void OnDeviceClearBPsDone(U32 Count, const U32 *pAddrs) override;

private:
    QString m_status;
    QLabel *m_label = nullptr;
    bool m_hasContent = false;
};

// Loads the core support plugin of the firmware, connects the device to its
// simulated device, downloads the firmware as the session does, enables halt
// events and resets into a halt at the entry. Empty on success, else what failed.
QString StartSession(CDevice &device, const SampleFirmware &firmware);

// The demo firmware's source file as the loaded program names it; empty when none.
QString DemoSourcePath();

} // namespace TestSupport
