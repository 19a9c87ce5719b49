// The project script engine: loading, event functions, call results, errors, new project texts.
#include "ProjectFixture.h"

#include "script/VScript.h"

#include "foundation/FileHelpers.h"
#include "foundation/SysVar.h"

#include <QFile>

#include <stdexcept>

namespace {

using VScriptTest = ProjectFixture;

// Two event functions that log and one plain function with a parameter and a result, so one text
// serves calls by id and calls by name. The file-check test also loads it and tells it from the
// files it checks by TargetReset, which none of those defines.
const char *const kProject = "void OnProjectLoad (void) {\n"
                             "  Util.Log (\"loaded\");\n"
                             "}\n"
                             "void TargetReset (void) {\n"
                             "  Util.Log (\"reset\");\n"
                             "}\n"
                             "int Twice (int n) {\n"
                             "  return n * 2;\n"
                             "}\n";

// The same loaded script is reached in two ways: CallUserFunction looks up one of the fixed event
// ids, CallFunction takes any name together with a count and an array of integer arguments.
TEST_F(VScriptTest, RunsEventFunctionsByIdAndScriptFunctionsByName)
{
    ASSERT_EQ(0, VScript::LoadText(QString::fromLatin1(kProject))) << VScript::GetErrorText().toStdString();
    for (int id = 1; id <= UF_COUNT; ++id) {
        SCOPED_TRACE(id);
        // Exactly two ids may answer true. Twice is defined as well but has no event id, so it
        // must not show up here.
        EXPECT_EQ(id == UF_ON_PROJECT_LOAD || id == UF_TARGET_RESET, VScript::HasUserFunction(id));
    }
    EXPECT_EQ(VSCRIPT_OK, VScript::CallUserFunction(UF_ON_PROJECT_LOAD));
    EXPECT_EQ(VSCRIPT_OK, VScript::CallUserFunction(UF_TARGET_RESET));
    // The exact list also proves that LoadText ran nothing by itself: OnProjectLoad would
    // otherwise have logged "loaded" twice.
    EXPECT_EQ((QStringList{"loaded", "reset"}), m_logged);
    // An event function the script does not define reports -2 and nothing else.
    EXPECT_EQ(VSCRIPT_UNKNOWN_FUNCTION, VScript::CallUserFunction(UF_AFTER_TARGET_HALT));
    // A missing event function is an ordinary answer, not a script error. If it set the error
    // state, the call of Twice below would be refused.
    EXPECT_FALSE(VScript::HasError());

    const I64 args[] = {21};
    I64 value = 0;
    // Twice gets 21 from args and returns 21 * 2 = 42 through the last parameter. The return value
    // of CallFunction is only the call status.
    EXPECT_EQ(VSCRIPT_OK, VScript::CallFunction(QStringLiteral("Twice"), 99, 1, args, &value));
    EXPECT_EQ(42, value);
    EXPECT_FALSE(VScript::IsExecuting());

    // Names come from the table of event functions, not from the loaded script, which does not
    // define AfterTargetHalt. Ids outside the table give an empty name (16) or the
    // unknown-function result (0).
    EXPECT_EQ(QStringLiteral("AfterTargetHalt"), VScript::GetUserFunctionName(UF_AFTER_TARGET_HALT));
    EXPECT_EQ(QString(), VScript::GetUserFunctionName(16));
    EXPECT_EQ(VSCRIPT_UNKNOWN_FUNCTION, VScript::CallUserFunction(0));
}

TEST_F(VScriptTest, RegistersConstantsSystemVariablesAliasesAndExtraNames)
{
    // The extra constants are set before the load whose script uses them. They are kept outside
    // the test object, hence the empty list at the end of the test.
    VScript::SetExtraConstants({{"COLOR_TEST_ONLY", 44}});
    // Sum gives each constant its own weight, so a mixed-up pair changes the result.
    // COLOR_TEST_ONLY adds 44 * 100000 = 4400000 and RM_BREAK_AT_MAIN, expected to be 1, adds
    // 10000.
    ASSERT_EQ(0, VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                                  "int Sum (void) {\n"
                                                  "  return VAR_TRACE_SOURCE + PREF_RESET_DIALOG_DNSA * 100\n"
                                                  "         + RM_BREAK_AT_MAIN * 10000 + COLOR_TEST_ONLY * 100000;\n"
                                                  "}\n"
                                                  "int Alias (void) { return Project.SetPeripheralFile (\"a.svd\"); }\n")))
        << VScript::GetErrorText().toStdString();
    I64 value = 0;
    // C++ has no arrays of length zero, so one unused element stands in for an empty argument
    // list. The count of 0 passed with it is what matters.
    const I64 none[1] = {};
    EXPECT_EQ(VSCRIPT_OK, VScript::CallFunction(QStringLiteral("Sum"), 1000, 0, none, &value)) << VScript::GetErrorText().toStdString();
    EXPECT_EQ(VAR_TRACE_SOURCE + PREF_RESET_DIALOG_DNSA * 100 + 1 * 10000 + 44 * 100000, value);

    // The alias name of a command reaches the command's own action.
    QStringList files;
    Handle(ACTION_PROJECT_ADD_SVD_FILE, [&files] { files << GuiAction::GetArg(ACTION_PROJECT_ADD_SVD_FILE); });
    EXPECT_EQ(VSCRIPT_OK, VScript::CallFunction(QStringLiteral("Alias"), 1001, 0, none, &value));
    EXPECT_EQ(QStringList{"a.svd"}, files);
    // Takes COLOR_TEST_ONLY out again, so that it does not stay registered for a test that runs
    // later.
    VScript::SetExtraConstants({});
}

// Each handler records its command name and arguments as the action holds them, which shows the
// conversion from script values to texts. The handler's result travels back the other way as the
// value of the script's call expression.
TEST_F(VScriptTest, ScriptFunctionsHandTheirArgumentsToTheHandlersAsTexts)
{
    QStringList seen;
    for (int id : {ACTION_BREAK_SET, ACTION_DEBUG_SET_NEXT_PC, ACTION_EDIT_PREFERENCE, ACTION_PROJECT_SET_DEVICE}) {
        Handle(id, [id, &seen] {
            seen << GuiAction::GetCommandName(id) + QLatin1Char('=') + GuiAction::GetArgs(id).join(QLatin1Char('|'));
            // The result has to be set while the handler runs, because the script expression that
            // called the command takes it up right afterwards.
            GuiAction::SetResult(id, 7);
        });
    }
    // The doubled escapes leave \" inside the script's own string, so the script parser has to
    // resolve them once more: the handler receives SIM "CM4" with plain quotes. The address
    // 0x8000124 has only seven digits and must arrive padded as 08000124.
    ASSERT_EQ(0, VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                                  "int Run (void) {\n"
                                                  "  Break.Set (0x8000124);\n"
                                                  "  Edit.Preference (PREF_SHOW_TOOLTIPS, -1);\n"
                                                  "  Project.SetDevice (\"SIM \\\"CM4\\\"\");\n"
                                                  "  return Debug.SetNextPC (0xFFFFFFFF);\n"
                                                  "}\n"
                                                  "int Bad (void) { return Project.SetDevice (5); }\n")));
    I64 value = 0;
    const I64 none[1] = {};
    EXPECT_EQ(VSCRIPT_OK, VScript::CallFunction(QStringLiteral("Run"), 1, 0, none, &value));
    // The 7 passed from SetResult through the value of Debug.SetNextPC and the return statement of
    // Run.
    EXPECT_EQ(7, value);
    // Addresses as eight hexadecimal digits, a preference by its name and its value's text.
    const QString tooltips = SysVar::GetValueText(&SysVars[PREF_SHOW_TOOLTIPS], -1);
    EXPECT_EQ((QStringList{"Break.Set=08000124", QStringLiteral("Edit.Preference=PREF_SHOW_TOOLTIPS|") + tooltips,
                           "Project.SetDevice=SIM \"CM4\"", "Debug.SetNextPC=FFFFFFFF"}),
              seen);

    // A number where a text is declared: logged, refused, nothing performed.
    seen.clear();
    m_log.errors.clear();
    // A refused command does not fail the script: the call itself still reports success, and the
    // script sees -1 as the command's value. Project.SetDevice declares a text and gets the number
    // 5, logged in hexadecimal and decimal.
    EXPECT_EQ(VSCRIPT_OK, VScript::CallFunction(QStringLiteral("Bad"), 1, 0, none, &value));
    EXPECT_EQ(-1, value);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(QStringList{"Invalid user function parameter: 0x5 (5)"}, m_log.errors);
}

// Every case loads a faulty text and then asks for OnProjectLoad, to show both the message and
// what the failed load leaves behind.
TEST_F(VScriptTest, LoadErrorsAreReportedWithTheirLine)
{
    struct Case {
        const char *name;
        QString text;
        const char *error;
        // A failure after the instance was made leaves it counted but
        // released: calls answer "script is closing" and touch nothing.
        bool instanceMade;
    };
    const Case cases[] = {
        {"body without its closing brace", QStringLiteral("void OnProjectLoad (void) {\n  Util.Log (\"x\");\n\n"),
         "Unexpected end of file looking for '}' at line 4", true},
        {"bad name in a head", QStringLiteral("void OnProjectLoad (void) {}\nvoid 3x (void) {}\n"),
         "Expected an identifier at line 2", true},
        {"empty text", QString(), "empty file", false},
        {"zero byte inside", QStringLiteral("void OnProjectLoad (void) {}\n") + QChar(0) + QStringLiteral("void F (void) {}"),
         "invalid zero character in the project text", false},
    };
    // The cases share one engine, so their order tells something: the empty text follows a case
    // that left an instance, yet the call then finds none. A failed load therefore does not keep
    // the previous instance.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(-1, VScript::LoadText(c.text));
        EXPECT_TRUE(VScript::HasError());
        EXPECT_EQ(c.error, VScript::GetErrorText().toStdString());
        EXPECT_FALSE(VScript::HasUserFunction(UF_ON_PROJECT_LOAD));
        // Closing separates the two outcomes below: with an instance the call returns early with
        // success and a text, without one it fails before closing is looked at. The next LoadText
        // works in spite of it.
        VScript::SetClosing();
        EXPECT_EQ(c.instanceMade ? VSCRIPT_OK : VSCRIPT_FAILED, VScript::CallUserFunction(UF_ON_PROJECT_LOAD));
        EXPECT_EQ(c.instanceMade ? "script is closing" : "Script interpreter not allocated",
                  VScript::GetErrorText().toStdString());
    }

    // A text of one blank loads; as a project file it lacks OnProjectLoad.
    EXPECT_EQ(0, VScript::LoadText(QStringLiteral(" ")));
    ASSERT_TRUE(WriteTextFile(Path("blank.vdebug"), QStringLiteral(" "), false));
    // LoadFile demands OnProjectLoad, LoadText does not, so the same single blank passes one and
    // fails the other.
    EXPECT_EQ(-1, VScript::LoadFile(Path("blank.vdebug")));
    EXPECT_EQ("Required user function missing: void OnProjectLoad (void);", VScript::GetErrorText().toStdString());
    // The path of the file is taken over even when its load fails, so the engine names the file
    // the error belongs to.
    EXPECT_EQ(Path("blank.vdebug"), VScript::GetFilePath());
    EXPECT_EQ(-1, VScript::LoadFile(Path("missing.vdebug")));
    EXPECT_EQ("file not found", VScript::GetErrorText().toStdString());

    // A project whose later function does not parse runs nothing, not even
    // the statements of OnProjectLoad before the mistake is reached.
    ASSERT_TRUE(WriteTextFile(Path("badbody.vdebug"),
                              QStringLiteral("void OnProjectLoad (void) {\n  Util.Log (\"ran\");\n}\n"
                                             "void AfterTargetHalt (void) {\n  Util.Log (\"x\" 1;\n}\n"),
                              false));
    EXPECT_EQ(-1, VScript::LoadFile(Path("badbody.vdebug")));
    EXPECT_TRUE(VScript::HasError());
    EXPECT_TRUE(VScript::GetErrorText().endsWith(QStringLiteral("at line 5"))) << VScript::GetErrorText().toStdString();
    // Any result but success will do here. What counts is that OnProjectLoad, complete and correct
    // in itself, is not run from a file that has a mistake further down.
    EXPECT_NE(VSCRIPT_OK, VScript::CallUserFunction(UF_ON_PROJECT_LOAD));
    EXPECT_FALSE(m_logged.contains(QStringLiteral("ran")));
}

// Checking a file before it replaces the loaded project: the error a load
// would give, and the loaded script untouched (its functions still run).
TEST_F(VScriptTest, CheckingAFileGivesTheLoadsErrorAndLeavesTheLoadedScript)
{
    // This script must survive every check below, the successful ones included.
    ASSERT_EQ(0, VScript::LoadText(QString::fromLatin1(kProject)));
    struct Case {
        const char *name;
        QByteArray text;   // null: the file does not exist
        const char *error;
    };
    const Case cases[] = {
        {"good.vdebug", "void OnProjectLoad (void) {\n  Util.Log (\"other\");\n}\n", ""},
        {"unclosed.vdebug", "void OnProjectLoad (void) {\n  Util.Log (\"x\");\n\n",
         "Unexpected end of file looking for '}' at line 4"},
        {"badhead.vdebug", "void OnProjectLoad (void) {}\nvoid 3x (void) {}\n", "Expected an identifier at line 2"},
        // Bodies are read whole although nothing calls them yet: a load would
        // otherwise run the statements before the mistake.
        {"badbody.vdebug", "void OnProjectLoad (void) {\n  Util.Log (\"x\");\n}\nvoid AfterTargetReset (void) {\n"
                           "  Target.SetReg (\"PC\" 5;\n}\n", "Expected a ')' at line 5"},
        {"unknownname.vdebug", "void OnProjectLoad (void) {\n  int a;\n  a = b;\n}\n", "Unknown identifier at line 3"},
        {"goodbodies.vdebug", "void OnProjectLoad (void) {\n  int a;\n  a = Twice (2);\n  while (a) { a = a - 1; }\n}\n"
                              "int Twice (int v) {\n  if (v > 0) return v * 2; else return 0;\n}\n", ""},
        {"blank.vdebug", " ", "Required user function missing: void OnProjectLoad (void);"},
        {"empty.vdebug", "", "empty file"},
        {"zero.vdebug", QByteArray("void OnProjectLoad (void) {}\n") + QByteArray(1, '\0') + QByteArray("void F (void) {}"),
         "invalid zero character in the project text"},
        {"missing.vdebug", QByteArray(), "file not found"},
    };
    // Each round writes the file, checks it and then calls into the script loaded above, so damage
    // done by one check shows up in that same round.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QLatin1String(c.name));
        // Qt tells a null byte array from an empty one: "" is empty but not null, so empty.vdebug
        // is created with no content, while QByteArray() leaves missing.vdebug uncreated.
        if (!c.text.isNull()) {
            // The QFile lives only in this block. Its destructor closes the file and flushes its
            // buffer, so the bytes are on disk before CheckFile opens the path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        // Starts with a leftover text, so a successful check has to clear the string and not
        // merely leave it alone.
        QString error = QStringLiteral("stale");
        EXPECT_EQ(*c.error ? -1 : 0, VScript::CheckFile(path, &error));
        EXPECT_EQ(c.error, error.toStdString());
        // The message goes to the caller's string only. The engine's own error state stays clear,
        // since an error there would block calls into the loaded script.
        EXPECT_FALSE(VScript::HasError());
        // TargetReset is the real proof that the script was not replaced. Twice alone would not
        // do, because goodbodies.vdebug defines a function of that name which also turns 4 into 8.
        EXPECT_TRUE(VScript::HasUserFunction(UF_TARGET_RESET));
        const I64 args[] = {4};
        I64 value = 0;
        EXPECT_EQ(VSCRIPT_OK, VScript::CallFunction(QStringLiteral("Twice"), 99, 1, args, &value));
        EXPECT_EQ(8, value);
    }
    EXPECT_TRUE(m_logged.isEmpty()) << "a check runs nothing of the file";
}

TEST_F(VScriptTest, CallResultsInTheOrderOfTheirChecks)
{
    // Nothing is loaded yet, and that is found before the name matters. A null result pointer is
    // accepted, as are null arguments with a count of 0.
    EXPECT_EQ(VSCRIPT_FAILED, VScript::CallFunction(QStringLiteral("F"), 1, 0, nullptr, nullptr));
    EXPECT_EQ(QStringLiteral("Script interpreter not allocated"), VScript::GetErrorText());

    ASSERT_EQ(0, VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                                  "int F (int a) { return a; }\n"
                                                  "void Fails (void) { return x; }\n")));
    struct Case {
        const char *name;
        const char *function;
        int count;
        int rc;
        const char *error;
    };
    // The order of the rows matters: the last one checks that F still runs right after Fails has
    // failed in the row before it.
    const Case cases[] = {
        {"empty name", "", 0, VSCRIPT_UNKNOWN_FUNCTION, "empty function name"},
        {"eight arguments", "F", 8, VSCRIPT_TOO_MANY_PARAMS, "maximum amount of parameters (7) exceeded"},
        {"unknown function", "G", 1, VSCRIPT_UNKNOWN_FUNCTION, "unknown function"},
        // A failed call with arguments leaves the next call free to run.
        {"failing with arguments", "Fails", 1, VSCRIPT_FAILED, "Unknown identifier at line 3"},
        {"next call after it", "F", 1, VSCRIPT_OK, ""},
    };
    // Eight elements, so that even the call with one argument too many points to a real array of
    // that length. F returns the first one, 5.
    const I64 args[8] = {5, 0, 0, 0, 0, 0, 0, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VScript::CallFunction(QString(), 0, 0, nullptr, nullptr);   // resets the error text
        // Starts at a value F does not return here, so the 5 expected in the successful case must
        // have been written by the call.
        I64 value = -1;
        EXPECT_EQ(c.rc, VScript::CallFunction(QString::fromLatin1(c.function), 1, c.count, args, &value));
        if (*c.error)
            EXPECT_EQ(c.error, VScript::GetErrorText().toStdString());
        else
            EXPECT_EQ(5, value);
    }
    // A failure without arguments blocks every later call until a new load.
    EXPECT_EQ(VSCRIPT_FAILED, VScript::CallFunction(QStringLiteral("Fails"), 1, 0, nullptr, nullptr));
    // F itself is correct and ran in the loop above. It is refused now only because of the error
    // state that the call before it left.
    EXPECT_EQ(VSCRIPT_HAS_ERROR, VScript::CallFunction(QStringLiteral("F"), 1, 1, args, nullptr));
    EXPECT_EQ(QStringLiteral("script has error"), VScript::GetErrorText());

    // A new load lifts the block, so the call below gets as far as the closing check. That check
    // answers with success although nothing runs, and only the error text tells the difference.
    ASSERT_EQ(0, VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {}")));
    VScript::SetClosing();
    EXPECT_EQ(VSCRIPT_OK, VScript::CallUserFunction(UF_ON_PROJECT_LOAD));
    EXPECT_EQ(QStringLiteral("script is closing"), VScript::GetErrorText());
}

// Recurse calls itself through Script.Exec, so every level is a new call into the engine. The
// outermost call is level 1; levels 1 to 11 log "in", and the twelfth is refused before it can
// log.
TEST_F(VScriptTest, NestedCallsStopAtTheTwelfthLevel)
{
    ASSERT_EQ(0, VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                                  "void Recurse (void) {\n"
                                                  "  Util.Log (\"in\");\n"
                                                  "  Script.Exec (\"Recurse\");\n"
                                                  "}\n")));
    // The refusal is handed to the script as the result of Script.Exec and does not fail the
    // levels above it, so the outermost call still succeeds.
    EXPECT_EQ(VSCRIPT_OK, VScript::CallFunction(QStringLiteral("Recurse"), 1, 0, nullptr, nullptr));
    EXPECT_EQ(11, m_logged.size());
    ASSERT_EQ(11, m_execResults.size());
    // Each of the eleven running levels made one Script.Exec call. The innermost returns first, so
    // the front entry is the refused one.
    EXPECT_EQ(VSCRIPT_MAX_LEVEL, m_execResults.front());
    // The text set by the refused level is still there after all the outer levels have ended with
    // success.
    EXPECT_EQ(QStringLiteral("maximum call level reached"), VScript::GetErrorText());
    EXPECT_FALSE(VScript::IsExecuting());
}

// The step limit is the only way out of while (1). The run has to end as a normal script error,
// with the executing flag cleared and the script blocked until it is loaded again.
TEST_F(VScriptTest, ARunawayLoopEndsWithAClearMessage)
{
    VScript::SetStepLimit(100000);
    ASSERT_EQ(0, VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                                  "void AfterTargetHalt (void) {\n"
                                                  "  int n;\n"
                                                  "  while (1) {\n"
                                                  "    n = n + 1;\n"
                                                  "  }\n"
                                                  "}\n"
                                                  "void Short (void) { int n; n = 1; }\n")));
    // The budget belongs to each outermost call: short calls never add up.
    for (int i = 0; i < 50000; ++i)
        ASSERT_EQ(VSCRIPT_OK, VScript::CallFunction(QStringLiteral("Short"), 1, 0, nullptr, nullptr));
    EXPECT_EQ(VSCRIPT_FAILED, VScript::CallUserFunction(UF_AFTER_TARGET_HALT));
    // Only the start of the message is compared, because the line at which the budget runs out
    // depends on how the steps of the loop are counted.
    EXPECT_TRUE(VScript::GetErrorText().startsWith(QStringLiteral("Script step limit exceeded at line ")))
        << VScript::GetErrorText().toStdString();
    EXPECT_FALSE(VScript::IsExecuting());
    // The aborted call had no arguments, so its error stays and the same loop cannot be started a
    // second time.
    EXPECT_EQ(VSCRIPT_HAS_ERROR, VScript::CallUserFunction(UF_AFTER_TARGET_HALT));
}

// A loop that only pauses or only logs ends at the step limit as well: a
// pause counts 50 steps per millisecond, a logged line 100.
TEST_F(VScriptTest, PausesAndLogLinesCountAgainstTheStepLimit)
{
    int sleeps = 0;
    // The handler counts and does not wait, so the pauses cost steps but no real time.
    Handle(ACTION_UTIL_SLEEP, [&] { ++sleeps; });
    // One Util.Sleep (1000) costs 1000 * 50 = 50000 steps, so 1000000 steps allow 20 pauses. At
    // 100 steps a line, the same limit allows at most 10000 log lines.
    VScript::SetStepLimit(1000000);
    ASSERT_EQ(0, VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                                  "void Pause (void) {\n  while (1) Util.Sleep (1000);\n}\n"
                                                  "void Chatter (void) {\n  while (1) Util.Log (\"x\");\n}\n")));
    EXPECT_EQ(VSCRIPT_FAILED, VScript::CallFunction(QStringLiteral("Pause"), 1, 0, nullptr, nullptr));
    EXPECT_TRUE(VScript::GetErrorText().startsWith(QStringLiteral("Script step limit exceeded at line 3")))
        << VScript::GetErrorText().toStdString();
    EXPECT_EQ(20, sleeps);   // 20 seconds of pauses
    // The failure of Pause blocks the script, so Chatter needs a fresh load. The engine still
    // holds the text after the error and can be given it back.
    ASSERT_EQ(0, VScript::LoadText(VScript::GetText()));
    EXPECT_EQ(VSCRIPT_FAILED, VScript::CallFunction(QStringLiteral("Chatter"), 2, 0, nullptr, nullptr));
    EXPECT_TRUE(VScript::GetErrorText().startsWith(QStringLiteral("Script step limit exceeded at line 6")))
        << VScript::GetErrorText().toStdString();
    // A range, because the steps of the loop itself count too and push the number below 10000. At
    // least 9000 lines means that a pass costs no more than about 111 steps, 100 of them for the
    // line.
    EXPECT_GE(m_logged.size(), 9000);
    EXPECT_LE(m_logged.size(), 10000);
}

TEST_F(VScriptTest, ALoadWhileAFunctionRunsIsRefusedAndTheFunctionGoesOn)
{
    // A command that replaces the project text from inside a script (the
    // new-project command run by the project itself) must not free the
    // arena under the running function.
    int loadResult = 0;
    // Copied inside the handler, at the moment of the refusal, because the engine keeps a single
    // error text that later calls may change.
    QString loadError;
    Handle(ACTION_FILE_NEW_PROJECT, [&] {
        loadResult = VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {}"));
        loadError = VScript::GetErrorText();
        // Unloading would free the same memory as a load, so it is refused under the same
        // condition.
        EXPECT_FALSE(VScript::Unload());
    });
    ASSERT_EQ(0, VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {\n"
                                                  "  File.NewProject ();\n"
                                                  "  Util.Log (\"still here\");\n"
                                                  "}\n")));
    // The refused load sets an error text but no error state, so the running function goes on to
    // its next statement and ends with success.
    EXPECT_EQ(VSCRIPT_OK, VScript::CallUserFunction(UF_ON_PROJECT_LOAD));
    EXPECT_EQ(-1, loadResult);
    EXPECT_EQ(QStringLiteral("script is executing"), loadError);
    EXPECT_EQ(QStringList{"still here"}, m_logged);
    EXPECT_TRUE(VScript::GetText().contains(QStringLiteral("still here")));
}

// A C++ exception from a command handler must not leave the engine through the script call. It is
// turned into a failed call, and the engine stays usable after the next load.
TEST_F(VScriptTest, AnExceptionFromAHandlerBlocksTheScriptUntilTheNextLoad)
{
    Handle(ACTION_FILE_NEW_PROJECT, [] { throw std::runtime_error("handler failed"); });
    ASSERT_EQ(0, VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                                  "void TargetReset (void) { File.NewProject (); }\n")));
    EXPECT_EQ(VSCRIPT_FAILED, VScript::CallUserFunction(UF_TARGET_RESET));
    // The message names the script function that was running, with its whole head, and not the
    // text carried by the exception.
    EXPECT_EQ(QStringLiteral("Error in script function void TargetReset (void);"), VScript::GetErrorText());
    EXPECT_TRUE(VScript::HasError());
    EXPECT_FALSE(VScript::IsExecuting());
    // The error state belongs to the whole script: OnProjectLoad had no part in the failure and is
    // refused as well.
    EXPECT_EQ(VSCRIPT_HAS_ERROR, VScript::CallUserFunction(UF_ON_PROJECT_LOAD));
    EXPECT_EQ(0, VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {}")));
    EXPECT_EQ(VSCRIPT_OK, VScript::CallUserFunction(UF_ON_PROJECT_LOAD));
}

TEST_F(VScriptTest, SavesAtomicallyAndNoticesChangesOnDisk)
{
    const QString path = Path("p.vdebug");
    ASSERT_TRUE(WriteTextFile(path, QStringLiteral("void OnProjectLoad (void) {\n}\n"), false));
    ASSERT_EQ(0, VScript::LoadFile(path));
    EXPECT_FALSE(VScript::IsModifiedOnDisk());
    // 0 means there was nothing to do. The reload further down returns 1 after it has taken in a
    // changed file.
    EXPECT_EQ(0, VScript::ReloadIfModified());

    // Saved with CR LF line ends, and the saved file counts as the loaded text.
    const QString copy = Path("copy.vdebug");
    EXPECT_EQ(0, VScript::SaveAs(copy));
    // SaveAs moves the engine to the new file, so from here on changes are looked for in the copy
    // and no longer in p.vdebug.
    EXPECT_EQ(copy, VScript::GetFilePath());
    EXPECT_EQ(QByteArray("void OnProjectLoad (void) {\r\n}\r\n"), ReadFileBytes(copy));
    EXPECT_FALSE(VScript::IsModifiedOnDisk());

    // A failed save is reported and changes neither the path nor any file.
    EXPECT_EQ(-1, VScript::SaveAs(Path("no/such/dir/x.vdebug")));
    EXPECT_EQ(copy, VScript::GetFilePath());

    // Overwrites the file without going through the engine, as an external editor would.
    ASSERT_TRUE(WriteTextFile(copy, QStringLiteral("void OnProjectLoad (void) { Util.Log (\"new\"); }\n"), false));
    EXPECT_TRUE(VScript::IsModifiedOnDisk());
    EXPECT_EQ(1, VScript::ReloadIfModified());
    // Running the function proves that the reload took in the new text, since the former
    // OnProjectLoad was empty and logged nothing.
    EXPECT_EQ(VSCRIPT_OK, VScript::CallUserFunction(UF_ON_PROJECT_LOAD));
    EXPECT_EQ(QStringList{"new"}, m_logged);
    QFile::remove(copy);
    // A file that is gone does not count as modified.
    EXPECT_FALSE(VScript::IsModifiedOnDisk());
}

// --- New project texts -------------------------------------------------------

TEST(NewProjectText, OnProjectLoadHoldsTheSettingsAndTheProgramLineApart)
{
    // File.Open is given second but has to end up alone under the user settings. The other two
    // lines keep their order in the generated section.
    const QString text = VScript::CreateProjectText({QStringLiteral("Project.SetDevice (\"SIM-CM4\");"),
                                                     QStringLiteral("File.Open (\"demo.elf\");"),
                                                     QStringLiteral("Project.SetTIFSpeed (\"4 MHz\");")});
    const QString body = QStringLiteral("void OnProjectLoad (void) {\n"
                                        "  //\n"
                                        "  // Dialog-generated settings\n"
                                        "  //\n"
                                        "  Project.SetDevice (\"SIM-CM4\");\n"
                                        "  Project.SetTIFSpeed (\"4 MHz\");\n"
                                        "  //\n"
                                        "  // User settings\n"
                                        "  //\n"
                                        "  File.Open (\"demo.elf\");\n"
                                        "}\n");
    EXPECT_TRUE(text.contains(body)) << text.toStdString();
    const QString empty = VScript::CreateProjectText({});
    // Without any line both section headings remain, so the function has the same layout to be
    // filled in later.
    EXPECT_TRUE(empty.contains(QStringLiteral("void OnProjectLoad (void) {\n  //\n  // Dialog-generated settings\n  //\n"
                                              "  //\n  // User settings\n  //\n}\n")));
}

// The comment blocks are compared character for character, with their trailing blanks and line
// ends, because they are written into new project files exactly as they stand.
TEST(NewProjectText, HeadersAndTemplatesAreWrittenLineForLine)
{
    const USER_FUNCTION_INFO *reset = VScript::GetUserFunctionInfo(UF_TARGET_RESET);
    ASSERT_NE(nullptr, reset);
    const QStringList header = {
        "/*********************************************************************",
        "*",
        "*      TargetReset",
        "*",
        "* Function description",
        "*   Replaces the default target device reset routine. Optional.",
        "*",
        "* Notes",
        "*   This example demonstrates the usage when",
        "*   debugging a RAM program on a Cortex-M target device",
        "*",
        "**********************************************************************",
        "*/",
    };
    const QStringList templ = {
        "//void TargetReset (void) {", "//", "//  unsigned int SP;", "//  unsigned int PC;",
        "//  unsigned int VectorTableAddr;", "//", "//  Exec.Reset();", "//",
        "//  VectorTableAddr = Elf.GetBaseAddr();", "//", "//  if (VectorTableAddr != 0xFFFFFFFF) {", "//",
        "//    Util.Log(\"Resetting Program.\");", "//", "//    SP = Target.ReadU32(VectorTableAddr);",
        "//    Target.SetReg(\"SP\", SP);", "//", "//    PC = Target.ReadU32(VectorTableAddr + 4);",
        "//    Target.SetReg(\"PC\", PC);", "//  }", "//}",
    };
    // Pads each line with blanks to 70 columns, or to 68 if it holds a quote, and ends it with a
    // line feed. "//}" has 3 characters and gains 67 blanks. A line that is already longer stays
    // whole, as leftJustified does not cut by default.
    auto padded = [](const QStringList &lines) {
        QString out;
        for (const QString &l : lines)
            out += l.leftJustified(l.contains(QLatin1Char('"')) ? 68 : 70) + QLatin1Char('\n');
        return out;
    };
    EXPECT_EQ(padded(header), reset->CommentHeader);
    EXPECT_EQ(padded(templ), reset->Template);

    const USER_FUNCTION_INFO *download = VScript::GetUserFunctionInfo(UF_AFTER_TARGET_DOWNLOAD);
    ASSERT_NE(nullptr, download);
    EXPECT_TRUE(download->CommentHeader.contains(QStringLiteral("*      AfterTargetDownload ")));
    EXPECT_TRUE(download->CommentHeader.contains(QStringLiteral("*    - Sets the SP register to program reset value on Cortex-M.")));
    // The download example sets the registers but must not reset the target, unlike the
    // TargetReset example above, which starts with Exec.Reset.
    EXPECT_FALSE(download->Template.contains(QStringLiteral("Exec.Reset")));
    EXPECT_TRUE(download->Template.contains(QStringLiteral("//    Util.Log(\"Initializing PC and SP.\");")));
    const USER_FUNCTION_INFO *halt = VScript::GetUserFunctionInfo(UF_AFTER_TARGET_HALT);
    ASSERT_NE(nullptr, halt);
    // Seven blanks stand before this name, where the TargetReset header has six. The texts are
    // fixed, so the difference is part of what is expected.
    EXPECT_TRUE(halt->CommentHeader.contains(QStringLiteral("\n*       AfterTargetHalt ")));
    EXPECT_TRUE(halt->CommentHeader.contains(QStringLiteral("\n*   Event handler routine. Optional. ")));
    // An event function without example code gets a bare commented-out frame of two padded lines.
    EXPECT_EQ(QStringLiteral("//void AfterTargetHalt (void) {").leftJustified(70) + QLatin1Char('\n')
                  + QStringLiteral("//}").leftJustified(70) + QLatin1Char('\n'),
              halt->Template);
}

TEST_F(VScriptTest, ANewProjectTextLoadsWithOnlyOnProjectLoadDefined)
{
    const QString text = VScript::CreateProjectText({QStringLiteral("Util.Log (\"from a new project\");")});
    // Fifteen blocks, one empty line between two.
    EXPECT_EQ(15, text.count(QStringLiteral("* Function description")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("/*")));
    // Fifteen blocks have fourteen gaps between them. A missing or doubled empty line changes this
    // count.
    EXPECT_EQ(14, text.count(QStringLiteral("\n\n/*")));
    ASSERT_EQ(0, VScript::LoadText(text)) << VScript::GetErrorText().toStdString();
    // The other event functions are in the text only as templates behind //, so the parser skips
    // them and just OnProjectLoad counts as defined.
    for (int id = 1; id <= UF_COUNT; ++id)
        EXPECT_EQ(id == UF_ON_PROJECT_LOAD, VScript::HasUserFunction(id)) << id;
    EXPECT_EQ(VSCRIPT_OK, VScript::CallUserFunction(UF_ON_PROJECT_LOAD));
    EXPECT_EQ(QStringList{"from a new project"}, m_logged);
}

} // namespace
