// CBreakpointDialog: the "Breakpoint Properties" dialog that edits one code breakpoint record.
#pragma once

#include "ui/data/breakpoints/Breakpoint.h"
#include "ui/framework/Dialog.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;

// Turns a CBreakpoint into fields (enabled, permitted type, skip count, task
// filter, condition with its trigger mode, extra actions) and the fields
// back into a record; it changes no breakpoint itself. Accepting stores the
// inputs under "AppData/BreakpointDialog". Thread: GUI. Owner: its creator
// (the breakpoint window), for one edit.
class CBreakpointDialog : public CDialog {
    Q_OBJECT
public:
    explicit CBreakpointDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CBreakpointDialog() override;

    void SetBreakpoint(const CBreakpoint &bp);
    CBreakpoint GetBreakpoint() const;

    // Form objects, named as in the form "BreakpointDialog".
    QGroupBox *groupBox = nullptr;
    QLabel *labelLocationStatic = nullptr;
    QLabel *labelLocation = nullptr;
    QGroupBox *groupBoxState = nullptr;
    QCheckBox *checkBoxEnabled = nullptr;
    QGroupBox *groupBoxType = nullptr;
    QComboBox *comboBoxType = nullptr;
    QGroupBox *groupBoxSkipCount = nullptr;
    QLineEdit *lineEditSkipCount = nullptr;
    QGroupBox *groupBoxTaskFilter = nullptr;
    QComboBox *comboBoxTaskFilter = nullptr;
    QGroupBox *groupBoxExpression = nullptr;
    QComboBox *comboBoxExpression = nullptr;
    QRadioButton *radioButtonTriggerWhenTrue = nullptr;
    QRadioButton *radioButtonTriggerWhenChanged = nullptr;
    QGroupBox *groupBoxExtraActions = nullptr;
    QFrame *frameMessageBox_2 = nullptr;
    QLabel *labelMsgBox = nullptr;
    QLineEdit *lineEditMsgBoxText = nullptr;
    QFrame *frameConsoleText = nullptr;
    QLabel *labelConsoleMsg = nullptr;
    QLineEdit *lineEditConsoleText = nullptr;
    QFrame *frameMessageBox = nullptr;
    QLabel *labelScriptCallback = nullptr;
    QLineEdit *lineEditScriptCallback = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    void accept() override;

protected slots:
    void OnCheckBoxExtraActionsStateChanged();
    void OnCheckBoxEnabledStateChanged();
    void OnSizeUpdateTimerTimeout();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetupUi();
    void FillTaskFilterList();
    void FillTypeList();
    void ShowExtraActions(bool on);
    void SaveSettings();

    QTimer *m_sizeTimer = nullptr;
    CBreakpoint m_bp;
};
