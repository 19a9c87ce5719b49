// CDialog: the base of the program's dialogs, with a result of its own and a defined Escape.
#pragma once

#include <QDialog>

// Keeps its own result (-1 = none) beside QDialog's; Escape closes the dialog
// and sets it to 2. Message boxes store their answer in it.
// Thread: GUI. Owner: the creator of the dialog.
class CDialog : public QDialog {
    Q_OBJECT
public:
    // Values of the own result; message boxes use 0, 1 and 2 as answers.
    enum : int { RESULT_NONE = -1, RESULT_ESCAPE = 2 };

    explicit CDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // The own result when set, else QDialog::result().
    virtual int GetResult() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void SetResult(int result) { m_result = result; }

private:
    int m_result = RESULT_NONE;
};
