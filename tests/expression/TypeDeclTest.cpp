// C type descriptor: declaration parsing, codes, sizes and declarators.
#include "expression/TypeDecl.h"

#include "expression/ExpressionOperator.h"
#include "foundation/BaseTypes.h"

#include <gtest/gtest.h>

namespace {

// Builds type descriptors from C declaration text or from a base type code and compares their
// public fields and accessor results with expected values. A table drives the parsing checks: each
// row becomes one descriptor, whose declarators go through a helper that makes the pointer mark
// readable before the comparison. The other tests look at predicates and dereferenced sizes, at
// construction from a code, which skips parsing, and at a call that changes a descriptor in place.
// Sizes are those of a target with 4-byte pointers.
struct DeclCase {
    const char *name;
    const char *text;
    // Code of the base type even when declarators follow: "char*" expects the code of char, not
    // that of a pointer. It is -1 where the text names no base type, as with "struct Foo" and
    // "void".
    int code;
    // Bytes of the whole declared object: "int[2][3]" is 2 * 3 * 4 = 24, and "char*[4]" is 4 * 4 =
    // 16. A type whose size the text does not tell has 0, but a pointer to it has 4.
    int size;
    // What is left once qualifiers and declarators are taken off. The spelling is not normalized,
    // and "struct" or "enum" stays in it.
    const char *identifier;
    // Holds leading qualifiers in source order. The trailing one in "int const" is dropped from
    // the identifier but not listed here.
    const char *modifiers;    // joined by ","
    const char *declarators;  // "*" for a pointer, "[]" for a dimension, joined by ","
    // Product of the dimensions, 0 without an array or for "[]". A zero dimension is passed over,
    // so "int[0][5]" gives 5, while one that is no number ends the count, so "int[2][x][3]" gives
    // 2. The product stops at 2147483647 instead of overflowing.
    int arrayCount;
};
const DeclCase kDeclCases[] = {
    {"pointer to char", "char*", BASE_TYPE_CHAR, 4, "char", "", "*", 0},
    {"qualified array", "const volatile unsigned char[16]", BASE_TYPE_UCHAR, 16, "unsigned char", "const,volatile", "[]", 16},
    {"two dimensions", "int[2][3]", BASE_TYPE_INT, 24, "int", "", "[],[]", 6},
    {"open array", "char[]", BASE_TYPE_CHAR, 4, "char", "", "[]", 0},
    {"long long", "long long", BASE_TYPE_LONGLONG, 8, "long long", "", "", 0},
    {"unsigned long long", "unsigned long long", BASE_TYPE_ULONGLONG, 8, "unsigned long long", "", "", 0},
    {"gcc's unsigned long long", "long long unsigned int", BASE_TYPE_ULONGLONG, 8, "long long unsigned int", "", "", 0},
    {"unsigned long", "unsigned long", BASE_TYPE_ULONG, 4, "unsigned long", "", "", 0},
    {"short unsigned int", "short unsigned int", BASE_TYPE_USHORT, 2, "short unsigned int", "", "", 0},
    {"bool", "bool", BASE_TYPE_BOOL, 1, "bool", "", "", 0},
    {"_Bool", "_Bool", BASE_TYPE_BOOL, 1, "_Bool", "", "", 0},
    {"float", "float", BASE_TYPE_FLOAT, 4, "float", "", "", 0},
    {"enumeration", "enum Color", BASE_TYPE_ENUM, 4, "enum Color", "", "", 0},
    // Only plain base-type spellings get a base code: a struct named point is
    // no int, and a typedef that begins with "enum" is no enumeration.
    {"struct point is no int", "struct point", -1, 0, "struct point", "", "", 0},
    {"typedef beginning with enum", "enumeration_t", -1, 0, "enumeration_t", "", "", 0},
    {"typedef ending in int", "my_int", -1, 0, "my_int", "", "", 0},
    {"pointer to struct", "struct Foo *", -1, 4, "struct Foo", "", "*", 0},
    {"trailing qualifier", "int const", BASE_TYPE_INT, 4, "int", "", "", 0},
    {"leading qualifier and pointer", "const struct Foo*", -1, 4, "struct Foo", "const", "*", 0},
    {"pointer then two dimensions", "int*[2][3]", BASE_TYPE_INT, 24, "int", "", "*,[],[]", 6},
    // An array of pointers has pointer-sized elements.
    {"array of pointers to char", "char*[4]", BASE_TYPE_CHAR, 16, "char", "", "*,[]", 4},
    {"dimension that is no number", "int[2][x][3]", BASE_TYPE_INT, 8, "int", "", "[],[],[]", 2},
    {"zero dimension first", "int[0][5]", BASE_TYPE_INT, 20, "int", "", "[],[]", 5},
    {"void pointer", "void*", -1, 4, "void", "", "*", 0},
    {"function pointer text stops at the comma", "int (*)(int, char)", BASE_TYPE_INT, 4, "int", "", "*", 0},
    {"absurd dimensions saturate", "char[100000][100000][100000]", BASE_TYPE_CHAR, 2147483647, "char", "", "[],[],[]", 2147483647},
    {"empty", "", -1, 0, "", "", "", 0},
};

// Swaps the internal pointer mark for "*" so that table rows and failure messages stay readable.
// Other declarators pass unchanged, and an empty list becomes an empty string.
QString Readable(const QStringList &declarators)
{
    QStringList out;
    for (const QString &d : declarators)
        out.append(d == QString(EXPR_DEREF_MARK) ? QStringLiteral("*") : d);
    return out.join(QLatin1Char(','));
}

TEST(TypeDecl, ParseDeclarations)
{
    for (const DeclCase &c : kDeclCases) {
        // The expectations below do not stop the loop, so the trace is what ties a failure to its
        // row.
        SCOPED_TRACE(c.name);
        const CTypeDecl t{QString::fromUtf8(c.text)};
        EXPECT_EQ(c.code, t.Code);
        EXPECT_EQ(U32(c.size), t.ByteSize);
        EXPECT_EQ(QString::fromUtf8(c.identifier), t.GetIdentifier());
        EXPECT_EQ(QString::fromUtf8(c.modifiers), t.GetModifiers().join(QLatin1Char(',')));
        EXPECT_EQ(QString::fromUtf8(c.declarators), Readable(t.GetDeclarators()));
        EXPECT_EQ(c.arrayCount, t.ArrayCount);
    }
}

TEST(TypeDecl, PredicatesAndTargetSizes)
{
    const CTypeDecl charPtr(QStringLiteral("char*"));
    // The name is the identifier with the declarator marks appended, and the pointer is stored as
    // the mark, not as "*".
    EXPECT_EQ(QStringLiteral("char") + EXPR_DEREF_MARK, charPtr.GetName());
    EXPECT_TRUE(charPtr.IsPointer());
    EXPECT_FALSE(charPtr.IsArray());
    // A pointer counts as an integer but not as signed, whatever it points to.
    EXPECT_FALSE(charPtr.IsSigned());
    EXPECT_TRUE(charPtr.IsInteger());
    EXPECT_EQ(1, charPtr.GetTargetSize());

    // The target size is that of one dereference: "char**" yields another pointer, hence 4. For
    // "int[2][3]" it is the element's 4 bytes, not the 12 of a row, and a plain "int" has no
    // target, hence 0.
    EXPECT_EQ(4, CTypeDecl(QStringLiteral("char**")).GetTargetSize());
    EXPECT_EQ(8, CTypeDecl(QStringLiteral("long long *")).GetTargetSize());
    EXPECT_EQ(4, CTypeDecl(QStringLiteral("int[2][3]")).GetTargetSize());
    EXPECT_EQ(0, CTypeDecl(QStringLiteral("int")).GetTargetSize());

    // An enumeration behaves as a signed integer although its text names no integer type.
    const CTypeDecl color(QStringLiteral("enum Color"));
    EXPECT_TRUE(color.IsSigned());
    EXPECT_TRUE(color.IsInteger());

    // Unlike a pointer, an array is not an integer, and the signedness of its int elements does
    // not carry over.
    const CTypeDecl array(QStringLiteral("int[4]"));
    EXPECT_TRUE(array.IsArray());
    EXPECT_FALSE(array.IsSigned());
    EXPECT_FALSE(array.IsInteger());

    EXPECT_FALSE(CTypeDecl(QStringLiteral("unsigned int")).IsSigned());
    EXPECT_FALSE(CTypeDecl(QStringLiteral("double")).IsInteger());
    EXPECT_TRUE(CTypeDecl(QStringLiteral("double")).IsSigned());
}

// The constructor from a code takes the name from a table of Qt spellings, such as "qlonglong" for
// long long. Nothing is parsed, so name and identifier are the same text and the declarator list
// stays empty.
TEST(TypeDecl, FromBaseTypeCode)
{
    struct CodeCase { int code; const char *name; U32 size; };
    const CodeCase kCodes[] = {
        {BASE_TYPE_LONGLONG, "qlonglong", 8}, {BASE_TYPE_ULONGLONG, "qulonglong", 8},
        {BASE_TYPE_POINTER, "void*", 4}, {BASE_TYPE_UCHAR, "uchar", 1}, {BASE_TYPE_DOUBLE, "double", 8},
    };
    for (const CodeCase &c : kCodes) {
        SCOPED_TRACE(c.code);
        const CTypeDecl t(c.code);
        EXPECT_EQ(QString::fromUtf8(c.name), t.GetName());
        EXPECT_EQ(t.GetName(), t.GetIdentifier());
        EXPECT_EQ(c.code, t.Code);
        EXPECT_EQ(c.size, t.ByteSize);
        EXPECT_TRUE(t.GetDeclarators().isEmpty());
    }
    // Not parsed: "void*" from the code has no pointer declarator.
    EXPECT_FALSE(CTypeDecl(BASE_TYPE_POINTER).IsPointer());
}

// Drops a leading struct, union or enum from the identifier. A keyword standing alone is kept,
// since removing it would leave no identifier.
TEST(TypeDecl, RemoveAggregateKeywords)
{
    const struct { const char *text; const char *identifier; } kCases[] = {
        {"struct Foo*", "Foo"}, {"enum Color", "Color"}, {"Foo", "Foo"}, {"struct", "struct"}, {"union U", "U"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        // Not const, because the call below changes this descriptor itself.
        CTypeDecl t{QString::fromUtf8(c.text)};
        t.RemoveAggregateKeywords();
        EXPECT_EQ(QString::fromUtf8(c.identifier), t.GetIdentifier());
        // A later descriptor of the same text is parsed afresh, not the changed one.
        const CTypeDecl again{QString::fromUtf8(c.text)};
        // Reference built through Parse instead of the constructor from text. If the change to t
        // leaked into later descriptors, again would hold "Foo" where this one holds "struct Foo".
        CTypeDecl parsed;
        parsed.Parse(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.GetIdentifier(), again.GetIdentifier());
        EXPECT_EQ(parsed.GetName(), again.GetName());
        EXPECT_EQ(parsed.GetDeclarators(), again.GetDeclarators());
        EXPECT_EQ(parsed.ByteSize, again.ByteSize);
    }
}

} // namespace
