// CStatusBar: the main window's status bar, its texts, progress and connection information.
#include "ui/framework/StatusBar.h"

#include "ui/framework/StatusBarProgress.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStatusTipEvent>
#include <QTimer>

namespace {

// Shows the main window's status, progress, window and connection texts. SetupUi creates the
// widgets once; after that the text and progress setters, the caught status tips and the reports
// passed on by CStatusBarProgress store values in members and start a timer. When it fires,
// OnTimerTimeout chooses the status text and copies the stored values to the widgets, so a getter
// that reads a widget can lag behind one that reads a member. The pointer here turns null when the
// bar is deleted, and the next _GetSingleton call then builds a new one.
QPointer<CStatusBar> g_statusBar;

QFrame *NewPanel(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

QHBoxLayout *NewRow(QWidget *parent, const char *name, int spacing, int left, int top, int right, int bottom)
{
    // Passing the parent to the constructor installs the row as that widget's layout, so no
    // setLayout call follows.
    auto *layout = new QHBoxLayout(parent);
    layout->setObjectName(QString::fromLatin1(name));
    // A negative spacing keeps the style's own value, as the connection panel's row does with -1.
    if (spacing >= 0)
        layout->setSpacing(spacing);
    layout->setContentsMargins(left, top, right, bottom);
    return layout;
}

QLabel *NewLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

void CStatusBarForm::SetupUi(QWidget *StatusBar)
{
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->resize(576, 28);
    horizontalLayout_5 = NewRow(StatusBar, "horizontalLayout_5", 2, 0, 0, 0, 0);

    frameStatus = NewPanel(StatusBar, "frameStatus");
    horizontalLayout = NewRow(frameStatus, "horizontalLayout", 6, 4, 0, 2, 0);
    labelStatus = NewLabel(frameStatus, "labelStatus");
    horizontalLayout->addWidget(labelStatus);
    frameProgressBar = new QFrame(frameStatus);
    frameProgressBar->setObjectName(QStringLiteral("frameProgressBar"));
    horizontalLayout_2 = NewRow(frameProgressBar, "horizontalLayout_2", 0, 0, 2, 0, 3);
    progressBar = new QProgressBar(frameProgressBar);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setStyleSheet(QStringLiteral("border:0px;background-color:transparent"));
    progressBar->setTextVisible(false);
    progressBar->setFormat(QStringLiteral("%p%"));
    progressBar->setValue(100);
    horizontalLayout_2->addWidget(progressBar);
    horizontalLayout->addWidget(frameProgressBar);
    // Stretch 1 against 0 for the two panels added later: the status panel takes the width they
    // leave over.
    horizontalLayout_5->addWidget(frameStatus, 1);

    frameCursorInfo = NewPanel(StatusBar, "frameCursorInfo");
    horizontalLayout_4 = NewRow(frameCursorInfo, "horizontalLayout_4", 0, 8, 0, 8, 0);
    labelWindowStatus = NewLabel(frameCursorInfo, "labelWindowStatus");
    horizontalLayout_4->addWidget(labelWindowStatus);
    horizontalLayout_5->addWidget(frameCursorInfo);

    frameConnectionInfo = NewPanel(StatusBar, "frameConnectionInfo");
    horizontalLayout_3 = NewRow(frameConnectionInfo, "horizontalLayout_3", -1, 8, 0, 8, 0);
    labelConnectionInfo = NewLabel(frameConnectionInfo, "labelConnectionInfo");
    horizontalLayout_3->addWidget(labelConnectionInfo);
    horizontalLayout_5->addWidget(frameConnectionInfo);
    RetranslateUi(StatusBar);
}

void CStatusBarForm::RetranslateUi(QWidget *)
{
    // Placeholders until the first refresh.
    labelStatus->setText(QCoreApplication::translate("StatusBar", "Opening Data File..."));
    labelWindowStatus->setText(QCoreApplication::translate("StatusBar", "Ln 100  Ch 100"));
    labelConnectionInfo->setText(QCoreApplication::translate("StatusBar", "Connected"));
}

CStatusBar *CStatusBar::_GetSingleton(QWidget *pParent)
{
    if (!g_statusBar)
        g_statusBar = new CStatusBar(pParent);
    return g_statusBar;
}

CStatusBar *CStatusBar::_GetSingleton()
{
    return _GetSingleton(nullptr);
}

CStatusBar::CStatusBar(QWidget *pParent)
    : QStatusBar(pParent)
    , m_statusText(tr("Ready"))
    , m_connectionInfo(tr("Disconnected"))
    , m_windowStatus(tr("Ln 0  Ch 0"))
{
    m_container = new QWidget(this);
    ui.SetupUi(m_container);
    setContentsMargins(0, 0, 0, 0);
    m_container->setMinimumHeight(m_container->fontMetrics().height() + 3);
    // QStatusBar hides widgets added this way while it shows a temporary message, which is why
    // OnTempStatusMsgChanged clears each message at once.
    addWidget(m_container, 1);
    m_updateTimer = new QTimer(this);
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(50);
    connect(m_updateTimer, &QTimer::timeout, this, &CStatusBar::OnTimerTimeout);
    connect(this, &QStatusBar::messageChanged, this, &CStatusBar::OnTempStatusMsgChanged);
    // Covers a parent given to the constructor; a later change of parent comes through event().
    WatchParent();
    ScheduleRefresh();
    // Registered last, when the form and the timer exist, because a report may arrive from then on
    // and the setters it reaches start the timer.
    m_progressSink = std::make_unique<CStatusBarProgress>(this);
    SetProgressSink(m_progressSink.get());
}

CStatusBar::~CStatusBar()
{
    // Only its own sink is taken back, so one registered by somebody else in the meantime stays.
    // This has to happen in the body, since the member that owns the sink is destroyed right after
    // it.
    if (GetProgressSink() == m_progressSink.get())
        SetProgressSink(nullptr);
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
}

// A running timer is left alone, not restarted. Calls at 0, 20 and 40 ms give one refresh at about
// 50 ms; restarting would push it back with each call, and a steady stream of updates could hold
// it off for good.
void CStatusBar::ScheduleRefresh()
{
    if (!m_updateTimer->isActive())
        m_updateTimer->start();
}

bool CStatusBar::IsRefreshPending() const
{
    return m_updateTimer->isActive();
}

void CStatusBar::SetStatusMessage(QString Message)
{
    if (Message == m_statusText)
        return;
    m_statusText = Message;
    ScheduleRefresh();
}

void CStatusBar::SetProgressMessage(QString Message)
{
    m_progressText = Message;
    ScheduleRefresh();
}

void CStatusBar::SetConnectionInfo(QString Info)
{
    m_connectionInfo = Info;
    ScheduleRefresh();
}

void CStatusBar::SetActiveWindowStatus(QString Text)
{
    m_windowStatus = Text;
    ScheduleRefresh();
}

// Begins at the minimum and drops a cancel left from an earlier run. The progress text is not
// touched, so SetProgressMessage may come before or after this call.
void CStatusBar::StartProgress(int Minimum, int Maximum)
{
    m_progressMin = Minimum;
    m_progressMax = Maximum;
    m_progressValue = Minimum;
    m_canceled = false;
    m_progressActive = true;
    m_progressEnded = false;
    ScheduleRefresh();
}

void CStatusBar::SetProgressValue(int Value)
{
    m_progressValue = Value;
    ScheduleRefresh();
}

// Clears the cancel mark too, so a caller interested in WasCanceled must ask before ending the
// progress.
void CStatusBar::EndProgress()
{
    m_canceled = false;
    m_progressActive = false;
    m_progressEnded = true;
    ScheduleRefresh();
}

// Reads the widget, not m_progressValue: a value just set shows up here only after the next
// refresh.
int CStatusBar::GetProgressValue() const
{
    return ui.progressBar->value();
}

// With a bar 1000 pixels wide and a connection panel of 120 this gives 680; a bar narrower than
// panel plus 200 gives a negative number.
int CStatusBar::GetWindowActionTextWidth() const
{
    return width() - ui.frameConnectionInfo->width() - 200;
}

void CStatusBar::SetFont(QFont Font)
{
    setFont(Font);
    // The font is set on each descendant as well, because a widget with a font of its own would
    // not follow the bar's.
    for (QWidget *child : findChildren<QWidget *>())
        child->setFont(Font);
}

void CStatusBar::OnTempStatusMsgChanged(QString Message)
{
    const QString copy = Message;
    // QStatusBar's own message area never shows: the tip goes to labelStatus.
    // Clearing emits messageChanged("") once, which re-enters here.
    clearMessage();
    // Must come after clearMessage. For the tip "Open" sent through showMessage, the nested call
    // stores an empty text first, and this line then puts "Open" in its place; the other way round
    // the tip would be lost.
    m_tempText = copy;
    ScheduleRefresh();
}

void CStatusBar::OnButtonCancelClicked()
{
    m_canceled = true;
}

void CStatusBar::OnTimerTimeout()
{
    if (m_progressEnded) {
        m_progressActive = false;
        m_progressEnded = false;
    }
    ui.frameProgressBar->setVisible(m_progressActive);
    // Order of precedence: the progress text while a progress runs, then the status tip, then the
    // status text. With "Ready" stored and the tip "Open", a running progress with the text
    // "Loading" shows "Loading"; after its end "Open" shows, and once the tip is emptied "Ready"
    // returns.
    QString status = m_statusText;
    if (m_progressActive && !m_progressText.isEmpty())
        status = m_progressText;
    else if (!m_tempText.isEmpty())
        status = m_tempText;
    if (ui.labelStatus->text() != status)
        ui.labelStatus->setText(status);
    if (ui.labelConnectionInfo->text() != m_connectionInfo)
        ui.labelConnectionInfo->setText(m_connectionInfo);
    if (ui.labelWindowStatus->text() != m_windowStatus) {
        ui.labelWindowStatus->setText(m_windowStatus);
        ui.labelWindowStatus->setMinimumWidth(20);
    }
    // The range goes first, since QProgressBar ignores a value outside its current range: going
    // from 0..10 to 0..500 with value 200, the value would be refused if set before the range.
    if (ui.progressBar->minimum() != m_progressMin || ui.progressBar->maximum() != m_progressMax)
        ui.progressBar->setRange(m_progressMin, m_progressMax);
    if (ui.progressBar->value() != m_progressValue)
        ui.progressBar->setValue(m_progressValue);
}

// --- Status tips ----------------------------------------------------------------
//
// A status tip reaches the main window as a QStatusTipEvent, which QMainWindow
// turns into showMessage. QStatusBar ignores a message equal to its current
// one, and the bar's own message is always empty here (it is cleared at once),
// so the empty tip sent when the mouse leaves a menu item would never arrive
// and the old tip would stay. The bar therefore takes the tips from its parent
// window directly.

void CStatusBar::WatchParent()
{
    QWidget *parent = parentWidget();
    if (parent == m_watchedParent)
        return;
    // The tracked pointer is null if the old window is already deleted, so the filter is removed
    // only from a living one.
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
    m_watchedParent = parent;
    if (parent)
        parent->installEventFilter(this);
}

bool CStatusBar::event(QEvent *event)
{
    // A bar created without a parent gets its window only when it is placed in one; Qt reports
    // that with ParentChange, and the filter moves along.
    if (event->type() == QEvent::ParentChange)
        WatchParent();
    return QStatusBar::event(event);
}

bool CStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedParent && event->type() == QEvent::StatusTip) {
        OnTempStatusMsgChanged(static_cast<QStatusTipEvent *>(event)->tip());
        // Stops the event here, so that QMainWindow does not also turn the same tip into
        // showMessage.
        return true;
    }
    return QStatusBar::eventFilter(watched, event);
}
