// CCallStackDataModel: the frames of the displayed call stack as a flat table.
#include "CallStackDataModel.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "foundation/Format.h"
#include "ui/framework/Colors.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/TreeView.h"

namespace {

// Turns the frames held by the CCallStack singleton into table cells. data sends display text
// through the static GetCellText, which picks the helper for the column, and uses the window's
// current row to choose arrow and background. A frame's source line and shown PC also depend on
// the frames it called, which are the rows above it. After an unwind the window calls TakeShape to
// learn whether a repaint is enough or the model must be reset.
const char *const kCallStackHeaders[CCallStackDataModel::COL_COUNT] = {
    "Function", "Stack Info", "Source", "PC", "Return Address", "Return Address Location",
};

// The displayed stack, not the one being unwound.
constexpr U32 kPrimaryStack = 0;
// Frame sizes above this are a CFA that was not found, shown as 0.
constexpr U32 kMaxFrameSize = 100000;

QString Hex8(U64 value)
{
    return Util::FormatHex(value, 8, false, true);
}

} // namespace

CCallStackDataModel::CCallStackDataModel(CModelViewWindow *pWindow)
    : CTableModel(pWindow)
{
    setObjectName(QStringLiteral("CallStackDataModel"));
    ReloadIcons();
}

void CCallStackDataModel::ReloadIcons()
{
    // Both icons are kept as members because data hands them out per cell;
    // CCallStackWindow::SetColor calls this again so that they follow a colour change.
    m_pcArrow = GetIcon(QStringLiteral("arrow-pc.png"));
    m_callerArrow = GetIcon(QStringLiteral("arrow-pc-yellow.png"));
}

const CCallFrame &CCallStackDataModel::Frame(int Row)
{
    return CCallStack::GetFrame(kPrimaryStack, Row);
}

int CCallStackDataModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : CCallStack::_GetSingleton()->FrameCount();
}

int CCallStackDataModel::columnCount(const QModelIndex &) const
{
    return COL_COUNT;
}

QVariant CCallStackDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    return TitledHeaderData(kCallStackHeaders, COL_COUNT, Section, Orientation, Role);
}

QString CCallStackDataModel::GetStackInfoText(int Row)
{
    const CCallStack *stack = CCallStack::_GetSingleton();
    if (Row < 0 || Row >= stack->FrameCount())
        return QStringLiteral("N/A");
    const CCallFrame &f = Frame(Row);
    if (!f.IsSPValid())
        return QStringLiteral("N/A");
    const U32 largest = stack->GetMaxFrameSize();
    // The width is the digit count of the largest frame, at most 4. With a largest size of 256 it
    // is 3, so a size of 24 gets one leading space. A longer number is not cut, since arg treats
    // the width as a minimum.
    const int width = largest <= 9 ? 1 : largest <= 99 ? 2 : largest < 1000 ? 3 : 4;
    const U32 size = f.FrameSize > kMaxFrameSize ? 0 : f.FrameSize;
    return QStringLiteral("%1 @ %2").arg(size, width).arg(Hex8(f.SP()));
}

QString CCallStackDataModel::GetSourceText(int Row)
{
    const CCallStack *stack = CCallStack::_GetSingleton();
    if (Row < 0 || Row >= stack->FrameCount())
        return QString();
    const CCallFrame &f = Frame(Row);
    if (!f.IsPCValid())
        return QString();
    // A caller's PC is its return address, which may start the next line: the
    // line shown is the call's (or the inlined call's), as a debugger's
    // backtrace shows it.
    const CSrcLoc loc = f.GetSrcLoc(Row > 0 ? &Frame(Row - 1) : nullptr);
    return loc.IsValid() ? loc.ToDisplayString() : QString();
}

bool CCallStackDataModel::GetShownPC(int Row, U64 *pPC)
{
    // A caller's register set holds the call instruction; a debugger shows
    // where the frame goes on, the return address of its callee. A caller of
    // an inlined body goes on where the body does. A function that left by
    // a tail call is shown at the return address of its jump.
    if (Frame(Row).TailCall) {
        *pPC = Frame(Row).TailCallReturn();
        return true;
    }
    // Walks towards frame 0 past inlined callees to the first real one. For row 2 with frame 1
    // inlined and frame 0 not, k = 2 skips frame 1 and k = 1 yields frame 0's return address.
    for (int k = Row; k > 0; --k) {
        const CCallFrame &callee = Frame(k - 1);
        if (callee.Inline)
            continue;
        if (callee.RetAddrState == FRAME_VALUE_VALID) {
            *pPC = callee.RetAddr;
            return true;
        }
        // The first callee that is not inlined settles the search: return addresses further in
        // lead into other frames.
        break;
    }
    const CCallFrame &f = Frame(Row);
    // A caller whose direct callee is a real function has no resume address at this point, so it
    // is reported as unknown. Row 0, and a row whose direct callee is inlined, fall back to the
    // frame's own PC.
    if (Row > 0 && !Frame(Row - 1).Inline)
        return false;
    *pPC = f.PC();
    // The output is written even when the result is false, so callers must test the result before
    // using it, as GetCellText does.
    return f.IsPCValid();
}

QString CCallStackDataModel::GetCellText(int Row, int Col)
{
    if (Row < 0 || Row >= CCallStack::_GetSingleton()->FrameCount())
        return QString();
    const CCallFrame &f = Frame(Row);
    switch (Col) {
    case COL_FUNCTION: return f.GetFuncText();
    case COL_STACK_INFO: return GetStackInfoText(Row);
    case COL_SOURCE: return GetSourceText(Row);
    case COL_PC: {
        U64 pc = 0;
        return GetShownPC(Row, &pc) ? Hex8(pc) : QStringLiteral("N/A");
    }
    case COL_RET_ADDR: return f.RetAddrState == FRAME_VALUE_VALID ? Hex8(f.RetAddr) : QStringLiteral("N/A");
    case COL_RET_ADDR_LOC: return f.GetRetAddrLocText();
    default: return QString();
    }
}

QVariant CCallStackDataModel::data(const QModelIndex &Index, int Role) const
{
    const int row = Index.row();
    if (!Index.isValid() || Index.parent().isValid() || row >= rowCount())
        return Role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    CModelViewWindow *window = GetWindow();
    const QModelIndex current = window ? window->GetCurrentIndex(-1) : QModelIndex();
    // The view's current index may belong to a sorted or filtered order, so it is mapped back
    // before it is compared with a frame number. -1 means no current row.
    const int currentRow = current.isValid() && window ? window->MapToSource(current).row() : -1;
    const bool active = window ? window->IsItemActive(Index) : true;
    switch (Role) {
    case Qt::DisplayRole:
        return GetCellText(row, Index.column());
    case Qt::DecorationRole:
        if (Index.column() != COL_FUNCTION || !active)
            break;
        if (currentRow >= 0) {
            // With row 2 current, row 2 gets the caller arrow and row 0 gets none; with no current
            // row, row 0 gets the PC arrow.
            if (row == currentRow)
                return row == 0 ? m_pcArrow : m_callerArrow;
        } else if (row == 0) {
            return m_pcArrow;
        }
        return QVariant();
    case Qt::BackgroundRole:
        // Marks the chosen caller only while the window lacks the focus; row 0 is left out.
        if (row > 0 && row == currentRow && active && window && !window->HasFocus())
            return GetColor(COLOR_CALL_SITE_INACTIVE);
        break;
    case Qt::ToolTipRole:
        return GetItemToolTip(Index);
    case ROLE_TOOLTIP_TITLE_COL:
        return int(COL_FUNCTION);
    case ROLE_TOOLTIP_SKIP:
        // True only for COL_RET_ADDR_LOC, the one column behind COL_RET_ADDR.
        return Index.column() > COL_RET_ADDR;
    case ROLE_ITEM_ID:
        return QVariant::fromValue<quint64>(quint64(row) + 1);
    default:
        break;
    }
    return CTableModel::data(Index, Role);
}

void CCallStackDataModel::Clear()
{
    // rowCount reads the singleton directly, so the reset must begin before ClearFrames drops the
    // count to 0.
    beginResetModel();
    CCallStack::_GetSingleton()->ClearFrames();
    // With the remembered shape zeroed, the next stack that has frames is reported as SHAPE_COUNT
    // and leads to a full reset.
    m_lastFrameCount = 0;
    m_lastTopFunc = 0;
    endResetModel();
}

int CCallStackDataModel::TakeShape()
{
    const CCallStack *stack = CCallStack::_GetSingleton();
    const int n = stack->FrameCount();
    const ELF_SYM_HANDLE top = n > 0 ? Frame(0).Func : 0;
    int change = SHAPE_SAME;
    // The count is tested first because a new row count needs a reset, which covers a new top
    // function as well. Going from 3 frames to 4 gives SHAPE_COUNT whatever the top is; 3 to 3
    // with another top gives SHAPE_TOP_FUNC. Changes in deeper frames alone count as SHAPE_SAME,
    // so the caller still has to repaint.
    if (n != m_lastFrameCount)
        change = SHAPE_COUNT;
    else if (top != m_lastTopFunc)
        change = SHAPE_TOP_FUNC;
    // Each call stores the new shape, so a change is reported once: a second call on the same
    // stack returns SHAPE_SAME.
    m_lastFrameCount = n;
    m_lastTopFunc = top;
    return change;
}
