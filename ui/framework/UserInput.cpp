// When the user last pressed a key or a mouse button or turned the wheel, and where.
#include "ui/framework/UserInput.h"

#include "foundation/ThreadRules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class CInputWatch : public QObject {
public:
    QElapsedTimer clock;
    qint64 lastMs = -1;
    QPointer<QWidget> lastTarget;
    const QEvent *lastEvent = nullptr;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        {
            // The widget the event is aimed at: the window's own handle hears
            // of it before and tells nothing of where, and the parents an
            // ignored event goes on to are not where it was aimed.
            if (!watched->isWidgetType())
                break;
            auto *widget = static_cast<QWidget *>(watched);
            const bool passedOn = event == lastEvent && lastTarget && widget->isAncestorOf(lastTarget);
            lastEvent = event;
            lastMs = clock.elapsed();
            if (!passedOn)
                lastTarget = widget;
            break;
        }
        default:
            break;
        }
        return false;
    }
};

CInputWatch *g_watch = nullptr;

} // namespace

namespace UserInput {

void Watch()
{
    TAVIX_ASSERT_GUI_THREAD();
    if (g_watch || !qApp)
        return;
    g_watch = new CInputWatch;
    g_watch->clock.start();
    // Owned by the application: gone with it, and a new one watched anew.
    g_watch->setParent(qApp);
    QObject::connect(g_watch, &QObject::destroyed, [] { g_watch = nullptr; });
    qApp->installEventFilter(g_watch);
}

qint64 MsSinceInputOutside(const QWidget *widget)
{
    if (!g_watch || g_watch->lastMs < 0)
        return -1;
    // An input whose widget is gone was somewhere else.
    const QWidget *target = g_watch->lastTarget.data();
    if (target && widget && (target == widget || widget->isAncestorOf(target)))
        return -1;
    return g_watch->clock.elapsed() - g_watch->lastMs;
}

} // namespace UserInput
