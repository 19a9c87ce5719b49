// The memory window's content: merging reads after scrolls, change marking, selection and the clipboard texts.
#include "ui/data/memory/MemoryContent.h"
#include "ui/data/memory/MemoryPaste.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A content of `lines` lines of b bytes at start, every byte read and holding
// the low byte of its address.
CMemoryContent Content(U32 start, U32 b, int lines, U32 itemSize = 1)
{
    CMemoryContent c;
    c.Layout.ItemSize = itemSize;
    c.Layout.BytesPerLine = b;
    c.VisibleLines = lines;
    c.MoveView(start, c.ViewSize());
    std::vector<U8> data(c.ViewSize()), status(c.ViewSize(), MEM_BYTE_VALID);
    for (U32 i = 0; i < c.ViewSize(); ++i)
        data[i] = U8(start + i);
    c.ApplyRead(start, c.ViewSize(), data.data(), status.data(), false, false);
    c.Levels.clear();
    return c;
}

void Read(CMemoryContent &c, U32 addr, const std::vector<U8> &data, U8 st = MEM_BYTE_VALID, bool refresh = false)
{
    const std::vector<U8> status(data.size(), st);
    c.ApplyRead(addr, U32(data.size()), data.data(), status.data(), refresh, false);
}

} // namespace

TEST(MemoryContent, ScrollReadsShiftTheViewAndTheCursor)
{
    CMemoryContent c = Content(0x2000, 16, 4);
    c.Cursor = 0x2012;
    // Two lines down: the read of the uncovered lines arrives below the view.
    c.PendingScroll = -2;
    EXPECT_EQ(CMemoryContent::READ_BELOW, c.ApplyRead(0x2040, 32, std::vector<U8>(32, 0xEE).data(),
                                                      std::vector<U8>(32, MEM_BYTE_VALID).data(), false, false));
    EXPECT_EQ(0x2020u, c.View.Addr);
    EXPECT_EQ(0x2020u, c.Layout.ViewStart);
    EXPECT_EQ(0x2032u, c.Cursor);   // the same screen line
    EXPECT_EQ(0, c.PendingScroll);
    EXPECT_EQ(0x20, c.View.Data[0]);
    EXPECT_EQ(0xEE, c.View.Data[32]);
    EXPECT_TRUE(c.Levels.isEmpty());   // uncovered lines are no changes

    // One line up.
    c.PendingScroll = 1;
    EXPECT_EQ(CMemoryContent::READ_ABOVE, c.ApplyRead(0x2010, 16, std::vector<U8>(16, 0x11).data(),
                                                      std::vector<U8>(16, MEM_BYTE_VALID).data(), false, false));
    EXPECT_EQ(0x2010u, c.View.Addr);
    EXPECT_EQ(0x2022u, c.Cursor);
    EXPECT_EQ(0x11, c.View.Data[0]);
    EXPECT_EQ(0x20, c.View.Data[16]);

    // A read of another size than the scroll's is no scroll: it lands in place.
    c.PendingScroll = -1;
    EXPECT_EQ(CMemoryContent::READ_IN_VIEW, c.ApplyRead(0x2050, 4, std::vector<U8>(4, 0).data(),
                                                        std::vector<U8>(4, MEM_BYTE_VALID).data(), false, false));
    EXPECT_EQ(0x2010u, c.View.Addr);
    EXPECT_EQ(-1, c.PendingScroll);
}

TEST(MemoryContent, ChangesAreMarkedAgainstTheRightReference)
{
    struct Case {
        const char *name;
        bool snapshot, refresh, suppress;
        U8 refValue;       // what the reference held at 0x1004
        bool marked;
    } const cases[] = {
        {"a halt compares with the resume's snapshot", true, false, false, 0x55, true},
        {"equal to the snapshot: no change, even if the view differs", true, false, false, 0x99, false},
        {"the periodic refresh compares with the view", true, true, false, 0x04, true},
        {"without snapshot the view is the reference", false, false, false, 0x04, true},
        {"run to a symbol suppresses the marking", false, false, true, 0x04, false},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        CMemoryContent c = Content(0x1000, 16, 2);
        if (t.snapshot) {
            c.Snapshot = c.View;
            c.Snapshot.Data[4] = t.refValue;
        }
        std::vector<U8> data(32);
        for (U32 i = 0; i < 32; ++i)
            data[i] = U8(0x1000 + i);
        data[4] = 0x99;
        const std::vector<U8> status(32, MEM_BYTE_VALID);
        c.ApplyRead(0x1000, 32, data.data(), status.data(), t.refresh, t.suppress);
        EXPECT_EQ(t.marked, c.Levels.value(0x1004) == 1);
        EXPECT_EQ(1, c.Levels.size() + (t.marked ? 0 : 1));
        EXPECT_EQ(0, c.Snapshot.Length);   // freed by the read
        EXPECT_EQ(0x99, c.View.Data[4]);
    }
    // Bytes whose reference or new status is not valid are no changes.
    CMemoryContent c = Content(0x1000, 16, 2);
    c.View.Status[1] = MEM_BYTE_UNKNOWN;
    Read(c, 0x1000, {0xAA, 0xBB});
    EXPECT_EQ(1, c.Levels.value(0x1000));
    EXPECT_FALSE(c.Levels.contains(0x1001));
    Read(c, 0x1002, {0x77}, MEM_BYTE_FAILED);
    EXPECT_FALSE(c.Levels.contains(0x1002));
}

TEST(MemoryContent, LevelsAgeAndFade)
{
    CMemoryContent c = Content(0, 16, 4);
    c.Levels.insert(0x05, 1);
    c.Levels.insert(0x25, 3);
    c.Levels.insert(0x500, 2);   // outside the view: aged, no line to draw
    c.ClearRepaint();
    c.AgeChangeLevels();
    EXPECT_EQ(2, c.Levels.value(0x05));
    EXPECT_EQ(4, c.Levels.value(0x25));
    EXPECT_EQ((QSet<int> {0, 2}), c.RepaintLines);
    c.DropOldLevels();
    EXPECT_FALSE(c.Levels.contains(0x25));
    EXPECT_EQ(3, c.Levels.value(0x500));

    // Writes outside the view are marked, at most 33 bytes of them.
    CMemoryContent w = Content(0x100, 16, 2);
    w.MarkWrittenOutsideView(0x1F8, 16);
    EXPECT_EQ(16, w.Levels.size());
    w.Levels.clear();
    w.MarkWrittenOutsideView(0x118, 16);   // half in view
    EXPECT_EQ(8, w.Levels.size());
    w.Levels.clear();
    w.MarkWrittenOutsideView(0x400, 40);
    EXPECT_TRUE(w.Levels.isEmpty());
}

TEST(MemoryContent, BigEndianItemsArriveReversed)
{
    CMemoryContent c = Content(0x100, 16, 1, 2);
    c.Layout.BigEndian = true;
    // A single 2-byte item comes in host order; memory holds it the other way round.
    Read(c, 0x102, {0x34, 0x12});
    EXPECT_EQ(0x12, c.View.Data[2]);
    EXPECT_EQ(0x34, c.View.Data[3]);
    // Longer reads are bytes in memory order already.
    Read(c, 0x104, {0xAB, 0xCD, 0xEF});
    EXPECT_EQ(0xAB, c.View.Data[4]);
}

TEST(MemoryContent, SelectionsCoverWholeItems)
{
    struct Case {
        const char *name;
        U32 itemSize, anchor, end, lo, hi;
    } const cases[] = {
        {"forward inside items", 4, 0x101, 0x106, 0x100, 0x107},
        {"dragged from a higher to a lower address", 4, 0x10E, 0x105, 0x104, 0x10F},
        {"bytes stay as they are", 1, 0x107, 0x103, 0x103, 0x107},
        {"halves", 2, 0x103, 0x103, 0x102, 0x103},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        CMemoryContent c = Content(0x100, 16, 2, t.itemSize);
        c.SetSelectionEnds(&t.anchor, &t.end);
        c.NormalizeSelection();
        EXPECT_EQ(t.lo, std::min(c.SelAnchor, c.SelEnd));
        EXPECT_EQ(t.hi, std::max(c.SelAnchor, c.SelEnd));
        EXPECT_EQ(t.hi - t.lo + 1, c.SelLength);
    }
}

TEST(MemoryContent, ClipboardTextsOfTheSelection)
{
    // Two whole lines of 8 bytes, 00 to 0F.
    CMemoryContent c = Content(0, 8, 3);
    c.SelectRange(0, 16);
    EXPECT_EQ(QStringLiteral("00 01 02 03 04 05 06 07 \n08 09 0A 0B 0C 0D 0E 0F"), c.GetSelectedHexText());
    EXPECT_EQ(QStringLiteral("................"), c.GetSelectedText());

    // Part lines keep their group blanks and end without a blank.
    CMemoryContent p = Content(0x41, 16, 2);
    p.SelectRange(0x47, 4);
    EXPECT_EQ(QStringLiteral("47 48  49 4A"), p.GetSelectedHexText());
    EXPECT_EQ(QStringLiteral("GHIJ"), p.GetSelectedText());
    EXPECT_EQ(QByteArray("GHIJ"), p.GetSelectedBytes());

    // Nothing selected: empty texts; a selection past the view is clipped to it.
    CMemoryContent n = Content(0, 8, 2);
    EXPECT_TRUE(n.GetSelectedHexText().isEmpty());
    EXPECT_TRUE(n.GetSelectedBytes().isEmpty());
    n.SelectRange(0xC, 0x100);
    EXPECT_EQ(4, n.GetSelectedBytes().size());

    // Unread bytes are reported.
    c.View.Status[3] = MEM_BYTE_FAILED;
    bool allValid = true;
    EXPECT_EQ(16, c.GetSelectedBytes(&allValid).size());
    EXPECT_FALSE(allValid);
    EXPECT_TRUE(c.GetSelectedHexText().startsWith(QStringLiteral("00 01 02 -- 04")));
}

TEST(MemoryContent, CInitializerValues)
{
    const QByteArray bytes = QByteArray::fromHex("01020304050607");
    struct Case {
        U32 n;
        const char *text;
    } const cases[] = {
        {1, "0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07"},
        {2, "0x0201, 0x0403, 0x0605"},        // the last partial item is dropped
        {4, "0x04030201"},
        {8, ""},
        {0, ""},
        {9, ""},
    };
    for (const Case &t : cases)
        EXPECT_EQ(QString::fromLatin1(t.text), CMemoryContent::FormatCInitializer(bytes, t.n)) << "n=" << t.n;
}

TEST(MemoryContent, CopiedHexPastesBackToTheSameBytes)
{
    // What Copy Hex puts on the clipboard is parsed back into the very bytes
    // it shows, for every item size and byte order; so is Copy Hex as C Initializer.
    for (U32 n : {1u, 2u, 4u}) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " big-endian=" << bigEndian);
            CMemoryContent c = Content(0x20000003, 16, 3, n);
            c.Layout.BigEndian = bigEndian;
            c.SelectRange(0x20000003 + 4, 24);
            c.NormalizeSelection();
            const QByteArray bytes = c.GetSelectedBytes();
            QByteArray pasted;
            ASSERT_EQ(MemoryPaste::PASTE_OK, MemoryPaste::ParseHexText(c.GetSelectedHexText(), bigEndian, &pasted));
            EXPECT_EQ(bytes.toHex(), pasted.toHex());
            ASSERT_EQ(MemoryPaste::PASTE_OK,
                      MemoryPaste::ParseHexText(CMemoryContent::FormatCInitializer(bytes, n), bigEndian, &pasted));
            EXPECT_EQ(bytes.toHex(), pasted.toHex());
        }
    }
}
