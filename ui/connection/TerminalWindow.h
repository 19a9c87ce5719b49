// CTerminalWindow: the target's terminal — semihosting console, SWO output and the mailbox channel.
#pragma once

#include "ui/framework/Window.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTimer;

// Shows what the target sends through SWO (stimulus port 0), the mailbox
// (buffer 0) and the semihosting console, and sends typed lines back: to a
// waiting semihosting console read, else into the mailbox. It decides when
// each channel starts, is polled and stops, following the session through
// its device events, and turns its toggles into system variables and
// commands. All probe work goes through device jobs. The output keeps at
// most MAX_LINES lines: the target decides how much it sends.
// Thread: GUI. Owner: its dock (one instance, made by _GetSingleton).
class CTerminalWindow : public CWindow {
    Q_OBJECT
public:
    // Lines the output keeps; older ones scroll out.
    static constexpr int MAX_LINES = 100000;
    // Bytes asked for by one SWO or mailbox read.
    static constexpr U32 READ_SIZE = 4000;
    // Poll interval, and idle polls of a halted target before polling stops.
    static constexpr int POLL_INTERVAL_MS = 20;
    static constexpr int IDLE_TICKS = 5;
    // Lines the input history keeps.
    static constexpr int MAX_HISTORY = 100;

    // The one terminal, created with the parent on first use.
    static CTerminalWindow *_GetSingleton(QWidget *pParent = nullptr);
    // The terminal when it exists; never creates one.
    static CTerminalWindow *GetInstance();
    explicit CTerminalWindow(QWidget *pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CTerminalWindow() override;

    // The bytes an entered line becomes in the mailbox: the text in 8 bits,
    // the line end of the EOL format (EOL_FORMAT_*), and a NUL when asked.
    static QByteArray GetMBXInputBytes(const QString &Text, int EolFormat, bool ZeroTerminate);

    QPlainTextEdit *OutputView() const { return textEditor; }
    QLineEdit *InputLine() const { return lineEdit; }
    QString GetText() const;
    QString GetSemihostingConfig() const { return m_semihostingConfig; }
    QStringList GetInputHistory() const { return m_history; }
    bool IsPolling() const;

    bool eventFilter(QObject *pObject, QEvent *pEvent) override;

    // Device events.
    void OnDeviceConnectDone(int Mode) override;
    void OnDeviceDisconnectDone() override;
    void OnDeviceResumeDone(int Mode) override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceRunToSymbolDone(U32 NewPC) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceStartSWOTraceFailed(U32 CpuHz, U32 SwoHz, U32 PortMask) override;
    void OnDeviceReadSWOTraceDone(U32 Port, U32 BufferSize, U32 BytesRead, const U8 *pData) override;
    void OnDeviceStartMBXFailed() override;
    void OnDeviceWriteMBXDone(U32 Buffer, U32 Length, const char *pData) override;
    void OnDeviceWriteMBXFailed(U32 Buffer, U32 Length, U32 Written, const char *pData) override;
    void OnDeviceReadMBXDone(U32 Buffer, U32 BufferSize, U32 BytesRead, const char *pData) override;
    void OnDeviceMeasureCoreSpeedDone(U32 Hz) override;
    void OnDeviceMeasureCoreSpeedFailed() override;

signals:
    void TextEntered(QString Text);

public slots:
    void Clear() override;
    void ClearSelection();
    void AddText(QString Text);
    void AddText(const char *sText);
    void ConfigSemihosting(QString ConfigStr);
    void SetSuppressControlCharacters(bool Suppress);
    void SetInputBoxFocus();
    void SetCaptureSWO(bool Enabled);
    void SetCaptureMBX(bool Enabled);
    void SetCaptureSemihosting(bool Enabled);
    void SetPreference(int PrefID, int Value) override;
    void SetFont(int FontID, QFont &Font) override;
    void SendMBX(QString Text);
    void RestartSWO();
    void RestartMBX();
    void RestartSemihosting();
    bool IsEmpty() override;
    bool IsCapturingSWO() const { return m_captureSWO; }
    bool IsCapturingMBX() const { return m_captureMBX; }
    bool IsSemihostingEnabled() const;
    void UpdateActions() override;

protected slots:
    void OnContextMenuRequested(QPoint Pos) override;
    void OnDataFileOpened(QString FilePath) override;
    void OnDataFileAboutToDownload(QString FilePath) override;
    void OnDataFileDownloaded(QString FilePath) override;
    void OnVisibilityChanged(bool Visible) override;
    void OnFocusChanged(bool HasFocus) override;

private slots:
    void OnInputFieldKeyPressed(QKeyEvent *pEvent);
    void OnActionEnableSWOTriggered();
    void OnActionEnableMBXTriggered();
    void OnActionEnableSemihostingTriggered();
    void OnActionClearOnResetTriggered();
    void OnActionEchoInputTriggered();
    void OnActionZeroTermInputTriggered();
    void OnUpdateTimerTimeout();
    void OnEndOfLineMenuActionTriggered(QAction *pAction);
    void OnTextEntered(QString Text);

protected:
    void ConnectSignals() override;
    // The input line stays usable while the output is empty: no empty-window
    // text covers the window and its content is never hidden.
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    void SetContentVisible(bool Visible) override;

private:
    void InitUi();
    QAction *MakeAction(const char *Name, const QString &Text, const QString &Tip, bool Checked);
    void StartSWO();
    void StopSWO();
    void UpdateSWO();
    void PrepareSWO();
    static U32 GetMBXControlBlockAddr();
    void StartMBX();
    void StopMBX();
    void UpdateMBX();
    void StartSemihosting();
    void StopSemihosting();
    void UpdateSemihosting();
    void ReadChannels();
    void AddEndOfLineMenu(QMenu *pMenu);
    // Starts polling; restarts it when asked.
    void StartPolling(bool Restart);
    // Read data while the target still halts at the reset PC is stale with Clear On Reset.
    bool DropsDataAtReset() const;
    void PrintResetBanner();
    void RememberInput(const QString &Text);
    // Runs Edit.Preference with the preference's name and value.
    static void PerformPreference(const char *Name, const QString &Value);

public:
    // The form.
    QAction *actionTerminalEnableSWO = nullptr;
    QAction *actionTerminalEnableSemi = nullptr;
    QAction *actionTerminalEnableMBX = nullptr;
    QAction *actionTerminalClearOnReset = nullptr;
    QAction *actionTerminalZeroTermInput = nullptr;
    QAction *actionTerminalEchoInput = nullptr;

private:
    QWidget *centralwidget = nullptr;
    QPlainTextEdit *textEditor = nullptr;
    QFrame *frame = nullptr;
    QLabel *label = nullptr;
    QLineEdit *lineEdit = nullptr;

    QTimer *m_updateTimer = nullptr;   // no parent: deleted with the window
    QStringList m_history;
    QString m_semihostingConfig;
    U32 m_resetPC = 0;
    int m_historyPos = 0;
    int m_swoBytes = 0;   // bytes of the last SWO read that completed while halted
    int m_mbxBytes = 0;
    bool m_captureSWO = false;
    int m_swoStartsBehindMeasure = 0;   // starts queued behind a clock measurement whose answer is due
    bool m_captureMBX = false;
    // Starts at IDLE_TICKS: the first idle tick after the program start stops polling at once.
    int m_idleTicks = IDLE_TICKS;
};
