// The one-value input dialog and the application-wide key state.
#include "ui/dialogs/Input.h"
#include "ui/dialogs/InputDialog.h"

#include "tests/support/ModalWatcher.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using TestSupport::ModalWatcher;

// SetTitle removes "&" and "..." wherever they stand, not just at the end: "Add... Symbol" becomes
// "Add Symbol" with its single space intact.
TEST(InputDialog, TitleDropsMnemonicsAndEllipses)
{
    struct TitleCase {
        const char *text, *title;
    };
    const TitleCase cases[] = {
        {"Goto Line...", "Goto Line"},
        {"&Watch", "Watch"},
        {"Add... Symbol", "Add Symbol"},
        {"  Save &As...", "  Save As"},  // no trimming, unlike the message box
    };
    for (const TitleCase &c : cases) {
        CInputDialog dialog;
        dialog.SetTitle(QLatin1String(c.text));
        EXPECT_EQ(QLatin1String(c.title), dialog.windowTitle()) << c.text;
    }
}

// Runs GetText with the prefilled value; answer(dialog) acts while it is modal.
QString AskText(CInputDialog &dialog, const QString &value, const std::function<void(CInputDialog *)> &answer)
{
    // GetText takes no value of its own, so the suggestion has to be in the line before the dialog
    // runs.
    dialog.lineEdit->setText(value);
    // The watcher has to exist before GetText, which blocks until the dialog is closed. As a local
    // it stays alive through the whole return expression.
    ModalWatcher watcher([&](QWidget *w) {
        if (auto *d = qobject_cast<CInputDialog *>(w))
            answer(d);
    });
    return dialog.GetText();
}

// Ok, Cancel and Escape leave the results 1, 0 and 2. The text comes back with 1 alone, so a
// caller that must tell an empty line from a cancelled dialog needs GetResult.
TEST(InputDialog, TextAnswersAreTheLineWhenAcceptedAndEmptyOtherwise)
{
    QString selected;
    {
        CInputDialog dialog;
        // The spy is attached before AskText fills the line, so the prefill can count as well as
        // the typed keys. Hence the check for at least one signal instead of an exact number.
        QSignalSpy changes(&dialog, &CInputDialog::TextValueChanged);
        const QString answer = AskText(dialog, QStringLiteral("0x20000000"), [&](CInputDialog *d) {
            // The selection has to be read before typing, because the first key replaces it.
            // Without a selection the keys would be appended and give "0x200000000x100".
            selected = d->lineEdit->selectedText();
            QTest::keyClicks(d->lineEdit, QStringLiteral("0x100"));
            d->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_EQ(QStringLiteral("0x20000000"), selected) << "a suggested value is selected";
        EXPECT_EQ(QStringLiteral("0x100"), answer) << "typing replaced it";
        EXPECT_EQ(1, dialog.GetResult());
        EXPECT_GE(changes.count(), 1);
        // The dialog is closed by now, so isVisible would be false for every child. isVisibleTo
        // tells whether the combo box would show along with the dialog.
        EXPECT_FALSE(dialog.comboBox->isVisibleTo(&dialog));
    }
    struct EndCase {
        const char *name;
        std::function<void(CInputDialog *)> end;
        int result;
    };
    const EndCase ends[] = {
        {"Cancel", [](CInputDialog *d) { d->buttonBox->button(QDialogButtonBox::Cancel)->click(); }, 0},
        {"Escape", [](CInputDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }, 2},
    };
    for (const EndCase &e : ends) {
        CInputDialog dialog;
        // The line holds "main" at the start, so an empty answer proves that the text was dropped
        // and not that there was none.
        EXPECT_EQ(QString(), AskText(dialog, QStringLiteral("main"), e.end)) << e.name;
        EXPECT_EQ(e.result, dialog.GetResult()) << e.name;
    }
    CInputDialog empty;
    // The marker shows that the callback ran: it is overwritten with the empty selection while the
    // dialog is up.
    selected = QStringLiteral("unset");
    EXPECT_EQ(QString(), AskText(empty, QString(), [&](CInputDialog *d) {
        selected = d->lineEdit->selectedText();
        d->buttonBox->button(QDialogButtonBox::Ok)->click();
    }));
    EXPECT_EQ(QString(), selected) << "nothing to select";
    EXPECT_EQ(1, empty.GetResult()) << "an accepted empty line reads like no input";
}

TEST(InputDialog, ItemAnswerIsTheChosenEntry)
{
    CInputDialog dialog;
    dialog.comboBox->addItems({QStringLiteral("LF"), QStringLiteral("CR LF"), QStringLiteral("CR")});
    // Entry 1 is current at the start and the callback moves to entry 2, so the answer "CR" proves
    // that GetItem reads the combo box after the dialog ends.
    dialog.comboBox->setCurrentIndex(1);
    // Visibility is taken while the dialog is up, since both widgets report false once it has
    // closed.
    bool lineEditHidden = false;
    ModalWatcher watcher([&](QWidget *w) {
        auto *d = qobject_cast<CInputDialog *>(w);
        ASSERT_NE(nullptr, d);
        lineEditHidden = !d->lineEdit->isVisible() && d->comboBox->isVisible();
        d->comboBox->setCurrentIndex(2);
        d->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(QStringLiteral("CR"), dialog.GetItem());
    EXPECT_TRUE(lineEditHidden);
}

TEST(InputDialog, HelpTextWidensTheDialog)
{
    CInputDialog dialog;
    const QString help = QStringLiteral("Address of the first byte\nin hexadecimal (0x...) or decimal, or a symbol "
                                        "name of the program\n");
    dialog.editHelp->setPlainText(help);
    // Measured with the font of the help field itself, so the expectation follows the platform's
    // font. The second of the two help lines is the longer one and sets the width.
    const int longest = QFontMetrics(dialog.editHelp->font())
                            .horizontalAdvance(QStringLiteral("in hexadecimal (0x...) or decimal, or a symbol name of the program"));
    EXPECT_GE(dialog.sizeHint().width(), longest + 42);
    // The dialog without help stays below the same limit, so the extra width comes from the help
    // text.
    CInputDialog plain;
    EXPECT_LT(plain.sizeHint().width(), longest + 42);
}

TEST(KeyState, AutoRepeatFollowsTheKeyEventsOfTheApplication)
{
    CInput *input = CInput::_GetSingleton();
    EXPECT_EQ(input, CInput::_GetSingleton());
    // A plain widget that knows nothing of CInput: the state can change only if CInput sees the
    // events of the whole application.
    QWidget target;
    struct KeyCase {
        QEvent::Type type;
        bool repeat;
        bool expected;
    };
    // The rows run in order on one shared object. The last one follows two repeats and shows that
    // an ordinary release clears the state again.
    const KeyCase keys[] = {
        {QEvent::KeyPress, false, false},
        {QEvent::KeyPress, true, true},   // held down: the first repeat
        {QEvent::KeyRelease, true, true},
        {QEvent::KeyRelease, false, false},
    };
    for (const KeyCase &k : keys) {
        QKeyEvent event(k.type, Qt::Key_Down, Qt::NoModifier, QString(), k.repeat);
        // sendEvent delivers before it returns, so the state can be checked at once without
        // running an event loop.
        QApplication::sendEvent(&target, &event);
        EXPECT_EQ(k.expected, input->IsAutoRepeat());
    }
}

TEST(KeyState, EditKeysAreThoseThatChangeText)
{
    struct EditCase {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
        bool edits;
    };
    // Text alone doesn't decide: Ctrl+C carries "\x03" and Alt+F carries "f", yet neither edits,
    // while Delete edits with no text at all. Ctrl+Alt counts when it yields a character, as AltGr
    // does on Windows.
    const EditCase cases[] = {
        {"Ctrl+V pastes", Qt::Key_V, Qt::ControlModifier, "\x16", true},
        {"Ctrl+C copies", Qt::Key_C, Qt::ControlModifier, "\x03", false},
        {"a letter", Qt::Key_A, Qt::NoModifier, "a", true},
        {"a capital", Qt::Key_A, Qt::ShiftModifier, "A", true},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", true},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, "", true},
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", true},
        {"an arrow", Qt::Key_Left, Qt::NoModifier, "", false},
        {"Home", Qt::Key_Home, Qt::NoModifier, "", false},
        {"Alt+letter is a command", Qt::Key_F, Qt::AltModifier, "f", false},
        {"Ctrl+Alt typing a character", Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, "\u20ac", true},
        {"Ctrl+Alt without a character", Qt::Key_F1, Qt::ControlModifier | Qt::AltModifier, "", false},
    };
    CInput *input = CInput::_GetSingleton();
    for (const EditCase &c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
        EXPECT_EQ(c.edits, input->IsEditKeyEvent(&event)) << c.name;
    }
    // The size and the first entry are fixed here, so adding or reordering edit keys means
    // changing these two lines too.
    EXPECT_EQ(12, CInput::GetEditKeys().size());
    EXPECT_EQ(QKeySequence::Redo, CInput::GetEditKeys().first());
}

} // namespace
