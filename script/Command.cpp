// Command texts: names and arguments of typed commands, prototypes and echoes.
#include "script/Command.h"

#include "script/GuiAction.h"
#include "script/ScriptConst.h"

#include "foundation/Format.h"
#include "foundation/Frequency.h"
#include "foundation/Parse.h"
#include "foundation/ScriptText.h"
#include "foundation/SrcLoc.h"

#include <QAction>
#include <QMap>

#include <algorithm>

namespace {

void SetOk(bool *ok, bool value)
{
    if (ok)
        *ok = value;
}

// The canonical echo of a value argument: a named constant by its name
// ("Word" echoes as AW_WORD), a frequency typed as "4 MHz" in Hz, so that the
// echoed line runs as typed and reads alike in every project file.
QString CanonicalValue(const QString &arg)
{
    if (const SCRIPT_CONST *c = ScriptConst::Find(arg))
        return QString::fromLatin1(c->Name);
    bool isNumber = false;
    (void)arg.toUInt(&isNumber, 0);
    if (isNumber)
        return arg;
    const int hz = ParseFrequencyText(arg);
    return hz == -1 ? arg : QString::number(hz);
}

// A text argument that names a source location ("main.c:12", a full path
// and line) is echoed as its display text; any other text as it is.
QString DisplayLocation(const QString &arg)
{
    if (!arg.contains(QLatin1Char(':')) || !arg.contains(QLatin1Char('.')))
        return arg;
    const CSrcLoc loc = CSrcLoc::FromString(arg, false);
    const QString shown = loc.IsValid() ? loc.ToDisplayString() : QString();
    return shown.isEmpty() ? arg : shown;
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
    QStringView args;
    QChar separator;
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open >= 0) {
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        if (close <= open + 1)
            return {};
        args = QStringView(text).mid(open + 1, close - open - 1);
        separator = QLatin1Char(',');
    } else {
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        if (blank < 0)
            return {};
        args = QStringView(text).mid(blank).trimmed();
        separator = QLatin1Char(' ');
    }
    // A double quote opens a string literal of the script language, read with
    // its escapes up to the closing quote: separators, blanks and escaped
    // quotes inside it belong to the argument. Outside quotes every character
    // stands for itself ("^" included); blanks around a part are trimmed.
    QStringList parts;
    QString part;
    qsizetype kept = 0;     // length of part up to the end of its last quoted piece
    bool quoted = false;    // whether part holds a quoted piece
    const auto finish = [&] {
        qsizetype end = part.size();
        while (end > kept && part[end - 1].isSpace())
            --end;
        part.truncate(end);
        parts.append(part);
        part.clear();
        kept = 0;
        quoted = false;
    };
    for (qsizetype i = 0; i < args.size();) {
        const QChar c = args[i];
        if (c == QLatin1Char('"')) {
            i = Util::ReadScriptQuoted(args, i + 1, &part);
            kept = part.size();
            quoted = true;
        } else if (c == separator) {
            finish();
            ++i;
        } else {
            if (!(part.isEmpty() && !quoted && c.isSpace()))
                part.append(c);
            ++i;
        }
    }
    const bool lastQuoted = quoted;
    finish();
    // "(void)" and "()" declare no parameters; a quoted "void" is a text.
    if (parts.size() == 1 && !lastQuoted && parts[0].compare(QLatin1String("void"), Qt::CaseInsensitive) == 0)
        return {};
    return parts;
}

QString FormatCommand(const QString &prototype, const QStringList &arguments)
{
    const QString name = GetFunctionName(prototype);
    if (prototype.isEmpty() || name.isEmpty())
        return QString();
    const QStringList params = SplitArgs(prototype);
    QStringList args = arguments;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const bool text = i < params.size() && params[i].contains(QLatin1String("char")) && params[i].contains(QLatin1Char('*'));
        if (text)
            args[i] = Util::QuoteScriptText(DisplayLocation(args[i]));
        else
            args[i] = CanonicalValue(args[i]);
    }
    const QString joined = args.join(QLatin1String(", "));
    if (joined.isEmpty())
        return name + QLatin1String("();");
    return name + QLatin1Char(' ') + Util::Parenthesize(joined) + QLatin1Char(';');
}

QString FormatInvocation(const GUI_ACTION &record)
{
    QStringList args;
    if (record.Action && record.Action->data().typeId() == QMetaType::QStringList)
        args = GuiAction::GetArgs(record.ActionID);
    return FormatCommand(record.Prototype, args);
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

QStringList GetHelpLines()
{
    struct HelpRow {
        QString name, args, key, help;
    };
    QMap<QString, HelpRow> rows;   // by name: a later action of the same name replaces the row
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        const GUI_ACTION &record = GuiAction::GetRecord(id);
        if (!record.Action || !record.IsCommand)
            continue;
        const QString name = GetFunctionName(record.Prototype);
        if (name.isEmpty())
            continue;
        rows.insert(name, {name, record.ParamNames, record.Shortcut.trimmed(), record.HelpText.trimmed()});
    }
    const HelpRow title{QStringLiteral("Command"), QStringLiteral("Arguments"), QStringLiteral("Hotkey"),
                        QStringLiteral("Description")};
    // Each column as wide as its longest text and two blanks, so that no
    // text runs into the next column; the narrowest widths keep the table's
    // familiar shape.
    int nameWidth = 29, argsWidth = 23, keyWidth = 16;
    for (const HelpRow &r : rows) {
        nameWidth = std::max(nameWidth, int(r.name.size()) + 2);
        argsWidth = std::max(argsWidth, int(r.args.size()) + 2);
        keyWidth = std::max(keyWidth, int(r.key.size()) + 2);
    }
    const auto line = [&](const HelpRow &r) {
        return r.name.leftJustified(nameWidth) + r.args.leftJustified(argsWidth) + r.key.leftJustified(keyWidth) + r.help;
    };
    const QString rule(150, QLatin1Char('-'));
    QStringList lines{rule, QString(), line(title), rule};
    // QMap orders its keys by character code: upper case before lower case.
    for (const HelpRow &r : rows)
        lines << line(r);
    return lines;
}

} // namespace Command
