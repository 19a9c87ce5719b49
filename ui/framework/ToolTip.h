// CToolTip: the program's own tooltip with a title and rows of label/value pairs.
#pragma once

#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// One tooltip for the whole program, shown next to the mouse after a delay,
// debounced by a single-shot timer; a watchdog hides it once the mouse left
// the application. Windows set the title and/or rows, then call ShowAt.
// Thread: GUI. Owner: itself (created on first use, lives until exit).
class CToolTip : public QWidget {
    Q_OBJECT
public:
    static CToolTip *_GetSingleton();

    // Wrapped into lines of at most 46 characters.
    void SetText(const QString &text);
    void SetRawText(const QString &text);
    QString GetText() const { return m_text; }
    QStringList GetLabels() const { return m_labels; }
    QStringList GetValues() const { return m_values; }
    // One row per label; missing values are empty.
    void SetRows(const QStringList &labels, const QStringList &values);
    // Requests a show at the global position after delayMs; ignored while
    // tooltips are off or suppressed, and for moves under 3 pixels.
    void ShowAt(const QPoint &pos, int delayMs);
    void Hide();
    // Hides and ignores ShowAt for the next ms milliseconds.
    void Suppress(int ms);
    // Empties the tooltip and marks a hide pending without starting the timer.
    void Clear();
    // Where it is shown; (0, 0) when not.
    QPoint GetPos() const { return m_shownPos; }

    bool IsRequestPending() const { return m_request.Pending; }
    bool IsShowRequested() const { return m_request.Pending && m_request.Show; }
    QPoint GetRequestedPos() const { return m_request.Pos; }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void OnShowTimerTimeout();
    void OnWatchdogTimerTimeout();

private:
    CToolTip();
    void UpdateMetrics();
    QSize ComputeLayout() const;
    QPoint PlaceOnScreen(const QPoint &target, const QSize &size) const;
    int TitleLineCount() const;
    bool IsHideUnderway() const;

    struct Request {
        bool Pending = false;
        bool Show = false;
        QPoint Pos;
    };

    QTimer m_showTimer;
    QTimer m_watchdogTimer;
    Request m_request;
    QSize m_size{-1, -1};
    qint64 m_suppressUntil = 0;
    int m_labelWidth = 0;
    int m_labelCount = 0;
    int m_valueWidth = 0;
    int m_valueCount = 0;
    int m_lineSpacing = 0;
    QPoint m_shownPos;
    QStringList m_labels;
    QStringList m_values;
    QString m_text;
};
