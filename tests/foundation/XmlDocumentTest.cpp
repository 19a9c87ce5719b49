// XML documents: parsing, errors, element search, numbers and printing.
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/XmlDocument.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Loads XML from files and from memory and checks the result codes, the node tree, element search,
// number conversion and printed output. Each test gets a fresh document and a console that records
// log lines, so a test can also assert that nothing was logged. Nodes are reached through small
// wrappers that may be null, and a null wrapper answers searches, counts and printing with an
// empty result instead of failing. A failed load is expected to leave no nodes behind.
class RecordingConsole : public ILogConsole {
public:
    // Both kinds of message go into one list, so a check on its size covers ordinary output and
    // errors alike.
    void Print(const QString &text, quint32, int) override { lines.append(text); }
    void PrintError(const QString &text) override { lines.append(text); }
    QStringList lines;
};

// The fixture owns the console that the global log points to, which is why set-up and tear-down
// have to stay paired.
class XmlDocument : public testing::Test {
protected:
    void SetUp() override { SetLogConsole(&console); }
    void TearDown() override
    {
        // The log must let go of the console before the fixture, and the console with it, is
        // destroyed.
        SetLogConsole(nullptr);
        LogResetForTest();
    }
    // The length leaves out the terminator, so the document sees just the XML bytes.
    int Load(const char *text) { return doc.LoadData(text, static_cast<qint64>(std::strlen(text))); }

    RecordingConsole console;
    CXmlDocument doc;
};

TEST_F(XmlDocument, CutOffFileLogsMessageWithPositionAndLeavesNoNodes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.xml"));
    ASSERT_TRUE(WriteTextFile(path, QStringLiteral("<device><name>x</name>"), false));
    EXPECT_EQ(XML_LOAD_PARSE_ERROR, doc.LoadFile(path));
    EXPECT_TRUE(doc.Root().FindElement(nullptr).IsNull());
    ASSERT_EQ(1, console.lines.size());
    // The position is where the data ends: 8 bytes for <device>, 6 for <name>, 1 for x and 7 for
    // </name> make 22.
    EXPECT_EQ(QStringLiteral("Error parsing xml document %1: unexpected end of data at position 22").arg(path),
              console.lines[0]);
}

TEST_F(XmlDocument, MissingFileIsAnEmptyDocumentWithoutMessage)
{
    // A file that cannot be read has its own result code, distinct from a parse error.
    EXPECT_EQ(XML_LOAD_NO_DATA, doc.LoadFile(QStringLiteral("/no/such/file.xml")));
    EXPECT_TRUE(doc.FirstElement().IsNull());
    EXPECT_TRUE(console.lines.isEmpty());
}

TEST_F(XmlDocument, LoadDataParsesOnlyTheGivenBytes)
{
    // No terminator inside the length: the document adds its own.
    const char text[] = "<a>1</a><b>";
    // Eight bytes are exactly "<a>1</a>". The ninth adds a lone "<", which turns the same text
    // into a parse error.
    EXPECT_EQ(XML_LOAD_OK, doc.LoadData(text, 8));
    EXPECT_EQ(1u, doc.FirstElement().GetValueNumber(0));
    EXPECT_EQ(XML_LOAD_PARSE_ERROR, doc.LoadData(text, 9));
    EXPECT_EQ(QStringLiteral("expected element name"), doc.GetErrorText());
    EXPECT_TRUE(doc.FirstElement().IsNull()) << "a failed load leaves no nodes of the earlier one";
    EXPECT_EQ(XML_LOAD_NO_DATA, doc.LoadData(nullptr, 5));
    EXPECT_EQ(XML_LOAD_NO_DATA, doc.LoadData(text, -1));
    EXPECT_TRUE(console.lines.isEmpty()) << "loading from memory logs nothing";
}

TEST_F(XmlDocument, DeclarationCommentsAndPrefixedNamesAreAccepted)
{
    // The comment contains unclosed tags and the attribute value a ">"; neither may be taken for
    // markup.
    EXPECT_EQ(XML_LOAD_OK, Load("<?xml version=\"1.0\"?><!-- <x><y> --><mem:Map a=\"x>y\"><MemorySegment_1/></mem:Map>"));
    CXmlNode root = doc.FirstElement();
    ASSERT_FALSE(root.IsNull());
    EXPECT_STREQ("mem:Map", root->name());
    EXPECT_FALSE(root.FindElement("MemorySegment_1").IsNull());
}

// Input with 200000 open elements must come back as an ordinary parse error, while 100 properly
// closed levels must still load.
TEST_F(XmlDocument, DeepNestingIsRefusedNotOverflowingTheStack)
{
    QByteArray deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    EXPECT_EQ(XML_LOAD_PARSE_ERROR, doc.LoadData(deep.constData(), deep.size()));
    QByteArray fine;
    for (int i = 0; i < 100; ++i)
        fine += "<a>";
    for (int i = 0; i < 100; ++i)
        fine += "</a>";
    EXPECT_EQ(XML_LOAD_OK, doc.LoadData(fine.constData(), fine.size()));
}

// The search looks at the direct children first and only then goes into each child's subtree in
// document order.
TEST_F(XmlDocument, FindElementPrefersDirectChildThenDepthFirst)
{
    ASSERT_EQ(XML_LOAD_OK, Load("<r><first><x>early</x></first><second><x>later</x></second></r>"));
    CXmlNode r = doc.FirstElement();
    EXPECT_STREQ("early", r.FindElement("x")->value()) << "the earlier child's subtree is searched first";

    ASSERT_EQ(XML_LOAD_OK, Load("<r><first><x>deep</x></first><X>upper</X><x>direct</x></r>"));
    r = doc.FirstElement();
    EXPECT_STREQ("direct", r.FindElement("x")->value()) << "a direct child wins over a deeper one";
    // Ignoring case, both <X> and <x> match as direct children, and the earlier one is returned.
    EXPECT_STREQ("upper", r.FindElement("x", false)->value());
    EXPECT_TRUE(r.FindElement("first").FindElement("X").IsNull()) << "case matters by default";
    EXPECT_STREQ("deep", r.FindElement("first").FindElement("X", false)->value());
    // A null name matches an element of any name.
    EXPECT_STREQ("first", r.FindElement(nullptr)->name());
    EXPECT_TRUE(CXmlNode().FindElement("x").IsNull());
}

struct NumberCase { const char *name; const char *xml; U64 expected; };
// Rows expecting 77 have no usable number and get the fallback that the test passes in. A leading
// zero means octal here, so 010 is 8, unlike in UTIL_ParseNumber.
const NumberCase kNumberCases[] = {
    {"hexadecimal", "<v>0x20</v>", 32},
    {"octal", "<v>010</v>", 8},
    {"decimal", "<v>12345678901</v>", 12345678901ull},
    {"largest", "<v>0xFFFFFFFFFFFFFFFF</v>", 0xFFFFFFFFFFFFFFFFull},
    {"no number", "<v>fast</v>", 77},
    {"empty", "<v/>", 77},
    {"negative", "<v>-1</v>", 77},
};

TEST_F(XmlDocument, GetValueNumber)
{
    for (const NumberCase &c : kNumberCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(XML_LOAD_OK, Load(c.xml));
        EXPECT_EQ(c.expected, doc.FirstElement().GetValueNumber(77));
    }
    EXPECT_EQ(5u, CXmlNode().GetValueNumber(5));
}

TEST_F(XmlDocument, ChildCountCountsTextNodes)
{
    ASSERT_EQ(XML_LOAD_OK, Load("<r><a>text only</a><b/>tail</r>"));
    EXPECT_EQ(1, doc.FirstElement().FindElement("a").GetChildCount());
    // The three children are <a>, <b/> and the text "tail"; the text inside <a> belongs to <a>.
    EXPECT_EQ(3, doc.FirstElement().GetChildCount());
    EXPECT_EQ(0, CXmlNode().GetChildCount());
}

TEST_F(XmlDocument, CreateElementCopiesTextsAndPrintsWithTabs)
{
    ASSERT_EQ(XML_LOAD_OK, Load("<settings/>"));
    EXPECT_TRUE(doc.CreateElement(nullptr).IsNull());
    char name[] = "Speed";
    char value[] = "4 MHz & more";
    CXmlNode speed = doc.CreateElement(name, value);
    // The replacement is as long as "Speed", so it fits the array. Had the element kept the
    // pointer, the output below would show XXXXX.
    std::strcpy(name, "XXXXX");  // the element holds its own copies
    doc.FirstElement()->append_node(speed.Get());
    doc.FirstElement()->append_node(doc.CreateElement("Empty").Get());
    // Printing escapes the ampersand, indents one tab per level, and closes an element without
    // content in its own tag.
    EXPECT_EQ(QByteArray("<settings>\n\t<Speed>4 MHz &amp; more</Speed>\n\t<Empty/>\n</settings>\n"),
              doc.FirstElement().Print());
    EXPECT_TRUE(CXmlNode().Print().isEmpty());
}

} // namespace
