// CMessageBox: form, buttons, check box texts and the remembered "Do not show again" answers.
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/WallClock.h"

#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "tests/support/ModalWatcher.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using TestSupport::ModalWatcher;

namespace {

using SB = QDialogButtonBox;

// Group that holds the remembered answers, one entry per message under the key from GetTimeoutKey.
// Counting its children tells how many answers are stored.
const QStringList kTimeouts = {QStringLiteral("AppData"), QStringLiteral("MessageTimeouts")};

// Current time in milliseconds for the boxes under test. It isn't set back between tests, so
// expectations are worked out relative to it and not from the starting value.
qint64 g_now = 1700000000000;
qint64 FakeClock() { return g_now; }

// What the user does with a box that comes up.
struct Reply {
    SB::StandardButton Button = SB::NoButton;  // NoButton: press Escape
    bool Tick = false;
};

// Asks one question the way the program does and answers it as the reply
// says; tells whether the box came up at all.
struct Asked {
    // What Exec returned: the pressed button, or the button that stands for a stored answer when
    // the box stayed away.
    int Clicked;
    // 1 for Yes or Ok, 0 for No, 2 for Cancel or Escape.
    int Result;
    bool Shown;
};

Asked Ask(const QString &text, int period, SB::StandardButtons buttons, Reply reply)
{
    // Each question gets a new box, so the settings store is the one thing that can carry an
    // answer from one call to the next.
    auto box = std::make_unique<CMessageBox>();
    box->SetTitle(QStringLiteral("Question"));
    box->SetMessage(text);
    box->SetButtons(buttons);
    box->SetTimeout(period);
    ModalWatcher watcher([reply](QWidget *w) {
        auto *b = qobject_cast<CMessageBox *>(w);
        ASSERT_NE(nullptr, b);
        // The tick has to be set before the button is clicked, because the click ends the box.
        b->checkBoxDoNotShowAgain->setChecked(reply.Tick);
        if (reply.Button == SB::NoButton)
            QTest::keyClick(b, Qt::Key_Escape);
        else
            b->buttonBox->button(reply.Button)->click();
    });
    // With a stored answer in force Exec returns without showing anything, the callback isn't run
    // and the watcher's count stays 0.
    const int clicked = box->Exec();
    return {clicked, box->GetResult(), watcher.Seen() > 0};
}

// Gives each test an empty settings store, the fake clock and visible check boxes, and undoes all
// three afterwards so that nothing leaks into other tests of the same program.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSettingsStore::Clear();
        SetWallClock(FakeClock);
        SysVar::SetValue(&SysVars[PREF_DIALOG_SHOW_DNSA], 1, false);
    }
    void TearDown() override
    {
        SetWallClock(nullptr);
        CSettingsStore::Clear();
        // Set again here because some tests switch the check boxes off and don't switch them back
        // on.
        SysVar::SetValue(&SysVars[PREF_DIALOG_SHOW_DNSA], 1, false);
    }
};

} // namespace

TEST(MessageBox, KeyIsQt4StringHashOfTheMessage)
{
    struct Case { const char *text; const char *key; };
    // Each character is added to 16 times the value so far: "a" is 97 and "ab" is 97 * 16 + 98 =
    // 1650. The whole text counts, including the space at the end of "Clear? ". Stored answers are
    // found by these keys, so a different hash would lose them.
    const Case cases[] = {
        {"a", "97"},
        {"ab", "1650"},
        {"Reset Execution Counters and Profiling Data?", "247197263"},
        {"Clear all Breakpoints? ", "88266480"},
        {"Clear? ", "170624656"},
        {"Do you want to save the configuration to the project?", "145040991"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QString::fromLatin1(c.key), CMessageBox::GetTimeoutKey(QString::fromUtf8(c.text)));
    }
}

TEST_F(MessageBoxTest, CheckBoxTextAndVisibilityByPeriod)
{
    struct Case { int period; bool visible; const char *text; };
    // -1 and -2 share one text although their answers last for different times. 24 has its own
    // wording, and other positive periods print the number with "hours", even for 1.
    const Case cases[] = {
        {0, false, nullptr},
        {-1, true, "Do not show again"},
        {-2, true, "Do not show again"},
        {24, true, "Do not show again today"},
        {1, true, "Do not show again for 1 hours"},
        {48, true, "Do not show again for 48 hours"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.period);
        CMessageBox box;
        box.SetTimeout(c.period);
        // The box isn't shown in this test, so isVisible would be false in every row. isHidden
        // reports whether the widget itself was hidden.
        EXPECT_EQ(!c.visible, box.checkBoxDoNotShowAgain->isHidden());
        EXPECT_EQ(!c.visible, box.lineBottom->isHidden());
        if (c.text) {
            EXPECT_EQ(QString::fromUtf8(c.text), box.checkBoxDoNotShowAgain->text());
        }
    }
    // With the preference at 0 the check box and its line stay hidden, even for a period that
    // would otherwise show them.
    SysVar::SetValue(&SysVars[PREF_DIALOG_SHOW_DNSA], 0, false);
    CMessageBox box;
    box.SetTimeout(-2);
    EXPECT_TRUE(box.checkBoxDoNotShowAgain->isHidden());
    EXPECT_TRUE(box.lineBottom->isHidden());
}

TEST_F(MessageBoxTest, ButtonsShareOneWidthAndCentreUpToTwo)
{
    struct Case { SB::StandardButtons buttons; bool centred; };
    const Case cases[] = {
        {SB::Ok, true}, {SB::Yes | SB::No, true}, {SB::Yes | SB::No | SB::Cancel, false},
    };
    for (const Case &c : cases) {
        CMessageBox box;
        box.SetButtons(c.buttons);
        EXPECT_EQ(c.centred, box.buttonBox->centerButtons());
        // -1 marks the first button, which has nothing to compare with. Each later one is compared
        // with its neighbour, which makes the width equal across the box.
        int width = -1;
        for (QAbstractButton *b : box.buttonBox->buttons()) {
            EXPECT_GE(b->minimumWidth(), 25);
            // The shared width also has to fit each button's own text, so it can't be smaller than
            // the widest button needs.
            EXPECT_GE(b->minimumWidth(), b->sizeHint().width());
            if (width >= 0) {
                EXPECT_EQ(width, b->minimumWidth());
            }
            width = b->minimumWidth();
        }
    }
    CMessageBox box;
    box.SetButtons(SB::Yes | SB::No);
    // Bare letters without Alt, so pressing Y or N answers the box.
    EXPECT_EQ(QKeySequence(Qt::Key_Y), box.buttonBox->button(SB::Yes)->shortcut());
    EXPECT_EQ(QKeySequence(Qt::Key_N), box.buttonBox->button(SB::No)->shortcut());
}

TEST_F(MessageBoxTest, TitleIconAndFrame)
{
    CMessageBox box;
    // The surrounding blanks and the mnemonic go first, then three spaces are put in front.
    box.SetTitle(QStringLiteral("  Clear &All \t"));
    EXPECT_EQ(QStringLiteral("   Clear All"), box.windowTitle());
    box.SetIcon(QStringLiteral("broom.png"));
    EXPECT_FALSE(box.labelIcon->isHidden());
    // An icon is showing at this point, so this checks that an empty name takes it away again.
    box.SetIcon(QString());
    EXPECT_TRUE(box.labelIcon->isHidden());
    box.SetIcon(QStringLiteral("no-such.png"));
    EXPECT_TRUE(box.labelIcon->isHidden());
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(Qt::ApplicationModal, box.windowModality());
    // A box that hasn't been answered already reads 0, the same value as No.
    EXPECT_EQ(0, box.GetResult());
    EXPECT_EQ(200, box.width());
    // "<br>" in a message breaks the line: the label shows rich text.
    box.SetMessage(QStringLiteral("one<br>two"));
    EXPECT_TRUE(Qt::mightBeRichText(box.labelMessage->text()));
}

// The answer given with the check box ticked is the answer given later,
// whatever the period: a ticked No never turns into an automatic Yes, and a
// ticked Yes on a timed box never into an automatic No.
TEST_F(MessageBoxTest, TickedAnswerIsTheLaterAnswer)
{
    // answer is the result expected both times; later is the button Exec reports when the stored
    // answer replaces the box.
    struct Case { const char *name; int period; SB::StandardButton button; int answer; SB::StandardButton later; };
    const Case cases[] = {
        {"permanent Yes", -2, SB::Yes, 1, SB::Yes},
        {"permanent No", -2, SB::No, 0, SB::No},
        {"until exit Yes", -1, SB::Yes, 1, SB::Yes},
        {"until exit No", -1, SB::No, 0, SB::No},
        {"today Yes", 24, SB::Yes, 1, SB::Yes},
        {"today No", 24, SB::No, 0, SB::No},
        {"Ok box", -2, SB::Ok, 1, SB::Yes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The row's name is part of the message and so of its key. With one common text, the
        // answer stored by the first row would keep the box of the next row from showing.
        const QString text = QStringLiteral("Question %1?").arg(QLatin1String(c.name));
        const SB::StandardButtons buttons = c.button == SB::Ok ? SB::Ok : (SB::Yes | SB::No);
        const Asked first = Ask(text, c.period, buttons, {c.button, true});
        EXPECT_TRUE(first.Shown);
        EXPECT_EQ(c.button, first.Clicked);
        EXPECT_EQ(c.answer, first.Result);
        // This reply would press Yes if the box came up, so in the No rows the result 0 can come
        // only from the store.
        const Asked again = Ask(text, c.period, buttons, {SB::Yes, false});
        EXPECT_FALSE(again.Shown);
        EXPECT_EQ(c.later, again.Clicked);
        EXPECT_EQ(c.answer, again.Result);
    }
}

TEST_F(MessageBoxTest, EscapeCancelOrUntickedStoreNothing)
{
    struct Case { const char *name; Reply reply; int result; };
    const Case cases[] = {
        {"Escape with the box ticked", {SB::NoButton, true}, 2},
        {"Cancel with the box ticked", {SB::Cancel, true}, 2},
        {"Yes without the tick", {SB::Yes, false}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Asked a = Ask(QStringLiteral("Save?"), -2, SB::Yes | SB::No | SB::Cancel, c.reply);
        EXPECT_EQ(c.result, a.Result);
        EXPECT_EQ(0, CSettingsStore::GetChildKeys(kTimeouts).size());
        // The box comes up again, as nothing was stored. No without the tick leaves the store
        // empty for the next row, which asks the same text.
        EXPECT_TRUE(Ask(QStringLiteral("Save?"), -2, SB::Yes | SB::No | SB::Cancel, {SB::No, false}).Shown);
    }
    // Escape reports no clicked button.
    EXPECT_EQ(SB::NoButton, Ask(QStringLiteral("Save?"), 0, SB::Yes | SB::No, {SB::NoButton, false}).Clicked);
}

TEST_F(MessageBoxTest, TimedAnswerExpires)
{
    const QString text = QStringLiteral("Timed question?");
    EXPECT_TRUE(Ask(text, 24, SB::Yes | SB::No, {SB::Yes, true}).Shown);
    // The probe is never shown. Given the same message it has the same key and so reads the entry
    // written by Ask.
    CMessageBox probe;
    probe.SetMessage(text);
    // The entry holds the moment of expiry and not the period: 24 hours are 86400000 ms, so a tick
    // at 1700000000000 is kept until 1700086400000.
    EXPECT_EQ(static_cast<U64>(g_now) + 24ull * 3600000ull, probe.ReadTimeout());
    // One millisecond before expiry the answer still holds. One more, at the exact moment of
    // expiry, brings the box back.
    g_now += 24ll * 3600000 - 1;
    EXPECT_FALSE(Ask(text, 24, SB::Yes | SB::No, {SB::No, false}).Shown);
    g_now += 1;
    const Asked after = Ask(text, 24, SB::Yes | SB::No, {SB::No, false});
    EXPECT_TRUE(after.Shown);
    EXPECT_EQ(0, after.Result);
    // The expired entry stays until overwritten.
    EXPECT_NE(0u, probe.ReadTimeout());
}

TEST_F(MessageBoxTest, StoredAnswersHonouredWhenTheCheckBoxIsHidden)
{
    Ask(QStringLiteral("Hidden?"), -2, SB::Yes | SB::No, {SB::No, true});
    // The preference decides whether a new answer can be remembered; it doesn't cancel those
    // already stored. The Yes in the next reply would show up in the result if the box appeared.
    SysVar::SetValue(&SysVars[PREF_DIALOG_SHOW_DNSA], 0, false);
    const Asked a = Ask(QStringLiteral("Hidden?"), -2, SB::Yes | SB::No, {SB::Yes, false});
    EXPECT_FALSE(a.Shown);
    EXPECT_EQ(0, a.Result);
}

TEST_F(MessageBoxTest, EntriesWithoutAnAnswerKeepTheirOldMeaning)
{
    // Entries written by a version that stored the period only.
    CMessageBox permanent;
    permanent.SetMessage(QStringLiteral("Old permanent?"));
    // 4294967294 is 2^32 - 2, the period -2 read as an unsigned 32-bit number. Without a stored
    // answer it means Yes.
    CSettingsStore::SetValue(kTimeouts, CMessageBox::GetTimeoutKey(permanent.GetMessage()), QStringLiteral("4294967294"));
    // There is no watcher here to close a box, so Exec has to answer from the entry alone.
    EXPECT_EQ(SB::Yes, permanent.Exec());
    EXPECT_EQ(1, permanent.GetResult());
    CMessageBox timed;
    timed.SetMessage(QStringLiteral("Old timed?"));
    // An expiry one second ahead of the fake clock is still in force. Without a stored answer it
    // means No, the opposite of the permanent entry.
    CSettingsStore::SetValue(kTimeouts, CMessageBox::GetTimeoutKey(timed.GetMessage()), QString::number(g_now + 1000));
    EXPECT_EQ(SB::No, timed.Exec());
    EXPECT_EQ(0, timed.GetResult());
}

TEST_F(MessageBoxTest, SessionEntriesGoAtExitAndResetRemovesAll)
{
    // The store is empty here, so this also covers a reset with nothing to remove.
    CMessageBox::ResetAllTimeouts();
    Ask(QStringLiteral("Session?"), -1, SB::Yes | SB::No, {SB::Yes, true});
    Ask(QStringLiteral("Permanent?"), -2, SB::Yes | SB::No, {SB::No, true});
    Ask(QStringLiteral("Timed?"), 5, SB::Yes | SB::No, {SB::Yes, true});
    EXPECT_EQ(3, CSettingsStore::GetChildKeys(kTimeouts).size());
    // Of the three entries only the one with period -1 goes; the permanent and the timed one stay.
    CMessageBox::RemoveSessionTimeouts();
    EXPECT_EQ(2, CSettingsStore::GetChildKeys(kTimeouts).size());
    // Answered without the tick, so the session entry isn't written anew before the later counts.
    EXPECT_TRUE(Ask(QStringLiteral("Session?"), -1, SB::Yes | SB::No, {SB::Yes, false}).Shown);
    EXPECT_FALSE(Ask(QStringLiteral("Permanent?"), -2, SB::Yes | SB::No, {SB::Yes, false}).Shown);
    CMessageBox::ResetAllTimeouts();
    EXPECT_EQ(0, CSettingsStore::Count());
    EXPECT_TRUE(Ask(QStringLiteral("Permanent?"), -2, SB::Yes | SB::No, {SB::Yes, false}).Shown);
}

TEST_F(MessageBoxTest, NothingStoredForEmptyTextOrPeriodZero)
{
    CMessageBox box;
    // Sets a Yes by hand, so that SaveTimeout can be called without showing the box.
    box.SetResult(1);
    box.SetTimeout(-2);
    box.SetMessage(QString());
    box.SaveTimeout();
    // The first save had a period but no message, this one has a message but period 0. Either one
    // missing is enough to store nothing.
    box.SetMessage(QStringLiteral("x"));
    box.SetTimeout(0);
    box.SaveTimeout();
    EXPECT_EQ(0, CSettingsStore::Count());
}
