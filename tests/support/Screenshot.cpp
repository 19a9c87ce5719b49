// The screenshot gallery: windows grabbed from the real X server into build/screenshots/.
#include "Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace TestSupport {

namespace {

// Where the X server has a top-level window's frame (the window manager's
// window around it, or the window itself without one), in root coordinates.
// Qt's own idea of it can lag behind or hold stale frame margins on a loaded
// machine (a 1x1 frame around a placed window), so the picture is taken
// where the server says.
QRect GetServerFrame(const QWidget *top)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return top->frameGeometry();
    xcb_connection_t *c = x11->connection();
    xcb_window_t window = static_cast<xcb_window_t>(top->winId());
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return {};
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_NONE)
            break;
        window = parent;
    }
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g)
        return {};
    const QRect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    return frame;
}

} // namespace

void Settle(QWidget *window, int waitMs)
{
    QTest::qWait(waitMs);
    window->repaint();
    QApplication::processEvents();
}

QString GetScreenshotDir()
{
    const QString dir = QStringLiteral(TAVIX_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

QString DescribeBlankImage(const QImage &image)
{
    if (image.isNull() || image.width() < 2 || image.height() < 2)
        return QStringLiteral("the image is empty");
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[line[x]];
    }
    if (counts.size() < 2)
        return QStringLiteral("the image has one colour only");
    qint64 most = 0;
    for (qint64 n : std::as_const(counts))
        most = std::max(most, n);
    const qint64 total = static_cast<qint64>(rgb.width()) * rgb.height();
    if (most * 1000 > total * 995)
        return QStringLiteral("one colour covers more than 99.5 % of the image");
    return QString();
}

QString SaveScreenArea(const QRect &area, const QString &name)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QStringLiteral("the offscreen platform has no real screen; run under tests/support/run-with-wm.sh");
    QScreen *screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QStringLiteral("no screen");
    // The X server may show the last paint a moment after the client sent
    // it: grab again until the picture shows something or time runs out.
    QImage image;
    QString why;
    // A loaded machine may take seconds: the X server runs starved too.
    QElapsedTimer waited;
    waited.start();
    while (true) {
        QApplication::processEvents();
        const QRect g = area.translated(-screen->geometry().topLeft());
        image = screen->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
        why = DescribeBlankImage(image);
        if (why.isEmpty() || waited.elapsed() > 20000)
            break;
        QTest::qWait(50);
    }
    if (!why.isEmpty())
        return name + QStringLiteral(": ") + why
               + QStringLiteral(" (area %1,%2 %3x%4)").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    const QString path = QDir(GetScreenshotDir()).filePath(name + QStringLiteral(".png"));
    if (!image.save(path, "PNG"))
        return QStringLiteral("cannot write ") + path;
    return QString();
}

QString SaveScreenshot(QWidget *window, const QString &name)
{
    if (!window)
        return QStringLiteral("no window");
    QWidget *top = window->window();
    if (!QTest::qWaitForWindowExposed(top))
        return name + QStringLiteral(": the window was not exposed");
    top->raise();
    // A window manager keeps a window's tool windows (its floating docks and
    // toolbars) above it; Xvfb runs none, so they are raised here after it.
    for (QWidget *child : top->findChildren<QWidget *>())
        if (child->isWindow() && child->isVisible() && child->windowType() == Qt::Tool)
            child->raise();
    top->repaint();
    // A window just mapped sits at 0,0 (or at 1x1) until the window manager
    // has placed and framed it, and may be moved once more after that: wait
    // until the server shows it on the screen, unmoved for a few looks.
    const QRect screenArea = top->screen() ? top->screen()->geometry() : QRect();
    QRect frame;
    QElapsedTimer unmoved;
    unmoved.start();
    const auto placed = [&] {
        const QRect now = GetServerFrame(top);
        if (now != frame)
            unmoved.restart();
        frame = now;
        return frame.width() > 1 && frame.height() > 1 && (screenArea.isNull() || screenArea.contains(frame))
               && unmoved.elapsed() >= 150;
    };
    (void)QTest::qWaitFor(placed, 5000);
    // A dialog centred over a window at the screen's corner can have its
    // title bar above the edge: move a frame that fits onto the screen.
    if (!screenArea.isNull() && !screenArea.contains(frame) && frame.width() <= screenArea.width()
        && frame.height() <= screenArea.height()) {
        QRect inside = frame;
        inside.moveLeft(std::clamp(frame.left(), screenArea.left(), screenArea.right() + 1 - frame.width()));
        inside.moveTop(std::clamp(frame.top(), screenArea.top(), screenArea.bottom() + 1 - frame.height()));
        top->move(top->pos() + (inside.topLeft() - frame.topLeft()));
        frame = QRect();
        (void)QTest::qWaitFor(placed, 5000);
    }
    // The screen shows nothing of a window's part beyond its edge: the picture
    // would have a black band where the title or the last rows are.
    if (!screenArea.isNull() && !screenArea.contains(frame))
        return name + QStringLiteral(": the window (%1,%2 %3x%4) reaches past the screen's edge (%5x%6)")
                          .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                          .arg(screenArea.width()).arg(screenArea.height());
    return SaveScreenArea(frame, name);
}

} // namespace TestSupport
