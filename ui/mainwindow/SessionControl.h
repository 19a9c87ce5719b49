// The debug session on the main window's side: connect, reset, download, resume, and the project event functions around them.
#pragma once

#include "device/DeviceEventListener.h"

#include <QObject>
#include <QString>

class CDevice;
class CMainWindow;
class CSourceWindow;
class QTimer;

// The four session operations (connect, disconnect, reset, resume), the road
// from the connection to a started program (reset before download, program
// download, initial program operation by the reset mode, run to the
// break-at symbol), and the reactions to the device events that carry a
// session on: connected, reset, download ended, halted, stepped, resumed,
// disconnected. At fixed points it runs the project event functions
// (BeforeTargetConnect, TargetConnect, AfterTargetConnect, the reset and
// download functions, AfterTargetHalt, BeforeTargetResume, ...), in place of
// a built-in step where the project defines one. It keeps no session state
// of its own: the device's flags and the connect and reset modes (system
// variables) say where the session stands. Thread: GUI. Owner: the main
// window (its parent).
class CSessionControl : public QObject, public CDeviceEventListener {
    Q_OBJECT
public:
    // Download modes: 0 the session's program download, 1 a program file
    // opened with File.Load, 2 a plain write (Exec.Download, Target.LoadMemory).
    enum DOWNLOAD_MODE { DOWNLOAD_SESSION = 0, DOWNLOAD_OPENED = 1, DOWNLOAD_PLAIN = 2 };
    // Reset mode of the reset before a download.
    static constexpr int RESET_BEFORE_DOWNLOAD = 3;

    // haltedTimer: the main window's single-shot timer whose timeout runs
    // OnTargetHaltedAndTOElapsed; messageBoxTimer: the one whose timeout
    // runs OnMessageBoxTimerTimeout.
    CSessionControl(CMainWindow &mainWindow, CDevice &device, QTimer *haltedTimer, QTimer *messageBoxTimer);

    // "CPU running...", with a busy progress bar when the preference asks for it.
    void ShowRunning();

    // Nothing when already connected. actionId: the command that asked for
    // the connection (-1: none); it fails when the program download of the
    // connection's start-up fails.
    void ConnectTarget(int mode, int actionId = -1);
    // Nothing when not connected.
    void DisconnectTarget();
    void ResetTarget(int mode);
    // Continues a connected, halted target; else nothing.
    void ResumeTarget();
    // True from a connection that downloads until its start-up has written
    // the program and begun the initial operation: the target halts on the
    // way but is not the user's to run or step yet.
    bool IsStarting() const;
    // Writes a program file in a download mode (the project's program file
    // from the image kept since it was opened).
    void DownloadProgram(const QString &filePath, int mode);
    // Where the next raw binary file is placed; -1: where the file says (0).
    void SetBinaryLoadAddr(I64 addr) { m_binaryLoadAddr = addr; }
    // 0 when the run to the break-at symbol is under way or not needed; -1
    // when not connected or the symbol has no address.
    int RunToBreakSymbol();
    // Evaluates the break-at symbol text and hands its address (-1 when it
    // has none) to the device; the address.
    I64 ApplyBreakAtSymbol(const QString &text);
    void PerformInitialProgramOperation();
    // Runs a project event function (reported when it fails); its result,
    // -1 while the program closes.
    int ExecUserFunction(int id);
    // The main window's source window; null when there is none.
    CSourceWindow *SourceWindow() const;
    // Before a session starts: the project's problems (missing register
    // description or program file) shown to the user, who may go on (true)
    // or call the start off; without a user they are logged and it goes on.
    bool ProjectProblemsAccepted();

    void OnDeviceConnectDone(int ConnectMode) override;
    void OnDeviceConnectFailed(int ConnectMode) override;
    // Also a Debug.Start the user called off.
    void OnDeviceConnectCanceled(int ConnectMode) override;
    void OnDeviceResetFailed(U32 PC, int ResetMode) override;
    // The probe's reason for a failed download by its code; empty for an unknown code.
    static QString DownloadErrorText(int code);
    void OnDeviceDisconnectDone() override;
    void OnDeviceConnectionLost() override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceRunToSymbolDone(U32 NewPC) override;
    void OnDeviceEndDownloadDone(const char *sFilePath, int Mode) override;
    void OnDeviceEndDownloadFailed(const char *sFilePath, int Mode, int VexloErrCode) override;
    void OnDeviceAboutToResume() override;
    void OnDeviceResumeDone(int ResumeMode) override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceStartInstTraceDone() override;
    void OnDeviceExecModeChanged(U32 Mode) override;
    // After a halt has settled: the plugin's hook and AfterTargetHalt.
    void OnTargetHaltedAndTOElapsed();
    // The deferred "Break at Symbol" box.
    void OnMessageBoxTimerTimeout();
    // The status bar's connection text: "Disconnected", or "Connected @ " and the interface speed.
    void UpdateConnectionStatus();

private:
    // The ends of download that a project's TargetDownload waited for.
    struct SCRIPT_DOWNLOAD {
        bool active = false;
        int ends = 0;
        int code = 0;   // the last failure's code, 0 when none failed
    };

    void WriteProgramData(const QString &filePath, int mode);
    void OnDownloadFailed(int mode, int code);
    void OnDownloadDone(int mode);
    void ReportUnknownBreakSymbol();
    // Trace, timeline and code profile of the session before.
    void ClearExecutionData();
    // The attach modes: the program into the trace cache (when asked for), the trace started.
    void StartTraceOnAttach();
    // Plugin hook or AfterTargetReset/AfterTargetDownload, then the execution state.
    void AfterResetOrDownload(int userFunction);
    bool HasUserFunction(int id) const;
    void SetStatus(const QString &text);
    void PrintVexlo(const QString &text);

    CMainWindow &m_main;
    CDevice &m_device;
    QTimer *m_haltedTimer = nullptr;
    QTimer *m_messageBoxTimer = nullptr;
    I64 m_binaryLoadAddr = -1;
    SCRIPT_DOWNLOAD m_scriptDownload;
    // The command whose connection's start-up (up to its download) is under way; -1 none.
    int m_startupAction = -1;
    bool m_starting = false;
};
