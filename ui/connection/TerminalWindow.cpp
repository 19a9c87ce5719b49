// CTerminalWindow: the target's terminal — semihosting console, SWO output and the mailbox channel.
#include "ui/connection/TerminalWindow.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/SemiHost.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Shows what the target prints over three channels, SWO, the mailbox and semihosting, and sends
// the typed line back. Each channel has a capture setting, kept in a system variable, and matching
// start, stop, update and restart steps that schedule jobs on the device or call the core support
// plugin. Resume, halt and step notices arm a timer whose timeouts schedule SWO and mailbox reads;
// the results come back as notices that append the text. An entered line goes to a waiting
// semihosting read if there is one, otherwise to the mailbox. The check marks are refreshed from
// the system variables by UpdateActions, so a variable has to be written before that call.
CTerminalWindow *g_terminal = nullptr;

// Device configuration parameter of the mailbox control block's address.
constexpr int kConfigMBXAddr = 15;
// Device capability flag of SWO.
constexpr int kTerminalSwoCapability = 1;
constexpr U32 kNoAddr = 0xFFFFFFFF;
constexpr U32 kAllPorts = 0xFFFFFFFF;
constexpr U32 kStimulusPort0 = 1;
// Connect modes of the connect notice (CM_ATTACH, CM_ATTACH_HALT).
constexpr int kConnectAttach = 1;
constexpr int kConnectAttachHalt = 2;
// Reset modes of the reset notice: halt, and break at a symbol.
constexpr int kResetHalt = 0;
constexpr int kResetBreakAtSymbol = 1;

// The leading line break puts the banner on a line of its own even when the target's last output
// did not end with one.
const char *const kResetBanner =
    "\n- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - - - - -\n";

// May be null, so callers test it or go through IsConnected and IsHalted, which report false when
// there is no device.
CDevice *Dev() { return DEVEVENT_GetDevice(); }
bool IsConnected() { return Dev() && Dev()->IsConnected(); }
bool IsHalted() { return Dev() && Dev()->IsHalted(); }
// Reads through the variable's pointer on each call, so a changed setting takes effect at the next
// use. The index is not range-checked.
int TerminalVar(int index) { return *SysVars[index].Value; }

// Text up to the first NUL, at most n bytes.
QString BoundedText(const char *p, U32 n)
{
    if (!p)
        return QString();
    // The buffer need not be terminated: the search stops after n bytes. For the five bytes 'a',
    // 'b', NUL, 'c', 'd' the result is "ab"; without a NUL all n bytes are taken.
    const void *nul = std::memchr(p, 0, n);
    return QString::fromLatin1(p, nul ? int(static_cast<const char *>(nul) - p) : int(n));
}

} // namespace

CTerminalWindow *CTerminalWindow::_GetSingleton(QWidget *pParent)
{
    // The parent counts on the first call only; later calls return the existing window whatever
    // parent they pass.
    if (!g_terminal)
        g_terminal = new CTerminalWindow(pParent);
    return g_terminal;
}

CTerminalWindow *CTerminalWindow::GetInstance()
{
    // Null until a terminal window has been constructed, and again after that one is destroyed.
    return g_terminal;
}

CTerminalWindow::CTerminalWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CWindow(pParent, QStringLiteral("TerminalWindow"), Flags)
{
    // A window constructed directly, not through _GetSingleton, registers itself here, so both
    // accessors find it.
    if (!g_terminal)
        g_terminal = this;
    // The order matters: ConnectSignals uses the actions, the editor, the input line and the timer
    // that InitUi creates, and UpdateActions then replaces the initial check marks with the values
    // of the system variables.
    InitUi();
    CTerminalWindow::ConnectSignals();
    SetFlag(WINDOW_FLAG_MODIFIABLE, true);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    UpdateActions();
}

CTerminalWindow::~CTerminalWindow()
{
    // The timer is created without a parent, so no parent object frees it.
    delete m_updateTimer;
    if (g_terminal == this)
        g_terminal = nullptr;
}

QAction *CTerminalWindow::MakeAction(const char *Name, const QString &Text, const QString &Tip, bool Checked)
{
    auto *action = new QAction(Text, this);
    action->setObjectName(QLatin1String(Name));
    action->setCheckable(true);
    action->setChecked(Checked);
    action->setToolTip(Tip);
    action->setStatusTip(Tip);
    // The shortcut works while the focus is in this window or one of its children, so it does not
    // fire while the user works in another window.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return action;
}

void CTerminalWindow::InitUi()
{
    resize(450, 212);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    actionTerminalEnableSWO = MakeAction("actionTerminalEnableSWO", tr("Capture S&WO"), tr("Capture Output via SWO"), true);
    actionTerminalEnableSemi = MakeAction("actionTerminalEnableSemi", tr("Capture &Semihosting IO"),
                                          tr("Handle Semihosting IO Requests"), true);
    actionTerminalEnableMBX = MakeAction("actionTerminalEnableMBX", tr("Capture &MBX"), tr("Capture Output via MBX"), false);
    actionTerminalClearOnReset = MakeAction("actionTerminalClearOnReset", tr("Clear On Reset"), tr("Clear On Reset"), false);
    actionTerminalZeroTermInput =
        MakeAction("actionTerminalZeroTermInput", tr("Zero-Terminate Input"), tr("Zero-Terminate Input"), false);
    actionTerminalEchoInput = MakeAction("actionTerminalEchoInput", tr("Echo Input"), tr("Echo Input"), false);

    centralwidget = new QWidget(this);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    auto *column = new QVBoxLayout(centralwidget);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    textEditor = new QPlainTextEdit(centralwidget);
    textEditor->setObjectName(QStringLiteral("textEditor"));
    textEditor->setFocusPolicy(Qt::StrongFocus);
    // With this policy the editor emits a signal on a right click instead of opening its own menu;
    // ConnectSignals forwards it to OnContextMenuRequested.
    textEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    textEditor->setFrameShape(QFrame::Box);
    // With undo on, the document would record each piece of appended output as an undoable edit,
    // on top of the text itself.
    textEditor->setUndoRedoEnabled(false);
    // Long lines wrap at the window's edge as in a terminal: none is cut at
    // the right and the newest stays in sight without scrolling sideways.
    textEditor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textEditor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    textEditor->setReadOnly(true);
    // Comes after setReadOnly, which picks interaction flags of its own; set earlier, these would
    // be overwritten.
    textEditor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A target that prints without end must not grow the window's memory without end.
    textEditor->document()->setMaximumBlockCount(MAX_LINES);
    column->addWidget(textEditor);

    frame = new QFrame(centralwidget);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto *row = new QHBoxLayout(frame);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(0);
    row->setContentsMargins(3, 0, 0, 0);
    label = new QLabel(frame);
    label->setObjectName(QStringLiteral("label"));
    label->setAutoFillBackground(true);
    label->setPixmap(GetPixmap(QStringLiteral("control-000-small.png")));
    lineEdit = new QLineEdit(frame);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setStyleSheet(QString());
    lineEdit->setFrame(false);
    row->addWidget(label);
    row->addWidget(lineEdit);
    column->addWidget(frame);
    setCentralWidget(centralwidget);

    GuiAction::Link(this);
    CWindow::SetWindowTitle(QString());
    setWindowFlags(Qt::WindowFlags());
    // Focusing the terminal (a click on its tab, a console read that waits)
    // lands in the input line: typing is what the user came for.
    setFocusProxy(lineEdit);
    QFont mono = GetFont(FONT_APP_MONO);
    SetFont(FONT_APP_MONO, mono);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Qt handles an action's shortcut only once the action has been added to a widget, so being
    // listed in the popup menu at run time would not be enough.
    addActions({GetStandardAction(ACTION_WIN_CLEAR), actionTerminalEnableSWO, actionTerminalEnableMBX,
                actionTerminalEnableSemi, actionTerminalClearOnReset, actionTerminalEchoInput,
                actionTerminalZeroTermInput});

    m_updateTimer = new QTimer;
    m_updateTimer->setInterval(POLL_INTERVAL_MS);
    // Single shot: the loop goes on only if OnUpdateTimerTimeout starts the timer again, which
    // makes each tick a fresh decision.
    m_updateTimer->setSingleShot(true);
}

void CTerminalWindow::ConnectSignals()
{
    // The base's constructor connected its own signals only.
    ConnectAction(actionTerminalEnableSWO, this, &CTerminalWindow::OnActionEnableSWOTriggered);
    ConnectAction(actionTerminalEnableMBX, this, &CTerminalWindow::OnActionEnableMBXTriggered);
    ConnectAction(actionTerminalEnableSemi, this, &CTerminalWindow::OnActionEnableSemihostingTriggered);
    ConnectAction(actionTerminalClearOnReset, this, &CTerminalWindow::OnActionClearOnResetTriggered);
    ConnectAction(actionTerminalEchoInput, this, &CTerminalWindow::OnActionEchoInputTriggered);
    ConnectAction(actionTerminalZeroTermInput, this, &CTerminalWindow::OnActionZeroTermInputTriggered);
    connect(m_updateTimer, &QTimer::timeout, this, &CTerminalWindow::OnUpdateTimerTimeout);
    // The key handler emits TextEntered and this same window consumes it, so other listeners can
    // follow the typed lines without touching the sending path.
    connect(this, &CTerminalWindow::TextEntered, this, &CTerminalWindow::OnTextEntered);
    // The position arrives in the editor's coordinates, while OnContextMenuRequested expects those
    // of this window.
    connect(textEditor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { OnContextMenuRequested(textEditor->mapTo(this, pos)); });
    // Only the input line's keys matter: no filter on the whole application.
    lineEdit->installEventFilter(this);
}

// --- Output -------------------------------------------------------------------

void CTerminalWindow::AddText(QString Text)
{
    // The filter is applied as text arrives, so switching the preference leaves the lines already
    // shown as they are.
    if (TerminalVar(PREF_TERMINAL_NO_CONTROL_CHARS))
        Text = Util::GetPrintableText(Text);
    // Writes through a cursor of its own, so text lands at the end wherever the user has clicked,
    // and the read-only setting, which restricts user input, does not get in the way.
    QTextCursor cursor(textEditor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(Text);
    // Each append scrolls to the newest line and back to the left edge, even if the user had
    // scrolled up to read older output.
    textEditor->verticalScrollBar()->setValue(textEditor->verticalScrollBar()->maximum());
    textEditor->horizontalScrollBar()->setValue(textEditor->horizontalScrollBar()->minimum());
}

void CTerminalWindow::AddText(const char *sText)
{
    // Bytes are taken as Latin-1, one character each; a null pointer adds nothing.
    AddText(QString::fromLatin1(sText ? sText : ""));
}

QString CTerminalWindow::GetText() const
{
    return textEditor->toPlainText();
}

void CTerminalWindow::Clear()
{
    // A half-typed input line is dropped together with the output, also when the clearing comes
    // from a reset or a connect. The input history stays.
    lineEdit->clear();
    textEditor->clear();
    CWindow::Clear();
}

void CTerminalWindow::ClearSelection()
{
    QTextCursor cursor = textEditor->textCursor();
    cursor.clearSelection();
    textEditor->setTextCursor(cursor);
}

bool CTerminalWindow::IsEmpty()
{
    return textEditor->document()->isEmpty();
}

QString CTerminalWindow::GetEmptyWindowText(DEBUG_STATES)
{
    // An empty text means no placeholder; the terminal is shown blank until something is printed.
    return QString();
}

void CTerminalWindow::SetContentVisible(bool)
{
    // A target may wait for input before it printed anything.
    CWindow::SetContentVisible(true);
}

void CTerminalWindow::SetFont(int FontID, QFont &Font)
{
    if (FontID == FONT_APP_MONO)
        textEditor->setFont(Font);
}

void CTerminalWindow::SetInputBoxFocus()
{
    lineEdit->setFocus();
}

void CTerminalWindow::SetSuppressControlCharacters(bool Suppress)
{
    // Goes through the edit-preference command instead of writing the variable, as the handlers of
    // the preference actions below do.
    PerformPreference("PREF_TERMINAL_NO_CONTROL_CHARS", Suppress ? QStringLiteral("1") : QStringLiteral("0"));
    UpdateActions();
}

void CTerminalWindow::PerformPreference(const char *Name, const QString &Value)
{
    (void)GuiAction::Perform(ACTION_EDIT_PREFERENCE, QLatin1String(Name), Value);   // its failure is the command's to report
}

void CTerminalWindow::SetPreference(int PrefID, int Value)
{
    // Reacts to a preference but does not store Value: UpdateActions reads the variable, which
    // therefore has to hold the new value by now.
    if (PrefID == PREF_TERMINAL_NO_CONTROL_CHARS) {
        AddText(Value ? ">> Disabled output of control characters\n" : ">> Enabled output of control characters\n");
        UpdateActions();
    } else if (PrefID == PREF_TERMINAL_CLEAR_ON_RESET) {
        // The reset and connect handlers test this action's check mark and not the variable, so
        // the mark has to be brought into line here.
        UpdateActions();
    }
}

// --- SWO ----------------------------------------------------------------------

void CTerminalWindow::StartSWO()
{
    // A closed window starts no capture; OnVisibilityChanged makes up for it through UpdateSWO
    // when the window is shown.
    if (IsOpen() && Dev())
        (void)Dev()->ScheduleStartSWOTrace(U32(TerminalVar(VAR_SWO_CPU_SPEED)), U32(TerminalVar(VAR_SWO_SPEED)));   // failures come as an event
}

void CTerminalWindow::StopSWO()
{
    // Unlike the start, the stop does not depend on the window being open, so a capture can be
    // ended while the terminal is closed.
    if (Dev() && Dev()->GetHWCapabilityFlag(kTerminalSwoCapability))
        (void)Dev()->ScheduleStopSWOTrace(kAllPorts);   // failed stops are not shown
}

void CTerminalWindow::PrepareSWO()
{
    if (!IsConnected())
        return;
    // A CPU speed of 0 means the clock is not known yet. With SWO as the trace source it is
    // measured first; with any other source the start below runs directly.
    if (TerminalVar(VAR_TRACE_SOURCE) == TRACE_SOURCE_SWO && TerminalVar(VAR_SWO_CPU_SPEED) == 0) {
        (void)Dev()->ScheduleMeasureCoreSpeed();
        // The start goes into the queue right behind the measurement, whose
        // clock it takes: a resume the user asks for before the measurement
        // comes back cannot run the target with the capture still off, which
        // would lose what the program prints first.
        if (m_captureSWO) {
            StartSWO();
            // Counts the measurements that already have a start behind them. Two calls in a row
            // make it 2, and each measurement result, good or failed, takes one off, so
            // OnDeviceMeasureCoreSpeedDone does not restart those captures.
            ++m_swoStartsBehindMeasure;
        }
    } else if (m_captureSWO)
        StartSWO();
    UpdateActions();
}

void CTerminalWindow::UpdateSWO()
{
    if (!IsConnected())
        return;
    // Both branches read the flag, not the check mark, so a caller that changes the capture has to
    // set m_captureSWO first.
    if (m_captureSWO)
        PrepareSWO();
    else
        StopSWO();
}

void CTerminalWindow::RestartSWO()
{
    if (!IsConnected())
        return;
    StopSWO();
    if (m_captureSWO)
        StartSWO();
}

void CTerminalWindow::SetCaptureSWO(bool Enabled)
{
    if (Enabled != m_captureSWO)
        AddText(Enabled ? ">> Output via SWO active\n" : ">> Output via SWO inactive\n");
    // Set after the comparison above, which prints a message only on a real change, and before
    // UpdateSWO, which decides from it between start and stop.
    m_captureSWO = Enabled;
    if (Enabled) {
        *SysVars[VAR_TRACE_SOURCE].Value = TRACE_SOURCE_SWO;
        // The trace source is a single variable: switching SWO on takes it over, while switching
        // SWO off below resets it only if it still says SWO, so another source chosen meanwhile
        // survives.
        if (Dev())
            (void)Dev()->ScheduleStopSimpleInstTrace();   // SWO and instruction trace exclude each other
    } else if (TerminalVar(VAR_TRACE_SOURCE) == TRACE_SOURCE_SWO) {
        *SysVars[VAR_TRACE_SOURCE].Value = TRACE_SOURCE_NONE;
    }
    UpdateSWO();
    UpdateActions();
}

// --- Mailbox ------------------------------------------------------------------

U32 CTerminalWindow::GetMBXControlBlockAddr()
{
    // kNoAddr stands for "no address", both without a program and when no symbol matches. StartMBX
    // passes it on, and OnDataFileOpened reads it as a program without a mailbox.
    if (!ElfApi::IsProgramLoaded())
        return kNoAddr;
    for (ELF_SYM_HANDLE sym : ElfApi::FindSymsByName(QStringLiteral("_Korvel_MBX"), true, false, false, true, false)) {
        // The address is 64 bits wide and signed, so the range is tested before narrowing; a
        // negative value or one above 0xFFFFFFFF would otherwise be cut down to a wrong 32-bit
        // address.
        const I64 addr = ElfApi::GetSymAddr(sym);
        if (addr >= 0 && addr <= I64(kNoAddr))
            return U32(addr);
    }
    return kNoAddr;
}

void CTerminalWindow::StartMBX()
{
    if (!Dev())
        return;
    // Without the symbol the probe searches for the block itself.
    (void)Dev()->ScheduleSetConfigParam(kConfigMBXAddr, int(GetMBXControlBlockAddr()));
    (void)Dev()->ScheduleStartMBX();
}

void CTerminalWindow::StopMBX()
{
    if (Dev())
        (void)Dev()->ScheduleStopMBX();
}

void CTerminalWindow::UpdateMBX()
{
    if (!IsConnected())
        return;
    if (m_captureMBX)
        StartMBX();
    else
        StopMBX();
}

void CTerminalWindow::RestartMBX()
{
    if (!IsConnected())
        return;
    // Stopping first makes the following start look up the symbol again, so a control block that
    // moved in a newly loaded program is found.
    StopMBX();
    if (m_captureMBX)
        StartMBX();
}

void CTerminalWindow::SetCaptureMBX(bool Enabled)
{
    if (Enabled != m_captureMBX)
        AddText(Enabled ? ">> MBX active\n" : ">> MBX inactive\n");
    // The flag, the variable and the device's own setting are changed together, before UpdateMBX
    // acts on the flag and UpdateActions on the variable.
    m_captureMBX = Enabled;
    *SysVars[VAR_MBX_ENABLED].Value = Enabled ? 1 : 0;
    if (Dev())
        Dev()->SetMBXEnabled(Enabled);
    UpdateMBX();
    UpdateActions();
}

QByteArray CTerminalWindow::GetMBXInputBytes(const QString &Text, int EolFormat, bool ZeroTerminate)
{
    // Builds the bytes in the order text, line end, NUL. "go" with the Windows format and zero
    // termination gives five bytes: 'g', 'o', CR, LF, NUL. With any format not listed, no line end
    // is added, so empty text can give an empty result. Characters outside Latin-1 do not survive
    // the conversion.
    QByteArray bytes = Text.toLatin1();
    switch (EolFormat) {
    case EOL_FORMAT_WIN: bytes += "\r\n"; break;
    case EOL_FORMAT_UNIX: bytes += '\n'; break;
    case EOL_FORMAT_MAC: bytes += '\r'; break;
    default: break;
    }
    if (ZeroTerminate)
        bytes += '\0';
    return bytes;
}

void CTerminalWindow::SendMBX(QString Text)
{
    if (!Dev())
        return;
    const QByteArray bytes =
        GetMBXInputBytes(Text, TerminalVar(PREF_TERMINAL_EOL_FORMAT), TerminalVar(PREF_TERMINAL_ZERO_TERM_INPUT) != 0);
    // An empty write is refused by the job layer and shows nothing.
    (void)Dev()->ScheduleWriteMBX(U32(bytes.size()), bytes.constData());
}

// --- Semihosting --------------------------------------------------------------

bool CTerminalWindow::IsSemihostingEnabled() const
{
    return actionTerminalEnableSemi->isEnabled() && actionTerminalEnableSemi->isChecked();
}

void CTerminalWindow::StartSemihosting()
{
    if (!IsConnected())
        return;
    const auto init = Core::PluginApi().pfInitSemihosting;
    const QByteArray config = m_semihostingConfig.toLatin1();
    // A plugin without the function is treated like one that returns an error; 0 is the success
    // value.
    if (!init || init(config.constData()) != 0) {
        AddText(">> Failed to initialize hardware for semihosting IO: MCU core support plugin function "
                "'InitSemihosting' returned error code.\n");
        // This calls back into UpdateSemihosting, but the variable is already 0 by then, so that
        // call takes the stop branch and the recursion ends after one round.
        SetCaptureSemihosting(false);
    }
}

void CTerminalWindow::StopSemihosting()
{
    if (!IsConnected())
        return;
    // The function is optional here: a plugin that lacks it has nothing to undo, and no message is
    // printed.
    if (const auto deinit = Core::PluginApi().pfDeinitSemihosting)
        deinit();
}

void CTerminalWindow::UpdateSemihosting()
{
    if (!IsConnected())
        return;
    // Decides from the variable, which SetCaptureSemihosting has just written, because the check
    // mark is not refreshed until the UpdateActions call after it.
    if (actionTerminalEnableSemi->isEnabled() && TerminalVar(VAR_SEMIHOSTING_ENABLED))
        StartSemihosting();
    else
        StopSemihosting();
}

void CTerminalWindow::RestartSemihosting()
{
    if (!IsConnected())
        return;
    StopSemihosting();
    // Here the check mark decides, so it has to match the variable, which UpdateActions sees to.
    if (IsSemihostingEnabled())
        StartSemihosting();
}

void CTerminalWindow::ConfigSemihosting(QString ConfigStr)
{
    // Stored even when not connected; StartSemihosting hands it to the plugin at the next start.
    m_semihostingConfig = ConfigStr;
    RestartSemihosting();
}

void CTerminalWindow::SetCaptureSemihosting(bool Enabled)
{
    if (Dev())
        Dev()->SemiHost().SetEnabled(Enabled);
    // Printed on every call, unlike the other channels: the user sees each switch.
    AddText(Enabled ? ">> Semihosting IO active\n" : ">> Semihosting IO inactive\n");
    *SysVars[VAR_SEMIHOSTING_ENABLED].Value = Enabled ? 1 : 0;
    UpdateSemihosting();
    UpdateActions();
}

// --- Polling ------------------------------------------------------------------

bool CTerminalWindow::IsPolling() const
{
    return m_updateTimer->isActive();
}

void CTerminalWindow::StartPolling(bool Restart)
{
    // Pretends that a byte has come, so the first timeout on a halted target takes the data
    // branch: it clears the idle count and reads once more to collect the rest of the output.
    m_swoBytes = 1;
    // Without Restart a timer already running keeps its due time. Otherwise steps that follow each
    // other faster than the interval would push the read back again and again.
    if (Restart || !m_updateTimer->isActive())
        m_updateTimer->start();
}

/* The poll loop:
 *   running                        -> poll again
 *   halted, data in the last read  -> poll again, idle count 0
 *   halted, nothing read           -> idle count + 1; poll again below IDLE_TICKS, else stop
 * Every resume, halt and step starts it, so each run and stop is read at least once. */
void CTerminalWindow::OnUpdateTimerTimeout()
{
    // Also true without a device, so in that case the loop relies on OnDeviceDisconnectDone to
    // stop the timer.
    if (!IsHalted()) {
        m_updateTimer->start();
    } else if (m_swoBytes > 0 || m_mbxBytes > 0) {
        m_idleTicks = 0;
        m_updateTimer->start();
    } else if (++m_idleTicks < IDLE_TICKS) {
        // If IDLE_TICKS were 3, the first two empty ticks would count 1 and 2 and read again, and
        // the third would end the loop.
        m_updateTimer->start();
    } else {
        m_idleTicks = 0;
        m_updateTimer->stop();
    }
    // A single-shot timer is no longer active when its timeout arrives, so an active one here
    // means that a branch above started it again.
    if (m_updateTimer->isActive())
        ReadChannels();
}

void CTerminalWindow::ReadChannels()
{
    // The reads are only scheduled here; their notices fill in the counts later. Until then the
    // counts are 0, so a read that brings nothing, or is not back by the next tick, counts as idle
    // on a halted target.
    m_swoBytes = 0;
    m_mbxBytes = 0;
    if (!IsOpen() || !Dev())
        return;
    if (actionTerminalEnableSWO->isChecked() && Dev()->GetHWCapabilityFlag(kTerminalSwoCapability))
        (void)Dev()->ScheduleReadSWOTrace();
    if (actionTerminalEnableMBX->isChecked())
        (void)Dev()->ScheduleReadMBX();
}

bool CTerminalWindow::DropsDataAtReset() const
{
    // A target halted at the PC where the reset left it is taken as not having run since, so its
    // data would refill the window just cleared. IsHalted also has to come before GetPC: it is
    // false without a device, which keeps the pointer from being used.
    return actionTerminalClearOnReset->isChecked() && IsHalted() && U32(Dev()->GetPC()) == m_resetPC;
}

void CTerminalWindow::OnDeviceReadSWOTraceDone(U32, U32 BufferSize, U32 BytesRead, const U8 *pData)
{
    if (DropsDataAtReset())
        return;
    // The smaller count bounds the access to the buffer, whichever of the two sizes is larger.
    const U32 n = std::min(BufferSize, BytesRead);
    // The count matters while halted, where it decides whether to poll again; a running target is
    // polled anyway.
    if (IsHalted())
        m_swoBytes = int(n);
    if (n > 0 && pData)
        AddText(QString::fromLatin1(reinterpret_cast<const char *>(pData), int(n)));
}

void CTerminalWindow::OnDeviceReadMBXDone(U32, U32 BufferSize, U32 BytesRead, const char *pData)
{
    const U32 n = std::min(BufferSize, BytesRead);
    // Stored before the drop test, so mailbox data that is thrown away still keeps the loop going
    // until the buffer has been drained.
    if (IsHalted())
        m_mbxBytes = int(n);
    if (DropsDataAtReset())
        return;
    // The text ends at the first NUL, as a C string would.
    if (n > 0)
        AddText(BoundedText(pData, n));
}

void CTerminalWindow::OnDeviceWriteMBXDone(U32, U32 Length, const char *pData)
{
    // The echo comes from the bytes reported as written, not from the input line, so it appears
    // once the write is done. BoundedText stops at the NUL that zero termination may have added.
    if (TerminalVar(PREF_TERMINAL_ECHO_INPUT) && Length != 0)
        AddText(BoundedText(pData, Length));
}

void CTerminalWindow::OnDeviceWriteMBXFailed(U32, U32 Length, U32 Written, const char *pData)
{
    if (TerminalVar(PREF_TERMINAL_ECHO_INPUT) && Written != 0)
        AddText(BoundedText(pData, std::min(Written, Length)) + QLatin1Char('\n'));
    // The guard keeps the unsigned difference from wrapping around. With Length 10 and Written 4,
    // four bytes are echoed and 6 are reported missing; the message quotes the whole text, not
    // just the missing part.
    const U32 missing = Length > Written ? Length - Written : 0;
    AddText(QStringLiteral(">> %1 trailing bytes of %2 could not be written to target's MBX buffer.\n")
                .arg(missing)
                .arg(Util::QuoteText(BoundedText(pData, Length).simplified())));
}

// --- Input line ---------------------------------------------------------------

bool CTerminalWindow::eventFilter(QObject *pObject, QEvent *pEvent)
{
    // The key is handled before the input line sees it, and is then passed to the base's filter,
    // so ordinary typing still reaches the line.
    if (pObject == lineEdit && pEvent->type() == QEvent::KeyPress)
        OnInputFieldKeyPressed(static_cast<QKeyEvent *>(pEvent));
    return CWindow::eventFilter(pObject, pEvent);
}

void CTerminalWindow::RememberInput(const QString &Text)
{
    // Empty lines and a repeat of the newest entry are not stored, but an older text entered again
    // is: A, B, A stays three entries.
    if (Text.isEmpty() || (!m_history.isEmpty() && m_history.last() == Text))
        return;
    m_history.append(Text);
    while (m_history.size() > MAX_HISTORY)
        m_history.removeFirst();
    // One past the newest entry, so the first Up shows the line just entered.
    m_historyPos = int(m_history.size());
}

void CTerminalWindow::OnInputFieldKeyPressed(QKeyEvent *pEvent)
{
    const int n = int(m_history.size());
    switch (pEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QString text = lineEdit->text();
        RememberInput(text);
        // The slot runs within this call and works on a copy of the text, so the line can be
        // cleared right after.
        emit TextEntered(text);
        lineEdit->clear();
        break;
    }
    case Qt::Key_Up:
        if (n > 0) {
            // Wraps from the oldest entry to the newest. With three entries and position 3, Up
            // gives 2, 1, 0 and then 2 again. The upper bound keeps the index inside the list.
            m_historyPos = m_historyPos - 1 < 0 ? n - 1 : std::min(m_historyPos - 1, n - 1);
            lineEdit->setText(m_history.at(m_historyPos));
        }
        break;
    case Qt::Key_Down:
        if (n > 0) {
            // Wraps the other way: from position 3 of three entries, Down goes to 0, the oldest
            // one.
            m_historyPos = m_historyPos + 1 >= n ? 0 : m_historyPos + 1;
            lineEdit->setText(m_history.at(m_historyPos));
        }
        break;
    default:
        break;
    }
}

void CTerminalWindow::OnTextEntered(QString Text)
{
    CDevice *dev = Dev();
    if (!dev)
        return;
    // A console read that is waiting takes precedence; as long as one is pending, nothing typed
    // goes to the mailbox.
    if (dev->SemiHost().InputCount() >= 1) {
        // The console read takes the line as typed: no line end, no NUL.
        // An empty line is refused by the job layer and the read keeps waiting.
        const QByteArray bytes = Text.toLatin1();
        (void)dev->ScheduleSetSHInputText(bytes.constData());
    } else {
        SendMBX(Text);
    }
}

// --- Session ------------------------------------------------------------------

void CTerminalWindow::OnDeviceConnectDone(int Mode)
{
    if (TerminalVar(VAR_SEMIHOSTING_ENABLED))
        StartSemihosting();
    else
        StopSemihosting();
    // After a plain attach the target may be running, so the resume handler is called to start the
    // polling. After an attach with halt the mailbox is updated but no polling is started here.
    if (Mode == kConnectAttach) {
        UpdateMBX();
        OnDeviceResumeDone(Mode);
    } else if (Mode == kConnectAttachHalt) {
        UpdateMBX();
    }
    if (actionTerminalClearOnReset->isChecked())
        Clear();
}

void CTerminalWindow::OnDeviceDisconnectDone()
{
    // Stopped first, so no further timeout schedules reads while the channels are being shut down.
    m_updateTimer->stop();
    if (IsConnected())
        StopSemihosting();
    StopMBX();
    StopSWO();
    UpdateActions();
}

void CTerminalWindow::OnDeviceResumeDone(int)
{
    // A resume starts the interval afresh, while a halt or a step leaves a running timer alone.
    StartPolling(true);
}

void CTerminalWindow::OnDeviceHaltDone(U32, int)
{
    StartPolling(false);
}

void CTerminalWindow::OnDeviceStepped(U32 NewPC)
{
    StartPolling(false);
    CWindow::OnDeviceStepped(NewPC);
}

void CTerminalWindow::PrintResetBanner()
{
    if (actionTerminalClearOnReset->isChecked())
        Clear();
    else
        AddText(kResetBanner);
}

void CTerminalWindow::OnDeviceResetDone(U32 NewPC, int ResetMode)
{
    // Remembered before anything else, since DropsDataAtReset compares the PC with it when the
    // next data arrives.
    m_resetPC = NewPC;
    // For a reset that breaks at a symbol, OnDeviceRunToSymbolDone prepares SWO and prints the
    // banner; doing it here too would do both twice.
    if (ResetMode != kResetBreakAtSymbol)
        PrepareSWO();
    if (actionTerminalClearOnReset->isChecked())
        Clear();
    else if (ResetMode == kResetHalt)
        AddText(kResetBanner);
}

void CTerminalWindow::OnDeviceRunToSymbolDone(U32 NewPC)
{
    // Replaces the PC stored at the reset: the target now stands at the symbol, and data read
    // there is still to be dropped when clearing on reset.
    m_resetPC = NewPC;
    PrepareSWO();
    PrintResetBanner();
}

void CTerminalWindow::OnDeviceMeasureCoreSpeedDone(U32)
{
    // A start queued behind the measurement has the clock already; a restart
    // now would drop what the capture holds.
    if (m_swoStartsBehindMeasure > 0) {
        --m_swoStartsBehindMeasure;
        return;
    }
    // Reached when no start was queued behind the measurement: a running capture has to be
    // restarted to use the new clock.
    RestartSWO();
}

void CTerminalWindow::OnDeviceMeasureCoreSpeedFailed()
{
    // The failed measurement uses up its entry as well; otherwise the next successful one would be
    // mistaken for it and skip the restart.
    if (m_swoStartsBehindMeasure > 0)
        --m_swoStartsBehindMeasure;
    qCritical().noquote() << (Dev() ? Dev()->GetErrorMsg(DEVICE_ERR_SWO) : QString());
}

void CTerminalWindow::OnDeviceStartSWOTraceFailed(U32, U32, U32)
{
    AddText(QStringLiteral(">> failed to activate SWO data capture: ") + Dev()->GetErrorMsg(DEVICE_ERR_SWO)
            + QLatin1Char('\n'));
    if (m_captureSWO)
        AddText(">> Output via SWO inactive\n");
    // Cleared before UpdateSWO, which therefore stops the trace; with the flag still set it would
    // schedule the start that has just failed, over and over.
    m_captureSWO = false;
    if (TerminalVar(VAR_TRACE_SOURCE) == TRACE_SOURCE_SWO)
        *SysVars[VAR_TRACE_SOURCE].Value = TRACE_SOURCE_NONE;
    UpdateSWO();
    UpdateActions();
}

void CTerminalWindow::OnDeviceStartMBXFailed()
{
    AddText("Failed to activate MBX. Please verify that the target application uses Korvel's MBX library.");
    if (m_captureMBX)
        AddText(">> MBX inactive\n");
    // As with SWO, the flag goes first so that UpdateMBX schedules a stop and not another start.
    m_captureMBX = false;
    *SysVars[VAR_MBX_ENABLED].Value = 0;
    if (Dev())
        Dev()->SetMBXEnabled(false);
    UpdateMBX();
    UpdateActions();
}

void CTerminalWindow::OnDataFileOpened(QString FilePath)
{
    if (FilePath.isEmpty())
        return;
    // A project that set MBX itself keeps its choice; otherwise capture follows the program.
    const bool hasBlock = GetMBXControlBlockAddr() != kNoAddr;
    if (!SysVar::IsChanged(SysVar::Get(VAR_MBX_ENABLED)) && hasBlock != (TerminalVar(VAR_MBX_ENABLED) != 0))
        SetCaptureMBX(hasBlock);
}

void CTerminalWindow::OnDataFileAboutToDownload(QString)
{
    // The channels are stopped for the time of the download; OnDataFileDownloaded restarts those
    // that are still enabled.
    StopMBX();
    if (IsConnected())
        StopSemihosting();
    StopSWO();
}

void CTerminalWindow::OnDataFileDownloaded(QString)
{
    RestartMBX();
    RestartSemihosting();
    RestartSWO();
}

void CTerminalWindow::OnVisibilityChanged(bool Visible)
{
    // Hiding the window stops no capture. Showing it applies the settings again, because StartSWO
    // and ReadChannels do nothing while the window is not open.
    if (!Visible)
        return;
    UpdateSWO();
    UpdateMBX();
    UpdateSemihosting();
    ReadChannels();
}

void CTerminalWindow::OnFocusChanged(bool HasFocus)
{
    ClearSelection();
    CWindow::OnFocusChanged(HasFocus);
}

// --- Actions ------------------------------------------------------------------

void CTerminalWindow::OnActionEnableSWOTriggered()
{
    // Qt has already toggled the mark when the handler runs, so it holds the state the user wants.
    SetCaptureSWO(actionTerminalEnableSWO->isChecked());
}

void CTerminalWindow::OnActionEnableMBXTriggered()
{
    (void)GuiAction::Perform(ACTION_PROJECT_SET_MBX,
                             actionTerminalEnableMBX->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // Sets the mark back to the variable's value, so a command that did not change the setting
    // leaves no wrong check mark behind.
    UpdateActions();
}

void CTerminalWindow::OnActionEnableSemihostingTriggered()
{
    (void)GuiAction::Perform(ACTION_PROJECT_SET_SEMIHOSTING, actionTerminalEnableSemi->isChecked());
    UpdateActions();
}

void CTerminalWindow::OnActionClearOnResetTriggered()
{
    PerformPreference("PREF_TERMINAL_CLEAR_ON_RESET", actionTerminalClearOnReset->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void CTerminalWindow::OnActionEchoInputTriggered()
{
    PerformPreference("PREF_TERMINAL_ECHO_INPUT", actionTerminalEchoInput->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void CTerminalWindow::OnActionZeroTermInputTriggered()
{
    PerformPreference("PREF_TERMINAL_ZERO_TERM_INPUT", actionTerminalZeroTermInput->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void CTerminalWindow::OnEndOfLineMenuActionTriggered(QAction *pAction)
{
    if (!pAction)
        return;
    // Indexed by the position of the menu entry, so the order has to match the selection labels
    // from which AddEndOfLineMenu builds the entries.
    static const char *const kNames[] = {"EOL_FORMAT_WIN", "EOL_FORMAT_UNIX", "EOL_FORMAT_MAC", "EOL_FORMAT_NONE"};
    const int index = pAction->data().toInt();
    // An index outside the table sends an empty value instead of reading past its end.
    PerformPreference("PREF_TERMINAL_EOL_FORMAT", index >= 0 && index < 4 ? QLatin1String(kNames[index]) : QString());
}

void CTerminalWindow::UpdateActions()
{
    CWindow::UpdateActions();
    // The base's constructor calls this before the form exists.
    if (!actionTerminalEnableSWO)
        return;
    actionTerminalEnableSWO->setChecked(TerminalVar(VAR_TRACE_SOURCE) == TRACE_SOURCE_SWO);
    actionTerminalEnableMBX->setChecked(TerminalVar(VAR_MBX_ENABLED) != 0);
    actionTerminalEnableSemi->setChecked(TerminalVar(VAR_SEMIHOSTING_ENABLED) != 0);
    actionTerminalClearOnReset->setChecked(TerminalVar(PREF_TERMINAL_CLEAR_ON_RESET) != 0);
    actionTerminalZeroTermInput->setChecked(TerminalVar(PREF_TERMINAL_ZERO_TERM_INPUT) != 0);
    actionTerminalEchoInput->setChecked(TerminalVar(PREF_TERMINAL_ECHO_INPUT) != 0);
    for (int id : {ACTION_TERMINAL_ENABLE_SWO, ACTION_TERMINAL_ENABLE_MBX, ACTION_TERMINAL_ENABLE_SEMI,
                   ACTION_TERMINAL_CLEAR_ON_RESET, ACTION_TERMINAL_ZERO_TERM_INPUT, ACTION_TERMINAL_ECHO_INPUT}) {
        // An action that does not exist for an id is skipped, so the others are still enabled and
        // shown.
        if (!GuiAction::GetAction(id))
            continue;
        GuiAction::SetEnabled(id, true, true);
        GuiAction::SetVisible(id, true);
    }
}

// --- Context menu -------------------------------------------------------------

void CTerminalWindow::AddEndOfLineMenu(QMenu *pMenu)
{
    QMenu *sub = pMenu->addMenu(tr("End Of Line Input"));
    const QStringList labels = SysVar::GetSelectionLabels(SysVar::Get(PREF_TERMINAL_EOL_FORMAT));
    const int current = TerminalVar(PREF_TERMINAL_EOL_FORMAT);
    for (int i = 0; i < labels.size(); ++i) {
        QAction *entry = sub->addAction(labels.at(i));
        entry->setCheckable(true);
        // The index is both what the handler looks up and what is compared with the current value,
        // so the labels have to be in the order of the EOL_FORMAT values.
        entry->setData(i);
        entry->setChecked(i == current);
    }
    connect(sub, &QMenu::triggered, this, &CTerminalWindow::OnEndOfLineMenuActionTriggered);
}

void CTerminalWindow::OnContextMenuRequested(QPoint Pos)
{
    // A click on the scroll bar or the input line lies outside the viewport and gets no terminal
    // menu.
    const QPoint inView = textEditor->viewport()->mapFrom(this, Pos);
    if (!textEditor->viewport()->rect().contains(inView))
        return;
    // Refreshes the check marks just before the menu shows them, in case a variable was changed
    // elsewhere.
    UpdateActions();
    const QPoint screenPos = QCursor::pos();
    CPopupMenu menu(screenPos);
    // Owns the editor's standard actions and has to outlive Exec; freed earlier, it would take
    // those actions away while the menu is open.
    std::unique_ptr<QMenu> standard(textEditor->createStandardContextMenu(inView));
    CPopupMenu::AddActions(&menu, standard->actions());
    menu.addAction(GetStandardAction(ACTION_WIN_CLEAR));
    menu.addAction(actionTerminalClearOnReset);
    AddMenuSeparator(&menu);
    menu.addAction(actionTerminalEnableMBX);
    menu.addAction(actionTerminalEnableSWO);
    menu.addAction(actionTerminalEnableSemi);
    AddMenuSeparator(&menu);
    menu.addAction(actionTerminalZeroTermInput);
    menu.addAction(actionTerminalEchoInput);
    AddEndOfLineMenu(&menu);
    (void)CPopupMenu::Exec(&menu, screenPos);   // the chosen action has already run
}
