// CMenuSeparator: a section title between two horizontal lines inside a menu.
#include "MenuSeparator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace {
QFrame *MakeLine(QWidget *parent, const char *name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    // Each line keeps at least 20 pixels, and Expanding lets it take spare width. The Fixed
    // vertical policy holds it at the frame's own height.
    f->setMinimumWidth(20);
    f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return f;
}
} // namespace

CMenuSeparator::CMenuSeparator(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MenuSeparatorWidget"));
    resize(110, 25);
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(4);
    horizontalLayout->setContentsMargins(0, 6, 0, 6);
    line_2 = MakeLine(this, "line_2");
    label = new QLabel(tr("Section"), this);
    label->setObjectName(QStringLiteral("label"));
    // Maximum stops the label at the width of its text, so the spare width goes to the two
    // expanding lines in equal parts and the caption stays centred between them. A longer caption
    // set by SetCaption takes its room from both lines.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    line = MakeLine(this, "line");
    horizontalLayout->addWidget(line_2);
    horizontalLayout->addWidget(label);
    horizontalLayout->addWidget(line);
}

void CMenuSeparator::SetCaption(const QString &caption)
{
    label->setText(caption);
}

QString CMenuSeparator::GetCaption() const
{
    return label->text();
}
