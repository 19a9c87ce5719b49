// CInput: the application-wide key state (auto-repeat) and the test whether a key press edits text.
#include "ui/dialogs/Input.h"

#include "ui/framework/Painting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

CInput *CInput::_GetSingleton()
{
    // Never deleted: the application's filter list may still name it at exit.
    static CInput *instance = nullptr;
    if (!instance) {
        instance = new CInput;
        qApp->installEventFilter(instance);
    }
    return instance;
}

CInput::CInput() = default;

bool CInput::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        m_autoRepeat = static_cast<QKeyEvent *>(event)->isAutoRepeat();
    return false;
}

QList<QKeySequence::StandardKey> CInput::GetEditKeys()
{
    return {QKeySequence::Redo,
            QKeySequence::Undo,
            QKeySequence::Cut,
            QKeySequence::Paste,
            QKeySequence::Delete,
            QKeySequence::AddTab,
            QKeySequence::Replace,
            QKeySequence::DeleteStartOfWord,
            QKeySequence::DeleteEndOfWord,
            QKeySequence::DeleteEndOfLine,
            QKeySequence::InsertParagraphSeparator,
            QKeySequence::InsertLineSeparator};
}

bool CInput::IsEditKeyEvent(const QKeyEvent *event)
{
    if (!event)
        return false;
    const QString text = GetShortcutText(event->key(), int(event->modifiers()));
    for (QKeySequence::StandardKey key : GetEditKeys()) {
        const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
        if (!bindings.isEmpty() && bindings.first().toString(QKeySequence::PortableText) == text)
            return true;
    }
    // One of Ctrl and Alt alone makes a command key; both together type
    // characters on some keyboards, so those are tried.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (ctrl != alt)
        return false;
    if (!m_probe) {
        m_probe = new QPlainTextEdit;
        m_probe->setAttribute(Qt::WA_DontShowOnScreen);
    }
    m_probe->setPlainText(QStringLiteral("w1 w2 w3 \n w4 w5 \n w6"));
    m_probe->document()->setModified(false);
    QTextCursor cursor = m_probe->textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextCharacter);
    m_probe->setTextCursor(cursor);
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   ushort(event->count()));
    QApplication::sendEvent(m_probe, &copy);
    return m_probe->document()->isModified();
}
