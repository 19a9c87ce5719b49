// The settings write-back on hand-written project files: only the settings statements of OnProjectLoad change.
#include "ProjectFixture.h"

#include "script/Project.h"
#include "script/ProjectText.h"

#include "foundation/FileHelpers.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>


namespace {

using WriteBackTest = ProjectFixture;

// Selects which of the three write functions of CProject a table row runs, so one loop can cover
// them all.
enum Operation { CONNECTION, TRACE, COMMAND };

// Passes the row's path and lines on unchanged and hands back the result of the write itself, so
// false means that the write was refused or failed.
bool Write(Operation op, const QString &path, const QStringList &lines)
{
    CProject *p = CProject::GetInstance();
    switch (op) {
    case CONNECTION:
        return p->WriteConnectionSettings(path, lines);
    case TRACE:
        return p->WriteTraceSettings(path, lines);
    case COMMAND:
        return p->WriteCommandSettings(path, lines);
    }
    // Reached only with a value outside the enum, as each case returns. It gives every path a
    // return value, and such a call counts as a failed write.
    return false;
}

// Lets a CR LF case be typed with plain \n. The text must hold bare LF only, because an existing
// \r\n would become \r\r\n. The parameter is a copy, so the caller's bytes stay as they are.
QByteArray Crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Holds the bare statement: the write adds the two-space indent and the line end. It must stay
// above the tables that copy it, since objects of one source file are initialised in the order of
// their definition.
const QStringList kNewDevice = {QStringLiteral("Project.SetDevice (\"NEW\");")};

// Each input is a project file as a user may have written it; the expected
// text differs from it only in the statements the write removes and the
// lines it inserts.
struct RoundTrip {
    // Shown through SCOPED_TRACE when a check fails, which is the only way to tell the rows of the
    // loop apart.
    const char *name;
    Operation op;
    // Bytes rather than a QString, so that a byte-order mark or a byte that is no UTF-8 is kept
    // exactly. A hex escape takes in every hex digit after it, which is why a literal is split
    // between \xB5 and a following C.
    QByteArray input;
    // One statement per entry, in the order in which they must appear in the file.
    QStringList lines;
    QByteArray expected;
};

// The rows fix where lines go and what is removed. Connection lines go below the settings comment,
// or first in the body without one; trace lines go after the body's own SetTIFSpeed statement. A
// connection write also removes commands it has no new line for: given only SetDevice, it still
// drops SetTargetIF ("JTAG"). A command write removes one statement per new line: two AddSvdFile
// lines replace a.svd and b.svd, the latter set by SetPeripheralFile, and c.svd stays. Inserted
// lines take the line end of the file, or CR LF if it has none.
const RoundTrip kRoundTrips[] = {
    {"new project text, LF", CONNECTION,
     "void OnProjectLoad (void) {\n"
     "  //\n"
     "  // Dialog-generated settings\n"
     "  //\n"
     "  Project.SetDevice (\"OLD\");\n"
     "  Project.SetTIFSpeed (\"1 MHz\");\n"
     "  //\n"
     "  // User settings\n"
     "  //\n"
     "  File.Open (\"a.elf\");\n"
     "}\n",
     {"Project.SetDevice (\"NEW\");", "Project.SetTIFSpeed (\"4 MHz\");"},
     "void OnProjectLoad (void) {\n"
     "  //\n"
     "  // Dialog-generated settings\n"
     "  //\n"
     "  Project.SetDevice (\"NEW\");\n"
     "  Project.SetTIFSpeed (\"4 MHz\");\n"
     "  //\n"
     "  // User settings\n"
     "  //\n"
     "  File.Open (\"a.elf\");\n"
     "}\n"},
    // Comments and strings that mention commands and hold braces, odd
    // spacing, CR LF, a byte-order mark, UTF-8 and a byte that is no UTF-8.
    {"CR LF, comments, strings, non-ASCII", CONNECTION,
     Crlf("\xEF\xBB\xBF// Project of the board \"Ger\xC3\xA4t\" (\xC2\xB5""C) \xFF\n"
          "void OnProjectLoad(void){\n"
          "    // Project.SetDevice(\"comment\") must stay\n"
          "  //\n"
          "  // Dialog-generated settings\n"
          "  //\n"
          "\tProject.SetDevice   (  \"OLD\"  )  ;   \n"
          "  Util.Log(\"} { Project.SetDevice(\\\"x\\\");\");\n"
          "  /* } Project.SetTargetIF(\"JTAG\"); { */\n"
          "}\n"
          "void TargetReset (void) {\n"
          "  Project.SetDevice (\"other function\");\n"
          "}\n"),
     {"Project.SetDevice (\"NEW\");", "Project.SetTargetIF (\"SWD\");"},
     Crlf("\xEF\xBB\xBF// Project of the board \"Ger\xC3\xA4t\" (\xC2\xB5""C) \xFF\n"
          "void OnProjectLoad(void){\n"
          "    // Project.SetDevice(\"comment\") must stay\n"
          "  //\n"
          "  // Dialog-generated settings\n"
          "  //\n"
          "  Project.SetDevice (\"NEW\");\n"
          "  Project.SetTargetIF (\"SWD\");\n"
          "  Util.Log(\"} { Project.SetDevice(\\\"x\\\");\");\n"
          "  /* } Project.SetTargetIF(\"JTAG\"); { */\n"
          "}\n"
          "void TargetReset (void) {\n"
          "  Project.SetDevice (\"other function\");\n"
          "}\n")},
    {"no settings comment: first in the body", CONNECTION,
     "void OnProjectLoad (void)\n"
     "{\n"
     "  Project.SetDevice (\"OLD\"); // the old board\n"
     "  File.Open (\"a.elf\");\n"
     "}\n",
     kNewDevice,
     "void OnProjectLoad (void)\n"
     "{\n"
     "  Project.SetDevice (\"NEW\");\n"
     "  File.Open (\"a.elf\");\n"
     "}\n"},
    {"name in a comment and a declaration before the definition", CONNECTION,
     "// OnProjectLoad () { is below }\n"
     "void OnProjectLoad (void);\n"
     "void OnProjectLoad (void) {\n"
     "}\n",
     kNewDevice,
     "// OnProjectLoad () { is below }\n"
     "void OnProjectLoad (void);\n"
     "void OnProjectLoad (void) {\n"
     "  Project.SetDevice (\"NEW\");\n"
     "}\n"},
    {"whole body on one line, no line end at all", CONNECTION,
     "void OnProjectLoad (void) { Project.SetDevice (\"OLD\"); File.Open (\"a.elf\"); }",
     kNewDevice,
     "void OnProjectLoad (void) {\r\n  Project.SetDevice (\"NEW\");\r\n File.Open (\"a.elf\"); }"},
    {"statement sharing its line, statement over two lines", CONNECTION,
     "void OnProjectLoad (void) {\n"
     "  Util.Log (\"a\"); Project.SetTargetIF (\"JTAG\");\n"
     "  Project.SetDevice (\n"
     "      \"OLD\");\n"
     "  Util.Log (\"b\");\n"
     "}\n",
     kNewDevice,
     "void OnProjectLoad (void) {\n"
     "  Project.SetDevice (\"NEW\");\n"
     "  Util.Log (\"a\");\n"
     "  Util.Log (\"b\");\n"
     "}\n"},
    // Removing a statement under a condition would hand the condition to
    // the next statement; the alias of a command counts as the command.
    {"conditional statement stays, alias name goes", CONNECTION,
     "void OnProjectLoad (void) {\n"
     "  if (1) Project.SetDevice (\"KEEP\");\n"
     "  Project.SetTIFScanChain (0, 0);\n"
     "}\n",
     kNewDevice,
     "void OnProjectLoad (void) {\n"
     "  Project.SetDevice (\"NEW\");\n"
     "  if (1) Project.SetDevice (\"KEEP\");\n"
     "}\n"},
    {"two statements of one command: the first goes", CONNECTION,
     "void OnProjectLoad (void) {\n"
     "  Project.SetDevice (\"FIRST\");\n"
     "  Project.SetDevice (\"SECOND\");\n"
     "}\n",
     kNewDevice,
     "void OnProjectLoad (void) {\n"
     "  Project.SetDevice (\"NEW\");\n"
     "  Project.SetDevice (\"SECOND\");\n"
     "}\n"},
    {"lone CR line ends", CONNECTION,
     "void OnProjectLoad (void) {\r  Project.SetDevice (\"OLD\");\r}\r",
     kNewDevice,
     "void OnProjectLoad (void) {\r  Project.SetDevice (\"NEW\");\r}\r"},
    {"trace lines after the interface speed of the body", TRACE,
     "void OnProjectLoad (void) {\n"
     "  // Project.SetTIFSpeed (\"1 MHz\") was the old speed\n"
     "  Project.SetDevice (\"A\");\n"
     "  Project.SetTIFSpeed (\"4 MHz\");\n"
     "  Project.SetTraceSource (\"Trace Pins\");\n"
     "  Util.Log (\"x\");\n"
     "}\n"
     "void Other (void) {\n"
     "  Project.SetTIFSpeed (\"1 MHz\");\n"
     "}\n",
     {"Project.SetTraceSource (\"SWO\");", "Project.ConfigSWO (\"6 MHz\", \"48 MHz\");"},
     "void OnProjectLoad (void) {\n"
     "  // Project.SetTIFSpeed (\"1 MHz\") was the old speed\n"
     "  Project.SetDevice (\"A\");\n"
     "  Project.SetTIFSpeed (\"4 MHz\");\n"
     "  Project.SetTraceSource (\"SWO\");\n"
     "  Project.ConfigSWO (\"6 MHz\", \"48 MHz\");\n"
     "  Util.Log (\"x\");\n"
     "}\n"
     "void Other (void) {\n"
     "  Project.SetTIFSpeed (\"1 MHz\");\n"
     "}\n"},
    {"trace lines with the speed only outside the body", TRACE,
     "void OnProjectLoad (void) {\n"
     "  Util.Log (\"x\");\n"
     "}\n"
     "void Other (void) { Project.SetTIFSpeed (\"1 MHz\"); }\n",
     {"Project.SetTracePortWidth (4);"},
     "void OnProjectLoad (void) {\n"
     "  Project.SetTracePortWidth (4);\n"
     "  Util.Log (\"x\");\n"
     "}\n"
     "void Other (void) { Project.SetTIFSpeed (\"1 MHz\"); }\n"},
    {"command lines remove one statement per line", COMMAND,
     "void OnProjectLoad (void) {\n"
     "  //\n"
     "  // Dialog-generated settings\n"
     "  //\n"
     "  Project.AddSvdFile (\"a.svd\");\n"
     "  Project.SetPeripheralFile (\"b.svd\");\n"
     "  Project.AddSvdFile (\"c.svd\");\n"
     "}\n",
     {"Project.AddSvdFile (\"x.svd\");", "Project.AddSvdFile (\"y.svd\");"},
     "void OnProjectLoad (void) {\n"
     "  //\n"
     "  // Dialog-generated settings\n"
     "  //\n"
     "  Project.AddSvdFile (\"x.svd\");\n"
     "  Project.AddSvdFile (\"y.svd\");\n"
     "  Project.AddSvdFile (\"c.svd\");\n"
     "}\n"},
};

// Runs each row on the same path, so the file is written afresh before each write. The fixture
// lives for the whole loop and its errors are not cleared here, so an error shown in one row also
// fails the rows after it.
TEST_F(WriteBackTest, OnlyTheSettingsStatementsChange)
{
    for (const RoundTrip &c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QStringLiteral("p.vdebug"));
        ASSERT_TRUE(WriteFileBytes(path, c.input));
        EXPECT_TRUE(Write(c.op, path, c.lines));
        // Compared as std::string, which keeps every byte and makes a mismatch readable in the
        // test output.
        EXPECT_EQ(c.expected.toStdString(), ReadFileBytes(path).toStdString());
        EXPECT_TRUE(m_host.shownErrors.isEmpty());
    }
}

// Covers both kinds of refusal: a file whose function body cannot be located or read, and a new
// line that would damage the file. An entry with a line end would bring in a second statement, and
// an open block comment would swallow the code after it.
TEST_F(WriteBackTest, ABrokenProjectIsReportedAndLeftUntouched)
{
    struct Case {
        const char *name;
        QByteArray input;
        QStringList lines;
        // The bare reason is what the user sees; the log holds the same text behind a fixed
        // prefix.
        const char *reason;
    };
    // The UTF-16 row states its length of 10 because its text holds zero bytes: without it the
    // array would end after the v, at 3 bytes.
    const Case cases[] = {
        {"no OnProjectLoad", "void TargetReset (void) { Project.SetDevice (\"OLD\"); }\n", kNewDevice, "invalid file format"},
        {"body closed only in a comment", "void OnProjectLoad (void) {\n  Project.SetDevice (\"OLD\");\n  // }\n",
         kNewDevice, "invalid file format"},
        {"empty file", "", kNewDevice, "file contents could not be read"},
        {"UTF-16 file", QByteArray("\xFF\xFEv\0o\0i\0d\0", 10), kNewDevice, "file contents could not be read"},
        {"line with a line end", "void OnProjectLoad (void) {\n}\n", {"Util.Log (\"a\");\nProject.X ();"},
         "invalid settings line"},
        {"line opening a block comment", "void OnProjectLoad (void) {\n}\n", {"Project.SetDevice (\"A\"); /*"},
         "invalid settings line"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are compared whole below, so entries left from the previous case would fail
        // this one. Whole comparison also proves that a failure is reported exactly once.
        m_host.shownErrors.clear();
        m_log.errors.clear();
        const QString path = Path(QStringLiteral("broken.vdebug"));
        ASSERT_TRUE(WriteFileBytes(path, c.input));
        EXPECT_FALSE(CProject::GetInstance()->WriteConnectionSettings(path, c.lines));
        EXPECT_EQ(c.input, ReadFileBytes(path));
        EXPECT_EQ(QStringList{QString::fromLatin1(c.reason)}, m_host.shownErrors);
        EXPECT_EQ(QStringList{QStringLiteral("Failed to write project settings: ") + QString::fromLatin1(c.reason)},
                  m_log.errors);
    }
}

// Goes through the cancelled and the accepted file dialog in turn, with the same loaded project.
TEST_F(WriteBackTest, WithoutAProjectFileTheUserIsAskedWhereToSave)
{
    // Without this a path left in the script engine could be used and the question never asked.
    VScript::SetFilePath(QString());
    // Gives the engine a project with the OLD device, so there is text to save once a path is
    // chosen.
    ASSERT_EQ(0, VScript::LoadText(VScript::CreateProjectText({QStringLiteral("Project.SetDevice (\"OLD\");")})));
    // Cancelled: nothing written, the reason shown.
    m_host.answer.clear();
    EXPECT_FALSE(CProject::GetInstance()->WriteConnectionSettings(QString(), kNewDevice));
    EXPECT_EQ(QStringList{"project file path not specified"}, m_host.shownErrors);
    ASSERT_EQ(1, m_host.asked.size());

    // Chosen: the project is saved there first, then rewritten.
    m_host.shownErrors.clear();
    // The host hands this path back as the user's choice; the empty answer above stood for
    // cancelling.
    m_host.answer = Path(QStringLiteral("chosen.vdebug"));
    EXPECT_TRUE(CProject::GetInstance()->WriteConnectionSettings(QString(), kNewDevice));
    EXPECT_TRUE(m_host.shownErrors.isEmpty());
    EXPECT_EQ(m_host.answer, CProject::GetInstance()->GetFilePath());
    const QByteArray saved = ReadFileBytes(m_host.answer);
    // The new line must sit directly below the settings comment, and the generated text uses CR LF
    // throughout this part.
    EXPECT_TRUE(saved.contains("  //\r\n  // Dialog-generated settings\r\n  //\r\n  Project.SetDevice (\"NEW\");\r\n"));
    EXPECT_FALSE(saved.contains("OLD"));
    EXPECT_TRUE(CProject::GetInstance()->ContainsCommand(QStringLiteral("Project.SetDevice")));
    // These words are in the saved file, as checked above, but only inside a comment, so they must
    // not count as a command.
    EXPECT_FALSE(CProject::GetInstance()->ContainsCommand(QStringLiteral("Dialog-generated")));
}

// A write that fails half-way (here: the file size limit, as a full disk
// would) keeps the old file and is reported, never taken for success.
TEST_F(WriteBackTest, AFailedWriteKeepsTheOldFile)
{
    const QString path = Path(QStringLiteral("full.vdebug"));
    // Short enough to be written in full before the limit applies; the rewritten text is not.
    const QByteArray original = "void OnProjectLoad (void) {\n  Project.SetDevice (\"OLD\");\n}\n";
    ASSERT_TRUE(WriteFileBytes(path, original));
    // The line alone has over 4000 characters against a limit of 1024, so the write must break off
    // part-way.
    const QStringList longLines = {QStringLiteral("Util.Log (\"%1\");").arg(QString(4000, QLatin1Char('x')))};

    // Starts as true so that only a false returned by the write can satisfy the check below.
    bool written = true;
    {
        // The inner block keeps the limit object alive for this one write only, so it is gone
        // before the results are read.
        TestSupport::FileSizeLimit limit(1024);
        // Stops the test if the limit could not be set, since the write would then succeed and the
        // checks would mean nothing.
        ASSERT_TRUE(limit.Valid());
        written = CProject::GetInstance()->WriteCommandSettings(path, longLines);
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(original, ReadFileBytes(path));
    ASSERT_EQ(1, m_host.shownErrors.size());
    EXPECT_TRUE(m_host.shownErrors[0].startsWith(QStringLiteral("file could not be written")));
    // No temporary file is left behind.
    EXPECT_EQ(QStringList{"full.vdebug"}, QDir(m_dir.path()).entryList(QDir::Files));
}

// --- The text functions alone -------------------------------------------------

TEST(ProjectText, BodyAndStatementsAreFoundInCodeOnly)
{
    // Holds decoys for a plain text search: a commented-out definition, and an opening brace in a
    // string and in a comment. Counting either brace would leave the body without an end.
    const QByteArray text = "/* void OnProjectLoad (void) { */\n"
                            "void OnProjectLoad (void) {\n"
                            "  Util.Log (\"{\"); // {\n"
                            "  Project.SetDevice (\"A\");\n"
                            "}\n";
    const qsizetype s = ProjectText::FindFunctionBodyStart(text, "OnProjectLoad");
    // The start is the offset just after the opening brace, and the end below is the offset of the
    // closing brace itself, so the body is the range from s up to but not including e.
    EXPECT_EQ(text.indexOf("{\n  Util") + 1, s);
    const qsizetype e = ProjectText::FindFunctionBodyEnd(text, s);
    EXPECT_EQ(text.lastIndexOf('}'), e);
    // A name must match as a whole: OnProject is only the beginning of the function's name.
    EXPECT_EQ(-1, ProjectText::FindFunctionBodyStart(text, "OnProject"));
    // The not-found result of the start search can be passed straight on and gives -1 again.
    EXPECT_EQ(-1, ProjectText::FindFunctionBodyEnd(text, -1));
    EXPECT_EQ(text.indexOf("Project.SetDevice"), ProjectText::FindInFunctionBody(text, s, e, "Project.SetDevice"));
    // The text does occur between s and e, but as a comment, so it is not found.
    EXPECT_EQ(-1, ProjectText::FindInFunctionBody(text, s, e, "// {"));
    qsizetype a = 0;
    qsizetype b = 0;
    ASSERT_TRUE(ProjectText::FindCommandStatement(text, s, e, {"Project.SetDevice"}, &a, &b));
    // The range runs from the first letter of the command to just past the semicolon, so b - a is
    // its length; indent and line end are outside it.
    EXPECT_EQ("Project.SetDevice (\"A\");", text.mid(a, b - a).toStdString());
    EXPECT_FALSE(ProjectText::FindCommandStatement(text, s, e, {"Project.SetDev"}, &a, &b));
}

// A line may be inserted only if it leaves nothing open for the text after it: no string, no block
// comment and no line end of its own. Comment marks and an escaped quote inside a string do not
// count, and a closing // note is allowed.
TEST(ProjectText, InsertableLines)
{
    const struct {
        const char *line;
        bool ok;
    } cases[] = {
        {"Project.SetDevice (\"A\");", true},
        {"Project.SetDevice (\"A /* \\\" // \");  // note", true},
        {"Project.SetDevice (\"A);", false},
        {"Project.SetDevice (\"A\"); /* open", false},
        {"Project.SetDevice (\"A\");\r", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.ok, ProjectText::IsInsertableLine(QString::fromLatin1(c.line))) << c.line;
}

} // namespace
