// CGlobalsWindow: the "Global Data" tool window: every global variable of the program, and the globals a function uses.
#pragma once

#include "ui/data/symbols/SymbolsWindow.h"

// Lists each global variable of the loaded program once (one row per
// address, one per constant name), with a column filter bar. It also tells
// which globals of a function's own source file the function's text names,
// for the local data window's auto mode. Thread: GUI. Owner: its dock frame
// (one instance, _GetSingleton).
class CGlobalsWindow : public CSymbolsWindow {
    Q_OBJECT
public:
    static CGlobalsWindow *_GetSingleton(QWidget *pParent = nullptr);
    static CGlobalsWindow *Existing();
    explicit CGlobalsWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CGlobalsWindow() override;

    // The globals declared in the function's source file whose plain name
    // occurs as a whole word in the function's source text, in the program
    // database's order. Text: the function's text (empty: read through the
    // source text provider); the rows of the window are not touched.
    static QSymList GetGlobalVars(ELF_SYM_HANDLE hFunc, const QString &Text = QString());

public slots:
    void Init() override;
    bool IsAcceptingUpdates(ELF_SYM_LOC Loc = ELF_SYM_LOC()) override;
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    void OnDataFileOpened(QString FilePath) override;

protected slots:
    void OnContextMenuRequested(QPoint Pos) override;
};
