// CSysVarsEditor: the "System Variables" dialog, the session's VAR_* variables edited in their table.
#pragma once

#include "ui/framework/Dialog.h"

#include <QColor>
#include <QPoint>
#include <QRect>

class CTableWidget;
class QAction;
class QMenu;
class QDialogButtonBox;
class QFrame;
class QTableWidgetItem;

// One row per session variable (indexes 0..20; the preferences belong to the
// preferences dialog) with name, value, range (hidden) and description. A
// selection variable is chosen from a drop-down of its labels at the right
// edge of its value cell; any other value is typed into the cell. Each
// change sets the current value and runs Edit.Sysvar at once; a rejected
// text shows the value in effect again. Rows are matched to variables by
// name, so sorting never misdirects an edit.
// Thread: GUI. Owner: the Tools.SysVars handler, which deletes it.
class CSysVarsEditor : public CDialog {
    Q_OBJECT
public:
    enum COLUMN : int { COL_NAME = 0, COL_VALUE, COL_RANGE, COL_DESCRIPTION, COL_COUNT };
    // The session variables: indexes 0 to this - 1.
    static constexpr int kVariableCount = 21;

    explicit CSysVarsEditor(QWidget *parent = nullptr);

    void FillTable();
    // One blank and the text ("&&" shown as "&"); a colour that is not
    // transparent becomes the cell's text colour.
    void SetValueCell(int Row, const QString &ValueText, const QColor &Color = Qt::transparent);
    // The variable of a row by its name; the row number when none matches.
    int GetRowVariable(int Row) const;
    // The row of a variable; -1 when none shows it.
    int FindRow(int VarIndex) const;

    QFrame *line = nullptr;
    QFrame *frame2 = nullptr;
    CTableWidget *tableWidget = nullptr;
    QFrame *line_2 = nullptr;
    QFrame *frame1 = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    void OnTableClicked(QPoint Pos, int Button);
    void OnItemTextChanged(QTableWidgetItem *pItem);
    void OnDropDownMenuRequested(QRect Rect, int ItemIndex);
    void OnMenuItemSelected(QAction *pAction);
    void OnButtonCloseClicked();

signals:
    // The drop-down of a selection cell is about to run (tests close it).
    void DropDownMenuShown(QMenu *pMenu);

protected:
    bool eventFilter(QObject *pSource, QEvent *pEvent) override;

private:
    void SetupUi();
    void HighlightRow(int Row);

    QTableWidgetItem *m_currentItem = nullptr;
    bool m_updating = false;
};
