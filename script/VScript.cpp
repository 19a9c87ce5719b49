// The project script engine: loading texts into the interpreter, running its functions, errors.
#include "script/VScript.h"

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

// The file's text with line ends made LF; false (error text set) when it
// cannot be read or is too large to be a project.
bool ReadProjectFile(const QString &path, QString *text)
{
    if (!IsExistingFile(path)) {
        SetError(QStringLiteral("file not found"));
        return false;
    }
    if (QFileInfo(path).size() > VScript::MAX_PROJECT_FILE_SIZE) {
        SetError(QStringLiteral("file too large for a project file"));
        return false;
    }
    *text = ReadTextFile(path);
    return true;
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
        const USER_FUNCTION_INFO *info = VScript::GetUserFunctionInfo(id);
        SetError(QStringLiteral("Error in script function ")
                 + (info ? info->Prototype : QString::fromUtf8(name)));
        e.hasError = true;
        return VSCRIPT_FAILED;
    }
    --e.callDepth;
    e.currentId = outerId;
    if (rc == SCRIPT_NOT_FOUND)
        SetError(QStringLiteral("unknown function"));
    return rc;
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
    if (text.isEmpty()) {
        e.hasError = true;
        SetError(QStringLiteral("empty file"));
        LogDebug(QStringLiteral("Script file not parsed. Empty script text"));
        return -1;
    }
    // The interpreter reads up to the first zero byte: a text with one inside
    // would lose every function behind it without a word.
    if (text.contains(QChar(0))) {
        e.hasError = true;
        SetError(QStringLiteral("invalid zero character in the project text"));
        return -1;
    }
    e.text = text.toUtf8();
    if (e.text.size() > MAX_PROJECT_FILE_SIZE) {
        e.text.clear();
        e.hasError = true;
        SetError(QStringLiteral("file too large for a project file"));
        return -1;
    }
    e.arena.reset(new U8[SCRIPT_ARENA_SIZE]());
    e.context = SCRIPT_Create(e.arena.get(), SCRIPT_ARENA_SIZE, e.text.constData());
    if (!e.context)
        return FailLoad(QStringLiteral("Script file not parsed. could not allocate script heap"));
    SCRIPT_SetErrorHandler(e.context, OnInterpreterError, nullptr);
    RegisterConstants(e.context);
    RegisterAPIFunctions(e.context);
    if (SCRIPT_Parse(e.context) != SCRIPT_OK)
        return FailLoad(QStringLiteral("Script file not parsed. could not create globals"));
    e.closing = false;
    e.hasError = false;
    return 0;
}

int LoadFromDisk(const QString &path)
{
    QString text;
    if (!ReadProjectFile(path, &text)) {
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
    if (!HasUserFunction(UF_ON_PROJECT_LOAD)) {
        ReportMissingUserFunction(UF_ON_PROJECT_LOAD);
        return -1;
    }
    return 0;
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
    const QByteArray name = GetUserFunctionName(id).left(50).toUtf8();
    if (name.isEmpty() || SCRIPT_HasError(e.context) || e.context->lexer.stop)
        return false;
    // Only a function the script defines counts: an API function or a
    // constant of the same name is no event function.
    const SCRIPT_SYMBOL *s = SCRIPT_FindSymbol(e.context, name.constData(), static_cast<size_t>(name.size()));
    return s && s->kind == SYM_FUNCTION && s->body && !s->native;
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
    QString text = E().errorText.simplified();
    text.remove(QLatin1Char('.'));
    if (E().errorLine >= 0)
        text += QStringLiteral(" at line ") + QString::number(E().errorLine);
    return text;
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
