// CDialog: the base of the program's dialogs.
#include "Dialog.h"

#include <QKeyEvent>

CDialog::CDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
}

int CDialog::GetResult() const
{
    // A stored 0 is an answer too; only -1 falls through to QDialog's result.
    return m_result != RESULT_NONE ? m_result : QDialog::result();
}

void CDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        m_result = RESULT_ESCAPE;
        // Skips the base handler, which would call reject() for Escape.
        return;
    }
    QDialog::keyPressEvent(event);
}
