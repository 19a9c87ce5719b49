// CGenericMemoryDialog: asks for the file, range or value of a memory load, save or fill.
#pragma once

#include "ui/framework/Dialog.h"

#include "foundation/Types.h"

#include <QString>

class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

// One small modal dialog in three modes: load a file into target memory,
// save target memory to a file, fill target memory with a byte. It shows the
// file (or the fill value), a start address, an end address and a size, keeps
// the three address rows consistent while the user types (each hexadecimal),
// offers a file chooser, remembers the last file loaded and saved, and
// enables OK only for input the command can use. It runs no memory
// operation itself. Thread: GUI. Owner: its caller, which deletes it after
// the one question; deletion stores the remembered files.
class CGenericMemoryDialog : public CDialog {
    Q_OBJECT
public:
    // The modes; any other value of Mode changes nothing in UpdateUi.
    enum MEMDLG_MODE : I32 { MEMDLG_LOAD = 0, MEMDLG_SAVE = 1, MEMDLG_FILL = 2 };

    explicit CGenericMemoryDialog(QWidget *pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CGenericMemoryDialog() override;

    // The file path in load and save mode, the fill value text in fill mode.
    QString GetFilePath() const { return GenericValue; }
    // The address and size editors read as hexadecimal; 0 when not a number.
    U64 GetStartAddr() const;
    U64 GetNumBytes() const;
    // Whether the editors hold hexadecimal numbers; a fill value must also
    // fit in one byte.
    bool IsStartAddrValid() const;
    bool IsFillValueValid() const;
    // The fill value as a byte; 0 when not valid.
    U8 GetFillValue() const;

    void SetFilePath(const QString &Path);
    void SetStartAddr(U64 Addr);
    void SetNumBytes(U64 Count);
    // Title, icon, labels, button text and which rows and buttons apply.
    void UpdateUi();

    I32 Mode = MEMDLG_LOAD;
    QString GenericValue;
    QString DefaultDirSave;   // the file of the last save (a whole path)
    QString DefaultDirOpen;   // the file of the last load

    // Form objects, named as in the form "GenericMemoryDialog".
    QFrame *frameGenericValue = nullptr;
    QLabel *labelFile = nullptr;
    QLineEdit *editBoxGenVal = nullptr;
    QToolButton *buttonSelectFile = nullptr;
    QFrame *frameAddress = nullptr;
    QLabel *labelAddress = nullptr;
    QLineEdit *editBoxAddress = nullptr;
    QFrame *frameEndAddr = nullptr;
    QLabel *labelEndAddr = nullptr;
    QLineEdit *editBoxEndAddr = nullptr;
    QFrame *frameSize = nullptr;
    QLabel *labelSize = nullptr;
    QLineEdit *editBoxSize = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    // The file choosers, replaceable by tests: the chosen path, empty when cancelled.
    typedef QString (*FILE_CHOOSER)(QWidget *parent, const QString &caption, const QString &start,
                                    const QString &filter);
    static void SetFileChoosers(FILE_CHOOSER open, FILE_CHOOSER save);

protected slots:
    void showEvent(QShowEvent *event) override;

private slots:
    void OnButtonLoadSaveClicked();
    void OnButtonCancelClicked();
    void OnButtonSelectFileClicked();
    void OnEditboxGenericValTextChanged(const QString &Text);
    void OnEditboxStartAddrTextChanged(const QString &Text);
    void OnEditboxEndAddrTextChanged(const QString &Text);
    void OnEditboxNumBytesTextChanged(const QString &Text);

private:
    void SetupUi();
    void LayOut();
    QFrame *NewRow(const char *frameName, const char *labelName, const QString &labelText, const char *editName,
                   QLabel **label, QLineEdit **edit);
    bool IsOkAllowed() const;
    // The end editor from start and size (the start-address and size rules).
    void UpdateEndFromStart();
    void UpdateEndFromSize();
};
