// CInstTraceExportDialog: "Export Instruction Trace Data", the file of the trace's CSV export and the export itself.
#include "ui/trace/InstTraceExportDialog.h"

#include "ui/trace/InstTraceCsv.h"

#include "core/CodeAnalysis.h"
#include "debuginfo/ElfApi.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "script/ConsoleModel.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/WidgetStyle.h"

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace {
const QStringList kSettingsGroup = {QStringLiteral("AppData"), QStringLiteral("InstTraceExportDialog")};
const QString kDirKey = QStringLiteral("DefaultDirectory");
const QString kTitle = QStringLiteral("Export Instruction Trace Data");
} // namespace

CInstTraceExportDialog::CInstTraceExportDialog(QWidget *pParent)
    : CDialog(pParent)
{
    setObjectName(QStringLiteral("InstTraceExportDialog"));
    resize(267, 114);
    setWindowIcon(GetIcon(QStringLiteral("drive-download.png")));
    setWindowTitle(kTitle);
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout_3"));
    column->setContentsMargins(8, 8, 8, 10);
    auto *group = new QGroupBox(QStringLiteral("Output File"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto *groupColumn = new QVBoxLayout(group);
    groupColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    groupColumn->setContentsMargins(-1, 10, -1, -1);
    auto *frame = new QFrame(group);
    frame->setObjectName(QStringLiteral("frameFile"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setAutoFillBackground(true);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *row = new QHBoxLayout(frame);
    row->setObjectName(QStringLiteral("horizontalLayout_6"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(frame);
    m_edit->setObjectName(QStringLiteral("editBoxFile"));
    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_edit);
    m_select = new QToolButton(frame);
    m_select->setObjectName(QStringLiteral("buttonSelectFile"));
    m_select->setText(QStringLiteral("..."));
    m_select->setIcon(GetIcon(QStringLiteral("folder-horizontal-open.png")));
    m_select->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_select->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_select);
    groupColumn->addWidget(frame);
    column->addWidget(group);
    column->addSpacerItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    column->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CInstTraceExportDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CInstTraceExportDialog::reject);
    InitDialogAppearance(this);
    m_validateTimer = new QTimer(this);
    // Single shot on purpose: OnValidateTimerTimeout starts it again after its check, so a slow
    // file system delays the next check instead of piling up timeouts.
    m_validateTimer->setSingleShot(true);
    m_validateTimer->setInterval(100);
    connect(m_validateTimer, &QTimer::timeout, this, &CInstTraceExportDialog::OnValidateTimerTimeout);
    // OK follows the typed name at once, as Enter may come right after the typing.
    connect(m_edit, &QLineEdit::textChanged, this, &CInstTraceExportDialog::Validate);
    connect(m_select, &QToolButton::clicked, this, &CInstTraceExportDialog::OnButtonSelectFileClicked);
    // This fills m_defaultDir alone. The edit stays empty until showEvent, while
    // GetDefaultFilePath already works on a dialog that is not shown.
    RestoreState();
}

CInstTraceExportDialog::~CInstTraceExportDialog()
{
    // Export does not set the result, accept does. A direct call of Export therefore does not by
    // itself make the folder get stored.
    if (CDialog::GetResult() == QDialog::Accepted)
        SaveState();
}

void CInstTraceExportDialog::RestoreState()
{
    m_defaultDir = CSettingsStore::GetValue(kSettingsGroup, kDirKey).toString();
}

void CInstTraceExportDialog::SaveState()
{
    const QString path = m_edit->text();
    // An empty name stores an empty value, which GetDefaultDirectory turns into the home directory
    // the next time.
    CSettingsStore::SetValue(kSettingsGroup, kDirKey, path.isEmpty() ? QString() : GetCanonicalDirPath(path));
}

QString CInstTraceExportDialog::GetDefaultDirectory() const
{
    return m_defaultDir.isEmpty() ? QDir::homePath() : m_defaultDir;
}

QString CInstTraceExportDialog::GetDefaultFileName()
{
    return QStringLiteral("Tavix_Instruction_Trace_") + Util::FormatDate(QDate::currentDate()) + QStringLiteral(".csv");
}

QString CInstTraceExportDialog::GetDefaultFilePath() const
{
    // The directory decides: nothing is created to find out.
    const QString dir = GetDefaultDirectory();
    const QString path = dir + QLatin1Char('/') + GetDefaultFileName();
    // An existing file is proposed even when its folder is read-only; Validate then decides
    // whether OK is enabled. If neither test holds, the bare file name is returned, which Qt
    // resolves against the current directory of the process.
    if (QFileInfo::exists(path) || QFileInfo(dir).isWritable())
        return path;
    return GetDefaultFileName();
}

void CInstTraceExportDialog::showEvent(QShowEvent *event)
{
    CDialog::showEvent(event);
    m_edit->setText(GetDefaultFilePath());
    // Setting a text equal to the old one emits no textChanged, so a dialog shown again with the
    // same default would keep a stale OK button without this call.
    Validate();
    // The width follows the application font: with digits 7 pixels wide it is 40 * 7 = 280.
    // Centring comes afterwards because it depends on the final size.
    resize(40 * GetTextWidth(FONT_APP, QStringLiteral("0")), minimumSizeHint().height());
    CenterOnParent(this);
    m_validateTimer->start();
}

void CInstTraceExportDialog::hideEvent(QHideEvent *event)
{
    // A hidden dialog must not go on probing the file system; showEvent starts the timer again.
    m_validateTimer->stop();
    CDialog::hideEvent(event);
}

void CInstTraceExportDialog::OnValidateTimerTimeout()
{
    // Whether the path can be written may change without any typing, for example when another
    // program locks the file or the folder is removed, so the check is repeated while the dialog
    // is visible.
    Validate();
    m_validateTimer->start();
}

void CInstTraceExportDialog::Validate()
{
    if (QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok))
        ok->setEnabled(IsFileWritable(m_edit->text()));
}

void CInstTraceExportDialog::OnButtonSelectFileClicked()
{
    m_edit->setText(QFileDialog::getSaveFileName(this, kTitle, m_edit->text(), QStringLiteral("*.csv")));
    Validate();
}

// The dialog closes after a failed export too. The reason is then found in the console and in
// GetLastError.
void CInstTraceExportDialog::accept()
{
    // The close below rejects the dialog: the own result keeps the answer
    // for the destructor, which stores the folder only after OK.
    SetResult(QDialog::Accepted);
    setResult(QDialog::Accepted);
    (void)Export(m_edit->text());
    close();
}

int CInstTraceExportDialog::Export(const QString &FilePath)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Every row's texts come from the analysis cache: fill it once.
    std::vector<CodeAnalysis::RANGE> ranges;
    // The ranges are copied inside RunLocked and disassembled after it has returned. The end is
    // one past the last byte: start 0x1000 with size 0x200 gives {0x1000, 0x1200}. Empty segments
    // are left out.
    ElfApi::RunLocked([&] {
        for (const CMemBlock &segment : ElfApi::GetDataSegments())
            if (segment.Size)
                ranges.push_back({segment.Start, segment.Start + segment.Size});
    });
    if (!ranges.empty())
        (void)CodeAnalysis::DisassembleRanges(int(ranges.size()), ranges.data());
    const int rc = WriteCSV(FilePath);
    // Qt keeps override cursors on a stack. A return added between the push above and this line
    // would leave the wait cursor on the whole application.
    QApplication::restoreOverrideCursor();
    return rc;
}

// The shared error exit of WriteCSV: it returns -1 so that a caller can report and leave in one
// statement.
int CInstTraceExportDialog::Fail(const QString &Text)
{
    m_lastError = Text;
    CConsoleModel::PrintError(Text);
    qWarning().noquote() << Text;
    return -1;
}

int CInstTraceExportDialog::WriteCSV(const QString &FilePath)
{
    QString why;
    if (FilePath.isEmpty())
        return Fail(QStringLiteral("Cannot export instruction trace data: no file name"));
    // Checked before the text is built, so that an unusable path fails at once and not after a
    // long trace has been formatted.
    if (!IsFileWritable(FilePath, &why))
        return Fail(QStringLiteral("Cannot export instruction trace data: could not write file %1: %2").arg(FilePath, why));
    CStatusBar *status = CStatusBar::_GetSingleton();
    status->SetProgressMessage(QStringLiteral("Exporting Instruction Trace Data..."));
    status->StartProgress(0, int(m_blocks.size()));
    status->SetProgressValue(1);
    // Events run between blocks to keep the progress display alive. User input is held back, since
    // a click or key could otherwise start other work while Build is walking m_blocks. The
    // callback returns true each time, so the text is not cut short.
    const QByteArray text = InstTraceCsv::Build(m_blocks, &InstTraceCsv::ProgramTexts, [status](int block) {
        status->SetProgressValue(block);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
        return true;
    });
    // Ended before the write, so the progress display is gone on the error return as well.
    status->EndProgress();
    // A failed write leaves the old file as it was.
    if (!WriteFileBytes(FilePath, text, &why))
        return Fail(QStringLiteral("Cannot export instruction trace data: could not write file %1: %2").arg(FilePath, why));
    // Cleared on success, so GetLastError does not report the failure of an earlier attempt.
    m_lastError.clear();
    return 0;
}
