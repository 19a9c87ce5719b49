// CMessageBox: the one message and question box, with "Do not show again" answers remembered.
#include "MessageBox.h"
#include "MessageBoxes.h"

#include "ui/framework/Pixmaps.h"
#include "ui/framework/WallClock.h"

#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows a modal message or question and can remember the answer, keyed by a hash of the message
// text. Callers set text, buttons and period, then call Exec, which looks first for a remembered
// answer, then whether anyone can answer, and only then shows the box. A click reaches
// OnButtonClicked, which turns the button's role into a result, saves it if the check box is
// ticked, and closes. Period and answer lie in two settings groups under the same key and are
// written and removed together. The message must therefore be final before Exec, ReadTimeout or
// SaveTimeout runs.
const QStringList &TimeoutGroups()
{
    // Built on first use and kept until the program ends, so callers may hold the reference or
    // take its address.
    static const QStringList groups = {QStringLiteral("AppData"), QStringLiteral("MessageTimeouts")};
    return groups;
}

// The remembered answers, beside the periods; an entry without an answer
// (stored by an older version) means Yes for the until-exit and permanent
// periods and No for an expiry time.
const QStringList &AnswerGroups()
{
    static const QStringList groups = {QStringLiteral("AppData"), QStringLiteral("MessageAnswers")};
    return groups;
}

// Unsigned 64-bit, so that the product with the hours is computed in 64 bits: 1000 hours are
// 3600000000 ms, too many for a signed 32-bit number.
constexpr U64 kHourMs = 3600000ull;

QFrame *MakeLine(QWidget *parent, const char *name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

CMessageBox::CMessageBox(QWidget *parent, Qt::WindowFlags flags)
    : CDialog(parent, flags | Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint)
{
    SetupUi();
    // Until a click or a remembered answer replaces it, the result reads as No.
    SetResult(0);
    setWindowModality(Qt::ApplicationModal);
    setFocusPolicy(Qt::StrongFocus);
    SetButtons(QDialogButtonBox::Ok);
    SetTimeout(0);
    resize(200, 0);
    // Uses clicked rather than accepted and rejected: a reset button such as RestoreDefaults emits
    // neither of those two.
    connect(buttonBox, &QDialogButtonBox::clicked, this, &CMessageBox::OnButtonClicked);
}

void CMessageBox::SetupUi()
{
    setObjectName(QStringLiteral("MessageBox"));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(9, 0, 9, 6);

    // Frameless: the box draws its own title strip, which also moves it.
    labelTitle = new QLabel(this);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    QFont titleFont = labelTitle->font();
    titleFont.setBold(true);
    labelTitle->setFont(titleFont);
    labelTitle->setContentsMargins(0, 6, 0, 2);
    // Sends the label's mouse events to eventFilter, which moves the box by its title.
    labelTitle->installEventFilter(this);
    verticalLayout->addWidget(labelTitle);

    frameMessage = new QFrame(this);
    frameMessage->setObjectName(QStringLiteral("frameMessage"));
    auto *messageLayout = new QHBoxLayout(frameMessage);
    messageLayout->setSpacing(12);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    // Has no width but keeps the message row at least 20 pixels high, even without an icon.
    messageLayout->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto *inner = new QFrame(frameMessage);
    inner->setObjectName(QStringLiteral("frameInner"));
    auto *innerLayout = new QHBoxLayout(inner);
    innerLayout->setSpacing(9);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    labelIcon = new QLabel(inner);
    labelIcon->setObjectName(QStringLiteral("labelIcon"));
    labelMessage = new QLabel(inner);
    labelMessage->setObjectName(QStringLiteral("labelMessage"));
    labelMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labelMessage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The label decides by the text itself: with tags such as <br> it is laid out as rich text,
    // where a line break character is just a blank. A message should use one way or the other, not
    // both.
    labelMessage->setTextFormat(Qt::AutoText);
    innerLayout->addWidget(labelIcon);
    innerLayout->addWidget(labelMessage);
    messageLayout->addWidget(inner);
    // Adds 500 pixels to the width the layout asks for, so short messages still get a wide box,
    // yet it can shrink to nothing when space is short.
    messageLayout->addSpacerItem(new QSpacerItem(500, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(frameMessage);

    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    verticalLayout->addWidget(frame);
    lineTop = MakeLine(this, "lineTop");
    verticalLayout->addWidget(lineTop);

    frameButtons = new QFrame(this);
    frameButtons->setObjectName(QStringLiteral("frameButtons"));
    gridButtons = new QGridLayout(frameButtons);
    gridButtons->setHorizontalSpacing(3);
    gridButtons->setVerticalSpacing(9);
    gridButtons->setContentsMargins(0, 3, 0, 3);
    buttonBox = new QDialogButtonBox(frameButtons);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    gridButtons->addWidget(buttonBox, 1, 1);
    lineBottom = MakeLine(frameButtons, "lineBottom");
    gridButtons->addWidget(lineBottom, 2, 1);
    checkBoxDoNotShowAgain = new QCheckBox(frameButtons);
    checkBoxDoNotShowAgain->setObjectName(QStringLiteral("checkBoxDoNotShowAgain"));
    gridButtons->addWidget(checkBoxDoNotShowAgain, 3, 1);
    verticalLayout->addWidget(frameButtons);

    // Form defaults; every caller overwrites them before the box is shown.
    SetTitle(tr("Message"));
    labelMessage->setText(tr("Clear all Breakpoints?"));
    labelIcon->setPixmap(GetPixmap(QStringLiteral("broom.png")));
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttonBox->setCenterButtons(true);
    checkBoxDoNotShowAgain->setText(tr("Do not show again"));
}

void CMessageBox::SetTitle(const QString &title)
{
    // The label shows this text without the leading blanks, and the log line of an unattended box
    // takes it from there. An empty title hides the strip, and with it the handle for dragging.
    const QString text = title.trimmed().remove(QLatin1Char('&'));
    setWindowTitle(QStringLiteral("   ") + text);
    labelTitle->setText(text);
    labelTitle->setVisible(!text.isEmpty());
}

void CMessageBox::SetMessage(const QString &text)
{
    // Also the key of the remembered answer: a change of one character makes it a new question.
    labelMessage->setText(text);
}

QString CMessageBox::GetMessage() const
{
    return labelMessage->text();
}

void CMessageBox::SetIcon(const QString &iconName)
{
    const QPixmap &pixmap = GetPixmap(iconName, true);
    if (!pixmap.isNull())
        labelIcon->setPixmap(pixmap);
    // A null pixmap is not set, so the label still holds the form's default picture and has to be
    // hidden.
    labelIcon->setVisible(!pixmap.isNull());
}

// Creates the buttons anew, so widths and shortcuts are set again each time, and a caller must
// change button texts afterwards.
void CMessageBox::SetButtons(QDialogButtonBox::StandardButtons buttons)
{
    buttonBox->setStandardButtons(buttons);
    const QList<QAbstractButton *> list = buttonBox->buttons();
    int width = 25;
    for (const QAbstractButton *b : list)
        width = std::max(width, b->sizeHint().width());
    for (QAbstractButton *b : list)
        b->setMinimumWidth(width);
    // One or two buttons are centred; three or more follow the style's alignment.
    buttonBox->setCenterButtons(list.size() <= 2);
    // Y and N answer without a modifier key.
    if (QAbstractButton *yes = buttonBox->button(QDialogButtonBox::Yes))
        yes->setShortcut(QKeySequence(Qt::Key_Y));
    if (QAbstractButton *no = buttonBox->button(QDialogButtonBox::No))
        no->setShortcut(QKeySequence(Qt::Key_N));
}

void CMessageBox::SetTimeout(int hours)
{
    m_period = hours;
    // The setting only hides the check box; the period is kept, and SaveTimeout still works with
    // it. Period 0 also runs into the last text below, unseen because the box is hidden.
    const bool visible = hours != 0 && *SysVars[PREF_DIALOG_SHOW_DNSA].Value != 0;
    checkBoxDoNotShowAgain->setVisible(visible);
    lineBottom->setVisible(visible);
    if (hours == -1 || hours == -2)
        checkBoxDoNotShowAgain->setText(tr("Do not show again"));
    else if (hours == 24)
        checkBoxDoNotShowAgain->setText(tr("Do not show again today"));
    else
        checkBoxDoNotShowAgain->setText(tr("Do not show again for %1 hours").arg(hours));
}

QString CMessageBox::GetTimeoutKey(const QString &text)
{
    // Util::Hash32 is Qt 4's hash except that it never yields 0, which only
    // the empty text (never stored) would give.
    return QString::number(Util::Hash32(text));
}

U64 CMessageBox::ReadTimeout() const
{
    const QVariant v = CSettingsStore::GetValue(TimeoutGroups(), GetTimeoutKey(GetMessage()), 0);
    bool ok = false;
    const U64 value = v.toULongLong(&ok);
    // An entry that does not read as a number counts as no entry.
    return ok ? value : 0;
}

void CMessageBox::SaveTimeout()
{
    const QString text = GetMessage();
    const int answer = GetResult();
    // A result of 2, such as Cancel, is not an answer to remember.
    if (text.isEmpty() || m_period == 0 || (answer != 0 && answer != 1))
        return;
    // A period of 24 stores the current time plus 86400000 ms. The two special values cannot be
    // mistaken for a present expiry time: read as ms, they lie about 50 days after the epoch.
    U64 value;
    if (m_period == -1)
        value = TIMEOUT_SESSION;
    else if (m_period == -2)
        value = TIMEOUT_PERMANENT;
    else
        value = static_cast<U64>(GetWallClockMs()) + static_cast<U64>(static_cast<I64>(m_period)) * kHourMs;
    const QString key = GetTimeoutKey(text);
    CSettingsStore::SetValue(TimeoutGroups(), key, QString::number(value));
    CSettingsStore::SetValue(AnswerGroups(), key, answer);
}

int CMessageBox::Exec()
{
    const U64 v = ReadTimeout();
    const bool untilExitOrAlways = v == TIMEOUT_PERMANENT || v == TIMEOUT_SESSION;
    // Once the clock reaches the stored time, the entry no longer counts and the box is shown
    // again. The entry itself stays until it is overwritten or reset.
    if (untilExitOrAlways || (v != 0 && static_cast<U64>(GetWallClockMs()) < v)) {
        const QVariant stored = CSettingsStore::GetValue(AnswerGroups(), GetTimeoutKey(GetMessage()));
        bool ok = false;
        int answer = stored.toInt(&ok);
        // A stored number other than 0 or 1 is treated like a missing answer.
        if (!ok || (answer != 0 && answer != 1))
            answer = untilExitOrAlways ? 1 : 0;
        SetResult(answer);
        // A box with only Ok also reports Yes here, so its callers go by the result rather than by
        // the button.
        m_clicked = answer == 1 ? QDialogButtonBox::Yes : QDialogButtonBox::No;
        return m_clicked;
    }
    // Tested after the remembered answer, which therefore wins, and before exec, which would wait
    // for a click.
    if (NoUserToAsk())
        return AnswerUnattended();
    // Cleared so that leaving the box without a click reports NoButton.
    m_clicked = QDialogButtonBox::NoButton;
    adjustSize();
    exec();
    return m_clicked;
}

int CMessageBox::AnswerUnattended()
{
    using SB = QDialogButtonBox;
    const SB::StandardButtons offered = buttonBox->standardButtons();
    int answer = m_unattended;
    // The default of -1 falls outside the range and lets the buttons decide: Ok alone gives Yes,
    // Yes and No give No, and Yes, No and Cancel give Cancel. The test needs ANSWER_NO to be the
    // lowest constant and ANSWER_CANCEL the highest.
    if (answer < ANSWER_NO || answer > ANSWER_CANCEL)
        answer = offered == SB::Ok ? ANSWER_YES : (offered & SB::Cancel) ? ANSWER_CANCEL : ANSWER_NO;
    SB::StandardButton button = SB::NoButton;
    QString taken;
    if (answer == ANSWER_YES) {
        button = (offered & SB::Yes) ? SB::Yes : SB::Ok;
        // Ok alone offers no choice, so the log line names no answer.
        taken = offered == SB::Ok ? QString() : QStringLiteral("Yes");
    } else if (answer == ANSWER_NO) {
        button = SB::No;
        taken = QStringLiteral("No");
    } else {
        button = (offered & SB::Cancel) ? SB::Cancel : SB::NoButton;
        taken = QStringLiteral("Cancel");
    }
    // Nothing is saved on this path; the answer holds for this one call.
    SetResult(answer);
    m_clicked = button;
    LogUnattendedQuestion(labelTitle->text(), GetMessage(), taken);
    return m_clicked;
}

void CMessageBox::OnButtonClicked(QAbstractButton *button)
{
    m_clicked = buttonBox->standardButton(button);
    // Ok, Yes and Apply give 1, No gives 0. Everything else gives 2, which includes Cancel and
    // also RestoreDefaults with its reset role.
    switch (buttonBox->buttonRole(button)) {
    case QDialogButtonBox::AcceptRole:
    case QDialogButtonBox::YesRole:
    case QDialogButtonBox::ApplyRole:
        SetResult(1);
        break;
    case QDialogButtonBox::NoRole:
        SetResult(0);
        break;
    default:
        SetResult(2);
        break;
    }
    // Must follow SetResult, since SaveTimeout stores the current result. A ticked box together
    // with Cancel saves nothing.
    if (GetResult() <= 1 && checkBoxDoNotShowAgain->isChecked())
        SaveTimeout();
    close();
}

void CMessageBox::RemoveSessionTimeouts()
{
    // The names are collected before the first removal, so the loop does not depend on the
    // changing store.
    const QStringList keys = CSettingsStore::GetChildKeys(TimeoutGroups());
    for (const QString &name : keys) {
        const U64 value = CSettingsStore::GetValue(TimeoutGroups(), name, 0).toULongLong();
        if (value == TIMEOUT_SESSION) {
            CSettingsStore::RemoveValue(CSettingsStore::MakeKey(TimeoutGroups(), name));
            CSettingsStore::RemoveValue(CSettingsStore::MakeKey(AnswerGroups(), name));
        }
    }
}

void CMessageBox::ResetAllTimeouts()
{
    // Each group is listed by itself, so an answer whose period is gone is removed as well.
    for (const QStringList *groups : {&TimeoutGroups(), &AnswerGroups()}) {
        const QStringList keys = CSettingsStore::GetChildKeys(*groups);
        for (const QString &name : keys)
            CSettingsStore::RemoveValue(CSettingsStore::MakeKey(*groups, name));
    }
}

void CMessageBox::paintEvent(QPaintEvent *event)
{
    CDialog::paintEvent(event);
    // Without a window frame the box outlines itself.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // A one-pixel pen draws the right and bottom edges at the rectangle's full width and height.
    // In a box 200 wide that would be column 200, while the last visible one is 199.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool CMessageBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == labelTitle) {
        // Cast only once the type says it is a mouse event.
        const auto mouseEvent = [event] { return static_cast<QMouseEvent *>(event); };
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            QMouseEvent *mouse = mouseEvent();
            m_dragging = mouse->button() == Qt::LeftButton;
            // The distance from the box's corner to the mouse, kept for the whole drag. Pressed at
            // (510, 308) on a box at (500, 300) it is (10, 8); with the mouse at (610, 408) the
            // box goes to (600, 400).
            m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            // A left press is consumed here; other buttons are passed on to the label.
            return m_dragging;
        }
        case QEvent::MouseMove:
            if (m_dragging)
                move(mouseEvent()->globalPosition().toPoint() - m_dragOffset);
            return m_dragging;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return CDialog::eventFilter(watched, event);
}
