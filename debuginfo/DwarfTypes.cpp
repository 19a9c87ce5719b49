// DWARF type texts, sizes, bit fields, array dimensions and declaration files and lines.
#include "debuginfo/DwarfTypes_p.h"
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/SymRanges_p.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Works out what an entry's debug information says about its type: the text, the size, the place
// of a bit field, the shape of an array, and the file and line of its declaration. Text and size
// both come from following DW_AT_type from entry to entry, in loops with a step limit. Sizes and
// arrays depend on each other: an array's size needs its element's, and bit field places need the
// size of the member's type. Type texts are cached per file by entry, while file names share one
// static buffer that the next request overwrites.
constexpr int kMaxTypeWalk = 25;
constexpr int kMaxSizeChain = 64;
constexpr size_t kMaxCachedText = 498;
constexpr U32 kMaxCodeExtent = 10000000;

char g_fileName[512];   // file-name buffer: valid until the next file-name request

// Output text of the walk, cut at the module's buffer size.
struct TypeText {
    // Grows from the back, because the walk meets the outermost type first: "*" is there before
    // "char" is put in front of it. A cut therefore loses the end of the text, not its beginning.
    std::string text;
    void Prepend(const std::string &s)
    {
        text.insert(0, s);
        if (text.size() >= ELF_TYPE_TEXT_MAX)
            text.resize(ELF_TYPE_TEXT_MAX - 1);
    }
};

std::string NameOf(ELF_DIE *die)
{
    const char *n = _GetDieName(die, 0);
    return n ? std::string(n) : std::string();
}

// Calls visit(child) for each child entry (temporary records).
template <typename Visit>
void ForEachChild(ELF_DIE *die, Visit visit)
{
    for (ELF_DIE *c = _CreateChild(die); c; c = _CreateSibling(c, c->isInfo))
        visit(c);
}

// Dimensions 2 and 3 collect as "2][3" and come out as "[2][3]"; an array without subranges gives
// "[]".
std::string Dimensions(ELF_DIE *array)
{
    std::string dims;
    ForEachChild(array, [&](ELF_DIE *c) {
        if (c->tag != DW_TAG_subrange_type)
            return;
        dims += (dims.empty() ? "" : "][") + std::to_string(_GetSubrangeElemCnt(c));
    });
    return "[" + dims + "]";
}

// Function types nest through their parameters' types (a callback that takes
// a callback). Damaged debug information can make that nesting a cycle: past
// this depth the parameters are written as "(...)".
constexpr int kMaxParameterNesting = 16;

std::string Parameters(ELF_DIE *func, size_t size, int flag)
{
    // Counted per thread, and lowered by Leave's destructor, so that each way out of the function,
    // an exception included, restores it.
    thread_local int nesting = 0;
    if (nesting >= kMaxParameterNesting)
        return "(...)";
    ++nesting;
    struct Leave {
        ~Leave() { --nesting; }
    } leave;
    std::string params;
    bool first = true;
    ForEachChild(func, [&](ELF_DIE *c) {
        int found = 0;
        // Artificial parameters, such as the implicit `this` of a method, are left out of the
        // text.
        if (c->tag != DW_TAG_formal_parameter || _GetAttributeAsU64(c, DW_AT_artificial, &found))
            return;
        char buf[ELF_TYPE_TEXT_MAX];
        buf[0] = 0;
        _BuildDieDataTypeName(c, buf, size, flag);
        params += (first ? "" : ", ") + std::string(buf);
        first = false;
    });
    return "(" + params + ")";
}

const char *Keyword(int tag)
{
    switch (tag) {
    case DW_TAG_class_type: return "class";
    case DW_TAG_enumeration_type: return "enum";
    case DW_TAG_structure_type: return "struct";
    default: return "union";
    }
}

} // namespace

// Walks from the entry along DW_AT_type and puts each step's text in front. For a variable of type
// const char * the pointer gives "*", the const entry only sets the qualifier, the base type makes
// it "char*", and the qualifier goes on last: "const char*". Tags without a case, such as the
// variable's own, add nothing. `out` must hold ELF_TYPE_TEXT_MAX bytes, as strncpy fills it with
// zeros to that length.
int _BuildDieDataTypeName(ELF_DIE *die, char *out, size_t size, int flag)
{
    ELF_TRACE_DIE(die);
    if (!die || !out)
        return -1;
    TypeText t;
    std::string qualifier, typedefName;
    ELF_DIE *cur = die;
    for (int step = 0; cur && step < kMaxTypeWalk; ++step) {
        const int tag = _GetDieTag(cur);
        bool end = false;
        switch (tag) {
        case DW_TAG_array_type: t.Prepend(Dimensions(cur)); break;
        case DW_TAG_pointer_type: t.Prepend("*"); break;
        case DW_TAG_reference_type: t.Prepend("&"); break;
        case DW_TAG_class_type:
        case DW_TAG_enumeration_type:
        case DW_TAG_structure_type:
        case DW_TAG_union_type: {
            const std::string name = NameOf(cur);
            // An unnamed type takes the name of the last typedef passed on the way, so typedef
            // struct { ... } Foo reads "struct Foo".
            t.Prepend(name.empty() ? typedefName : name);
            t.Prepend(t.text.empty() ? Keyword(tag) : std::string(Keyword(tag)) + " ");
            // An enumeration can have a DW_AT_type of its own, its underlying integer type.
            // Walking on would put that type's name in front of the enum.
            end = tag == DW_TAG_enumeration_type;
            break;
        }
        case DW_TAG_subroutine_type:
        case DW_TAG_inlined_subroutine:
        case DW_TAG_subprogram:
            t.Prepend(Parameters(cur, size, flag));
            // No DW_AT_type means the function returns nothing. Otherwise the walk goes on into
            // the result type, which lands in front of the parameters, as in "int(char*)".
            if (!_HasAttribute(cur, DW_AT_type)) {
                t.Prepend("void");
                end = true;
            }
            break;
        case DW_TAG_typedef: typedefName = NameOf(cur); break;
        case DW_TAG_base_type: t.Prepend(NameOf(cur)); break;
        case DW_TAG_const_type: qualifier = "const "; break;
        case DW_TAG_volatile_type: qualifier = "volatile "; break;
        default: break;
        }
        if (end)
            break;
        cur = _GetReferenceDie(cur, DW_AT_type);
    }
    // DWARF has no entry for void; the chain just ends. A pointer to it leaves a lone "*", written
    // here as "void*" unless a typedef was passed.
    if (t.text.empty() || t.text == "*")
        t.text = typedefName.empty() ? "void*" : typedefName + t.text;
    t.Prepend(qualifier);
    // Both prefixes describe the entry asked about, not the types behind it, hence `die` and not
    // `cur`.
    if (_IsStaticDie(die))
        t.Prepend("static ");
    if (_GetDieVirtuality(die))
        t.Prepend("virtual ");
    const size_t cap = ELF_TYPE_TEXT_MAX;
    strncpy(out, t.text.c_str(), cap - 1);
    out[cap - 1] = 0;
    return 0;
}

const char *_GetDieTypeStr(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    static char text[ELF_TYPE_TEXT_MAX];
    if (!die || !die->file)
        return "";
    auto &cache = die->file->dwarf.typeTexts;
    const auto it = cache.find(die->entry);
    // The result points into the cache, not into the static buffer, so building another type's
    // text does not overwrite it.
    if (it != cache.end())
        return it->second.c_str();
    text[0] = 0;
    _BuildDieDataTypeName(die, text, sizeof text, _IsLocalDie(die));
    const size_t len = strlen(text);
    // A text longer than kMaxCachedText is neither returned nor cached: the caller gets null and
    // the next request builds it again. A missing entry gives "" instead.
    if (len == 0 || len > kMaxCachedText)
        return nullptr;
    return cache.emplace(die->entry, text).first->second.c_str();
}

U32 _GetDieSize(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return 0;
    switch (_GetDieTag(die)) {
    case DW_TAG_pointer_type: {
        // The address size of the program (its first unit), as libdwarf gives it.
        const DW_INDEX *ix = die->file ? &die->file->dwarf.index : nullptr;
        // 4 is the fallback for a file without units.
        return ix && !ix->units.empty() ? ix->units.front().addrSize : 4;
    }
    case DW_TAG_array_type: return (U32)_ParseDieArrayInfo(die).totalSize;
    default: {
        int found = 0;
        return (U32)_GetAttrValUnsigned(die, DW_AT_byte_size, &found);
    }
    }
}

U32 _GetDieSizeRecursive(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    // Code entries are as large as their code, not as their result type.
    const int tag = die ? _GetDieTag(die) : 0;
    const bool code = tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine;
    // A null cur skips the loop, so a function goes straight to its address ranges.
    ELF_DIE *cur = code ? nullptr : die;
    // The first size that is not 0 wins: a variable without a byte size passes through its typedef
    // to the structure and takes the size found there. The limit ends a chain that loops.
    for (int i = 0; cur && i < kMaxSizeChain; ++i) {
        if (U32 size = _GetDieSize(cur))
            return size;
        cur = _GetReferenceDie(cur, DW_AT_type);
    }
    std::vector<ELF_ADDR_RANGE> ranges;
    if (!die || _CreateDieAddrRanges(die, &ranges) != 0 || ranges.empty())
        return 0;
    U32 low = 0, high = 0;
    // The extent runs from the lowest start to the highest end, gaps included: 0x100-0x140 and
    // 0x200-0x210 give 0x110.
    for (const ELF_ADDR_RANGE &r : ranges) {
        if (low == 0 || (U32)r.start < low)
            low = (U32)r.start;
        if ((U32)r.end > high)
            high = (U32)r.end;
    }
    const U32 extent = high - low;
    // An implausibly large extent is reported as 0, that is, as unknown.
    return extent <= kMaxCodeExtent ? extent : 0;
}

U32 _GetSymbolSizeRecursive(ELF_SYM_HANDLE h)
{
    ELF_TRACE_SYM(h);
    if (ELF_DIE *die = _GetDie(h))
        return _GetDieSizeRecursive(die);
    // Symbols without a debug entry take their size from the ELF symbol table.
    ELF_FILE *file = nullptr;
    U32 index = 0;
    return _GetElfSymContext(h, &file, &index) ? file->syms[index].size : 0;
}

int _GetDieBitWidth(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    int found = 0;
    const U64 width = _GetAttributeAsU64(die, DW_AT_bit_size, &found);
    // 0 stands for "no bit field"; the callers below rely on it.
    return found ? (int)width : 0;
}

// False only when DW_AT_data_bit_offset is absent; both outputs are then untouched and
// _GetDieBitOffset turns to the older attribute.
bool _GetDieDataBitPlace(ELF_DIE *die, U32 *byteOffset, int *bitOffset)
{
    ELF_TRACE_DIE(die);
    int found = 0;
    const U64 dataBit = _GetAttributeAsU64(die, DW_AT_data_bit_offset, &found);
    if (!found)
        return false;
    // The offset counts from the structure's start. The value is read as a
    // storage unit of the member's type, as DWARF 2 to 4 describe it, so that
    // the member's byte size is what is read; a field that is no bit field,
    // or that crosses such a unit (packed structures), is read from its first byte.
    const U64 width = (U64)std::max(0, _GetDieBitWidth(die));
    const U64 unitBits = 8ULL * _GetDieSizeRecursive(die);
    // Starts with the byte that holds the first bit. Bit 30 with width 5 in a 4-byte type would
    // end at 35, past the 32-bit unit, so it stays at byte 3, bit 6.
    U64 unitStart = dataBit - dataBit % 8;
    // Bit 37 with width 3 in a 4-byte type: 37 % 32 = 5 and 5 + 3 fits in 32, so the unit starts
    // at bit 32, which gives byte 4, bit 5. The tests for 0 also keep the modulo from dividing by
    // zero.
    if (width != 0 && unitBits != 0 && unitBits <= 64 && dataBit % unitBits + width <= unitBits)
        unitStart = dataBit - dataBit % unitBits;
    *byteOffset = (U32)(unitStart / 8);
    *bitOffset = (int)(dataBit - unitStart);
    return true;
}

int _GetDieBitOffset(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    int found = 0;
    U32 byteOffset = 0;
    int dataBit = 0;
    if (_GetDieDataBitPlace(die, &byteOffset, &dataBit))
        return dataBit;
    const U64 bitOffset = _GetAttributeAsU64(die, DW_AT_bit_offset, &found);
    if (!found)
        return 0;
    // DW_AT_bit_offset counts from the storage unit's most significant bit, so the unit's size is
    // needed to turn it round. The member's own byte size comes first, then the parent's size.
    I64 storage = 8LL * _GetDieByteSize(die);
    if (storage == 0)
        storage = 8LL * _GetDieSize(_GetParentDie(die));
    const I64 width = _GetDieBitWidth(die);
    if (width == 0)
        return (int)bitOffset;
    // The field cannot lie in a unit smaller than its own end, so 32 bits are assumed instead.
    if (storage < (I64)bitOffset + width)
        storage = 32;
    // The result counts from the least significant bit: storage 32, width 3 and offset 27 give 2.
    return (int)(storage - width - (I64)bitOffset);
}

U32 _GetSubrangeElemCnt(ELF_DIE *subrange)
{
    ELF_TRACE_DIE(subrange);
    int found = 0;
    // An explicit count wins over the bounds.
    const U64 count = _GetAttrValUnsigned(subrange, DW_AT_count, &found);
    if (found)
        return (U32)count;
    const U64 upper = _GetAttrValUnsigned(subrange, DW_AT_upper_bound, &found);
    const U64 lower = _GetAttrValUnsigned(subrange, DW_AT_lower_bound, &found);
    // Bounds 0 and 9 give 10. An upper bound of 0xFFFFFFFF with lower bound 0 is cut to 0 by the
    // cast.
    return (U32)(upper - lower + 1);
}

ELF_ARRAY_INFO _ParseDieArrayInfo(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    ELF_ARRAY_INFO info {};
    if (!die || _GetDieTag(die) != DW_TAG_array_type)
        return info;
    U32 count = 0;
    ForEachChild(die, [&](ELF_DIE *c) {
        if (c->tag != DW_TAG_subrange_type)
            return;
        // Every dimension counts; the record has room for the first ten.
        const U32 n = _GetSubrangeElemCnt(c);
        count = count == 0 ? n : count * n;
        if (info.dimCount < ELF_MAX_ARRAY_DIMS)
            info.dims[info.dimCount++] = (I32)n;
    });
    info.elemCount = (I32)count;
    info.elemSize = (I32)_GetDieSizeRecursive(_GetReferenceDie(die, DW_AT_type));
    // Multiplied as unsigned, because signed overflow would be undefined; a huge array wraps. For
    // int[2][3] with 4-byte elements this is 6 * 4 = 24.
    info.totalSize = (I32)((U32)info.elemCount * (U32)info.elemSize);
    return info;
}

int _GetDieFileNo(ELF_DIE *die, int attrCode)
{
    ELF_TRACE_DIE(die);
    int found = 0;
    const U64 n = _GetAttributeAsU64(die, attrCode, &found);
    return found ? (int)n : -1;
}

// Line numbers are read like file numbers: the attribute with inheritance, -1 when absent.
int _GetDieLineNo(ELF_DIE *die, int attrCode) { return _GetDieFileNo(die, attrCode); }

const std::vector<std::string> *_GetDieDeclFileNames(ELF_DIE *unit, bool *zeroBased)
{
    ELF_TRACE_DIE(unit);
    // Set before the early returns, so the caller reads a defined value even when the result is
    // null.
    if (zeroBased)
        *zeroBased = false;
    if (!unit || !unit->file || !_HasAttribute(unit, DW_AT_stmt_list))
        return nullptr;
    const DW_INDEX &ix = unit->file->dwarf.index;
    const DW_UNIT *u = _DwUnitOfEntry(ix, unit->entry);
    if (!u)
        return nullptr;
    // lineTables runs parallel to units, so the unit's position also picks its line table. The
    // names returned still belong to that table.
    const DW_LINE_TABLE &table = ix.lineTables[(size_t)(u - ix.units.data())];
    // Line tables before DWARF 5 number their files from 1 (0: none).
    if (zeroBased)
        *zeroBased = table.version >= 5;
    return &table.fileNames;
}

const char *_GetDieFileNameInLineTable(ELF_DIE *die, int attrCode, ELF_DIE **unitOut)
{
    ELF_TRACE_DIE(die);
    ELF_DIE *unit = die ? _GetCompUnitDie(die) : nullptr;
    // Handed out before anything can fail, because _GetDieFileName falls back on the unit when no
    // name is found.
    if (unitOut)
        *unitOut = unit;
    if (!die)
        return nullptr;
    const int fileNo = _GetDieFileNo(die, attrCode);
    bool zeroBased = false;
    const std::vector<std::string> *names = _GetDieDeclFileNames(unit, &zeroBased);
    // Line tables before DWARF 5 number files from 1; 0 means none.
    const int index = zeroBased ? fileNo : fileNo - 1;
    // File 1 is names[0] before DWARF 5 and names[1] from then on. The test on fileNo turns away
    // both 0 and the -1 of an absent attribute.
    if (names && fileNo >= 1 && index >= 0 && (size_t)index < names->size())
        return (*names)[index].c_str();
    return nullptr;
}

// The result is never null: without a name in the line table the unit's own name serves, and
// failing that an empty string. Callers that keep the name must copy it.
const char *_GetDieFileName(ELF_DIE *die, int attrCode)
{
    ELF_TRACE_DIE(die);
    g_fileName[0] = 0;
    if (!die)
        return g_fileName;
    ELF_DIE *unit = nullptr;
    const char *name = _GetDieFileNameInLineTable(die, attrCode, &unit);
    if (!name && unit)
        name = _GetDieName(unit, 0);
    if (name) {
        strncpy(g_fileName, name, sizeof g_fileName - 1);
        g_fileName[sizeof g_fileName - 1] = 0;
    }
    return g_fileName;
}

int _IsLocalDie(ELF_DIE *die)
{
    static const int kTags[] = {DW_TAG_subprogram, DW_TAG_inlined_subroutine};
    return die && _FindAncestor(die, kTags, 2) ? 1 : 0;
}

// What counts as static depends on the entry: inside a function, a constant memory location; for
// members and enumerators, DW_AT_external; for functions, the lack of an object pointer. A free
// function is therefore static here too, and its type text begins with "static ". Other entries
// outside functions, such as global variables, give 0.
int _IsStaticDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return 0;
    if (_IsLocalDie(die))
        return _HasConstMemLoc(die);
    const int tag = _GetDieTag(die);
    int own = 0;
    if (tag == DW_TAG_member || tag == DW_TAG_enumerator) {
        // Only the flag is wanted, but the attribute that comes with it has to be released.
        Dwarf_Attribute a = _CreateDieAttr(die, DW_AT_external, &own);
        _FreeDieAttr(a);
        return own;
    }
    if (tag == DW_TAG_subroutine_type || tag == DW_TAG_inlined_subroutine || tag == DW_TAG_subprogram)
        return _HasAttribute(die, DW_AT_object_pointer) ? 0 : 1;
    return 0;
}
