// The X server's windows through xprop, xwininfo and xdotool, for tests that look at or act on them as a user does.
#include "tests/support/DesktopWindows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <iostream>

namespace TestSupport {

namespace {

constexpr int kToolMs = 10000;

// The tool's standard output; empty when it failed or did not end.
QString RunTool(const QString &tool, const QStringList &args, bool *ok = nullptr)
{
    QProcess process;
    process.start(tool, args);
    // The test's own windows keep answering meanwhile: a window manager
    // moving or activating one of them waits for it.
    const QDeadlineTimer deadline(kToolMs);
    while (!process.waitForFinished(10) && process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QCoreApplication::processEvents();
    const bool ended = process.state() == QProcess::NotRunning;
    const bool success = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = success;
    // A failing tool says why in the test's output.
    if (!success && ok)
        std::cerr << tool.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << ": "
                  << (ended ? process.readAllStandardError().toStdString() : std::string("did not end")) << std::endl;
    return success ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

bool Xdotool(const QStringList &args)
{
    bool ok = false;
    (void)RunTool(QStringLiteral("xdotool"), args, &ok);
    // The X server has handled the events before the next request of the test.
    QTest::qWait(50);
    return ok;
}

// The pointer moved to the point of the screen.
bool MovePointerOnScreen(QPoint at)
{
    return Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

int Field(const QString &text, const QString &label)
{
    const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral(":\\s*(-?\\d+)"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

QStringList ScreenWindowTitles()
{
    QStringList titles;
    static const QRegularExpression title(QStringLiteral("^\\s*0x[0-9a-f]+ \"([^\"]*)\""));
    const QString tree = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    for (const QString &line : tree.split(QLatin1Char('\n')))
        if (const QRegularExpressionMatch m = title.match(line); m.hasMatch())
            titles << m.captured(1);
    return titles;
}

bool DesktopWindow::IsMaximized() const
{
    return states.contains(QStringLiteral("MAXIMIZED_VERT")) && states.contains(QStringLiteral("MAXIMIZED_HORZ"));
}

bool DesktopWindow::IsFullScreen() const
{
    return states.contains(QStringLiteral("FULLSCREEN"));
}

QString DesktopWindow::Text() const
{
    const auto rect = [](const QRect &r) {
        return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    };
    return QStringLiteral("window 0x%1, frame %2, client %3, state [%4]")
        .arg(id, 0, 16)
        .arg(rect(frame), rect(client), states.join(QLatin1Char(' ')));
}

DesktopWindow FindProcessWindow(qint64 pid, const QString &titlePattern)
{
    // xdotool's own name search also matches where the pattern does not:
    // the titles are matched here.
    const QRegularExpression title(titlePattern);
    const QString found = RunTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--pid"), QString::number(pid)});
    for (const QString &id : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = RunTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id.trimmed()});
        if (title.match(name.trimmed()).hasMatch())
            return ReadDesktopWindow(id.trimmed().toULongLong());
    }
    return DesktopWindow();
}

DesktopWindow ReadDesktopWindow(quint64 id)
{
    DesktopWindow window;
    bool ok = false;
    const QString hex = QStringLiteral("0x%1").arg(id, 0, 16);
    const QString info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex}, &ok);
    if (!ok)
        return window;
    window.id = id;
    window.client = QRect(Field(info, QStringLiteral("Absolute upper-left X")), Field(info, QStringLiteral("Absolute upper-left Y")),
                          Field(info, QStringLiteral("Width")), Field(info, QStringLiteral("Height")));
    const QString props = RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), hex, QStringLiteral("_NET_FRAME_EXTENTS"),
                                                            QStringLiteral("_NET_WM_STATE")});
    // left, right, top, bottom
    static const QRegularExpression extents(QStringLiteral("_NET_FRAME_EXTENTS\\(CARDINAL\\) = (\\d+), (\\d+), (\\d+), (\\d+)"));
    window.frame = window.client;
    if (const QRegularExpressionMatch m = extents.match(props); m.hasMatch())
        window.frame.adjust(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
    static const QRegularExpression state(QStringLiteral("_NET_WM_STATE_([A-Z_]+)"));
    for (auto it = state.globalMatch(props); it.hasNext();)
        window.states << it.next().captured(1);
    return window;
}

DesktopWindow WaitUntilSettled(quint64 id, int quietMs, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    DesktopWindow last = ReadDesktopWindow(id);
    QDeadlineTimer quiet(quietMs);
    while (!deadline.hasExpired() && !quiet.hasExpired()) {
        QTest::qWait(100);
        const DesktopWindow now = ReadDesktopWindow(id);
        if (now.frame != last.frame || now.client != last.client || now.states != last.states) {
            last = now;
            quiet.setRemainingTime(quietMs);
        }
    }
    return last;
}

bool PressKeysOnScreen(const QString &keys)
{
    return Xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool ClickOnScreen(QPoint at)
{
    return MovePointerOnScreen(at) && Xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

bool DoubleClickOnScreen(QPoint at)
{
    return MovePointerOnScreen(at)
           && Xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                       QStringLiteral("80"), QStringLiteral("1")});
}

bool DragOnScreen(QPoint from, QPoint to)
{
    if (!MovePointerOnScreen(from) || !Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    // A window manager starts a move only once the pointer has left the
    // press point by a few pixels; steps on the way, as a hand gives them,
    // each one seen before the next.
    constexpr int kSteps = 8;
    bool moved = true;
    for (int i = 1; i <= kSteps && moved; ++i) {
        moved = MovePointerOnScreen(from + (to - from) * i / kSteps);
        QTest::qWait(40);
    }
    return Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}) && moved;
}

bool ActivateOnScreen(quint64 id)
{
    const auto active = [] {
        return RunTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toULongLong();
    };
    // A window just mapped may not be managed yet: the request is repeated
    // until the window manager has given the window the focus.
    const QDeadlineTimer deadline(kToolMs);
    while (!deadline.hasExpired()) {
        if (active() == id)
            return true;
        (void)Xdotool({QStringLiteral("windowactivate"), QString::number(id)});
        QTest::qWait(200);
    }
    return active() == id;
}

} // namespace TestSupport
