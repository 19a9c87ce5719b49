// The handlers of the target access, program information and pause commands (Target.*, Elf.*, Util.Sleep).
#include "TargetCommands.h"

#include "CommandChecks_p.h"
#include "SessionControl.h"

#include "core/Core.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "expression/Expression.h"
#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SysVar.h"
#include "foundation/TerminateHandler.h"
#include "script/ConsoleModel.h"
#include "foundation/FileHelpers.h"
#include "script/GuiAction.h"
#include "script/ScriptConst.h"
#include "script/VApi.h"
#include "script/VScript.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include <thread>

using namespace CommandChecks;

namespace {

// A value as a number: a floating-point value as it is stored; an integer,
// character, enumeration or pointer converted from its integer value (its
// bits read as a float mean nothing); aggregates as their bytes give them.
double ValueAsDouble(const CSymbol &s)
{
    switch (s.Kind) {
    case BASE_TYPE_FLOAT:
    case BASE_TYPE_DOUBLE:
    case SYM_KIND_STRUCT:
    case SYM_KIND_UNION:
    case SYM_KIND_CLASS:
        return s.GetValueDouble();
    default:
        break;
    }
    if (s.IsArray())
        return s.GetValueDouble();
    const I64 value = s.GetValueInt();
    return s.Signed ? double(value) : double(U64(value));
}

// Above this the device refuses a job's data (and the fill buffer would be huge).
constexpr U64 kMaxFillSize = 1000000000;

// The most bytes of a structure that Elf.GetExprValue reads to report it.
constexpr U32 kMaxReportedValueSize = 1024 * 1024;

// A structure or union wider than a number, which the evaluator does not
// read: its bytes read from target memory into the symbol. The byte count,
// or the evaluator's buffer size error when it is no such value or cannot
// be read.
I32 ReadWideValue(CSymbol &value)
{
    const U32 size = value.GetSize();
    const bool aggregate = value.Kind == SYM_KIND_STRUCT || value.Kind == SYM_KIND_UNION;
    const I64 address = value.GetAddress();
    if (!aggregate || value.IsArray() || size <= 8 || size > kMaxReportedValueSize || address <= 0
        || static_cast<U64>(address) + size > 0x100000000ull)
        return EXPR_EVAL_BUFFER_SIZE;
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    if (VAPI::ReadMem(static_cast<U32>(address), size, reinterpret_cast<U8 *>(bytes.data())) != static_cast<int>(size))
        return EXPR_EVAL_BUFFER_SIZE;
    (void)value.SetValueData(bytes);
    return static_cast<I32>(size);
}

// An address: hexadecimal, with or without "0x" (and digit-group separators), 32 bits.
bool ParseAddress(const QString &text, U32 *addr)
{
    bool ok = false;
    const I64 value = text.trimmed().isEmpty() ? 0 : Util::ParseInt(text, 16, &ok);
    if (!ok || static_cast<U64>(value) > 0xFFFFFFFFull)
        return false;
    *addr = static_cast<U32>(value);
    return true;
}

// A 64-bit number in C notation ("0x" hexadecimal, leading 0 octal, else
// decimal); a negative decimal stands for its two's complement.
bool ParseCNumber(const QString &text, U64 *value)
{
    bool ok = false;
    const QString t = text.trimmed().remove(QChar(0x2008));
    *value = t.toULongLong(&ok, 0);
    if (!ok)
        *value = static_cast<U64>(Util::ParseInt(t, 0, &ok));
    return ok;
}

} // namespace

CTargetCommands::CTargetCommands(QObject *parent, CSessionControl &session, CDevice &device)
    : QObject(parent)
    , m_session(session)
    , m_device(device)
{
}

// --- Registers ----------------------------------------------------------------------

void CTargetCommands::OnSetReg()
{
    const int id = ACTION_TARGET_SET_REG;
    if (!MayRun(id, m_device, NEED_HALT))
        return;
    const QString name = GuiAction::GetArgAt(id, 0);
    U64 value = 0;
    if (!ParseCNumber(GuiAction::GetArgAt(id, 1), &value)) {
        GuiAction::SetError(id, QStringLiteral("not a number"), GuiAction::GetArgAt(id, 1));
        return;
    }
    bool isNumber = false;
    const I64 number = Util::ParseInt(name, 0, &isNumber);
    int index = isNumber && number >= 0 ? m_device.MapRegIndex(static_cast<U32>(number)) : -1;
    if (index < 0)
        index = VAPI::GetProbeRegIndex(name);
    if (index < 0) {
        GuiAction::SetError(id, kInvalid, name);
        return;
    }
    if (m_device.ScheduleWriteReg(static_cast<U32>(index), value) < 0) {
        GuiAction::SetError(id, QStringLiteral("could not queue the write"), name);
        return;
    }
    GuiAction::SetResult(id, 0);
}

void CTargetCommands::OnGetReg()
{
    const int id = ACTION_TARGET_GET_REG;
    if (!MayRun(id, m_device, NEED_HALT))
        return;
    const QString name = GuiAction::GetArgAt(id, 0);
    U64 value = 0;
    if (VAPI::ReadReg(name.toLatin1().constData(), &value) < 0) {
        GuiAction::SetError(id, kInvalid, name);
        return;
    }
    GuiAction::SetResult(id, static_cast<qint64>(value));
}

// --- Memory ---------------------------------------------------------------------------

void CTargetCommands::OnWrite(int actionId, U32 size)
{
    if (!MayRun(actionId, m_device, NEED_CONNECTION))
        return;
    U32 addr = 0;
    U64 value = 0;
    if (!ParseAddress(GuiAction::GetArgAt(actionId, 0), &addr)) {
        GuiAction::SetError(actionId, kInvalid, GuiAction::GetArgAt(actionId, 0));
        return;
    }
    if (!ParseCNumber(GuiAction::GetArgAt(actionId, 1), &value)) {
        GuiAction::SetError(actionId, kInvalid, GuiAction::GetArgAt(actionId, 1));
        return;
    }
    U8 bytes[8];
    for (U32 i = 0; i < size; ++i)
        bytes[i] = static_cast<U8>(value >> (8 * i));   // least significant first; higher bits dropped
    if (m_device.ScheduleWriteMem(addr, size, bytes, 0, *SysVars[VAR_ACCESS_WIDTH].Value, MEM_FLAG_DOWNLOAD) < 0)
        GuiAction::SetError(actionId, QStringLiteral("could not queue the write"), GuiAction::GetArgAt(actionId, 0));
}

void CTargetCommands::OnRead(int actionId, U32 size)
{
    if (!MayRun(actionId, m_device, NEED_CONNECTION))
        return;
    U32 addr = 0;
    if (!ParseAddress(GuiAction::GetArgAt(actionId, 0), &addr)) {
        GuiAction::SetError(actionId, kInvalid, GuiAction::GetArgAt(actionId, 0));
        return;
    }
    U8 bytes[8] = {};
    if (VAPI::ReadMem(addr, size, bytes) < 0) {
        GuiAction::SetError(actionId, QStringLiteral("could not read MCU memory"), GuiAction::GetArgAt(actionId, 0));
        return;
    }
    U64 value = 0;
    for (int i = static_cast<int>(size) - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    GuiAction::SetResult(actionId, static_cast<qint64>(value));
}

void CTargetCommands::OnFillMemory()
{
    const int id = ACTION_TARGET_FILL_MEMORY;
    if (!MayRun(id, m_device, NEED_CONNECTION))
        return;
    U32 addr = 0;
    U64 size = 0, value = 0;
    if (!ParseAddress(GuiAction::GetArgAt(id, 0), &addr)) {
        GuiAction::SetError(id, kInvalid, GuiAction::GetArgAt(id, 0));
        return;
    }
    // A range past the end of the address space, or larger than the device
    // takes, is refused before a buffer of that size is made.
    if (!ParseCNumber(GuiAction::GetArgAt(id, 1), &size) || size > kMaxFillSize || addr + size > (U64(1) << 32)) {
        GuiAction::SetError(id, kInvalid, GuiAction::GetArgAt(id, 1));
        return;
    }
    if (!ParseCNumber(GuiAction::GetArgAt(id, 2), &value)) {
        GuiAction::SetError(id, kInvalid, GuiAction::GetArgAt(id, 2));
        return;
    }
    if (size > 0) {
        const QByteArray fill(static_cast<qsizetype>(size), static_cast<char>(value & 0xFF));
        const U32 flags = m_device.IsBgMemAccessSupported() ? MEM_FLAG_DOWNLOAD : MEM_FLAG_DOWNLOAD | MEM_FLAG_HALT;
        if (m_device.ScheduleWriteMem(addr, static_cast<U32>(size), reinterpret_cast<const U8 *>(fill.constData()), 0,
                                      *SysVars[VAR_ACCESS_WIDTH].Value, flags)
            < 0) {
            GuiAction::SetError(id, QStringLiteral("could not queue the write"), GuiAction::GetArgAt(id, 0));
            return;
        }
    }
    GuiAction::SetResult(id, 0);
}

void CTargetCommands::OnLoadMemory()
{
    const int id = ACTION_TARGET_LOAD_MEMORY;
    QString path;
    if (!MayRun(id, m_device, NEED_CONNECTION, false) || !ExistingFileArg(id, &path))
        return;
    U32 addr = 0;
    if (GuiAction::GetArgAt(id, 1).trimmed().isEmpty() || !ParseAddress(GuiAction::GetArgAt(id, 1), &addr)) {
        GuiAction::SetError(id, kInvalid, GuiAction::GetArgAt(id, 1));
        return;
    }
    // A raw binary file goes to the address; HEX and S-record files keep the
    // addresses their records give (the reader would move them to it too).
    if (IsBinFile(path))
        m_session.SetBinaryLoadAddr(addr);
    m_session.DownloadProgram(path, CSessionControl::DOWNLOAD_PLAIN);
}

void CTargetCommands::OnSetAccessWidth()
{
    const int id = ACTION_TARGET_SET_ACCESS_WIDTH;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const int width = ScriptConst::ToValue(GuiAction::GetArgAt(id, 0));
    if (width == -1)
        GuiAction::SetError(id, kInvalid, GuiAction::GetArgAt(id, 0));
    else
        *SysVars[VAR_ACCESS_WIDTH].Value = width;   // any number is accepted, as the settings dialogs do
}

void CTargetCommands::OnSetEndianess()
{
    const int id = ACTION_TARGET_SET_ENDIANESS;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    bool ok = false;
    const int bigEndian = GuiAction::GetArgAt(id, 0).trimmed().toInt(&ok, 10);
    if (!ok)
        GuiAction::SetError(id, kInvalid, GuiAction::GetArgAt(id, 0));
    else
        (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_ENDIAN, bigEndian ? ENDIAN_BIG : ENDIAN_LITTLE);
}

// --- Program information ------------------------------------------------------------

void CTargetCommands::OnElfGetBaseAddr()
{
    const int id = ACTION_ELF_GET_BASE_ADDR;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    I64 base = ElfApi::GetBaseAddr();
    if (base == -1 && Core::GetImageSegmentCount() > 0)
        base = static_cast<I64>(Core::GetImageBounds().lowAddr);
    GuiAction::SetResult(id, base);
}

void CTargetCommands::OnElfGetEntryPointPC()
{
    if (GuiAction::CheckParamCount(ACTION_ELF_GET_ENTRY_POINT_PC, -1))
        GuiAction::SetResult(ACTION_ELF_GET_ENTRY_POINT_PC, ElfApi::GetEntryPointPC());
}

void CTargetCommands::OnElfGetEntryFuncPC()
{
    const int id = ACTION_ELF_GET_ENTRY_FUNC_PC;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    I64 pc = -1;
    ElfApi::RunLocked([&pc] {
        const ELF_SYM_HANDLE entry = ElfApi::GetProgramFile() ? ELF_GetEntryFuncSym() : 0;
        if (entry) {
            const U32 start = ElfApi::GetSymAddrRange(entry).Start;
            pc = start == 0xFFFFFFFFu ? -1 : I64(start);
        }
    });
    GuiAction::SetResult(id, pc);
}

void CTargetCommands::OnElfGetEndianess()
{
    if (GuiAction::CheckParamCount(ACTION_ELF_GET_ENDIANESS, -1))
        GuiAction::SetResult(ACTION_ELF_GET_ENDIANESS, ElfApi::GetByteOrder() == 1 ? 1 : 0);
}

void CTargetCommands::OnElfGetExprValue()
{
    const int id = ACTION_ELF_GET_EXPR_VALUE;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString text = GuiAction::GetArgAt(id, 0);
    CExpression expression(text);
    I32 size = expression.Evaluate(CSrcLoc());
    CSymbol result = expression.GetResult();
    // A structure is reported with all its bytes and its size; its result is
    // 0, as of every value that is no number.
    if (size == EXPR_EVAL_BUFFER_SIZE && m_device.IsConnected())
        size = ReadWideValue(result);
    if (result.GetName().isEmpty() && result.GetTypeText().isEmpty()) {
        GuiAction::SetError(id, QStringLiteral("Error parsing expression"));
        return;
    }
    const QString rule(112, QLatin1Char('-'));
    QString report;
    QTextStream out(&report);
    out << rule << '\n' << text << '\n' << rule << '\n';
    out << "value as double: " << ValueAsDouble(result) << '\n';
    out << "value as dec int: " << result.GetValueI64() << '\n';
    out << Qt::hex << "value as hex int: " << result.GetValueI64() << '\n';
    out << "value bytes: " << Util::FormatHexBytes(result.GetValueData()) << '\n';
    out << "data location: " << result.GetLocationText(false) << '\n';
    out << "data type: " << expression.GetDataType() << '\n';
    if (size > 0)
        out << "byte size: " << size << '\n';
    else
        out << "error code: " << size << '\n' << "error: " << expression.GetErrorText() << '\n';
    out << rule;
    out.flush();
    CConsoleModel::Print(report);
    if (size <= 0) {
        GuiAction::SetError(id, QStringLiteral("Error evaluating expression. ") + expression.GetErrorText());
        return;
    }
    GuiAction::SetResult(id, result.GetValueI64());
}

// --- Pause ------------------------------------------------------------------------------

void CTargetCommands::OnUtilSleep()
{
    const int id = ACTION_UTIL_SLEEP;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    bool ok = false;
    const uint ms = GuiAction::GetArgAt(id, 0).trimmed().toUInt(&ok, 0);
    if (!ok) {
        GuiAction::SetError(id, QStringLiteral("not a number"));
        return;
    }
    // The GUI, timers and device events go on while the script pauses.
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + qint64(std::min<uint>(ms, MAX_SLEEP_MS));
    // A stop of the running project function (the user's Esc) ends it at
    // once, and so does a terminate signal, also one not served yet.
    while (QDateTime::currentMSecsSinceEpoch() <= deadline && !VScript::IsStopRequested() && !IsTerminateRequested()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::yield();
    }
    // A signal not served yet (it came in the last pass): the function stops
    // here, or a loop of pauses would run on without ever serving it.
    if (IsTerminateRequested())
        (void)VScript::StopRunningFunction(VScript::STOP_BY_TERMINATE);
}
