// CSymbol children: members, elements, dereferenced objects and base classes.
#include "Symbol.h"

#include "Symbol_p.h"

#include <libdwarf/dwarf.h>

namespace {

// Makes, caches and finds the children of a symbol. GetChild() is the centre: it checks the index,
// returns a cached child or has MakeChild() build one as a member, base class, element or
// dereferenced object, and then stores a copy linked to this symbol. Members are numbered first
// and base classes after them. GetChildByName() turns a name into such indexes, while FindByID()
// and InvalidateValues() visit only children that already exist.
ELF_SYM_HANDLE DataType(ELF_SYM_HANDLE sym, int flag)
{
    return CExprSymbolDb::Get().GetSymDataType(sym, flag);
}

bool SignOf(ELF_SYM_HANDLE sym)
{
    return CExprSymbolDb::Get().IsSymSigned(sym);
}

// A location relative to the parent. Offsets are added in 32-bit address
// arithmetic, so one below 4 GiB either way is stored modulo 2^32; one of 4 GiB
// or more cannot lie in the address space and gives no location, not the
// address of a nearer element.
ELF_SYM_LOC RelativeLoc(I32 kind, I64 offset)
{
    ELF_SYM_LOC loc {};
    if (offset < -static_cast<I64>(0xFFFFFFFFu) || offset > static_cast<I64>(0xFFFFFFFFu))
        return loc;
    loc.kind = kind;
    // An offset of -12 becomes 0xFFFFFFF4 and is stored as -12 again.
    loc.offset = static_cast<I32>(static_cast<U32>(offset));
    return loc;
}

} // namespace

// The returned reference belongs to this symbol and holds until that child is replaced or the
// symbol is destroyed or assigned to. Failure gives Empty(), so test IsNamed().
CSymbol &CSymbol::GetChild(I32 index, bool create)
{
    const bool pointer = IsPointer();
    // Pointers take any index, negative ones included, because p[-1] and p[5] are valid
    // expressions.
    if (!pointer && (index < 0 || index >= ChildCount + BaseClassCount))
        return Empty();
    auto it = Children.find(index);
    if (it != Children.end()) {
        // SetParent() or Anchor() on a child unlinks it from here; such a child is dropped and, if
        // allowed, made afresh.
        if (it->second->ParentPtr == this)
            return *it->second;
        Children.erase(it);
    }
    if (!create)
        return Empty();
    CSymbol child = MakeChild(index);
    if (!child.IsNamed())
        return Empty();
    auto owned = std::make_unique<CSymbol>(child);
    owned->ParentPtr = this;
    // Taken before the move, which leaves `owned` null.
    CSymbol &ref = *owned;
    Children[index] = std::move(owned);
    return ref;
}

void CSymbol::SetChild(I32 index, const CSymbol &child)
{
    auto owned = std::make_unique<CSymbol>(child);
    owned->ParentPtr = this;
    // GetParent() prefers the explicit parent, so a leftover one would hide the link just set. The
    // child's ID and expression stay as they were.
    owned->ExplicitParent = nullptr;
    Children[index] = std::move(owned);
}

CSymbol CSymbol::MakeChild(I32 index)
{
    const ELF_SYM_HANDLE type = DataType(Handle, 1);
    // The element count is asked first, since the kind number of arrays is shared with bool.
    if (IsArray())
        return MakeElement(type, index, false);
    if (Kind == SYM_KIND_STRUCT || Kind == SYM_KIND_CLASS || Kind == SYM_KIND_UNION)
        return MakeMember(type, index);
    if (IsPointer() || IsReference())
        return MakeElement(type, index, true);
    return CSymbol();
}

CSymbol CSymbol::MakeMember(ELF_SYM_HANDLE type, I32 index)
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    if (index < ChildCount) {
        const ELF_SYM_HANDLE m = db.GetSymMember(type, index);
        // All members of a union begin at its start, so the offset is 0 without a lookup.
        const ELF_SYM_LOC loc =
            Kind == SYM_KIND_UNION ? RelativeLoc(SYM_LOC_PARENT_LOC_OFF, 0) : db.GetSymLoc(m, -1);
        return CSymbol(m, db.GetSymName(m), db.GetSymDataTypeName(m), loc, db.GetSymSize(m), SignOf(m), index, this);
    }
    // With 3 members, index 4 is base class 1.
    const ELF_SYM_HANDLE d = db.GetSymInheritance(type, index - ChildCount);
    return CSymbol(d, QStringLiteral("<inherited members>"), db.GetSymDataTypeName(DataType(d, 0)),
                   db.GetSymLoc(d, -1), db.GetSymSize(d), SignOf(d), index, this);
}

// An array element (relative to the array's location) or the object a
// pointer or reference points to (relative to its value). The element size
// comes from the debug information, else from the declaration, so that
// p[1] of a structure pointer lies one whole structure further.
CSymbol CSymbol::MakeElement(ELF_SYM_HANDLE type, I32 index, bool deref)
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    ELF_SYM_HANDLE e = 0;
    bool isSigned = false;
    U32 size = 0;
    // An existing child already knows the handle, sign and size, which all elements share, so the
    // lookup is skipped.
    if (!Children.empty()) {
        const CSymbol &sibling = *Children.begin()->second;
        e = sibling.Handle;
        isSigned = sibling.Signed;
        // An array's ByteSize is 4 whatever its length, so its total size is used for the step.
        size = sibling.IsArray() ? static_cast<U32>(sibling.ArrayInfo.totalSize) : sibling.ByteSize;
    } else {
        e = type ? DataType(type, 0) : 0;
        isSigned = e ? SignOf(e) : TypeDecl.IsSigned();
        if (deref)
            size = e ? db.GetSymSize(e) : static_cast<U32>(std::max(0, TypeDecl.GetTargetSize()));
        else
            size = static_cast<U32>(ArrayInfo.elemSize);
    }
    QString typeText = TypeText;
    if (!deref) {
        // The name from GetElementName() covers all dimensions at once, so the element's type is
        // the text before the first bracket: "int[2][3]" gives "int".
        const int bracket = typeText.indexOf(QLatin1Char('['));
        if (bracket >= 0)
            typeText = typeText.left(bracket).trimmed();
        const I64 offset = static_cast<I64>(index) * ArrayInfo.elemSize;
        return CSymbol(e, GetElementName(index), typeText, RelativeLoc(SYM_LOC_PARENT_LOC_OFF, offset),
                       static_cast<U32>(ArrayInfo.elemSize), isSigned, index, this);
    }
    if (typeText.endsWith(QLatin1Char('*')))
        typeText.chop(1);
    else if (typeText.endsWith(QLatin1Char('&')))
        typeText.chop(1);
    typeText = typeText.trimmed();
    // Widened to 64 bits before multiplying, so RelativeLoc() sees the true distance. With 12-byte
    // objects, p[2] is at 24 and p[-1] at -12.
    const I64 offset = static_cast<I64>(index) * size;
    return CSymbol(e, QStringLiteral("[%1]").arg(index), typeText, RelativeLoc(SYM_LOC_PARENT_VALUE_OFF, offset),
                   size, isSigned, 0, this);
}

bool CSymbol::HasChildren() const
{
    // Only pointers are refused when expansion is blocked; structures and arrays still open.
    if (IsPointer() && IsExpansionBlocked())
        return false;
    return ChildCount > 0;
}

CSymbol &CSymbol::GetChildByName(const QString &name, bool create)
{
    if (name.isEmpty())
        return Empty();
    CExprSymbolDb &db = CExprSymbolDb::Get();
    const ELF_SYM_HANDLE d = DataType(Handle, 0);
    // Tries the symbol's own entry, then its data type, each first for direct members and then for
    // members of base classes.
    for (ELF_SYM_HANDLE h : {Handle, d}) {
        if (!h)
            continue;
        const int b = db.GetSymMemberIdx(h, name);
        if (b >= 0)
            return GetChild(b, create);
        int base = -1;
        int member = -1;
        if (db.FindMemberInBases(h, name, &base, &member))
            return GetChild(base + ChildCount, true).GetChild(member, create);
    }
    const int tag = db.GetSymType(d);
    // A name asked of a pointer or reference means a member of its target, so the search goes
    // through child 0, the dereferenced object.
    if (tag == DW_TAG_pointer_type || tag == DW_TAG_reference_type) {
        const ELF_SYM_HANDLE target = DataType(d, 0);
        const int b = db.GetSymMemberIdx(target, name);
        if (b >= 0)
            return GetChild(0, create).GetChild(b, create);
        int base = -1;
        int member = -1;
        if (db.FindMemberInBases(target, name, &base, &member)) {
            CSymbol &object = GetChild(0, create);
            // The offset is the member count of the target object, not of this pointer, whose
            // ChildCount is at most 1. If child 0 is absent and not created, `object` is Empty()
            // and the lookups stay empty.
            return object.GetChild(base + object.ChildCount, create).GetChild(member, create);
        }
    }
    return Empty();
}

// Looks at direct children before going deeper, so with equal IDs the nearer one wins, then the
// lower index. The symbol itself is not tested.
CSymbol &CSymbol::FindByID(I32 id)
{
    for (auto &[index, child] : Children) {
        if (child->Id == id && child->IsNamed())
            return *child;
    }
    for (auto &[index, child] : Children) {
        CSymbol &hit = child->FindByID(id);
        if (hit.IsNamed())
            return hit;
    }
    return Empty();
}

// Drops values and texts through the whole subtree but keeps the child objects, so references to
// them and their IDs remain usable.
void CSymbol::InvalidateValues()
{
    SetValueData(QByteArray());
    TextValue.clear();
    TextKnown = false;
    for (auto &[index, child] : Children)
        child->InvalidateValues();
}
