// CCodeProfileExportDialog: "Create Code Profile Report": scope, format and file of a code profile export, and the export.
#pragma once

#include "ui/framework/Dialog.h"
#include "ui/trace/CodeProfileExportDataModel.h"
#include "ui/trace/CodeProfileReport.h"

class CTreeView;
class QFrame;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QDialogButtonBox;
class QTimer;
class QToolButton;

// Chooses what to export (the whole application, selected modules or
// selected functions, marked in a checkable copy of the profile tree), the
// form (the text report or CSV by function, line or instruction) and the
// file. The code profile window keeps one dialog: its Export action shows
// it, and the export commands use it unshown with its last choices. A file
// is written whole or not at all.
// Thread: GUI. Owner: the code profile window.
class CCodeProfileExportDialog : public CDialog {
    Q_OBJECT
public:
    enum EXPORT_SCOPE { SCOPE_APPLICATION = 0, SCOPE_FUNCTIONS = 1, SCOPE_MODULES = 2 };

    explicit CCodeProfileExportDialog(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CCodeProfileExportDialog() override;

    CCodeProfileExportDataModel *GetSelectionModel() const { return m_model; }
    int GetExportScope() const;
    int GetCsvVariant() const;
    bool IsInScope(CProfileNode &Node) const;
    QString GetDefaultFilePath() const;
    QString GetDefaultFileName() const;
    QString GetLastError() const { return m_lastError; }
    CTreeView *GetTreeView() const { return m_tree; }

public slots:
    void accept() override;
    void ExpandAll();
    void CollapseAll();
    void SelectAll();
    void UnselectAll();
    // 0 when written; -1 with the reason in GetLastError and the console.
    int ExportText(QString FilePath);
    int ExportCSV(QString FilePath, int Variant = -1);

protected:
    void showEvent(QShowEvent *pEvent) override;
    void hideEvent(QHideEvent *pEvent) override;
    void contextMenuEvent(QContextMenuEvent *pEvent) override;

private slots:
    void OnExportScopeChanged();
    void OnOutputFormatChanged();
    void OnButtonSelectFileClicked();
    void ValidateInput();

private:
    void InitUi();
    void InitTreeView();
    void ConnectSignals();
    void RestoreState();
    void SaveState();
    void ShowTree(bool Show);
    void RefreshTree();
    int Write(const QString &FilePath, const QByteArray &Data);
    int Fail(const QString &Text);

    CCodeProfileExportDataModel *m_model = nullptr;
    QString m_defaultDir;
    QString m_lastError;
    QTimer *m_validateTimer = nullptr;

    QRadioButton *m_scopeApp = nullptr;
    QRadioButton *m_scopeFuncs = nullptr;
    QRadioButton *m_scopeFiles = nullptr;
    QFrame *m_treeFrame = nullptr;
    CTreeView *m_tree = nullptr;
    QRadioButton *m_formatText = nullptr;
    QRadioButton *m_formatCsv = nullptr;
    QGroupBox *m_csvGroup = nullptr;
    QRadioButton *m_csvFuncs = nullptr;
    QRadioButton *m_csvLines = nullptr;
    QRadioButton *m_csvInsts = nullptr;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_select = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
