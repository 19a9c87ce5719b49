// The in-place item editor: commit, discard, typing past the last digit, and edits that hold no value.
#include "ui/data/memory/EditOverlay.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class EditOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_parent.resize(300, 100);
        m_parent.show();
        m_overlay = new CEditOverlay(&m_parent);
        m_overlay->SetDigitCount(4);
    }
    QWidget m_parent;
    CEditOverlay *m_overlay = nullptr;
};

} // namespace

TEST_F(EditOverlayTest, ReturnCommitsTheTypedDigits)
{
    QSignalSpy closed(m_overlay, &CEditOverlay::Closed);
    m_overlay->Open(0x20000010, QStringLiteral("ABCD"), 0);
    QTest::keyClicks(m_overlay, QStringLiteral("12"));
    EXPECT_EQ(0, closed.count());
    QTest::keyClick(m_overlay, Qt::Key_Return);
    EXPECT_EQ(1, closed.count());
    EXPECT_TRUE(m_overlay->IsCommit());
    EXPECT_TRUE(m_overlay->isHidden());
    U32 value = 0;
    ASSERT_TRUE(m_overlay->GetValue(&value));
    EXPECT_EQ(0x12CDu, value);
    EXPECT_EQ(0x20000010u, m_overlay->GetItemAddr());
    // Closing again (the focus leaves) reports nothing more.
    m_overlay->clearFocus();
    EXPECT_EQ(1, closed.count());
}

TEST_F(EditOverlayTest, AFifthDigitRunsOverToTheNextItem)
{
    QSignalSpy closed(m_overlay, &CEditOverlay::Closed);
    m_overlay->Open(0x100, QStringLiteral("0000"), 0);
    QTest::keyClicks(m_overlay, QStringLiteral("1234"));
    EXPECT_EQ(0, closed.count());
    EXPECT_TRUE(m_overlay->IsOverflow());
    QTest::keyClicks(m_overlay, QStringLiteral("5"));
    ASSERT_EQ(1, closed.count());
    EXPECT_FALSE(m_overlay->IsCommit());
    EXPECT_TRUE(m_overlay->IsOverflow());
    EXPECT_EQ(QStringLiteral("5"), m_overlay->GetCarryText().right(1));
    U32 value = 0;
    ASSERT_TRUE(m_overlay->GetValue(&value));
    EXPECT_EQ(0x1234u, value);   // the item keeps its four digits
}

TEST_F(EditOverlayTest, EscapeUpAndDownDiscard)
{
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down}) {
        SCOPED_TRACE(key);
        QSignalSpy closed(m_overlay, &CEditOverlay::Closed);
        m_overlay->Open(0x100, QStringLiteral("0000"), 0);
        QTest::keyClicks(m_overlay, QStringLiteral("1234"));
        QTest::keyClick(m_overlay, key);
        EXPECT_EQ(1, closed.count());
        EXPECT_FALSE(m_overlay->IsCommit());
        EXPECT_FALSE(m_overlay->IsOverflow());
    }
}

TEST_F(EditOverlayTest, AnIncompleteEditHoldsNoValue)
{
    // Bytes that were never read give no digits to keep: two typed digits of four are no value.
    m_overlay->Open(0x100, QStringLiteral("1"), 1);
    QTest::keyClicks(m_overlay, QStringLiteral("2"));
    QTest::keyClick(m_overlay, Qt::Key_Return);
    EXPECT_TRUE(m_overlay->IsCommit());
    EXPECT_FALSE(m_overlay->GetValue(nullptr));
    // A discarded overlay closes without a report.
    QSignalSpy closed(m_overlay, &CEditOverlay::Closed);
    m_overlay->Open(0x100, QStringLiteral("FFFF"), 0);
    m_overlay->Discard();
    EXPECT_EQ(0, closed.count());
    EXPECT_FALSE(m_overlay->IsCommit());
}
