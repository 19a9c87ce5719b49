// Script interpreter: expressions, statements, locals, calls and their errors.
#include "ScriptFixture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The value of an expression, evaluated as the return value of a function.
struct ValueCase {
    const char *expression;
    I64 value;
};

TEST(ScriptRun, Expressions)
{
    const ValueCase cases[] = {
        // Every operator has its own precedence; equal or higher ones to the right group right.
        {"2 * 3 + 4", 10}, {"1 + 2 * 3", 7}, {"10 - 4 - 3", 9}, {"8 / 2 * 2", 2}, {"1 << 2 + 1", 8},
        {"(10 - 4) - 3", 3}, {"(1 + 2) * 3", 9}, {"7 / -2", -3}, {"-7 / 2", -3},
        {"0xFFFFFFFF", 4294967295LL}, {"-0xFFFFFFFF", -4294967295LL}, {"007", 7}, {"0x1f + 0xA", 41},
        {"0x7FFFFFFFFFFFFFFF + 1", INT64_MIN}, {"1 << 64", 1}, {"1 << 63 >> 63", -1}, {"-8 >> 1", -4},
        {"5 & 3", 1}, {"5 | 3", 7}, {"5 ^ 3", 6}, {"1 && 2", 1}, {"1 && 0", 0}, {"0 || 2", 1}, {"0 || 0", 0},
        {"3 >= 3", 1}, {"3 <= 2", 0}, {"3 > 2", 1}, {"3 < 2", 0}, {"2 == 2", 1}, {"2 != 2", 0}, {"-1 < 0", 1},
        // Named constants and native results are signed 32-bit values.
        {"RM_BREAK_AT_SYMBOL", 1}, {"RM_BREAK_AT_MAIN", 1}, {"BP_STATE_DISABLED", 3}, {"FREQ_4_MHZ", 4000000},
        {"DISABLED", 0}, {"Test.Add (2, 3)", 5}, {"Test.Add (2 3)", 5}, {"Test.Add (-5, 0)", -5},
        {"Test.Add (0x7FFFFFFF, 1)", INT32_MIN}, {"Test.Add ((1), Test.Add (2, 3)) * 2", 12},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.expression);
        ScriptFixture f;
        ASSERT_EQ(SCRIPT_OK, f.Load(std::string("__int64 F (void) { return ") + c.expression + "; }")) << f.Error();
        I64 value = 0;
        EXPECT_EQ(SCRIPT_OK, f.Call("F", {}, &value)) << f.Error();
        EXPECT_EQ(c.value, value);
    }
}

// The value of a function body.
struct BodyCase {
    const char *name;
    const char *body;
    I64 value;
};

TEST(ScriptRun, StatementsAndLocals)
{
    const BodyCase cases[] = {
        {"int keeps 32 bits, read zero-extended", "int x; x = -1; return x;", 4294967295LL},
        {"so an int is never below 0", "int x; x = -1; return x < 0;", 0},
        {"char keeps 8 bits", "char c; c = 300; return c;", 44},
        {"__int64 keeps the sign", "__int64 w; w = -1; return w;", -1},
        {"native -1 compares with 0xFFFFFFFF", "unsigned int u; u = Test.Add (-1, 0); return u == 0xFFFFFFFF;", 1},
        {"no return", "int x; x = 1;", -1},
        {"empty body", "", -1},
        {"statements behind return do not run", "return 4; Test.Count ();", 4},
        {"return in an untaken branch", "if (0) return 1; return 2;", 2},
        {"if and else", "if (0) return 1; else if (1) return 2; else return 3;", 2},
        {"else binds to the nearest if", "if (1) if (0) return 1; else return 2; return 3;", 2},
        {"blocks", "int x; x = 0; if (1) { x += 1; x += 2; } else { x = 9; } return x;", 3},
        {"while", "int i; int s; i = 0; s = 0; while (i < 10) { s += i; i += 1; } return s;", 45},
        {"while (0) runs nothing", "while (0) { return 1; } return 2;", 2},
        {"do runs once", "int i; i = 5; do { i += 1; } while (0); return i;", 6},
        {"do loops", "int i; i = 0; do i += 2; while (i < 9); return i;", 10},
        {"return inside a loop", "int i; i = 0; while (1) { i += 1; if (i == 7) return i; } return 0;", 7},
        {"local from an untaken branch", "if (0) { int late; } late = 5; return late;", 5},
        {"compound operators", "int x; x = 5; x += 3; x <<= 2; x -= 1; x /= 2; x *= 3; x &= 0x3F; x |= 64; x ^= 1; x >>= 1; return x;",
         54},
        {"arrays", "int a[3]; char b[2]; a[0] = 1; a[2] = 0x100000005; b[1] = 257; return a[0] + a[2] + b[1];", 7},
        {"parenthesised literal stays a text", "Util.Log ((\"x\")); return 1;", 1},
        {"skip mode makes no call", "if (0) Test.Count (); return Test.Count ();", 1},
        {"&& evaluates both sides", "int x; x = 0 && Test.Count (); return Test.Count ();", 2},
        {"constant name as a statement", "RM_RESET_HALT return 3;", 3},
        {"assignment without operator ends the statement", "int x; x return 4;", 4},
        // Each pass declares another t; the name finds the first one.
        {"loops re-declare their locals", "int i; i = 0; while (i < 3) { int t; t = i; i += 1; } return t;", 2},
    };
    for (const BodyCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFixture f;
        ASSERT_EQ(SCRIPT_OK, f.Load(std::string("__int64 F (void) {\n") + c.body + "\n}\n")) << f.Error();
        I64 value = 0;
        EXPECT_EQ(SCRIPT_OK, f.Call("F", {}, &value)) << f.Error();
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(0u, SCRIPT_GetCallSpace(f.Context()));
    }
}

struct ErrorCase {
    const char *name;
    const char *body;   // starts on line 2
    const char *error;
    U32 line;
};

TEST(ScriptRun, ErrorsAreClearAndNeverCrash)
{
    const ErrorCase cases[] = {
        {"division by zero", "int x; x = 0;\nreturn 5 / x;", "Division by zero.", 3},
        {"most negative by -1", "return -0x8000000000000000 / -1;", "Division by zero.", 2},
        {"compound division by zero", "int x; x = 1; x /= 0;", "Division by zero.", 2},
        {"initialiser", "int x = 1;", "Expected a ';'", 2},
        {"for", "for (;;) { }", "Keyword \"for\" is not yet supported", 2},
        {"else without if", "else return 1;", "Keyword \"else\" is not allowed without \"if\"", 2},
        {"unknown statement", "\nx = 1;", "Syntax error.", 3},
        {"return without value", "return;", "Expected a value or an identifier.", 2},
        {"unknown name", "return y;", "Unknown identifier.", 2},
        {"type as value", "return int;", "Syntax error. Unexpected type", 2},
        {"unary operator", "return !1;", "Expected a value or an identifier.", 2},
        {"operator after a text", "Util.Log (\"a\" + 1);", "Expected a ')'", 2},
        {"text as number", "return (\"a\") + 1;", "Expected a base type.", 2},
        {"text as index", "int a[2]; return a[\"x\"];", "Expected a value.", 2},
        {"index out of range", "int a[2]; a[2] = 1;", "Array index out of range.", 2},
        {"negative index", "int a[2]; return a[-1];", "Array index out of range.", 2},
        {"compound on an element", "int a[2]; a[0] += 1;", "Expected a base type.", 2},
        {"array without index", "int a[2]; return a;", "Expected a '['", 2},
        {"pointer read", "char *p; return p;", "Expected a base type.", 2},
        {"pointer store", "char *p; p = 1;", "Assignments are allowed for base types only", 2},
        {"void store", "void v; v = 1;", "Base type size must be at least 1 byte", 2},
        {"void read", "void v; return v;", "Unsupported base type size.", 2},
        {"array length no literal", "int a[n];", "Expected an integer value", 2},
        {"array length zero", "int a[0];", "Invalid array length.", 2},
        {"array larger than the arena", "__int64 a[200000];", "Out of memory.", 2},
        {"array length that would wrap", "__int64 a[0x2000000000000001];", "Out of memory.", 2},
        {"declaration without name", "int ;", "Expected an identifier.", 2},
        {"do without while", "do { }\n\nreturn 1;", "Syntax error. missing \"while\" at line 4", 4},
        {"too few arguments", "return Test.Add (1);", "Expected a value or an identifier.", 2},
        {"too many arguments", "return Test.Add (1, 2, 3);", "Expected a ')'", 2},
        // A missing ';' belongs to the line of the statement it ends, not to the next.
        {"missing semicolon", "Test.Count ()", "Expected a ';'", 2},
        {"body runs off the end", "if (1)", "Syntax error.", 3},
        {"parameter unknown in a run", "return q;", "Unknown identifier.", 2},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFixture f;
        ASSERT_EQ(SCRIPT_OK, f.Load(std::string("int F (void) {\n") + c.body + "\n}\nint G (void) { return 5; }\n"))
            << f.Error();
        EXPECT_EQ(SCRIPT_FAILED, f.Call("F"));
        EXPECT_EQ(c.error, f.Error());
        EXPECT_EQ(c.line, f.ErrorLine());
        EXPECT_EQ(0u, SCRIPT_GetCallSpace(f.Context()));
        // A failed call clears the error mark: the next call runs.
        I64 value = 0;
        EXPECT_EQ(SCRIPT_OK, f.Call("G", {}, &value));
        EXPECT_EQ(5, value);
    }
}

TEST(ScriptRun, CallsOfScriptAndNativeFunctions)
{
    ScriptFixture f;
    ASSERT_EQ(SCRIPT_OK, f.Load("int Fact (int n) {\n if (n <= 1) return 1;\n return n * Fact (n - 1);\n}\n"
                                "int Twice (int n) { n = n * 2; return n; }\n"
                                "int Outer (int n) { return Twice (n) + n; }\n"
                                "int Inner (int n) { return n + 100; }\n"
                                "int ViaNative (int n) { return Test.Call (\"Inner\", n) + 1; }\n"
                                "int Failing (int n) { return 1 / 0; }\n"
                                "int AfterFailure (int n) { return Test.Call (\"Failing\", 0) + 1; }\n"
                                "int Byte (char c) { return c; }\n"
                                "int Text (const char* s) { return s; }\n"
                                "void Logs (void) { Util.Log (\"a\\tb\"); Util.Log (\"\"); Util.Log (0x1234); }\n"));
    struct Case {
        const char *function;
        I64 arg;
        int rc;
        I64 value;
    };
    const Case cases[] = {
        {"Fact", 10, SCRIPT_OK, 3628800},
        {"Outer", 21, SCRIPT_OK, 63},          // assigning a parameter changes only the callee's copy
        {"ViaNative", 5, SCRIPT_OK, 106},      // a native calls back into the script
        {"AfterFailure", 0, SCRIPT_OK, 1000 + SCRIPT_FAILED + 1},   // the nested failure is the native's to report
        {"Byte", 0x1FF, SCRIPT_OK, 0xFF},      // a parameter reads the low bytes of its argument
        {"Text", 0, SCRIPT_FAILED, 0},         // a pointer parameter cannot be read
        {"Nothing", 0, SCRIPT_NOT_FOUND, 0},
        {"Test.Add", 0, SCRIPT_NOT_FOUND, 0},  // only script functions run from the host
        {"RM_RESET_HALT", 0, SCRIPT_NOT_FOUND, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        I64 value = 0;
        EXPECT_EQ(c.rc, f.Call(c.function, {c.arg}, &value)) << f.Error();
        if (c.rc == SCRIPT_OK) {
            EXPECT_EQ(c.value, value);
        }
    }
    EXPECT_EQ(SCRIPT_OK, f.Call("Logs"));
    // A number passed for a text is no text: the native sees none.
    EXPECT_EQ((std::vector<std::string>{"a\tb", "", "<no text>"}), f.m_log);
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_CallFunction(f.Context(), "Fact", 1, nullptr, nullptr));
}

TEST(ScriptRun, RunawayWorkEndsWithAnError)
{
    struct Case {
        const char *name;
        std::string text;
        U64 stepLimit;
        int rc;
        const char *error;
    };
    // Built by appends: GCC 12 warns falsely (-Warray-bounds) of a literal
    // appended to a temporary std::string in a ThreadSanitizer build.
    std::string deep;
    deep.append(2000, '(').append(1, '1').append(2000, ')');
    const Case cases[] = {
        {"endless recursion", "int F (int n) { return F (n + 1); }", 0, SCRIPT_FAILED,
         "Maximum recursion depth exceeded."},
        // The innermost call from the native fails and the native reports it:
        // the outer calls go on.
        {"recursion through a native", "int F (int n) { return Test.Call (\"F\", n); }", 0, SCRIPT_OK,
         "Maximum recursion depth exceeded."},
        {"deep parentheses", "int F (int n) { return " + deep + "; }", 0, SCRIPT_FAILED,
         "Maximum nesting depth exceeded."},
        {"deep blocks", "int F (int n) { " + std::string(2000, '{') + std::string(2000, '}') + " }", 0, SCRIPT_FAILED,
         "Maximum nesting depth exceeded."},
        // A literal is made once per place in the text, so only the step
        // limit ends a loop that logs one.
        {"string literals in an endless loop", "int F (int n) { while (1) Util.Log (\"text\"); }", 1000000,
         SCRIPT_FAILED, "Script step limit exceeded."},
        {"declarations in a loop fill the arena", "int F (int n) { while (1) { int a[1000]; } }", 0, SCRIPT_FAILED,
         "Out of memory."},
        {"scalar declarations in a loop fill the arena", "int F (int n) { while (1) { int a; } }", 0, SCRIPT_FAILED,
         "Out of memory."},
        {"endless loop with a step limit", "int F (int n) { while (1) { } }", 100000, SCRIPT_FAILED,
         "Script step limit exceeded."},
        {"endless do loop with a step limit", "int F (int n) { do n += 1; while (1); }", 100000, SCRIPT_FAILED,
         "Script step limit exceeded."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFixture f;
        ASSERT_EQ(SCRIPT_OK, f.Load(c.text)) << f.Error();
        SCRIPT_SetStepLimit(f.Context(), c.stepLimit);
        EXPECT_EQ(c.rc, f.Call("F", {0}));
        // The innermost error is recorded first; nothing after it overwrites it.
        ASSERT_FALSE(f.m_errors.empty());
        EXPECT_EQ(c.error, f.m_errors.front().first);
        EXPECT_FALSE(SCRIPT_IsExecuting(f.Context()));
        EXPECT_EQ(0u, SCRIPT_GetCallSpace(f.Context()));
    }
}

// An event function that logs a literal runs at every halt of a session: the
// thousandth run must have as much arena left as the first.
TEST(ScriptRun, StringLiteralsDoNotUseUpTheArena)
{
    ScriptFixture f;
    ASSERT_EQ(SCRIPT_OK, f.Load("int F (int n) { while (n > 0) { Util.Log (\"halted\"); n -= 1; } return 0; }\n"
                                "int G (int n) { Util.Log (\"a\"); Util.Log (\"a\"); Util.Log (\"b\\n\"); return 0; }"))
        << f.Error();
    ASSERT_EQ(SCRIPT_OK, f.Call("G"));
    const size_t before = SCRIPT_GetFreeSpace(f.Context());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(SCRIPT_OK, f.Call("G")) << f.Error();
    ASSERT_EQ(SCRIPT_OK, f.Call("F", {100000})) << f.Error();
    EXPECT_EQ(3u * 1001 + 100000, f.m_log.size());
    EXPECT_EQ("a", f.m_log[3]);
    EXPECT_EQ("b\n", f.m_log[5]);   // each place keeps its own text
    EXPECT_EQ("halted", f.m_log.back());
    // Only the first call of F made its literal.
    EXPECT_GE(before, SCRIPT_GetFreeSpace(f.Context()));
    EXPECT_LT(before - SCRIPT_GetFreeSpace(f.Context()), 1024u);
}

TEST(ScriptRun, RunFunctionKeepsItsErrorAndTheStopMarkEndsQuietly)
{
    ScriptFixture f;
    ASSERT_EQ(SCRIPT_OK, f.Load("void Good (void) { Test.Count (); }\n"
                                "void Bad (void) { return x; }\n"
                                "void Stops (void) { while (1) { Test.Count (); Test.Stop (); } }\n"));
    EXPECT_EQ(SCRIPT_OK, SCRIPT_RunFunction(f.Context(), "Good"));
    EXPECT_EQ(SCRIPT_NOT_FOUND, SCRIPT_RunFunction(f.Context(), "Missing"));
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_RunFunction(f.Context(), "Bad"));
    EXPECT_TRUE(SCRIPT_HasError(f.Context()));
    // After a failed run the instance refuses every further run.
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_RunFunction(f.Context(), "Good"));
    EXPECT_EQ(1, f.m_count);

    ASSERT_EQ(SCRIPT_OK, f.Load("void Stops (void) { while (1) { Test.Count (); Test.Stop (); } }\n"));
    f.m_count = 0;
    EXPECT_EQ(SCRIPT_OK, SCRIPT_RunFunction(f.Context(), "Stops"));
    EXPECT_EQ(1, f.m_count);
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_RunFunction(f.Context(), "Stops"));
}

TEST(ScriptRun, TheInstanceIsNotReplacedWhileItExecutes)
{
    // A native function runs inside a call: the instance says it is
    // executing, and reading the text anew from there is refused, so that
    // the running call never continues in a replaced arena.
    static int seen = 0;
    ScriptFixture f;
    ASSERT_EQ(SCRIPT_OK, f.Load("int F (void) { return Probe (); }"));
    ASSERT_EQ(SCRIPT_OK, SCRIPT_RegisterAPI(f.Context(), "__api__ int Probe (void);",
                                            [](SCRIPT_CONTEXT *c, const I64 *, U32) {
                                                seen = (SCRIPT_IsExecuting(c) ? 1 : 0)
                                                       + (SCRIPT_Parse(c) == SCRIPT_FAILED ? 2 : 0)
                                                       + (SCRIPT_RegisterAPI(c, "__api__ int X (void);",
                                                                             [](SCRIPT_CONTEXT *, const I64 *, U32) {
                                                                                 return 0;
                                                                             }) == SCRIPT_FAILED ? 4 : 0);
                                                return 0;
                                            }));
    EXPECT_EQ(SCRIPT_OK, f.Call("F"));
    EXPECT_EQ(7, seen);
    EXPECT_FALSE(SCRIPT_IsExecuting(f.Context()));
}

} // namespace
