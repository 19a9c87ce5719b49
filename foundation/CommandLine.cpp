// The command-line options record and its parser.
#include "CommandLine.h"

#include "FileHelpers.h"
#include "Format.h"
#include "InterfaceNames.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

// Turns the process arguments into one options record and hands out the argument text and the log
// file path. ParseCommandLine fills a local record and assigns it to the global one; the parser
// looks up each dashed argument in a table that says whether it takes a value, and then stores the
// result in the record. GetLogFilePath reads the global record, so it has an answer only after
// parsing. Unknown options, and options lacking a required value, are skipped without a message.
CMDLINE_OPTIONS CmdLineOptions;
const CMDLINE_OPTIONS CmdLineDefaults;

namespace {

// Required options are ignored when no value follows, Optional ones still take effect, and None
// ones leave a following argument unused.
enum class OptValue { None, Optional, Required };

enum OptId {
    OPT_DEVICE, OPT_SELECT, OPT_USB, OPT_IP, OPT_IF, OPT_SPEED, OPT_DATAFILE, OPT_PROGRAMFILE,
    OPT_PROJECT, OPT_QUENLOW, OPT_LOGFILE, OPT_LOGINTERVAL, OPT_DEBUG, OPT_VEXLOSCRIPTFILE, OPT_JTAGCONFIG
};

struct OptDef {
    const char *name;
    OptId id;
    OptValue value;
};

const OptDef kOptions[] = {
    {"device", OPT_DEVICE, OptValue::Required},
    {"select", OPT_SELECT, OptValue::Required},
    {"usb", OPT_USB, OptValue::Optional},
    {"ip", OPT_IP, OptValue::Optional},
    {"if", OPT_IF, OptValue::Required},
    {"speed", OPT_SPEED, OptValue::Required},
    {"datafile", OPT_DATAFILE, OptValue::Required},
    {"programfile", OPT_PROGRAMFILE, OptValue::Required},
    {"project", OPT_PROJECT, OptValue::Required},
    {"quenlow", OPT_QUENLOW, OptValue::None},
    {"logfile", OPT_LOGFILE, OptValue::Required},
    {"loginterval", OPT_LOGINTERVAL, OptValue::Required},
    {"debug", OPT_DEBUG, OptValue::None},
    {"vexloscriptfile", OPT_VEXLOSCRIPTFILE, OptValue::Required},
    {"jtagconfig", OPT_JTAGCONFIG, OptValue::Required},
};

// Compares whole names without regard to case; abbreviations are not accepted. An argument made
// only of dashes arrives here as an empty name and finds nothing.
const OptDef *FindOption(const QString &name)
{
    for (const OptDef &def : kOptions) {
        if (name.compare(QLatin1String(def.name), Qt::CaseInsensitive) == 0)
            return &def;
    }
    return nullptr;
}

// "select name=value" stands for "-name value"; "select name" for "-name".
// Only the option name is lower-cased: the value may be a case-sensitive path.
void RewriteSelect(QStringList &args, qsizetype valuePos)
{
    // With "USB=123" the argument becomes "-usb" and "123" is inserted after it. The parser's loop
    // then visits the new option like any other, which is why the value position must lie after
    // the current index.
    const QString v = args[valuePos];
    const qsizetype eq = v.indexOf(QLatin1Char('='));
    if (eq < 0) {
        args[valuePos] = QLatin1Char('-') + v.toLower();
        return;
    }
    args[valuePos] = QLatin1Char('-') + v.left(eq).toLower();
    args.insert(valuePos + 1, v.mid(eq + 1));
}

void ApplyOption(CMDLINE_OPTIONS &o, OptId id, bool hasValue, const QString &value)
{
    // Only the path options use the normalised form. The others store the value as given, so a
    // device name or host is not altered as if it were a path.
    const QString path = hasValue ? NormalizePath(value) : QString();
    switch (id) {
    case OPT_DEVICE: o.Device = value; break;
    case OPT_USB:
        o.HostIF = QLatin1String(GetHostIFName(1));
        // Without a value the interface is still selected and HostIFOption keeps what it had.
        if (hasValue)
            o.HostIFOption = value;
        break;
    case OPT_IP:
        o.HostIF = QLatin1String(GetHostIFName(2));
        if (hasValue)
            o.HostIFOption = value;
        break;
    case OPT_IF: o.TargetIF = value; break;
    case OPT_SPEED: o.Speed = value; break;
    case OPT_DATAFILE:
    // Both options fill the same field, so the later one on the command line wins.
    case OPT_PROGRAMFILE: o.DataFile = path; break;
    case OPT_PROJECT: o.Project = path; break;
    case OPT_QUENLOW:
        // A preset of three fields. Options are applied from left to right, so a later device, if
        // or speed option overrides its part, and an earlier one is overwritten.
        o.Device = QStringLiteral("MK66FN2M0XXX18");
        o.TargetIF = QLatin1String(GetTargetIFName(1));
        o.Speed = QStringLiteral("2000");
        break;
    case OPT_LOGFILE: o.LogFile = path; break;
    case OPT_LOGINTERVAL: o.LogInterval = value; break;
    case OPT_DEBUG: o.Debug = true; break;
    case OPT_VEXLOSCRIPTFILE: o.VexloScriptFile = value; break;
    case OPT_JTAGCONFIG: o.JTAGConfig = value; break;
    case OPT_SELECT: break; // handled by the caller
    }
}

// Kept path of the application log file; see GetLogFilePath.
char g_logFilePath[512];

} // namespace

void ReadCommandLineOptions(CMDLINE_OPTIONS &options, const QStringList &arguments)
{
    // Starting from the defaults keeps values of an earlier call from surviving in a reused
    // record.
    options = CmdLineDefaults;
    QStringList args = arguments;
    // The value argument is not consumed: it is visited next and skipped
    // because it does not begin with "-".
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString a = args[i];
        if (!a.startsWith(QLatin1Char('-')))
            continue;
        const bool hasNext = i + 1 < args.size();
        // An argument beginning with "-" is always read as an option, so a value cannot start with
        // a dash.
        const bool hasValue = hasNext && !args[i + 1].startsWith(QLatin1Char('-'));
        // Removes every leading dash, so "--device" and "-device" are the same option.
        while (a.startsWith(QLatin1Char('-')))
            a.remove(0, 1);
        const OptDef *def = FindOption(a);
        if (!def)
            continue;
        if (def->value == OptValue::Required && !hasValue)
            continue;
        if (def->id == OPT_SELECT) {
            // The check above has made sure that a next argument exists, so the index is valid.
            RewriteSelect(args, i + 1);
            continue;
        }
        const bool takesValue = hasValue && def->value != OptValue::None;
        // Trimming comes after unquoting, so blanks inside the quotes are removed too.
        const QString value = takesValue ? Util::UnquoteText(args[i + 1]).trimmed() : QString();
        ApplyOption(options, def->id, takesValue, value);
    }
}

void ReadCommandLineOptions(CMDLINE_OPTIONS &options)
{
    ReadCommandLineOptions(options, QCoreApplication::arguments());
}

void ParseCommandLine()
{
    CMDLINE_OPTIONS fresh;
    ReadCommandLineOptions(fresh);
    CmdLineOptions = fresh;
}

QStringList GetCommandLineArgs()
{
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

QString GetCommandLineText()
{
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty()) {
        // The canonical path is empty when the file does not exist; the program path is then left
        // as it was passed.
        const QString canonical = QFileInfo(args.first()).canonicalFilePath();
        if (!canonical.isEmpty())
            args.first() = canonical;
    }
    return args.join(QLatin1Char(' '));
}

const char *GetLogFilePath()
{
    // Once filled, the buffer answers for good, and later changes to CmdLineOptions.LogFile have
    // no effect. The pointer refers to static storage and must not be freed.
    if (g_logFilePath[0] != 0)
        return g_logFilePath;
    if (CmdLineOptions.LogFile.isEmpty())
        return nullptr;
    const QByteArray path = CmdLineOptions.LogFile.toLocal8Bit();
    // The extra byte is the terminating zero: 511 bytes still fit into the 512-byte buffer, 512 do
    // not.
    if (path.size() + 1 > static_cast<qsizetype>(sizeof(g_logFilePath))) {
        // Refuse rather than truncate: a cut path would write somewhere else.
        static bool reported = false;
        if (!reported) {
            reported = true;
            std::fprintf(stderr, "Log file path too long (%lld bytes, at most %zu): %s\n",
                         static_cast<long long>(path.size()), sizeof(g_logFilePath) - 1, path.constData());
        }
        return nullptr;
    }
    // QByteArray keeps a zero after its data, so copying one byte more than the size also
    // terminates the buffer.
    std::memcpy(g_logFilePath, path.constData(), static_cast<size_t>(path.size()) + 1);
    return g_logFilePath;
}

void ResetLogFilePathForTest()
{
    // Pointers handed out earlier refer to this same buffer and now read as an empty string.
    g_logFilePath[0] = 0;
}
