// CStatusBar: the main window's status bar, its texts, progress and connection information.
#pragma once

#include <QPointer>
#include <QStatusBar>
#include <QString>

#include <memory>

class QFrame;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QTimer;
class CStatusBarProgress;

// The form "StatusBar": one pointer per created object, named by its object
// name. Thread: GUI. Owner: the status bar (the objects are children of its container).
struct CStatusBarForm {
    void SetupUi(QWidget *StatusBar);
    void RetranslateUi(QWidget *StatusBar);

    QHBoxLayout *horizontalLayout_5 = nullptr;
    QFrame *frameStatus = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *labelStatus = nullptr;
    QFrame *frameProgressBar = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QProgressBar *progressBar = nullptr;
    QFrame *frameCursorInfo = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QLabel *labelWindowStatus = nullptr;
    QFrame *frameConnectionInfo = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QLabel *labelConnectionInfo = nullptr;
};

// The one status bar: a status text (replaced by a progress message while a
// progress runs, and by the status tips of menus and actions), a progress
// bar, the focused window's status text and the connection information.
// Setters only store and schedule a refresh; a 50 ms single-shot timer
// writes all widgets together, each only when its text or value changed,
// so a burst of device notices costs one repaint per 50 ms at most.
// Thread: GUI. Owner: the main window (its parent), created once.
class CStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // The one status bar, created with pParent on first use; null parent
    // when none is given. A deleted status bar is created anew on the next call.
    static CStatusBar *_GetSingleton(QWidget *pParent);
    static CStatusBar *_GetSingleton();
    ~CStatusBar() override;

    int GetProgressValue() const;
    // The status text as last set, shown at the next refresh.
    QString GetStatusMessage() const { return m_statusText; }
    bool WasCanceled() const { return m_canceled; }
    // The room a window may use for its text: the bar's width without the
    // connection panel and 200 pixels.
    int GetWindowActionTextWidth() const;
    // Takes effect at the next refresh: whether one is pending.
    bool IsRefreshPending() const;

    CStatusBarForm ui;

public slots:
    void SetStatusMessage(QString Message);
    void SetProgressMessage(QString Message);
    void SetConnectionInfo(QString Info);
    void SetActiveWindowStatus(QString Text);
    void StartProgress(int Minimum, int Maximum);
    void SetProgressValue(int Value);
    void EndProgress();
    // The bar and every widget in it.
    void SetFont(QFont Font);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private slots:
    void OnTempStatusMsgChanged(QString Message);
    void OnButtonCancelClicked();
    void OnTimerTimeout();

private:
    explicit CStatusBar(QWidget *pParent);
    void ScheduleRefresh();
    void WatchParent();

    QTimer *m_updateTimer = nullptr;
    QWidget *m_container = nullptr;
    QPointer<QWidget> m_watchedParent;  // the window whose status tips the bar takes
    int m_progressValue = 0;
    int m_progressMax = 0;
    int m_progressMin = 0;
    QString m_statusText;
    QString m_progressText;
    QString m_tempText;
    QString m_connectionInfo;
    QString m_windowStatus;
    bool m_canceled = false;
    bool m_progressActive = false;
    bool m_progressEnded = false;  // EndProgress called; the next refresh completes it
    std::unique_ptr<CStatusBarProgress> m_progressSink;  // registered while the bar exists
};
