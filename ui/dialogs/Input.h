// CInput: the application-wide key state (auto-repeat) and the test whether a key press edits text.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QKeyEvent;
class QPlainTextEdit;

// Watches every key event of the application before its receiver: while a
// key is held down, the events it repeats are marked, so windows can skip
// work during a key repeat. It also tells whether a key press would change
// the text of an editor. Thread: GUI. Owner: itself, created on first use
// and kept until the program ends.
class CInput : public QObject {
    Q_OBJECT
public:
    // The one instance, created and installed as the application's event filter on first use.
    static CInput *_GetSingleton();

    bool eventFilter(QObject *watched, QEvent *event) override;
    // True while the key event being delivered is an automatic repeat.
    bool IsAutoRepeat() const { return m_autoRepeat; }
    // The standard keys that always change text, in a fixed order.
    static QList<QKeySequence::StandardKey> GetEditKeys();
    // Whether the key press would change the text of a plain-text editor.
    bool IsEditKeyEvent(const QKeyEvent *event);

private:
    CInput();

    bool m_autoRepeat = false;
    // A hidden editor the key is tried on; created on first use.
    QPlainTextEdit *m_probe = nullptr;
};
