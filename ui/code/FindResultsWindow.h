// CFindResultsWindow: the lines a Find All of the find dialog matched, each leading to its match in the source window.
#pragma once

#include "ui/code/TextSearch.h"
#include "ui/framework/Window.h"

#include <QStringList>
#include <QVector>

#include <functional>

class CFindResultsModel;
class QAction;
class QTreeView;

// A read-only list of lines: the Find All summary line, one line per matching
// source line ("  main.c(12): text") and the count line. The lines are rows
// of a model formatted when shown, so that a search with hundreds of
// thousands of matching lines lists them at once. Choosing a result line
// (double click, Space, "Show in Editor") emits ItemSelected, which the main
// window hands to the source window. Thread: GUI. Owner: its dock frame, or
// the find dialog's caller when it was made without a parent; one instance.
class CFindResultsWindow : public CWindow {
    Q_OBJECT
public:
    // Gives the window where none exists yet; null when it cannot.
    typedef std::function<CFindResultsWindow *()> MAKER;

    // The window. Where none exists yet, the maker's (the main window's
    // docked one, built when first asked for), else one made now, without a
    // parent when none is given.
    static CFindResultsWindow *_GetSingleton(QWidget *pParent = nullptr);
    static void SetMaker(MAKER Maker);
    static CFindResultsWindow *GetInstance();
    explicit CFindResultsWindow(QWidget *pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CFindResultsWindow() override;

    // The displayed form of a result: two blanks, the path (or file name),
    // the line in parentheses, ": " and the line's text.
    static QString FormatResult(const QString &FilePath, int Line, const QString &LineText, bool ShowFilePaths);

    void SetShowFilePaths(bool Show) { m_showFilePaths = Show; }
    bool GetShowFilePaths() const { return m_showFilePaths; }
    void AddResult(const QString &FilePath, int Line, int Column, int Length, const QString &LineText);
    // Many results at once (one text append): Paths[r.DocIndex] is each result's file.
    void AddResults(const QStringList &Paths, const QVector<FIND_RESULT> &Results);
    // A new line with every double quote removed.
    void AppendText(QString Text);

    int GetResultCount() const;
    int GetCurrentResult() const { return m_currentResult; }
    // All lines, joined by line feeds.
    QString GetText() const;
    // The selected lines in order, joined by line feeds (what Copy copies).
    QString GetSelectedText() const;
    // Puts the cursor on the line (0: the summary), as a click does.
    void SetCurrentLine(int Line);
    QTreeView *GetView() const { return m_view; }
    QAction *GetShowAction() const { return m_actionShow; }

    void Clear() override;
    void SetFont(int FontID, QFont &Font) override;
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    bool IsEmpty() override;
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;

signals:
    // Ln 1-based, Ch 0-based.
    void ItemSelected(QString FilePath, int Ln, int Ch, int Len);

public slots:
    void OnCursorPositionChanged();
    void OnActionShowTriggered();
    void OnWindowClicked(QPoint Pos, int Button);
    void OnWindowDoubleClicked(QPoint Pos, int Button);
    void OnEditorTextChanged() {}
    void OnActionCopyTriggered();

protected:
    void OnFocusChanged(bool HasFocus) override;
    void OnContextMenuRequested(QPoint Pos) override;
    void ConnectSignals() override;
    void UpdateActions() override;

private:
    void InitUi();
    void ChooseCurrentLine();
    // Scrolls to the last line and the left edge, as a growing log does.
    void ShowEnd();
    // The one column as wide as the longest line (a fixed-pitch font is the
    // rule here), so long lines scroll sideways rather than being cut.
    void UpdateColumnWidth();

    QTreeView *m_view = nullptr;
    CFindResultsModel *m_model = nullptr;
    QAction *m_actionShow = nullptr;
    QAction *m_actionCopy = nullptr;
    QAction *m_actionSelectAll = nullptr;
    int m_currentResult = -1;
    bool m_showFilePaths = true;
};
