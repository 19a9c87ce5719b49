// The shared form of the colour box and the font box.
#include "ChooserBoxForm.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the widget tree from the outside in: the box holds an outer frame, which holds the combo
// box and a sunken frame with a read-only field and two buttons. Each widget and layout gets a Qt
// parent on creation, so the group box owns them all and the returned struct only lends pointers
// that end with it. No signal is connected here.
CHOOSER_BOX_FORM BuildChooserBoxForm(QGroupBox *box, const QString &kind)
{
    CHOOSER_BOX_FORM f;
    // Kind "Color" gives the box the name "ColorBox" and the combo box "comboBoxColor". Lookups by
    // object name and style sheet selectors depend on this pattern.
    box->setObjectName(kind + QStringLiteral("Box"));
    box->setFlat(true);
    f.verticalLayout = new QVBoxLayout(box);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(7);
    f.verticalLayout->setContentsMargins(11, 11, 11, 11);
    f.frameOuter = new QFrame(box);
    f.frameOuter->setObjectName(QStringLiteral("frameOuter"));
    f.frameOuter->setFrameShape(QFrame::NoFrame);
    f.verticalLayout->addWidget(f.frameOuter);
    f.horizontalLayout = new QHBoxLayout(f.frameOuter);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(7);
    f.horizontalLayout->setContentsMargins(0, 0, 0, 0);
    f.comboBox = new QComboBox(f.frameOuter);
    f.comboBox->setObjectName(QStringLiteral("comboBox") + kind);
    f.horizontalLayout->addWidget(f.comboBox);
    f.frameChooser = new QFrame(f.frameOuter);
    f.frameChooser->setObjectName(QStringLiteral("frame") + kind + QStringLiteral("Chooser"));
    f.frameChooser->setFrameShape(QFrame::StyledPanel);
    f.frameChooser->setFrameShadow(QFrame::Sunken);
    f.frameChooser->setLineWidth(1);
    f.horizontalLayout->addWidget(f.frameChooser);
    f.horizontalLayout_4 = new QHBoxLayout(f.frameChooser);
    f.horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    f.horizontalLayout_4->setSpacing(0);
    f.horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    f.editBox = new QLineEdit(f.frameChooser);
    f.editBox->setObjectName(QStringLiteral("editBox") + kind);
    f.editBox->setReadOnly(true);
    // Without a frame of its own and with zero spacing around it, the field looks like one control
    // with its buttons inside the sunken frame.
    f.editBox->setFrame(false);
    f.horizontalLayout_4->addWidget(f.editBox);
    f.buttonSelect = new QToolButton(f.frameChooser);
    f.buttonSelect->setObjectName(QStringLiteral("buttonSelect") + kind);
    // A tool button shows only its icon by default, so this text is visible just until the caller
    // sets one.
    f.buttonSelect->setText(QStringLiteral("..."));
    f.buttonSelect->setToolTip(QObject::tr("Choose via Dialog"));
    f.horizontalLayout_4->addWidget(f.buttonSelect);
    f.buttonReset = new QToolButton(f.frameChooser);
    f.buttonReset->setObjectName(QStringLiteral("buttonReset") + kind);
    f.buttonReset->setText(QStringLiteral("..."));
    f.horizontalLayout_4->addWidget(f.buttonReset);
    return f;
}
