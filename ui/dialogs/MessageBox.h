// CMessageBox: the one message and question box, with "Do not show again" answers remembered.
#pragma once

#include "ui/framework/Dialog.h"

#include "foundation/Types.h"

#include <QDialogButtonBox>
#include <QPoint>

class QCheckBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A title, a message, an optional icon, standard buttons and an optional
// "Do not show again" check box. A ticked answer is kept in the settings
// store under AppData/MessageTimeouts/<hash of the message text> (the
// period: until exit, permanent or an expiry time) and AppData/
// MessageAnswers/<hash> (the answer, 1 yes or 0 no); later requests for the
// same text return that answer without showing the box.
// Thread: GUI. Owner: its creator, which runs it once and deletes it.
class CMessageBox : public CDialog {
    Q_OBJECT
public:
    // Stored period values; any other value is an expiry time in ms since the epoch.
    static constexpr U64 TIMEOUT_SESSION = 4294967295ull;    // period -1
    static constexpr U64 TIMEOUT_PERMANENT = 4294967294ull;  // period -2

    explicit CMessageBox(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // The answer (0, 1, 2) callers and suppressions store.
    using CDialog::SetResult;

    // Three blanks, then the title trimmed and without "&".
    void SetTitle(const QString &title);
    void SetMessage(const QString &text);
    QString GetMessage() const;
    // A compiled-in icon by name (or a path); an empty or unknown name hides it.
    void SetIcon(const QString &iconName);
    void SetButtons(QDialogButtonBox::StandardButtons buttons);
    // Hours: 0 no check box, -1 until exit, -2 always, 24 today, N hours.
    void SetTimeout(int hours);
    int GetTimeout() const { return m_period; }

    // The answer taken when no user can answer (NoUserToAsk): ANSWER_YES,
    // ANSWER_NO or ANSWER_CANCEL; -1 (the default): Ok for a box with Ok
    // only, Cancel where it offers Cancel, else No.
    void SetUnattendedAnswer(int answer) { m_unattended = answer; }

    // Answers at once when the text is suppressed (the remembered answer),
    // or with its unattended answer when no user can answer (the text goes
    // to the log), else shows the box modally. The clicked standard button
    // (the button of the answer taken); NoButton (0) after Escape.
    int Exec();
    int GetClickedButton() const { return m_clicked; }
    // The stored period value for the message text; 0 when none.
    U64 ReadTimeout() const;
    // Stores the period and the current answer (1 or 0) for the message
    // text; nothing for an empty text, period 0 or no answer.
    void SaveTimeout();

    // At main-window close: forgets the entries that last until exit.
    static void RemoveSessionTimeouts();
    // Forgets every entry.
    static void ResetAllTimeouts();
    // The settings key of a message text (Qt 4's string hash, in decimal).
    static QString GetTimeoutKey(const QString &text);

    // Form objects, named as in the form.
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *labelTitle = nullptr;
    QFrame *frameMessage = nullptr;
    QLabel *labelIcon = nullptr;
    QLabel *labelMessage = nullptr;
    QFrame *frame = nullptr;
    QFrame *lineTop = nullptr;
    QFrame *frameButtons = nullptr;
    QGridLayout *gridButtons = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QFrame *lineBottom = nullptr;
    QCheckBox *checkBoxDoNotShowAgain = nullptr;

private slots:
    void OnButtonClicked(QAbstractButton *button);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetupUi();

    // Logs the box and takes its unattended answer; the standard button of it.
    int AnswerUnattended();

    int m_period = 0;
    int m_unattended = -1;
    int m_clicked = QDialogButtonBox::NoButton;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
