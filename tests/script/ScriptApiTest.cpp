// The script functions of the named commands: the texts their handlers receive, their procedures and results.
#include "ProjectFixture.h"

#include "script/ScriptApiTable.h"
#include "script/ScriptApi.h"
#include "script/VApi.h"

#include "device/MemCache.h"
#include "foundation/SysVar.h"

#include <QStringList>

namespace {

class ScriptApiTest : public ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        ScriptApi::SetColorAndFontNames({QStringLiteral("COLOR_FIRST"), QStringLiteral("COLOR_SECOND")},
                                        {QStringLiteral("FONT_ONLY")});
    }
    void TearDown() override
    {
        ScriptApi::SetColorAndFontNames({}, {});
        ProjectFixture::TearDown();
    }
    // Runs "int F (void) { return <call>; }" with a recording handler on the
    // action that stores `stored`; the function's value.
    I64 Run(int actionId, const QString &call, qint64 stored = 7)
    {
        m_args.clear();
        m_ran = false;
        Handle(actionId, [this, actionId, stored] {
            m_ran = true;
            m_args = GuiAction::GetArgs(actionId);
            GuiAction::SetResult(actionId, stored);
        });
        const QString text = QStringLiteral("void OnProjectLoad (void) {}\nint F (void) { return %1; }\n").arg(call);
        EXPECT_EQ(0, VScript::LoadText(text)) << VScript::GetErrorText().toStdString();
        I64 value = 0;
        const I64 none[1] = {};
        EXPECT_EQ(VSCRIPT_OK, VScript::CallFunction(QStringLiteral("F"), 1, 0, none, &value))
            << VScript::GetErrorText().toStdString();
        QObject::disconnect(GuiAction::GetAction(actionId), &QAction::triggered, m_owner.get(), nullptr);
        return value;
    }

    QStringList m_args;
    bool m_ran = false;
};

// What the handler reads for each argument form; the spec's edge cases among them.
TEST_F(ScriptApiTest, ArgumentsBecomeTheTextsTheirFormsSay)
{
    struct Case {
        const char *name;
        int actionId;
        const char *call;
        QStringList texts;
    };
    const Case cases[] = {
        {"text as it is", ACTION_FILE_OPEN, "File.Open (\"a b.elf\")", {"a b.elf"}},
        {"int in decimal with sign", ACTION_VIEW_LINE, "View.Line (-12)", {"-12"}},
        {"address as eight digits", ACTION_BREAK_SET, "Break.Set (0x8000124)", {"08000124"}},
        {"breakpoint type by name", ACTION_BREAK_SET_EX, "Break.SetEx (0x8000124, 1)", {"08000124", "BP_TYPE_HARD"}},
        {"type of SetType in decimal", ACTION_BREAK_SET_TYPE, "Break.SetType (\"main\", 1)", {"main", "1"}},
        {"reset mode without a name", ACTION_DEBUG_SET_RESET_MODE, "Debug.SetResetMode (7)", {""}},
        {"connect mode by name", ACTION_DEBUG_SET_CONNECT_MODE, "Debug.SetConnectMode (2)", {"CM_ATTACH_HALT"}},
        {"unsigned decimal", ACTION_TARGET_SET_ACCESS_WIDTH, "Target.SetAccessWidth (-1)", {"4294967295"}},
        {"0x and eight digits", ACTION_FILE_LOAD, "File.Load (\"a.bin\", 0x100)", {"a.bin", "0x00000100"}},
        {"0x and the digits needed", ACTION_PROJECT_ADD_MBX_SEARCH_RANGE,
         "Project.AddMBXSearchRange (0x20000000, 0x10)", {"0x20000000", "0x10"}},
        {"data breakpoint: names, an unnamed access size, masks", ACTION_BREAK_SET_ON_DATA,
         "Break.SetOnData (0x20000000, 0xFFFFFFFF, 2, 3, 0x1234, 0xFF)",
         {"0x20000000", "0xFFFFFFFF", "AT_READ_WRITE", "", "0x1234", "0x000000FF"}},
        {"symbol breakpoint with access width word", ACTION_BREAK_SET_ON_SYMBOL,
         "Break.SetOnSymbol (\"g_ticks\", 1, 4, 0, 0)", {"g_ticks", "AT_WRITE_ONLY", "AW_WORD", "0x0", "0x00000000"}},
        {"colour identifier", ACTION_EDIT_COLOR, "Edit.Color (1, \"red\")", {"COLOR_SECOND", "red"}},
        {"colour id out of range", ACTION_EDIT_COLOR, "Edit.Color (45, \"red\")", {"", "red"}},
        {"font identifier", ACTION_EDIT_FONT, "Edit.Font (0, \"Mono\")", {"FONT_ONLY", "Mono"}},
        {"memory view address", ACTION_VIEW_MEMORY, "View.Memory (0x20000010)", {"20000010"}},
        {"trace cache range", ACTION_DEBUG_READ_INTO_TRACE_CACHE, "Debug.ReadIntoTraceCache (0x8000000, 0x400)",
         {"0x8000000", "0x400"}},
        {"no parameters, no arguments", ACTION_VIEW_PC, "View.PC ()", {}},
        {"alias name reaches the command", ACTION_PROJECT_ADD_SVD_FILE, "Project.SetPeripheralFile (\"x.svd\")",
         {"x.svd"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(7, Run(c.actionId, QString::fromLatin1(c.call)));
        EXPECT_TRUE(m_ran);
        EXPECT_EQ(c.texts, m_args);
    }
}

TEST_F(ScriptApiTest, SystemVariablesArePassedByNameAndStoredFirst)
{
    const I32 verify = *SysVars[VAR_VERIFY_DOWNLOAD].Value;
    const QByteArray symbol = SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text;
    // Edit.SysVar stores the value at once; the handler sees the name and the value's text.
    EXPECT_EQ(7, Run(ACTION_EDIT_SYS_VAR, QStringLiteral("Edit.SysVar (VAR_VERIFY_DOWNLOAD, %1)").arg(verify ? 0 : 1)));
    EXPECT_EQ(verify ? 0 : 1, *SysVars[VAR_VERIFY_DOWNLOAD].Value);
    EXPECT_EQ((QStringList{"VAR_VERIFY_DOWNLOAD", SysVar::GetValueText(&SysVars[VAR_VERIFY_DOWNLOAD])}), m_args);
    // The one text variable takes a string literal for its value.
    EXPECT_EQ(7, Run(ACTION_EDIT_SYS_VAR, QStringLiteral("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"Accumulate\")")));
    EXPECT_STREQ("Accumulate", SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text);
    EXPECT_EQ((QStringList{"VAR_BREAK_AT_THIS_SYMBOL", "Accumulate"}), m_args);
    // Ids outside the table perform nothing.
    for (const char *call : {"Edit.SysVar (57, 1)", "Edit.Preference (-1, 0)"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(-1, Run(call[5] == 'S' ? ACTION_EDIT_SYS_VAR : ACTION_EDIT_PREFERENCE, QLatin1String(call)));
        EXPECT_FALSE(m_ran);
    }
    *SysVars[VAR_VERIFY_DOWNLOAD].Value = verify;
    qstrncpy(SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text, symbol.constData(), SYSVAR_TEXT_SIZE);
}

TEST_F(ScriptApiTest, RefreshRateTextsAreCleanedAndPerformedWithoutArguments)
{
    // U+2008 is the digit-group separator of the program's own number texts.
    EXPECT_EQ(7, Run(ACTION_EDIT_REFRESH_RATE, QStringLiteral("Edit.RefreshRate (\"g_") + QChar(0x2008)
                                                   + QStringLiteral("ticks\", 10)")));
    EXPECT_EQ((QStringList{"g_ticks", "10"}), m_args);
}

TEST_F(ScriptApiTest, ResultsAndFailures)
{
    // The script sees the low 32 bits of the handler's result.
    EXPECT_EQ(5, Run(ACTION_ELF_GET_EXPR_VALUE, QStringLiteral("Elf.GetExprValue (\"x\")"), 0x100000005ll));
    // A handler that fails without storing a result: -1, never 0 or an earlier result.
    Handle(ACTION_ELF_GET_BASE_ADDR, [] { GuiAction::SetError(ACTION_ELF_GET_BASE_ADDR, QStringLiteral("no program")); });
    EXPECT_EQ(-1, Run(ACTION_ELF_GET_BASE_ADDR, QStringLiteral("Elf.GetBaseAddr ()"), 9));
    // A number where a text is declared: refused before anything runs.
    m_log.errors.clear();
    EXPECT_EQ(-1, Run(ACTION_PROJECT_SET_DEVICE, QStringLiteral("Project.SetDevice (5)")));
    EXPECT_FALSE(m_ran);
    EXPECT_EQ(QStringList{"Invalid user function parameter: 0x5 (5)"}, m_log.errors);
    // Without the device thread the commands that need it run nothing.
    EXPECT_EQ(-1, Run(ACTION_TARGET_SET_REG, QStringLiteral("Target.SetReg (\"PC\", 0)")));
    EXPECT_FALSE(m_ran);
    EXPECT_EQ(-1, Run(ACTION_TARGET_WRITE_U32, QStringLiteral("Target.WriteU32 (0x20000000, 1)")));
    EXPECT_FALSE(m_ran);
    EXPECT_EQ(-1, Run(ACTION_TARGET_GET_REG, QStringLiteral("Target.GetReg (\"PC\")")));
    EXPECT_FALSE(m_ran) << "register reads go to the target directly";
}

// The target reads take the memory cache when it holds the range, also
// without device thread; otherwise they fail, reported, with 0 (never a stale value).
TEST_F(ScriptApiTest, ReadsComeFromTheCacheOrFailAsZero)
{
    MEMCACHE_Invalidate();
    const U8 bytes[4] = {0x78, 0x56, 0x34, 0x12};
    ASSERT_EQ(4, MEMCACHE_Write(0x20000100, 4, bytes, nullptr));
    EXPECT_EQ(0x12345678, Run(ACTION_TARGET_READ_U32, QStringLiteral("Target.ReadU32 (0x20000100)")));
    EXPECT_EQ(0x3456, Run(ACTION_TARGET_READ_U16, QStringLiteral("Target.ReadU16 (0x20000101)")));
    EXPECT_EQ(0x12, Run(ACTION_TARGET_READ_U8, QStringLiteral("Target.ReadU8 (0x20000103)")));
    EXPECT_FALSE(m_ran);
    m_log.errors.clear();
    EXPECT_EQ(0, Run(ACTION_TARGET_READ_U32, QStringLiteral("Target.ReadU32 (0x20000102)")));
    EXPECT_EQ(QStringList{"Target.ReadU32: could not read memory at 0x20000102"}, m_log.errors);
    U8 data[4] = {1, 2, 3, 4};
    EXPECT_EQ(-1, VAPI::ReadMem(0x20000100, 0, data)) << "0 bytes";
    EXPECT_EQ(-1, VAPI::ReadMem(0x20000102, 4, data));
    EXPECT_EQ((std::vector<U8>{0, 0, 0, 0}), std::vector<U8>(data, data + 4)) << "nothing stale is handed back";
    MEMCACHE_Invalidate();
}

} // namespace
