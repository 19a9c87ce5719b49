// The command language of the simulated probe (VEXLOARM_ExecCommand).
#include "platform/vexlo/VexloSession_p.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace Vexlo {
namespace {

// A command is "keyword=value", with the value taken whole (a device name
// may hold blanks and commas), or "keyword arg, arg, ...".
struct Command {
    // Parse fills either value or args. hasValue tells "keyword=" with an empty value from a bare
    // "keyword", which both leave value empty.
    std::string keyword;
    bool hasValue = false;
    std::string value;
    std::vector<std::string> args;
};

std::string Trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    // The cast matters because isspace is undefined for negative values, which a plain char can
    // hold for bytes above 0x7F.
    while (b < e && isspace(static_cast<unsigned char>(s[b])))
        b++;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1])))
        e--;
    return s.substr(b, e - b);
}

int Parse(const char *text, Command *c)
{
    std::string s = Trim(text);
    size_t i = 0;
    while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
        i++;
    if (i == 0)
        return -1;
    c->keyword = s.substr(0, i);
    std::string rest = Trim(s.substr(i));
    // The text after the keyword is trimmed first, so "device = X" and "device=X" parse alike.
    if (!rest.empty() && rest[0] == '=') {
        c->hasValue = true;
        c->value = Trim(rest.substr(1));
        return 0;
    }
    // Arguments must be set off from the keyword by a blank: "SimFault None" is accepted,
    // "SimFault,None" is a syntax error.
    if (i < s.size() && !isspace(static_cast<unsigned char>(s[i])))
        return -1;
    for (size_t start = 0; !rest.empty();) {
        size_t comma = rest.find(',', start);
        // For the last argument comma is npos, and substr cuts the oversized length at the end of
        // the text. Empty arguments are kept, so "1,,2" yields three and fails later as a number.
        c->args.push_back(Trim(rest.substr(start, comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return 0;
}

bool Is(const Command &c, const char *keyword)
{
    return strcasecmp(c.keyword.c_str(), keyword) == 0;
}

// A number in C notation filling the whole text.
bool ParseNumber(const std::string &s, long long *v)
{
    // strtoll would leave end at the terminating zero of an empty text, and the test below would
    // then accept it as 0.
    if (s.empty())
        return false;
    char *end = nullptr;
    *v = strtoll(s.c_str(), &end, 0);
    // Base 0 takes "0x10" as 16 and "010" as octal 8. Trailing characters leave end short of the
    // terminator and make the call fail.
    return *end == 0;
}

// Each argument holds perItem numbers separated by blanks; they go to *values in order.
bool AllNumbers(const std::vector<std::string> &args, size_t perItem, std::vector<uint32_t> *values)
{
    if (args.empty())
        return false;
    for (const std::string &a : args) {
        std::vector<std::string> parts;
        size_t start = 0;
        // Runs of blanks produce no empty parts, because a part is stored only when blank lies
        // beyond start. The rest after the last blank is added below, so "0x20000000 0x1000" gives
        // two parts.
        for (size_t blank; (blank = a.find(' ', start)) != std::string::npos; start = blank + 1)
            if (blank > start)
                parts.push_back(a.substr(start, blank - start));
        parts.push_back(a.substr(start));
        long long v;
        if (parts.size() != perItem)
            return false;
        for (const std::string &p : parts) {
            // The range is checked on the wide type, so a negative number or one above 32 bits is
            // refused and not cut down by the cast below.
            if (!ParseNumber(p, &v) || v < 0 || v > 0xFFFFFFFFll)
                return false;
            values->push_back(uint32_t(v));
        }
    }
    return true;
}

int ExecFault(Session &s, const Command &c, std::string *answer)
{
    static const struct { const char *name; int fault; } kFaults[] = {
        {"None", VEXLO_FAULT_NONE},
        {"LoseConnection", VEXLO_FAULT_LOSE_CONNECTION},
        {"RefuseConnect", VEXLO_FAULT_REFUSE_CONNECT},
        {"DownloadError", VEXLO_FAULT_DOWNLOAD_ERROR},
        {"RefuseOpen", VEXLO_FAULT_REFUSE_OPEN},
        {"NoBackgroundAccess", VEXLO_FAULT_NO_BACKGROUND_ACCESS},
    };
    long long arg = 0;
    if (c.args.empty() || c.args.size() > 2 || (c.args.size() == 2 && !ParseNumber(c.args[1], &arg))) {
        *answer = "Syntax: SimFault <fault>[, <number>]";
        return -1;
    }
    if (c.args[0] == "DownloadError" && c.args.size() == 1)
        arg = VEXLO_DL_ERR_UNSPECIFIED;
    for (const auto &f : kFaults) {
        if (strcasecmp(f.name, c.args[0].c_str()) == 0) {
            // The range check comes first so that the cast to int cannot change the number. A
            // nonzero result from InjectFault is reported with the same message.
            if (arg < -0x7FFFFFFFll || arg > 0x7FFFFFFFll || s.InjectFault(f.fault, int(arg)) != 0) {
                *answer = "SimFault: invalid argument for " + c.args[0];
                return -1;
            }
            return 0;
        }
    }
    *answer = "SimFault: unknown fault \"" + c.args[0] + "\"";
    return -1;
}

// Keywords that take "=0" or "=1".
int ExecFlag(const Command &c, bool *flag, std::string *answer)
{
    if (!c.hasValue || (c.value != "0" && c.value != "1")) {
        *answer = "Syntax: " + c.keyword + "=0|1";
        return -1;
    }
    // A null flag means the command is only checked for syntax and its value is dropped, as for
    // SelectTraceSource.
    if (flag)
        *flag = c.value == "1";
    return 0;
}

} // namespace

int ExecCommand(Session &s, const char *cmd, std::string *answer)
{
    Command c;
    // Every command ends in 0 or -1 here or in the result of the function it is passed to; the
    // errors found here put their reason in *answer.
    if (!cmd || Parse(cmd, &c) != 0) {
        *answer = "Syntax error in command";
        return -1;
    }
    if (Is(c, "device")) {
        if (!c.hasValue || c.value.empty()) {
            *answer = "Syntax: device=<name>";
            return -1;
        }
        return s.SelectDevice(c.value.c_str(), answer);
    }
    if (Is(c, "ScriptFile")) {
        if (!c.hasValue || c.value.empty()) {
            *answer = "Syntax: ScriptFile=<path>";
            return -1;
        }
        s.scriptFile = c.value;   // kept for the log; the simulator runs no scripts
        return 0;
    }
    if (Is(c, "HideDeviceSelection"))
        return ExecFlag(c, &s.hideDeviceSelection, answer);
    if (Is(c, "StreamingTrace"))
        return ExecFlag(c, &s.streamingTrace, answer);
    if (Is(c, "SelectTraceSource"))
        return ExecFlag(c, nullptr, answer);
    if (Is(c, "SetMBXAddr") || Is(c, "SetMBXSearchRanges") || Is(c, "ReadIntoTraceCache")) {
        // SetMBXAddr takes a single number, and the other two take pairs written as two numbers
        // with a blank between them.
        size_t perItem = Is(c, "SetMBXAddr") ? 1 : 2;
        std::vector<uint32_t> values;
        // SetMBXSearchRanges accepts any number of pairs above zero, while ReadIntoTraceCache
        // takes exactly one.
        if (c.hasValue || !AllNumbers(c.args, perItem, &values)
            || (perItem == 1 && c.args.size() != 1) || (Is(c, "ReadIntoTraceCache") && c.args.size() != 1)) {
            *answer = "Syntax error in arguments of " + c.keyword;
            return -1;
        }
        if (Is(c, "SetMBXAddr"))
            s.Mailbox().SetAddr(values[0]);
        if (Is(c, "SetMBXSearchRanges")) {
            std::vector<std::pair<uint32_t, uint32_t>> ranges;
            // AllNumbers has checked that each argument holds two numbers, so values has an even
            // length: "0x20000000 0x1000, 0x20010000 0x800" becomes two ranges.
            for (size_t i = 0; i + 1 < values.size(); i += 2)
                ranges.push_back({values[i], values[i + 1]});
            s.Mailbox().SetSearchRanges(std::move(ranges));
        }
        return 0;   // the trace cache is the trace itself in the simulator
    }
    if (Is(c, "TraceSampleAdjust"))
        return 0;   // trace timing has no meaning in the simulator
    if (Is(c, "SimFault"))
        return ExecFault(s, c, answer);
    *answer = "Unknown command \"" + c.keyword + "\"";
    return -1;
}

} // namespace Vexlo
