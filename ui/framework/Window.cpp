// CWindow: construction, the small state, the standard connections and the defaults of the virtual interface.
#include "ui/framework/Window.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/WindowForm.h"

#include "core/CallStack.h"
#include "script/GuiAction.h"

#include <QActionGroup>
#include <QApplication>
#include <QFrame>
#include <QGestureEvent>
#include <QPushButton>

// Builds the common part of every debugger window and supplies defaults for its virtual interface.
// Most setters store a value and emit a signal; ConnectSignals joins those signals to the window's
// own virtual handlers, so a derived window reacts by overriding a handler while outside listeners
// hear the same signal. Construction has a fixed order: Init creates the form and its actions,
// ConnectSignals uses them, and UpdateActions comes last. Virtual calls made during construction
// reach this class's versions, not a derived window's.
CWindow::CWindow(QWidget *pParent, const QString &Name, Qt::WindowFlags Flags)
    : QMainWindow(pParent, Flags)
{
    // The listener base registered the window with the device engine.
    m_dock = qobject_cast<CDockWindow *>(pParent);
    setObjectName(Name);
    // A plain child widget, whatever the caller passed.
    setWindowFlags(Qt::Widget);
    Init();
    ConnectSignals();
    UpdateActions();
}

CWindow::~CWindow()
{
    // The base classes' destructors still move the focus (a top-level window
    // closes): a typed connection would call this window's handler on what
    // is left of it.
    disconnect(qApp, nullptr, this, nullptr);
    delete ui;
}

void CWindow::Init()
{
    ui = new CWindowForm;
    ui->SetupUi(this);
    // Shortcuts and tips come from the command table's records 334 to 340.
    GuiAction::Link(this);
    setFocusPolicy(Qt::StrongFocus);
    m_displayFormatGroup = new QActionGroup(this);
    // Exclusive, so checking one format unchecks the one before.
    m_displayFormatGroup->setExclusive(true);
    for (QAction *action : {ui->actionWinSetDisplayFormatAuto, ui->actionWinSetDisplayFormatBinary,
                            ui->actionWinSetDisplayFormatChar, ui->actionWinSetDisplayFormatDec,
                            ui->actionWinSetDisplayFormatHex})
        m_displayFormatGroup->addAction(action);
    ui->buttonFrame->hide();
}

void CWindow::ConnectSignals()
{
    // The call stack is created on first use.
    CCallStack *callStack = CCallStack::_GetSingleton();
    connect(callStack, &CCallStack::EvalFrameDone, this, &CWindow::OnCallFrameEvaluated);
    // A failed evaluation takes the same path as a finished one, so a window that overrides the
    // handler hears of the frame either way.
    connect(callStack, &CCallStack::EvalFrameFailed, this, &CWindow::OnCallFrameEvaluated);
    connect(callStack, &CCallStack::UnwindComplete, this, &CWindow::OnCallStackUnwinded);
    ConnectAction(ui->actionWinAdd, this, &CWindow::OnActionAddTriggered);
    ConnectAction(ui->actionWinClear, this, &CWindow::OnActionClearTriggered);
    // All five formats share one handler that gets no argument, so it has to find out for itself
    // which action was triggered.
    for (QAction *action : {ui->actionWinSetDisplayFormatAuto, ui->actionWinSetDisplayFormatBinary,
                            ui->actionWinSetDisplayFormatChar, ui->actionWinSetDisplayFormatDec,
                            ui->actionWinSetDisplayFormatHex})
        ConnectAction(action, this, &CWindow::OnActionSetDispFormTriggered);
    connect(ui->buttonEmptyWindow, &QAbstractButton::clicked, this, &CWindow::OnEmptyWindowButtonClicked);
    // A pointer to a virtual member calls the override of the finished object, so derived handlers
    // run although the connection is made here. Qt calls slots in connection order: these handlers
    // come before those of listeners that connect later, which therefore find the window's state
    // up to date.
    connect(this, &CWindow::ContentChanged, this, &CWindow::OnContentChanged);
    connect(this, &CWindow::DisplayFormatChanged, this, &CWindow::OnDisplayFormatChanged);
    connect(this, &CWindow::SizeChanged, this, &CWindow::OnSizeChanged);
    connect(this, &CWindow::StateChanged, this, &CWindow::OnStateChanged);
    connect(this, &CWindow::ActivationChanged, this, &CWindow::OnActivationChanged);
    connect(this, &CWindow::FocusChanged, this, qOverload<bool>(&CWindow::OnFocusChanged));
    connect(this, &CWindow::VisibilityChanged, this, &CWindow::OnVisibilityChanged);
    // The sender is the application, which outlives the window; this is the connection the
    // destructor has to cut early.
    connect(qApp, &QApplication::focusChanged, this, qOverload<QWidget *, QWidget *>(&CWindow::OnFocusChanged));
    connect(this, &CWindow::FloatingStateChanged, this, &CWindow::OnFloatingStateChanged);
    connect(this, &CWindow::FlagChanged, this, &CWindow::OnFlagChanged);
}

void CWindow::RefreshContentState()
{
    // Called directly instead of emitting ContentChanged, so only this window refreshes and other
    // listeners hear nothing.
    OnContentChanged();
    UpdateActions();
}

// --- State --------------------------------------------------------------------

void CWindow::SetEnabled(bool Enabled)
{
    if (bool(m_enabled) == Enabled)
        return;
    // Stored before the signal, so a handler that asks IsEnabled gets the new value. Setting the
    // same value again stops above and emits nothing.
    m_enabled = Enabled;
    emit StateChanged(Enabled);
}

void CWindow::SetActive(bool Active)
{
    if (bool(m_active) == Active)
        return;
    m_active = Active;
    emit ActivationChanged(Active);
}

void CWindow::SetFlag(WINDOW_FLAGS Flag, bool Enabled)
{
    // Flag may hold several bits. From the default 0x00C, setting 0x010 gives 0x01C, and clearing
    // 0x004 then gives 0x018.
    if (Enabled)
        m_flags |= Flag;
    else
        m_flags &= ~Flag;
    // Also when nothing changed: listeners rely on hearing every request.
    emit FlagChanged(Flag, Enabled);
}

void CWindow::SetUpdateMode(WIN_UPDATE_MODES Mode)
{
    // No signal here: the mode is only consulted when the next notice arrives.
    m_updateMode = Mode;
}

void CWindow::BeginSettings()
{
    ++m_settingsDepth;
}

void CWindow::EndSettings()
{
    // An EndSettings without its BeginSettings ends nothing.
    if (m_settingsDepth <= 0)
        return;
    // After two BeginSettings the first call here only lowers the depth to 1, and the second
    // reaches 0 and refreshes. The depth is already 0 inside OnSettingsApplied, so
    // IsApplyingSettings is false there and nothing is put off again.
    if (--m_settingsDepth == 0)
        OnSettingsApplied();
}

void CWindow::SetDisplayFormat(int DisplayFormat)
{
    emit DisplayFormatChanged(DisplayFormat);
}

// The only place in this code that stores the format: an override has to call this version, or
// GetDisplayFormat keeps returning the old one.
void CWindow::OnDisplayFormatChanged(int Format)
{
    m_displayFormat = U8(Format);
    UpdateActions();
}

U8 CWindow::GetDisplayFormat() { return m_displayFormat; }
WINDOW_FLAGS CWindow::GetFlags() { return m_flags; }
bool CWindow::TestFlag(WINDOW_FLAGS Flag) { return (m_flags & Flag) != 0; }
bool CWindow::HasFocus() { return m_hasFocus; }
bool CWindow::IsContentsModifiable() { return TestFlag(WINDOW_FLAG_MODIFIABLE); }
bool CWindow::IsEnabled() { return m_enabled; }
bool CWindow::IsActive() { return m_active; }
bool CWindow::IsEmpty() { return false; }
bool CWindow::IsEscKeyOpActive() { return false; }
bool CWindow::IsOpen() { return IsVisible() || IsObscured(); }

QString CWindow::GetName()
{
    // The dock frame carries the name by which the window is known; the window's own name counts
    // only when it has no parent.
    if (QWidget *parent = parentWidget())
        return parent->objectName();
    return objectName();
}

// This and the postfix below go through the virtual GetName, so a window that overrides that one
// changes all three.
QString CWindow::GetDisplayName() { return GetName(); }
QString CWindow::GetClearAllPostfix() { return GetName(); }

QString CWindow::GetEmptyWindowText(DEBUG_STATES State)
{
    switch (State) {
    case DEBUG_STATE_RUNNING:
        return tr("Program running");
    case DEBUG_STATE_DISCONNECTED:
        return tr("No target connection");
    default:
        return tr("No data");
    }
}

QString CWindow::GetEmptyWindowButtonText(DEBUG_STATES) { return QString(); }
QString CWindow::GetUserConfigStr() { return QString(); }
void CWindow::SetUserConfigStr(QString) {}
QString CWindow::GetStatusText() { return QString(); }

I64 CWindow::PerformAction(int, QVariant, QVariant, QVariant, QVariant)
{
    return -1;
}

// --- Defaults that derived windows fill in ----------------------------------

void CWindow::Clear()
{
    // The base holds no content of its own. An override that drops its data must call this or emit
    // the signal itself, or OnContentChanged does not run.
    emit ContentChanged();
}

void CWindow::Repaint()
{
    // Only schedules a paint event; several calls before the event loop runs end in one repaint.
    update();
}

void CWindow::SetWindowTitle(QString Title)
{
    if (Title == windowTitle())
        return;
    setWindowTitle(Title);
    // The dock's title bar shows the content window's title.
    if (QWidget *parent = parentWidget())
        parent->update();
}

void CWindow::ShowContextMenu(QPoint Pos)
{
    // Pos is in the window's own coordinates; a point outside opens no menu.
    if (rect().contains(Pos))
        OnContextMenuRequested(Pos);
}

void CWindow::OnStateChanged(bool)
{
    // Enabling or disabling counts as a content change, so what the window shows is worked out
    // again.
    OnContentChanged();
}

void CWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool Value)
{
    // Qt sends drag and drop events only to widgets that accept drops, so the stored bit alone
    // would have no effect.
    if (Flag == WINDOW_FLAG_ACCEPT_DROPS)
        setAcceptDrops(Value);
}

void CWindow::OnGestureEvent(QGestureEvent *pEvent)
{
    if (!pEvent)
        return;
    // gesture() returns null when the event carries no pinch; for this type the object is a
    // QPinchGesture, which makes the cast valid.
    if (QGesture *pinch = pEvent->gesture(Qt::PinchGesture))
        OnPinchGestureEvent(static_cast<QPinchGesture *>(pinch));
}

// Empty bodies instead of pure virtuals: callers may use any of these on any window, and a derived
// window overrides only what it handles.
void CWindow::Update(U32) {}
void CWindow::SetFont(int, QFont &) {}
void CWindow::SetColor(int, QColor &) {}
void CWindow::SetPreference(int, int) {}
void CWindow::SetSrcLanguage(int) {}
void CWindow::ClearStateBackup() {}
void CWindow::BackupState(int) {}
void CWindow::RestoreState(int, U32) {}
void CWindow::ExpandAll() {}
void CWindow::CollapseAll() {}
void CWindow::OnDragDrop(QDropEvent *) {}
void CWindow::OnSizeChanged(int, int) {}
void CWindow::OnStatusChanged() {}
void CWindow::OnPinchGestureEvent(QPinchGesture *) {}
void CWindow::OnFloatingStateChanged(bool) {}
void CWindow::OnActivationChanged(bool) {}
void CWindow::OnContextMenuRequested(QPoint) {}
void CWindow::OnTooltipRequested(QPoint) {}
void CWindow::OnSrcLocSelected(CSrcLoc, int) {}
void CWindow::OnFuncSelected(ELF_SYM_HANDLE) {}
void CWindow::OnSymbolSelected(U64) {}
void CWindow::OnInstrSelected(I64) {}
void CWindow::OnEmptyWindowButtonClicked() {}
void CWindow::OnActionAddTriggered() {}
void CWindow::OnCallFrameEvaluated(int) {}
void CWindow::OnCallStackUnwinded() {}
void CWindow::OnPluginLoaded(QString, int) {}
void CWindow::OnPluginUnloaded(QString, int) {}
void CWindow::OnPluginReconfigured(QString, int) {}
void CWindow::OnDataFileOpened(QString) {}
void CWindow::OnDataFileAboutToDownload(QString) {}
void CWindow::OnDataFileDownloaded(QString) {}
void CWindow::SetupStandardAction(int, QAction *) {}
// A window that puts off work in SetFont or SetPreference during a batch must override this, or
// the postponed refresh never comes.
void CWindow::OnSettingsApplied() {}
