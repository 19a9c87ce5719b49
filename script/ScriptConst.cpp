// The named constants of the command language: lookups and names by value.
#include "script/ScriptConst.h"

#include <cstring>

#include "foundation/Format.h"
#include "foundation/InterfaceNames.h"
#include "foundation/Parse.h"

#include <limits>

// Translates between the texts and values of the command language over one constant table. Find
// scans the table in order for a text; ToValue falls back from it to a number, and ToOnOff reduces
// that result to 0 or 1. The opposite direction uses small switches or, in GetFamilyName, a scan
// by name prefix. The table is only read, so the lookups share no changing state and need no order
// of calls.
extern const SCRIPT_CONST g_ScriptConstData[SCRIPT_CONST_COUNT];

namespace {

// The earlier name of the reset mode that breaks at a symbol; project files
// written before the rename still use it.
constexpr const char *kDeprecatedName = "RM_BREAK_AT_MAIN";
constexpr const char *kCurrentName = "RM_BREAK_AT_SYMBOL";

bool SameText(const QString &text, const char *other)
{
    return text.compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
}

} // namespace

namespace ScriptConst {

const SCRIPT_CONST *At(int index)
{
    if (index < 0 || index >= SCRIPT_CONST_COUNT)
        return nullptr;
    return &g_ScriptConstData[index];
}

const SCRIPT_CONST *Find(const QString &text)
{
    const QString unquoted = Util::UnquoteText(text);
    // Both texts of a record are tested before the next record, so an earlier record's name beats
    // a later record's display text.
    for (const SCRIPT_CONST &c : g_ScriptConstData) {
        if (SameText(unquoted, c.DisplayText) || SameText(unquoted, c.Name))
            return &c;
    }
    // The deprecated name is compared as passed in, quotes included.
    if (SameText(text, kDeprecatedName))
        return Find(QLatin1String(kCurrentName));
    return nullptr;
}

const SCRIPT_CONST *Find(const char *text)
{
    return text ? Find(QString::fromUtf8(text)) : nullptr;
}

int ToValue(const QString &text)
{
    const QString unquoted = Util::UnquoteText(text);
    // Constants come before numbers, so a text that names a record is not parsed as a number.
    if (const SCRIPT_CONST *c = Find(unquoted))
        return c->Value;
    bool ok = false;
    const I64 number = Util::ParseInt(unquoted.trimmed(), 0, &ok);
    // Values outside int are refused instead of wrapped: "0x80000000" is 2147483648, one above the
    // maximum, and gives -1.
    if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(number);
}

int ToOnOff(const QString &text)
{
    const int value = ToValue(text);
    // The result -1 can be a constant's own value or the failure mark; a second lookup tells the
    // two apart.
    if (value == -1 && !Find(text))
        return -1;
    return value != 0 ? 1 : 0;
}

QString GetDisplayText(const char *name)
{
    const SCRIPT_CONST *c = Find(name);
    return c ? QString::fromLatin1(c->DisplayText) : QString(QLatin1String(""));
}

const char *GetAliasName(const char *name)
{
    if (!name)
        return nullptr;
    const QLatin1String text(name);
    if (text == QLatin1String(kDeprecatedName))
        return kCurrentName;
    if (text == QLatin1String(kCurrentName))
        return kDeprecatedName;
    return nullptr;
}

const char *GetAccessTypeName(int accessType)
{
    switch (accessType) {
    case ScriptConstValue::AT_READ_ONLY: return "AT_READ_ONLY";
    case ScriptConstValue::AT_WRITE_ONLY: return "AT_WRITE_ONLY";
    case ScriptConstValue::AT_READ_WRITE: return "AT_READ_WRITE";
    case ScriptConstValue::AT_NO_ACCESS: return "AT_NO_ACCESS";
    default: return "";
    }
}

const char *GetAccessWidthName(int accessWidth)
{
    switch (accessWidth) {
    case ScriptConstValue::AW_AUTO: return "AW_AUTO";
    case ScriptConstValue::AW_BYTE: return "AW_BYTE";
    case ScriptConstValue::AW_HALF_WORD: return "AW_HALF_WORD";
    case ScriptConstValue::AW_WORD: return "AW_WORD";
    default: return "";
    }
}

const char *GetFamilyName(const char *family, int value)
{
    const size_t length = std::strlen(family);
    for (int i = 0; i < SCRIPT_CONST_COUNT; ++i) {
        const SCRIPT_CONST *c = At(i);
        // The prefix is compared as well because different families can use the same value; family
        // must not be null.
        if (c->Value == value && std::strncmp(c->Name, family, length) == 0)
            return c->Name;
    }
    return "";
}

const char *GetTargetIFName(int targetIF)
{
    // The leading :: picks the global function; without it the call would find this one and
    // recurse without end.
    return ::GetTargetIFName(targetIF);
}

const char *GetHostIFName(int hostIF)
{
    return ::GetHostIFName(hostIF);
}

} // namespace ScriptConst

QString GetDataBPErrorText(int code)
{
    // The unsigned copy keeps the bit pattern, so the masks can include the sign bit.
    const U32 bits = static_cast<U32>(code);
    if (bits == 0x80000000u)
        return QStringLiteral("unknown error");
    // Tested in this order: the first cause whose bits are all set wins.
    static const struct {
        U32 mask;
        const char *text;
    } kCauses[] = {
        {0x80000001u, "no more events"},
        {0x80000002u, "no more address comparision units"},
        {0x80000004u, "no more data comparision units"},
        {0x80000020u, "address mask invalid or not supported by target device"},
        {0x80000080u, "access mask invalid or not supported by target device"},
        {0x80000040u, "value mask invalid or not supported by target device"},
    };
    // Each mask holds the sign bit, so a code of 0 or above matches none. 0x80000003 has the bits
    // of the first two causes and reports "no more events".
    for (const auto &cause : kCauses) {
        if ((bits & cause.mask) == cause.mask)
            return QString::fromLatin1(cause.text);
    }
    return QString();
}
