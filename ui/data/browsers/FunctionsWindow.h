// CFunctionsWindow: the "Functions" tool window: every function of the program, breakpoints set and cleared on them.
#pragma once

#include "ui/data/browsers/FunctionsDataModel.h"
#include "ui/framework/ModelViewWindow.h"

#include <QList>

#include <memory>

class QAction;
class QThread;

// Lists the program's functions with address, size, instruction count,
// class and source line, the places an inline function was expanded as its
// child rows, and a mark on each function holding an enabled breakpoint.
// Its two actions set a breakpoint on the current function or clear every
// breakpoint inside it, through the break commands, like a console line
// would. Independent of the target's state. Thread: GUI; the rows of an
// opened program are read on a worker thread (StartBuild). Owner: its dock
// frame (the main window creates the one instance).
class CFunctionsWindow : public CModelViewWindow {
    Q_OBJECT
public:
    static CFunctionsWindow *_GetSingleton(QWidget *pParent = nullptr);
    explicit CFunctionsWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CFunctionsWindow() override;

    CFunctionsDataModel *GetFunctionsModel() const { return m_model; }
    // The current row as a record; null without one.
    const FUNC_ITEM *GetCurrentItem();

    QAction *actionFuncSetBP = nullptr;
    QAction *actionFuncClearAllBP = nullptr;

    bool IsFlat() override;
    // Builds the list now, on the GUI thread; a build running on a worker is dropped.
    void Init() override;
    // Reads the list on a worker thread and takes it in when it arrives, over
    // a few events (the rows, their layout, the state, each column's width)
    // so that none holds the GUI long; the current rows stay until then. A
    // newer build, Init or the window's end drops the running one, rows read
    // from a program replaced meanwhile are never shown, and the taking in
    // ends when its rows are cleared or replaced.
    void StartBuild();
    // A build's rows are read or being taken in.
    bool IsBuilding() const { return m_build != nullptr; }
    // While a build reads, the sort order is restored at once and the rest
    // once the rows are in; while its rows are taken in, the taking in ends
    // first, as if it had been one event.
    void RestoreState(int StateID, U32 DoNotRestoreFlags = 0) override;
    // The state of the rows being taken in once they are all in.
    void BackupState(int StateID) override;
    void SetSortIndicator(int Col, int Ascending) override;

    void OnDeviceDisconnectDone() override;
    void OnDeviceBPStateChanged() override;

signals:
    void Initialized();

public slots:
    void SetPreference(int VarID, int Value) override;
    void SetSrcLanguage(int Lang) override;
    void OnActionViewSourceTriggered();
    void OnActionSetBpTriggered();
    void OnActionClearAllBpTriggered();

protected slots:
    void OnItemClicked(QModelIndex Index) override;
    void OnItemDoubleClicked(QModelIndex Index) override;
    void OnContextMenuRequested(QPoint Pos) override;
    void OnPluginLoaded(QString FilePath, int Type) override;
    void OnPluginReconfigured(QString FilePath, int Type) override;
    void OnDataFileOpened(QString FilePath) override;
    void OnFocusChanged(bool HasFocus) override;
    void OnVisibilityChanged(bool Visible) override;

protected:
    void ConnectSignals() override;
    void UpdateActions() override;

private:
    struct BUILD;

    void InitUi();
    void ShowProgramLanguage();
    void CancelBuild();
    void OnBuildFinished(const std::shared_ptr<BUILD> &Build);
    // Runs the build's next step of taking its rows in, and posts the one
    // after it to the event loop; ends the build after the last.
    void ContinueTakingIn(const std::shared_ptr<BUILD> &Build);
    // One step of taking the rows in; false once there is none left.
    bool TakeInStep(BUILD &Build);
    // Runs what is left of a taking in under way at once.
    void FinishTakingIn();
    // Takes the rows in at once when they are read, even before the first step.
    void TakeInNow();
    void EndTakingIn();
    void FinishInit();

    CFunctionsDataModel *m_model = nullptr;
    bool m_prependClassNames = false;
    bool m_rowsJustSorted = false;    // while the notice of rows that a reset just sorted runs
    bool m_initOnWorker = false;      // while a showing's Init is left to the running build
    bool m_resizeOnRows = false;      // the columns fit the rows when they arrive
    std::shared_ptr<BUILD> m_build;   // the build whose rows are awaited; null: none
    QList<QThread *> m_threads;       // worker threads not yet finished and collected
    // What a RestoreState during a build left for the rows; StateID -1: nothing.
    int m_pendingStateId = -1;
    U32 m_pendingRestoreFlags = 0;
};
