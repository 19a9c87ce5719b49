// Source locations: parsing, text forms and offsets through the hooks.
#include "foundation/SrcLoc.h"

#include <gtest/gtest.h>

namespace {

// Checks how CSrcLoc turns text into locations and locations into text, lines and offsets. CSrcLoc
// gets its knowledge of files, addresses and expressions from hooks set for the whole process, so
// the fixture installs fakes before each test and empty ones after it. Names and addresses go
// through the services, file contents through the text provider. The last test uses no fixture and
// depends on that cleanup.
const U32 kMainIndex = CSrcLoc::FileIndexOfPath(QStringLiteral("/work/src/main.c"));

// A fake program database knowing one file, one line address and one
// function address, and a source window holding that file's text.
class SrcLocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SrcLocServices s;
        s.FileIndexOf = [](const QString &path) {
            // 0xFFFFFFFF is the index for an unknown file; a location holding it is not valid.
            return path == QLatin1String("main.c") || path == QLatin1String("/work/src/main.c") ? kMainIndex : 0xFFFFFFFFu;
        };
        s.FilePathOf = [](U32 file) { return file == kMainIndex ? QStringLiteral("/work/src/main.c") : QString(); };
        s.LocAtAddr = [](U32 addr) { return addr == 0x08000124 ? CSrcLoc(kMainIndex, 12, 0) : CSrcLoc(); };
        // LocAtAddr does not know this address, so only the fallback to the enclosing function can
        // resolve it.
        s.FuncLocAtAddr = [](U32 addr) { return addr == 0x08000200 ? CSrcLoc(kMainIndex, 30, 0) : CSrcLoc(); };
        s.ExpressionLoc = [](const QString &text) { return text == QLatin1String("counter") ? CSrcLoc(kMainIndex, 3, 5) : CSrcLoc(); };
        // Opening only sets the flag that the text provider below looks at, which lets a test tell
        // a closed file from an open one. Once set, it stays set for the rest of the test.
        s.OpenInBackground = [this](U32 file) { m_open = m_open || file == kMainIndex; };
        SetSrcLocServices(s);
        SetSrcTextProvider([this](U32 file) { return m_open && file == kMainIndex ? m_text : QString(); });
    }
    void TearDown() override
    {
        // Two of the hooks capture this, so they must be gone before the fixture object is
        // destroyed.
        SetSrcLocServices(SrcLocServices());
        SetSrcTextProvider(SrcTextProvider());
    }
    bool m_open = false;
    // The lines start at offsets 0, 7 and 15 and the text is 22 characters long; the expected
    // offsets below are counted from this.
    QString m_text = QStringLiteral("int a;\nint bb;\nreturn;");
};

struct ParseCase { const char *name; const char *text; CSrcLoc loc; };

TEST_F(SrcLocTest, ParseFileLine)
{
    // A bad column only falls back to 0, but a bad line rejects the whole text. A number in place
    // of the file is taken as an index even if the database has no such file, as with 17.
    // Splitting "C:/work/src/main.c:42" at its colons leaves a path where the line number should
    // be.
    const ParseCase kCases[] = {
        {"known file and line", "main.c:42", CSrcLoc(kMainIndex, 42, 0)},
        {"with column", " main.c:42:7 ", CSrcLoc(kMainIndex, 42, 7)},
        {"column that is no number", "main.c:42:x", CSrcLoc(kMainIndex, 42, 0)},
        {"file by index, hex line", "17:0x10", CSrcLoc(17, 16, 0)},
        {"unknown file", "other.c:42", CSrcLoc()},
        {"no colon", "main.c", CSrcLoc()},
        {"line is no number", "main.c:x", CSrcLoc()},
        {"negative line", "main.c:-3", CSrcLoc()},
        {"drive letter splits too", "C:/work/src/main.c:42", CSrcLoc()},
    };
    for (const ParseCase &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.loc, CSrcLoc::ParseFileLine(QString::fromUtf8(c.text)));
    }
    const CSrcLoc loc(kMainIndex, 42, 7);
    // ToString writes the file as an index and puts blanks after the colons, so the parser has to
    // accept both.
    EXPECT_EQ(loc, CSrcLoc::ParseFileLine(loc.ToString()));
    EXPECT_EQ(QStringLiteral("5: 42: 7"), CSrcLoc(5, 42, 7).ToString());
}

TEST_F(SrcLocTest, FromString)
{
    const struct { const char *name; const char *text; bool expr; CSrcLoc loc; } kCases[] = {
        {"file:line wins", "main.c:9", true, CSrcLoc(kMainIndex, 9, 0)},
        {"address with prefix", "0x08000124", false, CSrcLoc(kMainIndex, 12, 0)},
        {"address without prefix", "8000124", false, CSrcLoc(kMainIndex, 12, 0)},
        {"address without line: its function", "08000200", false, CSrcLoc(kMainIndex, 30, 0)},
        {"variable name with expressions", "counter", true, CSrcLoc(kMainIndex, 3, 5)},
        {"variable name without expressions", "counter", false, CSrcLoc()},
        {"wider than an address", "0x108000124", false, CSrcLoc()},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.loc, CSrcLoc::FromString(QString::fromUtf8(c.text), c.expr));
    }
}

TEST_F(SrcLocTest, FileAccessAndDisplay)
{
    const CSrcLoc loc(kMainIndex, 2, 5);
    EXPECT_EQ(QStringLiteral("main.c:2"), loc.ToDisplayString());
    // No path is known for index 77, so there is no name to show.
    EXPECT_EQ(QString(), CSrcLoc(77, 2, 1).ToDisplayString());
    EXPECT_EQ(QString(), CSrcLoc().ToDisplayString());

    EXPECT_EQ(QString(), loc.GetLineText());  // not open yet
    EXPECT_EQ(QString(), loc.GetFileText(false));
    // The order matters: this call opens the file, and the line text and offsets below need it
    // open.
    EXPECT_EQ(m_text, loc.GetFileText(true));  // opened in the background
    EXPECT_EQ(QStringLiteral("int bb;"), loc.GetLineText());

    const struct { CSrcLoc loc; int offset; } kOffsets[] = {
        {CSrcLoc(kMainIndex, 1, 1), 0}, {CSrcLoc(kMainIndex, 2, 5), 11},
        {CSrcLoc(kMainIndex, 9, 1), -1}, {CSrcLoc(kMainIndex, 3, 99), int(m_text.size()) - 1},
        {CSrcLoc(kMainIndex, 1, 0), 0},
    };
    for (const auto &c : kOffsets)
        EXPECT_EQ(c.offset, c.loc.GetTextOffset()) << c.loc.Line << ":" << c.loc.Column;
}

TEST(SrcLoc, WithoutHooksEverythingIsUnknown)
{
    EXPECT_EQ(CSrcLoc(), CSrcLoc::ParseFileLine(QStringLiteral("main.c:3")));
    // The text has the form of an address, yet without services there is nothing to resolve it.
    EXPECT_EQ(CSrcLoc(), CSrcLoc::FromString(QStringLiteral("0x100"), true));
    EXPECT_EQ(QString(), CSrcLoc(1, 1, 1).GetFilePath());
    // Paths that differ only in case share one index.
    EXPECT_EQ(CSrcLoc::FileIndexOfPath(QStringLiteral("/A/Main.C")), CSrcLoc::FileIndexOfPath(QStringLiteral("/a/main.c")));
    EXPECT_FALSE(CSrcLoc(0xFFFFFFFFu, 3, 1).IsValid());
}

} // namespace
