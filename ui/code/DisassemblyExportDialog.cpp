// CDisassemblyExportDialog: the "Export Disassembly Data" dialog: what to export, where, and the export.
#include "ui/code/DisassemblyExportDialog.h"

#include "ui/code/DisassemblyCsv.h"

#include "core/CodeAnalysis.h"
#include "debuginfo/ElfApi.h"
#include "expression/Expression.h"
#include "expression/Symbol.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Parse.h"
#include "foundation/SettingsStore.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/WidgetStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace {

// Lets the user choose functions or an address range and an output file, then exports the
// disassembly as CSV. While the dialog is visible, text changes, the choice of entity and a
// repeating timer lead to ValidateInput, which enables or disables OK. On OK, accept calls Export:
// GetExportRanges turns the choice into address ranges, the code analysis disassembles them into
// its cache, and WriteCsvFile writes them with progress in the status bar. The last output
// directory lives in the settings, read by the constructor and stored by the destructor after an
// accepted run.
const QStringList kExportSettingsGroup = {QStringLiteral("AppData"), QStringLiteral("DisassemblyExportDialog")};
const QString kDirectoryKey = QStringLiteral("DefaultDirectory");

// Whether a file can be written at the path, touching nothing: validation
// runs every 100 ms while the user types and must not create and delete
// files at half-typed paths (nor take a directory for a file).
bool IsUsableOutputPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isDir())
        return false;
    // An existing file must itself be writable; the rights of its directory are asked below, for a
    // file that is yet to be created.
    if (info.exists())
        return info.isWritable();
    // For a bare file name this is the current working directory, so relative paths are accepted.
    const QFileInfo dir(info.absolutePath());
    return dir.isDir() && dir.isWritable();
}

bool ParseAddr(const QString &text, U32 *value)
{
    // Numbers are read as hexadecimal with or without the prefix: "100" and "0x100" both give 256.
    // Digit separators are dropped, so addresses can be pasted as the views show them.
    QString t = text.trimmed();
    t.remove(Util::DIGIT_SEPARATOR);
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, 16);
    // Rejects what does not fit 32 bits, such as 1FFFFFFFF, instead of cutting it. The output is
    // written on success alone, so callers must check the result.
    if (!ok || t.isEmpty() || v > 0xFFFFFFFFull)
        return false;
    *value = U32(v);
    return true;
}

} // namespace

CDisassemblyExportDialog::CDisassemblyExportDialog(QWidget *pParent)
    : CDialog(pParent)
{
    // Creates the widgets that the connections below refer to, so it has to come first.
    InitUi();
    // The buttons exclude one another, so one switch toggles two of them and the slot runs twice.
    // It derives its state from the buttons afresh, so the repetition does no harm.
    connect(radioButtonAllFunctions, &QRadioButton::toggled, this, &CDisassemblyExportDialog::OnExportEntityChanged);
    connect(radioButtonFunction, &QRadioButton::toggled, this, &CDisassemblyExportDialog::OnExportEntityChanged);
    connect(radioButtonAddrRange, &QRadioButton::toggled, this, &CDisassemblyExportDialog::OnExportEntityChanged);
    connect(buttonSelectFile, &QToolButton::clicked, this, &CDisassemblyExportDialog::OnButtonSelectFileClicked);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &CDisassemblyExportDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &CDisassemblyExportDialog::reject);
    connect(editBoxStartAddr, &QLineEdit::textChanged, this, [this] { ValidateInput(); });
    connect(editBoxEndAddr, &QLineEdit::textChanged, this, [this] { ValidateInput(); });
    connect(editBoxFile, &QLineEdit::textChanged, this, [this] { ValidateInput(); });
    RestoreState();
    // InitUi checks a radio button before the signals are connected, so the matching frame has to
    // be set up by this call.
    OnExportEntityChanged();
}

CDisassemblyExportDialog::~CDisassemblyExportDialog()
{
    // The child widgets still exist here, as QWidget's destructor deletes them later, so SaveState
    // can read the file box.
    if (GetResult() == QDialog::Accepted)
        SaveState();
}

void CDisassemblyExportDialog::InitUi()
{
    setObjectName(QStringLiteral("DisassemblyExportDialog"));
    setWindowTitle(QStringLiteral("Export Disassembly Data"));
    setWindowIcon(GetIcon(QStringLiteral("drive-download.png")));
    resize(267, 355);
    auto *layout = new QVBoxLayout(this);
    auto *groupEntity = new QGroupBox(QStringLiteral("Entity"), this);
    groupEntity->setObjectName(QStringLiteral("groupBoxEntity"));
    auto *entityLayout = new QVBoxLayout(groupEntity);
    radioButtonAllFunctions = new QRadioButton(QStringLiteral("All Program Functions"), groupEntity);
    radioButtonAllFunctions->setObjectName(QStringLiteral("radioButtonAllFunctions"));
    radioButtonFunction = new QRadioButton(QStringLiteral("Particular Function"), groupEntity);
    radioButtonFunction->setObjectName(QStringLiteral("radioButtonFunction"));
    radioButtonFunction->setChecked(true);
    radioButtonAddrRange = new QRadioButton(QStringLiteral("Address Range"), groupEntity);
    radioButtonAddrRange->setObjectName(QStringLiteral("radioButtonAddrRange"));
    entityLayout->addWidget(radioButtonAllFunctions);
    entityLayout->addWidget(radioButtonFunction);
    entityLayout->addWidget(radioButtonAddrRange);
    layout->addWidget(groupEntity);

    // Holds the input of two entities, the function list and the address boxes;
    // OnExportEntityChanged shows one of the frames and sets the title.
    groupBoxSetting = new QGroupBox(QStringLiteral("Function"), this);
    groupBoxSetting->setObjectName(QStringLiteral("groupBoxSetting"));
    auto *settingLayout = new QVBoxLayout(groupBoxSetting);
    frameComboBox = new QFrame(groupBoxSetting);
    frameComboBox->setObjectName(QStringLiteral("frameComboBox"));
    auto *comboLayout = new QHBoxLayout(frameComboBox);
    comboLayout->setContentsMargins(0, 0, 0, 0);
    comboBoxFunction = new QComboBox(frameComboBox);
    comboBoxFunction->setObjectName(QStringLiteral("comboBoxFunction"));
    // Editable, so a name that is not in the list can be typed; GetFuncAddrRange evaluates
    // whatever text is there.
    comboBoxFunction->setEditable(true);
    comboLayout->addWidget(comboBoxFunction);
    frameEditBoxes = new QFrame(groupBoxSetting);
    frameEditBoxes->setObjectName(QStringLiteral("frameEditBoxes"));
    auto *editLayout = new QHBoxLayout(frameEditBoxes);
    editLayout->setContentsMargins(0, 0, 0, 0);
    editBoxStartAddr = new QLineEdit(frameEditBoxes);
    editBoxStartAddr->setObjectName(QStringLiteral("editBoxStartAddr"));
    auto *to = new QLabel(QStringLiteral("to"), frameEditBoxes);
    to->setObjectName(QStringLiteral("label"));
    editBoxEndAddr = new QLineEdit(frameEditBoxes);
    editBoxEndAddr->setObjectName(QStringLiteral("editBoxEndAddr"));
    editLayout->addWidget(editBoxStartAddr);
    editLayout->addWidget(to);
    editLayout->addWidget(editBoxEndAddr);
    settingLayout->addWidget(frameComboBox);
    settingLayout->addWidget(frameEditBoxes);
    layout->addWidget(groupBoxSetting);

    auto *groupFile = new QGroupBox(QStringLiteral("Output File"), this);
    groupFile->setObjectName(QStringLiteral("groupBox"));
    auto *fileGroupLayout = new QVBoxLayout(groupFile);
    auto *frameFile = new QFrame(groupFile);
    frameFile->setObjectName(QStringLiteral("frameFile"));
    frameFile->setFrameShape(QFrame::StyledPanel);
    auto *fileLayout = new QHBoxLayout(frameFile);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(0);
    editBoxFile = new QLineEdit(frameFile);
    editBoxFile->setObjectName(QStringLiteral("editBoxFile"));
    editBoxFile->setFrame(false);
    editBoxFile->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    buttonSelectFile = new QToolButton(frameFile);
    buttonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
    buttonSelectFile->setText(QStringLiteral("..."));
    buttonSelectFile->setIcon(GetIcon(QStringLiteral("folder-horizontal-open.png")));
    fileLayout->addWidget(editBoxFile);
    fileLayout->addWidget(buttonSelectFile);
    fileGroupLayout->addWidget(frameFile);
    layout->addWidget(groupFile);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);

    InitDialogAppearance(this);
    InitFunctionList();
    // The three input frames share one height, the smallest hint plus 2, so the dialog does not
    // jump when the function list and the address boxes change places. Hints of 24, 22 and 23 give
    // 24.
    const int height = std::min({frameComboBox->sizeHint().height(), frameEditBoxes->sizeHint().height(),
                                 frameFile->sizeHint().height()})
                     + 2;
    for (QFrame *frame : {frameComboBox, frameEditBoxes, frameFile})
        frame->setFixedHeight(height);
    // Single shot, started again by its handler: the 100 ms count from the end of a check, so slow
    // file access cannot make checks follow one another without a pause.
    m_validateTimer.setSingleShot(true);
    m_validateTimer.setInterval(100);
    connect(&m_validateTimer, &QTimer::timeout, this, &CDisassemblyExportDialog::OnValidateTimerTimeout);
}

void CDisassemblyExportDialog::InitFunctionList()
{
    comboBoxFunction->clear();
    // The set drops duplicate names, so functions that share a name appear as one entry. Its own
    // order depends on case, hence the sort below.
    std::set<QString> names;
    ElfApi::RunLocked([&] {
        for (ELF_SYM_HANDLE func : ElfApi::GetFuncs()) {
            const QString name = ElfApi::GetSymName(func, ElfApi::SYM_NAME_SCOPED_AMBIGUOUS);
            if (!name.isEmpty())
                names.insert(name);
        }
    });
    QStringList list(names.begin(), names.end());
    Util::SortCaseInsensitive(list);
    comboBoxFunction->addItems(list);
    // An explicit minimum replaces the combo box's own, so long C++ names cannot force the dialog
    // wide.
    comboBoxFunction->setMinimumWidth(30);
    comboBoxFunction->setCompleter(new QCompleter(list, comboBoxFunction));
}

void CDisassemblyExportDialog::RestoreState()
{
    m_defaultDirectory = CSettingsStore::GetValue(kExportSettingsGroup, kDirectoryKey, QString()).toString();
}

void CDisassemblyExportDialog::SaveState()
{
    // Stores the directory of the chosen file, not the file name, which GetDefaultFileName builds
    // anew.
    CSettingsStore::SetValue(kExportSettingsGroup, kDirectoryKey, GetCanonicalDirPath(editBoxFile->text()));
}

// --- Settings of the export -------------------------------------------------------------------

void CDisassemblyExportDialog::SetAddrRange(U32 Start, U32 End)
{
    // Setting the texts emits textChanged, so the OK button is checked again without a further
    // call. The end is exclusive, as GetAddrRange reads it.
    editBoxStartAddr->setText(Util::FormatHex(Start, 0, true, false));
    editBoxEndAddr->setText(Util::FormatHex(End, 0, true, false));
}

void CDisassemblyExportDialog::SelectFunction(const QString &Name)
{
    // A name that is not in the list leaves the current choice alone, as does an empty one.
    const int index = comboBoxFunction->findText(Name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!Name.isEmpty() && index >= 0)
        comboBoxFunction->setCurrentIndex(index);
}

int CDisassemblyExportDialog::GetEntity() const
{
    if (radioButtonAllFunctions->isChecked())
        return ENTITY_ALL_FUNCTIONS;
    if (radioButtonFunction->isChecked())
        return ENTITY_FUNCTION;
    if (radioButtonAddrRange->isChecked())
        return ENTITY_ADDR_RANGE;
    return ENTITY_ALL_FUNCTIONS;
}

CAddrRange CDisassemblyExportDialog::GetAddrRange() const
{
    U32 start = 0;
    U32 end = 0;
    if (!ParseAddr(editBoxStartAddr->text(), &start) || !ParseAddr(editBoxEndAddr->text(), &end))
        return CAddrRange(0, 0);
    // The end address itself is not exported: 0x100 to 0x180 gives a size of 0x80. An end at or
    // before the start gives size 0, which GetExportRanges leaves out.
    return end > start ? CAddrRange(start, end - start) : CAddrRange(start, 0);
}

CAddrRange CDisassemblyExportDialog::GetFuncAddrRange(const QString &FuncName)
{
    // The name goes through the expression evaluator, so the result need not have a range; the
    // block below deals with that.
    const CSymbol value = CExpression::EvaluateText(FuncName, CSrcLoc());
    const ELF_SYM_HANDLE sym = value.Handle;
    CAddrRange range;
    ElfApi::RunLocked([&] {
        range = ElfApi::GetSymAddrRange(sym);
        // A function without a range of its own may exist as inlined copies; the first of them is
        // exported in its place. Without one the range is empty, and GetExportRanges logs the
        // error.
        if (range.Start == 0xFFFFFFFFu || (range.Start == 0 && range.Size == 0)) {
            const QSymList inlined = ElfApi::GetInlineExpansions(sym);
            range = inlined.isEmpty() ? CAddrRange(0, 0) : ElfApi::GetSymAddrRange(inlined.first());
        }
    });
    return range;
}

QAddrRanges CDisassemblyExportDialog::GetExportRanges() const
{
    QAddrRanges ranges;
    switch (GetEntity()) {
    case ENTITY_ALL_FUNCTIONS:
        ElfApi::RunLocked([&] {
            // Taken over unfiltered: functions without a range stay in the list and are passed
            // over by DisassemblyCsv::Write.
            for (ELF_SYM_HANDLE func : ElfApi::GetFuncs())
                ranges.append(ElfApi::GetSymAddrRange(func));
        });
        break;
    case ENTITY_FUNCTION: {
        const QString name = comboBoxFunction->currentText();
        const CAddrRange range = GetFuncAddrRange(name);
        // Address 0 is a valid start: Cortex-M and RV32 code often lives there.
        if (range.Start != 0xFFFFFFFFu && range.Size != 0) {
            ranges.append(range);
        } else {
            // The list stays empty after this, so WriteCsvFile returns before it opens the file.
            LogError(QStringLiteral("Cannot export disassembly data: address range could not be determined for symbol")
                     + QStringLiteral(" ") + name);
        }
        break;
    }
    default: {
        const CAddrRange range = GetAddrRange();
        if (range.Start != 0xFFFFFFFFu && range.Size != 0)
            ranges.append(range);
        break;
    }
    }
    return ranges;
}

// --- Paths and validation ----------------------------------------------------------------------

QString CDisassemblyExportDialog::GetDefaultFileName()
{
    return QStringLiteral("Tavix_Disassembly_") + Util::FormatDate(QDate::currentDate()) + QStringLiteral(".csv");
}

QString CDisassemblyExportDialog::GetDefaultDirectory() const
{
    return m_defaultDirectory.isEmpty() ? QDir::homePath() : m_defaultDirectory;
}

QString CDisassemblyExportDialog::GetDefaultFilePath() const
{
    const QString candidate = GetDefaultDirectory() + QLatin1Char('/') + GetDefaultFileName();
    // When the default directory cannot be used, the bare file name remains, which refers to the
    // current working directory.
    return IsUsableOutputPath(candidate) ? candidate : GetDefaultFileName();
}

bool CDisassemblyExportDialog::ValidateInput()
{
    // The addresses count for an address range alone. A function name is not checked here; one
    // that cannot be resolved shows up as a logged error during the export.
    bool ok = IsUsableOutputPath(editBoxFile->text());
    if (ok && GetEntity() == ENTITY_ADDR_RANGE) {
        U32 start = 0;
        U32 end = 0;
        ok = ParseAddr(editBoxStartAddr->text(), &start) && ParseAddr(editBoxEndAddr->text(), &end) && end > start;
    }
    if (QPushButton *button = buttonBox->button(QDialogButtonBox::Ok))
        button->setEnabled(ok);
    return ok;
}

void CDisassemblyExportDialog::OnExportEntityChanged()
{
    const int entity = GetEntity();
    frameEditBoxes->setVisible(entity == ENTITY_ADDR_RANGE);
    // The function list stays visible for the export of all functions but is disabled with its
    // group.
    frameComboBox->setVisible(entity != ENTITY_ADDR_RANGE);
    groupBoxSetting->setEnabled(entity != ENTITY_ALL_FUNCTIONS);
    groupBoxSetting->setTitle(entity == ENTITY_ADDR_RANGE ? QStringLiteral("Address Range") : QStringLiteral("Function"));
    ValidateInput();
}

void CDisassemblyExportDialog::OnButtonSelectFileClicked()
{
    editBoxFile->setText(QFileDialog::getSaveFileName(this, QStringLiteral("Export Disassembly Data"), editBoxFile->text(),
                                                      QStringLiteral("*.csv")));
    // setText emits textChanged only for a different text, so choosing the same file again would
    // not be checked without this call.
    ValidateInput();
}

void CDisassemblyExportDialog::OnValidateTimerTimeout()
{
    // Repeated because the answer can change without a signal from the dialog, for instance when
    // the output directory is removed or becomes writable.
    ValidateInput();
    m_validateTimer.start();
}

void CDisassemblyExportDialog::showEvent(QShowEvent *event)
{
    CDialog::showEvent(event);
    // Each show starts from the default path again and replaces a path left in the box.
    editBoxFile->setText(GetDefaultFilePath());
    ValidateInput();
    resize(40 * GetTextWidth(FONT_APP, QStringLiteral("0")), minimumSizeHint().height());
    // Comes after the resize, because the centre depends on the final size.
    CenterOnParent(this);
    m_validateTimer.start();
}

void CDisassemblyExportDialog::hideEvent(QHideEvent *event)
{
    // The handler restarts the timer itself, so without this stop the checks would go on while the
    // dialog is hidden.
    m_validateTimer.stop();
    CDialog::hideEvent(event);
}

// --- Export ------------------------------------------------------------------------------------

void CDisassemblyExportDialog::accept()
{
    // The destructor reads the result through GetResult to decide about saving, and setResult sets
    // QDialog's own. Both are set before the export, during which events are processed.
    SetResult(QDialog::Accepted);
    setResult(QDialog::Accepted);
    (void)Export();
    // The dialog closes whether or not the export succeeded; errors reach the user through the
    // log.
    done(QDialog::Accepted);
}

I64 CDisassemblyExportDialog::Export()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QAddrRanges ranges = GetExportRanges();
    std::vector<CodeAnalysis::RANGE> list;
    // The analysis takes start and end, while a CAddrRange holds start and size.
    for (const CAddrRange &r : ranges)
        list.push_back(CodeAnalysis::RANGE{r.Start, r.GetEnd()});
    // Must come before the writing, which takes its texts from the analysis cache filled here.
    if (!list.empty())
        (void)CodeAnalysis::DisassembleRanges(int(list.size()), list.data());
    const I64 lines = WriteCsvFile(ranges);
    QApplication::restoreOverrideCursor();
    return lines;
}

I64 CDisassemblyExportDialog::WriteCsvFile(const QAddrRanges &Ranges)
{
    const QString path = editBoxFile->text();
    // Nothing to export: returning before the file is opened keeps an existing file and creates no
    // new one.
    if (Ranges.isEmpty())
        return -1;
    // A failed export leaves an existing file as it was.
    CFileWriter file(path);
    if (!file.Open()) {
        LogError(QStringLiteral("Cannot export disassembly data: could not write file %1: %2").arg(path, file.ErrorText()));
        return -1;
    }
    // Override cursors stack, so this one needs its own restore besides the one in Export.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Summed in 64 bits, since the ranges together can exceed 32. The progress bar takes an int,
    // so total and progress are capped at 0x7FFFFFFF in the same way.
    U64 total = 0;
    for (const CAddrRange &r : Ranges)
        total += r.Size;
    CStatusBar *status = CStatusBar::_GetSingleton();
    if (status) {
        status->SetProgressMessage(QStringLiteral("Exporting Disassembly Data..."));
        status->StartProgress(0, int(std::min<U64>(total, 0x7FFFFFFF)));
        status->SetProgressValue(1);
    }
    I64 lines = DisassemblyCsv::Write(file, Ranges, [status](U64 done) {
        if (status)
            status->SetProgressValue(int(std::min<U64>(done, 0x7FFFFFFF)));
        // Lets the progress bar repaint, for about 1 ms per line. User input is held back so that
        // no click can close the dialog or start a second export meanwhile; timers, the
        // validation's among them, still run.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
    });
    // Commit is reached only when the lines were written. A failed write or commit gives -1, and
    // the progress and cursor are put back below in either case, before the error is logged.
    if (lines < 0 || !file.Commit())
        lines = -1;
    if (status)
        status->EndProgress();
    QApplication::restoreOverrideCursor();
    if (lines < 0)
        LogError(QStringLiteral("Cannot export disassembly data: could not write file %1: %2").arg(path, file.ErrorText()));
    return lines;
}
