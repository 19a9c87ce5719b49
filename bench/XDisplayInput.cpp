#include "XDisplayInput.h"

#include "BenchDisplay.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>
#include <QTest>
#include <QWidget>
#include <QWheelEvent>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// X keysyms of the keys the benchmarks press (X11/keysymdef.h).
constexpr unsigned long kKeysymF1 = 0xffbe;
constexpr unsigned long kKeysymShiftL = 0xffe1;
constexpr unsigned long kKeysymControlL = 0xffe3;
constexpr unsigned long kKeysymAltL = 0xffe9;

// The keysym of a Qt key, and whether it is the shifted one of its key
// (the server's keyboard map has the unshifted symbol first); 0: not known.
unsigned long Keysym(int key, bool *shifted)
{
    *shifted = false;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return kKeysymF1 + unsigned(key - Qt::Key_F1);
    // Letters as typed without Shift: the lower-case symbol.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return unsigned(key - Qt::Key_A) + 'a';
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Minus || key == Qt::Key_Space
        || key == Qt::Key_Period || key == Qt::Key_Comma || key == Qt::Key_Equal)
        return unsigned(key);
    // Typed with Shift on the keys that hold them.
    if (key == Qt::Key_Underscore || key == Qt::Key_Plus) {
        *shifted = true;
        return unsigned(key);
    }
    switch (key) {
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_End: return 0xff57;
    default: return 0;
    }
}

} // namespace

// libX11 and libXtst, opened at run time: the XTEST development header is
// not part of the set-up, and the library is there with the X server. They
// stay loaded: XTEST hooks itself into the display's closing, which Qt does
// last of all.
struct CXDisplayInput::XLib {
    void *x11 = nullptr;
    void *xtst = nullptr;
    Display *display = nullptr;
    unsigned char (*keysymToKeycode)(Display *, unsigned long) = nullptr;
    int (*flush)(Display *) = nullptr;
    int (*sync)(Display *, int discard) = nullptr;
    int (*queryExtension)(Display *, int *, int *, int *, int *) = nullptr;
    int (*fakeKey)(Display *, unsigned int keycode, int press, unsigned long delay) = nullptr;
    int (*fakeButton)(Display *, unsigned int button, int press, unsigned long delay) = nullptr;
    int (*fakeMotion)(Display *, int screen, int x, int y, unsigned long delay) = nullptr;

    template <typename F> bool Load(void *lib, const char *name, F *fn)
    {
        *fn = reinterpret_cast<F>(dlsym(lib, name));
        return *fn != nullptr;
    }
    void Key(unsigned long keysym, bool press)
    {
        fakeKey(display, keysymToKeycode(display, keysym), press ? 1 : 0, 0);
    }
};

// Notes the first paint of the widget that shows the awaited state, and the
// end of the update request of its top-level window that held it. Thread: GUI.
class CXDisplayInput::CPaintWatch : public QObject {
public:
    CPaintWatch(QWidget *widget, const Shown &shown) : m_widget(widget), m_shown(shown)
    {
        widget->installEventFilter(this);
    }
    ~CPaintWatch() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (!m_painted && object == m_widget && event->type() == QEvent::Paint
            && m_shown(static_cast<QPaintEvent *>(event)->rect())) {
            m_painted = true;
            m_top = m_widget->window();
        }
        return false;
    }
    // The top-level widget's own update request, or its window's (which
    // sends the widget's): whichever returns first after the paint.
    bool IsTopLevelUpdate(QObject *receiver) const
    {
        return m_painted && m_top && (receiver == m_top || receiver == m_top->windowHandle());
    }
    bool Painted() const { return m_painted; }

private:
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_top;
    Shown m_shown;
    bool m_painted = false;
};

CXDisplayInput::CXDisplayInput(CBenchApplication &app) : m_app(app)
{
    auto *x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display()) {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            m_error = QStringLiteral("Qt gives no Xlib display of its X connection");
        return;
    }
    auto x = std::make_unique<XLib>();
    x->display = x11->display();
    x->x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    x->xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x->x11 || !x->xtst) {
        m_error = QStringLiteral("libX11.so.6 or libXtst.so.6 cannot be loaded");
        return;
    }
    if (!x->Load(x->x11, "XKeysymToKeycode", &x->keysymToKeycode) || !x->Load(x->x11, "XFlush", &x->flush)
        || !x->Load(x->x11, "XSync", &x->sync) || !x->Load(x->xtst, "XTestQueryExtension", &x->queryExtension)
        || !x->Load(x->xtst, "XTestFakeKeyEvent", &x->fakeKey)
        || !x->Load(x->xtst, "XTestFakeButtonEvent", &x->fakeButton)
        || !x->Load(x->xtst, "XTestFakeMotionEvent", &x->fakeMotion)) {
        m_error = QStringLiteral("libXtst.so.6 lacks the XTEST calls");
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!x->queryExtension(x->display, &event, &error, &major, &minor)) {
        m_error = QStringLiteral("the X server has no XTEST extension");
        return;
    }
    // A warm-up before anything is timed. The first key through XTEST makes
    // the server's core keyboard take the XTEST device's map, which every
    // client then reloads (Qt on its GUI thread: 10-20 ms), and Xlib fetches
    // its own keyboard map at its first key lookup; a user's own keyboard
    // does neither at the first key. A lone Shift types nothing.
    x->Key(kKeysymShiftL, true);
    x->Key(kKeysymShiftL, false);
    x->sync(x->display, 0);
    m_x = x.release();
}

CXDisplayInput::~CXDisplayInput()
{
    delete m_x;
}

void CXDisplayInput::HoldModifiers(Qt::KeyboardModifiers mods, bool press)
{
    const std::pair<Qt::KeyboardModifier, unsigned long> modifiers[] = {
        {Qt::ShiftModifier, kKeysymShiftL}, {Qt::ControlModifier, kKeysymControlL}, {Qt::AltModifier, kKeysymAltL}};
    for (const auto &[mod, sym] : modifiers)
        if (mods & mod)
            m_x->Key(sym, press);
}

void CXDisplayInput::Key(int key, Qt::KeyboardModifiers mods)
{
    if (!m_x) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            focus = QApplication::activeWindow();
        if (focus)
            QTest::keyClick(focus, Qt::Key(key), mods);
        return;
    }
    bool shifted = false;
    const unsigned long keysym = Keysym(key, &shifted);
    if (keysym == 0)
        return;
    if (shifted)
        mods |= Qt::ShiftModifier;
    HoldModifiers(mods, true);
    m_x->Key(keysym, true);
    m_x->Key(keysym, false);
    HoldModifiers(mods, false);
    m_x->flush(m_x->display);
}

void CXDisplayInput::Click(QWidget *widget, QPoint pos)
{
    if (!m_x) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
        return;
    }
    const QPoint global = widget->mapToGlobal(pos);
    m_x->fakeMotion(m_x->display, -1, global.x(), global.y(), 0);
    m_x->fakeButton(m_x->display, 1, 1, 0);
    m_x->fakeButton(m_x->display, 1, 0, 0);
    m_x->flush(m_x->display);
}

void CXDisplayInput::Wheel(QWidget *widget, QPoint pos, int notches, Qt::KeyboardModifiers mods)
{
    if (!m_x) {
        QWheelEvent wheel(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
        return;
    }
    const QPoint global = widget->mapToGlobal(pos);
    m_x->fakeMotion(m_x->display, -1, global.x(), global.y(), 0);
    // Buttons 4 and 5 are the wheel's notches up and down.
    const unsigned button = notches > 0 ? 4 : 5;
    HoldModifiers(mods, true);
    for (int n = 0; n < std::abs(notches); ++n) {
        m_x->fakeButton(m_x->display, button, 1, 0);
        m_x->fakeButton(m_x->display, button, 0, 0);
    }
    HoldModifiers(mods, false);
    m_x->flush(m_x->display);
}

bool CXDisplayInput::ClickUntil(QWidget *widget, const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    Click(widget, QPoint(widget->width() / 2, widget->height() / 2));
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void CXDisplayInput::Sync()
{
    if (m_x)
        m_x->sync(m_x->display, 0);
}

bool CXDisplayInput::Activate(QWidget *window, int timeoutMs)
{
    window->raise();
    window->activateWindow();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (QApplication::activeWindow() == window && window->windowHandle() && window->windowHandle()->isActive())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

double CXDisplayInput::TimeToRepaint(const std::function<void()> &input, QWidget *widget, const Shown &shown,
                                     int timeoutMs)
{
    CPaintWatch watch(widget, shown);
    Clock::time_point end;
    bool done = false;
    m_app.SetUpdateDone([&](QObject *receiver) {
        if (done || !watch.IsTopLevelUpdate(receiver))
            return;
        Sync();
        end = Clock::now();
        done = true;
    });
    const auto start = Clock::now();
    input();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    while (!done && Clock::now() < deadline) {
        QApplication::processEvents();
        if (!done)
            std::this_thread::yield();
    }
    m_app.SetUpdateDone({});
    return done ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
}
