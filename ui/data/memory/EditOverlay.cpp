// CEditOverlay: the in-place editor of one hexadecimal item.
#include "ui/data/memory/EditOverlay.h"

#include <QFocusEvent>
#include <QKeyEvent>

CEditOverlay::CEditOverlay(QWidget *pParent) : QLineEdit(pParent)
{
    setObjectName(QStringLiteral("EditOverlay"));
    setStyleSheet(QStringLiteral("QLineEdit {border: 1px solid dark gray; border-radius: 0px;}"));
    hide();
    connect(this, &QLineEdit::editingFinished, this, &CEditOverlay::OnEditingFinished);
    connect(this, &QLineEdit::cursorPositionChanged, this, &CEditOverlay::OnCursorPosChanged);
    connect(this, &QLineEdit::textEdited, this, &CEditOverlay::OnTextChanged);
    installEventFilter(this);
}

void CEditOverlay::Reset()
{
    m_commit = false;
    m_overflow = false;
    m_savedText.clear();
    m_carryText.clear();
    m_itemAddr = 0;
}

void CEditOverlay::Discard()
{
    Reset();
    m_suppress = true;
    hide();
}

void CEditOverlay::SetDigitCount(int k)
{
    setInputMask(QString(k, QLatin1Char('H')));
    setMaxLength(k);
}

void CEditOverlay::Open(U32 itemAddr, const QString &text, int pos)
{
    Reset();
    m_itemAddr = itemAddr;
    setText(text);
    show();
    setCursorPosition(pos);
    setFocus();
}

bool CEditOverlay::GetValue(U32 *value) const
{
    // An incomplete or blank edit holds no value the user typed.
    const QString t = text();
    if (t.size() != maxLength() || maxLength() <= 0 || maxLength() > 8)
        return false;
    bool ok = false;
    const U32 v = t.toUInt(&ok, 16);
    if (ok && value)
        *value = v;
    return ok;
}

bool CEditOverlay::eventFilter(QObject *pObject, QEvent *pEvent)
{
    if (pObject == this && pEvent->type() == QEvent::KeyPress)
        return OnKeyPressed(static_cast<QKeyEvent *>(pEvent));
    return QLineEdit::eventFilter(pObject, pEvent);
}

bool CEditOverlay::OnKeyPressed(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
        m_commit = false;
        m_overflow = false;
        m_carryText.clear();
        Finish();
        return event->key() == Qt::Key_Escape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_commit = true;
        m_carryText.clear();
        Finish();
        return true;
    default:
        return false;
    }
}

void CEditOverlay::showEvent(QShowEvent *event)
{
    m_suppress = false;
    QLineEdit::showEvent(event);
}

void CEditOverlay::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A popup (a context menu) takes the focus only for a while.
    if (event->reason() != Qt::PopupFocusReason)
        Finish();
}

void CEditOverlay::OnEditingFinished()
{
    Finish();
}

void CEditOverlay::Finish()
{
    if (m_suppress)
        return;
    m_suppress = true;
    hide();
    emit Closed();
}

void CEditOverlay::OnCursorPosChanged(int oldPos, int newPos)
{
    const int k = maxLength();
    if (oldPos == k - 1 && newPos == k) {
        // The last digit was typed: keep the item's digits and the caret on
        // the last one, so that another digit can run over.
        m_savedText = text();
        m_overflow = true;
        setCursorPosition(k - 1);
    } else if (oldPos < newPos) {
        m_overflow = false;
    }
}

void CEditOverlay::OnTextChanged(const QString &edited)
{
    if (cursorPosition() != maxLength() || !m_overflow)
        return;
    // A digit typed past the end belongs to the next item.
    if (!m_savedText.isEmpty())
        setText(m_savedText);
    m_commit = false;
    m_carryText = edited;
    Finish();
}
