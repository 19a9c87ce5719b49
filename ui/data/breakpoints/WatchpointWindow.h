// CWatchpointWindow: the "Breakpoints on Data" tool window, its dialog runs and the data breakpoint jobs.
#pragma once

#include "ui/data/breakpoints/WatchpointsDataModel.h"
#include "ui/framework/ModelViewWindow.h"

#include <QList>
#include <QStringList>

class CDevice;
class QAction;

// A table of the data breakpoints that the device holds, rebuilt from the
// device's list after every data breakpoint job; the window never edits a
// row. Every change runs a data breakpoint command (Break.SetOnData and its
// family), whose handler posts the job through the operations below. The
// window carries its rows over a new connection and a reload of the same
// program, and prints a console line for each record the probe refused.
// One window per program. Thread: GUI. Owner: its dock frame (the main
// window creates it).
class CWatchpointWindow : public CModelViewWindow {
    Q_OBJECT
public:
    // The window; created on first use with the parent (later calls ignore it).
    static CWatchpointWindow *_GetSingleton(QWidget *pParent = nullptr);
    // The window when it exists, else null (never creates it).
    static CWatchpointWindow *Existing();
    explicit CWatchpointWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CWatchpointWindow() override;

    // Runs the data breakpoint dialog. Expr (a symbol or expression) presets
    // expression mode when it has an address, else Addr (-1: none) presets
    // manual mode. Edit mode keeps the location fixed and presets every other
    // field from the record being edited: Row when given, else the first row at
    // the location. On OK it runs Break.SetOnData, or in edit mode
    // Break.ClearOnData with the edited record's own arguments and then
    // Break.SetOnData.
    static void OpenWatchpointDialog(QWidget *pParent, const QString &Expr, I64 Addr, bool Edit,
                                     const WP *Row = nullptr);
    // One set or clear job with the records (at most DEVICE_NUM_WPS); 0 when
    // posted, -1 for an empty or too long list or no device.
    static int SetWatchpointsAsync(QList<WP> List);
    static int ClearWatchpointsAsync(QList<WP> List);
    // The rows that a command's arguments name (copies, in row order); empty
    // when the arguments do not parse. Form: a WP_ARGS_FORMS value.
    static QList<WP> FindWatchpoints(const QStringList &Args, int Form = 0);
    // The console line of a refused record; empty when its code has no text.
    static QString GetErrorLine(const WP &wp);

    CWatchpointsDataModel *GetWatchpointsModel() const { return m_model; }
    WP GetCurrentWatchpoint() const;
    // Reads the device's list into the rows and reports the refused records.
    void Refresh();

    QAction *actionWpClear = nullptr;
    QAction *actionWpEnable = nullptr;
    QAction *actionWpDisable = nullptr;
    QAction *actionWpEdit = nullptr;
    QAction *actionWpOpenDialog = nullptr;
    QAction *actionWpClearAll = nullptr;

    // Framework overrides.
    bool IsEmpty() override { return false; }
    bool IsFlat() override { return true; }
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    void BackupState(int StateID) override;
    void RestoreState(int StateID, U32 DoNotRestoreFlags = 0) override;

    // Device events.
    void OnDeviceConnectDone(int ConnectMode) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceSetWPsDone(U32 Count, const WP *Wps) override;
    void OnDeviceSetWPsFailed(U32 Count, const WP *Wps) override;
    void OnDeviceClearWPsDone(U32 Count, const WP *Wps) override;
    void OnDeviceClearAllWPsDone() override;

public slots:
    void Update(U32) override {}
    void Clear() override;
    void OnActionWpTriggered(int ActionID);
    void OnActionWpClearTriggered();
    void OnActionWpEnableTriggered();
    void OnActionWpDisableTriggered();
    void OnActionWpEditTriggered();
    void OnActionWpOpenDialogTriggered();
    void OnActionWpClearAllTriggered();

protected slots:
    void OnItemClicked(QModelIndex Index) override;
    void OnItemDoubleClicked(QModelIndex Index) override;
    void OnContextMenuRequested(QPoint Pos) override;
    void OnHeaderContextMenuRequested(QPoint Pos) override;
    void OnDragDrop(QDropEvent *pEvent) override;
    void OnActionAddTriggered() override;
    void OnDataFileOpened(QString FilePath) override;
    void OnDataFileDownloaded(QString FilePath) override;

protected:
    void ConnectSignals() override;
    void SetupStandardAction(int ActionID, QAction *pAction) override;
    void UpdateActions() override;

private:
    void InitUi();
    static CDevice *Device();
    void ReportErrors(const QList<WP> &List);

    CWatchpointsDataModel *m_model = nullptr;
    QList<WP> m_saved;
    // The row last clicked, as a plain number: after a refresh it names the
    // record now at that row, or none when the list became shorter.
    int m_currentRow = -1;
    bool m_reapplyAfterDownload = false;
    QString m_lastPath;
};
