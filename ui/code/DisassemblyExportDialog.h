// CDisassemblyExportDialog: the "Export Disassembly Data" dialog: what to export, where, and the export.
#pragma once

#include "foundation/AddrRange.h"
#include "ui/framework/Dialog.h"

#include <QTimer>

class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

// Modal dialog of the disassembly window's export action: all program
// functions, one function or an address range, written as CSV
// (DisassemblyCsv) to the chosen file. OK is enabled while the input is
// valid (checked every 100 ms while shown). The directory of the last
// accepted export is kept in the settings store. Thread: GUI. Owner: the
// caller, which creates it for one export and deletes it afterwards.
class CDisassemblyExportDialog : public CDialog {
    Q_OBJECT
public:
    enum EXPORT_ENTITY { ENTITY_ALL_FUNCTIONS = 0, ENTITY_FUNCTION = 1, ENTITY_ADDR_RANGE = 2 };

    explicit CDisassemblyExportDialog(QWidget *pParent = nullptr);
    ~CDisassemblyExportDialog() override;

    void SetAddrRange(U32 Start, U32 End);
    // Makes the function the current entry when the list holds exactly that name.
    void SelectFunction(const QString &Name);
    int GetEntity() const;
    // {start, end - start}, {start, 0} for end <= start, {0, 0} when either does not parse.
    CAddrRange GetAddrRange() const;
    QAddrRanges GetExportRanges() const;
    static CAddrRange GetFuncAddrRange(const QString &FuncName);
    static QString GetDefaultFileName();
    QString GetDefaultDirectory() const;
    QString GetDefaultFilePath() const;
    bool ValidateInput();
    // Fills the analysis cache for the ranges and writes the file; the lines written, -1 when nothing was.
    I64 Export();
    I64 WriteCsvFile(const QAddrRanges &Ranges);

    QRadioButton *radioButtonAllFunctions = nullptr;
    QRadioButton *radioButtonFunction = nullptr;
    QRadioButton *radioButtonAddrRange = nullptr;
    QGroupBox *groupBoxSetting = nullptr;
    QFrame *frameComboBox = nullptr;
    QComboBox *comboBoxFunction = nullptr;
    QFrame *frameEditBoxes = nullptr;
    QLineEdit *editBoxStartAddr = nullptr;
    QLineEdit *editBoxEndAddr = nullptr;
    QLineEdit *editBoxFile = nullptr;
    QToolButton *buttonSelectFile = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    void accept() override;

protected slots:
    void OnExportEntityChanged();
    void OnButtonSelectFileClicked();
    void OnValidateTimerTimeout();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void InitUi();
    void InitFunctionList();
    void RestoreState();
    void SaveState();

    QString m_defaultDirectory;
    QTimer m_validateTimer;
};
