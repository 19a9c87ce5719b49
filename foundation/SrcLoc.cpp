// Source locations: text forms, parsing and file access through the hooks.
#include "SrcLoc.h"

#include "FileHelpers.h"
#include "Format.h"
#include "Parse.h"

#include <QStringList>

namespace {

// Set and read in the GUI thread only.
SrcTextProvider &Provider()
{
    // The provider is built on the first call, so a caller that registers from its own static
    // initialiser still finds a constructed object. The setter and the getter share this one
    // object through the reference.
    static SrcTextProvider provider;
    return provider;
}

SrcLocServices &Services()
{
    static SrcLocServices services;
    return services;
}

// An unsigned 32-bit number in C notation; surrounding blanks allowed.
bool ReadU32(const QString &text, U32 &value)
{
    // The number is read as 64 bits and then range-checked, so 0xFFFFFFFF passes while 0x100000000
    // is refused instead of wrapping to 0. On failure value is left untouched.
    bool ok = false;
    const I64 v = Util::ParseInt(text, 0, &ok);
    if (!ok || v < 0 || v > 0xFFFFFFFFll)
        return false;
    value = static_cast<U32>(v);
    return true;
}

} // namespace

void SetSrcTextProvider(SrcTextProvider provider)
{
    Provider() = std::move(provider);
}

QString GetSrcFilePlainText(U32 fileIndex)
{
    const SrcTextProvider &provider = Provider();
    // An empty std::function throws when called, so it is tested first.
    return provider ? provider(fileIndex) : QString();
}

void SetSrcLocServices(const SrcLocServices &services)
{
    Services() = services;
}

const SrcLocServices &GetSrcLocServices()
{
    return Services();
}

U32 CSrcLoc::FileIndexOfPath(const QString &path)
{
    return Util::Hash32(path.toLower());
}

CSrcLoc CSrcLoc::ParseFileLine(const QString &text)
{
    // Split at every ":", so a drive letter's colon makes a path no file:line.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2)
        return CSrcLoc();
    U32 line = 0;
    // For "C:\src\a.c:12" this part is "\src\a.c", which is no number, so the result is the null
    // location.
    if (!ReadU32(parts.at(1), line))
        return CSrcLoc();
    U32 column = 0;
    if (parts.size() > 2 && !ReadU32(parts.at(2), column))
        column = 0;
    U32 file = 0;
    // The index form is tried before the name, so a file name that reads as a number is taken as
    // an index.
    if (!ReadU32(parts.at(0), file)) {
        const SrcLocServices &s = Services();
        file = s.FileIndexOf ? s.FileIndexOf(parts.at(0)) : 0xFFFFFFFFu;
        if (file == 0xFFFFFFFFu)
            return CSrcLoc();
    }
    return CSrcLoc(file, static_cast<I32>(line), static_cast<I32>(column));
}

CSrcLoc CSrcLoc::FromString(const QString &text, bool allowExpression)
{
    CSrcLoc loc = ParseFileLine(text);
    if (loc.IsValid())
        return loc;
    bool ok = false;
    // The cast turns a negative number into a huge one, which the range test below then refuses.
    // Hexadecimal comes before expressions, so a symbol named "add" is first looked up as address
    // 0xADD.
    const U64 addr = static_cast<U64>(Util::ParseInt(text, 16, &ok));
    loc = CSrcLoc();
    // Targets have 32-bit addresses: a wider number is no address.
    if (ok && addr <= 0xFFFFFFFFull) {
        const SrcLocServices &s = Services();
        if (s.LocAtAddr)
            loc = s.LocAtAddr(static_cast<U32>(addr));
        if (!loc.IsValid() && s.FuncLocAtAddr)
            loc = s.FuncLocAtAddr(static_cast<U32>(addr));
    }
    if (!loc.IsValid() && allowExpression)
        loc = FromExpression(text);
    return loc;
}

CSrcLoc CSrcLoc::FromExpression(const QString &text)
{
    const SrcLocServices &s = Services();
    return s.ExpressionLoc ? s.ExpressionLoc(text) : CSrcLoc();
}

QString CSrcLoc::GetFilePath() const
{
    const SrcLocServices &s = Services();
    return s.FilePathOf ? s.FilePathOf(File) : QString();
}

QString CSrcLoc::GetFileText(bool open) const
{
    QString text = GetSrcFilePlainText(File);
    const SrcLocServices &s = Services();
    if (text.isEmpty() && open && s.OpenInBackground) {
        s.OpenInBackground(File);
        // The hook returns nothing, so the text is fetched again; it stays empty if the file did
        // not open.
        text = GetSrcFilePlainText(File);
    }
    return text;
}

QString CSrcLoc::GetLineText() const
{
    const QString text = GetSrcFilePlainText(File);
    return text.isEmpty() ? QString() : Util::GetLineText(text, Line - 1);
}

int CSrcLoc::GetTextOffset() const
{
    return GetTextOffsetIn(GetSrcFilePlainText(File));
}

int CSrcLoc::GetTextOffsetIn(const QString &text) const
{
    qsizetype start = 0;
    for (I32 i = 1; i < Line; ++i) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        if (nl < 0)
            return -1;
        start = nl + 1;
    }
    qsizetype offset = start + static_cast<qsizetype>(Column) - 1;
    if (offset <= 0)
        offset = 0;
    if (offset >= text.size() - 1)
        offset = text.size() - 1;
    return static_cast<int>(offset);
}

QString CSrcLoc::ToString() const
{
    return QStringLiteral("%1: %2: %3").arg(File).arg(static_cast<U32>(Line)).arg(static_cast<U32>(Column));
}

QString CSrcLoc::ToCommandString() const
{
    const QString path = IsValid() ? GetFilePath() : QString();
    const SrcLocServices &s = Services();
    // The short name is tried before the full path, and either is used only if the lookup leads
    // back to this very File. Two files with the same name therefore cannot be confused.
    if (!path.isEmpty() && s.FileIndexOf) {
        QString tail = QLatin1Char(':') + QString::number(Line);
        if (Column > 0)
            tail += QLatin1Char(':') + QString::number(Column);
        // ParseFileLine splits at every colon: a name holding one would not come back.
        for (const QString &name : {GetFileName(path), path})
            if (!name.contains(QLatin1Char(':')) && s.FileIndexOf(name) == File)
                return name + tail;
    }
    return ToString();
}

QString CSrcLoc::ToDisplayString() const
{
    if (!IsValid())
        return QString();
    const QString path = GetFilePath();
    if (path.isEmpty())
        return QString();
    return GetFileName(path) + QLatin1Char(':') + QString::number(Line);
}
