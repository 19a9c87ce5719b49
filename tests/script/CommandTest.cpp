// Command texts: names, argument lists, typed commands and their echo.
#include "script/Command.h"
#include "script/GuiAction.h"

#include <QAction>

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char *name;
    const char *text;
    bool ok;
    const char *result;
};
const NameCase kNames[] = {
    {"prototype", "__api__ int File.Open (const char* sFileName);", true, "File.Open"},
    {"no blank before parenthesis", "__api__ int Debug.Connect(void);", true, "Debug.Connect"},
    {"several blanks before parenthesis", "__api__ int Profile.Export   (const char* s);", true, "Profile.Export"},
    {"typed parenthesis form", "  Break.Set (0x100)", true, "Break.Set"},
    {"blank form", "  Target.ReadU32 0x20000000", true, "Target.ReadU32"},
    {"name of one character", "x(1)", false, ""},
    {"parenthesis first", "(1)", false, ""},
    {"only blanks before parenthesis", "   (1)", false, ""},
    {"name of two characters", "ab(1)", true, "ab"},
    {"empty text", "", true, ""},
};

TEST(Command, GetFunctionName)
{
    for (const NameCase &c : kNames) {
        SCOPED_TRACE(c.name);
        bool ok = !c.ok;
        EXPECT_EQ(QLatin1String(c.result), Command::GetFunctionName(QLatin1String(c.text), &ok));
        EXPECT_EQ(c.ok, ok);
    }
}

struct SplitCase {
    const char *name;
    const char *text;
    QStringList args;
};

TEST(Command, SplitArgs)
{
    const SplitCase cases[] = {
        {"void", "__api__ int File.SaveAll (void);", {}},
        {"VOID in other case", "Debug.Halt(VOID)", {}},
        {"empty parentheses", "__api__ int Window.CloseAll ();", {}},
        {"no closing parenthesis", "Break.Set (0x100", {}},
        {"parameters trimmed", "File.Load ( \"a.elf\" ,  0x100 )", {"a.elf", "0x100"}},
        {"comma inside quotes", "Util.Log (\"a, b\", 2)", {"a, b", "2"}},
        {"blank form", "Target.WriteU32 0x100 5", {"0x100", "5"}},
        {"blank inside quotes", "File.Open \"my file.elf\"", {"my file.elf"}},
        {"two blanks give an empty argument", "Target.WriteU32 0x100  5", {"0x100", "", "5"}},
        // "^" parks separators during the split, so a typed one comes back as a
        // separator character inside its argument.
        {"caret outside quotes", "Target.WriteU32 0x100^5 7", {"0x100 5", "7"}},
        {"caret in parenthesis form", "Util.Log (a^b, c)", {"a,b", "c"}},
        {"no blank", "Debug.Halt", {}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.args, Command::SplitArgs(QLatin1String(c.text)));
    }
}

// A small window holding the actions these tests type commands for.
class CommandResolve : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"actionWatch", "actionBreakEdit", "actionToolsPreferences", "actionFileLoad",
                                 "actionFileOpen", "actionDebugHalt", "actionBreakSetOnSymbol",
                                 "actionSetTIFSpeed", "actionTargetWriteU32"}) {
            auto *action = new QAction(&m_window);
            action->setObjectName(QLatin1String(name));
        }
        GuiAction::Link(&m_window);
    }
    QObject m_window;
};

TEST_F(CommandResolve, FindsByNameOrAliasWithoutCase)
{
    struct Case { const char *typed; int id; };
    const Case cases[] = {
        {"Watch x", ACTION_WATCH_ADD},
        {"watch x", ACTION_WATCH_ADD},
        {"WATCH.ADD(x)", ACTION_WATCH_ADD},
        {"Edit.Break 1", ACTION_BREAK_EDIT},
        {"Tools.Preferences", ACTION_TOOLS_PREFERENCES},
        {"Edit.Preferences", ACTION_TOOLS_PREFERENCES},
        {"file.load a.elf 0x100 7", ACTION_FILE_LOAD},   // a count no action has: still found
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        bool ok = false;
        EXPECT_EQ(c.id, Command::Resolve(QLatin1String(c.typed), &ok).ActionID);
        EXPECT_TRUE(ok);
    }
    for (const char *typed : {"No.Such x", "x(1)", ""}) {
        bool ok = true;
        EXPECT_EQ(ACTION_FALLBACK, Command::Resolve(QLatin1String(typed), &ok).ActionID) << typed;
        EXPECT_FALSE(ok) << typed;
    }
}

TEST_F(CommandResolve, AttachesTheTypedArguments)
{
    bool ok = false;
    Command::Resolve(QStringLiteral("File.Load \"my file.elf\" 0x100"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ((QStringList{"my file.elf", "0x100"}), GuiAction::GetArgs(ACTION_FILE_LOAD));
    EXPECT_TRUE(GuiAction::CheckParamCount(ACTION_FILE_LOAD, -1));

    // Without arguments the slot is emptied, not left with the last list.
    Command::Resolve(QStringLiteral("Debug.Halt"), &ok);
    Command::Resolve(QStringLiteral("File.Load"), &ok);
    EXPECT_FALSE(GuiAction::GetAction(ACTION_FILE_LOAD)->data().isValid());
}

TEST_F(CommandResolve, EchoesTheInvocation)
{
    struct Case { const char *typed; int id; const char *echo; };
    const Case cases[] = {
        {"Debug.Halt", ACTION_DEBUG_HALT, "Debug.Halt();"},
        {"File.Open a.elf", ACTION_FILE_OPEN, "File.Open (\"a.elf\");"},
        {"File.Load \"a b.elf\" 0x100", ACTION_FILE_LOAD, "File.Load (\"a b.elf\", 0x100);"},
        {"Break.SetOnSymbol (counter, 1, 4, 0, 0)", ACTION_BREAK_SET_ON_SYMBOL,
         "Break.SetOnSymbol (\"counter\", 1, 4, 0, 0);"},
        {"Project.SetTIFSpeed \"4 MHz\"", ACTION_PROJECT_SET_TIF_SPEED, "Project.SetTIFSpeed (\"4 MHz\");"},
        {"Target.WriteU32 0x20000000 \"12 kHz\"", ACTION_TARGET_WRITE_U32, "Target.WriteU32 (0x20000000, 12000);"},
        {"Target.WriteU32 (010, word)", ACTION_TARGET_WRITE_U32, "Target.WriteU32 (010, word);"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        bool ok = false;
        Command::Resolve(QLatin1String(c.typed), &ok);
        EXPECT_EQ(QLatin1String(c.echo), GuiAction::GetCommandText(c.id));
    }
    EXPECT_TRUE(GuiAction::GetCommandText(ACTION_DATA_GRAPH_SHOW_GRAPH).isEmpty());
}

} // namespace
