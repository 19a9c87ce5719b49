// The project script engine: loading texts into the interpreter, running its functions, errors.
#include "script/VScript.h"

#include "script/ScriptApi.h"

#include "script/Command.h"
#include "script/GuiActionTable.h"
#include "script/ScriptConst.h"
#include "script/ScriptInterpreter_p.h"

#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/SysVar.h"

#include <QFileInfo>

#include <exception>
#include <memory>

namespace {

// The engine's one state. Thread: GUI.
struct Engine {
    QString path;
    QByteArray text;                 // UTF-8; zero-terminated by QByteArray itself
    std::unique_ptr<U8[]> arena;
    SCRIPT_CONTEXT *context = nullptr;
    // A failed load released the arena after the instance was made: the
    // engine still counts an instance as present (calls answer "script is
    // closing"), but nothing may touch it.
    bool defunct = false;
    bool closing = false;
    bool hasError = false;
    QString errorText;
    int errorLine = -1;
    int callDepth = 0;
    int currentId = -1;
    bool stopRequested = false;   // for the outermost call that runs now
    U64 stepLimit = VScript::DEFAULT_STEP_LIMIT;
    QList<QPair<QByteArray, int>> extraConstants;
};

Engine &E()
{
    static Engine engine;
    return engine;
}

void SetError(const QString &text, int line = -1)
{
    E().errorText = text;
    E().errorLine = line;
}

// Frees the arena and forgets everything but the extra constants and the step limit.
void Reset()
{
    Engine &e = E();
    e.context = nullptr;
    e.arena.reset();
    e.defunct = false;
    e.path.clear();
    e.text.clear();
    e.errorText.clear();
    e.errorLine = -1;
    e.callDepth = 0;
    e.stopRequested = false;
    e.currentId = -1;
    e.hasError = false;
}

void OnInterpreterError(void *, const char *text, U32 line)
{
    SetError(QString::fromUtf8(text ? text : ""), static_cast<int>(line));
    E().hasError = true;
}

void RegisterConstants(SCRIPT_CONTEXT *c)
{
    // A name that does not fit into the arena any more is skipped; the parse
    // then fails on the full arena with its own message.
    for (int i = 0; i < SCRIPT_CONST_COUNT; ++i) {
        const SCRIPT_CONST *k = ScriptConst::At(i);
        (void)SCRIPT_AddConstant(c, k->Name, k->Value);
        if (const char *alias = ScriptConst::GetAliasName(k->Name))
            (void)SCRIPT_AddConstant(c, alias, k->Value);
    }
    for (int i = 0; i < SYSVAR_COUNT; ++i)
        (void)SCRIPT_AddConstant(c, SysVars[i].Name, i);
    for (const auto &k : std::as_const(E().extraConstants))
        (void)SCRIPT_AddConstant(c, k.first.constData(), k.second);
}

void RegisterAPIFunction(SCRIPT_CONTEXT *c, const QString &prototype, SCRIPT_NATIVE entry)
{
    if (SCRIPT_RegisterAPI(c, prototype.toLatin1().constData(), entry) != SCRIPT_OK)
        LogError(QStringLiteral("Error registering API function ") + prototype);
}

void RegisterAPIFunctions(SCRIPT_CONTEXT *c)
{
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        const GUI_ACTION &record = GuiAction::GetRecord(id);
        if (!record.ScriptEntry)
            continue;
        RegisterAPIFunction(c, record.Prototype, record.ScriptEntry);
        const QString alias = GuiAction::GetAliasPrototype(id);
        if (!alias.isEmpty())
            RegisterAPIFunction(c, alias, record.ScriptEntry);
    }
    RegisterAPIFunction(c, QLatin1String(ScriptApi::kLastCallFailedPrototype), ScriptApi::GetLastCallFailedEntry());
}

// A load that failed after the instance was made: the arena and the text
// go, the marks stay set until the next good load.
int FailLoad(const QString &warning)
{
    LogWarning(warning);
    Engine &e = E();
    e.context = nullptr;
    e.arena.reset();
    e.text.clear();
    e.defunct = true;
    e.hasError = true;
    return -1;
}

// The file's text with line ends made LF; empty when it is read, else why
// it cannot be (missing, or too large to be a project).
QString ReadProjectFile(const QString &path, QString *text)
{
    if (!IsExistingFile(path))
        return QStringLiteral("file not found");
    if (QFileInfo(path).size() > VScript::MAX_PROJECT_FILE_SIZE)
        return QStringLiteral("file too large for a project file");
    *text = ReadTextFile(path);
    return QString();
}

// Runs the function inside the engine's call bookkeeping.
int RunGuarded(SCRIPT_CONTEXT *c, const QByteArray &name, int id, int count, const I64 *values, I64 *result)
{
    Engine &e = E();
    const int outerId = e.currentId;
    ++e.callDepth;
    e.currentId = id;
    // The budget of statements covers the outermost call with everything
    // it nests.
    if (e.callDepth == 1)
        SCRIPT_SetStepLimit(c, e.stepLimit);
    int rc;
    try {
        if (!values) {
            rc = SCRIPT_RunFunction(c, name.constData());
        } else {
            I64 value = 0;
            rc = SCRIPT_CallFunction(c, name.constData(), static_cast<U32>(count), values, &value);
            if (rc == SCRIPT_OK && result)
                *result = value;
            // A failed call with arguments does not block the next call.
            e.hasError = false;
        }
    } catch (...) {
        // Faults of native code are not caught: only exceptions thrown by
        // the called code end here. The instance may be left inconsistent,
        // so nothing runs on it until the next load.
        --e.callDepth;
        e.currentId = outerId;
        if (e.callDepth == 0)
            e.stopRequested = false;
        const USER_FUNCTION_INFO *info = VScript::GetUserFunctionInfo(id);
        SetError(QStringLiteral("Error in script function ")
                 + (info ? info->Prototype : QString::fromUtf8(name)));
        e.hasError = true;
        return VSCRIPT_FAILED;
    }
    --e.callDepth;
    e.currentId = outerId;
    if (e.callDepth == 0)
        e.stopRequested = false;
    if (rc == SCRIPT_NOT_FOUND)
        SetError(QStringLiteral("unknown function"));
    return rc;
}

// Why a text cannot be a project script before it is parsed; empty when it may be one.
QString TextProblem(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("empty file");
    // The interpreter reads up to the first zero byte: a text with one inside
    // would lose every function behind it without a word.
    if (text.contains(QChar(0)))
        return QStringLiteral("invalid zero character in the project text");
    if (text.toUtf8().size() > VScript::MAX_PROJECT_FILE_SIZE)
        return QStringLiteral("file too large for a project file");
    return QString();
}

// An interpreter instance over the text in the arena, with the program's
// constants and commands; null when the arena is too small.
SCRIPT_CONTEXT *CreateInstance(U8 *arena, const QByteArray &text, SCRIPT_ERROR_HANDLER onError, void *user)
{
    SCRIPT_CONTEXT *c = SCRIPT_Create(arena, SCRIPT_ARENA_SIZE, text.constData());
    if (!c)
        return nullptr;
    SCRIPT_SetErrorHandler(c, onError, user);
    RegisterConstants(c);
    RegisterAPIFunctions(c);
    return c;
}

// The text the user reads for an interpreter error: white space simplified,
// every "." removed, and the line when there is one.
QString FormatError(const QString &text, int line)
{
    QString result = text.simplified();
    result.remove(QLatin1Char('.'));
    if (line >= 0)
        result += QStringLiteral(" at line ") + QString::number(line);
    return result;
}

// The function a project must define, defined by the script itself.
bool DefinesFunction(const SCRIPT_CONTEXT *c, const QString &name)
{
    const QByteArray n = name.left(50).toUtf8();
    if (n.isEmpty() || SCRIPT_HasError(c) || c->lexer.stop)
        return false;
    // An API function or a constant of the same name is no event function.
    const SCRIPT_SYMBOL *s = SCRIPT_FindSymbol(c, n.constData(), static_cast<size_t>(n.size()));
    return s && s->kind == SYM_FUNCTION && s->body && !s->native;
}

} // namespace

namespace VScript {

namespace {
// A running function below on this thread's stack would continue in the
// freed arena: a load is refused then, the running script left alone.
bool RefusedWhileExecuting(const QString &warning)
{
    if (!IsExecuting())
        return false;
    SetError(QStringLiteral("script is executing"));
    LogWarning(warning);
    return true;
}
} // namespace

int LoadText(const QString &text)
{
    Engine &e = E();
    if (RefusedWhileExecuting(QStringLiteral("Script file not loaded: a script function is executing")))
        return -1;
    const QString keptPath = e.path;
    LogDebug(QStringLiteral("Script waiting to close."));
    SetClosing();
    Reset();
    LogDebug(QStringLiteral("Script closed."));
    e.path = keptPath;
    const QString problem = TextProblem(text);
    if (!problem.isEmpty()) {
        e.hasError = true;
        SetError(problem);
        if (text.isEmpty())
            LogDebug(QStringLiteral("Script file not parsed. Empty script text"));
        return -1;
    }
    e.text = text.toUtf8();
    e.arena.reset(new U8[SCRIPT_ARENA_SIZE]());
    e.context = CreateInstance(e.arena.get(), e.text, OnInterpreterError, nullptr);
    if (!e.context)
        return FailLoad(QStringLiteral("Script file not parsed. could not allocate script heap"));
    if (SCRIPT_Parse(e.context) != SCRIPT_OK)
        return FailLoad(QStringLiteral("Script file not parsed. could not create globals"));
    e.closing = false;
    e.hasError = false;
    return 0;
}

int LoadFromDisk(const QString &path)
{
    QString text;
    const QString problem = ReadProjectFile(path, &text);
    if (!problem.isEmpty()) {
        SetError(problem);
        E().hasError = true;
        return -1;
    }
    return LoadText(text);
}

namespace {
void ReportMissingUserFunction(int id)
{
    const USER_FUNCTION_INFO *info = GetUserFunctionInfo(id);
    SetError(QStringLiteral("Required user function missing") + QStringLiteral(": ") + (info ? info->Prototype : QString()));
    E().hasError = true;
}
} // namespace

int LoadFile(const QString &path)
{
    Engine &e = E();
    if (RefusedWhileExecuting(QStringLiteral("VScript::Load: could not load project file")))
        return -1;
    e.closing = false;
    e.path = path;
    const int rc = LoadFromDisk(path);
    if (rc != 0) {
        LogWarning(QStringLiteral("VScript::Load: could not load project file"));
        return rc;
    }
    // A body is otherwise read only when it is called, and the statements
    // before its mistake would have run by then. The error stays set: nothing
    // of the file runs.
    if (SCRIPT_CheckFunctions(e.context) != SCRIPT_OK) {
        e.hasError = true;
        LogWarning(QStringLiteral("VScript::Load: a function body of the project file does not parse"));
        return -1;
    }
    if (!HasUserFunction(UF_ON_PROJECT_LOAD)) {
        ReportMissingUserFunction(UF_ON_PROJECT_LOAD);
        return -1;
    }
    return 0;
}

int CheckFile(const QString &path, QString *error)
{
    QString text;
    QString problem = ReadProjectFile(path, &text);
    if (problem.isEmpty())
        problem = TextProblem(text);
    if (problem.isEmpty()) {
        // A scratch instance: the loaded project and its interpreter stay as they are.
        struct Captured {
            QString text;
            int line = -1;
        } captured;
        const auto capture = [](void *user, const char *message, U32 line) {
            // The last report stands, as for a loaded script.
            auto *c = static_cast<Captured *>(user);
            c->text = QString::fromUtf8(message ? message : "");
            c->line = static_cast<int>(line);
        };
        const QByteArray bytes = text.toUtf8();
        std::unique_ptr<U8[]> arena(new U8[SCRIPT_ARENA_SIZE]());
        SCRIPT_CONTEXT *c = CreateInstance(arena.get(), bytes, capture, &captured);
        if (!c)
            problem = QStringLiteral("could not allocate script heap");
        else if (SCRIPT_Parse(c) != SCRIPT_OK || SCRIPT_HasError(c) || SCRIPT_CheckFunctions(c) != SCRIPT_OK)
            problem = captured.text.isEmpty() ? QStringLiteral("could not create globals")
                                              : FormatError(captured.text, captured.line);
        else if (!DefinesFunction(c, GetUserFunctionName(UF_ON_PROJECT_LOAD)))
            problem = FormatError(QStringLiteral("Required user function missing: ")
                                      + GetUserFunctionInfo(UF_ON_PROJECT_LOAD)->Prototype, -1);
    }
    if (error)
        *error = problem;
    return problem.isEmpty() ? 0 : -1;
}

int ReloadIfModified()
{
    if (!IsModifiedOnDisk() || !IsExistingFile(E().path))
        return 0;
    (void)LoadFile(E().path);   // its outcome is in the error state
    return 1;
}

bool IsModifiedOnDisk()
{
    const Engine &e = E();
    if (e.path.isEmpty() || !IsExistingFile(e.path) || QFileInfo(e.path).size() > MAX_PROJECT_FILE_SIZE)
        return false;
    return ReadTextFile(e.path).toUtf8() != e.text;
}

int SaveAs(const QString &path)
{
    Engine &e = E();
    if (!WriteTextFile(path, QString::fromUtf8(e.text), true)) {
        LogError(QStringLiteral("Could not write project file ") + path);
        return -1;
    }
    e.path = path;
    return 0;
}

QString GetFilePath()
{
    return E().path;
}

void SetFilePath(const QString &path)
{
    E().path = path;
}

QString GetText()
{
    return QString::fromUtf8(E().text);
}

void SetClosing()
{
    Engine &e = E();
    e.closing = true;
    if (e.context)
        SCRIPT_Stop(e.context);
}

bool StopRunningFunction(STOP_REASON reason)
{
    Engine &e = E();
    if (!e.context || e.callDepth == 0 || e.stopRequested)
        return false;
    // The interpreter keeps the text's address: literals only.
    const char *text = reason == STOP_BY_TERMINATE ? "Stopped by a terminate signal." : "Stopped by the user.";
    e.stopRequested = SCRIPT_Interrupt(e.context, text);
    return e.stopRequested;
}

bool IsStopRequested()
{
    return E().stopRequested;
}

bool IsExecuting()
{
    return E().callDepth > 0 || E().currentId != -1;
}

int CallFunction(const QString &name, int id, int count, const I64 *values, I64 *result)
{
    Engine &e = E();
    if (result)
        *result = 0;
    if (!e.context && !e.defunct) {
        SetError(QStringLiteral("Script interpreter not allocated"));
        return VSCRIPT_FAILED;
    }
    if (e.closing || !e.context) {
        SetError(QStringLiteral("script is closing"));
        return VSCRIPT_OK;
    }
    if (e.hasError) {
        SetError(QStringLiteral("script has error"));
        return VSCRIPT_HAS_ERROR;
    }
    if (name.isEmpty()) {
        SetError(QStringLiteral("empty function name"));
        return VSCRIPT_UNKNOWN_FUNCTION;
    }
    if (e.callDepth > MAX_CALL_DEPTH) {
        SetError(QStringLiteral("maximum call level reached."));
        return VSCRIPT_MAX_LEVEL;
    }
    if (count < 0 || count > MAX_PARAMS) {
        SetError(QStringLiteral("maximum amount of parameters ") + Util::Parenthesize(QString::number(MAX_PARAMS))
                 + QStringLiteral(" exceeded"));
        return VSCRIPT_TOO_MANY_PARAMS;
    }
    return RunGuarded(e.context, name.toUtf8(), id, count, values, result);
}

int CallUserFunction(int id)
{
    const USER_FUNCTION_INFO *info = GetUserFunctionInfo(id);
    if (!info) {
        SetError(QStringLiteral("unknown function"));
        return VSCRIPT_UNKNOWN_FUNCTION;
    }
    const QString name = GetUserFunctionName(id);
    if (name.isEmpty()) {
        SetError(QStringLiteral("invalid function prototype"));
        return VSCRIPT_BAD_PROTOTYPE;
    }
    return CallFunction(name, id, 0, nullptr, nullptr);
}

bool HasUserFunction(int id)
{
    const Engine &e = E();
    if (!e.context || !GetUserFunctionInfo(id) || e.hasError || e.closing)
        return false;
    return DefinesFunction(e.context, GetUserFunctionName(id));
}

QString GetUserFunctionName(int id)
{
    const USER_FUNCTION_INFO *info = GetUserFunctionInfo(id);
    if (!info)
        return QString();
    bool ok = false;
    const QString name = Command::GetFunctionName(info->Prototype, &ok);
    return ok ? name : QString();
}

QString GetErrorText()
{
    return FormatError(E().errorText, E().errorLine);
}

bool HasError()
{
    return E().hasError;
}

bool CheckStringParam(I64 address)
{
    const Engine &e = E();
    const auto start = reinterpret_cast<quintptr>(e.arena.get());
    const auto value = static_cast<quintptr>(address);
    if (e.arena && value >= start && value - start < SCRIPT_ARENA_SIZE)
        return true;
    LogError(QStringLiteral("Invalid user function parameter") + QStringLiteral(": ")
             + Util::FormatHex(static_cast<U64>(address), 0, true) + QLatin1Char(' ')
             + Util::Parenthesize(QString::number(address)));
    return false;
}

const char *GetStringParam(I64 address)
{
    if (!CheckStringParam(address))
        return nullptr;
    const char *text = SCRIPT_GetString(E().context, address);
    if (!text)
        LogError(QStringLiteral("Invalid user function parameter") + QStringLiteral(": ")
                 + Util::FormatHex(static_cast<U64>(address), 0, true));
    return text;
}

void SetExtraConstants(const QList<QPair<QByteArray, int>> &constants)
{
    E().extraConstants = constants;
}

void SetStepLimit(U64 steps)
{
    E().stepLimit = steps;
}

bool Unload()
{
    if (IsExecuting())
        return false;
    Reset();
    E().closing = false;
    return true;
}

} // namespace VScript
