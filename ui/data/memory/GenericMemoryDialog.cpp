// CGenericMemoryDialog: the load, save and fill memory dialog, its consistent address rows and its remembered files.
#include "ui/data/memory/GenericMemoryDialog.h"

#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Collects a file or fill value and an address range for loading, saving or filling memory, and
// enables OK only when the input suits the mode. Start, inclusive end and size are kept
// consistent: editing the start or size recomputes the end, editing the end recomputes the size.
// The row texts themselves hold the numbers, and the getters parse them on each call. Edits and
// setters finish in UpdateUi, which applies the current mode to the widgets and asks IsOkAllowed
// again. The last accepted load and save paths are read from the settings on construction and
// written back on destruction.
const QStringList kSettingsGroup {QStringLiteral("AppData"), QStringLiteral("GenericMemoryDialog")};
// The largest end the address rows show; a sum beyond it empties the end.
constexpr U64 kMaxEnd = 0xFFFFFFFFFFFFFFFCull;

// The path both remembered files start from when the settings hold none.
QString DefaultFile()
{
    return QDir::homePath() + QStringLiteral("/data.bin");
}

// A hexadecimal unsigned 64-bit number; false for anything else, an empty text included.
bool ReadHex(const QString &text, U64 *value)
{
    bool ok = false;
    const U64 v = U64(Util::ParseInt(text, 16, &ok));
    if (ok && value)
        *value = v;
    return ok && !text.trimmed().isEmpty();
}

// Unreadable text and a typed 0 both give 0 here; code that must tell them apart calls ReadHex
// instead.
U64 HexOrZero(const QString &text)
{
    U64 v = 0;
    return ReadHex(text, &v) ? v : 0;
}

QString DefaultOpenChooser(QWidget *parent, const QString &caption, const QString &start, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString DefaultSaveChooser(QWidget *parent, const QString &caption, const QString &start, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
}

CGenericMemoryDialog::FILE_CHOOSER s_openChooser = &DefaultOpenChooser;
CGenericMemoryDialog::FILE_CHOOSER s_saveChooser = &DefaultSaveChooser;

} // namespace

// A null argument brings back the standard file dialog for that direction. The choosers are shared
// by all instances of the dialog.
void CGenericMemoryDialog::SetFileChoosers(FILE_CHOOSER open, FILE_CHOOSER save)
{
    s_openChooser = open ? open : &DefaultOpenChooser;
    s_saveChooser = save ? save : &DefaultSaveChooser;
}

CGenericMemoryDialog::CGenericMemoryDialog(QWidget *pParent, Qt::WindowFlags Flags) : CDialog(pParent, Flags)
{
    // Creates the widgets that LayOut measures and the connections below refer to, so it has to
    // run first.
    SetupUi();
    GuiAction::Link(this);
    setObjectName(QStringLiteral("GenericMemoryDialog"));
    LayOut();
    connect(buttonBox, &QDialogButtonBox::accepted, this, &CGenericMemoryDialog::OnButtonLoadSaveClicked);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &CGenericMemoryDialog::OnButtonCancelClicked);
    connect(buttonSelectFile, &QToolButton::clicked, this, &CGenericMemoryDialog::OnButtonSelectFileClicked);
    // textEdited: only what the user types moves the other rows.
    connect(editBoxGenVal, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnEditboxGenericValTextChanged);
    connect(editBoxAddress, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnEditboxStartAddrTextChanged);
    connect(editBoxEndAddr, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnEditboxEndAddrTextChanged);
    connect(editBoxSize, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnEditboxNumBytesTextChanged);
    DefaultDirSave = CSettingsStore::GetValue(kSettingsGroup, QStringLiteral("DefaultDirSave"), DefaultFile()).toString();
    DefaultDirOpen = CSettingsStore::GetValue(kSettingsGroup, QStringLiteral("DefaultDirOpen"), DefaultFile()).toString();
    // Keeps the width and shrinks the height to the least the finished layout needs.
    resize(width(), minimumSizeHint().height());
}

// Runs after a cancel as well, but the OK handler is what changes these paths, so a cancelled
// dialog writes back the ones it had.
CGenericMemoryDialog::~CGenericMemoryDialog()
{
    CSettingsStore::SetValue(kSettingsGroup, QStringLiteral("DefaultDirSave"), DefaultDirSave);
    CSettingsStore::SetValue(kSettingsGroup, QStringLiteral("DefaultDirOpen"), DefaultDirOpen);
}

// Builds one bordered row of label, separator and frameless editor, and hands the label and editor
// back through the last two arguments. Both belong to the frame, and the frame to the dialog. The
// caller still has to place the frame in the dialog's layout.
QFrame *CGenericMemoryDialog::NewRow(const char *frameName, const char *labelName, const QString &labelText,
                                     const char *editName, QLabel **label, QLineEdit **edit)
{
    auto *frame = new QFrame(this);
    frame->setObjectName(QString::fromLatin1(frameName));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(frame);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    *label = new QLabel(labelText, frame);
    (*label)->setObjectName(QString::fromLatin1(labelName));
    (*label)->setIndent(4);
    (*label)->setToolTip(tr("Start Address"));
    layout->addWidget(*label);
    auto *line = new QFrame(frame);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    *edit = new QLineEdit(frame);
    (*edit)->setObjectName(QString::fromLatin1(editName));
    (*edit)->setFrame(false);
    (*edit)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(*edit);
    return frame;
}

void CGenericMemoryDialog::SetupUi()
{
    resize(325, 169);
    setWindowIcon(GetIcon(QStringLiteral("inbox-upload.png")));
    setWindowTitle(tr("Load Memory Data"));
    auto *layout = new QVBoxLayout(this);
    frameGenericValue = NewRow("frameGenericValue", "labelFile", tr("File:  "), "editBoxGenVal", &labelFile, &editBoxGenVal);
    buttonSelectFile = new QToolButton(frameGenericValue);
    buttonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
    buttonSelectFile->setText(QStringLiteral("..."));
    buttonSelectFile->setIcon(GetIcon(QStringLiteral("folder-horizontal-open.png")));
    // Appends the button to the row's own layout, to the right of the editor.
    frameGenericValue->layout()->addWidget(buttonSelectFile);
    frameAddress = NewRow("frameAddress", "labelAddress", tr("Address:  "), "editBoxAddress", &labelAddress, &editBoxAddress);
    frameEndAddr = NewRow("frameEndAddr", "labelEndAddr", tr("End Address: "), "editBoxEndAddr", &labelEndAddr,
                          &editBoxEndAddr);
    frameSize = NewRow("frameSize", "labelSize", tr("Size:  "), "editBoxSize", &labelSize, &editBoxSize);
    for (QLineEdit *edit : {editBoxAddress, editBoxEndAddr, editBoxSize})
        edit->setMinimumHeight(17);
    layout->addWidget(frameGenericValue);
    layout->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    layout->addWidget(frameAddress);
    layout->addWidget(frameEndAddr);
    layout->addWidget(frameSize);
    layout->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Expanding));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
}

void CGenericMemoryDialog::LayOut()
{
    InitDialogAppearance(this);
    setModal(true);
    // One label width for the four rows, one height for the frames.
    int labelWidth = 0;
    // Two passes: the widest label text has to be known before any label gets its width. The row
    // heights below are found the same way.
    const QFontMetrics metrics(labelFile->font());
    for (QLabel *label : {labelFile, labelAddress, labelEndAddr, labelSize})
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label->text()));
    for (QLabel *label : {labelFile, labelAddress, labelEndAddr, labelSize})
        label->setMinimumWidth(labelWidth + 10);
    int rowHeight = 0;
    for (QFrame *frame : {frameGenericValue, frameAddress, frameEndAddr, frameSize})
        rowHeight = std::max(rowHeight, frame->sizeHint().height());
    for (QFrame *frame : {frameAddress, frameEndAddr, frameSize})
        frame->setFixedHeight(rowHeight);
    frameGenericValue->setFixedHeight(rowHeight + 1);
    if (QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok))
        ok->setDefault(true);
    editBoxGenVal->setFocus();
}

void CGenericMemoryDialog::showEvent(QShowEvent *event)
{
    CDialog::showEvent(event);
    CenterOnParent(this);
}

// An empty or unreadable address row gives 0, so check IsStartAddrValid before relying on the
// result.
U64 CGenericMemoryDialog::GetStartAddr() const { return HexOrZero(editBoxAddress->text()); }
U64 CGenericMemoryDialog::GetNumBytes() const { return HexOrZero(editBoxSize->text()); }
bool CGenericMemoryDialog::IsStartAddrValid() const { return ReadHex(editBoxAddress->text(), nullptr); }

// The fill value is a single byte in hexadecimal: "FF" is accepted, "100" and an empty text are
// not.
bool CGenericMemoryDialog::IsFillValueValid() const
{
    U64 value = 0;
    return ReadHex(GenericValue, &value) && value <= 0xFF;
}

// Returns 0 for an invalid value, which looks the same as a real fill with 0; IsFillValueValid
// tells the two apart.
U8 CGenericMemoryDialog::GetFillValue() const
{
    U64 value = 0;
    return ReadHex(GenericValue, &value) && value <= 0xFF ? U8(value) : 0;
}

// In load mode the file determines the size, and through SetNumBytes also the end address. A path
// that is not a file gives size 0. In the other modes the range stays as it is.
void CGenericMemoryDialog::SetFilePath(const QString &Path)
{
    GenericValue = Path;
    editBoxGenVal->setText(Path);
    if (Mode == MEMDLG_LOAD) {
        const QFileInfo info(Path);
        SetNumBytes(info.isFile() ? U64(info.size()) : 0);
    }
    UpdateUi();
}

// The size is kept and the end moves with the start. setText does not emit textEdited, so the edit
// handlers are not entered from here.
void CGenericMemoryDialog::SetStartAddr(U64 Addr)
{
    editBoxAddress->setText(Util::FormatHex(Addr, 0, false));
    UpdateEndFromStart();
    UpdateUi();
}

void CGenericMemoryDialog::SetNumBytes(U64 Count)
{
    editBoxSize->setText(Util::FormatHex(Count, 0, false).toLower());
    UpdateEndFromSize();
    UpdateUi();
}

// The end is inclusive: start 0x1000 and size 0x100 give 0x10FF. With size 0 or no readable size
// there is no last byte, and the end is emptied.
void CGenericMemoryDialog::UpdateEndFromStart()
{
    const U64 s = GetStartAddr(), n = GetNumBytes();
    // S + N - 1 computed so that it cannot wrap: N >= 1 here.
    if (n != 0 && s <= kMaxEnd - (n - 1))
        editBoxEndAddr->setText(Util::FormatHex(s + n - 1, 0, false));
    else
        editBoxEndAddr->clear();
}

// Differs from UpdateEndFromStart only for size 0, where the end shows the start address instead
// of being emptied.
void CGenericMemoryDialog::UpdateEndFromSize()
{
    const U64 s = GetStartAddr(), n = GetNumBytes();
    if (n == 0)
        editBoxEndAddr->setText(Util::FormatHex(s, 0, false));
    else if (s <= kMaxEnd - (n - 1))
        editBoxEndAddr->setText(Util::FormatHex(s + n - 1, 0, false));
    else
        editBoxEndAddr->clear();
}

void CGenericMemoryDialog::OnEditboxStartAddrTextChanged(const QString &)
{
    UpdateEndFromStart();
    UpdateUi();
}

void CGenericMemoryDialog::OnEditboxNumBytesTextChanged(const QString &)
{
    UpdateEndFromSize();
    UpdateUi();
}

// Both ends count: start 0x100 and end 0x1FF give size 0x100, and equal addresses give 1. An end
// below the start empties the size, which keeps OK disabled for save and fill. An unreadable end
// reads as 0 and so does the same for any start above 0.
void CGenericMemoryDialog::OnEditboxEndAddrTextChanged(const QString &)
{
    const U64 s = GetStartAddr(), e = HexOrZero(editBoxEndAddr->text());
    if (e < s)
        editBoxSize->clear();
    else
        editBoxSize->setText(Util::FormatHex(e - s + 1, 0, false).toLower());
    UpdateUi();
}

// The same row holds a path for load and save and a byte for fill, so the text is stored as typed
// and interpreted later according to the mode.
void CGenericMemoryDialog::OnEditboxGenericValTextChanged(const QString &Text)
{
    GenericValue = Text;
    UpdateUi();
}

bool CGenericMemoryDialog::IsOkAllowed() const
{
    // A range must lie inside the 32-bit address space; a start address that
    // does not read would silently mean address 0.
    U64 size = 0;
    // The sum is the address just past the range, so it may equal 0x100000000: start 0xFFFFFFF0
    // with size 0x10 is accepted, with size 0x11 it is not.
    const bool sizeOk = ReadHex(editBoxSize->text(), &size) && size > 0 && GetStartAddr() + size <= 0x100000000ull
                        && GetStartAddr() <= 0xFFFFFFFFull;
    switch (Mode) {
    case MEMDLG_LOAD: {
        const QFileInfo info(GenericValue);
        // Load does not look at the size row, only at the file and the start address.
        return info.exists() && info.isFile() && IsDataFile(GenericValue) && IsStartAddrValid()
               && GetStartAddr() <= 0xFFFFFFFFull;
    }
    case MEMDLG_SAVE:
        return GetFileExtension(GenericValue) == QLatin1String("bin") && IsStartAddrValid() && sizeOk;
    case MEMDLG_FILL:
        return IsFillValueValid() && IsStartAddrValid() && sizeOk;
    default:
        return false;
    }
}

// Brings title, icon, labels, enabled rows and the OK button in line with the mode. The setters
// and edit handlers call it last, so that OK is judged on the final row texts.
void CGenericMemoryDialog::UpdateUi()
{
    struct ModeRow {
        const char *title, *icon, *okText, *valueLabel;
        bool selectButton, rangeEditable;
    };
    // Indexed by Mode, so the rows must stay in the order load, save, fill. The range check below
    // keeps other values from indexing the table.
    static const ModeRow kModes[] = {
        {"Load Memory Data", "drive-upload.png", "Load", "File:", true, false},
        {"Save Memory Data", "drive-download.png", "Save", "File:", true, true},
        {"Fill Memory", "document--pencil.png", "Fill", "Fill Value:", false, true},
    };
    if (Mode < MEMDLG_LOAD || Mode > MEMDLG_FILL)
        return;
    const ModeRow &row = kModes[Mode];
    setWindowTitle(tr(row.title));
    setWindowIcon(GetIcon(QString::fromLatin1(row.icon)));
    buttonSelectFile->setVisible(row.selectButton);
    labelFile->setText(tr(row.valueLabel));
    // The range can be edited for save and fill only; for load the end and size follow from the
    // file.
    editBoxEndAddr->setEnabled(row.rangeEditable);
    editBoxSize->setEnabled(row.rangeEditable);
    if (QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok)) {
        ok->setText(tr(row.okText));
        ok->setEnabled(IsOkAllowed());
    }
    editBoxGenVal->setToolTip(GenericValue);
    // Not while the user types into it: the caret would jump.
    if (!editBoxGenVal->hasFocus() && editBoxGenVal->text() != GenericValue)
        editBoxGenVal->setText(GenericValue);
}

// A cancelled chooser returns an empty path and leaves everything unchanged. Fill mode has no
// file, so nothing happens there.
void CGenericMemoryDialog::OnButtonSelectFileClicked()
{
    const QString filter = tr("Binary File (*.bin)");
    if (Mode == MEMDLG_LOAD) {
        const QString path = s_openChooser(this, tr("Load Memory Data from..."), GenericValue, filter);
        if (path.isEmpty())
            return;
        SetFilePath(path);
        SetNumBytes(U64(QFileInfo(path).size()));
    } else if (Mode == MEMDLG_SAVE) {
        QString path = s_saveChooser(this, tr("Save Memory Data to..."), GenericValue, filter);
        if (path.isEmpty())
            return;
        // A name without a suffix gets one: "dump" becomes "dump.bin". A different suffix is kept,
        // and IsOkAllowed then refuses it, since saving requires "bin".
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".bin");
        SetFilePath(path);
    }
}

void CGenericMemoryDialog::OnButtonLoadSaveClicked()
{
    // Return in an editor reaches the default button even while it is disabled.
    if (!IsOkAllowed())
        return;
    // Remembers the full path, not just its folder, and only on acceptance. A fill leaves both
    // remembered paths alone.
    if (Mode == MEMDLG_SAVE && !GenericValue.isEmpty())
        DefaultDirSave = GenericValue;
    else if (Mode == MEMDLG_LOAD && QFileInfo::exists(GenericValue))
        DefaultDirOpen = GenericValue;
    accept();
}

void CGenericMemoryDialog::OnButtonCancelClicked()
{
    SetResult(0);
    reject();
}
