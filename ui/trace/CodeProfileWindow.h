// CCodeProfileWindow: the "Code Profile" tool window: execution counts and coverage per file, function, line and instruction.
#pragma once

#include <QHash>

#include "ui/framework/ModelViewWindow.h"
#include "ui/trace/CodeProfileDataModel.h"
#include "ui/trace/CodeProfileFilterDialog.h"

#include <functional>

class CCodeProfileExportDialog;
class CCodeProfileReader;
class QAction;

// Shows the code profile tree with run count, fetch count, load and source
// and instruction coverage; polls the probe for execution counts while the
// profile is of interest (through its reader); owns the load and coverage
// filters and their commands (Profile.Exclude/Include, Coverage.Exclude/
// Include) and the exports (Profile.Export, Profile.ExportCSV).
// Thread: GUI. Owner: its dock (one instance, _GetSingleton).
class CCodeProfileWindow : public CModelViewWindow {
    Q_OBJECT
public:
    static CCodeProfileWindow *_GetSingleton(QWidget *pParent = nullptr);
    static CCodeProfileWindow *GetInstance();
    // Whether the profile is of interest to anybody (the main window answers:
    // this window open or counters shown in the code windows); the default
    // is this window being open.
    static void SetActiveQuery(const std::function<bool()> &Query);
    // Opens a source file in the source window (bound by the main window).
    static void SetFileOpener(const std::function<void(const QString &Path)> &Open);

    explicit CCodeProfileWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CCodeProfileWindow() override;

    CCodeProfileDataModel *GetProfileModel() const { return m_model; }
    CCodeProfileExportDialog *GetExportDialog();
    CCodeProfileReader *GetReader() const { return m_reader; }
    const QStringList &GetFilterHistory() const { return m_filterHistory; }
    // The current item's node; the empty node without one.
    CProfileNode &GetCurrentNode();
    void StartReadTimer();
    // The address ranges a code view shows (replacing its previous ones);
    // their counts are read with the program's code ranges.
    void SetViewerRanges(const void *Viewer, const QAddrRanges &Ranges);
    QAddrRanges GetViewerRanges(const void *Viewer) const { return m_viewerRanges.value(Viewer); }
    // Fresh counts: read 100 ms from now while a target is connected.
    void RequestData();

    // Runs the filter dialog in a mode with a preset pattern (a seam for tests: the runner).
    typedef std::function<FILTER_DIALOG_RESULT(CCodeProfileFilterDialog *Dialog)> DIALOG_RUNNER;
    static void SetDialogRunner(const DIALOG_RUNNER &Runner);

    QAction *actionCPReset = nullptr;
    QAction *actionCPShowLoad = nullptr;
    QAction *actionCPShowCoverage = nullptr;
    QAction *actionCPToggleSymbolType = nullptr;
    QAction *actionCPToggleFilters = nullptr;
    QAction *actionCPRemoveAllFilters = nullptr;
    QAction *actionCPFileOpen = nullptr;
    QAction *actionCPGroupBySrcFile = nullptr;
    QAction *actionCPSortWithFilter = nullptr;
    QAction *actionCPParentRelativeLoad = nullptr;
    QAction *actionCPShowFilters = nullptr;
    QAction *actionCPShowInSource = nullptr;
    QAction *actionCPShowInDisassembly = nullptr;
    QAction *actionCPExcludeFromLoad = nullptr;
    QAction *actionCPExcludeFromCov = nullptr;
    QAction *actionCPExport = nullptr;
    QAction *actionProfileExport = nullptr;
    QAction *actionProfileExportCSV = nullptr;
    QAction *actionProfileExclude = nullptr;
    QAction *actionProfileInclude = nullptr;
    QAction *actionCoverageExclude = nullptr;
    QAction *actionCoverageInclude = nullptr;

    // CWindow
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    QString GetEmptyWindowButtonText(DEBUG_STATES State) override;
    QString GetStatusText() override;
    bool IsEmpty() override;
    bool IsActive() override;
    bool IsFlat() override;
    void Init() override;
    void Invalidate() override;
    void SetSortIndicator(int Col, int Ascending) override;

    void OnDeviceConnectDone(int Result) override;
    void OnDeviceDisconnectDone() override;
    // Halts, runs and the statistics and trace results reach the reader, a listener of its own.

signals:
    void Initialized();

public slots:
    void ReadData(int Priority);
    void ReadData();
    void ClearData();
    void ClearDataWithNotification();
    void Clear() override;
    void RemoveAllFilters();
    void SetFont(int FontID, QFont &Font) override;
    void SetPreference(int VarID, int Value) override;

protected slots:
    void OnFocusChanged(bool HasFocus) override;
    void OnVisibilityChanged(bool Visible) override;
    void OnContextMenuRequested(QPoint Pos) override;
    void OnSortIndicatorChanged(int Col, Qt::SortOrder Order) override;
    void OnItemClicked(QModelIndex Index) override;
    void OnItemDoubleClicked(QModelIndex Index) override;
    void OnItemAboutToExpand(QModelIndex Index) override;
    void OnEmptyWindowButtonClicked() override;
    void OnPluginLoaded(QString FilePath, int Type) override;
    void OnPluginReconfigured(QString FilePath, int Type) override;
    void OnDataFileOpened(QString FilePath) override;
    void OnActionResetTriggered();
    void OnActionToggleSymbolTypeTriggered() {}
    void OnActionToggleFiltersTriggered();
    void OnActionShowFiltersTriggered();
    void OnActionRemoveAllFiltersTriggered();
    void OnActionFileOpenTriggered();
    void OnActionGroupBySrcFileTriggered();
    void OnActionSortWithFilterTriggered();
    void OnActionParentRelativeLoadTriggered();
    void OnActionExportDialogTriggered();
    void OnActionShowProfileInSrcTriggered();
    void OnActionShowProfileInDATriggered();
    void OnActionExcludeFromLoadTriggered();
    void OnActionExcludeFromCovTriggered();
    void OnActionProfileExcludeTriggered();
    void OnActionProfileIncludeTriggered();
    void OnActionCoverageExcludeTriggered();
    void OnActionCoverageIncludeTriggered();
    void OnActionExcludeDialogTriggered();
    void OnActionIncludeDialogTriggered();
    void OnActionExportTriggered();
    void OnActionExportCSVTriggered();

protected:
    void ConnectSignals() override;
    void UpdateActions() override;
    // What SetPreference put off in a batch of settings.
    void OnSettingsApplied() override;

private:
    void InitUi();
    void OnFilterCommand(int ActionID, bool Coverage, bool Include);
    void RunFilterDialog(int Mode);
    void SetModelOption(int Option, bool On);
    void ToggleExclusion(QAction *pAction, bool Coverage);
    void ResortView();

    CCodeProfileDataModel *m_model = nullptr;
    CCodeProfileReader *m_reader = nullptr;
    QHash<const void *, QAddrRanges> m_viewerRanges;
    CCodeProfileExportDialog *m_exportDialog = nullptr;
    QStringList m_filterHistory;
    bool m_preferencesDue = false;   // SetPreference's refresh, put off (OnSettingsApplied)
};
