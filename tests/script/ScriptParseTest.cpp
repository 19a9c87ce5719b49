// Script language: lexical rules, function heads, API prototypes and the top level.
#include "ScriptFixture.h"

#include "script/GuiAction.h"
#include "script/GuiActionTable.h"

#include <gtest/gtest.h>

namespace {

// Drives the parser through the fixture and checks what it accepts, which message and line it
// records, and what the instance refuses. Loading registers the constants and API functions first
// and then parses the text; parsing checks heads, braces, comments and literals, while a wrong
// statement in a body shows up only when the function is called. Later tests create instances
// directly in their own arena to cover registration, the stop mark and a full arena. Status,
// message and line are checked together because a parse can fail without recording a message.
struct ParseCase {
    const char *name;
    const char *text;
    int rc;
    const char *error;   // "" when no message is recorded
    U32 line;
};

TEST(ScriptParse, TopLevelAndBodies)
{
    const ParseCase cases[] = {
        {"only blanks and comments", "  // one\n/* two\n three */\t\r\n", SCRIPT_OK, "", 0},
        {"empty text", "", SCRIPT_OK, "", 0},
        {"one function", "void OnProjectLoad (void) {\n}\n", SCRIPT_OK, "", 0},
        {"brace in a string literal", "void F (void) { Util.Log (\"}\"); Util.Log (\"{{\"); }\nvoid G (void) { }\n",
         SCRIPT_OK, "", 0},
        {"brace in comments", "void F (void) { // }\n /* { */ }\nvoid G (void) { }\n", SCRIPT_OK, "", 0},
        {"escaped quote in a body literal", "void F (void) { Util.Log (\"a\\\"}\"); }\nvoid G (void) { }\n",
         SCRIPT_OK, "", 0},
        {"comment not closed", "void F (void) { }\n/* open\n\n", SCRIPT_FAILED,
         "C-comment has not been closed properly", 4},
        {"unknown word at the top", "void F (void) { }\nnothing F (void) { }\n", SCRIPT_FAILED, "Syntax error.", 2},
        {"global variable", "int x;\n", SCRIPT_FAILED, "Expected a '('", 1},
        {"no body", "void F (void);\n", SCRIPT_FAILED, "Expected '{'", 1},
        {"braces unbalanced", "void F (void) {\n { }\n", SCRIPT_FAILED, "Unexpected end of file looking for '}'", 3},
        {"no function name", "void (void) { }", SCRIPT_FAILED, "Expected an identifier.", 1},
        {"no parenthesis", "void F void) { }", SCRIPT_FAILED, "Expected a '('", 1},
        {"line feed in a literal", "void F (void) {\n Util.Log (\"ab\ncd\");\n}\n", SCRIPT_FAILED,
         "Illegal character in string", 2},
        {"literal to the end of the text", "void F (void) { Util.Log (\"ab", SCRIPT_FAILED,
         "Illegal character in string", 1},
        {"unknown escape", "void F (void) {\n\n Util.Log (\"a\\qb\");\n}\n", SCRIPT_FAILED,
         "Unexpected escape character.", 3},
        {"__api__ on a script function", "__api__ int Hack (void) { return 1; }", SCRIPT_FAILED, "Syntax error.", 1},
        {"lines after an attribute count once", "__api__\n\nint Hack (void) { }", SCRIPT_FAILED, "Syntax error.", 3},
        {"parameter without name", "int F (int) { }", SCRIPT_FAILED, "Expected an identifier.", 1},
        {"void followed by a parameter", "int F (void x) { }", SCRIPT_FAILED, "Syntax error.", 1},
        // A type word that names another kind of symbol ends the head without a message.
        {"constant as return type", "RM_RESET_HALT F (void) { }", SCRIPT_FAILED, "", 0},
        {"attribute after a modifier", "const __api__ int F (void) { }", SCRIPT_FAILED, "", 0},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFixture f;
        EXPECT_EQ(c.rc, f.Load(c.text));
        EXPECT_EQ(c.error, f.Error());
        EXPECT_EQ(c.line, f.ErrorLine());
        if (*c.error) {
            // Exactly one report per failure, and the size must be asserted before element 0 is
            // read.
            ASSERT_EQ(1u, f.m_errors.size());
            EXPECT_EQ(c.error, f.m_errors[0].first);
            EXPECT_EQ(c.line, f.m_errors[0].second);
        } else {
            EXPECT_TRUE(f.m_errors.empty());
        }
    }
}

TEST(ScriptParse, FunctionHeads)
{
    ScriptFixture f;
    ASSERT_EQ(SCRIPT_OK, f.Load("/* head */\nconst unsigned int Two (int a char* b) {\n}\n"
                                "int Two (void) { return 2; }\n"
                                "void OnProjectLoad (void) { }\n"));
    const SCRIPT_SYMBOL *two = SCRIPT_FindSymbol(f.Context(), "Two", 3);
    ASSERT_NE(nullptr, two);
    // Two declarations without a comma between them are two parameters; a
    // second definition is parsed but every call runs the first.
    I64 value = 0;
    EXPECT_EQ(SCRIPT_OK, f.Call("Two", {1, 2}, &value));
    // The first definition has an empty body, and a function that ends without return gives -1. A
    // result of 2 would mean that the second definition had run.
    EXPECT_EQ(-1, value);
    EXPECT_EQ(nullptr, SCRIPT_FindSymbol(f.Context(), "Tw", 2));
    EXPECT_EQ(nullptr, SCRIPT_FindSymbol(f.Context(), "two", 3));   // names compare with case

    // An argument block holds 32 values: a 33rd parameter is refused.
    const auto head = [](int n) {
        std::string text = "int Many (";
        for (int i = 0; i < n; ++i)
            text += (i ? ", int p" : "int p") + std::to_string(i);
        return text + ")";
    };
    EXPECT_EQ(SCRIPT_FAILED, f.Load(head(SCRIPT_MAX_PARAMS + 1) + " { }"));
    EXPECT_EQ("Too many parameters.", f.Error());
    ASSERT_EQ(SCRIPT_OK, f.Load(head(SCRIPT_MAX_PARAMS) + " { return p31; }")) << f.Error();
    std::vector<I64> args(SCRIPT_MAX_PARAMS);
    // Only the last argument is not zero, so p31 returning 5 shows that the 32nd value arrives in
    // its own place.
    args.back() = 5;
    EXPECT_EQ(SCRIPT_OK, f.Call("Many", args, &value));
    EXPECT_EQ(5, value);
    EXPECT_EQ(SCRIPT_FAILED, f.Call("Many", std::vector<I64>(SCRIPT_MAX_PARAMS + 1)));
}

TEST(ScriptParse, ApiPrototypes)
{
    ScriptFixture f;
    ASSERT_EQ(SCRIPT_OK, f.Load(""));
    SCRIPT_CONTEXT *c = f.Context();
    const auto native = [](SCRIPT_CONTEXT *, const I64 *, U32) { return 7; };
    EXPECT_EQ(SCRIPT_OK, SCRIPT_RegisterAPI(c, "__api__ int File.Open (const char* sFileName);", native));
    EXPECT_NE(nullptr, SCRIPT_FindSymbol(c, "File.Open", 9));
    EXPECT_EQ(nullptr, SCRIPT_FindSymbol(c, "File", 4));   // the point belongs to the name

    struct Case {
        const char *prototype;
        const char *error;
    };
    const Case refused[] = {
        {"__api__ int File.Close (const char* sFileName)", "Expected a ';'"},
        {"int Plain (void);", "Syntax error."},   // only __api__ calls native code
        {"__api__ int Bad (const char*);", "Expected an identifier."},
    };
    for (const Case &r : refused) {
        // The first recorded error is kept, so each prototype needs a fresh instance; otherwise a
        // later case would read the message of an earlier one.
        ScriptFixture g;
        ASSERT_EQ(SCRIPT_OK, g.Load("int F (void) { return 1; }"));
        EXPECT_EQ(SCRIPT_FAILED, SCRIPT_RegisterAPI(g.Context(), r.prototype, native)) << r.prototype;
        EXPECT_EQ(r.error, g.Error()) << r.prototype;
    }
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_RegisterAPI(c, "__api__ int X (void);", nullptr));
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_RegisterAPI(nullptr, "__api__ int X (void);", native));
}

// Every prototype of the command table, and its alias, registers; the
// script is read from its own text afterwards.
TEST(ScriptParse, EveryCommandPrototypeRegisters)
{
    const std::string text = "int F (void) { return File.Open (\"a.elf\") + Watch (\"x\"); }";
    std::vector<U8> arena(SCRIPT_ARENA_SIZE);
    SCRIPT_CONTEXT *c = SCRIPT_Create(arena.data(), arena.size(), text.c_str());
    ASSERT_NE(nullptr, c);
    const auto native = [](SCRIPT_CONTEXT *, const I64 *, U32) { return 1; };
    int registered = 0;
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        for (const QString &prototype : {GuiAction::GetPrototype(id), GuiAction::GetAliasPrototype(id)}) {
            if (prototype.isEmpty())
                continue;
            // The Latin-1 bytes live only until the end of this statement, so a registered command
            // must work later without its prototype text. The call of F below depends on that.
            EXPECT_EQ(SCRIPT_OK, SCRIPT_RegisterAPI(c, prototype.toLatin1().constData(), native))
                << prototype.toStdString() << ": " << (SCRIPT_GetErrorText(c) ? SCRIPT_GetErrorText(c) : "");
            ++registered;
        }
    }
    EXPECT_EQ(158 + 13, registered);
    ASSERT_EQ(SCRIPT_OK, SCRIPT_Parse(c)) << SCRIPT_GetErrorText(c);
    I64 value = 0;
    EXPECT_EQ(SCRIPT_OK, SCRIPT_CallFunction(c, "F", 0, nullptr, &value));
    // The shared native returns 1 for every command, so 1 + 1 shows that File.Open and Watch both
    // resolved and were called.
    EXPECT_EQ(2, value);
}

TEST(ScriptParse, RefusesWhatIsMissingOrBlocked)
{
    std::vector<U8> arena(SCRIPT_ARENA_SIZE);
    EXPECT_EQ(nullptr, SCRIPT_Create(nullptr, arena.size(), ""));
    EXPECT_EQ(nullptr, SCRIPT_Create(arena.data(), arena.size(), nullptr));
    // 64 bytes cannot hold even the instance's own data, so creation fails instead of writing past
    // the buffer.
    EXPECT_EQ(nullptr, SCRIPT_Create(arena.data(), 64, ""));
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_Parse(nullptr));
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_RunFunction(nullptr, "F"));

    // The stop mark refuses every further operation.
    SCRIPT_CONTEXT *c = SCRIPT_Create(arena.data(), arena.size(), "void F (void) { }");
    ASSERT_NE(nullptr, c);
    SCRIPT_Stop(c);
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_AddConstant(c, "X", 1));
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_Parse(c));
    // F was never parsed here, and an unknown name normally gives SCRIPT_NOT_FOUND. SCRIPT_FAILED
    // therefore shows that the stop mark is checked before the name is looked up.
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_RunFunction(c, "F"));
    EXPECT_EQ(SCRIPT_FAILED, SCRIPT_CallFunction(c, "F", 0, nullptr, nullptr));

    // A second instance over the same arena starts afresh.
    c = SCRIPT_Create(arena.data(), arena.size(), "void F (void) { }");
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(SCRIPT_OK, SCRIPT_Parse(c));
    EXPECT_EQ(SCRIPT_OK, SCRIPT_RunFunction(c, "F"));
}

TEST(ScriptParse, ArenaHoldsEverythingAndRunsFull)
{
    // Names fill the permanent end until the arena refuses more, cleanly.
    std::vector<U8> arena(SCRIPT_ARENA_SIZE);
    SCRIPT_CONTEXT *c = SCRIPT_Create(arena.data(), arena.size(), "");
    ASSERT_NE(nullptr, c);
    const size_t start = SCRIPT_GetFreeSpace(c);
    // The instance may use less than 4096 bytes of the arena for itself before anything is added.
    EXPECT_GT(start, SCRIPT_ARENA_SIZE - 4096);
    const std::string name(1000, 'n');
    int added = 0;
    // The same name is added each time. A duplicate is not refused and takes new space, so the
    // loop ends only when the arena is full; if duplicates shared their storage, it would not end
    // that way.
    while (SCRIPT_AddConstant(c, name.c_str(), added) == SCRIPT_OK)
        ++added;
    EXPECT_GT(added, 500);
    // One entry needs its 1000 characters and some bookkeeping, so a refusal with 1100 bytes or
    // more still free would have come too early.
    EXPECT_LT(SCRIPT_GetFreeSpace(c), 1100u);
    // Constants must not touch the space used by calls, even when the last one is refused.
    EXPECT_EQ(0u, SCRIPT_GetCallSpace(c));
}

} // namespace
