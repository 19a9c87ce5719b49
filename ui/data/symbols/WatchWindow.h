// CWatchWindow: the "Watched Data" tool window: expressions re-evaluated after each halt, and read live while the target runs.
#pragma once

#include "expression/Expression.h"
#include "ui/data/symbols/SymbolsWindow.h"

#include <QList>
#include <QMap>

#include <functional>

class QTimer;

// A list of C expressions the developer watches, each an expandable row.
// They are evaluated again after every halt in the scope of the call frame
// selected in the call stack. While the probe can read memory with the
// target running, each row may carry a refresh rate (1, 2 or 5 Hz) and is
// then read at that rate, except while the mouse rests on a row. The list is
// kept per project and program (view state backups) and in the project user
// file. Thread: GUI. Owner: its dock frame (one instance).
class CWatchWindow : public CSymbolsWindow {
    Q_OBJECT
public:
    static CWatchWindow *_GetSingleton(QWidget *pParent = nullptr);
    explicit CWatchWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CWatchWindow() override;

    QAction *actionEditRefreshRate = nullptr;

    QStringList GetExpressionTexts() const;
    QSymbolList EvaluateExpressions();
    void UpdateWatchedData();
    void SetScopeFromCallFrame();
    void SetLiveUpdateAvailable(bool Available);
    void UpdateLiveState();
    bool IsLiveUpdating();
    bool IsLiveTimerActive() const;
    int GetLiveTimerInterval() const;
    // The row whose full expression is Text (case-sensitive); invalid when none.
    QModelIndex FindItemByExpression(const QString &Text);
    // The "Re&fresh Rate" submenu for the current item (null without one).
    QMenu *AddRefreshRateMenu(QMenu *pMenu);

    // Device events.
    void OnDeviceConnectDone(int ConnectMode) override;
    void OnDeviceResumeDone(int ResumeMode) override;
    void OnDeviceWriteAccess() override;
    void OnDeviceConfigParamChanged(int Param, int Value) override;

public slots:
    void Clear() override;
    void Update(U32 NewPC) override;
    void BackupState(int StateID) override;
    void RestoreState(int StateID, U32 DoNotRestoreFlags = 0) override;
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    bool IsEmpty() override;
    void RenameItem(QModelIndex Index, QString Name) override;
    void AddSymbol(CSymbol Symbol) override;
    bool AddSymbol(QString Name) override;
    void AddSymbols(QSymbolList Symbols) override;
    void AddSymbols(QStringList Names) override;
    void RemoveSymbol(QString Name, bool KeepSymbolAttribs = false) override;
    QString GetUserConfigStr() override;
    void SetUserConfigStr(QString ConfigStr) override;

protected slots:
    void OnContentChanged() override;
    void OnContextMenuRequested(QPoint Pos) override;
    void OnItemRefreshRateChanged(QModelIndex Index, int FreqHz) override;
    void OnItemExpanded(QModelIndex Index) override;
    void OnItemCollapsed(QModelIndex Index) override;
    void OnUpdateTimerTimeout() override;
    void OnCallFrameEvaluated(int CallStackPos) override;
    void OnLiveUpdateTimerTimeout();
    void OnActionAddTriggered() override;
    void OnItemClicked(QModelIndex Index) override;
    void OnActionSetItemRefreshRateTriggered();
    void OnRefreshRateMenuActionTriggered(QAction *pAction);

protected:
    void ConnectSignals() override;
    void UpdateActions() override;
    void SetupStandardAction(int ActionID, QAction *pAction) override;

private:
    void InitUi();
    // The evaluated symbol of one expression: the result as a root named by
    // the text, or a placeholder row without value.
    CSymbol EvaluateOne(CExpression &Expression, int Row);
    void ArmLiveTimer();
    bool IsWatched(const QString &Text) const;
    // Runs Swap, which evaluates the rows again and may replace them, with
    // the user's current row kept: a context menu open on it goes on
    // offering and acting on that row. ClearFirst: the view lets go of the
    // current item before Swap.
    void KeepingCurrentItem(const std::function<void()> &Swap, bool ClearFirst);

    bool m_keepingCurrent = false;
    bool m_live = false;
    QTimer *m_liveTimer = nullptr;
    QList<CExpression> m_watchList;
    QMap<int, QStringList> m_backups;
};
