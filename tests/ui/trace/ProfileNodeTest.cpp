// The code profile tree's node rules: filter patterns, hashes, exclusion sets and check states, sorting.
#include "ui/trace/ProfileNode.h"

#include "foundation/Format.h"

#include <gtest/gtest.h>

namespace {

// Checks the profile tree's node rules on small trees built by hand, with neither a target nor a
// window involved. Node fills a bare node, and SmallTree joins such nodes into the tree that the
// copy and exclusion tests use. The tests compare exact hashes, set sizes, check states and
// orders, so a changed formula fails here even when the tree still looks right. No state passes
// from one test to the next, as each builds its own nodes.
CProfileNode Node(CP_NODE_TYPES Type, const QString &Name, U64 hSym = 0, U32 Addr = 0, U32 Size = 0)
{
    CProfileNode n;
    n.Type = Type;
    n.Name = Name;
    n.hSym = hSym;
    n.Addr = Addr;
    n.Size = Size;
    return n;
}

// root - file a.c - {f1, f2}, file b.c - {g}
CProfileNode SmallTree()
{
    CProfileNode root = Node(CP_NODE_ROOT, QString());
    // Each file gets its functions before it is appended, so it enters the root complete. The
    // shape matters: one root, two files and three functions make the six nodes the exclusion test
    // counts, and f2 has to stay the second child of the first file.
    CProfileNode a = Node(CP_NODE_FILE, QStringLiteral("a.c"), 0, 0x1000, 0x100);
    a.AppendChild(Node(CP_NODE_FUNC, QStringLiteral("f1"), 101, 0x1000, 0x40));
    a.AppendChild(Node(CP_NODE_FUNC, QStringLiteral("f2"), 102, 0x1040, 0x40));
    CProfileNode b = Node(CP_NODE_FILE, QStringLiteral("b.c"), 0, 0x2000, 0x100);
    b.AppendChild(Node(CP_NODE_FUNC, QStringLiteral("g"), 103, 0x2000, 0x20));
    root.AppendChild(a);
    root.AppendChild(b);
    return root;
}

TEST(ProfileNode, PatternsMatchByWildcardsHexNumbersOrExactText)
{
    struct Case {
        const char *pattern;
        const char *text;
        bool match;
    };
    // Without an asterisk, two texts that both read as hex numbers are compared by value, so
    // prefix, leading zeros and case don't matter. Otherwise they have to be equal, case included:
    // xyz is no number and so differs from XYZ.
    const Case cases[] = {
        {"*", "", true},                 // the root's empty text
        {"**", "anything", true},        // empty middle
        {"*ain*", "main", true},
        {"*ain*", "MAIN", false},        // with case
        {"*.c", "main.c", true},
        {"*.c", "main.h", false},
        {"ma*", "main", true},
        {"ma*", "xmain", false},
        {"80A", "0x0000080A", true},     // an instruction's filter text
        {"0x80a", "80A", true},
        {"abc", "ABC", true},            // both read as 0xABC
        {"xyz", "XYZ", false},
        {"main", "main", true},
        {"main", "main2", false},
        {"main.c:12", "main.c:12", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.match, CProfileNode::MatchPattern(QLatin1String(c.pattern), QLatin1String(c.text)))
            << c.pattern << " / " << c.text;
}

TEST(ProfileNode, HashesIdentifyNodesAcrossCopies)
{
    CProfileNode un = Node(CP_NODE_UNACCOUNTED, QStringLiteral("[Unaccounted]"), 6);
    EXPECT_EQ(6u, un.GetHash()) << "an exclusion of [Unaccounted] survives every rebuild";
    CProfileNode f = Node(CP_NODE_FUNC, QStringLiteral("f"), 0x1'0000'0001ull);
    // A symbol handle is folded to 32 bits: 0x100000001 >> 31 is 2, the XOR gives 0x100000003, and
    // the cut to U32 leaves 3. A handle below 2^31, such as the 6 above, comes out unchanged.
    EXPECT_EQ(U32((0x1'0000'0001ull >> 31) ^ 0x1'0000'0001ull), f.GetHash());
    CProfileNode inst = Node(CP_NODE_INST, QStringLiteral(" 08000010"), 0, 0x08000010, 2);
    // An instruction is hashed by its address and its end, 0x08000010 + 2 = 0x08000012; neither
    // its name nor a parent enters the formula.
    EXPECT_EQ((0x08000010u + 713u) * 31u + 0x08000012u, inst.GetHash());
    // In 32 bits 0xFFFFFFF0 + 0x20 would wrap to 0x10, an end below the start.
    CProfileNode top = Node(CP_NODE_INST, QString(), 0, 0xFFFFFFF0u, 0x20);
    EXPECT_EQ((0xFFFFFFF0u + 713u) * 31u + 0xFFFFFFFFu, top.GetHash()) << "the end saturates";
    CProfileNode root = Node(CP_NODE_ROOT, QString());
    EXPECT_EQ(Util::Hash32(QString()), root.GetHash());
    root.AppendChild(Node(CP_NODE_NO_SOURCE_FUNCS, QStringLiteral("[NoSource]")));
    // The bucket has no handle, so its parent's hash is mixed with the hash of its name. The
    // parent link has to be in place before GetHash is called.
    EXPECT_EQ((root.GetHash() + 713u) * 31u + Util::Hash32(QStringLiteral("[NoSource]")), root.Child(0).GetHash());

    CProfileNode tree = SmallTree();
    const U32 f2 = tree.Child(0).Child(1).GetHash();
    const CProfileNode copy(tree);
    EXPECT_EQ(0u, copy.Child(0).Child(1).Hash) << "a copy computes its hash again";
    EXPECT_EQ(f2, CProfileNode(copy).Child(0).Child(1).GetHash());
    // The parent pointer has to lead to the copied file; one still aimed at the source tree would
    // dangle once that tree is gone.
    EXPECT_EQ(&copy.Child(0), copy.Child(0).Child(1).pParent) << "copies are linked";
}

TEST(ProfileNode, SetsAndCheckStates)
{
    CProfileNode root = SmallTree();
    CProfileNode &a = root.Child(0);
    CProfileNode &f1 = a.Child(0);
    CP_FILTERS set;
    // Check states read 0 for excluded, 1 for partly and 2 for fully included; an empty set
    // excludes nothing.
    EXPECT_EQ(2, root.GetCheckState(set));

    // Exclude everything, then include one function: its file is included,
    // the root stays excluded.
    root.AddToSet(set);
    EXPECT_EQ(6, set.Excluded.size());
    // Takes out f1 and its file a.c, which leaves the root, f2, b.c and g in the set. The states
    // below follow from those four.
    f1.RemoveFromSet(set);
    EXPECT_FALSE(f1.IsInSet(set));
    EXPECT_FALSE(a.IsInSet(set)) << "the direct parent is taken out";
    EXPECT_TRUE(root.IsInSet(set)) << "further ancestors are not";
    // The root's own membership decides: it reads 0 although f1 below it is included again.
    EXPECT_EQ(0, root.GetCheckState(set));
    EXPECT_EQ(1, a.GetCheckState(set)) << "some leaves excluded";
    EXPECT_EQ(2, f1.GetCheckState(set));
    EXPECT_EQ(0, a.Child(1).GetCheckState(set));

    // A file whose every function is excluded but which was itself included reads partly checked.
    CP_FILTERS set2;
    for (auto &c : a.Children)
        c->AddToSet(set2);
    EXPECT_EQ(1, a.GetCheckState(set2));
    EXPECT_TRUE(a.AreAllLeavesInSet(set2));
    // The leaf queries reach through the levels: the root finds f1 and f2 two levels down, while
    // b.c has only g, which was not added.
    EXPECT_FALSE(root.AreNoLeavesInSet(set2));
    EXPECT_TRUE(root.Child(1).AreNoLeavesInSet(set2));
}

TEST(ProfileNode, SortingPutsTheBucketsLastAndExcludedListsInGroups)
{
    CProfileNode root = Node(CP_NODE_ROOT, QString());
    // The buckets go in first and in the reverse of their expected order, so an untouched list
    // can't pass.
    root.AppendChild(Node(CP_NODE_UNACCOUNTED, QStringLiteral("[Unaccounted]"), 6));
    root.AppendChild(Node(CP_NODE_NO_SOURCE_FUNCS, QStringLiteral("[NoSource]")));
    root.AppendChild(Node(CP_NODE_FUNC, QStringLiteral("zeta"), 1));
    root.AppendChild(Node(CP_NODE_FUNC, QStringLiteral("Alpha"), 2));
    root.AppendChild(Node(CP_NODE_FUNC, QStringLiteral("alpha"), 3));
    root.SortChildren();
    root.LinkChildren();
    QStringList names;
    for (auto &c : root.Children)
        names << c->Name;
    EXPECT_EQ(QStringList({QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("zeta"),
                           QStringLiteral("[NoSource]"), QStringLiteral("[Unaccounted]")}),
              names)
        << "equal keys reverse their order; the buckets go last";
    // This node was appended first and now stands at index 4. Row has to match the sorted
    // position, so LinkChildren runs after the sort.
    EXPECT_EQ(4, root.Child(4).Row);

    QList<CProfileNode> excluded = {Node(CP_NODE_INST, QStringLiteral(" 1"), 0, 0x10, 2),
                                    Node(CP_NODE_FUNC, QStringLiteral("b"), 1),
                                    Node(CP_NODE_LINE, QStringLiteral("12")),
                                    Node(CP_NODE_FILE, QStringLiteral("z.c")),
                                    Node(CP_NODE_UNACCOUNTED, QStringLiteral("[Unaccounted]"), 6),
                                    Node(CP_NODE_FUNC, QStringLiteral("a"), 2),
                                    Node(CP_NODE_NO_SOURCE_FUNCS, QStringLiteral("[NoSource]"))};
    // Seven nodes go in and six come out, as [Unaccounted] is dropped. The rest is grouped as
    // [NoSource], files, functions, lines and instructions, with a before b among the functions.
    // Unlike in SortChildren, [NoSource] leads.
    SortExcludedNodes(excluded);
    QStringList order;
    for (const CProfileNode &n : excluded)
        order << n.Name;
    EXPECT_EQ(QStringList({QStringLiteral("[NoSource]"), QStringLiteral("z.c"), QStringLiteral("a"), QStringLiteral("b"),
                           QStringLiteral("12"), QStringLiteral(" 1")}),
              order);
}

TEST(ProfileNode, ValidityAndFilterTexts)
{
    CProfileNode line = Node(CP_NODE_LINE, QStringLiteral("12"));
    EXPECT_FALSE(line.IsValid()) << "a line without instructions is never shown";
    line.AppendChild(Node(CP_NODE_INST, QStringLiteral(" 0800 0010"), 0, 0x08000010, 2));
    EXPECT_TRUE(line.IsValid());
    // The filter text is built from the address and not from the name, whose grouping blank would
    // keep it from matching as one hex number.
    EXPECT_EQ(QStringLiteral("0x08000010"), line.Child(0).GetFilterText());
    const CProfileNode unnamed = Node(CP_NODE_INST, QString(), 0, 0x08000010, 2);
    EXPECT_TRUE(unnamed.IsValid()) << "an instruction is named when asked";
    EXPECT_EQ(QLatin1Char(' ') + Util::FormatHex(0x08000010, 8, false, true), unnamed.GetName())
        << "a blank and the grouped address";
    EXPECT_EQ(QStringLiteral("12"), line.GetName());
    EXPECT_FALSE(Node(CP_NODE_FUNC, QString(), 1, 0x100, 4).IsValid()) << "other nodes need a name";
    EXPECT_FALSE(CProfileNode().IsValid());
    // 1000000 is the largest size that passes. Size 0 is refused, and so are the addresses 0 and
    // 0xFFFFFFFF even with a small size.
    EXPECT_TRUE(CProfileNode::PassesLimits(0x1000, 1000000));
    EXPECT_FALSE(CProfileNode::PassesLimits(0x1000, 1000001));
    EXPECT_FALSE(CProfileNode::PassesLimits(0, 4));
    EXPECT_FALSE(CProfileNode::PassesLimits(0xFFFFFFFFu, 4));
    EXPECT_FALSE(CProfileNode::PassesLimits(0x1000, 0));
}

} // namespace
