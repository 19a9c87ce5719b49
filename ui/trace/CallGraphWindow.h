// CCallGraphWindow: the "Call Graph" tool window: functions nobody calls, their callees, stack usage and call sites.
#pragma once

#include "ui/framework/ModelViewWindow.h"
#include "ui/trace/CallGraphDataModel.h"

#include <QDateTime>
#include <QList>

#include <memory>

class QAction;
class QThread;
struct CG_GRAPH;

// Builds the static call graph when it is first shown (and again when a core
// support or RTOS plugin changes), shows it through CCallGraphDataModel and
// opens the source at a call site or a function's implementation. Expanded
// items are kept as paths of call-graph node indices, so that a rebuilt
// model (Group Callees) comes back expanded the same way. The graph is
// built on a worker thread with its progress in the status bar; the last
// one built is kept, so the same program file opened again shows it at once.
// Thread: GUI (the build's worker reads the program database only). Owner: its dock.
class CCallGraphWindow : public CModelViewWindow {
    Q_OBJECT
public:
    // Paths are cut at this many levels; searches stop there too.
    static constexpr int kMaxPathLen = 32;

    explicit CCallGraphWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CCallGraphWindow() override;

    CCallGraphDataModel *GetGraphModel() const { return m_model; }
    // A build runs on the worker, or its graph is still going into the tree.
    bool IsBuilding() const { return m_build != nullptr || m_populating; }
    QAction *actionCallGraphViewCallSite = nullptr;
    QAction *actionCallGraphViewImpl = nullptr;
    QAction *actionCallGraphGroupCallees = nullptr;
    QAction *actionCallGraphShowMaxPath = nullptr;

    // Expands and selects the named function under the first root that
    // reaches it; while a build runs, once the graph is shown.
    void ShowFunc(const QString &Name);
    // Node indices from a root down to the function; empty when no root reaches it.
    QList<U32> FindPathToFunc(const QString &Name);
    // Expands a path of node indices; the last item becomes current when Select.
    void ExpandPath(const QList<U32> &Path, bool Select);
    // The item's ancestors and itself, then the callees of largest stack usage below it.
    QList<U32> GetMaxStackPathOf(const QModelIndex &SourceIndex);
    // The model item of the view's current index; null without one.
    CCallGraphNode *GetCurrentNode();
    const QList<QList<U32>> &GetSavedPaths() const { return m_savedPaths; }

    // CWindow / CModelViewWindow
    bool IsEmpty() override;
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    void SetPreference(int VarID, int Value) override;
    void BackupState(int StateID) override;
    void RestoreState(int StateID, U32 DoNotRestoreFlags = 0) override;

public slots:
    void Init() override;
    void Clear() override;
    void Update(U32 NewPC) override;

protected slots:
    void OnActionViewCallSiteTriggered();
    void OnActionViewImplementationTriggered();
    void OnActionViewStackUsagePathTriggered();
    void OnActionGroupCalleesTriggered();
    void OnContextMenuRequested(QPoint Pos) override;
    void OnItemExpanded(QModelIndex Index) override;
    void OnItemDoubleClicked(QModelIndex Index) override;
    void OnSelectionChanged(QModelIndex Current, QModelIndex Previous) override;
    void OnPluginLoaded(QString FilePath, int Type) override;
    void OnPluginReconfigured(QString FilePath, int Type) override;
    // An open window shows the new program's graph (the kept one for the same file).
    void OnDataFileOpened(QString FilePath) override;

signals:
    // A graph was built (or taken from the last build) and is shown.
    void GraphShown();

protected:
    void ConnectSignals() override;
    void UpdateActions() override;
    void SetSortIndicator(int Col, int Ascending) override;

private:
    struct BUILD;
    // What makes a kept graph the current one: the program file as it is on
    // disk, and the core support plugin that decodes its code.
    struct GRAPH_KEY {
        QString Path;
        QDateTime Modified;
        qint64 Size = -1;
        QString PluginPath;
        U32 CoreId = 0;
        bool operator==(const GRAPH_KEY &o) const = default;
    };
    static GRAPH_KEY CurrentKey();
    void StartBuild(const GRAPH_KEY &Key);
    void CancelBuild();
    void OnBuildFinished(const std::shared_ptr<BUILD> &Build);
    // Installs the kept graph: Copy, a copy of it made on the worker, or
    // when null a copy made now.
    void ShowGraph(std::shared_ptr<CG_GRAPH> Copy = nullptr);
    void PopulateStep(U64 Generation);
    // Sorts the rows once all are in; the next event shows them
    // (ShowPopulated): the sort and the view's layout of every root are
    // each as long as a population step.
    void FinishPopulate(U64 Generation);
    // Shows the sorted rows and tells that the graph is shown.
    void ShowPopulated(U64 Generation);

    void InitUi();
    void CollectExpandedPaths(const QModelIndex &ViewIndex, int Depth);
    QList<U32> PathOf(const CCallGraphNode *Node) const;
    static void ViewLocation(const CSrcLoc &Loc);

    CCallGraphDataModel *m_model = nullptr;
    QList<QList<U32>> m_savedPaths;
    std::shared_ptr<BUILD> m_build;          // the running build; null when none
    QList<QThread *> m_threads;              // workers not yet finished and collected
    bool m_rowsJustSorted = false;           // while the content notice of a population goes out
    bool m_populating = false;               // the shown graph's roots still go into the tree
    U64 m_populateGeneration = 0;            // steps of an older population stop
    std::shared_ptr<const CG_GRAPH> m_kept;  // the last graph built, as built
    GRAPH_KEY m_keptKey;
    // Applied once the running build's graph shows.
    int m_pendingStateId = -1;
    U32 m_pendingRestoreFlags = 0;
    QString m_pendingShowFunc;
};
