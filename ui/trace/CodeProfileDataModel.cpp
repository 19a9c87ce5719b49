// CCodeProfileDataModel: building the tree, sizes, counts, loads, filters, deferred lines and the model structure.
#include "ui/trace/CodeProfileDataModel.h"

#include "core/CodeProfile.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"

#include <QElapsedTimer>

#include <functional>

#include <algorithm>
#include <map>

namespace {

// Key of the bucket for code without a source line in CreateLineNodes. It lies above real line
// numbers, so the ordered map puts that bucket after the lines.
constexpr U32 kNoSourceCodeKey = 0x7FFFFFFF;
constexpr U32 kCodeRangeGap = 512;
constexpr qint64 kClearNoticeMs = 200;

// One clock for the whole program: ClearCounts announces at most every 200 ms.
struct CLEAR_NOTICE_CLOCK {
    // Starts out invalid, which ClearCounts takes as "no notice sent yet", so the first clear is
    // announced at once.
    QElapsedTimer Timer;
};
CLEAR_NOTICE_CLOCK &ClearClock()
{
    static CLEAR_NOTICE_CLOCK clock;
    return clock;
}

// The same static object is handed out on every miss, and the next miss wipes it. Test the result
// with IsValid() and do not keep the reference.
CProfileNode &EmptyNode()
{
    // Handed out for every lookup that finds no node; callers never change it,
    // but reset it anyway in case one did.
    static CProfileNode empty;
    empty = CProfileNode();
    return empty;
}

// True when there are no children or the first child has none of its own, which is how the blank
// placeholder from AddDeferredChildren looks. A line built without instructions, as when the core
// plugin is not ready, looks the same and also counts as deferred.
bool HasDeferredLines(const CProfileNode &Node)
{
    return Node.Children.empty() || Node.Child(0).Children.empty();
}

} // namespace

int TriggerActionWithArg(int ActionID, const QString &Text)
{
    // The argument has to be stored first, because Trigger() is given the ID alone.
    GuiAction::SetArgs(ActionID, Text);
    return GuiAction::Trigger(ActionID);
}

CCodeProfileDataModel::CCodeProfileDataModel(CModelViewWindow *pWindow)
    : CTableModel(pWindow)
{
    setObjectName(QStringLiteral("CodeProfileDataModel"));
}

void CCodeProfileDataModel::ResetClearCountsClock()
{
    // With the clock invalid the next ClearCounts tells the views at once, however recent the last
    // notice was.
    ClearClock().Timer.invalidate();
}

// --- Structure ---------------------------------------------------------------------------

CProfileNode &CCodeProfileDataModel::GetNode(const QModelIndex &Index) const
{
    // The pointer is cast unchecked below, so an index of another model, such as a proxy's, must
    // be turned away here. An invalid index yields the empty node and not Root; callers that mean
    // the top level have to handle that case themselves.
    if (!Index.isValid() || Index.model() != this || !Index.internalPointer())
        return EmptyNode();
    return *static_cast<CProfileNode *>(Index.internalPointer());
}

QModelIndex CCodeProfileDataModel::IndexOf(CProfileNode *pNode, int Column) const
{
    // Root and detached nodes map to the invalid index, which is how Qt names the parent of
    // top-level rows.
    if (!pNode || pNode == &Root || !pNode->pParent)
        return QModelIndex();
    return createIndex(pNode->Row, Column, pNode);
}

QModelIndex CCodeProfileDataModel::index(int Row, int Column, const QModelIndex &Parent) const
{
    if (Column < 0 || Column >= COL_COUNT || Row < 0)
        return QModelIndex();
    const CProfileNode *parent = &Root;
    if (Parent.isValid()) {
        parent = &GetNode(Parent);
        // A placeholder is not valid, so nothing can be indexed below it.
        if (!parent->IsValid())
            return QModelIndex();
    }
    if (Row >= parent->ChildCount())
        return QModelIndex();
    // The index carries the node's address. Nodes may therefore be replaced or freed only inside a
    // model reset or a row removal, or views would be left holding dead pointers.
    return createIndex(Row, Column, const_cast<CProfileNode *>(&parent->Child(Row)));
}

QModelIndex CCodeProfileDataModel::parent(const QModelIndex &Index) const
{
    // Also for a placeholder child: views need its parent like any other's.
    const CProfileNode &node = GetNode(Index);
    if (!Index.isValid() || !node.pParent || node.pParent == &Root)
        return QModelIndex();
    // Parents are reported in column 0, matching rowCount(), which gives children to that column
    // alone.
    return createIndex(node.pParent->Row, 0, node.pParent);
}

int CCodeProfileDataModel::rowCount(const QModelIndex &Parent) const
{
    // By Qt's convention the tree hangs off the first column; other cells of a row have no
    // children.
    if (Parent.isValid() && Parent.column() != 0)
        return 0;
    return Parent.isValid() ? GetNode(Parent).ChildCount() : Root.ChildCount();
}

int CCodeProfileDataModel::columnCount(const QModelIndex &) const
{
    return COL_COUNT;
}

bool CCodeProfileDataModel::hasChildren(const QModelIndex &Parent) const
{
    // A placeholder child counts too, so a function whose lines are deferred still gets its
    // expander.
    return rowCount(Parent) > 0;
}

bool CCodeProfileDataModel::removeRows(int, int, const QModelIndex &)
{
    return false;
}

void CCodeProfileDataModel::Clear()
{
    beginResetModel();
    // Only the tree and the maxima go; filters and options stay and apply to the next Reload().
    Root = CProfileNode();
    MaxLoad = MaxInstCoverage = MaxSrcCoverage = 0;
    endResetModel();
}

// True also for an empty tree. A function holding just a placeholder makes the tree not flat.
bool CCodeProfileDataModel::IsFlat() const
{
    for (const auto &c : Root.Children)
        if (!c->Children.empty())
            return false;
    return true;
}

// --- Building ----------------------------------------------------------------------------

void CCodeProfileDataModel::Reload(int Defer, bool Sort)
{
    // Must be set before the tree is built: AddDeferredChildren and EnsureLinesBuilt both read it
    // to choose between real lines and placeholders.
    DeferLines = Defer;
    beginResetModel();
    Root = CProfileNode();
    MaxLoad = MaxInstCoverage = MaxSrcCoverage = 0;
    Root = CreateRootNode(Sort);
    UpdateCodeRanges();
    // The nodes are new, so the stored filters have to be matched against them again.
    ApplyFilters(Root, LoadFilters);
    ApplyFilters(Root, CovFilters);
    // The pass inside CreateRootNode ran while the member Root was still empty, and loads and
    // maxima are taken from that member. They come out right only here, with the tree installed
    // and the filters applied.
    UpdateCounts(Root);
    endResetModel();
    // Back to building in full, so that later work such as RunFilters gets real lines.
    DeferLines = 0;
}

CProfileNode CCodeProfileDataModel::CreateRootNode(bool Sort)
{
    CProfileNode root;
    root.Type = CP_NODE_ROOT;
    // File index -1 asks CreateFuncNodes for the program-wide bucket of code outside functions.
    QList<CProfileNode> top =
        (Options & CP_OPTION_GROUP_BY_FILE) ? CreateFileNodes() : CreateFuncNodes(-1, ElfApi::GetFuncs());
    for (CProfileNode &n : top)
        root.AppendChild(std::move(n));
    // A program without nodes stays an empty tree and does not show a lone [Unaccounted] row.
    if (root.ChildCount() > 0) {
        CProfileNode un;
        un.Type = CP_NODE_UNACCOUNTED;
        un.Name = QStringLiteral("[Unaccounted]");
        un.hSym = 6;
        root.AppendChild(std::move(un));
    }
    // Sorting comes before linking, so that the links are made for the final order. Linking in
    // turn comes before the counts, because the unaccounted node finds its siblings through its
    // parent.
    if (Sort)
        root.SortChildren();
    root.LinkChildren();
    // Sizes go before counts: ComputeCounts keeps the instruction and line totals found here and
    // divides by them.
    UpdateSizes(root, false);
    UpdateSizes(root, true);
    UpdateCounts(root);
    return root;
}

QList<CProfileNode> CCodeProfileDataModel::CreateFileNodes()
{
    QList<CProfileNode> files;
    QList<U32> indices = ElfApi::GetSrcFileIndices();
    // Sorting brings equal indices together for unique(), so a file listed twice gets one node.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (U32 idx : indices) {
        CProfileNode n = CreateFileNode(idx);
        if (n.IsValid())
            files.append(std::move(n));
    }
    // The [NoSource] group is added just when there are files; without them the list stays empty,
    // and so does the whole tree.
    if (!files.isEmpty())
        files.append(CreateNoSourceNode());
    return files;
}

CProfileNode CCodeProfileDataModel::CreateFileNode(U32 FileIndex)
{
    const CAddrRange range = ElfApi::GetFileAddrRange(FileIndex);
    // An invalid node tells CreateFileNodes to skip this file.
    if (!CProfileNode::PassesLimits(range.Start, range.Size))
        return CProfileNode();
    CProfileNode n;
    n.Type = CP_NODE_FILE;
    n.Addr = range.Start;
    n.Size = range.Size;
    n.Ranges = ElfApi::GetFileAddrRanges(FileIndex);
    n.Name = GetFileName(ElfApi::GetSrcFilePath(FileIndex));
    n.SrcLoc = CSrcLoc(FileIndex, 0, 0);
    // Kept for PopulateNode, which reads it from the parent when it rebuilds this file's
    // [NoFunction] bucket.
    n.FileIndex = int(FileIndex);
    for (CProfileNode &c : CreateFuncNodes(int(FileIndex), ElfApi::GetFileFuncs(FileIndex)))
        n.AppendChild(std::move(c));
    return n;
}

CProfileNode CCodeProfileDataModel::CreateNoSourceNode()
{
    CProfileNode n;
    n.Type = CP_NODE_NO_SOURCE_FUNCS;
    n.Name = QStringLiteral("[NoSource]");
    // The same index as passed to CreateFuncNodes below, so a later rebuild of the [NoFunction]
    // child asks for the same ranges.
    n.FileIndex = -1;
    for (CProfileNode &c : CreateFuncNodes(-1, ElfApi::GetFuncsWithoutSrcFile()))
        n.AppendChild(std::move(c));
    return n;
}

QList<CProfileNode> CCodeProfileDataModel::CreateFuncNodes(int FileIndex, const QList<U64> &Funcs)
{
    QList<CProfileNode> nodes;
    for (U64 h : Funcs) {
        CProfileNode n = CreateFuncNode(h);
        if (n.IsValid())
            nodes.append(std::move(n));
    }
    // Code that lies in no function follows the functions; an invalid node means there is none
    // within the limits.
    CProfileNode noFunc = CreateNoFuncNode(FileIndex);
    if (noFunc.IsValid())
        nodes.append(std::move(noFunc));
    return nodes;
}

void CCodeProfileDataModel::AddDeferredChildren(CProfileNode &Node, const QAddrRanges &Ranges)
{
    // With deferral off the lines are built now. With it on, a model with a window gets one blank
    // child to make the row expandable, and a model without a window gets none. In both deferred
    // cases HasValidFirstChild() is false, so sizes and counts treat the function as a leaf and
    // take its figures by address range.
    if (DeferLines == 0) {
        for (CProfileNode &c : CreateLineNodes(Ranges))
            Node.AppendChild(std::move(c));
    } else if (GetWindow()) {
        Node.AppendChild(CProfileNode());   // placeholder: the lines come on expansion
    }
}

CProfileNode CCodeProfileDataModel::CreateFuncNode(U64 hSym)
{
    if (!hSym)
        return CProfileNode();
    const CAddrRange range = ElfApi::GetSymAddrRange(hSym);
    // A start of 0xFFFFFFFF, or 0 together with size 0, means no range. A function at address 0
    // with size 0x40 does have one.
    const bool hasRange = !(range.Start == 0xFFFFFFFFu || (range.Start == 0 && range.Size == 0));
    CProfileNode n;
    n.Type = GetFuncNodeType(hSym, hasRange);
    if (n.Type == CP_NODE_NONE)
        return CProfileNode();
    n.Addr = range.Start;
    n.Size = range.Size;
    n.DataRanges = ElfApi::GetUnmappedRanges(range);
    n.SrcLoc = ElfApi::GetSymSrcLoc(hSym);
    n.hSym = hSym;
    n.Name = GetFuncName(hSym);
    // Inlined functions return before the limits test and without children, so they are listed
    // whatever their range is.
    if (n.Type == CP_NODE_INLINED_FUNC) {
        n.Name += QStringLiteral(" (always inlined)");
        return n;
    }
    if (!CProfileNode::PassesLimits(range.Start, range.Size))
        return CProfileNode();
    AddDeferredChildren(n, QAddrRanges{range});
    return n;
}

CProfileNode CCodeProfileDataModel::CreateNoFuncNode(int FileIndex)
{
    // The program-wide bucket (file index -1) and those of the files.
    const QAddrRanges ranges = ElfApi::GetFileRangesVsFuncs(U32(FileIndex));
    QAddrRanges kept;
    for (const CAddrRange &r : ranges)
        if (CProfileNode::PassesLimits(r.Start, r.Size))
            kept << r;
    // With no range left the bucket is invalid, and CreateFuncNodes leaves it out.
    if (kept.isEmpty())
        return CProfileNode();
    CProfileNode n;
    n.Type = CP_NODE_NO_FUNC;
    n.Name = QStringLiteral("[NoFunction]");
    n.Ranges = kept;
    n.SrcLoc = CSrcLoc(U32(FileIndex), 0, 0);
    // Set to -1 even in a file's bucket; the file has to be read from the parent, as PopulateNode
    // does.
    n.FileIndex = -1;
    // Its code is small: the lines are built at once, so the bucket shows
    // in the window as it does in the exports.
    for (CProfileNode &c : CreateLineNodes(kept))
        n.AppendChild(std::move(c));
    return n;
}

QList<CProfileNode> CCodeProfileDataModel::CreateLineNodes(const QAddrRanges &Ranges)
{
    // Keyed by line number, so the nodes come out in line order. A number leaves one node, the
    // last one built for it.
    std::map<U32, CProfileNode> byLine;
    const QAddrRanges entries = ElfApi::GetRangesLines(Ranges);
    for (const CAddrRange &e : entries) {
        CProfileNode n = CreateLineNode(e);
        if (n.IsValid())
            byLine[U32(n.SrcLoc.Line)] = std::move(n);
    }
    // What the line entries do not cover goes to the no-source bucket: for code at 0x100 to 0x140
    // with entries up to 0x130, that is 0x130 to 0x140. Without any entries it is all of the code.
    const QAddrRanges rest = entries.isEmpty() ? Ranges : Util::SubtractAddrRanges(Ranges, entries);
    QAddrRanges restKept;
    // Empty remainders are dropped, or they would bring up a bucket with nothing in it.
    for (const CAddrRange &r : rest)
        if (r.Size)
            restKept << r;
    if (!restKept.isEmpty()) {
        CProfileNode n = CreateNoSourceCodeNode(restKept);
        if (n.IsValid())
            byLine[kNoSourceCodeKey] = std::move(n);
    }
    QList<CProfileNode> out;
    for (auto &kv : byLine)
        out.append(std::move(kv.second));
    return out;
}

CProfileNode CCodeProfileDataModel::CreateLineNode(const CAddrRange &Entry)
{
    if (!CProfileNode::PassesLimits(Entry.Start, Entry.Size))
        return CProfileNode();
    CProfileNode n;
    n.Type = CP_NODE_LINE;
    n.SrcLoc = ElfApi::GetExactSrcLocAtAddr(Entry.Start);
    // The ranges must be set before the instructions below are built from them.
    n.Ranges = ElfApi::GetLineAddrRanges(U32(n.SrcLoc.Line), Entry);
    n.Name = n.SrcLoc.Line ? Util::FormatDec(I32(n.SrcLoc.Line), true) : QStringLiteral("[NoLine]");
    for (CProfileNode &c : CreateInstNodes(n.Ranges))
        n.AppendChild(std::move(c));
    return n;
}

CProfileNode CCodeProfileDataModel::CreateNoSourceCodeNode(const QAddrRanges &Ranges)
{
    if (Ranges.isEmpty())
        return CProfileNode();
    CProfileNode n;
    n.Type = CP_NODE_NO_SOURCE_CODE;
    n.Name = QStringLiteral("[NoSource]");
    n.Ranges = Ranges;
    n.SrcLoc = CSrcLoc(0xFFFFFFFFu, 0, 0);
    for (CProfileNode &c : CreateInstNodes(Ranges))
        n.AppendChild(std::move(c));
    return n;
}

QList<CProfileNode> CCodeProfileDataModel::CreateInstNodes(const QAddrRanges &Ranges)
{
    QList<CProfileNode> out;
    // Without a ready core plugin, lines are built without instruction children.
    if (!Core::IsPluginReady())
        return out;
    const U32 minLen = Core::StaticCoreInfo().MinInstLen;
    // The step is the minimum instruction length, or the core's alignment when that length is 0.
    // It is kept at 1 or more, since a step of 0 would never leave the loop below.
    const U32 align = std::max<U32>(1, minLen ? minLen : Core::InstAlign());
    for (const CAddrRange &r : Ranges) {
        const U32 end = CProfileNode::RangeEnd(r.Start, r.Size);
        // Rounds the start down to the step: 0x1003 with step 2 begins at 0x1002. The counter has
        // 64 bits so that stepping past the top of the 32-bit address space does not wrap and loop
        // forever.
        U64 a = r.Start == 0xFFFFFFFFu ? r.Start : r.Start - r.Start % align;
        std::map<U32, CProfileNode> byAddr;
        U32 prev = 0;
        for (; a <= end; a += align) {
            // Only a code address or the end of the range closes the instruction begun at prev.
            // With prev at 0x100, code at 0x102 and 0x106 and the end at 0x108, the nodes are
            // 0x100 with size 2, 0x102 with size 4 and 0x106 with size 2.
            if (!(a == end || Core::IsCode(a)))
                continue;
            if (prev < a) {
                CProfileNode n = CreateInstNode(prev, U32(a));
                if (n.IsValid())
                    byAddr[prev] = std::move(n);
            }
            prev = U32(a);
            if (a == end)
                break;
        }
        for (auto &kv : byAddr)
            out.append(std::move(kv.second));
    }
    return out;
}

CProfileNode CCodeProfileDataModel::CreateInstNode(U32 Start, U32 End)
{
    // End is exclusive: it is the address where the next instruction starts.
    const U32 size = End - Start;
    if (!CProfileNode::PassesLimits(Start, size))
        return CProfileNode();
    CProfileNode n;
    n.Type = CP_NODE_INST;
    n.Addr = Start;
    n.Size = size;
    n.SrcLoc = ElfApi::GetSrcLocAtAddr(Start);
    return n;   // named when shown (GetName)
}

void CCodeProfileDataModel::UpdateCodeRanges()
{
    CodeRanges.clear();
    // Ranges outside the limits are left out here, as they are when nodes are built.
    auto take = [this](const CAddrRange &r) {
        if (CProfileNode::PassesLimits(r.Start, r.Size))
            CodeRanges << r;
    };
    for (U32 idx : ElfApi::GetSrcFileIndices())
        for (const CAddrRange &r : ElfApi::GetFileAddrRanges(idx))
            take(r);
    // Function ranges may repeat those of their files; the merge at the end takes care of
    // overlaps.
    for (U64 f : ElfApi::GetFuncs())
        take(ElfApi::GetSymAddrRange(f));
    QList<U32> keys = SrcDocRanges.keys();
    // Sorted so that the ranges are taken in a fixed order.
    std::sort(keys.begin(), keys.end());
    for (U32 k : keys)
        for (const CAddrRange &r : SrcDocRanges.value(k))
            take(r);
    Util::MergeAddrRanges(CodeRanges, kCodeRangeGap);
}

// --- Sizes and counts ----------------------------------------------------------------------

void CCodeProfileDataModel::UpdateSizes(CProfileNode &Node, bool Filtered, int Step)
{
    // Step grows with a child's position as well as with depth: the third child of a node at step
    // 5 runs at step 8. Past the limit a node and all below it keep the sizes they have.
    if (Step > CP_MAX_WALK_STEPS)
        return;
    if (Node.HasValidFirstChild()) {
        int pos = 0;
        // Children first, because ComputeSizes adds up their finished totals.
        for (auto &c : Node.Children)
            UpdateSizes(*c, Filtered, Step + ++pos);
    }
    ComputeSizes(Node, Filtered);
}

void CCodeProfileDataModel::ComputeSizes(CProfileNode &Node, bool Filtered)
{
    CP_COUNTS &b = Filtered ? Node.Filtered : Node.Raw;
    b.InstCount = b.LineCount = 0;
    // A node excluded from coverage has size 0, so the totals of its parents leave it out and no
    // percentage is worked out for it.
    if (Filtered && Node.IsInSet(CovFilters))
        return;
    if (Node.HasValidFirstChild()) {
        for (const auto &c : Node.Children) {
            const CP_COUNTS &cb = Filtered ? c->Filtered : c->Raw;
            b.InstCount += cb.InstCount;
            b.LineCount += cb.LineCount;
        }
        // Instructions carry no line count, so their sum would be 0; the line itself counts as
        // one.
        if (Node.Type == CP_NODE_LINE)
            b.LineCount = 1;
        return;
    }
    // Leaves, which include functions with deferred lines, get their sizes from the node and the
    // debug information instead of from children.
    b.InstCount = Node.GetInstCount();
    switch (Node.Type) {
    case CP_NODE_FUNC:
    case CP_NODE_INLINED_FUNC:
    case CP_NODE_FILE:
    case CP_NODE_NO_SOURCE_FUNCS:
    case CP_NODE_NO_FUNC:
    case CP_NODE_ROOT:
        b.LineCount = ElfApi::GetRangeLineCount(CAddrRange{Node.Addr, Node.Size});
        break;
    case CP_NODE_LINE:
        b.LineCount = 1;
        break;
    default:
        break;
    }
}

void CCodeProfileDataModel::ComputeCounts(CProfileNode &Node, bool Filtered)
{
    // Children go first, since most cases below sum them up.
    for (auto &c : Node.Children)
        ComputeCounts(*c, Filtered);
    CP_COUNTS &b = Filtered ? Node.Filtered : Node.Raw;
    // The sizes come from UpdateSizes and must outlive the reset. All else is wiped, the load
    // included, so ComputeLoad has to run after this method.
    const U32 inst = b.InstCount, lines = b.LineCount;
    b = CP_COUNTS();
    b.InstCount = inst;
    b.LineCount = lines;
    // Types not named here, such as inlined functions and placeholders, keep the cleared counts.
    switch (Node.Type) {
    case CP_NODE_FUNC:
    case CP_NODE_NO_FUNC:
        ComputeFuncCounts(Node, Filtered);
        break;
    case CP_NODE_LINE:
    case CP_NODE_NO_SOURCE_CODE:
        ComputeLineCounts(Node, Filtered);
        break;
    case CP_NODE_INST:
        ComputeInstCounts(Node, Filtered);
        break;
    case CP_NODE_UNACCOUNTED:
        ComputeUnaccountedCounts(Node, Filtered);
        break;
    case CP_NODE_FILE:
    case CP_NODE_NO_SOURCE_FUNCS:
    case CP_NODE_ROOT:
        SumChildCounts(Node, Filtered);
        break;
    default:
        break;
    }
    // The test avoids a division by zero. With 3 of 4 instructions covered the result is 75.
    if (b.InstCount)
        b.InstCoverage = float(b.CoveredInstCount) * 100.0f / float(b.InstCount);
    if (b.LineCount)
        b.SrcCoverage = float(b.CoveredLineCount) * 100.0f / float(b.LineCount);
}

void CCodeProfileDataModel::SumChildCounts(CProfileNode &Node, bool Filtered)
{
    CP_COUNTS &b = Filtered ? Node.Filtered : Node.Raw;
    // The two filter sets act separately: a node excluded from load still collects coverage, and
    // the reverse. The sums are added to what is there, so the caller must have cleared the
    // counts.
    const bool noLoad = Filtered && Node.IsInSet(LoadFilters);
    const bool noCov = Filtered && Node.IsInSet(CovFilters);
    for (const auto &c : Node.Children) {
        const CP_COUNTS &cb = Filtered ? c->Filtered : c->Raw;
        if (!noLoad) {
            b.FetchCount += cb.FetchCount;
            b.ExecCount += cb.ExecCount;
        }
        if (!noCov) {
            b.CoveredInstCount += cb.CoveredInstCount;
            b.CoveredLineCount += cb.CoveredLineCount;
        }
    }
}

void CCodeProfileDataModel::ComputeFuncCounts(CProfileNode &Node, bool Filtered)
{
    // Built lines are summed up. With lines deferred, the figures come from the profile by address
    // range, so the row has counts before it is ever expanded.
    if (Node.HasValidFirstChild()) {
        SumChildCounts(Node, Filtered);
    } else {
        CP_COUNTS &b = Filtered ? Node.Filtered : Node.Raw;
        const U32 start = Node.Addr, end = CProfileNode::RangeEnd(Node.Addr, Node.Size);
        if (!(Filtered && Node.IsInSet(LoadFilters))) {
            // FetchCount takes the profile's executed count and ExecCount its taken count, here
            // and in ComputeInstCounts.
            b.FetchCount = CodeProfile::GetExecCount(start, end);
            b.ExecCount = CodeProfile::GetTakenCount(start, end);
        }
        if (!(Filtered && Node.IsInSet(CovFilters))) {
            b.CoveredInstCount = CodeProfile::GetCoveredInstCount(start, end);
            b.CoveredLineCount = CodeProfile::GetCoveredLineCount(start, end);
        }
    }
    Node.CheckDataInstFetches();
    Node.CheckDataLineFetches();
}

void CCodeProfileDataModel::ComputeLineCounts(CProfileNode &Node, bool Filtered)
{
    CP_COUNTS &b = Filtered ? Node.Filtered : Node.Raw;
    b.CoveredInstCount = b.CoveredLineCount = 0;
    SumChildCounts(Node, Filtered);
    if (Filtered && Node.IsInSet(CovFilters))
        return;
    // The bucket for code without source has no lines of its own and so cannot be a covered line.
    if (!b.LineCount)
        return;
    // A line is covered when it has at least one child that counts and all of those are covered.
    // Two covered instructions out of three give 0; if a coverage filter excludes the third, the
    // filtered count is 1. The check on any keeps a line without such children from passing.
    bool any = false, all = true;
    for (auto &c : Node.Children) {
        if (Filtered && c->IsInSet(CovFilters))
            continue;
        any = true;
        if (c->Raw.CoveredInstCount == 0)
            all = false;
    }
    b.CoveredLineCount = any && all ? 1 : 0;
}

void CCodeProfileDataModel::ComputeInstCounts(CProfileNode &Node, bool Filtered)
{
    CP_COUNTS &b = Filtered ? Node.Filtered : Node.Raw;
    if (!(Filtered && Node.IsInSet(LoadFilters))) {
        b.FetchCount = Node.Addr == 0xFFFFFFFFu ? 0 : CodeProfile::GetInstExecCount(Node.Addr);
        b.ExecCount = CodeProfile::GetInstTakenCount(Node.Addr);
    }
    if (!(Filtered && Node.IsInSet(CovFilters))) {
        const int s = CodeProfile::GetInstCoverage(Node.Addr);
        // A conditional instruction needs state 3, while others are covered at 2 or 3. State 2
        // therefore gives 0 for a conditional instruction and 1 for another.
        const bool covered = CodeProfile::IsConditional(Node.Addr) ? s == 3 : (s == 2 || s == 3);
        b.CoveredInstCount = covered ? 1 : 0;
    }
    b.CoveredLineCount = 0;
}

void CCodeProfileDataModel::ComputeUnaccountedCounts(CProfileNode &Node, bool Filtered)
{
    const U64 total = CodeProfile::TotalInstCount;
    U64 accounted = 0;
    // The raw counts of the siblings are used in the filtered pass too, so filtering a function
    // out does not turn its fetches into unaccounted ones.
    if (Node.pParent)
        for (const auto &c : Node.pParent->Children)
            if (c.get() != &Node)
                accounted += c->Raw.FetchCount;
    // Clamped because the values are unsigned: 1000 in total with 940 accounted leaves 60, and
    // with 1010 accounted leaves 0 instead of a huge number.
    const U64 u = total > accounted ? total - accounted : 0;
    if (Filtered)
        Node.Filtered.FetchCount = Node.IsInSet(LoadFilters) ? 0 : u;
    else
        Node.Raw.FetchCount = u;
}

void CCodeProfileDataModel::ComputeLoad(CProfileNode &Node, bool Filtered)
{
    for (auto &c : Node.Children)
        ComputeLoad(*c, Filtered);
    Node.Raw.RunCount = Node.Filtered.RunCount = Node.GetRunCount();
    // The base is the parent under the parent-relative option, otherwise Root. A node with 50
    // fetches, a parent with 100 and a root with 200 shows 50 or 25 percent.
    const CProfileNode &ref = (Options & CP_OPTION_PARENT_RELATIVE_LOAD) && Node.pParent ? *Node.pParent : Root;
    CP_COUNTS &b = Filtered ? Node.Filtered : Node.Raw;
    const U64 refFetch = Filtered ? ref.Filtered.FetchCount : ref.Raw.FetchCount;
    // With no fetches in the base, the load stays as ComputeCounts left it.
    if (refFetch)
        b.Load = float(b.FetchCount) / float(refFetch) * 100.0f;
}

void CCodeProfileDataModel::ComputeMaxCoverage(CProfileNode &Node)
{
    // An excluded node does not raise the maxima, but its children are still visited and judged by
    // themselves.
    if (!Node.IsInSet(CovFilters)) {
        MaxInstCoverage = std::max(MaxInstCoverage, Node.Filtered.InstCoverage);
        MaxSrcCoverage = std::max(MaxSrcCoverage, Node.Filtered.SrcCoverage);
    }
    for (auto &c : Node.Children)
        ComputeMaxCoverage(*c);
}

void CCodeProfileDataModel::UpdateCounts(CProfileNode &Node)
{
    // The order matters: loads divide by the fetch counts of the parent or Root, so both count
    // passes must be complete before them.
    ComputeCounts(Node, false);
    ComputeCounts(Node, true);
    ComputeLoad(Node, false);
    ComputeLoad(Node, true);
    // The maxima are those of the member Root, whichever node was passed in.
    MaxLoad = MaxInstCoverage = MaxSrcCoverage = 0;
    if (!Root.IsInSet(LoadFilters))
        MaxLoad = Root.Filtered.Load;
    ComputeMaxCoverage(Root);
}

void CCodeProfileDataModel::ClearCounts()
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (dev && dev->IsConnected())
        (void)dev->ScheduleFlushSimpleInstTraceBuffer();
    CodeProfile::Reset();
    UpdateCounts(Root);
    QElapsedTimer &clock = ClearClock().Timer;
    // Only the notice is held back; the counts are already recalculated. The clock restarts when a
    // notice goes out, so clears at 0, 150 and 250 ms are announced at 0 and 250.
    if (clock.isValid() && clock.elapsed() <= kClearNoticeMs)
        return;
    clock.start();
    // Without rows, index() would give invalid indexes, so nothing is sent for an empty tree.
    if (Root.ChildCount() > 0)
        emit dataChanged(index(0, 0), index(Root.ChildCount() - 1, COL_COUNT - 1));
}

// --- Filters -------------------------------------------------------------------------------

void CCodeProfileDataModel::ApplyFilters(CProfileNode &Node, CP_FILTERS &Filters)
{
    for (CP_FILTER &f : Filters.Filters) {
        // Worked out anew on each run, so the address fits the program now loaded; -1 means that
        // the pattern has no address.
        f.Addr = -1;
        bool ok = false;
        // Hexadecimal is tried first: "200" is address 0x200. Other text is read as a source
        // location, and its first code address is used if it has one.
        const U64 number = f.Pattern.toULongLong(&ok, 16);
        if (ok) {
            f.Addr = I64(number);
        } else {
            const CSrcLoc loc = CSrcLoc::FromString(f.Pattern, true);
            const I64 addr = loc.IsValid() ? ElfApi::GetFirstAddrAtSrcLoc(loc) : -1;
            if (addr != -1)
                f.Addr = addr;
        }
        // Filters run in list order and each adds or removes the nodes it matches, so the last one
        // that matches a node decides.
        ApplyFilter(Node, f, Filters, 0);
    }
}

void CCodeProfileDataModel::ApplyFilter(CProfileNode &Node, const CP_FILTER &Filter, CP_FILTERS &Filters, int Step)
{
    if (Step > CP_MAX_WALK_STEPS)
        return;
    if (Filter.Addr != -1 && Node.Type == CP_NODE_FUNC) {
        const U32 a = U32(Filter.Addr);
        // The address must lie inside the function: 0x100 with size 0x20 takes 0x11F but not
        // 0x120. Subtracting instead of computing the end avoids overflow at the top of the
        // address space. A function without the address is skipped together with its lines.
        if (!(a >= Node.Addr && a - Node.Addr < Node.Size))
            return;
    }
    if (CProfileNode::MatchPattern(Filter.Pattern, Node.GetFilterText())) {
        // The sets hold what is excluded, so an including filter takes the node out.
        if (Filter.Include)
            Node.RemoveFromSet(Filters);
        else
            Node.AddToSet(Filters);
    }
    // Lines must exist before the loop below can match them.
    EnsureLinesBuilt(Node);
    int pos = 0;
    for (auto &c : Node.Children)
        ApplyFilter(*c, Filter, Filters, Step + ++pos);
}

void CCodeProfileDataModel::EnsureLinesBuilt(CProfileNode &Node)
{
    // While a reload defers lines, the placeholders stay and filters reach no deeper than the
    // function.
    if (Node.Type == CP_NODE_FUNC && DeferLines == 0 && HasDeferredLines(Node)) {
        PopulateNode(Node);
        // A rebuilt node comes without sizes; the counts follow with UpdateCounts.
        UpdateSizes(Node, false);
        UpdateSizes(Node, true);
    }
}

void CCodeProfileDataModel::RunFilters(CP_FILTERS &Filters, bool Sizes)
{
    // Filters may build the lines of functions: the views see a new tree.
    beginResetModel();
    ApplyFilters(Root, Filters);
    // Filtered sizes leave out nodes excluded from coverage, so they must be redone before the
    // counts when those filters change.
    if (Sizes)
        UpdateSizes(Root, true);
    UpdateCounts(Root);
    endResetModel();
}

void CCodeProfileDataModel::PopulateNode(CProfileNode &Node)
{
    if (Node.Type == CP_NODE_FUNC || Node.Type == CP_NODE_NO_FUNC) {
        // Whether lines are built depends on DeferLines, so callers wanting them need it at 0. A
        // [NoFunction] bucket takes its file index from its parent, since its own is -1.
        CProfileNode built = Node.Type == CP_NODE_FUNC
            ? CreateFuncNode(Node.hSym)
            : CreateNoFuncNode(Node.pParent ? Node.pParent->FileIndex : Node.FileIndex);
        if (built.IsValid()) {
            CProfileNode *parent = Node.pParent;
            const int row = Node.Row;
            // Replaced in place, so the node keeps its address. The new content knows neither
            // parent nor row, hence both are put back. If the rebuild fails, the old content
            // stays.
            Node = std::move(built);
            Node.pParent = parent;
            Node.Row = row;
        }
        return;
    }
    for (auto &c : Node.Children)
        PopulateNode(*c);
}

void CCodeProfileDataModel::RemoveAllFilters()
{
    LoadFilters = CP_FILTERS();
    CovFilters = CP_FILTERS();
    // Coverage filters had set filtered sizes to 0, so sizes are restored before the counts that
    // divide by them.
    UpdateSizes(Root, true);
    UpdateSizes(Root, false);
    UpdateCounts(Root);
    NotifyChanged(QModelIndex(), QModelIndex());
}

bool CCodeProfileDataModel::ExpandItem(const QModelIndex &Index)
{
    CProfileNode &node = GetNode(Index);
    if (!node.IsValid())
        return false;
    bool deferred = false;
    // A function is deferred when its first child is missing or a placeholder; a file or the
    // [NoSource] group is judged by its first function.
    if (node.Type == CP_NODE_FUNC || node.Type == CP_NODE_NO_FUNC)
        deferred = !node.HasValidFirstChild();
    else if (node.Type == CP_NODE_FILE || node.Type == CP_NODE_NO_SOURCE_FUNCS)
        deferred = node.Children.empty() || !node.Child(0).HasValidFirstChild();
    // False tells the caller that the rows were left as they are.
    if (!deferred)
        return false;
    const int savedDefer = DeferLines;
    // PopulateNode would otherwise put placeholders in again.
    DeferLines = 0;
    // The lines are built in a copy, so the live tree changes only between the begin and end calls
    // that tell the views.
    CProfileNode copy(node);
    PopulateNode(copy);
    copy.LinkChildren();
    UpdateSizes(copy, true);
    UpdateSizes(copy, false);
    ComputeCounts(copy, false);
    ComputeCounts(copy, true);
    ComputeLoad(copy, false);
    ComputeLoad(copy, true);
    DeferLines = savedDefer;

    const QModelIndex at = IndexOf(&node, 0);
    if (node.ChildCount() > 0) {
        // The old rows are removed and announced separately, because the new ones may differ in
        // number.
        beginRemoveRows(at, 0, node.ChildCount() - 1);
        node.Children.clear();
        endRemoveRows();
    }
    if (copy.ChildCount() > 0) {
        beginInsertRows(at, 0, copy.ChildCount() - 1);
        node.Children = std::move(copy.Children);
        // The moved children still name the local copy as their parent, which is gone after this
        // method. They must be linked again before endInsertRows(), when views ask for parents and
        // rows.
        Root.LinkChildren();
        UpdateCounts(Root);
        endInsertRows();
    }
    return true;
}

void CCodeProfileDataModel::GetExcludedTree(CProfileNode &Out, int Set)
{
    Out = CProfileNode();
    // Set 1 picks the load filters, any other value the coverage filters.
    CP_FILTERS &filters = Set == 1 ? LoadFilters : CovFilters;
    QList<CProfileNode> collected;
    std::function<void(CProfileNode &)> walk = [&](CProfileNode &n) {
        // An excluded node is copied with all below it, and the walk stops there, so its children
        // are not listed a second time.
        if (n.IsInSet(filters)) {
            collected.append(n);
            return;
        }
        if (n.HasValidFirstChild())
            for (auto &c : n.Children)
                walk(*c);
    };
    walk(Root);
    SortExcludedNodes(collected);
    for (CProfileNode &n : collected) {
        // Listed on their own: no parent to tell their place.
        n.pParent = nullptr;
        Out.AppendChild(n);
    }
}

void CCodeProfileDataModel::SetRoot(const CProfileNode &Node)
{
    beginResetModel();
    Root = CProfileNode();
    MaxLoad = MaxInstCoverage = MaxSrcCoverage = 0;
    Root = Node;
    // The copied node may have had a place in another tree; here it is the root, and its children
    // are linked to this object.
    Root.pParent = nullptr;
    Root.LinkChildren();
    UpdateCounts(Root);
    endResetModel();
}

void CCodeProfileDataModel::SetOption(int Option, bool On)
{
    Options = On ? (Options | Option) : (Options & ~Option);
    // Grouping changes the structure and needs a rebuild, with lines deferred and the order
    // unsorted.
    if (Option == CP_OPTION_GROUP_BY_FILE)
        Reload(1, false);
    else if (Option == CP_OPTION_PARENT_RELATIVE_LOAD) {
        // The base of the loads changes but not the rows, so new counts and a notice are enough.
        UpdateCounts(Root);
        NotifyChanged(QModelIndex(), QModelIndex());
    } else
        NotifyChanged(QModelIndex(), QModelIndex());
}
