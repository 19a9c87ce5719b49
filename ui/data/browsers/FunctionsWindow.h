// CFunctionsWindow: the "Functions" tool window: every function of the program, breakpoints set and cleared on them.
#pragma once

#include "ui/data/browsers/FunctionsDataModel.h"
#include "ui/framework/ModelViewWindow.h"

class QAction;

// Lists the program's functions with address, size, instruction count,
// class and source line, the places an inline function was expanded as its
// child rows, and a mark on each function holding an enabled breakpoint.
// Its two actions set a breakpoint on the current function or clear every
// breakpoint inside it, through the break commands, like a console line
// would. Independent of the target's state. Thread: GUI. Owner: its dock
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
    void Init() override;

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

protected:
    void ConnectSignals() override;
    void UpdateActions() override;

private:
    void InitUi();

    CFunctionsDataModel *m_model = nullptr;
    bool m_prependClassNames = false;
};
