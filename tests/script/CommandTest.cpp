// Command texts: names, argument lists, typed commands and their echo.
#include "script/Command.h"
#include "script/GuiAction.h"
#include "script/ScriptInterpreter.h"

#include <QAction>

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

// Follows a command from typed text to its effect. Command cuts out the name and splits the
// arguments, Resolve finds the record by name or alias and attaches the arguments to its QAction,
// and GuiAction then writes the call back as text or triggers the handler. The first two tests
// work on text alone; the others need the QActions that the fixture links beforehand. Attached
// arguments stay with the action, so a test resolves or sets them before it reads an echo, a
// result or the arguments. Written texts are also run through the script interpreter, which must
// read the same value as the console.
struct NameCase {
    const char *name;
    const char *text;
    bool ok;
    const char *result;
};
// A name needs at least two characters: "x(1)" fails and "ab(1)" passes. Empty text gives an empty
// name but still reports success, so an empty result alone does not mean failure.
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
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails the test.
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

// With a parenthesis, commas separate the arguments and blanks around them are trimmed; without
// one, each blank separates, so two in a row enclose an empty argument. Quotes protect separators
// and turn on backslash escapes, while outside them a backslash is an ordinary character. An
// unquoted void of any case means no arguments.
TEST(Command, SplitArgs)
{
    // Unfinished input is treated in two ways: without the closing parenthesis the list is empty,
    // but without the closing quote the text is kept, and ("a, b) gives one argument, a, b.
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
        // A "^" is an ordinary character: a file may be called "a^b.elf".
        {"caret outside quotes", "Target.WriteU32 0x100^5 7", {"0x100^5", "7"}},
        {"caret in parenthesis form", "Util.Log (a^b, c)", {"a^b", "c"}},
        {"caret inside quotes", "File.Open (\"C:/a^b.elf\")", {"C:/a^b.elf"}},
        {"no blank", "Debug.Halt", {}},
        {"escaped quote inside quotes", "File.Open (\"my \\\"v2\\\".elf\")", {"my \"v2\".elf"}},
        {"escaped backslash and line feed", "Util.Log (\"a\\\\b\\nc\")", {"a\\b\nc"}},
        {"blanks inside quotes are kept", "Util.Log (\"  a  \" , 1)", {"  a  ", "1"}},
        {"quoted piece inside an argument", "File.Open C:/\"my dir\"/a.elf", {"C:/my dir/a.elf"}},
        {"quoted void is a text", "File.Open (\"void\")", {"void"}},
        {"parenthesis inside quotes", "Util.Log (\"f(1)\")", {"f(1)"}},
        {"missing closing quote", "Util.Log (\"a, b)", {"a, b"}},
        {"backslash outside quotes", "File.Open C:\\dir\\a.elf", {"C:\\dir\\a.elf"}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.args, Command::SplitArgs(QLatin1String(c.text)));
    }
}

// A small window holding the actions these tests type commands for.
class CommandResolve : public ::testing::Test {
protected:
    // Gives each test fresh QActions, so arguments attached in one test do not reach the next.
    // These are object names, which can differ from the command: actionWatch belongs to Watch.Add.
    // A test that types another command needs its action here, and a new console command also adds
    // a row to the expected help.
    void SetUp() override
    {
        for (const char *name : {"actionWatch", "actionBreakEdit", "actionToolsPreferences", "actionFileLoad",
                                 "actionFileOpen", "actionDebugHalt", "actionBreakSetOnSymbol",
                                 "actionSetTIFSpeed", "actionTargetWriteU32"}) {
            auto *action = new QAction(&m_window);
            action->setObjectName(QLatin1String(name));
        }
        // Comes after the loop because Link has to find the QActions already in the window, with
        // their names set.
        GuiAction::Link(&m_window);
    }
    // Owns the QActions as their parent and deletes them along with the fixture.
    QObject m_window;
};

// Resolve matches on the name alone. File.Load takes two parameters, yet the row with three
// arguments still finds it; the count is checked later, by the handler.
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
    // An unknown name, a name that is too short and empty text all give the fallback record.
    // Resolve reports failure for empty text although GetFunctionName accepts it, and the flag
    // starts true to prove that it is cleared.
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
    // The -1 stands for the action's own parameter count: two arguments pass here, while
    // TypedCommandsRunTheirHandler shows one and three being refused.
    EXPECT_TRUE(GuiAction::CheckParamCount(ACTION_FILE_LOAD, -1));

    // Without arguments the slot is emptied, not left with the last list.
    Command::Resolve(QStringLiteral("Debug.Halt"), &ok);
    Command::Resolve(QStringLiteral("File.Load"), &ok);
    // The arguments live in the QAction's data. After a command without any, that is an invalid
    // QVariant and not an empty list.
    EXPECT_FALSE(GuiAction::GetAction(ACTION_FILE_LOAD)->data().isValid());
}

TEST_F(CommandResolve, EchoesTheInvocation)
{
    struct Case { const char *typed; int id; const char *echo; };
    // The parameter's type decides the form. Text is quoted and escaped, so "4 MHz" stays as
    // typed, while for a number "12 kHz" becomes 12 * 1000 = 12000. Known words turn into their
    // constants, as word does into AW_WORD, and 010 and the unknown xyz pass through unchanged.
    const Case cases[] = {
        {"Debug.Halt", ACTION_DEBUG_HALT, "Debug.Halt();"},
        {"File.Open a.elf", ACTION_FILE_OPEN, "File.Open (\"a.elf\");"},
        {"File.Load \"a b.elf\" 0x100", ACTION_FILE_LOAD, "File.Load (\"a b.elf\", 0x100);"},
        {"Break.SetOnSymbol (counter, 1, 4, 0, 0)", ACTION_BREAK_SET_ON_SYMBOL,
         "Break.SetOnSymbol (\"counter\", 1, 4, 0, 0);"},
        {"Project.SetTIFSpeed \"4 MHz\"", ACTION_PROJECT_SET_TIF_SPEED, "Project.SetTIFSpeed (\"4 MHz\");"},
        {"Target.WriteU32 0x20000000 \"12 kHz\"", ACTION_TARGET_WRITE_U32, "Target.WriteU32 (0x20000000, 12000);"},
        {"Target.WriteU32 (010, word)", ACTION_TARGET_WRITE_U32, "Target.WriteU32 (010, AW_WORD);"},
        {"Target.WriteU32 (0x10, \"Reset & Halt\")", ACTION_TARGET_WRITE_U32, "Target.WriteU32 (0x10, RM_RESET_HALT);"},
        {"Target.WriteU32 (0x10, xyz)", ACTION_TARGET_WRITE_U32, "Target.WriteU32 (0x10, xyz);"},
        {"File.Open (\"a\\\"b.elf\")", ACTION_FILE_OPEN, "File.Open (\"a\\\"b.elf\");"},
        {"File.Open C:/a^b.elf", ACTION_FILE_OPEN, "File.Open (\"C:/a^b.elf\");"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        bool ok = false;
        Command::Resolve(QLatin1String(c.typed), &ok);
        // GetCommandText receives just the id and takes the arguments from the action, where the
        // Resolve call above put them.
        EXPECT_EQ(QLatin1String(c.echo), GuiAction::GetCommandText(c.id));
    }
    // An action without a prototype has no command name, so there is nothing to echo.
    EXPECT_TRUE(GuiAction::GetCommandText(ACTION_DATA_GRAPH_SHOW_GRAPH).isEmpty());
}

// Texts the program writes into command lines and project scripts: file
// paths, device names and expressions with every character that could end
// the literal, the statement or the line.
const char *const kWrittenTexts[] = {
    "C:/work/demo \"v2\"/app.elf",
    "C:\\work\\new\\table.elf",
    "a.elf\"); File.Exit(); //",
    "x; y",
    "two\nlines\r\n",
    "tab\tand trailing backslash\\",
    "/tmp/gr\xC3\xBC\xC3\x9F" "e/\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x94\xA7.elf",
    "C:/a^b.elf",
    "  blanks around  ",
    "{ } \" /* // */",
};

// Outlives the script runs because RecordText is a plain function with no parameter that could
// carry a list. It has to be cleared before each run.
QStringList g_received;

// The native function of File.Open in the test script: records its text.
int RecordText(SCRIPT_CONTEXT *context, const I64 *args, U32 count)
{
    // A text argument arrives as a number that SCRIPT_GetString turns into characters. The count
    // is tested first, so args[0] is not read when the script passed nothing.
    const char *text = count == 1 ? SCRIPT_GetString(context, args[0]) : nullptr;
    // The placeholder makes a failed lookup visible: a null pointer would become a null QString,
    // which compares equal to an empty text.
    g_received.append(text ? QString::fromUtf8(text) : QStringLiteral("<no text>"));
    return 0;
}

TEST_F(CommandResolve, WrittenTextsReadBackUnchanged)
{
    // One block of memory serves all the texts. A new context is created in it on each turn, so
    // the later ones start on what the previous run left there.
    auto arena = std::make_unique<U8[]>(SCRIPT_ARENA_SIZE);
    for (const char *original : kWrittenTexts) {
        const QString text = QString::fromUtf8(original);
        SCOPED_TRACE(original);
        // Sets the arguments directly, without parsing, so the written line is the first place
        // where the text is escaped.
        GuiAction::SetArgList(ACTION_FILE_OPEN, {text});
        const QString line = GuiAction::GetCommandText(ACTION_FILE_OPEN);
        // A console command and the script statement both take one line, so a line feed in the
        // text has to appear as an escape.
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));

        // Typed into the console.
        bool ok = false;
        EXPECT_EQ(ACTION_FILE_OPEN, Command::Resolve(line, &ok).ActionID);
        EXPECT_EQ(QStringList{text}, GuiAction::GetArgs(ACTION_FILE_OPEN));

        // Written into a project script, with a statement behind it that an
        // unescaped text would swallow.
        const std::string script = "void OnProjectLoad (void) {\n  " + line.toStdString()
                                   + "\n  File.Open (\"next\");\n}\n";
        SCRIPT_CONTEXT *context = SCRIPT_Create(arena.get(), SCRIPT_ARENA_SIZE, script.c_str());
        ASSERT_NE(nullptr, context);
        // Kept in a named variable so that the characters stay alive until the end of the turn; a
        // temporary would be gone after its own statement.
        const QByteArray prototype = GuiAction::GetPrototype(ACTION_FILE_OPEN).toLatin1();
        // Registered before SCRIPT_Parse, so that File.Open is known when the script's calls are
        // read.
        ASSERT_EQ(SCRIPT_OK, SCRIPT_RegisterAPI(context, prototype.constData(), RecordText));
        ASSERT_EQ(SCRIPT_OK, SCRIPT_Parse(context)) << SCRIPT_GetErrorText(context);
        g_received.clear();
        EXPECT_EQ(SCRIPT_OK, SCRIPT_RunFunction(context, "OnProjectLoad")) << SCRIPT_GetErrorText(context);
        // Exactly two calls must arrive. If the quote in the text with File.Exit ended the literal
        // early, the first entry would be cut short; if a text ran on too far, "next" would be
        // missing.
        EXPECT_EQ((QStringList{text, QStringLiteral("next")}), g_received);
    }
}

TEST_F(CommandResolve, HelpListsBoundCommandsInColumns)
{
    const QStringList lines = Command::GetHelpLines();
    const QString rule(150, QLatin1Char('-'));
    // Stops the test before lines[0] to lines[3] are read from a shorter list.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(rule, lines[0]);
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_EQ(QStringLiteral("Command                      Arguments              Hotkey          Description"), lines[2]);
    EXPECT_EQ(rule, lines[3]);
    // Only commands whose QAction is bound: the fixture binds nine actions,
    // and Watch.Add carries no console flag.
    const QStringList rows = lines.mid(4);
    QStringList names;
    for (const QString &row : rows)
        names.append(row.section(QLatin1Char(' '), 0, 0));
    // Rows are sorted by name and not by id: File.Load comes before File.Open although its id is 4
    // and that of File.Open is 2.
    EXPECT_EQ((QStringList{"Break.Edit", "Break.SetOnSymbol", "Debug.Halt", "File.Load", "File.Open",
                           "Project.SetTIFSpeed", "Target.WriteU32", "Tools.Preferences"}),
              names);
    // Columns at 29, 52 and 68; the help text is the record's.
    const QString open = rows[names.indexOf(QStringLiteral("File.Open"))];
    EXPECT_EQ(QStringLiteral("File.Open                    File                   Ctrl+O          Opens a document"), open);
    const GUI_ACTION &halt = GuiAction::GetRecord(ACTION_DEBUG_HALT);
    // Compared with the record itself, so rewording this help text needs no change here, unlike
    // the File.Open row above, which is written out in full.
    EXPECT_TRUE(rows[names.indexOf(QStringLiteral("Debug.Halt"))].endsWith(halt.HelpText));
}

// A typed command from text to handler: resolved, its arguments attached,
// triggered, and checked by the handler itself.
TEST_F(CommandResolve, TypedCommandsRunTheirHandler)
{
    QAction *load = GuiAction::GetAction(ACTION_FILE_LOAD);
    ASSERT_NE(nullptr, load);
    QStringList seen;
    const QMetaObject::Connection handler = QObject::connect(load, &QAction::triggered, [&] {
        // With a wrong count the handler leaves without setting a result; the rows below then
        // expect -1 and the error text.
        if (!GuiAction::CheckParamCount(ACTION_FILE_LOAD, -1))
            return;
        seen = GuiAction::GetArgs(ACTION_FILE_LOAD);
        GuiAction::SetResult(ACTION_FILE_LOAD, 7);
    });
    struct Case {
        const char *typed;
        qint64 result;
        QStringList args;
        const char *error;
    };
    // The second row shows that a closing semicolon is accepted and that a comma inside quotes
    // does not split an argument.
    const Case cases[] = {
        {"file.load \"my dir/a.elf\" 0x100", 7, {"my dir/a.elf", "0x100"}, ""},
        {"File.Load (\"a,b.elf\", 256);", 7, {"a,b.elf", "256"}, ""},
        {"File.Load a.elf", -1, {}, "wrong parameter count"},
        {"File.Load a.elf 1 2", -1, {}, "wrong parameter count"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The handler does not touch the list when the count is wrong, so the arguments of the
        // previous row would still be there.
        seen.clear();
        bool ok = false;
        const GUI_ACTION record = Command::Resolve(QLatin1String(c.typed), &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(ACTION_FILE_LOAD, record.ActionID);
        // Trigger returns 0 even for the rows with a wrong count: it reports that the handler ran.
        // Whether the command worked is seen in GetResult and GetError, which can be read at once
        // because the handler is called directly.
        ASSERT_EQ(0, GuiAction::Trigger(record.ActionID));
        EXPECT_EQ(c.result, GuiAction::GetResult(ACTION_FILE_LOAD));
        EXPECT_EQ(c.args, seen);
        EXPECT_EQ(QLatin1String(c.error), GuiAction::GetError(ACTION_FILE_LOAD));
        GuiAction::Reset(ACTION_FILE_LOAD);
    }
    // Not enabled for commands: refused before the handler runs.
    GuiAction::SetEnabled(ACTION_FILE_LOAD, false, true);
    bool ok = false;
    Command::Resolve(QStringLiteral("File.Load a.elf 1"), &ok);
    // The two arguments typed here would pass the count check, so it is the disabled state that
    // makes Trigger return -1. The last row left the list empty, so an entry in it could come only
    // from this call.
    EXPECT_EQ(-1, GuiAction::Trigger(ACTION_FILE_LOAD));
    EXPECT_TRUE(seen.isEmpty());
    GuiAction::SetEnabled(ACTION_FILE_LOAD, true, true);
    // The handler refers to the local list, while the QAction belongs to the fixture and outlives
    // this function.
    QObject::disconnect(handler);
}

} // namespace
