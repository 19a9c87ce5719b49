// An interpreter instance over a test script, with recording API functions.
#pragma once

#include "script/ScriptConst.h"
#include "script/ScriptInterpreter.h"

#include <memory>
#include <string>
#include <vector>

// One instance in its own arena, set up as the script engine does: the named
// constants (and the deprecated alias), then the API prototypes below, then
// the text. The API functions record what they receive.
class ScriptFixture {
public:
    ScriptFixture() : m_arena(std::make_unique<U8[]>(SCRIPT_ARENA_SIZE)) {}

    // Creates the instance, registers constants and API, parses. The parse result.
    int Load(const std::string &text)
    {
        m_text = text;
        m_errors.clear();
        s_current = this;
        m_context = SCRIPT_Create(m_arena.get(), SCRIPT_ARENA_SIZE, m_text.c_str());
        if (!m_context)
            return -100;
        SCRIPT_SetErrorHandler(m_context, OnError, this);
        for (int i = 0; i < SCRIPT_CONST_COUNT; ++i)
            (void)SCRIPT_AddConstant(m_context, ScriptConst::At(i)->Name, ScriptConst::At(i)->Value);
        (void)SCRIPT_AddConstant(m_context, "RM_BREAK_AT_MAIN", ScriptConstValue::RM_BREAK_AT_SYMBOL);
        const struct {
            const char *prototype;
            SCRIPT_NATIVE native;
        } apis[] = {
            {"__api__ int Util.Log (const char* sText);", Log},
            {"__api__ int Test.Add (int a, int b);", Add},
            {"__api__ int Test.Count (void);", Count},
            {"__api__ int Test.Call (const char* sFunc, int Arg);", CallBack},
            {"__api__ int Test.Run (const char* sFunc);", RunBack},
            {"__api__ int Test.Stop (void);", Stop},
        };
        for (const auto &api : apis) {
            if (SCRIPT_RegisterAPI(m_context, api.prototype, api.native) != SCRIPT_OK)
                return -101;
        }
        return SCRIPT_Parse(m_context);
    }

    // Calls a script function; the status, and the value in *value.
    int Call(const char *name, std::vector<I64> args = {}, I64 *value = nullptr)
    {
        I64 result = 0;
        const int rc = SCRIPT_CallFunction(m_context, name, static_cast<U32>(args.size()), args.data(), &result);
        if (value)
            *value = result;
        return rc;
    }

    SCRIPT_CONTEXT *Context() const { return m_context; }
    std::string Error() const
    {
        const char *text = SCRIPT_GetErrorText(m_context);
        return text ? text : "";
    }
    U32 ErrorLine() const { return SCRIPT_GetErrorLine(m_context); }

    std::vector<std::string> m_log;               // texts given to Util.Log
    std::vector<std::pair<std::string, U32>> m_errors;   // what the error handler heard
    int m_count = 0;                              // calls of Test.Count

private:
    static void OnError(void *user, const char *text, U32 line)
    {
        static_cast<ScriptFixture *>(user)->m_errors.emplace_back(text, line);
    }
    static int Log(SCRIPT_CONTEXT *c, const I64 *args, U32 count)
    {
        const char *text = count == 1 ? SCRIPT_GetString(c, args[0]) : nullptr;
        s_current->m_log.push_back(text ? text : "<no text>");
        return 0;
    }
    static int Add(SCRIPT_CONTEXT *, const I64 *args, U32 count)
    {
        return count == 2 ? static_cast<int>(args[0] + args[1]) : -99;
    }
    static int Count(SCRIPT_CONTEXT *, const I64 *, U32)
    {
        return ++s_current->m_count;
    }
    static int CallBack(SCRIPT_CONTEXT *c, const I64 *args, U32 count)
    {
        const char *name = count == 2 ? SCRIPT_GetString(c, args[0]) : nullptr;
        I64 result = 0;
        const int rc = name ? SCRIPT_CallFunction(c, name, 1, &args[1], &result) : -98;
        return rc == SCRIPT_OK ? static_cast<int>(result) : 1000 + rc;
    }
    static int RunBack(SCRIPT_CONTEXT *c, const I64 *args, U32 count)
    {
        const char *name = count == 1 ? SCRIPT_GetString(c, args[0]) : nullptr;
        return name ? SCRIPT_RunFunction(c, name) : -98;
    }
    static int Stop(SCRIPT_CONTEXT *c, const I64 *, U32)
    {
        SCRIPT_Stop(c);
        return 0;
    }

    static inline ScriptFixture *s_current = nullptr;
    std::unique_ptr<U8[]> m_arena;
    std::string m_text;
    SCRIPT_CONTEXT *m_context = nullptr;
};
