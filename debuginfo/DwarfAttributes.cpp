// DWARF attributes with inheritance, attribute values by form, and references between entries.
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/ElfFile_p.h"

#include <libdwarf/dwarf.h>

#include <cstring>

namespace {

constexpr int kMaxInheritDepth = 5;
constexpr int kMaxTypeChain = 64;   // DW_AT_type chains longer than this are cyclic

U8 g_valueBuf[256];   // _GetAttributeData's shared buffer

Dwarf_Debug Dbg(const ELF_DIE *die) { return die && die->file ? die->file->dwarf.dbg : nullptr; }

int FormOf(Dwarf_Attribute attr, Dwarf_Half *form)
{
    ElfDwarfError e(nullptr);
    return dwarf_whatform(attr, form, &e) == DW_DLV_OK ? 0 : -1;
}

bool IsAddrForm(Dwarf_Half f)
{
    return f == DW_FORM_addr || f == DW_FORM_addrx || f == DW_FORM_addrx1 || f == DW_FORM_addrx2
        || f == DW_FORM_addrx3 || f == DW_FORM_addrx4 || f == DW_FORM_GNU_addr_index;
}

bool IsUnsignedDataForm(Dwarf_Half f)
{
    return f == DW_FORM_data1 || f == DW_FORM_data2 || f == DW_FORM_data4 || f == DW_FORM_data8
        || f == DW_FORM_udata || f == DW_FORM_sec_offset;
}

bool IsRefForm(Dwarf_Half f)
{
    return f == DW_FORM_ref_addr || f == DW_FORM_ref1 || f == DW_FORM_ref2 || f == DW_FORM_ref4
        || f == DW_FORM_ref8 || f == DW_FORM_ref_udata;
}

// Value of an attribute object by the forms _GetAttributeAsU64 accepts.
U64 AttrValue(Dwarf_Debug dbg, Dwarf_Attribute attr, int *found)
{
    *found = 0;
    Dwarf_Half form = 0;
    if (FormOf(attr, &form) != 0)
        return 0;
    ElfDwarfError e(dbg);
    if (IsAddrForm(form)) {
        Dwarf_Addr a = 0;
        if (dwarf_formaddr(attr, &a, &e) != DW_DLV_OK)
            return 0;
        *found = 1;
        return a;
    }
    if (form == DW_FORM_implicit_const || form == DW_FORM_sdata) {
        // GCC puts common constants (decl_line, virtuality, ...) into the abbreviation.
        Dwarf_Signed v = 0;
        if (dwarf_formsdata(attr, &v, &e) != DW_DLV_OK)
            return 0;
        *found = 1;
        return (U64)v;
    }
    if (IsUnsignedDataForm(form)) {
        U64 u = 0;
        if (_FormUData(dbg, attr, form, &u) != 0)
            return 0;
        *found = 1;
        return u;
    }
    if (form == DW_FORM_flag || form == DW_FORM_flag_present) {
        Dwarf_Bool b = 0;
        if (dwarf_formflag(attr, &b, &e) != DW_DLV_OK)
            return 0;
        *found = 1;
        return b ? 1 : 0;
    }
    if (IsRefForm(form)) {
        // Unit-relative references come back as section offsets.
        Dwarf_Off off = 0;
        if (dwarf_global_formref(attr, &off, &e) != DW_DLV_OK)
            return 0;
        *found = 1;
        return off;
    }
    return 0;
}

} // namespace

int _GetAttrForm(Dwarf_Attribute attr, int *form)
{
    Dwarf_Half f = 0;
    if (FormOf(attr, &f) != 0)
        return -1;
    *form = f;
    return 0;
}

int _FormUData(Dwarf_Debug dbg, Dwarf_Attribute attr, int form, U64 *value)
{
    ElfDwarfError e(dbg);
    // This libdwarf's dwarf_formudata refuses DW_FORM_sec_offset; the offset is
    // what dwarf_global_formref returns for it.
    if (form == DW_FORM_sec_offset) {
        Dwarf_Off off = 0;
        if (dwarf_global_formref(attr, &off, &e) != DW_DLV_OK)
            return -1;
        *value = off;
        return 0;
    }
    Dwarf_Unsigned u = 0;
    if (dwarf_formudata(attr, &u, &e) != DW_DLV_OK)
        return -1;
    *value = u;
    return 0;
}

int _HasAttribute(ELF_DIE *die, int code)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return 0;
    ElfDwarfError e(Dbg(die));
    Dwarf_Bool has = 0;
    return dwarf_hasattr(die->die, (Dwarf_Half)code, &has, &e) == DW_DLV_OK && has ? 1 : 0;
}

Dwarf_Attribute _CreateDieAttr(ELF_DIE *die, int code, int *found)
{
    ELF_TRACE_DIE(die);
    if (found)
        *found = 0;
    if (!die)
        return nullptr;
    ElfDwarfError e(Dbg(die));
    Dwarf_Attribute attr = nullptr;
    if (dwarf_attr(die->die, (Dwarf_Half)code, &attr, &e) != DW_DLV_OK)
        return nullptr;
    if (found)
        *found = 1;
    return attr;
}

void _FreeDieAttr(Dwarf_Attribute attr)
{
    if (attr)
        dwarf_dealloc_attribute(attr);
}

Dwarf_Attribute _CreateDieAttrEx(ELF_DIE *die, int code, int *found, int depth)
{
    ELF_TRACE_DIE(die);
    int f = 0;
    if (found)
        *found = 0;
    if (!die || depth > kMaxInheritDepth)
        return nullptr;
    if (Dwarf_Attribute own = _CreateDieAttr(die, code, &f)) {
        if (found)
            *found = 1;
        return own;
    }
    if (code == DW_AT_specification || code == DW_AT_abstract_origin || code == DW_AT_declaration
        || code == DW_AT_extension)
        return nullptr;
    ELF_DIE *from = nullptr;
    if (_GetDieTag(die) == DW_TAG_namespace) {
        const int idx = _FindDieNamespaceExt(die);
        const std::vector<U64> &exts = die->file->dwarf.namespaceExts;
        const U64 id = idx >= 0 && (size_t)idx < exts.size() ? exts[idx] : 0;
        from = id ? _GetDieByIdx(die->file, (U32)id) : nullptr;
    } else if (ELF_DIE *decl = _GetDeclarationDie(die); decl && decl != die) {
        from = decl;
    } else if (ELF_DIE *origin = _GetReferenceDie(die, DW_AT_abstract_origin); origin && origin != die) {
        return _CreateDieAttrEx(origin, code, found, depth + 1);
    } else if (ELF_DIE *def = _GetDefinitionDie(die); def && def != die) {
        from = def;
    }
    return from ? _CreateDieAttr(from, code, found) : nullptr;
}

U64 _GetAttributeAsU64(ELF_DIE *die, int code, int *found)
{
    ELF_TRACE_DIE(die);
    int f = 0;
    if (found)
        *found = 0;
    Dwarf_Attribute attr = _CreateDieAttrEx(die, code, &f, 0);
    if (!attr)
        return 0;
    const U64 value = AttrValue(Dbg(die), attr, &f);
    _FreeDieAttr(attr);
    if (found)
        *found = f;
    return f ? value : 0;
}

int _GetAttributeData(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    int copied = 0;
    _WithDieAttr(die, DW_AT_const_value, true, [&](Dwarf_Attribute attr, int form) {
        if (form != DW_FORM_block && form != DW_FORM_block1 && form != DW_FORM_block2 && form != DW_FORM_block4)
            return;
        ElfDwarfError e(Dbg(die));
        Dwarf_Block *block = nullptr;
        if (dwarf_formblock(attr, &block, &e) != DW_DLV_OK || !block)
            return;
        copied = (int)(block->bl_len < sizeof g_valueBuf ? block->bl_len : sizeof g_valueBuf);
        memcpy(g_valueBuf, block->bl_data, (size_t)copied);
        dwarf_dealloc(Dbg(die), block, DW_DLA_BLOCK);
    });
    return copied;
}

const U8 *_GetAttributeDataBuffer() { return g_valueBuf; }

U64 _GetAttrValUnsigned(ELF_DIE *die, int code, int *found)
{
    ELF_TRACE_DIE(die);
    int f = 0;
    U64 value = 0;
    _WithDieAttr(die, code, false, [&](Dwarf_Attribute attr, int form) {
        ElfDwarfError e(Dbg(die));
        if (form == DW_FORM_sdata || form == DW_FORM_implicit_const) {
            Dwarf_Signed s = 0;
            // A negative value is no unsigned value.
            if (dwarf_formsdata(attr, &s, &e) == DW_DLV_OK && s >= 0) {
                value = (U64)s;
                f = 1;
            }
        } else if (IsRefForm((Dwarf_Half)form) && form != DW_FORM_ref_addr) {
            Dwarf_Off off = 0;
            if (dwarf_formref(attr, &off, &e) == DW_DLV_OK) {
                value = off;
                f = 1;
            }
        } else if (form != DW_FORM_sec_offset) {
            value = AttrValue(Dbg(die), attr, &f);
        }
    });
    if (found)
        *found = f;
    return f ? value : 0;
}

I64 _GetAttrValSigned(ELF_DIE *die, int code, int *found)
{
    ELF_TRACE_DIE(die);
    int f = 0;
    I64 value = 0;
    _WithDieAttr(die, code, false, [&](Dwarf_Attribute attr, int form) {
        ElfDwarfError e(Dbg(die));
        Dwarf_Signed s = 0;
        Dwarf_Unsigned u = 0;
        if ((form == DW_FORM_sdata || form == DW_FORM_implicit_const || form == DW_FORM_data1
             || form == DW_FORM_data2 || form == DW_FORM_data4 || form == DW_FORM_data8)
            && dwarf_formsdata(attr, &s, &e) == DW_DLV_OK) {
            value = s;
            f = 1;
        } else if (form == DW_FORM_udata && dwarf_formudata(attr, &u, &e) == DW_DLV_OK) {
            value = (I64)u;
            f = 1;
        }
    });
    if (found)
        *found = f;
    return f ? value : 0;
}

U32 _GetDieByteSize(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    int found = 0;
    const U64 bytes = _GetAttrValUnsigned(die, DW_AT_byte_size, &found);
    if (found)
        return (U32)bytes;
    const U64 bits = _GetAttrValUnsigned(die, DW_AT_bit_size, &found);
    return found ? (U32)(bits / 8) : 0;
}

ELF_DIE *_GetReferenceDie(ELF_DIE *die, int code)
{
    ELF_TRACE_DIE(die);
    int found = 0;
    Dwarf_Attribute attr = _CreateDieAttrEx(die, code, &found, 0);
    if (!attr)
        return nullptr;
    Dwarf_Half form = 0;
    ELF_DIE *result = nullptr;
    if (FormOf(attr, &form) == 0 && form == DW_FORM_ref_sig8) {
        // The referenced type is the first child of the type unit's top entry.
        ElfDwarfError e(Dbg(die));
        Dwarf_Sig8 sig {};
        Dwarf_Die unitEntry = nullptr;
        Dwarf_Bool isInfo = 0;
        Dwarf_Off top = 0;
        if (dwarf_formsig8(attr, &sig, &e) == DW_DLV_OK
            && dwarf_find_die_given_sig8(Dbg(die), &sig, &unitEntry, &isInfo, &e) == DW_DLV_OK) {
            if (dwarf_CU_dieoffset_given_die(unitEntry, &top, &e) == DW_DLV_OK) {
                ELF_DIE *topDie = _CreateDieAtOffset(die->file, top, isInfo ? 1 : 0, nullptr);
                ELF_DIE *child = _CreateChild(topDie);
                if (child)
                    result = _FindDie(die->file, child->offset, child->isInfo);
                _DeallocDie(child);
                _DeallocDie(topDie);
            }
            dwarf_dealloc_die(unitEntry);
        }
    } else {
        const U64 off = AttrValue(Dbg(die), attr, &found);
        if (found && off)
            result = _FindDie(die->file, off, die->isInfo);
    }
    _FreeDieAttr(attr);
    return result == die ? nullptr : result;
}

ELF_DIE *_GetTypeDie(ELF_DIE *die, int tag)
{
    ELF_TRACE_DIE(die);
    for (int i = 0; die && i < kMaxTypeChain; ++i) {
        if (_GetDieTag(die) == tag)
            return die;
        die = _GetReferenceDie(die, DW_AT_type);
    }
    return nullptr;
}

ELF_DIE *_GetDataTypeDie(ELF_DIE *die, int flag)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return nullptr;
    ELF_DIE *type = die;
    if (flag == 0 || !_IsDataTypeDie(die)) {
        type = _GetReferenceDie(die, DW_AT_type);
        for (int i = 0; type && !_IsDataTypeDie(type) && i < kMaxTypeChain; ++i)
            type = _GetReferenceDie(type, DW_AT_type);
        if (type && !_IsDataTypeDie(type))
            type = nullptr;
    }
    if (!type)
        return nullptr;
    ELF_DIE *def = _GetDefinitionDie(type);
    return def ? def : type;
}

ELF_DIE *_GetDefinitionDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return nullptr;
    if (!_IsDeclarationDie(die) && _GetDieByteSize(die) != 0)
        return nullptr;
    const DIE_INFO *info = _GetDieInfo(die->file, _GetDieSymID(die));
    if (info && info->definition)
        return (U32)info->definition == die->offset ? die : _FindDie(die->file, (U32)info->definition, die->isInfo);
    const char *name = nullptr;
    ElfDwarfError e(Dbg(die));
    char *own = nullptr;
    if (dwarf_diename(die->die, &own, &e) == DW_DLV_OK)
        name = own;
    if (!name)
        return nullptr;
    const U32 id = _LookupDefinitionName(die->file, _NameHash(name));
    return id ? _GetDieByIdx(die->file, id) : nullptr;
}

ELF_DIE *_GetDeclarationDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return nullptr;
    const DIE_INFO *info = _GetDieInfo(die->file, _GetDieSymID(die));
    if (!info || !info->declaration)
        return nullptr;
    if ((U32)info->declaration == die->offset)
        return die;
    return _FindDie(die->file, (U32)info->declaration, die->isInfo);
}

ELF_DIE *_GetAbstractInstanceDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    int found = 0;
    const U64 off = _GetAttributeAsU64(die, DW_AT_abstract_origin, &found);
    return found && off ? _FindDie(die->file, off, die->isInfo) : nullptr;
}

int _FindDieNamespaceExt(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die || die->tag != DW_TAG_namespace)
        return -1;
    const std::vector<U64> &exts = die->file->dwarf.namespaceExts;
    for (size_t i = 0; i < exts.size(); ++i) {
        ELF_DIE *ext = _GetDieByIdx(die->file, (U32)exts[i]);
        int found = 0;
        Dwarf_Attribute attr = _CreateDieAttr(ext, DW_AT_extension, &found);
        if (!attr)
            continue;
        const U64 target = AttrValue(Dbg(die), attr, &found);
        _FreeDieAttr(attr);
        if (found && target == die->offset)
            return (int)i;
    }
    return -1;
}

U32 _GetParentDieId(ELF_FILE *file, U32 offset, int isInfo)
{
    const DIE_INFO *info = _GetDieInfo(file, _MakeSymID(offset, isInfo));
    return info ? (U32)info->parent : 0;
}

ELF_DIE *_GetParentDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    return die ? _FindDie(die->file, _GetParentDieId(die->file, die->offset, die->isInfo), die->isInfo) : nullptr;
}

ELF_DIE *_GetCompUnitDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return nullptr;
    if (ELF_DIE *unit = _FindDie(die->file, die->unitDieOffset, die->isInfo))
        return unit;
    return _GetDieAncestor(die);
}

U64 _GetDieBaseAddr(ELF_DIE *die, int *found)
{
    ELF_TRACE_DIE(die);
    if (found)
        *found = 0;
    if (!die)
        return 0;
    const int tag = _GetDieTag(die);
    if (tag == DW_TAG_compile_unit)
        return _GetAttributeAsU64(die, DW_AT_low_pc, found);
    if (tag == DW_TAG_member)
        return 0;
    ELF_DIE *unit = _GetCompUnitDie(die);
    return unit && unit != die ? _GetDieBaseAddr(unit, found) : 0;
}

U32 _NameHash(const char *name)
{
    U32 h = 5381;
    for (const char *p = name; p && *p; ++p)
        h = h * 33 + (U32)(I32)(signed char)*p;
    return h;
}

U32 _LookupDefinitionName(ELF_FILE *file, U32 hash)
{
    if (!file)
        return 0;
    return (U32)file->dwarf.definitionNames.Lookup(hash);
}
