// Our own DWARF reader: unit headers, abbreviation tables, attribute forms and values, range and location lists.
#include "debuginfo/DwarfReader_p.h"

#include <libdwarf/dwarf.h>

#include <algorithm>

namespace {

// Codes up to this many above the table's size still index a vector.
constexpr U64 kDenseSlack = 1024;
// DWARF 2 to 4: the 32-bit DWARF escape of the unit length.
constexpr U64 kDwarf64Escape = 0xFFFFFFFFu;

// Unit length field: 4 bytes, or 0xFFFFFFFF and 8 bytes (64-bit DWARF).
U64 ReadLength(DW_CURSOR &c, U8 *offsetSize)
{
    U64 length = c.Fixed(4);
    *offsetSize = 4;
    // The escape itself is no length: the real one follows in 8 bytes, and from then on each
    // section offset in the unit is 8 bytes wide too, which is why offsetSize is set here along
    // with it.
    if (length == kDwarf64Escape) {
        length = c.Fixed(8);
        *offsetSize = 8;
    } else if (length >= 0xFFFFFFF0u) {
        // Failing through the cursor lets the caller test c.ok once for both a short read and a
        // reserved length.
        c.ok = false;   // reserved values
    }
    return length;
}

// Gate for _DwString, whose default branch treats whatever passes here as an index into
// .debug_str_offsets. A form added here that is not an index needs its own case there.
bool IsStringForm(U16 f)
{
    switch (f) {
    case DW_FORM_string: case DW_FORM_strp: case DW_FORM_line_strp: case DW_FORM_strx: case DW_FORM_strx1:
    case DW_FORM_strx2: case DW_FORM_strx3: case DW_FORM_strx4: case DW_FORM_GNU_str_index:
        return true;
    default:
        return false;
    }
}

// Gives a pointer into the section, not a copy, and only when the terminating zero lies inside the
// section, so callers may use it as a C string without running past the end.
const char *StringAt(const DW_SECTION &sec, U64 offset)
{
    if (!sec.data || offset >= sec.size)
        return nullptr;
    const char *s = (const char *)sec.data + offset;
    return memchr(s, 0, (size_t)(sec.size - offset)) ? s : nullptr;
}

// Entry of a list-offsets table (.debug_rnglists or .debug_loclists after the
// unit's base): the list's offset in the section; false outside the section.
bool ListOffset(const DW_SECTION &sec, bool big, U8 offsetSize, U64 base, U64 index, U64 *out)
{
    // Dividing instead of multiplying keeps a huge index from wrapping: past this test index *
    // offsetSize is at most the section's size.
    if (index > sec.size / offsetSize)
        return false;
    DW_CURSOR c(sec, base + index * offsetSize, big);
    // Table entries count from the base, not from the section's start. With base 12, offset size 4
    // and index 2 the entry is read at 20; a value of 0x40 there puts the list at 0x4C.
    const U64 rel = c.Fixed(offsetSize);
    if (!c.ok)
        return false;
    *out = base + rel;
    return true;
}

} // namespace

// Resolves an index into the unit's part of .debug_addr. Needs addrBase, so _DwReadUnitBases comes
// first, and an addrSize other than zero, which _DwReadUnitHeader guarantees.
bool _DwReadAddrIndex(const DW_SECTIONS &s, const DW_UNIT &u, U64 index, U64 *out)
{
    // Both limits matter later: the first keeps s.addr.size - u.addrBase from going below zero,
    // the second keeps index * addrSize from wrapping.
    if (u.addrBase > s.addr.size || index > s.addr.size / u.addrSize)
        return false;
    // A DWARF 5 contribution ends where its header's length says: an index
    // past it would read the next unit's table.
    U64 end = s.addr.size;
    const U64 headerTail = 4;   // version, address size, segment selector size
    const U64 lengthSize = u.offsetSize == 8 ? 8 : 4;
    // addrBase points behind the header, so the length field is found by stepping back. The length
    // counts from just after itself: with addrBase 8 and length 20 the table ends at 4 + 20 = 24,
    // which leaves 8-byte entries 0 and 1 and refuses index 2. A length that does not fit the
    // section is ignored and the section's end stays the limit.
    if (u.version >= 5 && u.addrBase >= headerTail + lengthSize) {
        DW_CURSOR h(s.addr, u.addrBase - headerTail - lengthSize, s.big);
        const U64 length = h.Fixed((unsigned)lengthSize);
        if (h.ok && length >= headerTail && length - headerTail <= s.addr.size - u.addrBase)
            end = u.addrBase - headerTail + length;
    }
    const U64 at = u.addrBase + index * u.addrSize;
    if (at + u.addrSize > end)
        return false;
    DW_CURSOR c(s.addr, at, s.big);
    *out = c.Fixed(u.addrSize);
    return c.ok;
}

// Looks an abbreviation up by code; null when the table has none. The result points into the table
// and lasts only as long as its vectors are left alone.
const DW_ABBREV *DW_ABBREV_TABLE::Find(U64 code) const
{
    // Codes nobody defined leave blank records in the vector, code 0 among them, so a record with
    // no tag, no attributes and no children reads as absent.
    if (code < dense.size())
        return dense[code].tag || dense[code].specCount || dense[code].hasChildren ? &dense[code] : nullptr;
    const auto it = std::lower_bound(sparse.begin(), sparse.end(), code,
                                     [](const std::pair<U64, DW_ABBREV> &e, U64 c) { return e.first < c; });
    return it != sparse.end() && it->first == code ? &it->second : nullptr;
}

// Reads the table that starts at offset up to its closing zero code. The attributes of all
// abbreviations share out->specs, each abbreviation holding a start and a count into it. On false,
// out may already hold some of them.
bool _DwReadAbbrevTable(const DW_SECTIONS &s, U64 offset, DW_ABBREV_TABLE *out)
{
    DW_CURSOR c(s.abbrev, offset, s.big);
    std::vector<std::pair<U64, DW_ABBREV>> all;
    while (c.ok) {
        const U64 code = c.Uleb();
        if (!c.ok)
            return false;
        if (code == 0)
            break;
        DW_ABBREV a;
        const U64 tag = c.Uleb();
        // Clamped rather than cut to 16 bits: 0x10011 would otherwise turn into 0x11, the tag of a
        // compile unit.
        a.tag = tag <= 0xFFFF ? (U16)tag : 0xFFFF;
        a.hasChildren = c.Byte() ? 1 : 0;
        a.firstSpec = (U32)out->specs.size();
        for (;;) {
            const U64 name = c.Uleb();
            const U64 form = c.Uleb();
            if (!c.ok)
                return false;
            // Only a pair of zeros ends the attribute list; a single zero in either place is kept
            // as an ordinary pair.
            if (name == 0 && form == 0)
                break;
            // ~0u marks an attribute without an implicit constant. A form clamped to 0xFFFF ends
            // in the default branch of _DwReadValue and fails there.
            DW_ATTR_SPEC field {(U16)(name <= 0xFFFF ? name : 0xFFFF), (U16)(form <= 0xFFFF ? form : 0xFFFF), ~0u};
            // The constant sits here in the abbreviation and takes no bytes in the entry. It has
            // to be read now, or the next name and form would start in the middle of it.
            if (form == DW_FORM_implicit_const) {
                field.implicitConst = (U32)out->implicitConsts.size();
                out->implicitConsts.push_back(c.Sleb());
            }
            out->specs.push_back(field);
        }
        a.specCount = (U32)out->specs.size() - a.firstSpec;
        all.push_back({code, a});
    }
    out->specs.shrink_to_fit();   // a program's tables stay for its whole session
    U64 maxCode = 0;
    for (const auto &e : all)
        maxCode = std::max(maxCode, e.first);
    // Bounds the vector by the number of definitions: 300 abbreviations with codes 1 to 300 take
    // 301 records, while 10 abbreviations with one code of 5000 exceed 10 + 1024 and go to the
    // sorted list, so one huge code cannot demand a huge allocation.
    if (maxCode < all.size() + kDenseSlack) {
        out->dense.assign(maxCode + 1, DW_ABBREV {});
        // The first definition of a code counts, as a search from the start would find it.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            out->dense[it->first] = it->second;
    } else {
        // The sort must be stable: equal codes then stay in file order and unique keeps the first,
        // the same rule as in the vector. Find's binary search relies on this order.
        std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        all.erase(std::unique(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
                  all.end());
        out->sparse = std::move(all);
    }
    return c.ok;
}

// Unit and entry offsets count within one of these two sections, so an offset means nothing
// without isInfo.
const DW_SECTION &_DwUnitSection(const DW_SECTIONS &s, const DW_UNIT &u)
{
    return u.isInfo ? s.info : s.types;
}

// Decodes the header only; the bases and names held in the unit's first entry are left to
// _DwReadUnitBases. *out is written only on success.
bool _DwReadUnitHeader(const DW_SECTIONS &s, int isInfo, U64 offset, DW_UNIT *out)
{
    const DW_SECTION &sec = isInfo ? s.info : s.types;
    DW_CURSOR c(sec, offset, s.big);
    DW_UNIT u;
    u.isInfo = isInfo ? 1 : 0;
    u.offset = (U32)offset;
    const U64 length = ReadLength(c, &u.offsetSize);
    const U64 bodyStart = c.Offset();
    // The length is compared with what is left of the section before it is added to anything, so
    // the sum cannot wrap. The 0x7FFFFFFF limit makes the 32-bit offset and end fields of the unit
    // exact.
    if (!c.ok || length > sec.size - bodyStart || bodyStart + length > 0x7FFFFFFFu)
        return false;
    u.end = (U32)(bodyStart + length);
    // From here the cursor stops at the unit's end, so a unit too short for its header fails
    // instead of borrowing bytes from the next one.
    c.end = sec.data + u.end;
    u.version = (U16)c.Fixed(2);
    if (u.version < 2 || u.version > 5)
        return false;
    // DWARF 5 puts the unit type and address size before the abbreviation offset; earlier versions
    // have the address size after it and no unit type at all.
    if (u.version >= 5) {
        u.unitType = c.Byte();
        u.addrSize = c.Byte();
        u.abbrevOffset = (U32)c.Fixed(u.offsetSize);
        if (u.unitType == DW_UT_skeleton || u.unitType == DW_UT_split_compile) {
            // The 8-byte unit id, which has to be passed to reach the first entry.
            c.Skip(8);
        } else if (u.unitType == DW_UT_type || u.unitType == DW_UT_split_type) {
            u.signature = c.Fixed(8);
            c.Skip(u.offsetSize);
        }
    } else {
        // Earlier versions tell type units apart by section alone, so the type is derived to let
        // later code test unitType for every version.
        u.unitType = isInfo ? DW_UT_compile : DW_UT_type;
        u.abbrevOffset = (U32)c.Fixed(u.offsetSize);
        u.addrSize = c.Byte();
        if (!isInfo) {
            u.signature = c.Fixed(8);
            c.Skip(u.offsetSize);   // type offset
        }
    }
    // Other code divides by addrSize and shifts by 8 * addrSize, so a zero or odd width must not
    // get past this point.
    if (!c.ok || (u.addrSize != 2 && u.addrSize != 4 && u.addrSize != 8))
        return false;
    // The first entry starts right behind the header, so this holds only after every field above
    // has been read or skipped.
    u.dieOffset = (U32)c.Offset();
    *out = u;
    return true;
}

// Completes a unit from the attributes of its first entry; _DwReadUnitHeader must have set
// dieOffset. Values that may be indexes are only kept during the walk and resolved after it, once
// the bases are known.
void _DwReadUnitBases(const DW_SECTIONS &s, DW_UNIT *unit)
{
    DW_UNIT &u = *unit;
    // Bases first: an indexed name may come before the base it needs.
    DW_VALUE low, dir, producer;
    bool haveLow = false, haveDir = false, haveProducer = false;
    _DwForEachAttr(s, u, u.dieOffset, nullptr, [&](const DW_ATTR_SPEC &field, const DW_VALUE &v) {
        U64 x = 0;
        switch (field.name) {
        // Section offsets come as DW_FORM_sec_offset, or as data4 and data8 from producers before
        // DWARF 4. _DwGlobalRef takes the first kind and _DwUData the second, here and in the
        // cases below.
        case DW_AT_str_offsets_base: if (_DwGlobalRef(u, v, &x) || _DwUData(v, &x)) u.strOffsetsBase = x; break;
        case DW_AT_addr_base: case DW_AT_GNU_addr_base: if (_DwGlobalRef(u, v, &x) || _DwUData(v, &x)) u.addrBase = x; break;
        case DW_AT_rnglists_base: if (_DwGlobalRef(u, v, &x) || _DwUData(v, &x)) u.rnglistsBase = x; break;
        case DW_AT_loclists_base: if (_DwGlobalRef(u, v, &x) || _DwUData(v, &x)) u.loclistsBase = x; break;
        case DW_AT_stmt_list:
            if (_DwGlobalRef(u, v, &x) || _DwUData(v, &x)) {
                // Offset 0 is a valid line table, so a separate flag has to say whether there is
                // one.
                u.stmtList = x;
                u.hasStmtList = true;
            }
            break;
        case DW_AT_low_pc: low = v; haveLow = true; break;
        case DW_AT_comp_dir: dir = v; haveDir = true; break;
        case DW_AT_producer: producer = v; haveProducer = true; break;
        default: break;
        }
        return true;
    });
    if (u.version >= 5 && u.strOffsetsBase == 0 && s.strOffsets.size >= 8)
        u.strOffsetsBase = 8;   // the header of the only contribution
    // When an indexed address cannot be resolved, hasLowPc stays false and range and location
    // lists start from base 0.
    if (haveLow)
        u.hasLowPc = _DwAddress(s, u, low, &u.lowPc);
    if (haveDir)
        u.compDir = _DwString(s, u, dir);
    if (haveProducer)
        u.producer = _DwString(s, u, producer);
}

// Decodes one value and leaves the cursor behind it. Forms are grouped by how they are stored, not
// by what they mean: an index, a reference and a plain number all land raw in u, and the helpers
// below interpret them by the form kept in the value. Strings and blocks point into the section.
bool _DwReadValue(DW_CURSOR &c, const DW_UNIT &u, U16 form, I64 implicitConst, DW_VALUE *out)
{
    out->form = form;
    switch (form) {
    case DW_FORM_addr: out->u = c.Fixed(u.addrSize); break;
    case DW_FORM_data1: case DW_FORM_ref1: case DW_FORM_flag: case DW_FORM_strx1: case DW_FORM_addrx1:
        out->u = c.Byte();
        break;
    case DW_FORM_data2: case DW_FORM_ref2: case DW_FORM_strx2: case DW_FORM_addrx2: out->u = c.Fixed(2); break;
    case DW_FORM_strx3: case DW_FORM_addrx3: out->u = c.Fixed(3); break;
    case DW_FORM_data4: case DW_FORM_ref4: case DW_FORM_strx4: case DW_FORM_addrx4: case DW_FORM_ref_sup4:
        out->u = c.Fixed(4);
        break;
    case DW_FORM_data8: case DW_FORM_ref8: case DW_FORM_ref_sig8: case DW_FORM_ref_sup8: out->u = c.Fixed(8); break;
    // Too wide for u, so it is kept like a block: data points at the bytes and u holds their
    // count.
    case DW_FORM_data16: out->data = c.p; c.Skip(16); out->u = 16; break;
    case DW_FORM_udata: case DW_FORM_ref_udata: case DW_FORM_strx: case DW_FORM_addrx: case DW_FORM_loclistx:
    case DW_FORM_rnglistx: case DW_FORM_GNU_addr_index: case DW_FORM_GNU_str_index:
        out->u = c.Uleb();
        break;
    case DW_FORM_sdata: out->s = c.Sleb(); out->u = (U64)out->s; break;
    case DW_FORM_implicit_const: out->s = implicitConst; out->u = (U64)implicitConst; break;
    case DW_FORM_flag_present: out->u = 1; break;
    case DW_FORM_strp: case DW_FORM_line_strp: case DW_FORM_sec_offset: case DW_FORM_strp_sup:
    case DW_FORM_GNU_ref_alt: case DW_FORM_GNU_strp_alt:
        out->u = c.Fixed(u.offsetSize);
        break;
    // DWARF 2 stored this reference with the width of an address; later versions use the offset
    // size. The wrong width would shift every attribute after it.
    case DW_FORM_ref_addr: out->u = c.Fixed(u.version <= 2 ? u.addrSize : u.offsetSize); break;
    case DW_FORM_string: out->data = (const U8 *)c.CStr(); break;
    // For all block forms u is the length and data the first byte, so the pointer has to be taken
    // before the skip.
    case DW_FORM_block1: out->u = c.Byte(); out->data = c.p; c.Skip(out->u); break;
    case DW_FORM_block2: out->u = c.Fixed(2); out->data = c.p; c.Skip(out->u); break;
    case DW_FORM_block4: out->u = c.Fixed(4); out->data = c.p; c.Skip(out->u); break;
    case DW_FORM_block: case DW_FORM_exprloc: out->u = c.Uleb(); out->data = c.p; c.Skip(out->u); break;
    case DW_FORM_indirect: {
        const U64 real = c.Uleb();
        if (!c.ok || real == DW_FORM_indirect || real > 0xFFFF)
            return false;   // an indirect form names the real one; it may not name itself
        // The inner call overwrites out->form with the real form, so callers never test against
        // DW_FORM_indirect. The check above limits this to one level.
        return _DwReadValue(c, u, (U16)real, implicitConst, out);
    }
    default:
        // The size of an unknown form is unknown too, so nothing behind it in the entry can be
        // located.
        return false;
    }
    return c.ok;
}

// Must move the cursor exactly as far as _DwReadValue does for the same form, so a width changed
// in one has to change in the other. Forms without a shortcut here are read in full and the value
// dropped.
bool _DwSkipValue(DW_CURSOR &c, const DW_UNIT &u, U16 form)
{
    switch (form) {
    case DW_FORM_flag_present: case DW_FORM_implicit_const: return true;
    case DW_FORM_data1: case DW_FORM_ref1: case DW_FORM_flag: case DW_FORM_strx1: case DW_FORM_addrx1: return c.Skip(1);
    case DW_FORM_data2: case DW_FORM_ref2: case DW_FORM_strx2: case DW_FORM_addrx2: return c.Skip(2);
    case DW_FORM_strx3: case DW_FORM_addrx3: return c.Skip(3);
    case DW_FORM_data4: case DW_FORM_ref4: case DW_FORM_strx4: case DW_FORM_addrx4: case DW_FORM_ref_sup4:
        return c.Skip(4);
    case DW_FORM_strp: case DW_FORM_line_strp: case DW_FORM_sec_offset: case DW_FORM_strp_sup:
    case DW_FORM_GNU_ref_alt: case DW_FORM_GNU_strp_alt:
        return c.Skip(u.offsetSize);
    default: {
        DW_VALUE v;
        return _DwReadValue(c, u, form, 0, &v);
    }
    }
}

// Stops at the first attribute of that name. False means only that none was reached, and *out is
// then unchanged.
bool _DwFindAttr(const DW_SECTIONS &s, const DW_UNIT &u, U32 offset, U16 name, DW_VALUE *out)
{
    bool found = false;
    _DwForEachAttr(s, u, offset, nullptr, [&](const DW_ATTR_SPEC &field, const DW_VALUE &v) {
        if (field.name != name)
            return true;
        *out = v;
        found = true;
        return false;
    });
    return found;
}

// Null for a value that is no string, lies outside its section or lacks a terminator. Strings kept
// in a supplementary file (strp_sup, GNU_strp_alt) also give null.
const char *_DwString(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v)
{
    if (!IsStringForm(v.form))
        return nullptr;
    switch (v.form) {
    case DW_FORM_string: return (const char *)v.data;
    case DW_FORM_strp: return StringAt(s.str, v.u);
    case DW_FORM_line_strp: return StringAt(s.lineStr, v.u);
    default: {
        // Indexed: the offset comes from the unit's contribution to .debug_str_offsets.
        if (v.u > s.strOffsets.size / u.offsetSize)
            return nullptr;
        // Two steps: with base 8, index 3 and offset size 4 the word at 20 is read, and that word
        // is the string's offset in .debug_str.
        DW_CURSOR c(s.strOffsets, u.strOffsetsBase + v.u * u.offsetSize, s.big);
        const U64 at = c.Fixed(u.offsetSize);
        return c.ok ? StringAt(s.str, at) : nullptr;
    }
    }
}

// For all but DW_FORM_addr the value in u is an index, not an address, until _DwAddress resolves
// it.
bool _DwIsAddrForm(U16 f)
{
    return f == DW_FORM_addr || f == DW_FORM_addrx || f == DW_FORM_addrx1 || f == DW_FORM_addrx2
        || f == DW_FORM_addrx3 || f == DW_FORM_addrx4 || f == DW_FORM_GNU_addr_index;
}

// Signatures (ref_sig8) and supplementary references are left out, since they do not give a
// position in this file's unit.
bool _DwIsRefForm(U16 f)
{
    return f == DW_FORM_ref_addr || f == DW_FORM_ref1 || f == DW_FORM_ref2 || f == DW_FORM_ref4 || f == DW_FORM_ref8
        || f == DW_FORM_ref_udata;
}

// DW_FORM_data16 is not among these, though it fills data and u the same way.
bool _DwIsBlockForm(U16 f)
{
    return f == DW_FORM_block || f == DW_FORM_block1 || f == DW_FORM_block2 || f == DW_FORM_block4
        || f == DW_FORM_exprloc;
}

// False for plain constants, which lets a caller tell a high pc given as an address from one given
// as a length. Indexed forms need the unit's addrBase.
bool _DwAddress(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U64 *out)
{
    if (v.form == DW_FORM_addr) {
        *out = v.u;
        return true;
    }
    return _DwIsAddrForm(v.form) && _DwReadAddrIndex(s, u, v.u, out);
}

// Data forms are taken without sign and negative constants refused. For loclistx and rnglistx the
// result is the bare index, so code that wants the list's offset has to handle those forms first.
bool _DwUData(const DW_VALUE &v, U64 *out)
{
    switch (v.form) {
    case DW_FORM_data1: case DW_FORM_data2: case DW_FORM_data4: case DW_FORM_data8: case DW_FORM_udata:
    case DW_FORM_loclistx: case DW_FORM_rnglistx:
        *out = v.u;
        return true;
    case DW_FORM_sdata: case DW_FORM_implicit_const:
        if (v.s < 0)
            return false;
        *out = (U64)v.s;
        return true;
    default:
        return false;
    }
}

// Widens by the sign bit of the stored width: a data1 of 0xFF gives -1 here and 255 from _DwUData.
// DW_FORM_udata is refused.
bool _DwSData(const DW_VALUE &v, I64 *out)
{
    switch (v.form) {
    case DW_FORM_data1: *out = (I8)v.u; return true;
    case DW_FORM_data2: *out = (I16)v.u; return true;
    case DW_FORM_data4: *out = (I32)v.u; return true;
    case DW_FORM_data8: *out = (I64)v.u; return true;
    case DW_FORM_sdata: case DW_FORM_implicit_const: *out = v.s; return true;
    default: return false;
    }
}

bool _DwFlag(const DW_VALUE &v, U64 *out)
{
    if (v.form != DW_FORM_flag && v.form != DW_FORM_flag_present)
        return false;
    *out = v.u ? 1 : 0;
    return true;
}

// The result counts from the unit's header, so DW_FORM_ref_addr, which counts from the section's
// start, is refused.
bool _DwUnitRef(const DW_VALUE &v, U64 *out)
{
    if (!_DwIsRefForm(v.form) || v.form == DW_FORM_ref_addr)
        return false;
    *out = v.u;
    return true;
}

// Turns a reference into a section offset. Unit-relative ones count from the unit's header, not
// its first entry: 0x2D in a unit at 0x200 gives 0x22D. The result is not checked against the end
// of the unit or section.
bool _DwGlobalRef(const DW_UNIT &u, const DW_VALUE &v, U64 *out)
{
    if (v.form == DW_FORM_ref_addr || v.form == DW_FORM_sec_offset || v.form == DW_FORM_GNU_ref_alt) {
        *out = v.u;
        return true;
    }
    if (!_DwUnitRef(v, out))
        return false;
    *out += u.offset;
    return true;
}

// The widest reading of a value as a number: addresses are resolved, unit references become
// section offsets, and a negative constant wraps, so -1 gives all ones. Strings, blocks and list
// indexes give false.
bool _DwNumber(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U64 *out)
{
    if (_DwIsAddrForm(v.form))
        return _DwAddress(s, u, v, out);
    switch (v.form) {
    case DW_FORM_implicit_const: case DW_FORM_sdata: *out = (U64)v.s; return true;
    case DW_FORM_data1: case DW_FORM_data2: case DW_FORM_data4: case DW_FORM_data8: case DW_FORM_udata:
        *out = v.u;
        return true;
    case DW_FORM_sec_offset: *out = v.u; return true;
    case DW_FORM_flag: case DW_FORM_flag_present: return _DwFlag(v, out);
    default: return _DwIsRefForm(v.form) && _DwGlobalRef(u, v, out);
    }
}

// Stricter than _DwNumber in three ways: negative constants and section offsets are refused, and
// unit references stay relative, so 0x2D in a unit at 0x200 remains 0x2D. DW_FORM_ref_addr still
// passes through as a section offset.
bool _DwUnsignedNumber(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U64 *out)
{
    if (v.form == DW_FORM_sdata || v.form == DW_FORM_implicit_const) {
        if (v.s < 0)
            return false;
        *out = (U64)v.s;
        return true;
    }
    if (_DwIsRefForm(v.form) && v.form != DW_FORM_ref_addr)
        return _DwUnitRef(v, out);
    if (v.form == DW_FORM_sec_offset)
        return false;
    return _DwNumber(s, u, v, out);
}

// Appends to *out the ranges of the list v names. On false the ranges read before the failure
// remain in *out, so the caller has to discard them. Needs the unit's bases and low pc.
bool _DwReadRangeList(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, std::vector<std::pair<U64, U64>> *out)
{
    U64 offset = 0;
    // Has to come before _DwUData, which would accept this form and return the index as if it were
    // an offset.
    if (v.form == DW_FORM_rnglistx) {
        if (!ListOffset(s.rnglists, s.big, u.offsetSize, u.rnglistsBase, v.u, &offset))
            return false;
    } else if (!_DwUData(v, &offset) && !_DwGlobalRef(u, v, &offset)) {
        return false;
    }
    U64 base = u.hasLowPc ? u.lowPc : 0;
    // Keeps sums within the target's address width, 0xFFFFFFFF for 4 bytes. Width 8 is split off
    // because shifting a 64-bit value by 64 is undefined.
    const U64 mask = u.addrSize >= 8 ? ~0ULL : (1ULL << (8 * u.addrSize)) - 1;
    if (u.version < 5 && v.form != DW_FORM_rnglistx) {
        DW_CURSOR c(s.ranges, offset, s.big);
        while (c.ok) {
            const U64 a = c.Fixed(u.addrSize), b = c.Fixed(u.addrSize);
            if (!c.ok)
                return false;
            // Tested on the raw pair, before the base is added; afterwards the end mark could not
            // be recognised.
            if (a == 0 && b == 0)
                return true;
            // A start of all ones sets a new base and is no range. With base 0x1000 the pair 0x10,
            // 0x20 gives 0x1010 to 0x1020; after a base entry of 0x5000 the same pair gives 0x5010
            // to 0x5020.
            if (a == mask)
                base = b;
            else
                out->push_back({(base + a) & mask, (base + b) & mask});
        }
        return false;
    }
    DW_CURSOR c(s.rnglists, offset, s.big);
    while (c.ok) {
        const U8 kind = c.Byte();
        U64 a = 0, b = 0;
        switch (kind) {
        // c.ok separates a real end mark from a byte that could not be read.
        case DW_RLE_end_of_list: return c.ok;
        case DW_RLE_base_addressx:
            if (!_DwReadAddrIndex(s, u, c.Uleb(), &base))
                return false;
            // Goes on to the next entry; a break would store a range for an entry that only sets
            // the base.
            continue;
        case DW_RLE_base_address: base = c.Fixed(u.addrSize); continue;
        case DW_RLE_startx_endx:
            if (!_DwReadAddrIndex(s, u, c.Uleb(), &a) || !_DwReadAddrIndex(s, u, c.Uleb(), &b))
                return false;
            break;
        case DW_RLE_startx_length:
            if (!_DwReadAddrIndex(s, u, c.Uleb(), &a))
                return false;
            b = a + c.Uleb();
            break;
        // The one range kind that uses the base; the others carry or look up full addresses. The
        // two reads stay separate statements because their order is the order in the file.
        case DW_RLE_offset_pair: a = base + c.Uleb(); b = base + c.Uleb(); break;
        case DW_RLE_start_end: a = c.Fixed(u.addrSize); b = c.Fixed(u.addrSize); break;
        case DW_RLE_start_length: a = c.Fixed(u.addrSize); b = a + c.Uleb(); break;
        default: return false;
        }
        // An entry cut off by the section's end is not stored; the loop then ends and the list
        // counts as unreadable.
        if (c.ok)
            out->push_back({a & mask, b & mask});
    }
    return false;
}

// Moves over the operands of op, whose code the caller has already read. False for an unknown
// operation, since without its operand size the next one cannot be found.
bool _DwSkipLocOp(DW_CURSOR &c, const DW_UNIT &u, U8 op)
{
    if ((op >= DW_OP_lit0 && op <= DW_OP_lit31) || (op >= DW_OP_reg0 && op <= DW_OP_reg31))
        return true;
    if (op >= DW_OP_breg0 && op <= DW_OP_breg31) {
        c.Sleb();
        return c.ok;
    }
    switch (op) {
    case DW_OP_addr: return c.Skip(u.addrSize);
    case DW_OP_deref: case DW_OP_dup: case DW_OP_drop: case DW_OP_over: case DW_OP_swap: case DW_OP_rot:
    case DW_OP_xderef: case DW_OP_abs: case DW_OP_and: case DW_OP_div: case DW_OP_minus: case DW_OP_mod:
    case DW_OP_mul: case DW_OP_neg: case DW_OP_not: case DW_OP_or: case DW_OP_plus: case DW_OP_shl: case DW_OP_shr:
    case DW_OP_shra: case DW_OP_xor: case DW_OP_eq: case DW_OP_ge: case DW_OP_gt: case DW_OP_le: case DW_OP_lt:
    case DW_OP_ne: case DW_OP_nop: case DW_OP_push_object_address: case DW_OP_form_tls_address:
    case DW_OP_call_frame_cfa: case DW_OP_stack_value: case DW_OP_GNU_push_tls_address:
        return true;
    case DW_OP_const1u: case DW_OP_const1s: case DW_OP_pick: case DW_OP_deref_size: case DW_OP_xderef_size:
        return c.Skip(1);
    // Branch distances are passed over, not followed: the expression is walked in storage order,
    // not executed.
    case DW_OP_const2u: case DW_OP_const2s: case DW_OP_skip: case DW_OP_bra: case DW_OP_call2: return c.Skip(2);
    case DW_OP_const4u: case DW_OP_const4s: case DW_OP_call4: return c.Skip(4);
    case DW_OP_const8u: case DW_OP_const8s: return c.Skip(8);
    case DW_OP_constu: case DW_OP_plus_uconst: case DW_OP_regx: case DW_OP_piece: case DW_OP_addrx:
    case DW_OP_constx: case DW_OP_convert: case DW_OP_reinterpret: case DW_OP_GNU_addr_index:
    case DW_OP_GNU_const_index: case DW_OP_GNU_convert: case DW_OP_GNU_reinterpret:
        c.Uleb();
        return c.ok;
    case DW_OP_consts: case DW_OP_fbreg: c.Sleb(); return c.ok;
    case DW_OP_bregx: c.Uleb(); c.Sleb(); return c.ok;
    case DW_OP_bit_piece: c.Uleb(); c.Uleb(); return c.ok;
    case DW_OP_call_ref: return c.Skip(u.offsetSize);
    case DW_OP_implicit_value: return c.Skip(c.Uleb()) && c.ok;
    // The operand is a whole nested expression. It is skipped as one block, so its operations
    // never count as the last one of the outer expression.
    case DW_OP_entry_value: case DW_OP_GNU_entry_value: return c.Skip(c.Uleb()) && c.ok;
    case DW_OP_implicit_pointer: case DW_OP_GNU_implicit_pointer:
        // The entry reference has the same width rule as DW_FORM_ref_addr.
        c.Skip(u.version <= 2 ? u.addrSize : u.offsetSize);
        c.Sleb();
        return c.ok;
    case DW_OP_const_type: case DW_OP_GNU_const_type: {
        c.Uleb();
        // Behind the type reference comes one byte with the constant's size, then the constant
        // itself.
        const U8 n = c.Byte();
        return c.Skip(n) && c.ok;
    }
    case DW_OP_regval_type: case DW_OP_GNU_regval_type: c.Uleb(); c.Uleb(); return c.ok;
    case DW_OP_deref_type: case DW_OP_GNU_deref_type: c.Byte(); c.Uleb(); return c.ok;
    case DW_OP_GNU_parameter_ref: return c.Skip(4);
    case DW_OP_GNU_variable_value: return c.Skip(u.offsetSize);
    default: return false;
    }
}

namespace {

// First and last operation of an expression; false when it is empty or cannot be read.
bool SummariseExpr(const U8 *data, U64 length, const DW_UNIT &u, bool big, DW_LOC_SUMMARY *out)
{
    if (!data || length == 0)
        return false;
    // Wrapping the bytes as a section of their own makes the cursor stop at the end of the
    // expression.
    DW_SECTION sec {data, length};
    DW_CURSOR c(sec, 0, big);
    // Set before the walk, so it may be filled although the expression proves unreadable; valid is
    // set only once every operation has been passed. The bytes 0x91 0x70, fbreg with -16, give
    // fbreg as both first and last operation.
    out->firstOp = data[0];
    while (c.p < c.end) {
        const U8 op = c.Byte();
        if (!_DwSkipLocOp(c, u, op) || !c.ok)
            return false;
        out->lastOp = op;
    }
    out->valid = true;
    return true;
}

// Walks a location list, calling visit(entry) for each entry with a
// description until it returns false; entry addresses are moved by the base
// address in force (the unit's low pc until a base entry sets another). 1 when
// the list ends inside its section, 0 when visit stopped the walk, -1 when the
// list is cut, names an address the unit's table lacks, or holds an entry kind
// this reader does not know.
template <typename Visit>
int WalkLocList(const DW_SECTIONS &s, const DW_UNIT &u, U64 offset, bool dwarf5, Visit visit)
{
    const U64 mask = u.addrSize >= 8 ? ~0ULL : (1ULL << (8 * u.addrSize)) - 1;
    U64 base = u.hasLowPc ? u.lowPc : 0;
    if (!dwarf5) {
        DW_CURSOR c(s.loc, offset, s.big);
        while (c.ok) {
            const U64 a = c.Fixed(u.addrSize), b = c.Fixed(u.addrSize);
            if (!c.ok)
                return -1;
            if (a == 0 && b == 0)
                return 1;
            // Must be handled before the length is read: a base entry has neither length nor
            // expression, and reading on would take them from the next entry.
            if (a == mask) {
                base = b;   // base address selection
                continue;
            }
            // The older format has a fixed 2-byte length here; DWARF 5 below uses a ULEB.
            const U64 len = c.Fixed(2);
            const U8 *expr = c.p;
            if (!c.Skip(len))
                return -1;
            if (!visit(DW_LOC_ENTRY {(base + a) & mask, (base + b) & mask, expr, len, false}))
                return 0;
        }
        return -1;
    }
    DW_CURSOR c(s.loclists, offset, s.big);
    while (c.ok) {
        const U8 kind = c.Byte();
        U64 a = 0, b = 0;
        bool isDefault = false;
        switch (kind) {
        case DW_LLE_end_of_list: return c.ok ? 1 : -1;
        case DW_LLE_base_addressx:
            if (!_DwReadAddrIndex(s, u, c.Uleb(), &base))
                return -1;
            continue;
        case DW_LLE_base_address: base = c.Fixed(u.addrSize); continue;
        case DW_LLE_startx_endx:
            if (!_DwReadAddrIndex(s, u, c.Uleb(), &a) || !_DwReadAddrIndex(s, u, c.Uleb(), &b))
                return -1;
            break;
        case DW_LLE_startx_length:
            if (!_DwReadAddrIndex(s, u, c.Uleb(), &a))
                return -1;
            b = a + c.Uleb();
            break;
        case DW_LLE_offset_pair: a = base + c.Uleb(); b = base + c.Uleb(); break;
        // Has no addresses, so both stay 0; the flag keeps the entry from being taken for an empty
        // range.
        case DW_LLE_default_location: isDefault = true; break;
        case DW_LLE_start_end: a = c.Fixed(u.addrSize); b = c.Fixed(u.addrSize); break;
        case DW_LLE_start_length: a = c.Fixed(u.addrSize); b = a + c.Uleb(); break;
        default: return -1;
        }
        const U64 len = c.Uleb();
        const U8 *expr = c.p;
        // Also catches a failed read of the addresses above, which are not checked one by one.
        if (!c.ok || !c.Skip(len))
            return -1;
        if (!visit(DW_LOC_ENTRY {a & mask, b & mask, expr, len, isDefault}))
            return 0;
    }
    return -1;
}

// The offset of the list a location value names; false when it names none.
bool LocListOffset(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U16 attrName, U64 *offset)
{
    // A constant here is the member's byte offset. Without this test a data4 of 8 in a DWARF 3
    // unit would read as a list at offset 8 of .debug_loc.
    if (attrName == DW_AT_data_member_location)
        return false;
    switch (v.form) {
    case DW_FORM_sec_offset: *offset = v.u; return true;
    case DW_FORM_loclistx: return ListOffset(s.loclists, s.big, u.offsetSize, u.loclistsBase, v.u, offset);
    // Before DWARF 4 these forms served as list offsets; from then on they are plain constants.
    // *offset is written either way and counts only when the result is true.
    case DW_FORM_data4: case DW_FORM_data8: *offset = v.u; return u.version < 4;
    default: return false;
    }
}

} // namespace

// Accepts a single expression or a list, and clears *out first so that a failure leaves no old
// summary behind.
bool _DwSummariseLocation(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U16 attrName, DW_LOC_SUMMARY *out)
{
    *out = DW_LOC_SUMMARY {};
    if (_DwIsBlockForm(v.form))
        return SummariseExpr(v.data, v.u, u, s.big, out);
    U64 offset = 0;
    if (!LocListOffset(s, u, v, attrName, &offset))
        return false;
    // The first entry with a description decides; one that cannot be read makes the list read as none.
    bool found = false;
    // The walk's result is not needed: the visitor stops it at the first entry with a non-empty
    // expression, and found records whether that one could be read. Empty expressions, which give
    // no location, are passed over.
    WalkLocList(s, u, offset, u.version >= 5, [&](const DW_LOC_ENTRY &e) {
        if (!e.length)
            return true;
        found = SummariseExpr(e.expr, e.length, u, s.big, out);
        return false;
    });
    return found;
}

// Checks the structure of the whole list, where _DwSummariseLocation looks no further than the
// first described entry. The operations inside the expressions are not decoded.
bool _DwLocationIsReadable(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U16 attrName)
{
    if (_DwIsBlockForm(v.form))
        return v.data != nullptr;
    U64 offset = 0;
    if (!LocListOffset(s, u, v, attrName, &offset))
        return true;   // no list: nothing for a list reader to read
    return WalkLocList(s, u, offset, u.version >= 5, [](const DW_LOC_ENTRY &) { return true; }) == 1;
}

// Collects the whole list or nothing: *out is replaced, and only after the end mark was reached.
// False also for a single expression, which is no list. The entries' expr pointers lead into the
// section, so they last only as long as its data.
bool _DwReadLocList(const DW_SECTIONS &s, const DW_UNIT &u, const DW_VALUE &v, U16 attrName,
                    std::vector<DW_LOC_ENTRY> *out)
{
    U64 offset = 0;
    if (!LocListOffset(s, u, v, attrName, &offset))
        return false;
    std::vector<DW_LOC_ENTRY> entries;
    if (WalkLocList(s, u, offset, u.version >= 5, [&](const DW_LOC_ENTRY &e) {
            entries.push_back(e);
            return true;
        }) != 1)
        return false;
    *out = std::move(entries);
    return true;
}
