// CInstTraceExportDialog: "Export Instruction Trace Data", the file of the trace's CSV export and the export itself.
#pragma once

#include "ui/framework/Dialog.h"
#include "ui/trace/InstrTraceWindow.h"

class QLineEdit;
class QTimer;
class QToolButton;
class QDialogButtonBox;

// Asks for the CSV file (OK only while the path can be written) and writes
// the blocks the trace window handed over. The command Trace.ExportCSV uses
// Export without showing the dialog. The export runs in the GUI thread with
// a wait cursor and a progress display, letting other events run between
// blocks; the file appears whole or not at all.
// Thread: GUI. Owner: the trace window, for one export.
class CInstTraceExportDialog : public CDialog {
    Q_OBJECT
public:
    explicit CInstTraceExportDialog(QWidget *pParent);
    ~CInstTraceExportDialog() override;

    void SetBlocks(const QList<CFuncBlock> &Blocks) { m_blocks = Blocks; }
    // 0 when written; -1 with the reason printed and kept in GetLastError.
    int Export(const QString &FilePath);
    QString GetLastError() const { return m_lastError; }

    QString GetDefaultDirectory() const;
    static QString GetDefaultFileName();
    QString GetDefaultFilePath() const;
    QLineEdit *GetFileEdit() const { return m_edit; }
    QDialogButtonBox *GetButtonBox() const { return m_buttons; }
    void Validate();

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void OnValidateTimerTimeout();
    void OnButtonSelectFileClicked();

private:
    int WriteCSV(const QString &FilePath);
    int Fail(const QString &Text);
    void RestoreState();
    void SaveState();

    QLineEdit *m_edit = nullptr;
    QToolButton *m_select = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QTimer *m_validateTimer = nullptr;
    QString m_defaultDir;
    QString m_lastError;
    QList<CFuncBlock> m_blocks;
};
