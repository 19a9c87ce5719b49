// CProfileNode: copying, hashes, filter texts and patterns, exclusion sets, check states, sorting and counts.
#include "ui/trace/ProfileNode.h"

#include "core/CodeAnalysis.h"
#include "core/CodeProfile.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"

#include <QDebug>

#include <algorithm>

namespace {

constexpr U32 kMaxNodeSize = 1000000;

// Parses a pattern or text as a base 16 number, with or without a 0x prefix, so "100" means 256.
// Empty text and text with a character that is no hex digit return false.
bool ReadHex(QString Text, U64 *pValue)
{
    if (Text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        Text = Text.mid(2);
    bool ok = false;
    *pValue = Text.toULongLong(&ok, 16);
    return ok && !Text.isEmpty();
}

// Lower case makes the child order ignore case. Lines without a valid source location have an
// empty filter text, so they sort to the front as equals.
QString SortKey(const CProfileNode &Node)
{
    return Node.GetFilterText().toLower();
}

// Stable order by key where equal keys come out in the reverse of their
// previous order (the order an ordered multi-map of the keys gives).
template <typename List, typename Key> void SortReversedStable(List &Items, Key KeyOf)
{
    // Reversing first and then sorting stably is what flips the equal keys: b1, a, b2 becomes b2,
    // a, b1 and then a, b2, b1. Sorting the same list a second time therefore flips the equal keys
    // back.
    std::reverse(Items.begin(), Items.end());
    std::stable_sort(Items.begin(), Items.end(), [&](const auto &a, const auto &b) { return KeyOf(a) < KeyOf(b); });
}

} // namespace

CProfileNode::CProfileNode(const CProfileNode &Other)
{
    CopyFrom(Other);
}

CProfileNode &CProfileNode::operator=(const CProfileNode &Other)
{
    if (this != &Other) {
        // Other may live inside this node's subtree: copy it out first.
        CProfileNode copy(Other);
        *this = std::move(copy);
        Hash = 0;
        LinkChildren();
    }
    return *this;
}

CProfileNode::CProfileNode(CProfileNode &&Other) noexcept
{
    *this = std::move(Other);
}

CProfileNode &CProfileNode::operator=(CProfileNode &&Other) noexcept
{
    if (this == &Other)
        return *this;
    Raw = Other.Raw;
    Filtered = Other.Filtered;
    DataRanges = std::move(Other.DataRanges);
    Ranges = std::move(Other.Ranges);
    Addr = Other.Addr;
    Size = Other.Size;
    SrcLoc = Other.SrcLoc;
    Type = Other.Type;
    hSym = Other.hSym;
    FileIndex = Other.FileIndex;
    Hash = Other.Hash;
    Row = Other.Row;
    IsFormatted = Other.IsFormatted;
    Name = std::move(Other.Name);
    Children = std::move(Other.Children);
    pParent = Other.pParent;
    // Only the direct children need a new parent pointer. Deeper nodes point at heap cells, which
    // stay where they are when the vector changes hands.
    int row = 0;
    for (auto &c : Children) {
        c->pParent = this;
        c->Row = row++;
    }
    return *this;
}

// Deep copy: each child is cloned through the copy constructor, which comes back here for its own
// children.
void CProfileNode::CopyFrom(const CProfileNode &Other)
{
    Raw = Other.Raw;
    Filtered = Other.Filtered;
    DataRanges = Other.DataRanges;
    Ranges = Other.Ranges;
    Addr = Other.Addr;
    Size = Other.Size;
    SrcLoc = Other.SrcLoc;
    Type = Other.Type;
    hSym = Other.hSym;
    FileIndex = Other.FileIndex;
    // Cleared so that GetHash works it out afresh for the copy, since 0 stands for "not computed
    // yet".
    Hash = 0;
    Row = Other.Row;
    IsFormatted = Other.IsFormatted;
    Name = Other.Name;
    // The copy still points at the parent of the original, though that parent does not list it as
    // a child. GetHash may follow this pointer, so the parent has to outlive the copy or the copy
    // must be linked elsewhere first.
    pParent = Other.pParent;
    Children.clear();
    Children.reserve(Other.Children.size());
    for (const auto &c : Other.Children)
        Children.push_back(std::make_unique<CProfileNode>(*c));
    // The cloned children carry the parent pointers of the originals until this call turns them to
    // the new cells.
    LinkChildren();
}

// Takes the node by value, so the caller decides between copying a subtree and moving it in. The
// row is the child count before the insertion, which is the index the node gets.
void CProfileNode::AppendChild(CProfileNode Node)
{
    Node.pParent = this;
    Node.Row = ChildCount();
    Children.push_back(std::make_unique<CProfileNode>(std::move(Node)));
    Children.back()->LinkChildren();
}

bool CProfileNode::PassesLimits(U32 Start, U32 Size)
{
    return Start != 0 && Start != 0xFFFFFFFFu && Size != 0 && Size <= kMaxNodeSize;
}

// The sum is made in 64 bits because 32 bits would wrap: 0xFFFFFFF0 + 0x20 would end at 0x10,
// below its start, but comes out here as 0xFFFFFFFF.
U32 CProfileNode::RangeEnd(U32 Start, U32 Size)
{
    return U32(std::min<U64>(U64(Start) + Size, 0xFFFFFFFFu));
}

QString CProfileNode::GetName() const
{
    if (Type == CP_NODE_INST && Name.isEmpty())
        return QLatin1Char(' ') + Util::FormatHex(Addr, 8, false, true);
    return Name;
}

bool CProfileNode::IsValid() const
{
    if (Type == CP_NODE_NONE || (Name.isEmpty() && Type != CP_NODE_INST))
        return false;
    // These three types count only through their content, so one without children is invalid. Only
    // the first child is asked, which keeps the test cheap but makes the child order matter.
    if (Type == CP_NODE_LINE || Type == CP_NODE_NO_FUNC || Type == CP_NODE_NO_SOURCE_CODE)
        return HasValidFirstChild();
    return true;
}

bool CProfileNode::HasValidFirstChild() const
{
    return !Children.empty() && Children.front()->IsValid();
}

// Looks at the first child of each child, not at every grandchild.
bool CProfileNode::HasValidGrandChild() const
{
    for (const auto &c : Children)
        if (c->HasValidFirstChild())
            return true;
    return false;
}

// The text that MatchPattern compares and SortChildren orders by. An instruction gives its
// formatted address even when it has a name of its own.
QString CProfileNode::GetFilterText() const
{
    switch (Type) {
    case CP_NODE_LINE:
    case CP_NODE_NO_SOURCE_CODE:
        return SrcLoc.IsValid() && SrcLoc.File != 0xFFFFFFFFu ? SrcLoc.ToDisplayString() : QString();
    case CP_NODE_INST:
        return Util::FormatHex(Addr, 8, true, false);
    default:
        return Name;
    }
}

// Identity of the node in the exclusion set. The first property present decides: symbol, address
// range, range list, then the name mixed with the parent's hash, so equal names under different
// parents differ. For Addr 0x100 and Size 0x10 the result is (256 + 713) * 31 + 272 = 30311. The
// value is cached, so the fields it rests on must be set before the first call.
U32 CProfileNode::GetHash()
{
    if (Hash)
        return Hash;
    U32 h;
    if (hSym)
        h = U32((hSym >> 31) ^ hSym);
    else if (Size)
        h = (Addr + 713u) * 31u + RangeEnd(Addr, Size);
    else if (!Ranges.isEmpty())
        h = Util::HashAddrRanges(Ranges);
    else if (pParent)
        h = (pParent->GetHash() + 713u) * 31u + Util::Hash32(Name);
    else
        h = Util::Hash32(Name);
    Hash = h;
    return h;
}

void CProfileNode::LinkChildren()
{
    int row = 0;
    for (auto &c : Children) {
        c->pParent = this;
        c->Row = row++;
        c->LinkChildren();
    }
}

// Sorts the whole subtree by filter text. Children of lines, inlined functions and the other types
// not listed keep their order, but are still descended into. Row is not updated here, so
// LinkChildren has to follow.
void CProfileNode::SortChildren()
{
    switch (Type) {
    case CP_NODE_FUNC:
    case CP_NODE_FILE:
    case CP_NODE_UNACCOUNTED:
    case CP_NODE_NO_SOURCE_FUNCS:
    case CP_NODE_NO_FUNC:
    case CP_NODE_ROOT: {
        std::vector<std::pair<QString, std::unique_ptr<CProfileNode>>> keyed;
        keyed.reserve(Children.size());
        // The key is complete before the pointer is moved, because std::move is only a cast and
        // the move itself happens inside emplace_back. Keeping the keys beside the nodes builds
        // each text once rather than at every comparison.
        for (auto &c : Children)
            keyed.emplace_back(SortKey(*c), std::move(c));
        SortReversedStable(keyed, [](const auto &p) { return p.first; });
        Children.clear();
        for (auto &p : keyed)
            Children.push_back(std::move(p.second));
        // The two buckets go last: "[NoSource]" second to last, "[Unaccounted]" last.
        for (CP_NODE_TYPES t : {CP_NODE_NO_SOURCE_FUNCS, CP_NODE_UNACCOUNTED}) {
            auto it = std::find_if(Children.begin(), Children.end(), [t](const auto &c) { return c->Type == t; });
            if (it != Children.end()) {
                auto node = std::move(*it);
                Children.erase(it);
                Children.push_back(std::move(node));
            }
        }
        break;
    }
    default:
        break;
    }
    for (auto &c : Children)
        c->SortChildren();
}

// Goes down only where the first child is valid. Below a node whose first child is invalid, the
// flags stay as they are.
void CProfileNode::ResetFormatting()
{
    IsFormatted = false;
    if (HasValidFirstChild())
        for (auto &c : Children)
            c->ResetFormatting();
}

U64 CProfileNode::GetRunCount() const
{
    switch (Type) {
    // Functions count as run as often as the instruction at their start address was executed.
    case CP_NODE_FUNC:
    case CP_NODE_INLINED_FUNC:
    case CP_NODE_NO_FUNC:
    case CP_NODE_INST:
        return Addr == 0xFFFFFFFFu ? 0 : CodeProfile::GetInstExecCount(Addr);
    case CP_NODE_FILE:
    case CP_NODE_NO_SOURCE_FUNCS:
    case CP_NODE_ROOT: {
        U64 sum = 0;
        // Adds up the children's stored counts instead of asking them again, so their Raw.RunCount
        // must be filled before the parent is asked.
        for (const auto &c : Children)
            sum += c->Raw.RunCount;
        return sum;
    }
    case CP_NODE_LINE:
        return CodeProfile::GetInstExecCount(Ranges.isEmpty() ? 0 : Ranges.first().Start);
    default:
        return 0;
    }
}

U32 CProfileNode::GetInstCount() const
{
    switch (Type) {
    case CP_NODE_FUNC:
    case CP_NODE_INLINED_FUNC:
    case CP_NODE_FILE:
    case CP_NODE_NO_SOURCE_FUNCS:
    case CP_NODE_NO_FUNC:
    case CP_NODE_ROOT:
        // The count comes back signed. A negative result becomes 0 here, where the cast alone
        // would turn it into a huge unsigned number.
        return U32(std::max<I64>(0, CodeAnalysis::GetInstCount(Addr, RangeEnd(Addr, Size))));
    case CP_NODE_LINE:
    case CP_NODE_NO_SOURCE_CODE: {
        std::vector<CodeAnalysis::RANGE> ranges;
        for (const CAddrRange &r : Ranges)
            ranges.push_back({r.Start, RangeEnd(r.Start, r.Size)});
        return U32(std::max<I64>(0, CodeAnalysis::GetInstCountOfRanges(int(ranges.size()), ranges.data())));
    }
    case CP_NODE_INST:
        return 1;
    default:
        return 0;
    }
}

void CProfileNode::CheckDataFetches(U64 Executed)
{
    if (Executed)
        qWarning().noquote() << QStringLiteral("Detected fetches from incorrectly determined data address: ") + Name;
}

// Warns when instructions inside the data ranges were executed, then caps the covered counts at
// the totals: 12 covered of 10 becomes 10. Without data ranges or without a recorded instruction
// neither step happens.
void CProfileNode::CheckDataInstFetches()
{
    if (DataRanges.isEmpty() || CodeProfile::TotalInstCount == 0)
        return;
    CheckDataFetches(CodeProfile::GetExecutedInstCountOfRanges(DataRanges));
    Raw.CoveredInstCount = std::min<U64>(Raw.CoveredInstCount, Raw.InstCount);
    Filtered.CoveredInstCount = std::min<U64>(Filtered.CoveredInstCount, Filtered.InstCount);
}

void CProfileNode::CheckDataLineFetches()
{
    if (DataRanges.isEmpty() || CodeProfile::TotalInstCount == 0)
        return;
    CheckDataFetches(CodeProfile::GetExecutedLineCountOfRanges(DataRanges));
    Raw.CoveredLineCount = std::min<U64>(Raw.CoveredLineCount, Raw.LineCount);
    Filtered.CoveredLineCount = std::min<U64>(Filtered.CoveredLineCount, Filtered.LineCount);
}

// Excludes the node and its whole subtree. Step grows with the depth and with the position among
// siblings: the third child of the start node gets 3, and that child's first child gets 4.
void CProfileNode::AddToSet(CP_FILTERS &Set, int Step)
{
    if (Step > CP_MAX_WALK_STEPS)
        return;
    Set.Excluded.insert(GetHash(), true);
    int pos = 0;
    for (auto &c : Children)
        c->AddToSet(Set, Step + ++pos);
}

void CProfileNode::RemoveFromSet(CP_FILTERS &Set, int Step)
{
    if (Step > CP_MAX_WALK_STEPS)
        return;
    Set.Excluded.remove(GetHash());
    // The parent must leave the set too, since GetCheckState reports a node in the set as
    // unchecked without looking at its children.
    if (pParent)
        Set.Excluded.remove(pParent->GetHash());
    int pos = 0;
    for (auto &c : Children)
        c->RemoveFromSet(Set, Step + ++pos);
}

// Only nodes without children are looked up. Whether an inner node is itself in the set plays no
// part.
bool CProfileNode::AreAllLeavesInSet(CP_FILTERS &Set)
{
    if (Children.empty())
        return IsInSet(Set);
    for (auto &c : Children)
        if (!c->AreAllLeavesInSet(Set))
            return false;
    return true;
}

bool CProfileNode::AreNoLeavesInSet(CP_FILTERS &Set)
{
    if (Children.empty())
        return !IsInSet(Set);
    for (auto &c : Children)
        if (!c->AreNoLeavesInSet(Set))
            return false;
    return true;
}

// The values are those of Qt::CheckState: 0 unchecked, 1 partially checked, 2 checked. A node
// outside the set with two leaves gives 2 when neither is excluded and 1 when one or both are, so
// 0 needs the node itself in the set.
int CProfileNode::GetCheckState(CP_FILTERS &Set)
{
    if (IsInSet(Set))
        return 0;
    if (Children.empty())
        return 2;
    if (AreAllLeavesInSet(Set))
        return 1;
    return AreNoLeavesInSet(Set) ? 2 : 1;
}

// Sums over the whole subtree, this node's own data ranges included.
U64 CProfileNode::GetDataFetchCount() const
{
    U64 sum = DataRanges.isEmpty() ? 0 : CodeProfile::GetExecCountOfRanges(DataRanges);
    for (const auto &c : Children)
        sum += c->GetDataFetchCount();
    return sum;
}

void CProfileNode::DisassembleRanges() const
{
    if (Children.empty())
        return;
    std::vector<CodeAnalysis::RANGE> ranges;
    // The range list takes precedence; the single range serves only when the list is empty and
    // both address and size are set.
    if (!Ranges.isEmpty()) {
        for (const CAddrRange &r : Ranges)
            ranges.push_back({r.Start, RangeEnd(r.Start, r.Size)});
    } else if (Addr && Size) {
        ranges.push_back({Addr, RangeEnd(Addr, Size)});
    }
    if (!ranges.empty())
        (void)CodeAnalysis::DisassembleRanges(int(ranges.size()), ranges.data());
}

U32 CProfileNode::GetFirstAddr() const
{
    // Address 0 counts as real only together with a size. With both at 0, or with the address at
    // 0xFFFFFFFF, the range list is used instead.
    if (Addr != 0xFFFFFFFFu && (Addr || Size))
        return Addr;
    return Ranges.isEmpty() ? 0 : Ranges.first().Start;
}

// A star has meaning only at the start or end of the pattern; one in the middle is compared as a
// plain character. "*abc*" searches anywhere, "*abc" tests the end and "abc*" the start, all case
// sensitive.
bool CProfileNode::MatchPattern(const QString &Pattern, const QString &Text)
{
    const QChar star = QLatin1Char('*');
    if (Pattern == QLatin1String("*"))
        return true;
    const bool lead = Pattern.startsWith(star);
    const bool trail = Pattern.endsWith(star);
    if (lead && trail)
        return Pattern.size() <= 2 || Text.contains(Pattern.mid(1, Pattern.size() - 2), Qt::CaseSensitive);
    if (lead)
        return Text.endsWith(Pattern.mid(1), Qt::CaseSensitive);
    if (trail)
        return Text.startsWith(Pattern.left(Pattern.size() - 1), Qt::CaseSensitive);
    // Reached only without an outer star. Comparing by value lets "8000100" match "0x08000100",
    // though the texts differ.
    U64 p = 0, t = 0;
    if (ReadHex(Pattern, &p) && ReadHex(Text, &t))
        return p == t;
    return Text == Pattern;
}

// Types outside the four groups, such as the root, are dropped from the list. Lines and
// instructions keep the order they came in.
void SortExcludedNodes(QList<CProfileNode> &Nodes)
{
    QList<CProfileNode> files, funcs, lines, insts;
    for (const CProfileNode &n : Nodes) {
        switch (n.Type) {
        case CP_NODE_FILE:
        case CP_NODE_NO_SOURCE_FUNCS:
            files.append(n);
            break;
        case CP_NODE_FUNC:
        case CP_NODE_INLINED_FUNC:
        case CP_NODE_NO_FUNC:
            funcs.append(n);
            break;
        case CP_NODE_LINE:
        case CP_NODE_NO_SOURCE_CODE:
            lines.append(n);
            break;
        case CP_NODE_INST:
            insts.append(n);
            break;
        default:
            break;
        }
    }
    auto byName = [](const CProfileNode &n) { return n.Name.toLower(); };
    SortReversedStable(files, byName);
    SortReversedStable(funcs, byName);
    Nodes = files + funcs + lines + insts;
}

CP_NODE_TYPES GetFuncNodeType(U64 hSym, bool HasRange)
{
    int debugType = 0;
    ElfApi::RunLocked([&] { debugType = ELF_GetSymDebugType(hSym); });
    if (debugType == 1)
        return CP_NODE_FUNC;
    const int kind = ElfApi::GetSymType(hSym);
    // The same symbol kind covers both cases, so the caller's knowledge of an address range
    // decides: without one the function is treated as inlined.
    if (kind == 46)
        return HasRange ? CP_NODE_FUNC : CP_NODE_INLINED_FUNC;
    if (kind == 17)
        return CP_NODE_FILE;
    return CP_NODE_NONE;
}

QString GetFuncName(U64 hSym)
{
    // A zero handle gives an empty name without a symbol lookup.
    return hSym ? ElfApi::GetSymName(hSym, 0) : QString();
}
