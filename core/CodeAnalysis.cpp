// Instruction counts of address ranges and analysis texts of instructions, cached per range and per address.
#include "core/CoreState_p.h"
#include "debuginfo/ElfApi.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace CodeAnalysis {

namespace {
// Counts instructions in address ranges and records the disassembly text of single instructions,
// caching both in the core layer's shared analysis state. One mutex guards the caches and a
// generation number. The slow work runs with the mutex released, and its result is stored only if
// the generation is the one noted beforehand, so results begun before a reset are returned but not
// cached. The range functions walk down to one routine that fills the texts, while the text
// lookups only read what is already there.
constexpr U32 kMaxRange = MAX_RANGE;
constexpr int kMaxExpand = 1000;

auto &Analysis() { return Core::Layer().analysis; }

using Guard = std::lock_guard<std::mutex>;

// Takes the lock itself, so a caller must not hold it: std::mutex is not recursive.
U64 Generation()
{
    Guard lock(Analysis().lock);
    return Analysis().generation;
}
} // namespace

void Reset()
{
    // Swapped out under the lock, freed after it: a paint waiting for the
    // lock does not wait for a large program's texts to be freed.
    std::map<std::pair<U32, U32>, I64> counts;
    std::map<std::vector<std::pair<U32, U32>>, I64> rangeCounts;
    std::map<U32, QString> texts;
    // Must stay declared after the three maps: locals are destroyed in reverse order, so the lock
    // is released before the old entries are freed.
    Guard lock(Analysis().lock);
    ++Analysis().generation;
    counts.swap(Analysis().counts);
    rangeCounts.swap(Analysis().rangeCounts);
    texts.swap(Analysis().texts);
}

I64 GetInstCount(U32 start, U32 end)
{
    if (end < start)
        return 0;
    // The subtraction cannot wrap after the check above. A range of exactly kMaxRange is already
    // refused, and its 0 is not cached here.
    if (end - start >= kMaxRange) {
        LogError(QStringLiteral("Size of function @ 0x%1 exceeds limit for instruction count analysis")
                     .arg(start, 8, 16, QLatin1Char('0')));
        return 0;
    }
    const auto key = std::make_pair(start, end);
    U64 generation;
    {
        Guard lock(Analysis().lock);
        if (auto it = Analysis().counts.find(key); it != Analysis().counts.end())
            return it->second;
        generation = Analysis().generation;
    }
    // Two threads may count the same range at once; emplace then keeps the first entry.
    const I64 count = Core::CountCode(start, end);
    Guard lock(Analysis().lock);
    if (Analysis().generation == generation)
        Analysis().counts.emplace(key, count);
    return count;
}

I64 GetInstCountOfRanges(int count, const RANGE *ranges)
{
    if (count <= 0 || !ranges)
        return 0;
    // The key keeps the caller's order, so the same ranges in another order form a separate entry.
    std::vector<std::pair<U32, U32>> key;
    key.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        key.emplace_back(ranges[i].start, ranges[i].end);
    U64 generation;
    {
        Guard lock(Analysis().lock);
        if (auto it = Analysis().rangeCounts.find(key); it != Analysis().rangeCounts.end())
            return it->second;
        generation = Analysis().generation;
    }
    I64 sum = 0;
    // GetInstCount locks for itself, so the lock must be free here. An oversized range adds 0 to
    // the sum.
    for (const auto &r : key)
        sum += GetInstCount(r.first, r.second);
    Guard lock(Analysis().lock);
    if (Analysis().generation == generation)
        Analysis().rangeCounts.emplace(std::move(key), sum);
    return sum;
}

QString ExpandTabs(const QString &text)
{
    QString out = text;
    const qsizetype tab = out.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return out;
    // Pads the operands to a fixed column: with a MaxMnemonicLen of 8 and the tab at index 3, 8 -
    // 3 + 1 = 6 blanks put them at index 9.
    const I64 blanks = std::min<I64>(I64(Core::StaticCoreInfo().MaxMnemonicLen) - tab + 1, kMaxExpand);
    out.replace(tab, 1, QString(blanks > 0 ? qsizetype(blanks) : 0, QLatin1Char(' ')));
    // Only one further tab is replaced, by a single blank.
    const qsizetype next = out.indexOf(QLatin1Char('\t'), tab + qsizetype(std::max<I64>(blanks, 0)));
    if (next >= 0)
        out[next] = QLatin1Char(' ');
    return out;
}

// Returns the number of bytes to move on, at least MinInstLen even when nothing could be decoded.
int DisassembleOne(U32 addr)
{
    const U64 generation = Generation();
    char text[Core::DISASM_TEXT_SIZE] = {};
    int n = Core::DisassembleForAnalysis(addr, text);
    if (n < 1) {
        CORE_INST_INFO info {};
        // The instruction is analyzed only if the cache lookup does not return 0.
        if (Core::GetCachedInstr(&info, addr) == 0 || Core::AnalyzeInst(addr, &info) == 0)
            n = info.Length;
    }
    text[sizeof text - 1] = 0;
    if (n >= 1 && text[0]) {
        QString expanded = ExpandTabs(QString::fromUtf8(text));
        Guard lock(Analysis().lock);
        if (Analysis().generation == generation)
            Analysis().texts[addr] = std::move(expanded);
    }
    return std::max(n, int(Core::StaticCoreInfo().MinInstLen));
}

// Returns 0 after a full walk, -1 for an empty or oversized range. Once maxCount addresses are
// recorded the walk still goes on, so the texts cover the whole range.
int DisassembleRange(U32 start, U32 end, U32 maxCount, U32 *addresses)
{
    if (start >= end)
        return -1;
    if (end - start >= kMaxRange) {
        LogMsg(QStringLiteral("Size of function @ 0x%1 exceeds limit for disassembly analysis")
                   .arg(start, 0, 16).toUtf8().constData(),
               MSG_WARNING | MSG_OUT_STDOUT | MSG_OUT_LOGFILE);
        return -1;
    }
    // 64 bits wide so that the walk ends at the top of the address space: 0xFFFFFFFC + 4 gives
    // 0x100000000, where 32 bits would wrap to 0.
    U64 a = start == 0xFFFFFFFFu ? start : Core::AlignInst(start);
    U32 recorded = 0;
    while (a < end) {
        if (addresses && recorded < maxCount)
            addresses[recorded++] = U32(a);
        // Every unit moves on by at least one byte, so the walk ends.
        a += U64(std::max(DisassembleOne(U32(a)), 1));
    }
    return 0;
}

// Returns how many ranges were walked; empty and oversized ones are not counted.
int DisassembleRanges(int count, const RANGE *ranges)
{
    if (!ranges)
        return -1;
    int done = 0;
    for (int i = 0; i < count; ++i) {
        if (ranges[i].start >= ranges[i].end)
            continue;
        if (DisassembleRange(ranges[i].start, ranges[i].end, 0, nullptr) == 0)
            ++done;
    }
    return done;
}

// Covers the whole function containing the address, not just the part from it onwards.
int DisassembleFuncAt(U32 addr)
{
    const ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(addr, false);
    if (!func)
        return -1;
    const CAddrRange range = ElfApi::GetSymAddrRange(func);
    if (range.Start == 0 || range.Size == 0)
        return -1;
    return DisassembleRange(range.Start, range.GetEnd(), 0, nullptr);
}

U32 FindDisasmStart(U32 addr, bool *found)
{
    bool any = false;
    U32 fromMap = 0, fromFunc = 0;
    if (Core::GetProgramData(addr, 1)) {
        const int item = Core::GetMapItemIndex(addr);
        if (const Core::MAP_ITEM *m = item >= 0 ? Core::MapItem(item) : nullptr) {
            fromMap = U32(std::min<U64>(Core::AlignInst(m->addr), addr));
            any = true;
        }
        // The last function symbol at or below the address (the list is sorted by value).
        const auto &funcs = Core::Layer().program.functions;
        // Compares aligned values, so the entry before the result is the last function whose
        // aligned start is not above addr.
        const auto it = std::upper_bound(funcs.begin(), funcs.end(), addr,
                                         [](U32 a, const Core::PROGRAM_SYMBOL &f) { return a < Core::AlignInst(f.value); });
        if (it != funcs.begin()) {
            fromFunc = U32(std::min<U64>(Core::AlignInst(std::prev(it)->value), addr));
            any = true;
        }
    }
    if (found)
        *found = any;
    // The nearer start wins: for 0x1008 with a map item at 0x1000 and a function at 0x1004, the
    // result is 0x1004.
    return any && (fromMap || fromFunc) ? std::max(fromMap, fromFunc) : addr;
}

bool IsKnownInst(U32 addr)
{
    Guard lock(Analysis().lock);
    return Analysis().texts.count(addr) != 0;
}

QString GetInstText(I64 addr)
{
    // Checked before the cast to U32, which would turn -1 into the valid address 0xFFFFFFFF.
    if (addr < 0 || addr > 0xFFFFFFFFll)
        return QString();
    Guard lock(Analysis().lock);
    const auto it = Analysis().texts.find(U32(addr));
    return it == Analysis().texts.end() ? QString() : it->second;
}

} // namespace CodeAnalysis
