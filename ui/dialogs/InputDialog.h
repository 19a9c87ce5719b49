// CInputDialog: asks for one value, a line of text or a choice from a list, with an optional help text.
#pragma once

#include "ui/framework/Dialog.h"

class QComboBox;
class QDialogButtonBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpacerItem;
class QVBoxLayout;

// A label, a line edit or a combo box (exactly one shows), an optional help
// text and Ok and Cancel. Callers fill the form's widgets, then run GetText
// or GetItem once; an empty answer means no input (cancelled, escaped, or an
// accepted empty line). The dialog centres on the active window.
// Thread: GUI. Owner: its caller, which deletes it after the one question.
class CInputDialog : public CDialog {
    Q_OBJECT
public:
    explicit CInputDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The text without "&" and "...", so that a menu text becomes a title.
    void SetTitle(const QString &text);
    // Runs the dialog with the line edit (its text selected when there is
    // one); the text when accepted, else empty.
    QString GetText();
    // Runs the dialog with the combo box; its current text when accepted, else empty.
    QString GetItem();
    // Every button of the button box as wide as the widest one wants to be.
    void AdjustButtonWidths();
    QSize sizeHint() const override;

    // Form objects, named as in the form "InputDialog".
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frame = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QLabel *labelText = nullptr;
    QFrame *frameInputWidget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLineEdit *lineEdit = nullptr;
    QComboBox *comboBox = nullptr;
    QFrame *frameHelp = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QLabel *label = nullptr;
    QPlainTextEdit *editHelp = nullptr;
    QSpacerItem *verticalSpacer = nullptr;
    QFrame *frameButtons = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

signals:
    // Every change of the line edit's text (live feedback of the caller).
    void TextValueChanged(QString Text);

public slots:
    void OnAcceptButtonClicked();
    void OnRejectButtonClicked();
    void OnTextValueChanged(QString Text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetupUi();
    void RetranslateUi();
    void AdjustSizes();
    // The centre of the active window (the mouse position without one),
    // raised by the height of a title bar.
    void MoveToPosition();
    // Runs the prepared dialog; the answer when accepted, else empty.
    QString Run(bool useComboBox);
};
