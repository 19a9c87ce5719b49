// C type descriptor: declaration parsing and sizes.
#include "TypeDecl.h"

#include "ExpressionOperator.h"
#include "ExpressionParser.h"

#include "foundation/BaseTypes.h"
#include "foundation/Parse.h"

#include <QHash>
#include <QSet>

#include <limits>

namespace {

constexpr I64 kMaxSize = std::numeric_limits<I32>::max();
constexpr int kNoMatch = std::numeric_limits<int>::min();

QString DerefMark()
{
    return CExpressionOperator::FromKind(OP_DEREF).Text;
}

QString IndexText()
{
    return CExpressionOperator::FromKind(OP_INDEX).Text;
}

// Words a plain C base type may be spelled with (and the short forms the
// normaliser produces). Only identifiers made of these get a base type code,
// so "struct point" is no int and "my_int" no int: such types take their
// code and size from the debug information.
bool IsBaseTypeWord(const QString &word)
{
    static const QSet<QString> kWords = {
        QStringLiteral("signed"), QStringLiteral("unsigned"), QStringLiteral("char"),
        QStringLiteral("short"), QStringLiteral("int"), QStringLiteral("long"),
        QStringLiteral("float"), QStringLiteral("double"), QStringLiteral("bool"),
        QStringLiteral("_Bool"), QStringLiteral("void"), QStringLiteral("uchar"),
        QStringLiteral("ushort"), QStringLiteral("uint"), QStringLiteral("ulong"),
    };
    return kWords.contains(word);
}

I32 ClampSize(I64 size)
{
    return static_cast<I32>(size > kMaxSize ? kMaxSize : size);
}

} // namespace

CTypeDecl::CTypeDecl(const QString &declaration)
{
    // The fields are a function of the text alone, and a program's symbols
    // share few type texts (ten thousand globals of a dozen types): the
    // parses are kept per thread, a bounded number of them.
    constexpr qsizetype kMaxCached = 4096;
    thread_local QHash<QString, CTypeDecl> parsed;
    const auto it = parsed.constFind(declaration);
    if (it != parsed.constEnd()) {
        *this = *it;
        return;
    }
    Parse(declaration);
    if (parsed.size() >= kMaxCached)
        parsed.clear();
    parsed.insert(declaration, *this);
}

CTypeDecl::CTypeDecl(int baseTypeCode)
    : ByteSize(static_cast<U32>(Util::GetBaseTypeSize(baseTypeCode))), Code(baseTypeCode),
      Name(QString::fromLatin1(Util::GetBaseTypeMetaName(baseTypeCode))), Identifier(Name)
{
}

int CTypeDecl::Parse(const QString &declaration)
{
    Name = declaration;
    Name.replace(QLatin1Char('*'), DerefMark());
    QStringList tokens;
    QString ignored;
    // A character that begins no token ends the list: the declaration's
    // fields come from the text before it (a debug type text such as a
    // function pointer's parameter list is no expression).
    (void)CExpressionParser::Tokenize(Name, tokens, ignored);
    ParseModifiers(tokens, Modifiers);
    ParseIdentifier(tokens, Identifier);
    ParseDeclarators(tokens, Declarators);
    int found = kNoMatch;
    ParseBaseType(tokens, found);
    if (found != kNoMatch)
        Code = found;
    else
        ParseEnumType(tokens, Code);
    ArrayCount = 0;
    if (Name.contains(QLatin1Char('[')))
        ParseArraySize(Name, ArrayCount);
    ByteSize = static_cast<U32>(CalcSize());
    return 0;
}

bool CTypeDecl::IsPointer() const
{
    return !Declarators.isEmpty() && Declarators.last() == DerefMark();
}

bool CTypeDecl::IsArray() const
{
    return !Declarators.isEmpty() && Declarators.last() == IndexText();
}

bool CTypeDecl::IsSigned() const
{
    if (IsPointer())
        return false;
    if (Code == BASE_TYPE_ENUM)
        return true;
    if (!Declarators.isEmpty())
        return false;
    switch (Code) {
    case BASE_TYPE_UNDETERMINED: case BASE_TYPE_NONE: case BASE_TYPE_UINT: case BASE_TYPE_ULONGLONG:
    case BASE_TYPE_POINTER: case BASE_TYPE_ULONG: case BASE_TYPE_USHORT: case BASE_TYPE_UCHAR:
        return false;
    default:
        return true;
    }
}

bool CTypeDecl::IsInteger() const
{
    if (IsPointer() || Code == BASE_TYPE_ENUM)
        return true;
    if (!Declarators.isEmpty())
        return false;
    return (Code >= BASE_TYPE_BOOL && Code <= BASE_TYPE_ULONGLONG)
           || (Code >= BASE_TYPE_POINTER && Code <= BASE_TYPE_UCHAR);
}

int CTypeDecl::CalcSize() const
{
    if (Name.isEmpty())
        return 0;
    if (IsPointer() || Code == BASE_TYPE_ENUM)
        return 4;
    if (IsArray()) {
        const I64 size = static_cast<I64>(GetElementSize()) * ArrayCount;
        return size == 0 ? 4 : ClampSize(size);
    }
    return GetTypeSize(Code);
}

int CTypeDecl::GetBaseSize() const
{
    // The identifier has no declarators, so this never recurses further.
    return static_cast<int>(CTypeDecl(Identifier).ByteSize);
}

// The declarators before the trailing array dimensions decide the element:
// an array of pointers has 4-byte elements whatever they point to.
int CTypeDecl::GetElementSize() const
{
    qsizetype n = Declarators.size();
    while (n > 0 && Declarators.at(n - 1) == IndexText())
        --n;
    if (n > 0 && Declarators.at(n - 1) == DerefMark())
        return 4;
    return GetBaseSize();
}

int CTypeDecl::GetTargetSize() const
{
    if (IsArray())
        return GetElementSize();
    if (!IsPointer())
        return 0;
    const qsizetype n = Declarators.size() - 1;
    if (n == 0)
        return GetBaseSize();
    if (Declarators.at(n - 1) == DerefMark())
        return 4;
    // A pointer to an array: the whole array.
    return ClampSize(static_cast<I64>(GetBaseSize()) * (ArrayCount > 0 ? ArrayCount : 1));
}

void CTypeDecl::RemoveAggregateKeywords()
{
    QString keyword;
    QString rest;
    SplitAggregateKeywords(Identifier, keyword, rest);
    if (!keyword.isEmpty())
        Identifier = rest;
}

bool CTypeDecl::IsModifier(const QString &word)
{
    static const QSet<QString> kWords = {
        QStringLiteral("const"), QStringLiteral("restrict"), QStringLiteral("volatile"),
        QStringLiteral("static"), QStringLiteral("register"), QStringLiteral("extern"),
        QStringLiteral("typedef"), QStringLiteral("auto"),
    };
    return kWords.contains(word);
}

bool CTypeDecl::IsAggregateKeyword(const QString &word)
{
    static const QSet<QString> kWords = {
        QStringLiteral("struct"), QStringLiteral("union"), QStringLiteral("class"), QStringLiteral("enum"),
    };
    return kWords.contains(word);
}

int CTypeDecl::GetTypeSize(int baseTypeCode)
{
    // The descriptor sizes scalars and untyped pointers only; reference and
    // union codes are kinds, not sizes, here.
    if (baseTypeCode == BASE_TYPE_REFERENCE || baseTypeCode == BASE_TYPE_UNION)
        return 0;
    return Util::GetBaseTypeSize(baseTypeCode);
}

int CTypeDecl::ParseModifiers(const QStringList &tokens, QStringList &modifiers)
{
    modifiers.clear();
    for (const QString &t : tokens) {
        if (!IsModifier(t))
            break;
        modifiers.append(t);
    }
    return 0;
}

int CTypeDecl::ParseIdentifier(const QStringList &tokens, QString &identifier)
{
    identifier.clear();
    for (const QString &t : tokens) {
        const bool nameWord = Util::IsSymbolPath(t) && !IsModifier(t);
        if (!nameWord) {
            if (!identifier.isEmpty())
                break;
            continue;
        }
        if (!identifier.isEmpty())
            identifier += QLatin1Char(' ');
        identifier += t;
    }
    return 0;
}

int CTypeDecl::ParseDeclarators(const QStringList &tokens, QStringList &declarators)
{
    declarators.clear();
    const QString mark = DerefMark();
    for (qsizetype i = tokens.size() - 1; i >= 0; --i) {
        // "[]" of an open dimension arrives as one token, "[4]" as "[", "4", "]".
        if (tokens.at(i) == QLatin1String("[") || tokens.at(i) == IndexText())
            declarators.prepend(IndexText());
        else if (tokens.at(i) == mark)
            declarators.prepend(mark);
    }
    return 0;
}

int CTypeDecl::ParseBaseType(const QStringList &tokens, int &code)
{
    QString identifier;
    ParseIdentifier(tokens, identifier);
    if (identifier.isEmpty())
        return 0;
    for (const QString &word : identifier.split(QLatin1Char(' '))) {
        if (!IsBaseTypeWord(word))
            return 0;
    }
    // The foundation's rules: normalised spelling, longest suffix first, every
    // unsigned long long form before long long.
    const int found = Util::GetBaseTypeCode(identifier);
    if (found != BASE_TYPE_NONE && found != BASE_TYPE_POINTER)
        code = found;
    return 0;
}

int CTypeDecl::ParseEnumType(const QStringList &tokens, int &code)
{
    QString identifier;
    ParseIdentifier(tokens, identifier);
    // The keyword itself, not any name that begins with its letters
    // ("enumeration_t" is a typedef of unknown kind).
    if (identifier.section(QLatin1Char(' '), 0, 0) == QLatin1String("enum"))
        code = BASE_TYPE_ENUM;
    return 0;
}

int CTypeDecl::ParseArraySize(const QString &name, int &arrayCount)
{
    I64 product = 0;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = name.indexOf(QLatin1Char('['), pos);
        if (open < 0)
            break;
        const qsizetype close = name.indexOf(QLatin1Char(']'), open);
        if (close < 0)
            break;
        bool ok = false;
        const uint n = name.mid(open + 1, close - open - 1).trimmed().toUInt(&ok, 10);
        if (!ok)
            break;
        // A zero product counts as no dimension yet; the product saturates so
        // that an absurd declaration cannot overflow.
        product = product == 0 ? static_cast<I64>(n) : std::min<I64>(product * n, kMaxSize);
        pos = close;
    }
    arrayCount = ClampSize(product);
    return 0;
}

int CTypeDecl::SplitAggregateKeywords(const QString &identifier, QString &keyword, QString &rest)
{
    keyword.clear();
    rest = identifier;
    const qsizetype blank = identifier.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return 0;
    const QString first = identifier.left(blank).trimmed();
    if (IsAggregateKeyword(first)) {
        keyword = first;
        rest = identifier.mid(blank + 1).trimmed();
    }
    return 0;
}
