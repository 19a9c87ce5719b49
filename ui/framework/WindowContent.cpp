// CWindow: the empty-window frame that follows the content, and the default reactions to device events.
#include "ui/framework/Window.h"

#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/WindowForm.h"

#include "core/Core.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QtDebug>

namespace {

// The device whose notices reach the windows; the engine registers it.
// Its flags are atomics the GUI thread reads without a lock.
const CDevice *EventDevice()
{
    return DEVEVENT_GetDevice();
}

// The PC that stands for "no PC" is never aligned, so it matches only itself.
constexpr U32 kNoPC = 0xFFFFFFFF;

U32 AlignPC(U32 pc)
{
    if (pc == kNoPC)
        return pc;
    const U32 align = Core::InstAlign();
    return align > 1 ? pc - pc % align : pc;
}

U32 CurrentPC()
{
    const CDevice *device = EventDevice();
    return device ? U32(device->GetPC()) : kNoPC;
}

} // namespace

DEBUG_STATES CWindow::GetDebugState()
{
    const CDevice *device = EventDevice();
    if (!device || !device->IsConnected())
        return DEBUG_STATE_DISCONNECTED;
    return device->IsHalted() ? DEBUG_STATE_HALTED : DEBUG_STATE_RUNNING;
}

bool CWindow::IsCurrentPC(U32 PC)
{
    return AlignPC(PC) == AlignPC(CurrentPC());
}

bool CWindow::IsUpdatePermitted()
{
    switch (m_updateMode) {
    case WIN_UPDATE_IF_VISIBLE:
        return IsVisible();
    case WIN_UPDATE_IF_OPEN:
        return IsOpen();
    default:
        return true;
    }
}

// --- The empty-window frame -------------------------------------------------

void CWindow::UpdateEmptyWindow()
{
    const DEBUG_STATES state = GetDebugState();
    const QString text = GetEmptyWindowText(state);
    const QString buttonText = GetEmptyWindowButtonText(state);
    const bool show = !text.isEmpty() || !buttonText.isEmpty();
    ui->buttonFrame->setVisible(show);
    if (!show)
        return;
    if (ui->buttonFrame->geometry() != rect())
        ui->buttonFrame->setGeometry(rect());
    ui->buttonFrameInner->setVisible(!buttonText.isEmpty());
    ui->frameLabel->setVisible(!text.isEmpty());
    ui->buttonEmptyWindow->setText(QLatin1Char(' ') + buttonText + QLatin1Char(' '));
    ui->labelEmptyWindow->setText(text);
}

QRect CWindow::GetEmptyWindowTextRect(QString Text)
{
    const QFontMetrics metrics(GetFont(FONT_APP));
    return QRect(0, 0, metrics.horizontalAdvance(Text) + 40, metrics.height() + 20);
}

QRect CWindow::GetEmptyWindowButtonRect(QString IconName)
{
    const QFontMetrics metrics(GetFont(FONT_APP));
    const QPixmap &pixmap = GetPixmap(IconName);
    return QRect(0, 0, metrics.horizontalAdvance(QStringLiteral("  ")) + pixmap.width() + 8, pixmap.height() + 8);
}

void CWindow::SetContentVisible(bool Visible)
{
    if (QWidget *content = centralWidget())
        content->setVisible(Visible);
}

void CWindow::paintEvent(QPaintEvent *)
{
    // The main window and other windows outside a dock frame never show the frame.
    if (!GetDock())
        return;
    if (IsEmpty()) {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        UpdateEmptyWindow();
    } else {
        ui->buttonFrame->hide();
    }
}

void CWindow::OnContentChanged()
{
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (centralWidget()) {
        if (IsEmpty()) {
            const bool hadFocus = HasFocus();
            SetContentVisible(false);
            // The hidden content cannot keep the focus for the window.
            if (hadFocus) {
                if (focusProxy())
                    m_hiddenFocusProxy = focusProxy();
                setFocusProxy(nullptr);
                setFocus();
            }
        } else {
            SetContentVisible(true);
            // Without its proxy the window keeps the focus itself, and every
            // later focus move to the content repaints all of it.
            if (!focusProxy() && m_hiddenFocusProxy)
                setFocusProxy(m_hiddenFocusProxy);
            m_hiddenFocusProxy.clear();
            QWidget *proxy = focusProxy();
            if (QApplication::focusWidget() == this && proxy && !proxy->hasFocus())
                proxy->setFocus();
        }
    }
    UpdateActions();
    // The frame follows at the next paint.
    update();
}

void CWindow::mousePressEvent(QMouseEvent *event)
{
    // Without visible content the press selects the dock, so the window's
    // shortcuts and focus highlight still follow the click.
    const QWidget *content = centralWidget();
    const bool contentHidden = content ? content->isHidden() : IsEmpty();
    if (contentHidden) {
        if (QWidget *parent = parentWidget())
            parent->setFocus(Qt::MouseFocusReason);
    }
    event->ignore();
}

// --- Device events ----------------------------------------------------------

void CWindow::OnDeviceConnectDone(int)
{
    Repaint();
    UpdateActions();
}

void CWindow::OnDeviceDisconnectDone()
{
    if (TestFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT))
        Clear();
    SetWindowTitle(GetName());
    Repaint();
    UpdateActions();
}

void CWindow::OnDeviceResumeDone(int)
{
    if (IsEmpty())
        Repaint();
    UpdateActions();
}

void CWindow::OnDeviceHaltDone(U32 NewPC, int)
{
    // A later halt or step already moved the PC: its own notice follows,
    // and updating for this one would show a stale place.
    if (!IsCurrentPC(NewPC)) {
        qDebug().noquote() << QStringLiteral("Not updating window as PC is superseeded");
        return;
    }
    if (!IsUpdatePermitted())
        return;
    Update(NewPC);
    if (IsEmpty())
        Repaint();
    UpdateActions();
}

void CWindow::OnDeviceResetDone(U32 NewPC, int)
{
    OnDeviceHaltDone(NewPC, HALT_REASON_NONE);
}

void CWindow::OnDeviceStepped(U32 NewPC)
{
    if (!IsCurrentPC(NewPC) || !IsUpdatePermitted())
        return;
    Update(NewPC);
    if (IsEmpty())
        Repaint();
}

void CWindow::OnDeviceSetBPDone(U32 Addr) { OnDeviceSetBPsDone(1, &Addr); }
void CWindow::OnDeviceSetBPFailed(U32 Addr) { OnDeviceSetBPsFailed(1, &Addr); }
void CWindow::OnDeviceClearBPDone(U32 Addr) { OnDeviceClearBPsDone(1, &Addr); }
void CWindow::OnDeviceClearBPFailed(U32 Addr) { OnDeviceClearBPsFailed(1, &Addr); }

void CWindow::OnVisibilityChanged(bool Visible)
{
    if (Visible) {
        // A window that was hidden catches up with the current PC, whatever
        // its update mode.
        Update(CurrentPC());
    } else if (TestFlag(WINDOW_FLAG_CLEAR_ON_HIDE)) {
        Clear();
    }
}
