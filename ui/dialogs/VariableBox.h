// CVariableBox: the group box of the preferences dialog that edits a list of system variables.
#pragma once

#include <QGroupBox>
#include <QList>
#include <QMap>

class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

// Yes/no variables become check boxes; every other variable is chosen in
// comboBoxName and edited in comboBoxValue (a label list for selections, a
// text field otherwise), with a reset to the default. Each change is stored
// (current and saved value) and run as Edit.Preference at once.
// Thread: GUI. Owner: its dialog page.
class CVariableBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CVariableBox(QWidget *parent = nullptr);

    // Fills the box; applies nothing.
    void SetVariables(const QList<int> &varIds);
    // The variable of the current name item; -1 when none.
    int GetCurrentVariable() const;

    // Form objects, named as in the form.
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frameCheckboxes = nullptr;
    QVBoxLayout *checkboxLayout = nullptr;
    QFrame *frameVariables = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QComboBox *comboBoxName = nullptr;
    QComboBox *comboBoxValue = nullptr;
    QFrame *frameValueChooser = nullptr;
    QToolButton *buttonReset = nullptr;

private slots:
    void OnItemSelected();
    void OnComboBoxValueTextChanged();
    void OnCheckBoxStateChanged(int State);
    void OnButtonResetClicked();

private:
    void SetupUi();
    // The reset button follows whether the variable differs from its default.
    void UpdateResetButton(int varId);

    QMap<QCheckBox *, int> m_checkBoxes;
};
