// C type descriptor: size, base type code, qualifiers and declarators of a
// C declaration text or of a base type code.
#pragma once

#include "foundation/Types.h"

#include <QString>
#include <QStringList>

// A C data type as the evaluator and the symbol value object see it. Built
// from a declaration text (a debug symbol's type text, the type of a cast) or
// from a base type code (a computed value). A plain value that holds no
// reference to the debug information. Thread: GUI (the evaluator's), though it
// keeps no state between calls beyond its own fields.
class CTypeDecl
{
public:
    CTypeDecl() = default;
    explicit CTypeDecl(const QString &declaration);
    // Name and identifier are Qt 4's meta-type name of the code; no
    // declarators; size of the code (Util::GetBaseTypeSize).
    explicit CTypeDecl(int baseTypeCode);

    // Fills every field from the text; returns 0 (parsing does not fail: a
    // text that yields no tokens gives code -1 and size 0).
    int Parse(const QString &declaration);

    QString GetName() const { return Name; }
    QString GetIdentifier() const { return Identifier; }
    QStringList GetModifiers() const { return Modifiers; }
    QStringList GetDeclarators() const { return Declarators; }

    bool IsPointer() const;  // the last declarator is a pointer
    bool IsArray() const;    // the last declarator is an array dimension
    bool IsSigned() const;
    bool IsInteger() const;

    // Byte size of the whole type (pointers, enumerations 4; an array its
    // element size times its element count, or 4 when that is 0).
    int CalcSize() const;
    // Byte size of the type named by the identifier alone.
    int GetBaseSize() const;
    // Byte size of what a pointer points to, or of one element of an array:
    // a pointer to a pointer points to 4 bytes, a pointer to char to 1. 0 for
    // a type that is neither pointer nor array.
    int GetTargetSize() const;

    // "struct Foo" -> "Foo", for a lookup of the type by its tag name.
    void RemoveAggregateKeywords();

    static bool IsModifier(const QString &word);          // const, volatile, static, ...
    static bool IsAggregateKeyword(const QString &word);  // struct, union, class, enum
    // Size of a base type code as the descriptor counts it (enumerations 0).
    static int GetTypeSize(int baseTypeCode);

    // The parse steps, each on the token list of the declaration; each
    // returns 0. ParseBaseType and ParseEnumType leave `code` unchanged when
    // they do not recognise the type.
    static int ParseModifiers(const QStringList &tokens, QStringList &modifiers);
    static int ParseIdentifier(const QStringList &tokens, QString &identifier);
    static int ParseDeclarators(const QStringList &tokens, QStringList &declarators);
    static int ParseBaseType(const QStringList &tokens, int &code);
    static int ParseEnumType(const QStringList &tokens, int &code);
    static int ParseArraySize(const QString &name, int &arrayCount);
    // The identifier's first word when it is an aggregate keyword, and the rest.
    static int SplitAggregateKeywords(const QString &identifier, QString &keyword, QString &rest);

    U32 ByteSize = 0;
    I32 Code = -1;          // BASE_TYPE_CODE; -1 not determined, 257 enumeration
    QString Name;           // the declaration with "*" as the dereference mark
    QString Identifier;     // words of the base type, e.g. "unsigned int", "struct Foo"
    QStringList Modifiers;  // leading qualifier and storage-class words
    QStringList Declarators;  // dereference mark or "[]" per declarator, text order
    I32 ArrayCount = 0;     // product of the array dimensions; 0 when none

private:
    int GetElementSize() const;
};
