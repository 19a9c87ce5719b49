// CFilterHeaderDialog: the "Set Filter" dialog that edits one column's filter rule.
#pragma once

#include "ui/framework/Dialog.h"
#include "ui/framework/SortFilter.h"

class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QWidget;

// A numeric column gets "Min:" and "Max:" fields, a text column one field
// for a substring. The rule it returns has the text the filter bar shows and
// the proxy reads again; OK stays disabled while a field holds what the
// column's filter cannot read. Thread: GUI. Owner: the filter bar, for one
// request.
class CFilterHeaderDialog : public CDialog {
    Q_OBJECT
public:
    explicit CFilterHeaderDialog(QWidget *pParent);

    void SetRule(const FILTER_RULE &Rule);
    FILTER_RULE GetRule() const;
    bool IsInputValid() const;
    // The centre of the active window (else the cursor), less half the
    // dialog's size, raised by a title bar's height.
    static QPoint GetDialogCenterPos(QDialog *pDialog);

    // The form "FilterHeaderDialog".
    QStackedWidget *stackedWidget = nullptr;
    QWidget *pageMinMax = nullptr;
    QWidget *pageFilterText = nullptr;
    QLabel *labelMin = nullptr;
    QLabel *labelMax = nullptr;
    QLineEdit *lineEditMin = nullptr;
    QLineEdit *lineEditMax = nullptr;
    QLabel *labelFilterText = nullptr;
    QLineEdit *lineEditFilterText = nullptr;
    QFrame *frameDialogButtons = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    void OnEditBoxTextChanged();
    void OnButtonOkClicked();
    void OnButtonCancelClicked();

protected:
    void showEvent(QShowEvent *pEvent) override;

private:
    void SetupUi();
    // A bound's text as a number of the rule's column; an empty text is no
    // bound (Lowest or Highest). False when it does not read.
    bool ParseBound(const QString &Text, bool Lower, double *pValue) const;
    QString FormatBound(double Value, bool Lower) const;
    // The rule text of the two fields; empty when neither holds a bound.
    QString MinMaxText() const;

    FILTER_RULE m_rule;
};
