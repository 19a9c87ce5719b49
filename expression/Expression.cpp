// CExpression: tree building, node and leaf evaluation, name lookup.
#include "Expression.h"

#include "foundation/BaseTypes.h"
#include "foundation/FileHelpers.h"
#include "foundation/GuiThread.h"
#include "foundation/Parse.h"

#include <cstring>

namespace {

QString DefaultErrorText(I32 code)
{
    switch (code) {
    case EXPR_EVAL_SYNTAX: return QStringLiteral("syntax error");
    case EXPR_EVAL_FAILED: return QStringLiteral("evaluation error");
    case EXPR_EVAL_READOUT: return QStringLiteral("data readout error");
    case EXPR_EVAL_BUFFER_SIZE: return QStringLiteral("invalid data buffer size");
    default: return QStringLiteral("unknown error");
    }
}

} // namespace

CExpression::CExpression(const QString &text) : SourceText(text)
{
    // "(T)x" casts when the program knows T as a type and not as a variable.
    const auto isTypeName = [](const QString &word) {
        CExprSymbolDb &db = CExprSymbolDb::Get();
        return !db.FindSymsByName(word, EXPR_LOOKUP_TYPES).isEmpty()
               && db.FindSymsByName(word, EXPR_LOOKUP_NAMED | EXPR_LOOKUP_LOCALS | EXPR_LOOKUP_ELF).isEmpty();
    };
    // The text is parsed here once; the tree follows at the first Evaluate and is reused by later
    // ones. A parse failure shows in ErrorCode and ErrorText right after construction.
    ErrorCode = CExpressionParser::Parse(text, Tokens, Postfix, ErrorText, isTypeName);
    IsCpp = CExprSymbolDb::Get().IsCppProgram();
}

void CExpression::SetError(I32 code)
{
    ErrorCode = code;
    // A more specific text from the parser or an operator stays; the default fills in only when
    // there is none.
    if (ErrorText.isEmpty())
        ErrorText = DefaultErrorText(code);
}

I32 CExpression::Evaluate(const CSrcLoc &scope)
{
    // The operand slots and the symbols' caches are unguarded.
    Q_ASSERT(IsGuiThread());
    Scope = scope;
    if (!Tree && CExpressionParser::BuildTree(Postfix, Tree) != EXPR_PARSE_OK) {
        SetError(EXPR_EVAL_SYNTAX);
        return EXPR_EVAL_SYNTAX;
    }
    if (!Tree) {
        SetError(EXPR_EVAL_SYNTAX);
        return EXPR_EVAL_SYNTAX;
    }
    ReadRanges.clear();
    if (const I32 r = EvaluateNode(Tree.get())) {
        SetError(r);
        return r;
    }
    // A reference, so the location and the bytes read below land in the root node, where GetResult
    // finds them.
    CSymbol &v = Tree->Value;
    if (!v.IsNamed())
        return EXPR_EVAL_UNKNOWN;
    const U32 n = v.GetSize();
    if (n == 0)
        return EXPR_EVAL_UNKNOWN;
    if (v.Location.kind == SYM_LOC_NONE && CExprSymbolDb::Get().IsLocalSym(v.Handle))
        v.Location = v.GetLocation();
    const I32 kind = v.Location.kind;
    if (kind != SYM_LOC_NONE && kind != SYM_LOC_CONST) {
        // Constants and symbols without a location skip the read. Outside the two memory kinds the
        // address comes from GetAddress; a negative one adds no range, but ReadValue still runs.
        const I64 address =
            kind == SYM_LOC_MEM || kind == SYM_LOC_MEM_OFF ? static_cast<I64>(v.Location.address) : v.GetAddress();
        if (address >= 0)
            ReadRanges.append(CAddrRange(static_cast<U32>(address), n));
        I32 r = v.ReadValue(address, static_cast<I32>(n), DataSnapshot);
        // These two codes belong to the symbol's own numbering and are turned into this class's
        // readout error; other nonzero codes pass through unchanged.
        if (r == SYM_READ_BAD_COUNT || r == SYM_READ_BAD_LOCATION)
            r = EXPR_EVAL_READOUT;
        if (r != 0) {
            SetError(r);
            return r;
        }
    }
    ErrorText.clear();
    return static_cast<I32>(v.GetValueData().size());
}

CSymbol CExpression::EvaluateText(const QString &text, const CSrcLoc &scope)
{
    CExpression e(text);
    e.Evaluate(scope);
    return e.GetResult();
}

CSymbol CExpression::EvaluateText(const QString &text, const CSrcLoc &scope, QString *errorText)
{
    CExpression e(text);
    e.Evaluate(scope);
    if (errorText)
        *errorText = e.GetErrorText();
    return e.GetResult();
}

void CExpression::InstallSrcLocService()
{
    // The current set is read, one entry replaced and the set written back, so the other services
    // stay installed. An expression that yields no symbol handle, such as a plain number, gives a
    // default CSrcLoc.
    SrcLocServices s = GetSrcLocServices();
    s.ExpressionLoc = [](const QString &text) {
        const ELF_SYM_HANDLE h = EvaluateText(text, CSrcLoc()).Handle;
        return h ? CExprSymbolDb::Get().GetSymSrcLoc(h) : CSrcLoc();
    };
    SetSrcLocServices(s);
}

const CSymbol &CExpression::GetResult() const
{
    return Tree ? Tree->Value : CSymbol::Empty();
}

QString CExpression::GetDataType() const
{
    const CSymbol &r = GetResult();
    return r.IsNamed() ? r.GetTypeText() : QString();
}

I32 CExpression::EvaluateNode(CExpressionNode *node)
{
    if (!node)
        return EXPR_EVAL_UNKNOWN;
    // Children come first, left before right, and the first error ends the walk. Nothing is
    // short-circuited: in "p && p->x" the right side is evaluated even when p is 0.
    if (node->Left)
        if (const I32 r = EvaluateNode(node->Left.get()))
            return r;
    if (node->Right)
        if (const I32 r = EvaluateNode(node->Right.get()))
            return r;
    return node->Left || node->Right ? EvaluateOperator(node) : EvaluateLeaf(node);
}

I32 CExpression::EvaluateOperator(CExpressionNode *node)
{
    CExpressionOperator op = CExpressionOperator::FromText(node->Text);
    op.DataSnapshot = DataSnapshot;
    // The slots are process-wide, so they are loaded only now, after both children are done;
    // evaluating a child would overwrite them. Emptying the result slot keeps a previous
    // operator's value from showing through.
    CSymbol &left = CExpressionOperator::LeftOperand();
    CSymbol &right = CExpressionOperator::RightOperand();
    left = node->Left ? node->Left->Value : CSymbol();
    right = node->Right ? node->Right->Value : CSymbol();
    CExpressionOperator::Result() = CSymbol();
    const I32 c = op.Evaluate();
    ReadRanges.append(op.ReadRanges);
    if (c == OP_RESULT_OK) {
        node->Value = CExpressionOperator::Result();
        // The result may link into the operand slots, which the next
        // operator reloads: fix its location and text now.
        if (node->Value.IsNamed())
            node->Value.Anchor();
        return 0;
    }
    node->Value = CSymbol();
    // The operator's own text is kept, while its code is mapped: a bad type, value or location to
    // EXPR_EVAL_FAILED, a failed read to EXPR_EVAL_READOUT and plain OP_RESULT_FAILED to
    // EXPR_EVAL_UNKNOWN.
    ErrorText = op.GetErrorText(c);
    if (c == OP_RESULT_BAD_TYPE || c == OP_RESULT_BAD_VALUE || c == OP_RESULT_BAD_LOCATION)
        return EXPR_EVAL_FAILED;
    if (c == OP_RESULT_READ_FAILED)
        return EXPR_EVAL_READOUT;
    return EXPR_EVAL_UNKNOWN;
}

I32 CExpression::EvaluateLeaf(CExpressionNode *node)
{
    const QString &x = node->Text;
    if (x.isEmpty())
        return EXPR_EVAL_FAILED;
    CSymbol value;
    // An unknown word is no error here: it becomes a symbol that carries only its text. In
    // "p->count" the leaf "count" may mean nothing alone, and failing on it would stop the walk
    // before the "->" operator runs.
    if (EvaluateNumber(x, value) == 0 || EvaluateName(x, value) == 0)
        node->Value = value;
    else
        node->Value = CSymbol(0, x, QString(), ELF_SYM_LOC {}, 0, false, 0, nullptr);
    return 0;
}

I32 CExpression::EvaluateNumber(const QString &x, CSymbol &out)
{
    QByteArray bytes;
    QString type;
    // With "u" as the suffix of "10u", only "10" is parsed, but the symbol built below keeps the
    // full text "10u".
    const QString suffix = CExpressionParser::IntegerSuffix(x);
    if (!suffix.isEmpty()) {
        // The suffix gives the type (the operators read it from the text).
        bytes = Util::ParseValue(x.chopped(suffix.size()), BASE_TYPE_ULONGLONG, 0);
        type = QStringLiteral("unsigned long long");
    } else if (Util::IsIntNumber(x)) {
        if (!Util::IsNumber(x))
            return EXPR_EVAL_FAILED;
        const bool negative = x.startsWith(QLatin1Char('-'));
        bytes = Util::ParseValue(x, negative ? BASE_TYPE_LONGLONG : BASE_TYPE_ULONGLONG, 0);
        type = negative ? QStringLiteral("long long") : QStringLiteral("unsigned long long");
    } else if (Util::IsFloatNumber(x)) {
        bytes = Util::ParseValue(x, BASE_TYPE_DOUBLE, 0);
        type = QStringLiteral("double");
    } else {
        return EXPR_EVAL_FAILED;
    }
    if (bytes.isEmpty())
        return EXPR_EVAL_FAILED;
    ELF_SYM_LOC loc {};
    loc.kind = SYM_LOC_CONST;
    // The copy takes eight bytes, so a shorter result is not copied and loc.value stays 0.
    if (bytes.size() >= 8)
        std::memcpy(&loc.value, bytes.constData(), 8);
    out = CSymbol(0, x, type, loc, 8, false, 0, nullptr);
    out.SetValueData(bytes.left(8));
    return 0;
}

I32 CExpression::EvaluateName(const QString &x, CSymbol &out)
{
    // Locals win over globals and ELF symbols, and these over types; within a group the first
    // candidate in SortCandidates' order for Scope is taken.
    if (EvaluateLocalName(x, out) == 0)
        return 0;
    const QSymList found =
        SortCandidates(CExprSymbolDb::Get().FindSymsByName(x, EXPR_LOOKUP_NAMED | EXPR_LOOKUP_ELF), Scope);
    if (!found.isEmpty()) {
        out = CSymbol(found.first(), -1, 0);
        return 0;
    }
    return EvaluateTypeName(x, out);
}

I32 CExpression::EvaluateLocalName(const QString &x, CSymbol &out)
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    const QSymList found = SortCandidates(db.FindSymsByName(x, EXPR_LOOKUP_LOCALS), Scope);
    bool have = false;
    if (!found.isEmpty()) {
        out = CSymbol(found.first(), -1, 0);
        have = true;
    } else if (IsCpp && !InThisRetry && x != QLatin1String("this")) {
        // One retry as a member of the object; "this" itself never retries.
        CExpression member(QStringLiteral("this->") + x);
        // Set before the nested run, whose own leaf for x comes through this method again and
        // would otherwise retry without end.
        member.InThisRetry = true;
        member.Evaluate(CSrcLoc());
        if (member.GetResult().IsNamed()) {
            out = member.GetResult();
            have = true;
        }
    }
    if (!have)
        return EXPR_EVAL_UNKNOWN;
    // A local without a location gives way to a global or ELF symbol of the same name, which
    // EvaluateName looks up next; with no such namesake the local stands.
    if (out.GetLocation().kind == SYM_LOC_NONE && !db.FindSymsByName(x, EXPR_LOOKUP_NAMED | EXPR_LOOKUP_ELF).isEmpty())
        return EXPR_EVAL_UNKNOWN;
    return 0;
}

I32 CExpression::EvaluateTypeName(const QString &x, CSymbol &out)
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    const QSymList found = SortCandidates(db.FindSymsByName(x, EXPR_LOOKUP_TYPES), Scope);
    if (!found.isEmpty()) {
        const ELF_SYM_HANDLE h = found.first();
        out = CSymbol(h, x, x, ELF_SYM_LOC {}, db.GetSymSize(h), db.IsSymSigned(h), 0, nullptr);
        return 0;
    }
    // Covers type texts the program has no symbol for. A bare word with neither modifiers nor
    // declarators is refused, so that an unknown identifier doesn't turn into a type.
    const CTypeDecl decl(x);
    if (!decl.GetName().isEmpty() && (!decl.GetModifiers().isEmpty() || !decl.GetDeclarators().isEmpty())) {
        out = CSymbol(0, x, x, ELF_SYM_LOC {}, 0, false, 0, nullptr);
        return 0;
    }
    return EXPR_EVAL_UNKNOWN;
}

QString CExpression::GetFileScopedName(const QString &name, const CSrcLoc &loc)
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    const QSymList found = db.FindSymsByName(name, EXPR_LOOKUP_NAMED);
    if (found.size() <= 1)
        return name;
    // The candidate nearest to loc supplies the prefix, and the file name steps in if its scope
    // has no name: with "main.c" as prefix, "count" becomes "main.c::count".
    QString prefix = db.GetSymScopeName(SortByScopeDistance(found, GetScopeAtSrcLoc(loc)).first());
    if (loc.IsValid() && prefix.isEmpty())
        prefix = GetFileName(loc.GetFilePath());
    // Without a prefix "::name" would not parse: keep the plain name.
    return prefix.isEmpty() ? name : prefix + QStringLiteral("::") + name;
}

QString CExpression::GetScopedName(const QString &name, ELF_SYM_HANDLE sym)
{
    CExprSymbolDb &db = CExprSymbolDb::Get();
    // Locals count as namesakes here, unlike in GetFileScopedName, and the prefix comes from the
    // given symbol instead of the nearest one.
    if (db.FindSymsByName(name, EXPR_LOOKUP_NAMED | EXPR_LOOKUP_LOCALS).size() <= 1)
        return name;
    const QString scope = db.GetSymScopeName(sym);
    return scope.isEmpty() ? name : scope + QStringLiteral("::") + name;
}
