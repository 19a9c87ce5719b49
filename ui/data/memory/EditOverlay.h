// CEditOverlay: the in-place editor the memory window lays over one hexadecimal item.
#pragma once

#include "foundation/Types.h"

#include <QLineEdit>
#include <QString>

// A masked line edit of exactly 2n hexadecimal digits over an item. Return
// or Enter commits; Escape, Up and Down discard; typing past the last digit
// keeps the item's digits (committed as an overflow) and carries the extra
// digit over to the next item; losing the focus after all digits were typed
// commits too. It closes once per opening and then emits Closed, which the
// window answers. Thread: GUI. Owner: the memory window's editor viewport
// (its parent).
class CEditOverlay : public QLineEdit {
    Q_OBJECT
public:
    explicit CEditOverlay(QWidget *pParent);

    // Forgets the edit (nothing is written) without closing.
    void Reset();
    // Hides without emitting Closed: the view moved under the item.
    void Discard();
    // Input mask and maximum length of k hexadecimal digits.
    void SetDigitCount(int k);
    QString GetCarryText() const { return m_carryText; }
    bool IsCommit() const { return m_commit; }
    bool IsOverflow() const { return m_overflow; }
    // Starts an edit of the item at itemAddr showing text, the caret at pos.
    void Open(U32 itemAddr, const QString &text, int pos);
    U32 GetItemAddr() const { return m_itemAddr; }
    // The complete value, false while a digit is missing.
    bool GetValue(U32 *value) const;

signals:
    void Closed();

protected:
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;
    void showEvent(QShowEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private slots:
    void OnEditingFinished();
    void OnCursorPosChanged(int oldPos, int newPos);
    void OnTextChanged(const QString &text);

private:
    // Hides and emits Closed, once per opening.
    void Finish();
    // True when the key was consumed.
    bool OnKeyPressed(QKeyEvent *event);

    QString m_savedText;   // the text when the caret ran past the last digit
    bool m_commit = false;
    bool m_overflow = false;
    bool m_suppress = false;
    QString m_carryText;
    U32 m_itemAddr = 0;
};
