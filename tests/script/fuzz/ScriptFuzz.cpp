// Fuzz target of the project script interpreter: lexer, parser and evaluation on any text.
//
// Each input is a script text. It is read with the named constants and a
// set of API prototypes registered, as the script engine does, then every
// distinct word of the text that names a script function is called with
// arguments taken from the text. Checked beyond the sanitizers: every call
// gives back its part of the arena, no call is left running, and the space
// between the arena's two ends stays poisoned under AddressSanitizer, so an
// overrun of either end is reported where it happens.
#include "script/ScriptConst.h"
#include "script/ScriptInterpreter.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

SCRIPT_CONTEXT *g_context = nullptr;

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "script fuzz: invariant broken: %s\n", what);
        std::abort();
    }
}

// A generic API function: reads every argument as a text, as the API stubs
// do for their text parameters, and returns a value derived from them.
int Generic(SCRIPT_CONTEXT *context, const I64 *args, U32 count)
{
    U32 sum = 0;   // wraps: any argument value is fine
    for (U32 i = 0; i < count; ++i) {
        if (const char *text = SCRIPT_GetString(context, args[i]))
            sum += static_cast<U32>(std::strlen(text));
        else
            sum += static_cast<U32>(args[i]);
    }
    return static_cast<int>(sum);
}

// Calls a script function by name from inside a call, as event functions
// run while a command executes.
int CallBack(SCRIPT_CONTEXT *context, const I64 *args, U32 count)
{
    const char *name = count > 0 ? SCRIPT_GetString(context, args[0]) : nullptr;
    if (!name)
        return -1;
    I64 result = 0;
    const I64 arg = count > 1 ? args[1] : 0;
    const int rc = SCRIPT_CallFunction(context, name, 1, &arg, &result);
    return rc == SCRIPT_OK ? static_cast<int>(result) : rc;
}

int RunBack(SCRIPT_CONTEXT *context, const I64 *args, U32 count)
{
    const char *name = count > 0 ? SCRIPT_GetString(context, args[0]) : nullptr;
    return name ? SCRIPT_RunFunction(context, name) : -1;
}

int Stop(SCRIPT_CONTEXT *context, const I64 *, U32)
{
    SCRIPT_Stop(context);
    return 0;
}

struct Api {
    const char *prototype;
    SCRIPT_NATIVE native;
};

const Api kApis[] = {
    {"__api__ int File.Open (const char* sFileName);", Generic},
    {"__api__ int File.Load (const char* sFileName, unsigned int Addr);", Generic},
    {"__api__ int Util.Log (const char* sText);", Generic},
    {"__api__ int Util.Sleep (int ms);", Generic},
    {"__api__ int Debug.Connect(void);", Generic},
    {"__api__ int Window.CloseAll ();", Generic},
    {"__api__ int Break.SetOnSymbol (unsigned char* sSymbolName, int AccessType, int AccessSize, unsigned int Value, unsigned int ValueMask);", Generic},
    {"__api__ int Target.ReadU32 (unsigned int Addr);", Generic},
    {"__api__ int Target.WriteU32 (unsigned int Addr, unsigned int Value);", Generic},
    {"__api__ int Project.SetDevice (const char* sDevice);", Generic},
    {"__api__ int Exec.Command (const char* sCommand);", Generic},
    {"__api__ int Script.Call (const char* sFunc, int Arg);", CallBack},
    {"__api__ int Script.Run (const char* sFunc);", RunBack},
    {"__api__ int Script.Stop (void);", Stop},
};

void Register(SCRIPT_CONTEXT *context)
{
    for (int i = 0; i < SCRIPT_CONST_COUNT; ++i) {
        const SCRIPT_CONST *c = ScriptConst::At(i);
        (void)SCRIPT_AddConstant(context, c->Name, c->Value);   // names that are no identifiers are never found
    }
    (void)SCRIPT_AddConstant(context, "RM_BREAK_AT_MAIN", ScriptConstValue::RM_BREAK_AT_SYMBOL);
    for (const Api &api : kApis)
        Check(SCRIPT_RegisterAPI(context, api.prototype, api.native) == SCRIPT_OK, "a prototype registers");
}

// The distinct identifiers of the text, at most 16: candidates to call.
std::set<std::string> Words(const std::string &text)
{
    std::set<std::string> words;
    for (size_t i = 0; i < text.size() && words.size() < 16;) {
        const char ch = text[i];
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_') {
            size_t j = i + 1;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' || text[j] == '.'))
                ++j;
            words.insert(text.substr(i, j - i));
            i = j;
        } else {
            ++i;
        }
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static void *arena = std::malloc(SCRIPT_ARENA_SIZE);
    // The text ends at its first zero byte, as a project file read into memory does.
    const std::string text(reinterpret_cast<const char *>(data), size);
    SCRIPT_CONTEXT *context = SCRIPT_Create(arena, SCRIPT_ARENA_SIZE, text.c_str());
    Check(context != nullptr, "an instance is created");
    g_context = context;
    SCRIPT_SetStepLimit(context, 20000);
    Register(context);
    if (SCRIPT_Parse(context) != SCRIPT_OK) {
        Check(SCRIPT_GetCallSpace(context) == 0, "a failed parse holds no call space");
        return 0;
    }
    // Half the inputs are read whole first, as a project file is loaded; a
    // body that does not read leaves the error mark set and nothing runs.
    if (size > 0 && (data[0] & 1) && SCRIPT_CheckFunctions(context) != SCRIPT_OK) {
        Check(SCRIPT_HasError(context), "a body that does not read leaves the error mark");
        Check(SCRIPT_GetCallSpace(context) == 0, "a check holds no call space");
        return 0;
    }
    Check(SCRIPT_GetCallSpace(context) == 0, "a check gives back its call space");
    I64 args[4] = {};
    for (size_t i = 0; i < 4 && i < size; ++i)
        args[i] = static_cast<I8>(data[i]);
    for (const std::string &word : Words(text)) {
        I64 result = 0;
        (void)SCRIPT_CallFunction(context, word.c_str(), 4, args, &result);
        Check(!SCRIPT_IsExecuting(context), "no call is left running");
        Check(SCRIPT_GetCallSpace(context) == 0, "every call gives back its arena space");
    }
    (void)SCRIPT_RunFunction(context, "OnProjectLoad");
    Check(SCRIPT_GetCallSpace(context) == 0, "a run gives back its arena space");
    return 0;
}
