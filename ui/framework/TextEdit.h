// CTextEdit: a text edit that ignores Ctrl+wheel.
#pragma once

#include <QTextEdit>

// Ctrl+wheel neither zooms nor scrolls. Thread: GUI. Owner: its parent.
class CTextEdit : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

protected:
    void wheelEvent(QWheelEvent *event) override;
};
