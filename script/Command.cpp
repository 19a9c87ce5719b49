// Command texts: names and arguments of typed commands, prototypes and echoes.
#include "script/Command.h"

#include "script/GuiAction.h"

#include "foundation/Format.h"
#include "foundation/Frequency.h"
#include "foundation/Parse.h"

#include <QAction>
#include <QMap>

namespace {

void SetOk(bool *ok, bool value)
{
    if (ok)
        *ok = value;
}

// The canonical echo of a number argument: a frequency typed as "4 MHz"
// is echoed in Hz, so that the echoed line runs as typed and reads alike.
QString CanonicalNumber(const QString &arg)
{
    bool isNumber = false;
    (void)arg.toUInt(&isNumber, 0);
    if (isNumber)
        return arg;
    const int hz = ParseFrequencyText(arg);
    return hz == -1 ? arg : QString::number(hz);
}

} // namespace

namespace Command {

QString GetFunctionName(const QString &text, bool *ok)
{
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    if (paren < 0) {
        SetOk(ok, true);
        return Util::GetFirstWord(text);
    }
    qsizetype last = paren - 1;
    while (last > 0 && text[last].isSpace())
        --last;
    // Only the space character separates the name from what stands before it
    // ("__api__ int File.Open (").
    const qsizetype start = last > 0 ? text.lastIndexOf(QLatin1Char(' '), last) + 1 : 0;
    if (last <= 0 || start >= last) {
        SetOk(ok, false);
        return QString();
    }
    SetOk(ok, true);
    return text.mid(start, last - start + 1);
}

QStringList SplitArgs(const QString &text, bool *ok)
{
    SetOk(ok, true);
    QString args;
    QChar separator;
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open >= 0) {
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        if (close <= open + 1)
            return {};
        args = text.mid(open + 1, close - open - 1);
        separator = QLatin1Char(',');
    } else {
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        if (blank < 0)
            return {};
        args = text.mid(blank).trimmed();
        separator = QLatin1Char(' ');
    }
    // A separator between double quotes belongs to the argument: park it as
    // "^" for the split. A "^" typed outside quotes thus splits as well.
    bool quoted = false;
    for (QChar &c : args) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted && c == separator)
            c = QLatin1Char('^');
    }
    QStringList parts = args.split(separator, Qt::KeepEmptyParts);
    for (QString &part : parts)
        part = Util::UnquoteText(part.replace(QLatin1Char('^'), separator).trimmed());
    if (parts.size() == 1 && parts[0].compare(QLatin1String("void"), Qt::CaseInsensitive) == 0)
        return {};
    return parts;
}

QString FormatInvocation(const GUI_ACTION &record)
{
    const QString name = GetFunctionName(record.Prototype);
    if (record.Prototype.isEmpty() || name.isEmpty())
        return QString();
    QStringList args;
    if (record.Action && record.Action->data().typeId() == QMetaType::QStringList) {
        args = GuiAction::GetArgs(record.ActionID);
        // TODO: echo a source location as its display text and a named
        // constant's display text as its name once source locations parse
        // from text and the named constants exist; until then they echo as typed.
        for (qsizetype i = 0; i < args.size(); ++i) {
            if (GuiAction::IsStringParam(record.ActionID, static_cast<int>(i)))
                args[i] = Util::QuoteText(args[i]);
            else
                args[i] = CanonicalNumber(args[i]);
        }
    }
    const QString joined = args.join(QLatin1String(", "));
    if (joined.isEmpty())
        return name + QLatin1String("();");
    return name + QLatin1Char(' ') + Util::Parenthesize(joined) + QLatin1Char(';');
}

GUI_ACTION Resolve(const QString &text, bool *ok)
{
    bool nameOk = false;
    const QString name = GetFunctionName(text, &nameOk);
    if (!nameOk || name.isEmpty()) {
        SetOk(ok, false);
        return GuiAction::GetInfo(ACTION_FALLBACK);
    }
    const QStringList args = SplitArgs(text);
    // Candidates by parameter count; of two with one count the later wins.
    QMap<int, int> candidates;
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        const QString command = GuiAction::GetCommandName(id);
        if (command.isEmpty())
            continue;
        if (command.compare(name, Qt::CaseInsensitive) == 0
            || GuiAction::GetAliasName(id).compare(name, Qt::CaseInsensitive) == 0)
            candidates.insert(GuiAction::GetParamCount(id), id);
    }
    if (candidates.isEmpty()) {
        SetOk(ok, false);
        return GuiAction::GetInfo(ACTION_FALLBACK);
    }
    const int chosen = candidates.value(static_cast<int>(args.size()), candidates.last());
    GUI_ACTION record = GuiAction::GetInfo(chosen);
    if (record.Action)
        record.Action->setData(args.isEmpty() ? QVariant() : QVariant(args));
    SetOk(ok, true);
    return record;
}

} // namespace Command
