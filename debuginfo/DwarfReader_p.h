// Internals of our own DWARF reader: sections, byte cursor, unit headers, abbreviations and attribute values.
#pragma once

#include "foundation/Types.h"

#include <cstring>
#include <string>
#include <vector>

// The reader decodes .debug_info, .debug_types, .debug_line and the list
// sections straight from the file image, without allocating per entry, so
// that units can be read in parallel and nothing is kept but compact tables.
// Every read is bounded by its section: a broken file makes a read fail, never
// over-read. Thread: any; all functions only read the image.

// One section: bytes inside the file image, or none.
struct DW_SECTION {
    const U8 *data = nullptr;
    U64 size = 0;
};

// The sections the reader uses and the file's byte order.
struct DW_SECTIONS {
    DW_SECTION info, types, abbrev, str, lineStr, strOffsets, addr, line, ranges, rnglists, loc, loclists;
    bool big = false;
};

// Bounded cursor over [start, end). A read past the end returns 0 and clears ok.
struct DW_CURSOR {
    const U8 *start = nullptr;
    const U8 *p = nullptr;
    const U8 *end = nullptr;
    bool big = false;
    bool ok = true;

    DW_CURSOR() = default;
    DW_CURSOR(const DW_SECTION &s, U64 offset, bool bigEndian)
        : start(s.data), p(s.data + (offset <= s.size ? offset : s.size)), end(s.data + s.size), big(bigEndian),
          ok(s.data && offset <= s.size) {}
    U64 Offset() const { return (U64)(p - start); }
    U64 Left() const { return (U64)(end - p); }
    bool Skip(U64 n)
    {
        if (n > Left()) {
            p = end;
            return ok = false;
        }
        p += n;
        return true;
    }
    U8 Byte()
    {
        if (p >= end) {
            ok = false;
            return 0;
        }
        return *p++;
    }
    // Unsigned integer of 1 to 8 bytes in the file's byte order.
    U64 Fixed(unsigned n)
    {
        if (n > Left() || n > 8) {
            p = end;
            ok = false;
            return 0;
        }
        U64 v = 0;
        if (big) {
            for (unsigned i = 0; i < n; ++i)
                v = (v << 8) | p[i];
        } else {
            for (unsigned i = n; i-- > 0;)
                v = (v << 8) | p[i];
        }
        p += n;
        return v;
    }
    // LEB128; bits past 64 are dropped.
    U64 Uleb()
    {
        U64 v = 0;
        unsigned shift = 0;
        for (;;) {
            if (p >= end) {
                ok = false;
                return 0;
            }
            const U8 b = *p++;
            if (shift < 64)
                v |= (U64)(b & 0x7F) << shift;
            shift += 7;
            if (!(b & 0x80))
                return v;
        }
    }
    I64 Sleb()
    {
        U64 v = 0;
        unsigned shift = 0;
        U8 b = 0;
        do {
            if (p >= end) {
                ok = false;
                return 0;
            }
            b = *p++;
            if (shift < 64)
                v |= (U64)(b & 0x7F) << shift;
            shift += 7;
        } while (b & 0x80);
        if (shift < 64 && (b & 0x40))
            v |= ~0ULL << shift;
        return (I64)v;
    }
    // A NUL-terminated string inside the section, or null (cursor at the end).
    const char *CStr()
    {
        const U8 *nul = p < end ? (const U8 *)memchr(p, 0, (size_t)(end - p)) : nullptr;
        if (!nul) {
            p = end;
            ok = false;
            return nullptr;
        }
        const char *s = (const char *)p;
        p = nul + 1;
        return s;
    }
};

// One attribute of an abbreviation: name, form and the value of DW_FORM_implicit_const.
// One attribute of an abbreviation. A DW_FORM_implicit_const value lives in
// its table's implicitConsts (at `implicitConst`), so that the many specs of
// a large program's tables stay 8 bytes each.
struct DW_ATTR_SPEC {
    U16 name;
    U16 form;
    U32 implicitConst;   // index in the table's implicitConsts
};

struct DW_ABBREV {
    U16 tag = 0;
    U8 hasChildren = 0;
    U32 firstSpec = 0;
    U32 specCount = 0;
};

// The abbreviations at one offset of .debug_abbrev. Codes are usually dense
// from 1, so they index a vector; sparse codes are searched.
struct DW_ABBREV_TABLE {
    std::vector<DW_ABBREV> dense;            // by code; tag 0 for a code that is not there
    std::vector<std::pair<U64, DW_ABBREV>> sparse;   // ascending by code
    std::vector<DW_ATTR_SPEC> specs;
    std::vector<I64> implicitConsts;
    const DW_ABBREV *Find(U64 code) const;
    // The attribute's DW_FORM_implicit_const value (0 for other forms).
    I64 ImplicitConst(const DW_ATTR_SPEC &field) const
    {
        return field.implicitConst < implicitConsts.size() ? implicitConsts[field.implicitConst] : 0;
    }
};
// Reads the table at the offset; false when it is cut or malformed (what was read stays).
bool _DwReadAbbrevTable(const DW_SECTIONS &s, U64 offset, DW_ABBREV_TABLE *out);

// One unit of .debug_info or .debug_types: its header and what its first entry says.
struct DW_UNIT {
    U32 offset = 0;          // of the header
    U32 dieOffset = 0;       // of the first entry
    U32 end = 0;             // exclusive
    U32 abbrevOffset = 0;
    U16 version = 0;
    U8 unitType = 0;         // DW_UT_*; units before DWARF 5 are DW_UT_compile or (in .debug_types) DW_UT_type
    U8 addrSize = 4;
    U8 offsetSize = 4;
    U8 isInfo = 1;
    U64 signature = 0;       // of a type unit
    // From the unit entry (bases of the indexed forms and lists).
    bool hasLowPc = false;
    bool hasStmtList = false;
    U64 lowPc = 0;
    U64 stmtList = 0;
    U64 strOffsetsBase = 0;
    U64 addrBase = 0;
    U64 rnglistsBase = 0;
    U64 loclistsBase = 0;
    const char *compDir = nullptr;
    const char *producer = nullptr;   // DW_AT_producer
    // A variable or parameter of the unit has a location list (optimised code).
    bool hasLocList = false;
    const DW_ABBREV_TABLE *abbrevs = nullptr;
    U32 firstEntry = 0;      // index of the unit entry in the file's entry index
    U32 entryCount = 0;
};
// Reads the unit header at the offset of the section (isInfo: .debug_info, else
// .debug_types); false when the header is cut, its length runs past the section,
// or its version is not 2 to 5.
bool _DwReadUnitHeader(const DW_SECTIONS &s, int isInfo, U64 offset, DW_UNIT *out);
// The bases of the unit entry (address, string-offset, list bases, low pc,
// statement list, compilation directory), read from the entry at dieOffset.
void _DwReadUnitBases(const DW_SECTIONS &s, DW_UNIT *unit);

const DW_SECTION &_DwUnitSection(const DW_SECTIONS &s, const DW_UNIT &u);

// One attribute value as it is stored: the form and its raw contents.
struct DW_VALUE {
    U16 form = 0;
    U64 u = 0;                 // unsigned contents: data, offset, index, address, length of a block
    I64 s = 0;                 // DW_FORM_sdata and DW_FORM_implicit_const
    const U8 *data = nullptr;  // block and exprloc bytes, or an inline string
};

// Reads the value of one form at the cursor (indirect forms resolved); false
// for a cut value or a form the reader does not know (the unit cannot be read on).
bool _DwReadValue(DW_CURSOR &c, const DW_UNIT &u, U16 form, I64 implicitConst, DW_VALUE *out);
bool _DwSkipValue(DW_CURSOR &c, const DW_UNIT &u, U16 form);

// Calls visit(field, value) for each attribute of the entry at the offset until
// visit returns false. False when the offset holds no readable entry; *abbrev
// receives the entry's abbreviation.
template <typename Visit>
bool _DwForEachAttr(const DW_SECTIONS &s, const DW_UNIT &u, U32 offset, const DW_ABBREV **abbrev, Visit visit)
{
    if (!u.abbrevs || offset < u.dieOffset || offset >= u.end)
        return false;
    const DW_SECTION &sec = _DwUnitSection(s, u);
    DW_CURSOR c(sec, offset, s.big);
    c.end = sec.data + u.end;
    const DW_ABBREV *a = u.abbrevs->Find(c.Uleb());
    if (!c.ok || !a)
        return false;
    if (abbrev)
        *abbrev = a;
    for (U32 i = 0; i < a->specCount; ++i) {
        const DW_ATTR_SPEC &field = u.abbrevs->specs[a->firstSpec + i];
        DW_VALUE v;
        if (!_DwReadValue(c, u, field.form, u.abbrevs->ImplicitConst(field), &v))
            return false;
        if (!visit(field, v))
            break;
    }
    return true;
}
// The entry's own attribute (the first with that name); false when absent.
bool _DwFindAttr(const DW_SECTIONS &s, const DW_UNIT &u, U32 offset, U16 name, DW_VALUE *out);

// Interpretations of a value, as libdwarf's form functions give them; each
// false when the form does not fit.
const char *_DwString(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v);   // null: no string form or bad offset
bool _DwAddress(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U64 *out);   // addr and addrx forms
bool _DwUData(const DW_VALUE &v, U64 *out);        // data1..8, udata, list indices; sdata when not negative
bool _DwSData(const DW_VALUE &v, I64 *out);        // sdata, implicit_const, data1..8 sign-extended
bool _DwFlag(const DW_VALUE &v, U64 *out);         // flag, flag_present
bool _DwUnitRef(const DW_VALUE &v, U64 *out);      // ref1..ref8, ref_udata: offset in the unit
bool _DwGlobalRef(const DW_UNIT &u, const DW_VALUE &v, U64 *out);   // section offset of a reference or sec_offset
bool _DwIsAddrForm(U16 form);
// Entry `index` of the unit's contribution to .debug_addr (DW_AT_addr_base);
// false when it lies outside the section.
bool _DwReadAddrIndex(const DW_SECTIONS &s, const DW_UNIT &u, U64 index, U64 *out);
bool _DwIsRefForm(U16 form);   // ref_addr, ref1..ref8, ref_udata
bool _DwIsBlockForm(U16 form); // block, block1, block2, block4, exprloc

// The value the module reads for "the attribute as a number": address forms,
// signed and unsigned data, flags and references (as section offsets); false otherwise.
bool _DwNumber(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U64 *out);
// The value as an unsigned number: signed forms when not negative, unit
// references as offsets in the unit, not a section offset, else _DwNumber.
bool _DwUnsignedNumber(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U64 *out);

// Address ranges of an entry's DW_AT_ranges value (rnglists in DWARF 5,
// .debug_ranges before), relative entries moved by the unit's base address;
// {start, end} pairs appended. False when the list cannot be read.
bool _DwReadRangeList(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, std::vector<std::pair<U64, U64>> *out);

// Summary of a location description evaluated at PC 0 the way the module
// evaluates it: the first operation of the first non-empty expression.
struct DW_LOC_SUMMARY {
    bool valid = false;       // an expression with operations was found
    U8 firstOp = 0;
    U8 lastOp = 0;
};
// For a location value (exprloc or block, or a list offset or index); false
// when the value is no location the module reads (*out invalid).
bool _DwSummariseLocation(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U16 attrName,
                          DW_LOC_SUMMARY *out);
// Whether a location list the value names lies whole inside its section and
// holds only entries this reader knows (expressions and other forms: true).
// libdwarf 20210528 reads past the section for an offset outside it, so a
// list is handed to it only after this check.
bool _DwLocationIsReadable(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U16 attrName);
// One entry of a location list: the addresses [low, high) it holds for, moved by
// the base address (isDefault: DW_LLE_default_location, for every address no
// other entry holds), and its expression inside the list section.
struct DW_LOC_ENTRY {
    U64 low, high;
    const U8 *expr;
    U64 length;
    bool isDefault;
};
// The entries of the list a location value names (sec_offset or loclistx;
// .debug_loc before DWARF 5); false when the value names no list or the list
// cannot be read whole.
bool _DwReadLocList(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U16 attrName,
                    std::vector<DW_LOC_ENTRY> *out);
// Steps over one location operation and its operands; false on an unknown or cut operation.
bool _DwSkipLocOp(DW_CURSOR &c, const DW_UNIT &u, U8 op);
