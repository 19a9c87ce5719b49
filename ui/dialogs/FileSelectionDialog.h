// CFileSelectionDialog: asks for one file path, remembering the last accepted one.
#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// A message, a path field with a browse button, OK and Cancel. The caller
// sets title, message and icon, runs exec and reads GetFilePath when the
// dialog was accepted; the accepted path is kept in the settings store
// (AppData/<object name>/LastInputFilePath) and offered the next time. Used
// when the MCU core support plugin of a device cannot be found.
// Thread: GUI. Owner: its caller.
class CFileSelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFileSelectionDialog(QWidget *pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
    QString GetFilePath() const;

    // The browse button's file dialog; tests replace it (null restores it).
    // Returns the chosen path, empty when cancelled.
    typedef QString (*BROWSE_FUNCTION)(QWidget *parent, const QString &caption, const QString &dir,
                                       const QString &filter);
    static void SetBrowseFunction(BROWSE_FUNCTION function);

    // Form objects, named as in the form "FileSelectionDialog".
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frame = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QLabel *label = nullptr;
    QFrame *frameFileOuter = nullptr;
    QGridLayout *gridLayout = nullptr;
    QFrame *frameFile = nullptr;
    QHBoxLayout *horizontalLayout_5 = nullptr;
    QLineEdit *editBoxFile = nullptr;
    QToolButton *buttonSelectFile = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void OnButtonSelectFileClicked();
    void OnAcceptButtonClicked();
    void OnRejectButtonClicked();

private:
    void SetupUi();
    void RetranslateUi();
    QStringList SettingsGroups() const;

    QString m_lastPath;
};
