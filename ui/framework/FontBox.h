// CFontBox: the group box in which the preferences dialog picks and resets the fonts of font kinds.
#pragma once

#include <QFont>
#include <QGroupBox>
#include <QList>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// Each item of the combo box carries a font kind (Qt::UserRole). A choice
// becomes the user's font for the kind and is then run as the command
// Edit.Font, whose handler hands every window the fonts again.
// Thread: GUI. Owner: its dialog page.
class CFontBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CFontBox(QWidget *parent = nullptr);

    // One item per kind, in the given order.
    void SetFonts(const QList<int> &fontIds);
    // The current item's kind; -1 without a current item.
    int GetCurrentItemId() const;
    // Enabled states, bold items, the font text, reset button and tooltip.
    void UpdateFontInfo();
    // Bold items for kinds whose font differs from their default.
    void MarkChangedFonts();
    // Stores the font as the user's (for kinds 0..10) and runs Edit.Font.
    void ApplyFont(int fontId, const QFont &font);

    // Form objects, named as in the form.
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frameOuter = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QComboBox *comboBoxFont = nullptr;
    QFrame *frameFontChooser = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QLineEdit *editBoxFont = nullptr;
    QToolButton *buttonSelectFont = nullptr;
    QToolButton *buttonResetFont = nullptr;

private slots:
    void OnButtonSelectFontClicked();
    void OnButtonResetFontClicked();
    void OnCurrentFontChanged();

private:
    void SetupUi();
};
