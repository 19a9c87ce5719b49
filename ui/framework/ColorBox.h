// CColorBox: the group box in which the preferences dialog picks and resets colours of the colour table.
#pragma once

#include <QColor>
#include <QGroupBox>
#include <QList>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// Each item of the combo box carries a colour id (Qt::UserRole). A choice is
// stored as the user's preference and then run as the command Edit.Color,
// whose handler passes it to every window. Thread: GUI. Owner: its dialog.
class CColorBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CColorBox(QWidget *parent = nullptr);

    // One item per distinct display name, sorted by name; a later id with
    // the same name replaces an earlier one.
    void SetColors(const QList<int> &colorIds);
    // The current item's id; -1 without a current item.
    int GetCurrentItemId() const;
    void UpdateState();
    // Stores the colour (current and preference) and runs Edit.Color.
    void ApplyColor(int colorId, const QColor &color);
    // Bold items for colours that differ from their defaults.
    void UpdateItemFonts();

    // Form objects, named as in the form.
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frameOuter = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QComboBox *comboBoxColor = nullptr;
    QFrame *frameColorChooser = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QLineEdit *editBoxColor = nullptr;
    QToolButton *buttonSelectColor = nullptr;
    QToolButton *buttonResetColor = nullptr;

private slots:
    void OnButtonSelectColorClicked();
    void OnButtonResetColorClicked();
    void OnCurrentColorChanged();

private:
    void Init();
    void SetupUi();
};
