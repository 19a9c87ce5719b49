// CMenuSeparator: a section title between two horizontal lines inside a menu.
#pragma once

#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;

// Thread: GUI. Owner: the menu's widget action.
class CMenuSeparator : public QWidget {
    Q_OBJECT
public:
    explicit CMenuSeparator(QWidget *parent = nullptr);
    void SetCaption(const QString &caption);
    QString GetCaption() const;

    // Form objects, named as in the form.
    QHBoxLayout *horizontalLayout = nullptr;
    QFrame *line_2 = nullptr;
    QLabel *label = nullptr;
    QFrame *line = nullptr;
};
