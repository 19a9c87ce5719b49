// The script functions of the named commands: arguments to texts, the command's action, its waits.
#include "script/ScriptApi.h"

#include "script/Command.h"
#include "script/GuiAction.h"
#include "script/ScriptApiTable.h"   // generated from data/script_api.tsv
#include "script/ScriptConst.h"
#include "script/VApi.h"
#include "script/VScript.h"

#include "device/Device.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/SysVar.h"

#include <QCoreApplication>
#include <QVariant>

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int kMaxArgs = 8;

struct Names {
    QStringList colors;
    QStringList fonts;
};

Names &IdentifierNames()
{
    static Names names;
    return names;
}

QString ListEntry(const QStringList &list, I32 index)
{
    return index >= 0 && index < list.size() ? list[index] : QString();
}

// The width of a parameter as its declaration gives it: the interpreter hands
// every argument over as 64 bits.
U64 Declared(int actionId, int index, I64 value)
{
    const QStringList declarations = Command::SplitArgs(GuiAction::GetPrototype(actionId));
    const QString d = index < declarations.size() ? declarations[index] : QString();
    if (d.startsWith(QLatin1String("unsigned char")))
        return static_cast<U8>(value);
    return static_cast<U32>(value);
}

// The texts of a call's arguments; false when a text parameter addresses no
// string literal of the running script (the check logged it).
bool ToArgs(const SCRIPT_API_INFO &info, const I64 *values, U32 count, QStringList *args)
{
    for (int i = 0; i < info.ArgCount; ++i) {
        const I64 v = static_cast<U32>(i) < count ? values[i] : 0;
        const U64 u = Declared(info.ActionID, i, v);
        QString text;
        switch (info.Forms[i]) {
        case ARG_TEXT: {
            const char *s = VScript::GetStringParam(v);
            if (!s)
                return false;
            text = QString::fromUtf8(s);
            break;
        }
        case ARG_DEC: text = QString::number(static_cast<I32>(u)); break;
        case ARG_UDEC: text = QString::number(static_cast<U32>(u)); break;
        case ARG_H8: text = Util::FormatHex(u, 8, false); break;
        case ARG_X8: text = Util::FormatHex(u, 8, true); break;
        case ARG_X: text = Util::FormatHex(u, 0, true); break;
        case ARG_X64: text = Util::FormatHex(static_cast<U64>(v), 0, true); break;
        case ARG_RESET_MODE: text = QLatin1String(ScriptConst::GetFamilyName("RM_", static_cast<I32>(u))); break;
        case ARG_CONNECT_MODE: text = QLatin1String(ScriptConst::GetFamilyName("CM_", static_cast<I32>(u))); break;
        case ARG_BP_TYPE: text = QLatin1String(ScriptConst::GetFamilyName("BP_TYPE_", static_cast<I32>(u))); break;
        case ARG_ACCESS_TYPE: text = QLatin1String(ScriptConst::GetAccessTypeName(static_cast<int>(u))); break;
        case ARG_ACCESS_WIDTH: text = QLatin1String(ScriptConst::GetAccessWidthName(static_cast<int>(u))); break;
        case ARG_PREF: {
            const SYSVAR *entry = SysVar::Get(static_cast<I32>(u));
            text = entry ? QLatin1String(entry->Name) : QString();
            break;
        }
        case ARG_PREF_VALUE: {
            // The value's text for the variable named by the argument before it.
            const SYSVAR *entry = SysVar::Get(static_cast<I32>(values[0]));
            text = entry ? SysVar::GetValueText(entry, static_cast<I32>(u)) : QString();
            break;
        }
        case ARG_COLOR: text = ListEntry(IdentifierNames().colors, static_cast<I32>(u)); break;
        case ARG_FONT: text = ListEntry(IdentifierNames().fonts, static_cast<I32>(u)); break;
        default: text = QString::number(v); break;
        }
        args->append(text);
    }
    return true;
}

// The command's action with its texts (none: performed without arguments).
qint64 PerformWith(int actionId, const QStringList &args)
{
    std::array<QVariant, kMaxArgs> v;
    for (int i = 0; i < args.size() && i < kMaxArgs; ++i)
        v[static_cast<size_t>(i)] = args[i];
    return GuiAction::Perform(actionId, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

// Runs the row's waits; false when one of them timed out (logged).
bool RunWaits(const SCRIPT_API_INFO &info)
{
    const bool events = info.WaitFlags & WAIT_FLAG_EVENTS;
    bool ok = true;
    for (int i = 0; i < info.WaitCount; ++i) {
        const SCRIPT_WAIT &w = info.Waits[i];
        int jobType = w.JobType;
        switch (w.Kind) {
        case WAIT_HALTED:
            // A target that runs on after a reset or halt is not a failure of the command.
            (void)VAPI::WaitForHalted();
            continue;
        case WAIT_STOPPED:
            // A run to the instruction after a call sets its breakpoint and
            // then queues the continue: until that continue has run, the
            // target still reads as halted where the step began. A busy
            // machine keeps the device thread behind, and the script would
            // read the old PC, or a target that starts running under it.
            if (VAPI::WaitForJobDone(JT_CONTINUE, events) < 0) {
                LogError(GuiAction::GetCommandName(info.ActionID) + QStringLiteral(": timed out waiting for ")
                         + QLatin1String(DeviceJobs::GetJobName(JT_CONTINUE)));
                ok = false;
            }
            if (!VAPI::WaitForStopped(std::max(DeviceJobs::GetJobTimeout(JT_STEP_OVER), VAPI::GetTimeouts().StoppedMs))) {
                const CDevice *device = VAPI::GetDevice();
                if (device && device->IsConnected()) {
                    LogError(GuiAction::GetCommandName(info.ActionID) + QStringLiteral(": the target did not stop"));
                    ok = false;
                }
            }
            continue;
        case WAIT_BP_STATE:
            jobType = GuiAction::GetBPState(info.ActionID) == ScriptConstValue::BP_STATE_OFF ? JT_CLEAR_WPS
                                                                                            : JT_SET_WPS;
            break;
        default:
            break;
        }
        int status = -1;
        if (VAPI::WaitForJobDone(jobType, events, &status) < 0) {
            LogError(GuiAction::GetCommandName(info.ActionID) + QStringLiteral(": timed out waiting for ")
                     + QLatin1String(DeviceJobs::GetJobName(jobType)));
            ok = false;
        } else if (VAPI::JobFailed(status)) {
            // The command's work ends on the device thread: its failure is the command's.
            LogError(GuiAction::GetCommandName(info.ActionID) + QStringLiteral(": ")
                     + QLatin1String(DeviceJobs::GetJobName(jobType)) + QStringLiteral(" failed"));
            ok = false;
        }
    }
    if (info.WaitFlags & WAIT_FLAG_GUI10)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    return ok;
}

// Performs and waits as the row says: the common procedure and its variants.
qint64 PerformRow(const SCRIPT_API_INFO &info, const I64 *values, U32 count, QStringList *args)
{
    const int id = info.ActionID;
    const I32 first = count > 0 ? static_cast<I32>(values[0]) : 0;
    switch (info.Procedure) {
    case PROC_PREF:
    case PROC_SYSVAR: {
        SYSVAR *entry = SysVar::Get(first);
        if (!entry)
            return -1;
        if (info.Procedure == PROC_SYSVAR) {
            const I64 value = count > 1 ? values[1] : 0;
            if (SysVar::GetIndex(entry) == VAR_BREAK_AT_THIS_SYMBOL) {
                // The one text variable: its Value is a string literal.
                const char *text = VScript::GetStringParam(value);
                if (!text)
                    return -1;
                (void)SysVar::SetValueText(entry, text, false);   // a refused text keeps the old one
                (*args)[1] = QString::fromUtf8(entry->Text);
            } else {
                (void)SysVar::SetValue(entry, static_cast<I32>(value), false);
                (*args)[1] = SysVar::GetValueText(entry);
            }
        }
        break;
    }
    case PROC_THREAD:
        if (!VAPI::IsDeviceThreadRunning())
            return -1;
        break;
    case PROC_SET_ARGS: {
        std::array<QVariant, kMaxArgs> v;
        for (int i = 0; i < args->size() && i < kMaxArgs; ++i)
            v[static_cast<size_t>(i)] = (*args)[i];
        GuiAction::SetArgs(id, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        args->clear();
        break;
    }
    default:
        break;
    }
    qint64 result = PerformWith(id, *args);
    const QString name = GuiAction::GetCommandName(id);
    if (info.Procedure == PROC_RESET) {
        // The flag may still stand from the reset before: first the new reset job.
        if (result >= 0 && VAPI::WaitForJobDone(JT_RESET, false) < 0) {
            LogError(name + QStringLiteral(": timed out waiting for ") + QLatin1String(DeviceJobs::GetJobName(JT_RESET)));
            return -1;
        }
        if (VAPI::WaitForResetSequence() == 0)
            return result;
        LogError(name + QStringLiteral(": the reset sequence did not complete"));
        return -1;
    }
    if (result < 0 && !(info.WaitFlags & WAIT_FLAG_ALWAYS))
        return result;
    if (!RunWaits(info))
        result = -1;
    // A handler whose work ended during the waits (a memory save written once
    // its read is answered) reports a late failure through its result.
    if (result >= 0 && GuiAction::GetResult(id) < 0)
        result = -1;
    if (info.Procedure == PROC_READY && result >= 0) {
        result = VAPI::WaitForTargetReady();
        if (result < 0)
            LogError(name + QStringLiteral(": the target did not get ready"));
        // The start-up's own work (its download) ended during the wait.
        else if (GuiAction::GetResult(id) < 0)
            result = -1;
    }
    return result;
}

// Target.GetReg, the reads and the writes: straight to the target. *failed
// tells a failure also where the value cannot (a failed read returns 0).
qint64 DirectRow(const SCRIPT_API_INFO &info, const I64 *values, U32 count, QStringList *args, bool *failed)
{
    const I64 first = count > 0 ? values[0] : 0;
    switch (info.Procedure) {
    case PROC_GET_REG: {
        const char *name = VScript::GetStringParam(first);
        if (!name)
            return -1;
        args->append(QString::fromUtf8(name));
        U64 value = 0;
        *failed = VAPI::ReadReg(name, &value) != 0;
        return *failed ? -1 : static_cast<qint64>(static_cast<U32>(value));
    }
    case PROC_READ: {
        const U32 addr = static_cast<U32>(first);
        args->append(Util::FormatHex(addr, 8, true));
        U8 bytes[8] = {};
        // No error of an earlier failed read stays with the command.
        GuiAction::Reset(info.ActionID);
        if (VAPI::ReadMem(addr, info.AccessSize, bytes) < 0) {
            *failed = true;
            // Reported, never a silent 0 (the value is 0 all the same: an int has no spare value).
            const QString where = Util::FormatHex(addr, 8, true);
            LogError(GuiAction::GetCommandName(info.ActionID) + QStringLiteral(": could not read memory at ") + where);
            GuiAction::SetError(info.ActionID, QStringLiteral("could not read MCU memory"), where);
            return 0;
        }
        U64 value = 0;
        for (int i = info.AccessSize - 1; i >= 0; --i)
            value = (value << 8) | bytes[i];
        return static_cast<qint64>(value);
    }
    case PROC_WRITE: {
        const U32 addr = static_cast<U32>(first);
        // Target.WriteU64 takes the whole 64-bit argument; the others the declared width.
        const U64 value = count > 1 ? (info.AccessSize == 8 ? static_cast<U64>(values[1])
                                                            : Declared(info.ActionID, 1, values[1]))
                                    : 0;
        args->append(Util::FormatHex(addr, 8, true));
        args->append(Util::FormatHex(value, 0, true));
        const qint64 result = VAPI::WriteMem(addr, info.AccessSize, value);
        *failed = result < 0;
        return result;
    }
    default:
        return -1;
    }
}

void Trace(const SCRIPT_API_INFO &info, const QStringList &args, qint64 result, bool failed)
{
    QString text = QStringLiteral("Script call ") + GuiAction::GetCommandName(info.ActionID) + QLatin1Char('(')
                   + args.join(QStringLiteral(", ")) + QStringLiteral(") returned ") + QString::number(result)
                   + QStringLiteral(" (") + Util::FormatHex(static_cast<U32>(result), 8, true) + QLatin1Char(')');
    // The console's echo of the run has cleared the action's error by now.
    const QString error = failed ? GuiAction::GetLastRunError(info.ActionID) : QString();
    if (!error.isEmpty())
        text += QStringLiteral(": ") + error;
    (void)LogDebug(text);
}

// A pause or a line of output is worth many statements: counted as such, a
// loop that only sleeps or logs ends at the step limit too. 50 steps per
// millisecond keep the longest single pause (6 minutes) under the default limit.
constexpr U64 kStepsPerSleepMs = 50;
constexpr U64 kStepsPerLog = 100;

template <int Id>
int Entry(SCRIPT_CONTEXT *context, const I64 *values, U32 count)
{
    const int result = ScriptApi::Call(Id, values, count);
    if constexpr (Id == ACTION_UTIL_SLEEP)
        (void)SCRIPT_ChargeSteps(context, std::max<U64>(1, count > 0 && values[0] > 0 ? U64(values[0]) : 0)
                                              * kStepsPerSleepMs);   // a passed limit is recorded in the context
    else if constexpr (Id == ACTION_UTIL_LOG)
        (void)SCRIPT_ChargeSteps(context, kStepsPerLog);
    return result;
}

template <size_t... Ids>
constexpr std::array<SCRIPT_NATIVE, sizeof...(Ids)> MakeEntries(std::index_sequence<Ids...>)
{
    return {{&Entry<static_cast<int>(Ids)>...}};
}

constexpr auto kEntries = MakeEntries(std::make_index_sequence<GUI_ACTION_COUNT>());

// The command whose script call runs innermost (-1: none), and whether the
// last call that ended failed.
int g_calling = -1;
bool g_lastCallFailed = false;

int LastCallFailedEntry(SCRIPT_CONTEXT *, const I64 *, U32)
{
    return g_lastCallFailed ? 1 : 0;
}

} // namespace

namespace ScriptApi {

SCRIPT_NATIVE GetEntry(int actionId)
{
    if (actionId < 0 || actionId >= GUI_ACTION_COUNT || g_ScriptApiRow[actionId] < 0)
        return nullptr;
    return kEntries[static_cast<size_t>(actionId)];
}

int Call(int actionId, const I64 *values, U32 count)
{
    if (actionId < 0 || actionId >= GUI_ACTION_COUNT || g_ScriptApiRow[actionId] < 0)
        return -1;
    const SCRIPT_API_INFO &info = g_ScriptApiData[g_ScriptApiRow[actionId]];
    const bool direct = info.Procedure == PROC_GET_REG || info.Procedure == PROC_READ || info.Procedure == PROC_WRITE;
    QStringList args;
    qint64 result = -1;
    bool failed = false;
    const int outer = std::exchange(g_calling, actionId);
    if (direct)
        result = DirectRow(info, values, count, &args, &failed);
    else if (ToArgs(info, values, count, &args))
        result = PerformRow(info, values, count, &args);
    g_calling = outer;
    // Decided on the 64-bit result, not on the script's int: a register that
    // holds 0xFFFFFFFF reads as -1 there but is no failure.
    g_lastCallFailed = failed || (!direct && result < 0);
    Trace(info, args, result, g_lastCallFailed);
    return static_cast<int>(result);
}

bool IsCalling(int actionId)
{
    return g_calling >= 0 && g_calling == actionId;
}

const char *const kLastCallFailedPrototype = "__api__ int Util.LastCallFailed (void);";

SCRIPT_NATIVE GetLastCallFailedEntry()
{
    return &LastCallFailedEntry;
}

void SetColorAndFontNames(const QStringList &colors, const QStringList &fonts)
{
    IdentifierNames() = {colors, fonts};
}

} // namespace ScriptApi
