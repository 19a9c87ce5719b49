// CDataGraphSetupDataModel: the data graph's expressions with their sample series, merged sampled ranges and statistics table.
#include "ui/trace/DataGraphSetupDataModel.h"

#include "ui/trace/DataGraphHSSBuffer.h"
#include "ui/trace/DataGraphWindow.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "expression/Expression.h"
#include "expression/Symbol.h"
#include "foundation/Format.h"
#include "foundation/SrcLoc.h"
#include "foundation/SysVar.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "ui/framework/Colors.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/Pixmaps.h"

#include <QtGlobal>

#include <cmath>

namespace {

// Holds three vectors that run in parallel by index: expressions, refusal reasons and sample
// series. Adding an expression evaluates it, tests whether it can be sampled and merges its memory
// ranges into m_ranges, which StartSampling sends to the device. ProcessSamples later takes
// records from the ring given to SetBuffer, computes each sampled expression's value and appends
// it to its series. The table functions format their rows from the same vectors. A change to the
// list or to a refusal must keep the vectors aligned and rebuild m_ranges with BuildLayout.
const char *const kHeaders[CDataGraphSetupDataModel::COL_COUNT] = {
    "Expression", "Type", "Value", "Min", "Max", "Average", "# Changes", "Min. Change", "Max. Change",
};

// Base type codes and symbol kinds the acceptance test and the formats name.
constexpr int kTypeDouble = 6;
constexpr int kTypeFloat = 135;
// GetExprType returns this for an index outside the list and for a result with neither type nor
// value.
constexpr int kTypeNone = 3;
// IsAddressLike compares Kind with these two codes as well as with SYM_KIND_POINTER and
// SYM_KIND_REFERENCE.
constexpr U32 kDwarfPointer = 15;
constexpr U32 kDwarfReference = 16;

// The statistic still holds its reset value: no change was seen yet.
bool IsUnset(double value, double reset) { return std::fabs(value - reset) < 1e-15; }

// Guards the use of Kind in GetExprType: a result that fails this test is reported as kTypeNone,
// whatever its Kind says.
bool HasTypeOrValue(const CSymbol &s) { return !s.GetTypeText().isEmpty() || s.HasValueData(); }

// Why the Setup table refuses an expression, as the console shows it.
void ReportRefused(const QString &text, const QString &why)
{
    CConsoleModel::Print(QStringLiteral("Invalid expression ") + Util::QuoteText(text) + QStringLiteral(". ") + why,
                         GetColor(COLOR_LOGGING_ERROR));
}

} // namespace

// The first matching test decides the text, and an empty string means the expression is accepted.
// The order matters: the size and aggregate test comes before the general error test, so a large
// array is reported as too large even if its evaluation also failed.
QString CDataGraphSetupDataModel::RefusalReason(const CExpression &expr)
{
    const CSymbol &s = expr.GetResult();
    // A bare name the program does not have evaluates to nothing (or to a
    // symbol without a type), without an error code.
    if (!s.IsNamed() || (!HasTypeOrValue(s) && expr.ErrorCode >= 0))
        return QStringLiteral("The expression cannot be evaluated")
               + (expr.ErrorCode < 0 && !expr.GetErrorText().isEmpty() ? QStringLiteral(": ") + expr.GetErrorText()
                                                                         : QStringLiteral(": the program has no symbol of that name"));
    // An aggregate or a wide value is refused for what it is, even where its
    // evaluation stopped at its size.
    if (HasTypeOrValue(s) && (s.Kind == SYM_KIND_STRUCT || s.Kind == SYM_KIND_CLASS || s.IsArray() || s.GetSize() > 8))
        return QStringLiteral("The data graph window only supports expressions that evaluate to base types of size "
                              "<= 8 bytes; this one is of type %1 with %2 bytes")
            .arg(s.GetTypeText())
            .arg(s.GetSize());
    // Samples are read from memory while the target runs: a value that could
    // not be read now (no target yet, a program not downloaded) is sampled
    // all the same once there is one.
    const bool unread = expr.ErrorCode == EXPR_EVAL_READOUT && !expr.ReadRanges.isEmpty();
    // A failed readout passes only if the evaluation still produced ranges, because those are what
    // the sampling reads.
    if (expr.ErrorCode < 0 && !unread) {
        const QString error = expr.GetErrorText();
        return QStringLiteral("The expression cannot be evaluated") + (error.isEmpty() ? QString() : QStringLiteral(": ") + error);
    }
    // Reached without a type only after a failed readout: the first test has already caught a
    // missing type without an error, and the test above has caught the other errors.
    if (!HasTypeOrValue(s))
        return QStringLiteral("The expression has no type");
    if (s.Location.kind == SYM_LOC_NONE)
        return QStringLiteral("The value has no location to sample");
    return QString();
}

CDataGraphSetupDataModel::CDataGraphSetupDataModel(CModelViewWindow *pWindow) : CTableModel(pWindow)
{
    setObjectName(QStringLiteral("DataGraphSetupDataModel"));
}

CDataGraphSetupDataModel::~CDataGraphSetupDataModel() = default;

// Null when the model's window is not a data graph window, so callers have to test the result.
CDataGraphWindow *CDataGraphSetupDataModel::GetDataGraphWindow() const
{
    return qobject_cast<CDataGraphWindow *>(CTableModel::GetWindow());
}

// --- The expression list -------------------------------------------------------

void CDataGraphSetupDataModel::AddExpressions(const QStringList &texts)
{
    // AddExpression changes the vectors without telling the views, so the whole batch runs inside
    // one model reset.
    beginResetModel();
    for (const QString &text : texts)
        (void)AddExpression(text);   // a refused one is reported; the others go on
    m_ranges = BuildLayout();
    endResetModel();
}

// Everything is tested on local copies first. A refused expression therefore leaves the list, the
// layout and the series as they were.
bool CDataGraphSetupDataModel::AddExpression(const QString &text)
{
    auto expr = std::make_unique<CExpression>(text);
    (void)expr->Evaluate(CSrcLoc());   // a failed evaluation leaves a result the test below refuses
    const QString why = RefusalReason(*expr);
    if (!why.isEmpty()) {
        ReportRefused(text, why);
        return false;
    }
    // The start request holds a fixed number of ranges: an expression that
    // would need more is refused rather than sent past its end.
    QAddrRanges ranges = m_ranges;
    // The limit counts merged ranges, so an expression that reads memory already covered adds
    // none. 256 merged ranges are accepted and 257 are refused.
    ranges += expr->ReadRanges;
    Util::MergeAddrRanges(ranges, 0);
    if (ranges.size() > kMaxRanges) {
        ReportRefused(text, QStringLiteral("The data graph window samples at most %1 memory ranges").arg(kMaxRanges));
        return false;
    }
    m_ranges = ranges;
    // The three vectors grow together, and the empty refusal marks the new expression as sampled.
    m_expressions.push_back(std::move(expr));
    m_refusals.emplace_back();
    m_series.push_back(std::make_unique<SAMPLE_SERIES>());
    return true;
}

// Erases the same index from all three vectors; otherwise later expressions would take over the
// refusal and samples of their neighbour. Unknown text changes nothing, and if the same text was
// added twice only the first one goes.
void CDataGraphSetupDataModel::RemoveExpression(const QString &text)
{
    const int i = FindExpression(text);
    if (i < 0)
        return;
    beginResetModel();
    m_expressions.erase(m_expressions.begin() + i);
    m_refusals.erase(m_refusals.begin() + i);
    m_series.erase(m_series.begin() + i);
    m_ranges = BuildLayout();
    endResetModel();
}

// Compares the full text, case included, and returns the first match or -1.
int CDataGraphSetupDataModel::FindExpression(const QString &text) const
{
    for (size_t i = 0; i < m_expressions.size(); i++)
        if (m_expressions[i]->GetText() == text)
            return int(i);
    return -1;
}

QStringList CDataGraphSetupDataModel::GetExpressionTexts() const
{
    QStringList texts;
    for (const auto &e : m_expressions)
        texts << e->GetText();
    return texts;
}

// Starts from nothing instead of subtracting from m_ranges, because a merged range may serve
// several expressions and cannot be taken out for one of them.
QAddrRanges CDataGraphSetupDataModel::BuildLayout() const
{
    QAddrRanges ranges;
    for (size_t i = 0; i < m_expressions.size(); i++)
        if (m_refusals[i].isEmpty())
            ranges += m_expressions[i]->ReadRanges;
    Util::MergeAddrRanges(ranges, 0);
    return ranges;
}

// Unlike BuildLayout this ignores refusals, so it also gives the ranges of an expression that the
// layout leaves out.
QAddrRanges CDataGraphSetupDataModel::GetRangesOf(int i) const
{
    if (i < 0 || i >= GetExpressionCount())
        return {};
    QAddrRanges ranges = m_expressions[size_t(i)]->ReadRanges;
    Util::MergeAddrRanges(ranges, 0);
    return ranges;
}

// Setting the reason already stored returns early, so the series is not reset a second time. An
// empty reason puts the expression back into the layout; a change in either direction drops its
// samples.
void CDataGraphSetupDataModel::SetRefused(int i, const QString &why)
{
    if (i < 0 || i >= GetExpressionCount() || m_refusals[size_t(i)] == why)
        return;
    m_refusals[size_t(i)] = why;
    m_series[size_t(i)]->ResetAll();
    m_ranges = BuildLayout();
    NotifyChanged(index(i, 0), index(i, COL_COUNT - 1));
}

QString CDataGraphSetupDataModel::GetRefusal(int i) const
{
    return i >= 0 && i < GetExpressionCount() ? m_refusals[size_t(i)] : QString();
}

// An index outside the list gets one shared object that is emptied on each such call. Writes to it
// do not reach the list, and a reference kept from an earlier bad index sees it emptied again.
CExpression &CDataGraphSetupDataModel::GetExpression(int i)
{
    if (i >= 0 && i < GetExpressionCount())
        return *m_expressions[size_t(i)];
    static CExpression empty;
    empty = CExpression();
    return empty;
}

// An index outside the list yields a shared placeholder with isValid 0. Callers that store
// something in a series test isValid first, as the window does for colours and visibility.
SAMPLE_SERIES &CDataGraphSetupDataModel::GetSeries(int i)
{
    if (i >= 0 && i < int(m_series.size()))
        return *m_series[size_t(i)];
    static SAMPLE_SERIES placeholder;
    placeholder = SAMPLE_SERIES();
    placeholder.isValid = 0;
    return placeholder;
}

int CDataGraphSetupDataModel::GetExprType(int i) const
{
    if (i < 0 || i >= GetExpressionCount())
        return kTypeNone;
    const CSymbol &s = m_expressions[size_t(i)]->GetResult();
    return HasTypeOrValue(s) ? int(s.Kind) : kTypeNone;
}

bool CDataGraphSetupDataModel::IsFloatingPoint(int i) const
{
    const int k = GetExprType(i);
    return k == kTypeDouble || k == kTypeFloat;
}

bool CDataGraphSetupDataModel::HasValue(int i) const
{
    return i >= 0 && i < GetExpressionCount() && HasTypeOrValue(m_expressions[size_t(i)]->GetResult());
}

bool CDataGraphSetupDataModel::IsAddressLike(int i) const
{
    if (i < 0 || i >= GetExpressionCount())
        return false;
    const CSymbol &s = m_expressions[size_t(i)]->GetResult();
    return s.IsPointer() || s.IsArray() || s.IsReference() || s.Kind == SYM_KIND_POINTER
           || s.Kind == SYM_KIND_REFERENCE || s.Kind == kDwarfPointer || s.Kind == kDwarfReference;
}

// A negative displayFormat asks for the format the window keeps for this row, or for automatic
// when there is no window. Floats are passed as double, since value already is one whatever the
// width of the sampled variable.
QString CDataGraphSetupDataModel::FormatValue(int i, double value, int displayFormat, bool group) const
{
    if (i < 0 || i >= GetExpressionCount())
        return QString();
    if (displayFormat < 0) {
        CModelViewWindow *window = CTableModel::GetWindow();
        displayFormat = window ? int(window->GetItemDisplayFormat(index(i, 0))) : int(DISPLAY_FORMAT_AUTO);
    }
    const int k = GetExprType(i);
    if (k == kTypeFloat || k == kTypeDouble)
        return Util::FormatValue(&value, kTypeDouble, DISPLAY_FORMAT_AUTO, 0, false, group);
    U64 bits;
    // Converting a double of 2^63 or more to I64 is undefined in C++, so such values go straight
    // to U64, and from 2^64 on they are held at the largest U64. Smaller ones go through I64: -1.0
    // becomes 0xFFFFFFFFFFFFFFFF.
    if (value >= 9223372036854775808.0)
        bits = value >= 18446744073709551616.0 ? ~U64(0) : U64(value);
    else
        bits = U64(I64(value));   // negative values as their two's complement
    return Util::FormatValue(&bits, k, displayFormat, 0, true, group);
}

// Drops the expressions together with their samples and layout. The buffer pointer stays, so
// SetBuffer need not be called again.
void CDataGraphSetupDataModel::Clear()
{
    beginResetModel();
    m_expressions.clear();
    m_refusals.clear();
    m_series.clear();
    m_ranges.clear();
    m_timeOrigin = 0;
    endResetModel();
}

// Drops the samples but keeps expressions, refusals and layout, so sampling can go on with the
// same ranges. With the origin at 0 again, times count from the next record 0 of a ring that has
// not wrapped.
void CDataGraphSetupDataModel::ResetData()
{
    m_largestGap = m_largestGapTime = m_timeOrigin = 0;
    for (auto &s : m_series)
        s->ResetAll();
    NotifyChanged(QModelIndex(), QModelIndex());
}

// --- Sampling --------------------------------------------------------------------

int CDataGraphSetupDataModel::PeriodForRate(int hz) { return hz <= 0 ? 1 : 1000000 / hz; }

// Reads the rate at the moment of the request, so a changed rate takes effect only with a new
// start.
bool CDataGraphSetupDataModel::StartSampling()
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (m_expressions.empty() || !dev || !dev->IsConnected() || m_ranges.isEmpty())
        return false;
    QList<U32> entries;
    // The device gets a flat list of start and end pairs and the number of pairs: three ranges
    // make six entries and a count of 3.
    for (const CAddrRange &r : m_ranges.mid(0, kMaxRanges))
        entries << r.Start << r.GetEnd();
    const int rc = dev->ScheduleStartHSS(U32(entries.size() / 2), entries.constData(),
                                         PeriodForRate(*SysVars[VAR_HSS_SPEED].Value), 1);
    return rc >= 0;
}

void CDataGraphSetupDataModel::StopSampling()
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (dev && dev->IsConnected())
        (void)dev->ScheduleStopHSS();   // its completion needs no reaction
}

U64 CDataGraphSetupDataModel::GetRecordTime(U64 i)
{
    if (!m_buffer)
        return 0;
    // Until the ring has wrapped, record 0 is the first one written and marks time zero.
    // Afterwards it is merely the oldest one left, so the origin keeps its earlier value.
    if (i == 0 && m_buffer->GetRecordsWritten() < m_buffer->GetSlotCount())
        m_timeOrigin = m_buffer->GetTime(0);
    // The smaller of the two is subtracted because the times are unsigned: a record at 500 with
    // the origin at 800 gives 0 instead of a huge number.
    return m_buffer->GetTime(i) - qMin(m_timeOrigin, m_buffer->GetTime(i));
}

// Returns the number of points stored over all series, which can be more or less than the number
// of records read. Without a buffer or a record layout there is nothing to divide by, and it
// returns 0.
int CDataGraphSetupDataModel::ProcessSamples()
{
    if (!m_buffer || m_buffer->GetRecordSize() == 0)
        return 0;
    // The unread count divided by the record size gives whole records; a partly received one waits
    // for a later pass.
    const U64 unread = m_buffer->GetUnreadCount() / m_buffer->GetRecordSize();
    if (unread < 1)
        return 0;
    // Caps the work of one pass: with 5000 records waiting, this one takes 2000 and leaves 3000
    // unread.
    const U64 d = qMin(unread, kMaxRecordsPerPass);
    U64 i = U64(m_buffer->GetReadIndex());
    // Must come before the other times are read, because asking for record 0 may set the time
    // origin they are measured from.
    const U64 oldest = GetRecordTime(0);
    int added = 0;
    // Starts from the record before the first unread one, so a gap that falls between two passes
    // is measured too.
    U64 prev = i >= 1 ? GetRecordTime(i - 1) : 0;
    for (U64 n = 0; n < d; n++, i++) {
        const U64 t = GetRecordTime(i);
        // Record 0 has no predecessor and is skipped. For records at 1000, 2000 and 7000 the
        // largest gap is 5000, noted at time 7000.
        if (i >= 1 && t - prev > m_largestGap) {
            m_largestGap = t - prev;
            m_largestGapTime = t;
        }
        prev = t;
        for (size_t j = 0; j < m_expressions.size() && j < m_series.size(); j++) {
            if (!m_refusals[j].isEmpty())
                continue;   // its bytes are not in the records
            SAMPLE_SERIES &s = *m_series[j];
            // Keeps the times of a series strictly ascending: a record no newer than the last
            // stored point is passed over. AddSample may also decline a point, which is then not
            // counted.
            if (s.times.isEmpty() || t > s.times.last())
                added += s.AddSample(t, m_buffer->GetValue(*m_expressions[j], i)) ? 1 : 0;
        }
    }
    // Trims only when the point at index kTrimPoints is older than the oldest record in the ring.
    // The times ascend, so the points before it have no record left there either.
    for (auto &s : m_series)
        if (s->times.size() > SAMPLE_SERIES::kTrimPoints && s->times[SAMPLE_SERIES::kTrimPoints] < oldest)
            s->Trim();
    // Done last, once the values have been taken out of the records. Records that gave no point
    // are marked as read as well.
    m_buffer->MarkRead(d);
    return added;
}

// --- QAbstractItemModel -------------------------------------------------------------

bool CDataGraphSetupDataModel::ShowsExtraRow() const
{
    CModelViewWindow *window = CTableModel::GetWindow();
    return window && window->HasExtraRow();
}

int CDataGraphSetupDataModel::rowCount(const QModelIndex &Parent) const
{
    if (Parent.isValid())
        return 0;
    // The extra row for typing a new expression comes after the last one and belongs to no entry
    // of the vectors.
    return GetExpressionCount() + (ShowsExtraRow() ? 1 : 0);
}

int CDataGraphSetupDataModel::columnCount(const QModelIndex &) const { return COL_COUNT; }

QModelIndex CDataGraphSetupDataModel::index(int Row, int Column, const QModelIndex &Parent) const
{
    // A row equal to the expression count is valid here because it is the extra row.
    if (Parent.isValid() || Row < 0 || Row > GetExpressionCount() || Column < 0 || Column >= COL_COUNT)
        return QModelIndex();
    // The index carries a bare pointer to the expression, which dies with it. Removal and clearing
    // run inside a model reset, which tells views to drop their indexes.
    if (Row < GetExpressionCount())
        return createIndex(Row, Column, m_expressions[size_t(Row)].get());
    return createIndex(Row, Column, quintptr(Row));
}

QModelIndex CDataGraphSetupDataModel::parent(const QModelIndex &) const { return QModelIndex(); }

bool CDataGraphSetupDataModel::hasChildren(const QModelIndex &Parent) const { return !Parent.isValid(); }

QVariant CDataGraphSetupDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < COL_COUNT)
        return QString::fromLatin1(kHeaders[Section]);
    return CTableModel::headerData(Section, Orientation, Role);
}

// Adds editing to the extra row only where the base left it enabled; text typed there reaches
// setData.
Qt::ItemFlags CDataGraphSetupDataModel::flags(const QModelIndex &Index) const
{
    Qt::ItemFlags f = CTableModel::flags(Index);
    if (Index.isValid() && Index.row() == GetExpressionCount() && ShowsExtraRow() && (f & Qt::ItemIsEnabled))
        f |= Qt::ItemIsEditable;
    return f;
}

// The row must be that of an expression, as the vectors are read without a range check; data()
// keeps the extra row away from here. The format -1 passed to FormatValue selects the row's own
// display format.
QString CDataGraphSetupDataModel::DisplayText(int row, int col) const
{
    const CExpression &e = *m_expressions[size_t(row)];
    const SAMPLE_SERIES &s = *m_series[size_t(row)];
    switch (col) {
    case COL_EXPRESSION: return e.GetText();
    case COL_TYPE: return HasTypeOrValue(e.GetResult()) ? e.GetResult().GetTypeText() : QString();
    case COL_VALUE:
        if (!m_refusals[size_t(row)].isEmpty())
            return QStringLiteral("Not sampled: ") + m_refusals[size_t(row)];
        return FormatValue(row, s.GetLastValue(), -1, true);
    case COL_MIN: return FormatValue(row, s.minValue, -1, true);
    case COL_MAX: return FormatValue(row, s.maxValue, -1, true);
    case COL_AVERAGE: return QString::number(s.average, 'g', 5);
    case COL_CHANGES: return Util::FormatDec(s.changeCount, true);
    case COL_MIN_CHANGE:
        // The minimum starts at the largest value and the maximum at its negative, so both show
        // "N/A" until a first change has replaced them.
        return IsUnset(s.minChange, SAMPLE_SERIES::kFloatMax) ? QStringLiteral("N/A")
                                                              : QString::number(s.minChange, 'g', 6);
    case COL_MAX_CHANGE:
        return IsUnset(s.maxChange, -SAMPLE_SERIES::kFloatMax) ? QStringLiteral("N/A")
                                                               : QString::number(s.maxChange, 'g', 6);
    default: return QString();
    }
}

QVariant CDataGraphSetupDataModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid())
        return QVariant();
    const bool extra = Index.row() == GetExpressionCount();
    switch (Role) {
    case Qt::DisplayRole:
        return extra ? QVariant() : QVariant(DisplayText(Index.row(), Index.column()));
    case Qt::EditRole:
        // The extra row returns an empty string here, so its editor opens blank.
        return extra ? QVariant(QString()) : QVariant(DisplayText(Index.row(), Index.column()));
    case Qt::DecorationRole:
        if (extra && Index.column() == COL_EXPRESSION && ShowsExtraRow())
            return GetPixmap(QStringLiteral("control-000-small.png"));
        return CTableModel::data(Index, Role);
    case ROLE_FIXED_ROW:
        return extra;
    case ROLE_TOOLTIP_TITLE_COL:
        return 0;
    default:
        return CTableModel::data(Index, Role);
    }
}

// The index is ignored, because typed text always means a new expression. Returning false tells
// the view that this call changed no cell; the row appears when the window handles the add
// command.
bool CDataGraphSetupDataModel::setData(const QModelIndex &, const QVariant &Value, int)
{
    const QString text = Value.toString().trimmed();
    if (ShowsExtraRow() && !text.isEmpty())
        (void)GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, text);   // the window adds it
    return false;
}
