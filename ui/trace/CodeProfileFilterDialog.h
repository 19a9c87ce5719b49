// CCodeProfileFilterDialog: asks for a filter pattern of the code profile, or shows the filters and excluded items.
#pragma once

#include "device/DeviceEventListener.h"
#include "ui/framework/Dialog.h"
#include "ui/trace/ProfileNode.h"

class CTreeView;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

enum CP_FILTER_DIALOG_MODES : int {
    CP_FILTER_DIALOG_INCLUDE = 0,
    CP_FILTER_DIALOG_EXCLUDE = 1,
    CP_FILTER_DIALOG_SHOW = 2,
};

struct FILTER_DIALOG_RESULT {
    QString pattern;
    bool coverage = false;
    bool load = false;
    bool include = false;
    bool accepted = false;
};

// Two faces: in the include and exclude modes a pattern and whether it
// applies to load, coverage or both; in the show mode the filter commands
// run so far and two trees of the items excluded from coverage and from
// load. Created for each use by the code profile window.
// Thread: GUI. Owner: the window that runs it.
class CCodeProfileFilterDialog : public CDialog, public CDeviceEventListener {
    Q_OBJECT
public:
    explicit CCodeProfileFilterDialog(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CCodeProfileFilterDialog() override;

    int Mode = CP_FILTER_DIALOG_INCLUDE;

    void SetMode();
    // The answer (CDialog::GetResult is the dialog's own result code).
    FILTER_DIALOG_RESULT GetFilterResult() const;
    void SetPattern(const QString &Pattern);
    void SetCommandHistory(const QStringList &Lines);
    void SetLoadFilterTree(const CProfileNode &Node);
    void SetCovFilterTree(const CProfileNode &Node);
    static void InitTreeView(CTreeView *pView);
    static CProfileNode CreateNoFiltersNode();

    QPlainTextEdit *GetHistoryBox() const { return m_history; }
    CTreeView *GetCovTree() const { return m_covTree; }
    CTreeView *GetLoadTree() const { return m_loadTree; }
    QDialogButtonBox *GetButtonBox() const { return m_buttons; }

public slots:
    void accept() override;
    void ExpandAll();
    void CollapseAll();
    bool ValidateInput();
    void OnContextMenuRequested(QWidget *pParent);

protected:
    void showEvent(QShowEvent *pEvent) override;
    void contextMenuEvent(QContextMenuEvent *pEvent) override;

private:
    void InitUi();
    void SetFilterTree(CTreeView *pView, const CProfileNode &Node);

    QStackedWidget *m_stack = nullptr;
    QPlainTextEdit *m_history = nullptr;
    CTreeView *m_covTree = nullptr;
    CTreeView *m_loadTree = nullptr;
    QGroupBox *m_group = nullptr;
    QLineEdit *m_edit = nullptr;
    QCheckBox *m_load = nullptr;
    QCheckBox *m_coverage = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
