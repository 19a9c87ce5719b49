// CCodeProfileDataModel: what each cell shows (texts, bars, colours, icons, fonts, sort keys) and its check boxes.
#include "ui/trace/CodeProfileDataModel.h"

#include "core/CodeAnalysis.h"
#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/ToolTip.h"
#include "ui/trace/InstrTraceRow.h"

#include <QApplication>
#include <QLinearGradient>
#include <QStyle>

namespace {

// Answers what a view asks about each cell of the code profile tree. data is the hub: it finds the
// node behind an index and passes the role to a helper, and where no helper answers, the base
// model does. Coverage cells are judged against CovFilters and load cells against LoadFilters, and
// an excluded item shows no text and no bar there. Percentages and bars use the filtered counts,
// run and fetch counts the raw ones, and sorting follows an option. Clicking a check box changes
// nothing in the model directly but triggers a filter command.
const char *const kTitles[CCodeProfileDataModel::COL_COUNT] = {
    "Function", "Source Coverage", "Inst. Coverage", "Run Count", "Fetch Count", "Load",
};

// Every run of blanks of the disassembly text becomes one blank.
QString SqueezeBlanks(QString Text)
{
    // One pass for each length, longest first, so what one pass leaves is picked up by a shorter
    // one: 9 blanks become 5, then 2, then 1. Tabs are not touched.
    for (int n : {5, 4, 3, 2})
        Text.replace(QString(n, QLatin1Char(' ')), QStringLiteral(" "));
    return Text;
}

// Percent is printed as given and not worked out from the two counts, so the caller must pass
// values that belong together. A total of 0 shows as not available, which keeps it apart from a
// real 0 percent.
QString CoverageText(U64 Covered, U32 Total, float Percent)
{
    if (Total == 0)
        return QStringLiteral("  N/A");
    return Util::FormatPercent(Percent, 1) + QLatin1Char(' ')
        + Util::Parenthesize(Util::FormatDec(Covered, true) + QLatin1Char('/') + Util::FormatDec(Total, true));
}

// One check box column for each filter set: instruction coverage stands for CovFilters and load
// for LoadFilters. Source coverage obeys CovFilters as well but has no box of its own.
bool IsCheckableColumn(int Column)
{
    return Column == CCodeProfileDataModel::COL_INST_COVERAGE || Column == CCodeProfileDataModel::COL_LOAD;
}

} // namespace

// --- Texts ---------------------------------------------------------------------------------

QString CCodeProfileDataModel::GetNameText(CProfileNode &Node) const
{
    // Name doubles as a cache: once an instruction or line has its final text, IsFormatted stops
    // the lookup from being repeated at each repaint.
    if (Node.IsFormatted)
        return Node.Name;
    if (Node.Type == CP_NODE_INST) {
        QString text = CodeAnalysis::GetInstText(Node.Addr);
        if (text.isEmpty()) {
            const CProfileNode *func = Node.pParent;
            // The parent may be a line rather than a function, so the search goes one level up
            // when a valid node is there. Disassembling that node's ranges should make the text
            // available to the second lookup.
            if (func && func->pParent && func->pParent->IsValid())
                func = func->pParent;
            if (func)
                func->DisassembleRanges();
            text = CodeAnalysis::GetInstText(Node.Addr);
        }
        // The fallback name is not cached, so a later call tries the disassembly again.
        if (text.isEmpty())
            return Node.GetName();
        Node.Name = Util::FormatHex(Node.Addr, 8, false, true) + QStringLiteral("  ") + SqueezeBlanks(text);
        Node.IsFormatted = true;
    } else if (Node.Type == CP_NODE_LINE) {
        // Also from files the source window has not opened.
        QString text = InstrTraceRow::SourceLineText(Node.SrcLoc);
        text.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        text = text.trimmed();
        if (!text.isEmpty()) {
            Node.Name = Util::FormatDec(I32(Node.SrcLoc.Line), true) + QStringLiteral(": ") + text;
            Node.IsFormatted = true;
        }
    }
    return Node.Name;
}

// An excluded node gives an empty string. As a variant that is still valid, so data keeps the cell
// blank and does not ask the base model. The const_cast is needed because IsInSet takes a
// non-const set.
QString CCodeProfileDataModel::GetInstCoverageText(CProfileNode &Node) const
{
    if (Node.IsInSet(const_cast<CP_FILTERS &>(CovFilters)))
        return QString();
    return CoverageText(Node.Filtered.CoveredInstCount, Node.Filtered.InstCount, Node.Filtered.InstCoverage);
}

QString CCodeProfileDataModel::GetSrcCoverageText(CProfileNode &Node) const
{
    if (Node.IsInSet(const_cast<CP_FILTERS &>(CovFilters)))
        return QString();
    return CoverageText(Node.Filtered.CoveredLineCount, Node.Filtered.LineCount, Node.Filtered.SrcCoverage);
}

// An address of 0 alone does not mean that there is none: with a size it is a real place. For
// example, address 0 with size 16 shows its count, while address 0 with size 0 and no ranges shows
// N/A. The count is raw, so filters do not change it.
QString CCodeProfileDataModel::GetRunCountText(const CProfileNode &Node) const
{
    const bool noAddr = Node.Addr == 0xFFFFFFFFu || (Node.Addr == 0 && Node.Size == 0);
    if (noAddr && Node.Ranges.isEmpty() && Node.Type != CP_NODE_NO_SOURCE_FUNCS)
        return QStringLiteral("N/A");
    return Util::FormatDec(Node.Raw.RunCount, true);
}

QString CCodeProfileDataModel::GetLoadText(CProfileNode &Node) const
{
    if (Node.IsInSet(const_cast<CP_FILTERS &>(LoadFilters)))
        return QString();
    return Util::FormatPercent(Node.Filtered.Load, 2);
}

float CCodeProfileDataModel::GetBarFraction(CProfileNode &Node, int Column) const
{
    float value = 0, ref = 0;
    bool excluded = false;
    switch (Column) {
    case COL_SRC_COVERAGE:
        value = Node.Filtered.SrcCoverage;
        ref = MaxSrcCoverage;
        excluded = Node.IsInSet(const_cast<CP_FILTERS &>(CovFilters));
        break;
    case COL_INST_COVERAGE:
        value = Node.Filtered.InstCoverage;
        ref = MaxInstCoverage;
        excluded = Node.IsInSet(const_cast<CP_FILTERS &>(CovFilters));
        break;
    case COL_LOAD:
        value = Node.Filtered.Load;
        ref = MaxLoad;
        excluded = Node.IsInSet(const_cast<CP_FILTERS &>(LoadFilters));
        break;
    default:
        return 0;
    }
    if (excluded)
        return 0;
    const float f = value / (ref > 0 ? ref : 100.0f);
    // Limits the result to 0 to 1. Both comparisons fail for a value that is not a number, which
    // therefore also ends as 0.
    return f > 1 ? 1 : (f > 0 ? f : 0);
}

// --- Roles ---------------------------------------------------------------------------------

QVariant CCodeProfileDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section == COL_NAME
        && (Options & CP_OPTION_GROUP_BY_FILE))
        return QStringLiteral("File / Function");
    return TitledHeaderData(kTitles, COL_COUNT, Section, Orientation, Role);
}

Qt::ItemFlags CCodeProfileDataModel::flags(const QModelIndex &Index) const
{
    // No item, no flags (views ask for the invisible root).
    if (!Index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = CTableModel::flags(Index);
    // The box is offered only where a real node stands behind the index, the same condition
    // setData checks before it acts.
    if (IsCheckableColumn(Index.column()) && GetNode(Index).IsValid())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// The new value and the role are ignored: the check state is derived from the filter sets, so a
// click can only mean switching the present state. True means that a command was triggered, not
// that it succeeded.
bool CCodeProfileDataModel::setData(const QModelIndex &Index, const QVariant &, int)
{
    if (!(flags(Index) & Qt::ItemIsUserCheckable) || !GetNode(Index).IsValid())
        return false;
    ToggleFilter(Index);
    return true;
}

// Picks the command from the present state, include for an item in the set and exclude otherwise.
// The load column uses the profile commands and the other one the coverage commands.
void CCodeProfileDataModel::ToggleFilter(const QModelIndex &Index)
{
    CProfileNode &node = GetNode(Index);
    const QString text = node.GetFilterText();
    if (Index.column() == COL_LOAD)
        (void)TriggerActionWithArg(node.IsInSet(LoadFilters) ? ACTION_PROFILE_INCLUDE : ACTION_PROFILE_EXCLUDE, text);
    else
        (void)TriggerActionWithArg(node.IsInSet(CovFilters) ? ACTION_COVERAGE_INCLUDE : ACTION_COVERAGE_EXCLUDE, text);
}

// Acts on the current row for both filter sets together. An item missing from either set is first
// excluded there; only an item in both is included again. Excluded from load but not from
// coverage, for example, it triggers just the coverage exclude.
void CCodeProfileDataModel::ToggleFilters()
{
    CProfileNode &current = GetNode(GetCurrentSourceIndex(0));
    if (!current.IsValid())
        return;
    // The node may be rebuilt by the first command: keep what it said.
    const QString text = current.GetFilterText();
    const bool inLoad = current.IsInSet(LoadFilters);
    const bool inCov = current.IsInSet(CovFilters);
    if (!inLoad)
        (void)TriggerActionWithArg(ACTION_PROFILE_EXCLUDE, text);
    if (!inCov)
        (void)TriggerActionWithArg(ACTION_COVERAGE_EXCLUDE, text);
    // Tests the states read before the commands, so an item excluded just above is not included
    // again at once.
    if (inLoad && inCov) {
        (void)TriggerActionWithArg(ACTION_PROFILE_INCLUDE, text);
        (void)TriggerActionWithArg(ACTION_COVERAGE_INCLUDE, text);
    }
}

QVariant CCodeProfileDataModel::GetSortKey(CProfileNode &Node, int Column) const
{
    if (!Node.IsValid())
        return 0;
    // The same option decides here, in the second key and in the active flag, so the three stay in
    // step.
    const CP_COUNTS &b = (Options & CP_OPTION_SORT_WITH_FILTER) ? Node.Filtered : Node.Raw;
    CModelViewWindow *window = GetWindow();
    const bool descending = window && window->GetSortOrder() == Qt::DescendingOrder;
    switch (Column) {
    case COL_NAME:
        // Lines and instructions keep ascending order in both directions.
        if (Node.Type == CP_NODE_LINE)
            return descending ? double(0x7FFFFFFFu - U32(Node.SrcLoc.Line)) : double(U32(Node.SrcLoc.Line));
        // The complement does the same for addresses: the higher the address, the lower the key.
        if (Node.Type == CP_NODE_INST)
            return descending ? double(~Node.Addr) : double(Node.Addr);
        // Other nodes have no numeric name key; the invalid variant makes data ask the base model.
        return QVariant();
    case COL_SRC_COVERAGE:
        return double(b.SrcCoverage);
    case COL_INST_COVERAGE:
        return double(b.InstCoverage);
    case COL_RUN_COUNT:
        return double(b.RunCount);
    case COL_FETCH_COUNT:
        return double(b.FetchCount);
    case COL_LOAD:
        return double(b.Load);
    default:
        return QVariant();
    }
}

// Gives a second key for items whose first one is equal. Two functions at 100 percent with 10 and
// 200 instructions share the first key but get 10 and 200 here. Outside the instruction coverage
// column the three collecting nodes get -4, -3 and -2, below any count and in a fixed order among
// themselves.
QVariant CCodeProfileDataModel::GetSecondarySortKey(CProfileNode &Node, int Column) const
{
    const CP_COUNTS &b = (Options & CP_OPTION_SORT_WITH_FILTER) ? Node.Filtered : Node.Raw;
    switch (Node.Type) {
    case CP_NODE_UNACCOUNTED:
        return Column == COL_INST_COVERAGE ? QVariant(double(b.InstCount)) : QVariant(-4.0);
    case CP_NODE_NO_SOURCE_FUNCS:
        return Column == COL_INST_COVERAGE ? QVariant(double(b.InstCount)) : QVariant(-3.0);
    case CP_NODE_NO_SOURCE_CODE:
        return Column == COL_INST_COVERAGE ? QVariant(double(b.InstCount)) : QVariant(-2.0);
    default:
        if (Column == COL_INST_COVERAGE)
            return double(b.InstCount);
        if (Column == COL_SRC_COVERAGE)
            return double(b.LineCount);
        return QVariant();
    }
}

// Returns 0 for nodes to be grouped apart from the ordinary ones, which get 1. Filters matter only
// while sorting follows them, and lines and instructions are exempt from that test.
int CCodeProfileDataModel::GetActiveFlag(CProfileNode &Node, int Column) const
{
    if (!Node.IsValid())
        return 0;
    if ((Options & CP_OPTION_SORT_WITH_FILTER) && Node.Type != CP_NODE_LINE && Node.Type != CP_NODE_INST) {
        if (Column == COL_LOAD && Node.IsInSet(const_cast<CP_FILTERS &>(LoadFilters)))
            return 0;
        if ((Column == COL_SRC_COVERAGE || Column == COL_INST_COVERAGE)
            && Node.IsInSet(const_cast<CP_FILTERS &>(CovFilters)))
            return 0;
    }
    if (Column == COL_NAME && (Node.Type == CP_NODE_UNACCOUNTED || Node.Type == CP_NODE_NO_SOURCE_FUNCS))
        return 0;
    return 1;
}

// Draws the bar as a horizontal gradient with hard edges, so the cell needs no painting code of
// its own for it. Without a window there is no column width to scale to, and no brush is returned.
QVariant CCodeProfileDataModel::GetBackground(const QModelIndex &Index, CProfileNode &Node) const
{
    CModelViewWindow *window = GetWindow();
    const int col = Index.column();
    if (!window || !Node.IsValid() || !(col == COL_SRC_COVERAGE || col == COL_INST_COVERAGE || col == COL_LOAD))
        return QVariant();
    // The current row of a focused window gets no bar, which leaves its highlight visible.
    if (IsCurrentRow(Index) && window->IsFocused())
        return QVariant();
    const float f = GetBarFraction(Node, col);
    QColor bar = GetColor(COLOR_PROGRESS_BAR_PROGRESS);
    const QColor base = GetBaseColor();
    // In columns with a check box the bar starts to the right of the box.
    const int offset = IsCheckableColumn(col) ? QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) : 0;
    // At least 1, since the width is a divisor below.
    const int width = std::max(1, window->GetColumnWidth(col));
    // The tolerance is finer than a float can resolve near 1, so in effect only a fraction of
    // exactly 1 passes.
    if (col != COL_LOAD && std::abs(f - 1.0f) < 1e-15f) {
        // Complete coverage in a stronger colour.
        const QColor hsv = bar.toHsv();
        // Saturation is multiplied by 2.5 and capped: 80 becomes 200, while 120 would be 300 and
        // stops at 255.
        bar = QColor::fromHsv(hsv.hsvHue(), std::min(255, int(hsv.hsvSaturation() * 2.5)), hsv.value(), 255);
    }
    QLinearGradient g(0, 0, width, 0);
    const qreal start = qBound<qreal>(0, qreal(offset) / width, 1);
    // The fraction covers only the space after the box. With a width of 200, an offset of 20 and f
    // of 0.5, the bar runs from 0.1 to 0.55.
    const qreal stop = qBound<qreal>(start, start + (1 - start) * f, 1);
    g.setColorAt(0, base);
    if (start > 0)
        g.setColorAt(start - 1e-6 > 0 ? start - 1e-6 : 0, base);
    g.setColorAt(start, bar);
    g.setColorAt(stop, bar);
    if (stop + 1e-6 < 1)
        g.setColorAt(stop + 1e-6, base);
    g.setColorAt(1, f >= 1 ? bar : base);
    return QBrush(g);
}

QVariant CCodeProfileDataModel::GetForeground(const QModelIndex &Index, CProfileNode &Node) const
{
    // Change colours come first and override the special colours for lines and instructions.
    CModelViewWindow *window = GetWindow();
    if (window && window->IsColumnTrackingChanges(Index.column()))
        return GetChangeLevelColor(window->GetItemChangeLevel(Index), true);
    if (Index.column() == COL_NAME && Node.Type == CP_NODE_INST)
        return ShadeColor(GetTextColor(true), 80);
    if (Index.column() == COL_NAME && Node.Type == CP_NODE_LINE)
        return QColor(0, 0, 1);   // the delegate's marker: draw the line text in two colours
    return QVariant();
}

QVariant CCodeProfileDataModel::GetNodeIcon(const CProfileNode &Node) const
{
    switch (Node.Type) {
    case CP_NODE_FUNC:
    case CP_NODE_INLINED_FUNC:
        return QIcon(GetLetterIcon('f', ITEM_ICON_INFO(), true));
    case CP_NODE_FILE:
        // A file whose address range has no size gets the empty document icon.
        return GetIcon(ElfApi::GetFileAddrRange(Node.SrcLoc.File).Size ? QStringLiteral("document-binary.png")
                                                                       : QStringLiteral("document-empty.png"));
    case CP_NODE_LINE:
        return GetIcon(Node.SrcLoc.Line ? QStringLiteral("document-attribute-c.png")
                                        : QStringLiteral("document-empty.png"));
    case CP_NODE_INST:
        // Only an instruction without a valid parent gets an icon; below a function or line it has
        // none.
        if (!Node.pParent || !Node.pParent->IsValid())
            return GetIcon(QStringLiteral("document-block.png"));
        return QVariant();
    case CP_NODE_NO_SOURCE_FUNCS:
    case CP_NODE_NO_SOURCE_CODE:
        return GetIcon(QStringLiteral("document-empty.png"));
    default:
        return QVariant();
    }
}

QVariant CCodeProfileDataModel::data(const QModelIndex &Index, int Role) const
{
    // Answered before the node is looked up, so the alignment does not depend on a valid node.
    if (Role == Qt::TextAlignmentRole)
        return int(Qt::AlignVCenter)
            | int(Index.column() == COL_RUN_COUNT || Index.column() == COL_FETCH_COUNT ? Qt::AlignRight : Qt::AlignLeft);
    CProfileNode &node = GetNode(Index);
    const int col = Index.column();
    QVariant v;
    if (node.IsValid()) {
        switch (Role) {
        case Qt::DisplayRole:
            switch (col) {
            case COL_NAME:
                v = GetNameText(node);
                break;
            case COL_SRC_COVERAGE:
                v = GetSrcCoverageText(node);
                break;
            case COL_INST_COVERAGE:
                v = GetInstCoverageText(node);
                break;
            case COL_RUN_COUNT:
                v = GetRunCountText(node);
                break;
            case COL_FETCH_COUNT:
                v = Util::FormatDec(node.Raw.FetchCount, true);
                break;
            case COL_LOAD:
                v = GetLoadText(node);
                break;
            }
            break;
        case Qt::DecorationRole:
            if (col == COL_NAME)
                v = GetNodeIcon(node);
            break;
        case Qt::ToolTipRole:
            v = CTableModel::data(Index, Role);
            // A side effect of the query: the shared tool tip receives the filter text, while the
            // returned value comes from the base model.
            CToolTip::_GetSingleton()->SetText(node.GetFilterText());
            break;
        case Qt::FontRole:
            // Instructions use the font of the load column in all columns. Without a window a
            // fixed font stands in.
            if (!GetWindow())
                v = GetFont(FONT_ITEM_NAME);
            else
                v = GetWindow()->GetColumnFont(node.Type == CP_NODE_INST ? COL_LOAD : col);
            break;
        case Qt::BackgroundRole:
            v = GetBackground(Index, node);
            break;
        case Qt::ForegroundRole:
            v = GetForeground(Index, node);
            break;
        case Qt::CheckStateRole:
            if (col == COL_INST_COVERAGE)
                v = node.GetCheckState(const_cast<CP_FILTERS &>(CovFilters));
            else if (col == COL_LOAD)
                v = node.GetCheckState(const_cast<CP_FILTERS &>(LoadFilters));
            break;
        case ROLE_RAW_VALUE:
            v = GetSortKey(node, col);
            break;
        case ROLE_GROUP:
            v = GetActiveFlag(node, col);
            break;
        case ROLE_RAW_VALUE_2:
            v = GetSecondarySortKey(node, col);
            break;
        case ROLE_TOOLTIP_TITLE_COL:
            v = 0;
            break;
        case ROLE_RESIZE_ON_EXPAND:
        case ROLE_RESIZE_ON_COLLAPSE:
            // True for each column except the name.
            v = col != COL_NAME;
            break;
        default:
            break;
        }
    } else if (Role == ROLE_RAW_VALUE || Role == ROLE_GROUP) {
        // Sorting gets a plain 0 for invalid nodes instead of whatever the base model would
        // answer.
        v = 0;
    }
    // Tests for a valid variant and not for an empty one, which is what keeps the cells of
    // excluded items blank.
    return v.isValid() ? v : CTableModel::data(Index, Role);
}
