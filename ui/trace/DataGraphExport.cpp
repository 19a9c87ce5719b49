// CDataGraphWindow: the export of the held sample records as CSV.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSamplesDataModel.h"
#include "ui/trace/DataGraphSetupDataModel.h"
#include "ui/trace/InstTraceCsv.h"

#include "foundation/FileHelpers.h"
#include "script/ConsoleModel.h"
#include "ui/framework/StatusBar.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

#include <climits>

namespace {

const QString kExportCaption = QStringLiteral("Export Sampling Data");
const QString kExportFilter = QStringLiteral("CSV file (*.csv)");
// Records between two looks at the status bar (progress, Cancel).
constexpr U64 kRecordsPerStep = 4096;

CDataGraphWindow::SAVE_FILE_CHOOSER &Chooser()
{
    static CDataGraphWindow::SAVE_FILE_CHOOSER chooser;
    return chooser;
}

} // namespace

void CDataGraphWindow::SetSaveFileChooser(SAVE_FILE_CHOOSER chooser) { Chooser() = std::move(chooser); }

void CDataGraphWindow::OnActionExportTriggered()
{
    const SAVE_FILE_CHOOSER &choose = Chooser();
    const QString path = choose ? choose(this, kExportCaption, GetDefaultExportPath(), kExportFilter)
                                : QFileDialog::getSaveFileName(this, kExportCaption, GetDefaultExportPath(), kExportFilter);
    if (path.isEmpty())
        return;
    if (!ExportCSV(path))
        return;   // ExportCSV told the user why
    exportDir = QFileInfo(path).canonicalPath();
}

bool CDataGraphWindow::ExportCSV(const QString &path)
{
    const auto fail = [&path](const QString &why) {
        CConsoleModel::PrintError(QStringLiteral("Cannot export sampling data to \"%1\": %2").arg(path, why));
        return false;
    };
    const CHSSBuffer &ring = hssBuffer;
    const U64 count = ring.GetCount();
    const int expressions = setupModel->GetExpressionCount();
    // Written beside the target and renamed over it at the end: a failed or
    // cancelled export leaves an existing file as it was.
    CFileWriter file(path);
    if (!file.Open())
        return fail(QStringLiteral("the file cannot be opened for writing (%1)").arg(file.ErrorText()));

    // Expression texts may hold commas (a macro's arguments) or quotes (a
    // character literal): quoted where needed so every reader splits alike.
    QStringList header;
    for (int col = 1; col < expressions + 2; col++)
        header << InstTraceCsv::QuoteField(samplesModel->headerData(col, Qt::Horizontal).toString().trimmed(), false);
    QByteArray text = header.join(QLatin1Char(',')).toLatin1() + '\n';

    QList<int> formats;
    for (int j = 0; j < expressions; j++)
        formats << GetItemDisplayFormat(setupModel->index(j, 0));

    CStatusBar *status = count > kRecordsPerStep ? CStatusBar::_GetSingleton() : nullptr;
    if (status) {
        status->SetProgressMessage(QStringLiteral("Exporting Sampling Data..."));
        status->StartProgress(0, int(qMin<U64>(count, INT_MAX)));
    }
    // Records are numbered from the first one written after the last clear:
    // a record found before the GUI handled events is found again after it,
    // although the ring may have taken new records and dropped old ones.
    const auto firstHeld = [&ring] { return ring.GetRecordsWritten() - ring.GetCount(); };
    const U64 firstSeq = firstHeld();
    const U64 writtenAtStart = ring.GetRecordsWritten();
    QString why;
    for (U64 n = 0; n < count; n++) {
        if (status && n % kRecordsPerStep == 0 && n > 0) {
            status->SetProgressValue(int(qMin<U64>(n, INT_MAX)));
            // The GUI keeps painting and the sampling keeps reading.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
            if (status->WasCanceled()) {
                why = QStringLiteral("cancelled");
                break;
            }
            if (ring.GetRecordsWritten() < writtenAtStart || firstHeld() > firstSeq + n
                || ring.GetRecordSize() == 0 || setupModel->GetExpressionCount() != expressions) {
                why = QStringLiteral("the samples were cleared or overwritten while they were exported");
                break;
            }
        }
        const U64 i = firstSeq + n - firstHeld();
        text += QByteArray::number(setupModel->GetRecordTime(i));
        for (int j = 0; j < expressions; j++) {
            const double v = ring.GetValue(setupModel->GetExpression(j), i);
            text += ',';
            text += InstTraceCsv::QuoteField(setupModel->FormatValue(j, v, formats[j], false), false).toLatin1();
        }
        text += '\n';
    }
    if (status)
        status->EndProgress();
    if (!why.isEmpty()) {
        file.Cancel();
        return fail(why);
    }
    if (!file.Write(text) || !file.Commit())
        return fail(QStringLiteral("the file cannot be written (%1)").arg(file.ErrorText()));
    return true;
}
