// Command-line options: the option table, values, select rewriting.
#include "foundation/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// Non-empty fields of the record as "Name=value" joined by ";".
std::string Describe(const CMDLINE_OPTIONS &o)
{
    // The order of this list fixes the order in the expected strings, whatever the order on the
    // command line: "-vexloscriptfile init.vexlo" before "-project" is still described with
    // Project first.
    const std::pair<const char *, const QString *> fields[] = {
        {"Device", &o.Device}, {"HostIF", &o.HostIF}, {"HostIFOption", &o.HostIFOption},
        {"TargetIF", &o.TargetIF}, {"Speed", &o.Speed}, {"DataFile", &o.DataFile},
        {"Project", &o.Project}, {"LogFile", &o.LogFile}, {"LogInterval", &o.LogInterval},
        {"VexloScriptFile", &o.VexloScriptFile}, {"JTAGConfig", &o.JTAGConfig},
    };
    std::string s;
    for (const auto &f : fields) {
        if (f.second->isEmpty())
            continue;
        if (!s.empty())
            s += ";";
        s += std::string(f.first) + "=" + f.second->toStdString();
    }
    // Debug carries no value, so it is added as a bare word and comes last, after the text fields.
    if (o.Debug)
        s += s.empty() ? "Debug" : ";Debug";
    return s;
}

// The whole description is compared, so a field that is set by mistake fails a case just as a
// missing one does.
struct CmdCase {
    const char *name;
    QStringList args;  // without the program path
    const char *expected;
};

// An argument that begins with a dash is not taken as a value: in "-device -if SWD" the word "-if"
// is read as the next option, so Device stays empty and SWD goes to TargetIF. A quoted "-1,-1" is
// accepted because its first character is the quote.
const CmdCase kCases[] = {
    {"any dashes, any case", {"--DEVICE", "STM32F407VG"}, "Device=STM32F407VG"},
    {"value that begins with a dash is no value", {"-device", "-if", "SWD"}, "TargetIF=SWD"},
    {"usb without serial", {"-usb"}, "HostIF=USB"},
    {"usb with serial", {"-usb", "801000123"}, "HostIF=USB;HostIFOption=801000123"},
    {"ip with host", {"-IP", "192.0.2.7"}, "HostIF=IP;HostIFOption=192.0.2.7"},
    {"quoted path normalised", {"-programfile", "\"/home/dev\\fw//build/../demo.elf\""},
     "DataFile=/home/dev/fw/demo.elf"},
    {"datafile same field as programfile", {"-datafile", "a/b.hex"}, "DataFile=a/b.hex"},
    {"value trimmed after unquoting", {"-speed", "\" 4000 \""}, "Speed=4000"},
    {"select name=value", {"-select", "IP=192.0.2.9"}, "HostIF=IP;HostIFOption=192.0.2.9"},
    {"select name takes following value", {"-select", "usb", "42"}, "HostIF=USB;HostIFOption=42"},
    {"select keeps the case of a path", {"-select", "DataFile=/Work/FW.elf"}, "DataFile=/Work/FW.elf"},
    {"select without value does nothing", {"-select"}, ""},
    {"plain argument ignored", {"project.vdebug"}, ""},
    {"hidden preset", {"-quenlow"}, "Device=MK66FN2M0XXX18;TargetIF=SWD;Speed=2000"},
    {"preset then explicit speed", {"-quenlow", "-speed", "auto"}, "Device=MK66FN2M0XXX18;TargetIF=SWD;Speed=auto"},
    {"unknown option ignored", {"-frobnicate", "x", "-device", "D"}, "Device=D"},
    {"option at the end has no value", {"-device"}, ""},
    {"flag options", {"---debug", "-loginterval", "64", "-logfile", "/tmp//t.log"},
     "LogFile=/tmp/t.log;LogInterval=64;Debug"},
    {"quoted value may start with a dash", {"-jtagconfig", "\"-1,-1\""}, "JTAGConfig=-1,-1"},
    {"script file kept as given", {"-vexloscriptfile", "init.vexlo", "-project", "p\\x.vdebug"},
     "Project=p/x.vdebug;VexloScriptFile=init.vexlo"},
    {"lone dashes are no option", {"-", "--", "-device", "X"}, "Device=X"},
};

} // namespace

TEST(CommandLine, OptionTable)
{
    for (const CmdCase &c : kCases) {
        SCOPED_TRACE(c.name);
        CMDLINE_OPTIONS o;
        // A value left over from before would show up as "Device=stale", for example in the cases
        // that expect an empty description.
        o.Device = QStringLiteral("stale");  // the record starts from the defaults
        QStringList args = c.args;
        // The rows leave out the program path; without it the first option would stand in its
        // place.
        args.prepend(QStringLiteral("/usr/bin/tavix"));
        ReadCommandLineOptions(o, args);
        EXPECT_EQ(std::string(c.expected), Describe(o));
    }
}

TEST(CommandLine, LogFilePathIsKeptAfterFirstAnswer)
{
    ResetLogFilePathForTest();
    // CmdLineOptions is global, so it is put back at the end for the tests that run later.
    const CMDLINE_OPTIONS saved = CmdLineOptions;
    CmdLineOptions.LogFile.clear();
    // The null answer is not kept: the next call, with no reset between, already gives the new
    // path.
    EXPECT_EQ(nullptr, GetLogFilePath());
    CmdLineOptions.LogFile = QStringLiteral("/tmp/first.log");
    ASSERT_NE(nullptr, GetLogFilePath());
    CmdLineOptions.LogFile = QStringLiteral("/tmp/second.log");
    EXPECT_STREQ("/tmp/first.log", GetLogFilePath());

    // Without this reset the kept "/tmp/first.log" would be returned and the length would not be
    // tested.
    ResetLogFilePathForTest();
    CmdLineOptions.LogFile = QString(600, QLatin1Char('x'));
    EXPECT_EQ(nullptr, GetLogFilePath()) << "a path longer than the buffer is refused, not cut";
    CmdLineOptions = saved;
    ResetLogFilePathForTest();
}
