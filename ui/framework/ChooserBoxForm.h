// The form of the colour box and the font box: a drop-down of items beside a framed field with a choose and a reset button.
#pragma once

#include <QString>

class QComboBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The objects of the form, named after the kind ("Color", "Font"):
// comboBox<kind>, frame<kind>Chooser, editBox<kind>, buttonSelect<kind>,
// buttonReset<kind>; the layouts as the forms name them.
struct CHOOSER_BOX_FORM {
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frameOuter = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QComboBox *comboBox = nullptr;
    QFrame *frameChooser = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QLineEdit *editBox = nullptr;
    QToolButton *buttonSelect = nullptr;
    QToolButton *buttonReset = nullptr;
};

// Builds the form into the (flat) group box; the caller sets icons and texts
// of its own. Thread: GUI.
CHOOSER_BOX_FORM BuildChooserBoxForm(QGroupBox *box, const QString &kind);
