// CBreakpointBook: the rows of the breakpoint table, rebuilt from the device list and the line table.
#include "BreakpointBook.h"

#include "core/CodeAnalysis.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Source files read from disk when no source window holds them: the last
// one read, by path and time stamp (the rows ask for many lines of one file).
struct FILE_TEXT_CACHE {
    QString Path;
    // Compared with the file's present time stamp on each lookup, so a file changed on disk is
    // read again.
    QDateTime Modified;
    QString Text;
};

// Larger files are no source anyone sets breakpoints in; their lines read empty.
constexpr qint64 kMaxSourceFileBytes = 64ll * 1024 * 1024;

QString ReadFileText(const QString &path)
{
    // One entry shared by all calls and kept without a lock, so the function must stay on a single
    // thread.
    static FILE_TEXT_CACHE cache;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxSourceFileBytes)
        return QString();
    if (cache.Path == path && cache.Modified == info.lastModified())
        return cache.Text;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The entry is replaced only once the file is open; a failed open leaves the previous file's
    // text usable.
    cache.Path = path;
    cache.Modified = info.lastModified();
    cache.Text = QString::fromUtf8(file.readAll());
    cache.Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return cache.Text;
}

bool SameLine(const CSrcLoc &a, const CSrcLoc &b)
{
    // Any other parts of the two locations play no role in the comparison.
    return a.File == b.File && a.Line == b.Line;
}

// Whether a new row stands for the same breakpoint as a row of the table.
bool SameRow(const BP_ITEM &a, const BP_ITEM &b)
{
    // The kind is compared first because a source row also has an address, that of its first code.
    // Without this test it could be taken for an address row at the same place.
    if (a.IsSrcItem != b.IsSrcItem)
        return false;
    return a.IsSrcItem ? SameLine(a.SrcLoc, b.SrcLoc) : a.Addr == b.Addr;
}

} // namespace

QString CBreakpointBook::GetSrcLineText(const CSrcLoc &loc)
{
    if (!loc.IsValid() || loc.Line < 1)
        return QString();
    QString text = loc.GetFileText(true);
    // The text already held for the location comes first; the disk is read when there is none.
    if (text.isEmpty())
        text = ReadFileText(loc.GetFilePath());
    return text.isEmpty() ? QString() : Util::GetLineText(text, loc.Line - 1).trimmed();
}

// --- Items --------------------------------------------------------------------------------

BP_ITEM CBreakpointBook::MakeAddrItem(I64 addr, int state, int type) const
{
    BP_ITEM item;
    // Addresses are 32 bits wide: 0xFFFFFFFF still passes, 0x100000000 does not. What falls
    // outside yields the empty item, which SyncItems drops.
    if (addr < 0 || addr > 0xFFFFFFFFll)
        return item;
    const U32 a = static_cast<U32>(addr);
    item.Addr = addr;
    if (ElfApi::HasKnownSrcFileAtAddr(a))
        item.SrcLoc = ElfApi::GetLastSrcLocAtAddr(a);
    item.IsSrcItem = 0;
    // A provisional index; SyncItems numbers the top-level rows once their order is known, and
    // MakeSrcItem numbers the derived ones.
    item.Row = 0;
    item.State = state;
    item.Type = type;
    const CBreakpoint props = GetBPProperties(a);
    item.SkipCount = props.Condition.SkipCount;
    item.TaskText = props.Condition.GetTaskDisplayText();
    item.ConditionText = BreakpointText::GetConditionText(props.Condition);
    item.ScriptCallback = props.Actions.ScriptCallback;
    item.ContextText = CodeAnalysis::GetInstText(addr).trimmed();
    item.TypeText = BreakpointText::GetTypeText(type);
    item.ImplText = state == BP_STATE_ON ? BreakpointText::GetImplText(GetEntry(a).implFlags) : QString();
    return item;
}

BP_ITEM CBreakpointBook::MakeSrcItem(const CSrcLoc &loc, int state) const
{
    BP_ITEM item;
    if (!loc.IsValid())
        return item;
    item.SrcLoc = loc;
    const QAddrList code = ElfApi::GetAddrsAtSrcLoc(ProgramLocOf(loc));
    // A line without code gets 0 rather than -1, so the row differs from the empty item.
    item.Addr = code.isEmpty() ? 0 : code.first();
    item.IsSrcItem = 1;
    item.State = state;
    item.Row = 0;
    item.ContextText = GetSrcLineText(loc);
    const QList<U32> addrs = GetBPAddrsAtSrcLoc(loc);
    for (qsizetype i = 0; i < addrs.size(); ++i) {
        const BP e = GetEntry(addrs[i]);
        // An address whose entry is off shows the neutral type instead of whatever type the entry
        // holds.
        BP_ITEM d = MakeAddrItem(addrs[i], e.state, e.state == BP_STATE_OFF ? BP_TYPE_ANY : e.type);
        d.Row = static_cast<I32>(i);
        // Replaces the last source location that MakeAddrItem looked up, so that the derived item
        // names the line it is listed under.
        d.SrcLoc = loc;
        item.Derived.append(d);
    }
    if (item.Derived.isEmpty()) {
        item.SkipCount = 0;
        item.Type = BP_TYPE_ANY;
        item.TypeText = BreakpointText::GetTypeText(BP_TYPE_ANY);
        return item;
    }
    // The first derived item supplies the values of the line, and the loop below marks those in
    // which another item differs. It compares with this item and not with the line's own value,
    // which may already have become the marker for several values.
    const BP_ITEM &first = item.Derived.first();
    item.ConditionText = first.ConditionText;
    item.TaskText = first.TaskText;
    item.ScriptCallback = first.ScriptCallback;
    item.SkipCount = first.SkipCount;
    item.Type = first.Type;
    bool typesDiffer = false;
    I64 impl = -2;   // below -1: no enabled address yet
    for (const BP_ITEM &d : item.Derived) {
        if (d.ConditionText != first.ConditionText)
            item.ConditionText = BreakpointText::kMultiple;
        if (d.TaskText != first.TaskText)
            item.TaskText = BreakpointText::kMultiple;
        if (d.ScriptCallback != first.ScriptCallback)
            item.ScriptCallback = BreakpointText::kMultiple;
        if (d.SkipCount != first.SkipCount)
            item.SkipCount = -1;
        if (d.Type != first.Type)
            typesDiffer = true;
        if (d.State == BP_STATE_ON) {
            const I64 flags = GetEntry(static_cast<U32>(d.Addr)).implFlags;
            // The first enabled address sets the value, equal ones keep it and a different one
            // turns it into -1 for good: flags 1, 1 give 1, while 1, 2, 1 give -1.
            impl = impl == -2 ? flags : (impl == flags ? impl : -1);
        }
    }
    if (typesDiffer)
        item.Type = BP_TYPE_ANY;
    // Type falls back to BP_TYPE_ANY for mixed types, but the text is requested with -1, so that a
    // mixed line can be told from one whose addresses all share the any type.
    item.TypeText = BreakpointText::GetTypeText(typesDiffer ? -1 : item.Type);
    item.ImplText = BreakpointText::GetImplText(impl);
    return item;
}

QString CBreakpointBook::GetItemLocationText(const BP_ITEM &item, bool withCount, bool prefix, bool group)
{
    if (item.IsSrcItem) {
        QString text = item.SrcLoc.ToDisplayString();
        // Appends the number of derived addresses, so a line with two breakpoint addresses ends in
        // "(2)". The prefix and group arguments matter for address items alone.
        if (withCount)
            text += QLatin1Char(' ') + Util::Parenthesize(QString::number(item.Derived.size()));
        return text;
    }
    return item.Addr < 0 ? QString() : Util::FormatHex(U64(item.Addr), 8, prefix, group);
}

QString CBreakpointBook::GetItemCommandText(const BP_ITEM &item)
{
    if (item.IsSrcItem)
        return item.SrcLoc.IsValid() ? item.SrcLoc.ToCommandString() : QString();
    return item.Addr < 0 ? QString() : Util::FormatHex(U64(item.Addr), 8, true, false);
}

// --- Rows ---------------------------------------------------------------------------------

BP_ITEM *CBreakpointBook::Row(int index) const
{
    // The pointer stays valid until the rows are next rebuilt or removed, since the book owns the
    // items.
    return index >= 0 && index < RowCount() ? m_rows[size_t(index)].get() : nullptr;
}

QList<BP_ITEM> CBreakpointBook::GetRows() const
{
    QList<BP_ITEM> out;
    out.reserve(static_cast<qsizetype>(m_rows.size()));
    for (const auto &row : m_rows) {
        out.append(*row);
        // The copies would otherwise point at parents inside the book, which the next rebuild
        // frees. Writing through the copy detaches its derived list, so the book's own links
        // remain.
        out.last().Parent = nullptr;
        for (BP_ITEM &d : out.last().Derived)
            d.Parent = nullptr;
    }
    return out;
}

void CBreakpointBook::LinkDerivedItems()
{
    for (const auto &row : m_rows) {
        for (BP_ITEM &d : row->Derived)
            d.Parent = row.get();
    }
}

void CBreakpointBook::PruneProperties()
{
    QHash<U32, CBreakpoint> kept;
    const auto keep = [&](I64 addr) {
        // A negative address also turns into a key here, -1 into 0xFFFFFFFF; the sign test below
        // stops it from keeping a foreign entry.
        const auto it = m_props.constFind(static_cast<U32>(addr));
        if (addr >= 0 && it != m_props.constEnd())
            kept.insert(it.key(), *it);
    };
    for (const auto &row : m_rows) {
        keep(row->Addr);
        for (const BP_ITEM &d : row->Derived)
            keep(d.Addr);
    }
    // Re-applied breakpoints whose set jobs have not run yet keep theirs.
    for (U32 a : m_pendingAddrs)
        keep(a);
    // The device remembers conditional marks for entries it makes later:
    // those of forgotten breakpoints are taken back.
    if (CDevice *dev = Device()) {
        for (auto it = m_props.constBegin(); it != m_props.constEnd(); ++it)
            if (!kept.contains(it.key()) && it->Condition.IsConditional())
                dev->SetBPConditional(it.key(), false);
    }
    m_props.swap(kept);
}

void CBreakpointBook::RemoveRows(int row, int count)
{
    if (row < 0 || count <= 0)
        return;
    // Removing all rows also forgets the stored properties. A partial removal leaves them to the
    // next PruneProperties.
    if (row == 0 && count == RowCount()) {
        ResetRows();
        return;
    }
    m_host->BeginRowsReset();
    // The index stays put because the following rows move up after each erase. A count beyond the
    // end stops there: row 2 and count 5 in a table of 4 rows remove two.
    for (int i = 0; i < count && row < RowCount(); ++i)
        m_rows.erase(m_rows.begin() + row);
    for (int i = 0; i < RowCount(); ++i)
        m_rows[size_t(i)]->Row = i;
    m_host->EndRowsReset();
}

void CBreakpointBook::ResetRows()
{
    m_host->BeginRowsReset();
    m_props.clear();
    m_rows.clear();
    m_host->EndRowsReset();
}

void CBreakpointBook::InstallRows(std::vector<std::unique_ptr<BP_ITEM>> rows)
{
    // The view state has to be saved before the reset and restored after it, because a model reset
    // makes views drop their selection and current item.
    m_host->SaveViewState(0);
    m_host->BeginRowsReset();
    // The old rows move into the parameter and are freed when the function returns, after the
    // reset has ended.
    m_rows.swap(rows);
    LinkDerivedItems();
    // Has to follow the swap, as it decides from the new rows which properties are still needed.
    PruneProperties();
    m_host->EndRowsReset();
    m_host->RestoreViewState(0);
}

void CBreakpointBook::ApplyConditionalFlags()
{
    // The device forgets the flag whenever it makes a new entry (a reload
    // clears and re-sets every breakpoint): it follows the stored conditions.
    CDevice *dev = Device();
    if (!dev)
        return;
    for (auto it = m_props.constBegin(); it != m_props.constEnd(); ++it) {
        const BP e = dev->GetBPInfo(it.key());
        const bool want = it->Condition.IsConditional();
        // The device is called only for an occupied entry whose flag differs, so a repeated sync
        // causes no needless calls.
        if (e.occupied && bool(e.conditional) != want)
            dev->SetBPConditional(it.key(), want);
    }
}

void CBreakpointBook::SyncItems()
{
    CDevice *dev = Device();
    std::vector<BP> list(DEVICE_NUM_BPS);
    // Without a device the count is 0, and the table is built from the source lines alone.
    const int n = dev ? dev->GetBreakpoints(list.data()) : 0;
    QList<U32> collected;
    for (int i = 0; i < n; ++i) {
        if (list[size_t(i)].address != 0)
            collected.append(list[size_t(i)].address);
    }
    // Runs ahead of the row building, where MakeAddrItem asks for the instruction text of these
    // addresses.
    for (U32 a : collected)
        WarmDisassembly(a);
    // Once the device lists an address, its row keeps the properties alive and the pending mark is
    // no longer needed.
    m_pendingAddrs.removeIf([&](U32 a) { return collected.contains(a); });
    // Addresses belonging to a listed source line appear under that line and get no top-level row.
    // With breakpoints at 0x100 and 0x200 and a line covering 0x200, the result is one row for
    // 0x100 and one for the line.
    QSet<U32> derived;
    for (const LINE_ENTRY &e : m_lines) {
        for (U32 a : GetBPAddrsAtSrcLoc(e.Loc))
            derived.insert(a);
    }
    std::vector<std::unique_ptr<BP_ITEM>> built;
    for (int i = 0; i < n; ++i) {
        const BP &e = list[size_t(i)];
        if (e.address == 0 || derived.contains(e.address))
            continue;
        built.push_back(std::make_unique<BP_ITEM>(MakeAddrItem(e.address, e.state, e.type)));
    }
    for (const LINE_ENTRY &e : m_lines)
        built.push_back(std::make_unique<BP_ITEM>(MakeSrcItem(e.Loc, GetBPStateOnSrc(e.Loc))));
    built.erase(std::remove_if(built.begin(), built.end(),
                               [](const auto &r) { return r->Addr < 0 && !r->SrcLoc.IsValid(); }),
                built.end());
    // Rows already on screen keep their place; new ones follow.
    std::vector<std::unique_ptr<BP_ITEM>> ordered;
    for (const auto &old : m_rows) {
        for (auto &r : built) {
            // A moved entry leaves a null pointer behind, which the first test skips. Old rows A,
            // B, C and new ones C, D, A give A, C, D.
            if (r && SameRow(*r, *old)) {
                ordered.push_back(std::move(r));
                break;
            }
        }
    }
    for (auto &r : built) {
        if (r)
            ordered.push_back(std::move(r));
    }
    U32 rowId = 0;
    for (size_t i = 0; i < ordered.size(); ++i) {
        BP_ITEM &r = *ordered[i];
        r.Row = static_cast<I32>(i);
        // Ids run on through the derived items: a first row with two of them takes 0, 1 and 2, and
        // the next row gets 3.
        r.RowId = rowId++;
        for (BP_ITEM &d : r.Derived)
            d.RowId = rowId++;
    }
    InstallRows(std::move(ordered));
    // Comes after InstallRows, which has by then pruned the properties whose conditions are
    // applied here.
    ApplyConditionalFlags();
}

// --- Lookups ------------------------------------------------------------------------------

bool CBreakpointBook::IsDerivedBP(I64 addr) const
{
    if (addr < 0)
        return false;
    for (const auto &row : m_rows) {
        if (!row->IsSrcItem)
            continue;
        // Looks at derived items of source lines only, so an address with a row of its own gives
        // false.
        for (const BP_ITEM &d : row->Derived) {
            if (d.Addr == addr)
                return true;
        }
    }
    return false;
}

const BP_ITEM *CBreakpointBook::FindBP(const QString &text) const
{
    bool ok = false;
    // Text is tried as a hexadecimal number first, so "200" means address 0x200. What does not
    // parse, or exceeds 32 bits, is read as a source location.
    const U64 number = static_cast<U64>(Util::ParseInt(text, 16, &ok));
    if (!ok || number > 0xFFFFFFFFull) {
        const CSrcLoc loc = CSrcLoc::FromString(text, false);
        if (!loc.IsValid())
            return nullptr;
        for (const auto &row : m_rows) {
            if (row->IsSrcItem && SameLine(row->SrcLoc, loc))
                return row.get();
        }
        return nullptr;
    }
    const I64 addr = static_cast<I64>(number);
    // Address rows come before derived items. A source row is passed over here although its Addr
    // may match, because that is just the first code address of the line.
    for (const auto &row : m_rows) {
        if (!row->IsSrcItem && row->Addr == addr)
            return row.get();
    }
    for (const auto &row : m_rows) {
        for (const BP_ITEM &d : row->Derived) {
            if (d.Addr == addr)
                return &d;
        }
    }
    return nullptr;
}
