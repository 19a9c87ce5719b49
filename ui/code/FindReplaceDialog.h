// CFindReplaceDialog: the find dialog of the source documents: Find Next and Prev over three scopes, Find All, options and history.
#pragma once

#include "ui/code/TextSearch.h"
#include "ui/framework/Dialog.h"

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTextCursor>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QTextDocument;

// The one non-modal find dialog. It searches the find-what text in the
// current document, all documents open in the source window or all source
// files of the program. Find Next and Prev (also F3 and Shift+F3 of the
// source window while the dialog is closed) select the next match through
// MatchFound; Find All lists every matching line in the find results window,
// searching in a worker thread with progress in the status bar. Options,
// scope and the searched texts persist in the settings store.
// Thread: GUI (Find All's search: its own threads). Owner: the main window
// (its parent) through _GetSingleton; tests may make their own.
class CFindReplaceDialog : public CDialog {
    Q_OBJECT
public:
    // Scopes: the look-in box's items in this order; the index persists.
    enum LOOK_IN : int { LOOK_IN_CURRENT_DOCUMENT = 0, LOOK_IN_OPEN_DOCUMENTS = 1, LOOK_IN_PROJECT = 2 };

    static CFindReplaceDialog *_GetSingleton();
    static CFindReplaceDialog *GetInstance();
    explicit CFindReplaceDialog(QWidget *pParent = nullptr);
    ~CFindReplaceDialog() override;

    // The text of a document: the source window's (unsaved edits included)
    // when it has the file open, else the file's; empty when missing.
    static QString GetDocumentText(const QString &FilePath);

    void SetCurrentDocument(const QString &FilePath) { m_currentDocs = QStringList{FilePath}; }
    void SetOpenDocuments(const QStringList &Paths) { m_openDocs = Paths; }
    void SetProjectFiles(const QStringList &Paths) { m_projectFiles = Paths; }
    void SetLookIn(int Index);
    int GetLookIn() const { return m_lookIn; }
    void SetFindWhatText(const QString &Text) { m_findWhat = Text; }
    QString GetFindWhatText() const { return m_findWhat; }
    void SetOptions(const FIND_OPTIONS &Options) { m_options = Options; }
    FIND_OPTIONS GetOptions() const { return m_options; }
    void SetShowFilePaths(bool Show) { m_showFilePaths = Show; }
    bool GetShowFilePaths() const { return m_showFilePaths; }
    void SetBackward(bool Backward) { m_backward = Backward; }
    bool IsBackward() const { return m_backward; }
    QStringList GetSearchedTexts() const { return m_searchedTexts; }
    QStringList GetHistory() const;
    // The current scope's list: by the look-in index; empty for any other.
    QStringList GetDocumentList() const;
    // "Find all 'foo', Match Case, Show filepaths, Current Project".
    QString GetFindAllSummary() const;

    // Copies the members into the controls.
    void UpdateControls();
    // Find Next or Prev (by the backward member) from the text position
    // {column, line} (0-based) of the file; a non-empty Text becomes the
    // find-what text. True when a match was found (and MatchFound emitted).
    bool FindMatch(const QString &Text, const QString &FilePath, QPoint Pos);
    // Find All into the find results window; the search runs on in a worker
    // thread. A second Find All cancels the first.
    void FindAll();
    bool IsFindAllRunning() const { return m_job != nullptr; }
    // Runs events until a running Find All has finished (tests, shut-down).
    void WaitForFindAll();

    QComboBox *GetFindWhatBox() const { return m_comboFindWhat; }
    QComboBox *GetLookInBox() const { return m_comboLookIn; }

signals:
    // Row 1-based, Col 0-based.
    void MatchFound(QString Path, int Row, int Col, int Len);
    // A Find All listed its results (or was cancelled).
    void FindAllFinished(int Count);

public slots:
    void OnButtonCloseClicked();
    void OnButtonFindNextClicked();
    void OnButtonFindPrevClicked();
    void OnButtonFindAllClicked();
    void OnCheckboxMatchWholeWordStateChanged();
    void OnCheckboxMatchCaseStateChanged();
    void OnCheckboxUseRegexpStateChanged();
    void OnCheckboxShowFilePathsStateChanged();
    void OnComboboxFindWhatTextChanged();
    void OnComboboxLookInTextChanged();

protected:
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;
    void showEvent(QShowEvent *pEvent) override;

private:
    void BuildForm();
    void InitUi();
    void ConnectSignals();
    void RestoreState();
    void SaveState();
    void UpdateOptionSections();
    void EqualizeButtonWidths();
    void SetSearchStart(const QString &FilePath, QPoint Pos);
    void LoadDocument(int Index);
    void LoadNextDocument();
    bool FindInDocuments();
    void AddToHistory(bool MarkUpdating);
    void OnFindAllProgress(int Done, int Total);
    void OnFindAllFinished(const QVector<FIND_RESULT> &Results);

    // Members (the controls show them after UpdateControls).
    QString m_findWhat;
    QStringList m_searchedTexts;
    QStringList m_openDocs;
    QStringList m_projectFiles;
    QStringList m_currentDocs;
    QTextDocument *m_searchDoc = nullptr;
    QTextCursor m_searchCursor;
    int m_lookIn = LOOK_IN_CURRENT_DOCUMENT;
    int m_docIndex = -1;
    bool m_backward = false;
    FIND_OPTIONS m_options;
    bool m_showFilePaths = true;
    bool m_findOptionsVisible = false;
    bool m_resultOptionsVisible = false;
    bool m_updatingHistory = false;
    QPointer<CFindAllJob> m_job;
    QStringList m_jobPaths;   // the paths of the running Find All, in result order

    // Form.
    QTabWidget *m_tabWidget = nullptr;
    QComboBox *m_comboFindWhat = nullptr;
    QComboBox *m_comboLookIn = nullptr;
    QLabel *m_buttonFindOptions = nullptr;
    QLabel *m_buttonResultOptions = nullptr;
    QFrame *m_frameFindOptions = nullptr;
    QFrame *m_frameResultOptions = nullptr;
    QCheckBox *m_checkMatchCase = nullptr;
    QCheckBox *m_checkWholeWord = nullptr;
    QCheckBox *m_checkUseRegexp = nullptr;
    QCheckBox *m_checkShowFilePaths = nullptr;
    QPushButton *m_buttonFindPrev = nullptr;
    QPushButton *m_buttonFindNext = nullptr;
    QPushButton *m_buttonFindAll = nullptr;
    QPushButton *m_buttonClose = nullptr;
};
