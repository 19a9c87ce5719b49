// CSourceWindow: saving documents with their own line endings, the questions about unsaved changes, tab marks.
#include "ui/code/SourceWindow.h"

#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/SourceText.h"
#include "foundation/SrcLoc.h"
#include "foundation/SysVar.h"
#include "script/VScript.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/dialogs/MessageBoxes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>

CSourceWindow::SaveFailureNotice CSourceWindow::s_saveFailureNotice;
CSourceWindow::SrcBreakpointMover CSourceWindow::s_srcBreakpointMover;

void CSourceWindow::SetSrcBreakpointMover(SrcBreakpointMover Mover)
{
    s_srcBreakpointMover = std::move(Mover);
}

void CSourceWindow::SetSaveFailureNotice(SaveFailureNotice Notice)
{
    s_saveFailureNotice = std::move(Notice);
}

SRC_FILE_INFO *CSourceWindow::RecordOfFileNo(U32 FileNo)
{
    // The editor keys documents by the file index of their path, which the
    // program database shares; a document the program does not know has
    // only that one.
    for (const QString &key : m_documentOrder) {
        SRC_FILE_INFO &record = m_documents[key];
        if (CSourceEditor::EditKeyOf(record.FilePath) == FileNo)
            return &record;
    }
    return nullptr;
}

QString CSourceWindow::ApplyLineEndings(const QString &Text, int Format)
{
    if (Format != EOL_FORMAT_NONE)
        return Util::ConvertLineEndings(Text, Format);
    CInputDialog dialog(this);
    dialog.SetTitle(GetProductTitle(false, true));
    const QStringList labels = SysVar::GetSelectionLabels(&SysVars[PREF_TERMINAL_EOL_FORMAT]);
    dialog.comboBox->addItems(labels);
    dialog.comboBox->setCurrentIndex(0);
    dialog.labelText->setText(QStringLiteral("The document to be saved contains inconsistent line endings.\n"
                                             "Please specify which format is to be used before saving."));
    dialog.buttonBox->setCenterButtons(true);
    const QString chosen = dialog.GetItem();
    // Cancelling the question does not cancel the save: the text goes out with line feeds.
    if (chosen.isEmpty())
        return Text;
    return Util::ConvertLineEndings(Text, int(labels.indexOf(chosen)));
}

bool CSourceWindow::IsChangedOnDisk(const SRC_FILE_INFO &Record)
{
    // A file that is gone takes nothing from anyone when it is written again.
    if (!Record.TextLoaded || !IsExistingFile(Record.FilePath))
        return false;
    return SourceText::ContentHash(ReadFileBytes(Record.FilePath)) != Record.ContentHash;
}

void CSourceWindow::ReloadDocument(SRC_FILE_INFO &Record)
{
    const bool active = Record.Key == m_activeKey;
    if (active) {
        Record.SliderPos = m_vBar->value();
        Record.CursorPos = m_editor->GetCursorTextPos();
    }
    // The edit buffer goes with its edits; the text comes from the file.
    m_editor->CloseDocument(CSourceEditor::EditKeyOf(Record.FilePath));
    LoadDocumentText(Record.FilePath);
    if (active)
        ShowActiveDocument();
}

void CSourceWindow::ReportSaveFailure(const QString &Message)
{
    if (s_saveFailureNotice)
        s_saveFailureNotice(Message);
    else
        ShowMessageBox(QStringLiteral("Save Document"), Message, 0, QStringLiteral("document--exclamation.png"),
                       QDialogButtonBox::Ok);
}

QString CSourceWindow::NameBeside(const QString &Path)
{
    // "demo.c" -> "demo.tavix-edit.c", then "demo.tavix-edit-2.c", ...:
    // never the name of a file (or a link) that is there.
    const QFileInfo info(Path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1;; ++n) {
        const QString name = info.completeBaseName() + QStringLiteral(".tavix-edit")
                             + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + suffix;
        const QString aside = info.dir().filePath(name);
        if (!QFileInfo::exists(aside) && !QFileInfo(aside).isSymLink())
            return aside;
    }
}

bool CSourceWindow::SaveBesideChangedFile(const SRC_FILE_INFO &Record, const QByteArray &Bytes)
{
    const QString aside = NameBeside(Record.FilePath);
    QString reason;
    if (!WriteFileBytes(aside, Bytes, &reason)) {
        LogError(QStringLiteral("%1 was changed on disk after it was opened, and the edits could not be saved beside "
                                "it as %2: %3. The edits are kept in the editor.")
                     .arg(Record.FilePath, aside, reason));
        return false;
    }
    LogError(QStringLiteral("%1 was changed on disk after it was opened. No one could be asked while a project function "
                            "runs: the edits were saved as %2 beside it, and %1 was left as it is.")
                 .arg(Record.FilePath, aside));
    return false;
}

bool CSourceWindow::SaveDocument(U32 FileNo)
{
    SRC_FILE_INFO *record = RecordOfFileNo(FileNo);
    if (!m_editor || !record)
        return false;
    const QString path = record->FilePath;
    QString text = m_editor->GetEditedText(path);
    if (!m_editor->HasEditBuffer(FileNo))
        text = record->PlainText;
    text = ApplyLineEndings(text, record->EolFormat);
    // The document keeps the encoding it was read in.
    const QByteArray bytes = SourceText::Encode(text, record->Encoding, record->HasByteOrderMark);
    // Another program's change since the file was read is never overwritten
    // unasked; with no one to ask (a project function runs) both are kept.
    if (IsChangedOnDisk(*record)) {
        if (VScript::IsExecuting())
            return SaveBesideChangedFile(*record, bytes);
        const int answer = AskOverwriteChangedDocument(record->FileName);
        if (answer == ANSWER_NO) {
            // The document is the file again: nothing is left unsaved.
            ReloadDocument(*record);
            return true;
        }
        if (answer != ANSWER_YES)
            return false;
    }
    // A save that fails half way leaves the old file as it was.
    QString reason;
    if (!WriteFileBytes(path, bytes, &reason)) {
        LogError(QStringLiteral("Could not save %1: %2").arg(path, reason));
        ReportSaveFailure(
            QStringLiteral("%1 could not be saved: %2\n\nThe file on disk is unchanged; the edits are kept in the editor.")
                .arg(path, reason));
        return false;
    }
    m_savedFromEditor.insert(record->Key, true);
    // What is on disk now is the document's text.
    record->ContentHash = SourceText::ContentHash(bytes);
    record->PlainText = m_editor->HasEditBuffer(FileNo) ? m_editor->GetEditedText(path) : record->PlainText;
    m_editor->OnDocumentSaved(FileNo);
    return true;
}

bool CSourceWindow::Save(const QString &FileNameOrPath)
{
    const SRC_FILE_INFO &record = GetFile(FileNameOrPath);
    if (record.FilePath.isEmpty())
        return false;
    return SaveDocument(CSourceEditor::EditKeyOf(record.FilePath));
}

bool CSourceWindow::SaveAll()
{
    QList<U32> fileNos;
    for (const QString &key : m_documentOrder)
        if (Record(key).HasUnsavedChanges)
            fileNos << CSourceEditor::EditKeyOf(Record(key).FilePath);
    bool saved = true;
    for (U32 fileNo : fileNos)
        saved = SaveDocument(fileNo) && saved;
    return saved;
}

int CSourceWindow::NotifyUserClose(const QString &FilePathOrName)
{
    const SRC_FILE_INFO &record = GetFile(FilePathOrName);
    if (record.FilePath.isEmpty())
        return 1;
    const QString path = record.FilePath;
    int result = 0;
    if (record.HasUnsavedChanges) {
        result = AskSaveDocument(record.FileName);
        if (result == ANSWER_CANCEL)
            return ANSWER_CANCEL;
        // A save that failed keeps the document and its edits open.
        if (result == ANSWER_YES && !Save(path))
            return ANSWER_CANCEL;
    }
    Close(path);
    return result;
}

int CSourceWindow::AskAndSaveBeforeClosing(QStringList names)
{
    if (names.isEmpty())
        return 0;
    const int result = AskSaveDocumentChanges(names);
    if (result == ANSWER_CANCEL)
        return ANSWER_CANCEL;
    if (result == ANSWER_YES && !SaveAll())
        return ANSWER_CANCEL;
    return result;
}

int CSourceWindow::NotifyUserCloseAll()
{
    const int result = AskAndSaveBeforeClosing(GetDocsWithUnsavedChangesFileNames());
    if (result == ANSWER_CANCEL)
        return ANSWER_CANCEL;
    CloseAll();
    return result;
}

int CSourceWindow::NotifyUserCloseAllButThis()
{
    QStringList names = GetDocsWithUnsavedChangesFileNames();
    names.removeAll(GetActiveFile().FileName);
    const int result = AskAndSaveBeforeClosing(names);
    if (result == ANSWER_CANCEL)
        return ANSWER_CANCEL;
    CloseAllButThis();
    return result;
}

QStringList CSourceWindow::GetDocsWithUnsavedChangesFileNames() const
{
    QStringList names;
    for (const QString &key : m_documentOrder)
        if (Record(key).HasUnsavedChanges)
            names << Record(key).FileName;
    return names;
}

bool CSourceWindow::HasDocumentWithUnsavedChanges() const
{
    for (const QString &key : m_documentOrder)
        if (Record(key).HasUnsavedChanges)
            return true;
    return false;
}

void CSourceWindow::ResetFileSaveStates()
{
    m_savedFromEditor.clear();
    m_editor->GetCanvas()->update();
    UpdateSidebar();
    UpdateActions();
}

void CSourceWindow::UpdateDocTabBarTexts()
{
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        const bool unsaved = GetTabFile(i).HasUnsavedChanges;
        QString text = m_tabWidget->tabText(i);
        if (text.contains(QLatin1Char('*')) == unsaved)
            continue;
        text.remove(QLatin1Char('*'));
        if (unsaved)
            text += QLatin1Char('*');
        m_tabWidget->setTabText(i, text);
    }
}

// --- The editor's document notices ---------------------------------------------------

void CSourceWindow::OnDocumentStateChanged(U32 FileNo, bool HasUnsavedChanges)
{
    if (SRC_FILE_INFO *record = RecordOfFileNo(FileNo)) {
        record->HasUnsavedChanges = HasUnsavedChanges;
        UpdateSidebar();
        UpdateActions();
        UpdateDocTabBar();
    }
    emit DocumentStateChanged(FileNo, HasUnsavedChanges);
}

void CSourceWindow::OnDocumentEdited(const EDIT_EVENT &Event)
{
    if (Event.Type != EDIT_TYPE_LINES_INSERTED && Event.Type != EDIT_TYPE_LINES_REMOVED)
        return;
    // A removal at the end of the text names a row past the last one: its
    // line lies as far past the last line, so no line above moves.
    const int lastRow = m_editor->GetRowCount() - 1;
    const int line = Event.Row <= lastRow ? m_editor->GetLine(Event.Row).Line
                                          : m_editor->GetLineCount() + (Event.Row - std::max(lastRow, 0));
    const CSrcLoc loc(m_editor->GetFileNo(), line, 0);
    if (s_srcBreakpointMover)
        s_srcBreakpointMover(loc, Event.Count);
}
