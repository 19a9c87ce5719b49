// CSourceFilesDataModel: building the file records, their cells, re-resolution and the Path edit.
#include "SourceFilesDataModel.h"

#include "debuginfo/ElfApi.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "script/GuiAction.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/ToolTip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QThread>

namespace {

// Matched to the COLUMNS enum by position alone, so a column added or moved there needs its title
// at the same place here. A title left out would compile and leave a null pointer at the end.
const char *const kSourceFilesHeaders[CSourceFilesDataModel::COL_COUNT] = {"File", "Status", "Size", "#Insts", "Path"};

CSourceFilesDataModel::DOC_LINES &DocLines()
{
    // Constructed on the first call, so installing a counter does not depend on the initialization
    // order of other static objects. Setter and getter share this one instance through the
    // returned reference.
    static CSourceFilesDataModel::DOC_LINES counter;
    return counter;
}

// The application's own thread, even in tests that never record the GUI
// thread (where IsGuiThread() says yes on every thread).
bool OnApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The database knows a file by the path of its debug information; a
// located file goes by the alias that points to it.
U32 FileIndexOf(const QString &path)
{
    // The path as given is tried first, so the alias lookup runs only when the database does not
    // know it. If both fail, the result stays 0xFFFFFFFF, which FromPath takes as "no code facts".
    U32 index = ElfApi::GetSrcFileIndex(path);
    if (index == 0xFFFFFFFF) {
        const QString alias = CFileFinder::GetInstance()->GetAliasOf(path);
        if (alias != path)
            index = ElfApi::GetSrcFileIndex(alias);
    }
    return index;
}

} // namespace

SRC_FILE_ROW SRC_FILE_ROW::FromPath(const QString &path)
{
    SRC_FILE_ROW r;
    if (path.isEmpty())
        return r;
    r.Path = path;
    r.FileIndex = FileIndexOf(path);
    // A file without code of its own has an empty range: start and end meet.
    const CAddrRange range = r.FileIndex != 0xFFFFFFFF ? ElfApi::GetFileAddrRange(r.FileIndex) : CAddrRange();
    r.CodeStart = range.Start;
    r.CodeEnd = range.GetEnd();
    if (r.FileIndex != 0xFFFFFFFF) {
        // Clamped as a signed 64-bit value before narrowing, since a plain cast would wrap:
        // 0x100000010 becomes 0xFFFFFFFF here instead of 0x10, and -1 becomes 0.
        r.CodeSize = U32(qBound(I64(0), I64(ElfApi::GetFileCodeSize(r.FileIndex)), I64(0xFFFFFFFF)));
        // Instruction counts come from the core plugin, which runs in the GUI thread only.
        r.InstCount = OnApplicationThread() ? U32(qBound(I64(0), I64(ElfApi::GetFileInstCount(r.FileIndex)), I64(0xFFFFFFFF))) : 0;
        r.CodeLines = I32(ElfApi::GetFileLineCount(r.FileIndex));
    }
    r.FileName = GetFileName(path);
    // The last dot counts: "a.inl.H" gives "h", while a name without a dot or ending in one gives
    // an empty extension.
    const int dot = r.FileName.lastIndexOf(QLatin1Char('.'));
    r.Ext = dot >= 0 ? r.FileName.mid(dot + 1).toLower() : QString();
    r.TypeText = GetFileTypeText(r.Ext).toLower();
    r.DisplayName = GetFileName(CFileFinder::GetInstance()->GetAliasOf(path));
    if (r.DisplayName.isEmpty())
        r.DisplayName = r.FileName;
    // Path keeps the text as given for exact matches and lookups, while NormPath is what Build
    // merges by, the Path column shows and the item id is hashed from.
    r.NormPath = NormalizePath(path);
    r.Exists = QFileInfo::exists(path);
    return r;
}

QString SRC_FILE_ROW::StatusText() const
{
    return HasCode() ? QStringLiteral("compiled") : QStringLiteral("included");
}

QString SRC_FILE_ROW::GetToolTipText() const
{
    QStringList labels, values;
    GetToolTipRows(&labels, &values);
    CToolTip *tip = CToolTip::_GetSingleton();
    tip->SetRawText(FileName);
    tip->SetRows(labels, values);
    return tip->GetText();
}

// StatusText looks at code only, so a missing file that holds code would still read "compiled";
// existence is therefore tested first here.
void SRC_FILE_ROW::GetToolTipRows(QStringList *labels, QStringList *values) const
{
    *labels = {QStringLiteral("Type"), QStringLiteral("Status")};
    *values = {TypeText, Exists ? StatusText() : QStringLiteral("missing")};
    const int lines = CSourceFilesDataModel::GetDocLines(Path);
    if (lines > 0) {
        *labels << QStringLiteral("Lines");
        *values << QString::number(lines);
    }
    if (HasCode()) {
        *labels << QStringLiteral("Size") << QStringLiteral("Instructions");
        *values << QStringLiteral("%1 (%2)").arg(Util::FormatHex(CodeSize, 0, true, true)).arg(CodeSize)
                << Util::FormatDec(InstCount, true);
    }
}

void CSourceFilesDataModel::SetDocLineCounter(DOC_LINES counter)
{
    DocLines() = std::move(counter);
}

int CSourceFilesDataModel::GetDocLines(const QString &path)
{
    // Calling an empty std::function throws, hence the test before the call.
    return DocLines() ? DocLines()(path) : 0;
}

CSourceFilesDataModel::CSourceFilesDataModel(CModelViewWindow *pWindow)
    : CTableModel(pWindow)
{
    setObjectName(QStringLiteral("SrcFilesDataModel"));
}

// The pointer leads into m_rows and holds only until the list is next changed or reset. Null
// covers invalid indexes, child indexes and rows out of range, so callers need no checks of their
// own.
const SRC_FILE_ROW *CSourceFilesDataModel::GetItem(const QModelIndex &Index) const
{
    if (!Index.isValid() || Index.parent().isValid() || Index.row() < 0 || Index.row() >= m_rows.size())
        return nullptr;
    return &m_rows.at(Index.row());
}

int CSourceFilesDataModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(m_rows.size());
}

int CSourceFilesDataModel::columnCount(const QModelIndex &) const
{
    return COL_COUNT;
}

QVariant CSourceFilesDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    return TitledHeaderData(kSourceFilesHeaders, COL_COUNT, Section, Orientation, Role);
}

QVariant CSourceFilesDataModel::data(const QModelIndex &Index, int Role) const
{
    const SRC_FILE_ROW *r = GetItem(Index);
    if (!r)
        return Role == Qt::DisplayRole ? QVariant(QString()) : CTableModel::data(Index, Role);
    const int col = Index.column();
    switch (Role) {
    case Qt::DisplayRole:
    // Editing shares the display text, so the Path editor starts out with NormPath, the same text
    // setData compares against to detect an unchanged entry.
    case Qt::EditRole:
        switch (col) {
        case COL_FILE: return r->DisplayName;
        case COL_STATUS: return r->StatusText();
        case COL_SIZE: return r->CodeSize ? Util::FormatDec(r->CodeSize, true) : QString();
        case COL_INSTS: return Util::FormatDec(r->InstCount, true);
        case COL_PATH: return r->NormPath;
        default: return QString();
        }
    case Qt::DecorationRole:
        if (col != COL_FILE)
            break;
        // Tested before HasCode, so a missing file gets the warning icon even when the program has
        // code from it.
        if (!r->Exists)
            return GetIcon(QStringLiteral("document--exclamation.png"));
        return GetIcon(r->HasCode() ? QStringLiteral("document-binary.png") : QStringLiteral("document-empty.png"));
    case Qt::ToolTipRole:
        return col == COL_PATH ? r->NormPath : r->GetToolTipText();
    case ROLE_RAW_VALUE:
        // The plain number behind the formatted cell; qint64 holds the full unsigned 32-bit range
        // without turning negative.
        if (col == COL_SIZE)
            return QVariant::fromValue<qint64>(r->CodeSize);
        if (col == COL_INSTS)
            return QVariant::fromValue<qint64>(r->InstCount);
        return QVariant();
    case ROLE_GROUP:
        return bool(r->Exists);
    case ROLE_TOOLTIP_TITLE_COL:
        return int(COL_FILE);
    case ROLE_ITEM_ID:
        // Hashing the path rather than using the row number keeps a file's id the same when a
        // rebuild moves it to another row.
        return QVariant::fromValue<quint64>(Util::Hash32(r->NormPath));
    default:
        break;
    }
    return CTableModel::data(Index, Role);
}

Qt::ItemFlags CSourceFilesDataModel::flags(const QModelIndex &Index) const
{
    Qt::ItemFlags f = CTableModel::flags(Index);
    if (GetItem(Index)) {
        f |= Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (Index.column() == COL_PATH)
            f |= Qt::ItemIsEditable;
    }
    return f;
}

// Changes no row itself. Blank or unchanged text counts as handled and runs no command, so leaving
// the editor without a change adds no alias.
bool CSourceFilesDataModel::setData(const QModelIndex &Index, const QVariant &Value, int)
{
    const SRC_FILE_ROW *r = GetItem(Index);
    if (!r || Index.column() != COL_PATH)
        return false;
    const QString text = Value.toString().trimmed();
    if (text.isEmpty() || text == r->NormPath)
        return true;
    // The record follows through the re-resolution the command runs.
    (void)GuiAction::Perform(ACTION_PROJECT_ADD_FILE_ALIAS, r->NormPath, text);
    return true;
}

bool CSourceFilesDataModel::removeRows(int Row, int Count, const QModelIndex &Parent)
{
    return RemoveListRows(m_rows, Row, Count, Parent);
}

void CSourceFilesDataModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QString CSourceFilesDataModel::ResolvePath(const QString &path)
{
    // A path the resolver cannot place is returned unchanged, so the file stays listed as missing
    // and InvalidateFilePaths can try the same path again later.
    if (QFileInfo(path).isFile())
        return path;
    const QString resolved = CFileFinder::GetInstance()->ResolveFilePath(path);
    return resolved.isEmpty() ? path : resolved;
}

// Several debug paths can resolve to one file, which then gets a single row. The record with the
// larger code size wins and sizes are not added up: 0x40 followed by 0x100 leaves 0x100, and on a
// tie the first stays. Rows are gathered in a local list, so views keep the old ones until the
// short reset at the end.
void CSourceFilesDataModel::Build()
{
    QElapsedTimer timer;
    timer.start();
    QList<SRC_FILE_ROW> rows;
    QHash<QString, int> byNormPath;
    for (const QString &p : ElfApi::GetSrcFilePaths()) {
        SRC_FILE_ROW r = SRC_FILE_ROW::FromPath(ResolvePath(p));
        const auto it = byNormPath.constFind(r.NormPath);
        if (it == byNormPath.constEnd()) {
            byNormPath.insert(r.NormPath, int(rows.size()));
            rows.append(r);
        } else if (r.CodeSize > rows[*it].CodeSize) {
            // The winner takes over the earlier row's position, and as rows are otherwise only
            // appended, the indexes stored in byNormPath stay right.
            rows[*it] = r;
        }
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
    LogDebug(QStringLiteral("Source files window initialized in ") + Util::FormatElapsed(timer.nsecsElapsed()));
}

void CSourceFilesDataModel::InvalidateFilePaths()
{
    // Opened before the loop because records are overwritten in place, and a found file can change
    // every column, not just its path.
    beginResetModel();
    for (SRC_FILE_ROW &r : m_rows) {
        // Exists is the answer from when the record was made, so a file deleted since then is not
        // looked up again here.
        if (r.Exists)
            continue;
        const QString resolved = CFileFinder::GetInstance()->ResolveFilePath(r.Path);
        if (!resolved.isEmpty())
            r = SRC_FILE_ROW::FromPath(resolved);
    }
    endResetModel();
}

void CSourceFilesDataModel::SetFilePath(const QString &OldPath, const QString &NewPath)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // Compares the exact Path text, not NormPath, so the same file written differently does
        // not match.
        if (m_rows[i].Path != OldPath)
            continue;
        m_rows[i].Path = NewPath;
        const QModelIndex cell = index(i, COL_PATH);
        emit dataChanged(cell, cell);
    }
}
