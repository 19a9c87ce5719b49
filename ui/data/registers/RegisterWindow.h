// CRegisterWindow: the tool window "Registers", the tree of CPU and peripheral registers of the connected core.
#pragma once

#include "ui/data/registers/RegistersDataModel.h"
#include "ui/framework/ModelViewWindow.h"

#include <QStringList>

class CPopupMenu;
class CRegister;

// The caption of the call frame selected in the call stack: its function's
// name, else its PC in eight hexadecimal digits; empty while the target is
// not halted, for the top frame when hideTopFrame is set, and for a frame
// without a valid PC.
QString GetSelectedFrameCaption(bool hideTopFrame);

// The register window and the program's authority on registers: which
// description files belong to a core, which names and probe register indexes
// a register has, what value it holds, and its tool tip for other windows.
// It loads the project's description files into its model, reads the values
// of the rows shown whenever the target halts, steps or is reset, follows
// the call frame (and RTOS task) selected elsewhere, and hands edits to the
// model, which checks and writes them.
// Thread: GUI. Owner: its dock (one instance in the process, _GetSingleton).
class CRegisterWindow : public CModelViewWindow {
    Q_OBJECT
public:
    // The one register window: the existing one, or a new one with that parent.
    static CRegisterWindow *_GetSingleton(QWidget *pParent = nullptr);
    // The existing one; null when none exists (nothing is created).
    static CRegisterWindow *GetInstance();

    explicit CRegisterWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CRegisterWindow() override;

    CRegistersDataModel *GetRegModel() const { return m_model; }
    // The entries of the context menu for the current item (none: the
    // window's formats only), in the menu given.
    void FillContextMenu(CPopupMenu *pMenu);
    // Tests: a click on the row of a data-model index, as the view reports it.
    void ClickItemForTest(const QModelIndex &Index) { OnItemClicked(Index); }
    // The RTOS task selection (-1: the current CPU context); the main window installs it.
    void SetTaskSelection(const std::function<I64()> &Selection);
    bool HasTaskSelection() const { return m_model && m_model->HasTaskSelection(); }

    // Device events.
    void OnDeviceConnectDone(int ConnectMode) override;
    void OnDeviceDisconnectDone() override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceReadMemDone(U32 Addr, U32 Len, const U8 *paData, const U8 *paStatus) override;
    void OnDeviceReadRegDone(U32 VexloRegIdx, U64 RegValue) override;
    void OnDeviceReadRegFailed(U32 VexloRegIdx) override;
    void OnDeviceReadCPRegDone(const char *sReg, U64 Value) override;
    void OnDeviceReadCPRegFailed(const char *sReg) override;
    void OnDeviceReadRegsDone(U32 Cnt, const U32 *paVexloRegIdxs, const U64 *paRegVals, const U8 *paRegStatus) override;
    void OnDeviceReadLocDone(const ELF_SYM_LOC &Loc, U32 Len, const U8 *paData) override;
    void OnDeviceCPUModeChanged(U32 NewMode) override;

public slots:
    void Init() override;
    void Clear() override;
    void Invalidate() override;
    void UpdateWindowTitle();
    void UpdateActions(bool IsFieldSelected);
    // Appends what the project's list should become; true when it differs
    // from the project's list (by length or by a file name).
    bool UpdateSVDFiles(QStringList &UpdatedSvdFiles);
    bool ShowRegisterTooltip(QString RegName, int DelayMS);
    QStringList GetSvdFiles();
    QStringList GetCoreRegNames();
    QString GetDefaultCpuSvdFile();
    QString GetRegNameAlias(QString RegName);
    QString GetCpuSVDFileForCore(int VexloCoreID);
    QString GetPeriphSVDFileForCore(int VexloCoreID);
    QStringList GetRegNames(int RegIdx, bool IsVexloRegIdx);
    int GetVexloRegIdx(QString RegName);
    int MapToLogicRegIdx(QString RegName);
    CRegister *GetCPReg(QString RegName);
    U64 GetValue(QModelIndex Index, bool &IsValid);
    U64 GetRegValue(int VexloRegIdx, bool &IsValid);
    void SetRegValues(U32 Cnt, U32 *paVexloRegIdxs, U64 *paRegVals, U8 *paStatus, bool CurrRegs);
    bool HasCpuSvdFile(QString FileName);
    bool HasCpuSvdFile();
    bool HasPeripheralSvdFile(QString FileName);
    bool HasPeripheralSvdFile();
    bool IsCurrentFrameSelected();
    bool IsCurrentTaskSelected();
    bool IsEmpty() override;
    QModelIndex GetModelIndex(QString Name, Qt::CaseSensitivity Case) override;
    QModelIndex GetModelIndex(QString Name);
    // The window's format for registers; only fields change while a field is current.
    void SetDisplayFormat(int DisplayFormat) override;

protected slots:
    void OnUpdateTimerTimeout() override;
    void OnDisplayFormatChanged(int Base) override;
    void OnItemExpanded(QModelIndex Index) override;
    void OnItemClicked(QModelIndex Index) override;
    void OnContextMenuRequested(QPoint Pos) override;
    void OnCallFrameEvaluated(int CallStackIdx) override;
    void OnCallStackUnwinded() override;
    void OnActionRefreshItemTriggered() override;
    void OnActionRefreshAllTriggered() override;

protected:
    // The base's form, beside the one that knows whether a field is current.
    using CModelViewWindow::UpdateActions;

private:
    // Visible, enabled, active and not empty: values may be taken.
    bool TakesValues();
    bool IsFieldCurrent();
    // The device's CPU mode, asked while the target is halted.
    void RefreshCpuMode();
    // A description file name of the core support plugin turned into a path
    // ("$(InstallDir)" for the installation folder); empty when none.
    QString ResolvePluginFile(const QString &name, bool besidePlugin);

    CRegistersDataModel *m_model = nullptr;
};
