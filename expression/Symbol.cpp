// CSymbol construction, copying, type classification, parents and names.
#include "Symbol.h"

#include "Expression.h"
#include "Symbol_p.h"

#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"

#include <libdwarf/dwarf.h>

namespace {

// Builds a symbol from debug information, a type declaration or a plain base type, and answers
// what kind it is, who its parent is and what it is called. Constructors that go through
// Construct() store the raw fields, parse the type text, compute the ID and then let Classify()
// settle kind, size and child count from the type's DWARF tag. Parent links drive the rest:
// expression text, root and pointer checks walk them upwards, with a depth limit. The expression
// text is cached and goes into the ID, so SetName() and SetParent() clear it and recompute the ID.
bool IsUnsignedCode(int code)
{
    return code == 0 || code == 3 || code == 5 || code == 128 || code == 132 || code == 133 || code == 134;
}

} // namespace

// Upper bound for the members, elements and enumerators a symbol counts. An unset, zero or
// negative preference gives 0, and then the callers' std::min leaves arrays without elements and
// aggregates without members.
int SymbolMemberLimit()
{
    const I32 *v = SysVars[PREF_MAX_SYMBOL_MEMBERS].Value;
    return v && *v > 0 ? *v : 0;
}

CSymbol::CSymbol()
{
    Id = 0;
}

// A symbol with no debug entry behind it: Handle stays 0 and Classify() is not run, so the base
// type code alone supplies type text, size, sign and kind.
CSymbol::CSymbol(const QString &name, int baseTypeCode, const ELF_SYM_LOC &location)
{
    Location = location;
    TypeText = Util::NormalizeBaseTypeName(QString::fromLatin1(Util::GetBaseTypeName(baseTypeCode)));
    ByteSize = static_cast<U32>(Util::GetBaseTypeSize(baseTypeCode));
    // A code outside the list in IsUnsignedCode() counts as signed.
    Signed = !IsUnsignedCode(baseTypeCode);
    Kind = static_cast<U32>(baseTypeCode);
    TypeDecl = CTypeDecl(baseTypeCode);
    Name = name;
    // Set before CalcID(), which hashes the expression text; a filled Expression is used as it
    // stands and not built from the name and parents.
    Expression = name;
    Id = CalcID();
}

CSymbol::CSymbol(ELF_SYM_HANDLE handle, const QString &name, const QString &typeText, const ELF_SYM_LOC &location,
                 U32 byteSize, bool isSigned, I32 index, const CSymbol *parent)
{
    Construct(handle, name, typeText, location, byteSize, isSigned, index, parent);
}

// Looks up name, type, location and size by handle. The location is the one valid at `pc`, and
// there is no parent, so the symbol starts as a root.
CSymbol::CSymbol(ELF_SYM_HANDLE handle, I64 pc, I32 index)
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    Construct(handle, db.GetSymName(handle), db.GetSymDataTypeName(handle), db.GetSymLoc(handle, pc),
              db.GetSymSize(handle), db.IsSymSigned(handle), index, nullptr);
}

// An array type named by a declaration (a cast's target): the array and its
// first element, located at `location`.
CSymbol::CSymbol(const CTypeDecl &decl, const ELF_SYM_LOC &location)
{
    // Any other declaration leaves the default symbol: no name, no type text, so IsNamed() is
    // false and the caller can test for that.
    if (!decl.IsArray())
        return;
    CExprSymbolDb &db = CExprSymbolDb::Get();
    QString t = decl.GetName();
    // The lookup name is stripped of spaces, so "int [4]" is searched as "int[4]".
    t.remove(QLatin1Char(' '));
    const QSymList h1 = db.FindSymsByName(t, EXPR_LOOKUP_TYPES);
    Construct(h1.isEmpty() ? 0 : h1.first(), QStringLiteral("[0]"), t, location, decl.ByteSize, false, 0, nullptr);
    const QSymList h2 = db.FindSymsByName(decl.GetIdentifier(), EXPR_LOOKUP_TYPES);
    // Construct() may have filled this through Classify(); it is reset so that the values come
    // from the declaration only.
    ArrayInfo = ELF_ARRAY_INFO {};
    if (decl.GetDeclarators().size() == 1) {
        ArrayInfo.totalSize = static_cast<I32>(decl.ByteSize);
        ArrayInfo.elemSize = decl.GetBaseSize();
        ArrayInfo.elemCount = decl.ArrayCount;
        ArrayInfo.dimCount = 1;
        ArrayInfo.dims[0] = decl.ArrayCount;
    }
    // The cap comes after totalSize is set, so the total still describes the whole array. With
    // 1000 elements and a limit of 200, elemCount and ChildCount become 200.
    ArrayInfo.elemCount = std::min(ArrayInfo.elemCount, SymbolMemberLimit());
    ChildCount = ArrayInfo.elemCount;
    // Arrays carry 4 here just as in Classify(); the real extent is in ArrayInfo.totalSize, which
    // is what MakeElement() reads for an array sibling.
    ByteSize = 4;
    Kind = SYM_KIND_ARRAY;
    // Element 0 starts where the array starts, so it can take the same location. Being in Children
    // already, it also serves MakeElement() as the pattern for handle and sign of later elements.
    auto child = std::make_unique<CSymbol>(h2.isEmpty() ? 0 : h2.first(), QStringLiteral("[0]"), decl.GetIdentifier(),
                                           location, static_cast<U32>(decl.GetBaseSize()), false, 0, this);
    Children[0] = std::move(child);
}

CSymbol::CSymbol(const CSymbol &other)
{
    CopyFrom(other);
}

CSymbol &CSymbol::operator=(const CSymbol &other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

CSymbol::~CSymbol() = default;

CSymbol &CSymbol::Empty()
{
    // Callers may write into what they get back (the evaluator does); the
    // empty symbol is reset on every hand-out so it stays empty.
    static CSymbol empty;
    // There is one shared object, so a reference kept from an earlier call is reset as well. Use
    // or copy the result before anything else can call Empty().
    empty = CSymbol();
    return empty;
}

// Common path of the handle-based constructors. The parent link is stored before CalcID(), because
// the expression text is built by walking the parents, and TypeDecl is parsed before Classify(),
// which asks it whether an unknown type is a pointer.
void CSymbol::Construct(ELF_SYM_HANDLE handle, const QString &name, const QString &typeText,
                        const ELF_SYM_LOC &location, U32 byteSize, bool isSigned, I32 index, const CSymbol *parent)
{
    Handle = handle;
    ParentPtr = parent;
    TypeText = typeText;
    Name = name;
    ByteSize = byteSize;
    Location = location;
    Signed = isSigned;
    Index = index;
    if (handle) {
        CExprSymbolDb &db = CExprSymbolDb::Get();
        // Negative answers become 0; cast directly, -1 would turn into a width or offset of
        // 4294967295.
        BitOffset = static_cast<U32>(std::max(0, db.GetSymBitOffset(handle)));
        BitWidth = static_cast<U32>(std::max(0, db.GetSymBitWidth(handle)));
    }
    TypeDecl = CTypeDecl(typeText);
    Id = CalcID();
    Classify();
    // Comes last, when handle, kind, size and enumerator names are in place.
    ConstText = GetConstValueText();
}

// Copies field by field, so a field added to the class must be added here too, or copies and
// assignments silently lose it. Neither the ID nor the expression is recomputed; the copy keeps
// the source's.
void CSymbol::CopyFrom(const CSymbol &other)
{
    Location = other.Location;
    TypeDecl = other.TypeDecl;
    Kind = other.Kind;
    TypeText = other.TypeText;
    ByteSize = other.ByteSize;
    BitWidth = other.BitWidth;
    BitOffset = other.BitOffset;
    Id = other.Id;
    Signed = other.Signed;
    ArrayInfo = other.ArrayInfo;
    Index = other.Index;
    ChildCount = other.ChildCount;
    BaseClassCount = other.BaseClassCount;
    ExpansionBlocked = other.ExpansionBlocked;
    ExpressionRoot = other.ExpressionRoot;
    FixedLocation = other.FixedLocation;
    Computed64 = other.Computed64;
    FuncPointer = other.FuncPointer;
    BaseClassNames = other.BaseClassNames;
    ConstText = other.ConstText;
    EnumNames = other.EnumNames;
    Handle = other.Handle;
    // An explicit parent that is the symbol itself means "no parent" to GetParent(). The copy must
    // point at itself to keep that meaning; the source's address would make the source its parent.
    ExplicitParent = other.ExplicitParent == &other ? this : other.ExplicitParent;
    ParentPtr = other.ParentPtr;
    ValueData = other.ValueData;
    TextValue = other.TextValue;
    TextKnown = other.TextKnown;
    UserData = other.UserData;
    Name = other.Name;
    Expression = other.Expression;
    // Copy the source's children first: `other` may be one of our own.
    std::map<I32, std::unique_ptr<CSymbol>> children;
    for (const auto &[index, child] : other.Children) {
        auto copy = std::make_unique<CSymbol>(*child);
        // The copied child still names the source as its parent. Without this line it would dangle
        // once the source is gone, and GetChild() would throw it away as foreign.
        copy->ParentPtr = this;
        children[index] = std::move(copy);
    }
    // Frees the old children, and with them possibly `other`, so nothing may read `other` from
    // here on.
    Children = std::move(children);
}

// Decides kind, size and child count. Without a handle only the type text and TypeDecl are
// available; with one, the DWARF tag of the data type chooses the case. A tag not listed leaves
// Kind at its former value.
void CSymbol::Classify()
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    if (!Handle) {
        Kind = static_cast<U32>(Util::GetBaseTypeCode(TypeText));
        // A pointer to a type the base type rules do not know is a pointer still.
        if (Kind == 0 && TypeDecl.IsPointer())
            Kind = SYM_KIND_POINTER;
        if (Kind == SYM_KIND_POINTER || Kind == SYM_KIND_REFERENCE)
            ChildCount = 1;
        // Only a missing size is filled in; a size the caller supplied wins.
        if (ByteSize == 0)
            ByteSize = static_cast<U32>(Util::GetBaseTypeSize(static_cast<int>(Kind)));
        return;
    }
    const ELF_SYM_HANDLE t = db.GetSymDataType(Handle, 1);
    const int limit = SymbolMemberLimit();
    switch (db.GetSymType(t)) {
    case DW_TAG_array_type:
        ArrayInfo = db.GetSymArrayInfo(t);
        // Only the count is capped. Dimensions and element size stay whole, so element names and
        // offsets are still right.
        ArrayInfo.elemCount = std::min(ArrayInfo.elemCount, limit);
        ByteSize = 4;
        Kind = SYM_KIND_ARRAY;
        ChildCount = ArrayInfo.elemCount;
        break;
    case DW_TAG_class_type:
        ClassifyAggregate(t, SYM_KIND_CLASS);
        break;
    case DW_TAG_structure_type:
        ClassifyAggregate(t, SYM_KIND_STRUCT);
        break;
    case DW_TAG_union_type:
        ClassifyAggregate(t, SYM_KIND_UNION);
        // ClassifyAggregate() sets the base class fields for each aggregate; clearing them keeps
        // GetChild() from accepting indexes past the union's members.
        BaseClassCount = 0;
        BaseClassNames.clear();
        break;
    case DW_TAG_enumeration_type:
        ClassifyEnum(t);
        break;
    case DW_TAG_pointer_type:
        Kind = SYM_KIND_POINTER;
        ByteSize = 4;
        // Code has no value to show below its pointer (read as data it gives
        // the instruction words); gdb does not expand one either.
        FuncPointer = db.IsSymFuncPointer(t);
        ChildCount = FuncPointer ? 0 : 1;
        break;
    case DW_TAG_reference_type:
        Kind = SYM_KIND_REFERENCE;
        ByteSize = 4;
        ChildCount = 1;
        break;
    case DW_TAG_base_type:
        Kind = static_cast<U32>(Util::GetBaseTypeCode(db.GetSymName(t)));
        // Whether plain char has a sign is the target's choice (ARM and
        // RISC-V: none); the type's DWARF encoding says which, its name does not.
        if (Kind == BASE_TYPE_CHAR && !db.IsSymSigned(t))
            Kind = BASE_TYPE_UCHAR;
        if (Kind == SYM_KIND_POINTER || Kind == SYM_KIND_REFERENCE)
            ChildCount = 1;
        if (ByteSize == 0)
            ByteSize = static_cast<U32>(Util::GetBaseTypeSize(static_cast<int>(Kind)));
        break;
    case DW_TAG_subprogram:
        // The size of a function is that of its code range, taken from the symbol's own handle and
        // not from the type.
        ByteSize = db.GetSymAddrRangeSize(Handle);
        Kind = SYM_KIND_FUNCTION;
        ChildCount = 0;
        break;
    default:
        break;
    }
}

// Takes the size from the type and so replaces the one passed to the constructor. Base classes are
// counted apart from members, because GetChild() numbers them after the last counted member.
void CSymbol::ClassifyAggregate(ELF_SYM_HANDLE type, U32 kind)
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    ByteSize = db.GetSymSize(type);
    Kind = kind;
    ChildCount = std::min(db.GetSymMemberCount(type), SymbolMemberLimit());
    BaseClassCount = db.GetSymInheritanceCount(type);
    BaseClassNames = db.GetSymBaseClassNames(type);
}

void CSymbol::ClassifyEnum(ELF_SYM_HANDLE type)
{
    Kind = SYM_KIND_ENUM;
    // Sizes from 1 to 8 are kept; zero or anything larger falls back to 4.
    if (ByteSize == 0 || ByteSize > 8)
        ByteSize = 4;
    CExprSymbolDb &db = CExprSymbolDb::Get();
    const int n = std::min(db.GetSymMemberCount(type), SymbolMemberLimit());
    for (int i = 0; i < n; ++i) {
        const ELF_SYM_HANDLE e = db.GetSymMember(type, i);
        const QString name = db.GetSymName(e);
        // Little-endian bytes of the enumerator, at most the low four.
        const QByteArray data = db.GetSymConstValue(e);
        U32 value = 0;
        // Runs from the highest byte down, so bytes 05 01 give 0x01, then 0x0105, which is 261.
        // Four bytes FF become key -1 after the cast. An enumerator without data gets 0.
        for (int b = std::min<int>(data.size(), 4) - 1; b >= 0; --b)
            value = (value << 8) | static_cast<U8>(data[b]);
        if (!name.isEmpty())
            EnumNames.insert(static_cast<I32>(value), name);
    }
}

// --- Parents and classification ---------------------------------------------

const CSymbol *CSymbol::GetParent(bool followRoot) const
{
    if (ExpressionRoot && !followRoot)
        return nullptr;
    if (ExplicitParent)
        return ExplicitParent == this ? nullptr : ExplicitParent;
    return ParentPtr;
}

void CSymbol::SetParent(const CSymbol &parent)
{
    ParentPtr = nullptr;
    // Only the address is kept, so the parent must outlive this link. An unnamed parent, such as
    // Empty(), leaves the symbol with no parent at all.
    ExplicitParent = parent.IsNamed() ? &parent : nullptr;
    // The old text was built from the former parents; cleared, it is rebuilt by CalcID() on the
    // next line.
    Expression.clear();
    Id = CalcID();
}

const CSymbol &CSymbol::GetRoot() const
{
    const CSymbol *s = this;
    // The bound ends the walk even if the links form a loop.
    for (int depth = 0; depth < SYMBOL_MAX_PARENT_DEPTH; ++depth) {
        const CSymbol *p = s->GetParent();
        if (!p)
            break;
        s = p;
    }
    return *s;
}

bool CSymbol::IsTopLevel() const
{
    return IsNamed() && !HasParent() && !CExprSymbolDb::Get().IsFuncSym(Handle);
}

bool CSymbol::IsLocal() const
{
    const CSymbol &root = GetRoot();
    // The decision rests on the root: a member or element is local if the variable it hangs from
    // is.
    return root.Name == QLatin1String("this") || CExprSymbolDb::Get().IsLocalSym(root.Handle);
}

bool CSymbol::IsPointer() const
{
    // The second test looks at the tag of the symbol's own entry, for a handle that is itself a
    // pointer type.
    return Kind == SYM_KIND_POINTER || (Handle && CExprSymbolDb::Get().GetSymType(Handle) == DW_TAG_pointer_type);
}

bool CSymbol::IsReference() const
{
    return Kind == SYM_KIND_REFERENCE || (Handle && CExprSymbolDb::Get().GetSymType(Handle) == DW_TAG_reference_type);
}

bool CSymbol::IsNullPointer() const
{
    if (!IsPointer())
        return false;
    bool ok = false;
    const I64 v = GetValueI64(&ok);
    // A pointer whose value cannot be read counts as null, so callers do not follow it. Only the
    // low 32 bits are compared: 0x100000000 is null too.
    return !ok || static_cast<U32>(v) == 0;
}

bool CSymbol::HasPointerAncestor() const
{
    if (ExpressionRoot)
        return false;
    const CSymbol *p = GetParent();
    for (int depth = 0; p && depth < SYMBOL_MAX_PARENT_DEPTH; ++depth) {
        // Tested before ExpressionRoot, so a root that is itself a pointer still counts as an
        // ancestor.
        if (p->IsPointer())
            return true;
        if (p->ExpressionRoot)
            return false;
        p = p->GetParent();
    }
    return false;
}

// The flag works downwards: one blocked ancestor blocks everything below it.
bool CSymbol::IsExpansionBlocked() const
{
    const CSymbol *s = this;
    for (int depth = 0; s && depth < SYMBOL_MAX_PARENT_DEPTH; ++depth) {
        if (s->ExpansionBlocked)
            return true;
        s = s->GetParent();
    }
    return false;
}

bool CSymbol::IsTextValueShown() const
{
    const int code = TypeDecl.Code;
    const QStringList &decls = TypeDecl.Declarators;
    const bool single = TypeDecl.IsPointer() || (TypeDecl.IsArray() && decls.size() == 1);
    const bool plain = decls.isEmpty() && code != -1;
    int pref = -1;
    // A char pointer or an array with one declarator follows PREF_SHOW_CHAR_PTR_TEXT, a plain char
    // PREF_SHOW_CHAR_TEXT. Other shapes keep -1 and show no text; short and int are chosen the
    // same way.
    if (code == BASE_TYPE_CHAR || code == BASE_TYPE_UCHAR)
        pref = single ? PREF_SHOW_CHAR_PTR_TEXT : plain ? PREF_SHOW_CHAR_TEXT : -1;
    else if (code == BASE_TYPE_SHORT || code == BASE_TYPE_USHORT)
        pref = single ? PREF_SHOW_SHORT_PTR_TEXT : plain ? PREF_SHOW_SHORT_TEXT : -1;
    else if (code == BASE_TYPE_INT || code == BASE_TYPE_UINT)
        pref = single ? PREF_SHOW_INT_PTR_TEXT : plain ? PREF_SHOW_INT_TEXT : -1;
    if (pref < 0)
        return false;
    const I32 *v = SysVars[pref].Value;
    return v && *v != 0;
}

void CSymbol::Anchor()
{
    // Called for its side effect: it caches the text while the parents can still be walked. The
    // location is likewise resolved before the links are cut, so the order of these steps matters.
    GetExpression();
    Location = GetLocation();
    FixedLocation = true;
    ExplicitParent = nullptr;
    ParentPtr = nullptr;
}

// --- Names and identity ---------------------------------------------------------

QString CSymbol::GetName() const
{
    if (!Name.isEmpty())
        return Name;
    // Unnamed members are told apart by counting the unnamed siblings before them: at index 2,
    // after a named child 0 and an unnamed child 1, the result is <<anonymous>_1>.
    int n = 0;
    const CSymbol *p = ExpressionRoot ? nullptr : GetParent();
    if (p) {
        const int limit = SymbolMemberLimit();
        for (I32 i = 0; i < Index; ++i) {
            auto it = p->Children.find(i);
            if (it == p->Children.end() || it->second->Name.isEmpty())
                ++n;
            else if (i > limit)
                break;
        }
    }
    return QStringLiteral("<<anonymous>_%1>").arg(n);
}

void CSymbol::SetName(const QString &text)
{
    Name = text;
    Expression.clear();
    Id = CalcID();
}

// Splits a flat index into one subscript per dimension, last dimension fastest. For dimensions 2
// and 3, index 5 gives 5 / 3 % 2 = 1 and 5 / 1 % 3 = 2, so "[1][2]".
QString CSymbol::GetElementName(I32 flatIndex) const
{
    const int k = std::min(ArrayInfo.dimCount, ELF_MAX_ARRAY_DIMS);
    if (k <= 0)
        return QString();
    QString out;
    for (int i = 0; i < k; ++i) {
        I64 p = 1;
        // Dimensions of zero or less count as 1, which keeps the division and the remainder below
        // from dividing by zero.
        for (int j = i + 1; j < k; ++j)
            p *= ArrayInfo.dims[j] > 0 ? ArrayInfo.dims[j] : 1;
        const I64 size = ArrayInfo.dims[i] > 0 ? ArrayInfo.dims[i] : 1;
        out += QStringLiteral("[%1]").arg((flatIndex / p) % size);
    }
    return out;
}

QString CSymbol::GetExpression() const
{
    // Empty means "not built yet". The field is mutable so that const callers can fill it.
    if (Expression.isEmpty())
        Expression = BuildExpression(0);
    return Expression;
}

QString CSymbol::BuildExpression(int depth) const
{
    const QString own = GetName();
    const CSymbol *p = ExpressionRoot ? nullptr : GetParent();
    // The base class group is only a node in the tree, so an inherited member x of obj reads
    // obj.x.
    if (p && p->Name == QLatin1String("<inherited members>") && !p->ExpressionRoot)
        p = p->GetParent();
    // Stops the recursion on very deep or looping parent chains; the text then begins at this
    // symbol's own name.
    if (depth > 20)
        return own;
    if (!p)
        return Handle ? CExpression::GetScopedName(own, Handle) : own;
    const CSymbol *g = p->ExpressionRoot ? nullptr : p->GetParent();
    // A parent whose text is fixed already (an evaluator result) keeps it.
    const auto text = [depth](const CSymbol *s) {
        // Builds the parent's text without storing it there.
        return s->Expression.isEmpty() ? s->BuildExpression(depth + 1) : s->Expression;
    };
    // Leaves out the dereferenced object between pointer and member: x below [0] below p becomes
    // p->x. A name with a bracket is left to the subscript case below.
    if (g && g->IsPointer() && !own.contains(QLatin1Char('[')) && p->Name.startsWith(QLatin1Char('[')))
        return text(g) + QStringLiteral("->") + own;
    if (g && g->IsReference() && p->Name.startsWith(QLatin1Char('[')))
        return text(g) + QStringLiteral(".") + own;
    // Subscripts are joined without a separator: arr and [1] give arr[1].
    if ((p->IsPointer() || p->IsReference() || p->IsArray()) && own.contains(QLatin1Char('[')))
        return text(p) + own;
    if (p->IsPointer())
        return text(p) + QStringLiteral("->") + own;
    return text(p) + QStringLiteral(".") + own;
}

// Mixes address and expression text, so two symbols at one address, such as a structure and its
// first member, normally differ. The arithmetic is unsigned and may wrap: an address and hash
// summing to 16 give 16 * 31 + 23 = 519. Calling it also fills the expression cache.
I32 CSymbol::CalcID() const
{
    const I64 a = GetAddress();
    const U32 h = Util::Hash32(GetExpression());
    return static_cast<I32>((static_cast<U32>(a) + h) * 31u + 23u);
}

QString CSymbol::GetScopeText() const
{
    return CExprSymbolDb::Get().GetSymScopeName(Handle);
}

// The first match wins, so the order is the rule: the inherited group has a parent too and must be
// tested before 'm', and a constant member shows 'm', not 'c'.
QChar CSymbol::GetIconLetter() const
{
    if (Name.isEmpty() || TypeText.isEmpty())
        return QChar(0);
    if (Name == QLatin1String("<inherited members>"))
        return QLatin1Char('i');
    if (CExprSymbolDb::Get().IsFuncSym(Handle))
        return QLatin1Char('f');
    if (HasParent())
        return QLatin1Char('m');
    if (Location.kind == SYM_LOC_CONST || !ConstText.isEmpty())
        return QLatin1Char('c');
    if (IsTopLevel())
        return IsLocal() ? QLatin1Char('l') : QLatin1Char('g');
    return QChar(0);
}
