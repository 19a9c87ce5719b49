// CDisassemblyWindow: the window shell: form, actions and their states, settings, preferences and device events.
#include "ui/code/DisassemblyWindow.h"

#include "ui/code/CodeFormActions_p.h"
#include "ui/code/SideBar.h"

#include "core/CallStack.h"
#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/MenuSeparator.h"
#include "ui/framework/PopupMenu.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

namespace {

// Holds the first window constructed, whether through _GetSingleton or directly; windows made
// while it is set leave it alone, and it returns to null when that first window is destroyed.
CDisassemblyWindow *g_disassemblyWindow = nullptr;

// The rows are drawn, never typed into: the area asks for no input method,
// so a user's first key here does not wait for the input context to load
// its compose tables (several milliseconds).
class CKeysOnlyTextArea : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Answers only the "is input enabled" query itself; the remaining queries still get the text
    // area's normal replies.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        return query == Qt::ImEnabled ? QVariant(false) : QPlainTextEdit::inputMethodQuery(query);
    }
};

// The form's ten actions, in the order of the form.
const FormAction kFormActions[] = {
    {"actionAsmViewPC", "Goto &PC", "arrow-pc.png", true, false},
    {"actionAsmViewAddress", "&Go To...", "goto_address.png", true, false},
    {"actionAsmSetNextPC", "Set &Next PC", "set-next-statement.png", false, false},
    {"actionAsmRunToCursor", "&Run To Cursor", "arrow-cursor.png", false, false},
    {"actionAsmShowSource", "So&urce Lines", nullptr, true, true, true},
    {"actionAsmShowLabels", "&Labels", nullptr, true, true, true},
    {"actionAsmShowInstEncodings", "&Instruction Encodings", nullptr, true, true, true},
    {"actionAsmShowCodeProfile", "&Execution Counters", nullptr, false, true},
    {"actionAsmResetCodeProfile", "&Reset Execution Counters", nullptr, false, false},
    {"actionAsmExport", "&Export...", "drive-download.png", false, false},
};

// RestoreSettings and SaveSettings share this group and the key below. Changing either string
// makes the text stored by earlier runs unreachable, and the default comes back.
const QStringList kWindowSettingsGroup = {QStringLiteral("AppData"), QStringLiteral("DisassemblyWindow")};
const QString kLastInputKey = QStringLiteral("Last Input Text");

// May be null, so each helper below tests the pointer before it asks for a state.
CDevice *Device()
{
    return DEVEVENT_GetDevice();
}

bool IsConnected()
{
    const CDevice *dev = Device();
    return dev && dev->IsConnected();
}

// A missing or disconnected device counts as not halted, so actions that need a stopped core are
// disabled in those cases too.
bool IsHalted()
{
    const CDevice *dev = Device();
    return dev && dev->IsConnected() && dev->IsHalted();
}

// The simulated probe traces through every source it offers; a device
// engine is all that instruction trace needs here.
bool IsTraceSupported()
{
    return Device() != nullptr;
}

} // namespace

// pParent matters only for the call that creates the window; later calls ignore it and return the
// existing instance with the parent it already has.
CDisassemblyWindow *CDisassemblyWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_disassemblyWindow)
        g_disassemblyWindow = new CDisassemblyWindow(pParent);
    return g_disassemblyWindow;
}

CDisassemblyWindow *CDisassemblyWindow::Existing()
{
    return g_disassemblyWindow;
}

// The order counts: the font metrics come before InitUi, which hands the line height to the side
// bar, and the widgets, actions and timers must exist before ConnectSignals looks them up. The
// qualified calls name this class's own versions, since virtual dispatch inside a constructor does
// not reach a further derived class.
CDisassemblyWindow::CDisassemblyWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CWindow(pParent, QStringLiteral("DisassemblyWindow"), Flags)
{
    // Registers the window already during construction, so Existing() returns it to code that
    // InitUi or the connections call. A second window, such as one made by a test, does not
    // replace the first.
    if (!g_disassemblyWindow)
        g_disassemblyWindow = this;
    m_lineHeight = ::GetLineHeight(FONT_ASM_CODE);
    m_charWidth = GetTextWidth(FONT_ASM_CODE, QStringLiteral("0"));
    InitUi();
    CDisassemblyWindow::ConnectSignals();
    CWindow::SetActive(false);
    // The rows stay when the window hides and when the target disconnects.
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    RestoreSettings();
    CDisassemblyWindow::Clear();
}

CDisassemblyWindow::~CDisassemblyWindow()
{
    SaveSettings();
    // Without this comparison, destroying a second window would clear the pointer while the
    // registered one is still alive.
    if (g_disassemblyWindow == this)
        g_disassemblyWindow = nullptr;
}

// Builds a grid with the side bar and text area in cell (0,0), the vertical bar in (0,1) and the
// horizontal bar's frame across both columns of row 1. The actions are created after the widgets
// and before the first Action() lookup, because the results of those lookups are used without a
// null check.
void CDisassemblyWindow::InitUi()
{
    setObjectName(QStringLiteral("DisassemblyWindow"));
    resize(447, 270);
    setFocusPolicy(Qt::WheelFocus);
    setWindowIcon(GetIcon(QStringLiteral("block.png")));

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *grid = new QGridLayout(central);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(central);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    auto *row = new QHBoxLayout(frame);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_sideBar = new CSideBar(frame);
    m_sideBar->setObjectName(QStringLiteral("sideBar"));
    m_sideBar->setMinimumSize(20, 0);
    m_sideBar->SetDisassemblyBar(true);
    m_textEdit = new CKeysOnlyTextArea(frame);
    m_textEdit->setObjectName(QStringLiteral("textEditor"));
    m_textEdit->setMouseTracking(true);
    // The viewport is the widget that receives mouse moves, and eventFilter watches it for them.
    // Without tracking there, moves would arrive only while a button is held.
    m_textEdit->viewport()->setMouseTracking(true);
    m_textEdit->setFocusPolicy(Qt::WheelFocus);
    m_textEdit->setFrameShape(QFrame::NoFrame);
    // The text area's own bars stay off because m_vBar and m_hBar stand in for them. The built-in
    // ones would follow the widget's document, while the view's rows live in m_arrangement.
    m_textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setUndoRedoEnabled(false);
    m_textEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Switches off the widget's own caret, selection and link handling, so clicks and keys get
    // their meaning from the handlers that eventFilter calls.
    m_textEdit->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(m_sideBar);
    row->addWidget(m_textEdit);
    grid->addWidget(frame, 0, 0);
    m_vBar = new QScrollBar(Qt::Vertical, central);
    m_vBar->setObjectName(QStringLiteral("scrollBar"));
    grid->addWidget(m_vBar, 0, 1);
    m_hBarFrame = new QFrame(central);
    m_hBarFrame->setObjectName(QStringLiteral("frameHorizScrollBar"));
    m_hBarFrame->setFrameShape(QFrame::NoFrame);
    m_hBarFrame->setAutoFillBackground(true);
    auto *hRow = new QHBoxLayout(m_hBarFrame);
    hRow->setObjectName(QStringLiteral("horizontalLayout"));
    hRow->setSpacing(0);
    // The frame also spans the column of the vertical bar, so a right margin of that bar's width
    // ends the horizontal bar where the vertical one begins. With a hint of 14 pixels, it stops 14
    // pixels short of the right edge.
    hRow->setContentsMargins(0, 0, m_vBar->sizeHint().width(), 0);
    m_hBar = new QScrollBar(Qt::Horizontal, m_hBarFrame);
    m_hBar->setObjectName(QStringLiteral("scrollBarH"));
    m_hBar->setMaximum(0);
    hRow->addWidget(m_hBar);
    grid->addWidget(m_hBarFrame, 1, 0, 1, 2);
    setCentralWidget(central);
    m_hBarFrame->hide();

    CreateFormActions(this, kFormActions);
    // Limits this shortcut to times when the focus is in this window or one of its children, so
    // the same keys stay free in other windows.
    Action("actionAsmShowInstEncodings")->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    GuiAction::Link(this);
    setWindowTitle(QString());

    // With this policy a widget emits customContextMenuRequested instead of opening a menu itself.
    // The text area and the side bar each need it, as ConnectSignals connects their requests to
    // separate handlers.
    setContextMenuPolicy(Qt::CustomContextMenu);
    m_textEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    m_sideBar->setContextMenuPolicy(Qt::CustomContextMenu);
    m_textEdit->setFont(GetFont(FONT_ASM_CODE));
    m_textEdit->document()->setDocumentMargin(2);
    // Qt no longer erases the viewport before a paint, so painting must cover every pixel of the
    // region it is given; a gap would keep whatever was drawn there before.
    m_textEdit->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Both sides must use the same height, or the side bar's marks would drift away from the text
    // rows they belong to. SetFont repeats this whenever the height changes.
    m_sideBar->SetRowHeight(m_lineHeight);

    // Added to the window so that their shortcuts work inside it.
    for (int id : {int(ACTION_BP_SET), int(ACTION_BP_CLEAR), int(ACTION_BP_EDIT_DIALOG)})
        if (QAction *a = GuiAction::GetAction(id))
            addAction(a);
    for (const char *name : {"actionAsmSetNextPC", "actionAsmRunToCursor", "actionAsmShowCodeProfile",
                             "actionAsmShowInstEncodings"})
        addAction(Action(name));
    if (QAction *a = GuiAction::GetAction(ACTION_VIEW_SOURCE))
        addAction(a);
    AddMenuSeparator(this);
    for (const char *name : {"actionAsmViewPC", "actionAsmViewAddress", "actionAsmShowSource", "actionAsmShowLabels",
                             "actionAsmResetCodeProfile", "actionAsmExport"})
        addAction(Action(name));

    // The bar starts with a range unrelated to the number of rows: every int but the smallest,
    // which makes it symmetric around 0 and lets any value in it be negated without overflow.
    m_vBar->setRange(-2147483647, 2147483647);
    m_updateTimer = new QTimer(this);
    // Neither timer is started here. OnContentChanged starts this one once there is something to
    // show.
    m_updateTimer->setInterval(10);
    m_warmTimer = new QTimer(this);
    // A zero interval fires when the event loop has no other events waiting, so warm-up steps give
    // way to input and painting.
    m_warmTimer->setInterval(0);
    // Clicking a bar or the side bar leaves the keyboard focus in the text area, where eventFilter
    // picks up the keys. The focus proxy below sends focus given to the window to the same place.
    m_vBar->setFocusPolicy(Qt::NoFocus);
    m_hBar->setFocusPolicy(Qt::NoFocus);
    m_sideBar->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_textEdit);
    // The display switches start from the user's preferences.
    Action("actionAsmShowSource")->setChecked(*SysVars[PREF_SHOW_ASM_SOURCE].Value != 0);
    Action("actionAsmShowLabels")->setChecked(*SysVars[PREF_SHOW_ASM_LABELS].Value != 0);
    m_sideBar->setVisible(*SysVars[PREF_SHOW_SIDEBAR_ASM].Value != 0);
    m_sideBar->SetCountersShown(*SysVars[PREF_SHOW_ASM_CODE_PROFILE].Value != 0);
}

void CDisassemblyWindow::ConnectSignals()
{
    // The base's constructor ran its own connections; these exist once the form does.
    if (!m_textEdit)
        return;
    connect(m_updateTimer, &QTimer::timeout, this, &CDisassemblyWindow::OnUpdateTimerTimeout);
    connect(m_warmTimer, &QTimer::timeout, this, &CDisassemblyWindow::OnWarmTimerTimeout);
    connect(m_vBar, &QAbstractSlider::actionTriggered, this, &CDisassemblyWindow::OnVertScrollbarActionTriggered);
    connect(m_hBar, &QAbstractSlider::actionTriggered, this, &CDisassemblyWindow::OnHorizScrollbarActionTriggered);
    ConnectAction(Action("actionAsmViewPC"), this, &CDisassemblyWindow::OnActionViewPCTriggered);
    ConnectAction(Action("actionAsmSetNextPC"), this, &CDisassemblyWindow::OnActionSetNextPCTriggered);
    ConnectAction(Action("actionAsmRunToCursor"), this, &CDisassemblyWindow::OnActionRunToCursorTriggered);
    ConnectAction(Action("actionAsmShowSource"), this, &CDisassemblyWindow::OnActionShowSourceTriggered);
    ConnectAction(Action("actionAsmShowLabels"), this, &CDisassemblyWindow::OnActionShowLabelsTriggered);
    ConnectAction(Action("actionAsmViewAddress"), this, &CDisassemblyWindow::OnActionViewAddressTriggered);
    ConnectAction(Action("actionAsmShowCodeProfile"), this, &CDisassemblyWindow::OnActionShowCodeProfileTriggered);
    ConnectAction(Action("actionAsmShowInstEncodings"), this, &CDisassemblyWindow::OnActionShowInstEncodingsTriggered);
    ConnectAction(Action("actionAsmExport"), this, &CDisassemblyWindow::OnActionExportTriggered);
    // ResetExecCounters is a signal of this window, so triggering the action just emits it; the
    // counters are reset by whoever is connected, not here.
    ConnectAction(Action("actionAsmResetCodeProfile"), this, &CDisassemblyWindow::ResetExecCounters);
    connect(m_sideBar, &CSideBar::MouseClicked, this, &CDisassemblyWindow::OnSidebarClicked);
    // The call sites are known once the call stack is unwound, after the halt.
    connect(CCallStack::_GetSingleton(), &CCallStack::UnwindComplete, this, &CDisassemblyWindow::RepaintChangedFills);
    connect(m_sideBar, &CSideBar::SizeChanged, this, &CDisassemblyWindow::ScheduleRepaintAll);
    connect(m_sideBar, &QWidget::customContextMenuRequested, this, &CDisassemblyWindow::OnSideBarContextMenuRequested);
    connect(m_textEdit, &QWidget::customContextMenuRequested, this, &CDisassemblyWindow::OnContextMenuRequested);
    // Two filters are needed because a scroll area splits its input: mouse and wheel events go to
    // the viewport, key presses to the text area itself.
    m_textEdit->viewport()->installEventFilter(this);
    m_textEdit->installEventFilter(this);
}

// Mouse events are handled and then passed on to the base filter, wheel events are consumed, and
// key presses go on to the text area after the handler has seen them. The null check covers events
// that arrive before InitUi has created the text area.
bool CDisassemblyWindow::eventFilter(QObject *pObject, QEvent *pEvent)
{
    if (m_textEdit && pObject == m_textEdit->viewport()) {
        switch (pEvent->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(pEvent);
            OnEditorClicked(e->position().toPoint(), int(e->button()));
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto *e = static_cast<QMouseEvent *>(pEvent);
            OnEditorDoubleClicked(e->position().toPoint(), int(e->button()));
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(pEvent);
            // A move is not caused by a button, so button() would report none; buttons() gives the
            // set of those held during the move.
            OnEditorMouseMoved(e->position().toPoint(), int(e->buttons()));
            break;
        }
        case QEvent::Wheel:
            OnMouseWheelScrolled(static_cast<QWheelEvent *>(pEvent));
            // Returning true keeps the wheel event from the text area, which would otherwise
            // scroll its own document as well.
            return true;
        default:
            break;
        }
    } else if (m_textEdit && pObject == m_textEdit && pEvent->type() == QEvent::KeyPress) {
        OnKeyPressed(static_cast<QKeyEvent *>(pEvent));
        // Returning false lets the key continue to the text area after OnKeyPressed; this path
        // skips the base class's filter.
        return false;
    }
    return CWindow::eventFilter(pObject, pEvent);
}

// Returns null for an unknown name. The search covers direct children only, so the actions must
// keep this window as their parent, and renaming one in kFormActions means changing every lookup
// string too.
QAction *CDisassemblyWindow::Action(const char *ObjectName) const
{
    return findChild<QAction *>(QLatin1String(ObjectName), Qt::FindDirectChildrenOnly);
}

// --- Settings ------------------------------------------------------------------------------

void CDisassemblyWindow::RestoreSettings()
{
    // With nothing stored yet the text is "0", the same value the member starts with. It is
    // written back by the destructor.
    m_lastInputText = CSettingsStore::GetValue(kWindowSettingsGroup, kLastInputKey, QStringLiteral("0")).toString();
}

void CDisassemblyWindow::SaveSettings()
{
    CSettingsStore::SetValue(kWindowSettingsGroup, kLastInputKey, m_lastInputText);
}

// --- State --------------------------------------------------------------------------------

bool CDisassemblyWindow::IsEmpty()
{
    // Tested first, so without a core the window is empty even when a target is connected.
    if (!Core::IsInitialized())
        return true;
    // A connected target always has bytes to show. Counting a window without
    // rows as empty would refuse every request to show an address (and
    // View.PC) until the window had once shown the PC by itself.
    if (IsConnected())
        return false;
    // Without a connection the program image is the remaining source of bytes: no segments means
    // empty, one is enough to show rows.
    return Core::GetImageSegmentCount() == 0;
}

// The state argument is not used. The two texts follow IsEmpty: either the core is not
// initialized, or it is and there is neither a connected target nor an image segment.
QString CDisassemblyWindow::GetEmptyWindowText(DEBUG_STATES)
{
    return Core::IsInitialized() ? QStringLiteral("no program data") : QStringLiteral("MCU core support plugin not loaded");
}

void CDisassemblyWindow::OnContentChanged()
{
    // A running timer is left alone because start() would restart its interval: content changes
    // arriving every 5 ms would then keep pushing the 10 ms tick away.
    if (m_updateTimer) {
        if (IsEmpty())
            m_updateTimer->stop();
        else if (!m_updateTimer->isActive())
            m_updateTimer->start();
    }
    CWindow::OnContentChanged();
}

// Recomputes enabled, visible and checked states from the device and the preferences, keeping no
// copy of its own. The handlers for device events and preferences call it after each change that
// may affect a state.
void CDisassemblyWindow::UpdateActions()
{
    if (!m_textEdit)
        return;
    CWindow::UpdateActions();
    const bool halted = IsHalted();
    const bool trace = IsTraceSupported();
    // The enabled state lives both in the QAction and in the command table behind GuiAction, so
    // both are set together; setting one alone would let menu and command disagree. A name that is
    // not found is skipped.
    const auto set = [this](const char *name, bool enabled) {
        if (QAction *action = Action(name)) {
            action->setEnabled(enabled);
            GuiAction::SetEnabled(action, enabled, enabled);
        }
    };
    set("actionAsmViewAddress", true);
    // These three work with the current PC or move it, so they require a connected target that is
    // halted.
    for (const char *name : {"actionAsmViewPC", "actionAsmSetNextPC", "actionAsmRunToCursor"})
        set(name, halted);
    set("actionAsmShowCodeProfile", trace);
    Action("actionAsmShowCodeProfile")->setVisible(trace);
    // The check mark is read back from the preference each time, so it stays right when the value
    // was changed by a command or a restored layout rather than by this action.
    Action("actionAsmShowCodeProfile")->setChecked(*SysVars[PREF_SHOW_ASM_CODE_PROFILE].Value != 0);
    set("actionAsmResetCodeProfile", trace);
    Action("actionAsmResetCodeProfile")->setVisible(trace);
    set("actionAsmExport", true);
    Action("actionAsmExport")->setVisible(true);
    set("actionAsmShowInstEncodings", true);
    Action("actionAsmShowInstEncodings")->setChecked(*SysVars[PREF_SHOW_ENCODINGS_ASM].Value != 0);
}

// --- Fonts, colours, preferences, activation ----------------------------------------------

void CDisassemblyWindow::SetFont(int FontID, QFont &Font)
{
    // The window is told of changes to other fonts as well; those leave its metrics alone.
    if (FontID != FONT_ASM_CODE)
        return;
    // Both metrics are measured again before anything that depends on them: the side bar's row
    // height, the horizontal bar's range and the repaint.
    m_lineHeight = ::GetLineHeight(FONT_ASM_CODE);
    m_charWidth = GetTextWidth(FONT_ASM_CODE, QStringLiteral("0"));
    m_textEdit->setFont(Font);
    m_sideBar->SetRowHeight(m_lineHeight);
    ArmWarmUp();   // the glyphs of the new font
    UpdateHorizScrollBar();
    Repaint();
}

void CDisassemblyWindow::SetColor(int, QColor &)
{
    // Any colour change is treated alike, whatever its id. The icons are loaded first and then
    // scaled to five pixels less than the row height, so a row of 20 pixels gets icons of 15.
    m_sideBar->LoadIcons();
    m_sideBar->ScaleIcons(m_sideBar->GetRowHeight() - 5);
    m_sideBar->update();
    Repaint();
}

// Applies a preference to the widgets and rows, then refreshes the action states for every id,
// including those the switch does not know. That last step updates the check marks for counters
// and encodings.
void CDisassemblyWindow::SetPreference(int VarID, int Value)
{
    switch (VarID) {
    case PREF_SHOW_SIDEBAR_ASM:
        m_sideBar->setVisible(Value != 0);
        break;
    case PREF_SHOW_ASM_CODE_PROFILE:
        m_sideBar->show();
        m_sideBar->SetCountersShown(Value != 0);
        UpdateSidebar();
        // Emitted after the counters are switched, so listeners that ask the side bar for its
        // state get the new one.
        emit m_sideBar->StateChanged();
        break;
    case PREF_SHOW_ASM_SOURCE:
    case PREF_SHOW_ASM_LABELS:
        // Two ids share this case and Value belongs to just one of them, so both marks are read
        // from the preference table. It must hold the new value before this method is called.
        Action("actionAsmShowSource")->setChecked(*SysVars[PREF_SHOW_ASM_SOURCE].Value != 0);
        Action("actionAsmShowLabels")->setChecked(*SysVars[PREF_SHOW_ASM_LABELS].Value != 0);
        Rearrange();
        break;
    case PREF_SHOW_HEX_BLOCKS:
        // The cached analysis has to go before the rows are rebuilt, because item rows take their
        // text from that cache and would otherwise show the old form.
        CodeAnalysis::Reset();
        // Rebuilds the rows from the analysis that the line above has just dropped.
        Rearrange();
        break;
    case PREF_SHOW_ENCODINGS_ASM:
        Rearrange();
        break;
    default:
        break;
    }
    UpdateActions();
}

void CDisassemblyWindow::SetActive(bool Active)
{
    // The main window confirms the code windows' activity at every halt: the
    // page is repainted only when it changed (and with it the colours and icons).
    if (m_sideBar->IsActive() == Active && IsActive() == Active) {
        // The side bar and the window each keep their own active flag, and both must already match
        // to get here. Even then a halt may have moved the PC or call-site colours, so the rows
        // whose fills differ are still repainted.
        RepaintChangedFills();
        return;
    }
    m_sideBar->SetActive(Active);
    m_sideBar->LoadIcons();
    m_sideBar->ScaleIcons(m_sideBar->GetRowHeight() - 5);
    m_sideBar->update();
    CWindow::SetActive(Active);
    Repaint();
}

void CDisassemblyWindow::OnFocusChanged(bool HasFocus)
{
    if (HasFocus) {
        m_textEdit->setFocus();
        Repaint();
    }
    CWindow::OnFocusChanged(HasFocus);
}

void CDisassemblyWindow::OnSizeChanged(int, int)
{
    // The scroll bars are brought in line with the new size before the repaint, so that the page
    // is drawn for the range they now describe.
    UpdateHorizScrollBar();
    UpdateVertScrollBar();
    Repaint();
}

void CDisassemblyWindow::OnVisibilityChanged(bool Visible)
{
    // Hidden, it stops; shown again, it runs once the page is painted.
    StopWarmUp();
    if (Visible)
        ArmWarmUp();
    // Arming does not run any step by itself; the warm-up begins after a whole page has been
    // painted, which this repaint brings about.
    if (IsVisible())
        Repaint();
    CWindow::OnVisibilityChanged(Visible);
}

void CDisassemblyWindow::SetUserConfigStr(QString ConfigStr)
{
    // Each line that contains this window's name is searched for the counter switch. A line with
    // neither value changes nothing, and when several lines match, the last one decides. An empty
    // name is ruled out because every string contains it, which would apply other windows' lines
    // here.
    const QString name = GetName();
    for (const QString &line : ConfigStr.split(QLatin1Char('\n'))) {
        if (name.isEmpty() || !line.contains(name))
            continue;
        // The layout of last time comes back as it was left: neither saved
        // as a preference nor echoed as a command nobody typed.
        if (line.contains(QLatin1String("ExecCountersShown=1")))
            RunPreferenceToggle(PREF_SHOW_ASM_CODE_PROFILE, "PREF_SHOW_ASM_CODE_PROFILE", true, false);
        else if (line.contains(QLatin1String("ExecCountersShown=0")))
            RunPreferenceToggle(PREF_SHOW_ASM_CODE_PROFILE, "PREF_SHOW_ASM_CODE_PROFILE", false, false);
    }
}

// --- Device, plugin and program events -----------------------------------------------------

void CDisassemblyWindow::OnDeviceConnectDone(int)
{
    // A connection alone turns IsEmpty to false, so the change is announced even though no image
    // was loaded.
    emit ContentChanged();
    update();
    UpdateActions();
}

void CDisassemblyWindow::OnDeviceDisconnectDone()
{
    // From here on IsEmpty depends on the image segments alone: with an image the window still has
    // content, without one it becomes empty.
    emit ContentChanged();
    CWindow::OnDeviceDisconnectDone();
}

void CDisassemblyWindow::OnDeviceResumeDone(int)
{
    // Painting work is skipped for a hidden or disabled window, but the action states below are
    // refreshed regardless.
    if (IsEnabled() && IsVisible()) {
        // The PC and call-site rows lose their colour; the rest stays as it is.
        RepaintChangedFills();
        UpdateSidebar();
    }
    UpdateActions();
}

void CDisassemblyWindow::OnDeviceHaltDone(U32 NewPC, int)
{
    // The event may be handled after the target has moved on. The view follows it only if the
    // device is still halted at that very PC, so a late event cannot scroll to an outdated place;
    // the actions are refreshed either way.
    const CDevice *dev = Device();
    if (dev && dev->IsHalted() && U64(NewPC) == dev->GetPC())
        ShowPC(NewPC);
    UpdateActions();
}

void CDisassemblyWindow::OnDeviceResetDone(U32 NewPC, int)
{
    // A reset that leaves the core halted shows the new PC like any halt; one that lets it run
    // only refreshes the actions. The handler ignores its second argument, so 0 carries no
    // meaning.
    OnDeviceHaltDone(NewPC, 0);
}

void CDisassemblyWindow::OnDeviceStepped(U32 NewPC)
{
    UpdateActions();
    CWindow::OnDeviceStepped(NewPC);
    // Only the active window announces the step, so several code windows do not all report it. The
    // address is aligned first, except 0xFFFFFFFF, which passes unchanged and, widened from
    // unsigned, arrives as 4294967295 and not as -1.
    if (IsActive())
        emit InstrSelected(I64(NewPC == 0xFFFFFFFFu ? NewPC : U32(Core::AlignInst(NewPC))));
}

void CDisassemblyWindow::OnDeviceStartInstTraceDone()
{
    // The side bar's timer runs from the start of instruction tracing until
    // OnDeviceStopInstTraceDone stops it.
    m_sideBar->UpdateTimer().start();
}

void CDisassemblyWindow::OnDeviceStopInstTraceDone()
{
    m_sideBar->UpdateTimer().stop();
}

void CDisassemblyWindow::OnDeviceConfigParamChanged(int Param, int)
{
    if (Param == 9)   // the endianness: the same bytes read differently
        m_textEdit->viewport()->update();
}

void CDisassemblyWindow::OnDeviceExecModeChanged(U32)
{
    // The rows of the old mode are wrong; the same place is shown again in
    // the new one, with the selection kept, rather than an empty view.
    const I64 top = GetRowAddr(m_topRow);
    // Both addresses are read before the arrangement is cleared, because row numbers mean nothing
    // without the rows they index.
    const I64 selected = GetRowAddr(m_selectedRow);
    // Stopped before the rows are dropped, so that no pending step adds pages based on the old
    // mode.
    StopWarmUp();
    m_arrangement = DISASM_ARRANGEMENT();
    if (top >= 0) {
        // Set before scrolling, since the new arrangement may arrive during that call and takes
        // the selection from here. A value of -1 leaves nothing selected.
        PendingSelection = selected;
        ScrollToAddr(top);
    } else {
        // With no row at the top there is no place to return to, so the rows are simply arranged
        // anew.
        Rearrange();
    }
}

void CDisassemblyWindow::OnDeviceBPStateChanged()
{
    // A breakpoint change alters marks in the side bar, not the text of a row, so the rows are
    // neither rearranged nor repainted here.
    UpdateSidebar();
}

void CDisassemblyWindow::Update(U32 NewPC)
{
    // Unlike OnDeviceHaltDone, this does not compare NewPC with the device's PC; being connected
    // is enough to show the address given.
    if (IsVisible() && IsEnabled() && IsConnected())
        ShowPC(NewPC);
}

void CDisassemblyWindow::OnPluginLoaded(QString, int Type)
{
    // Other plugin types do not supply the program shown here, so they leave the view and its
    // warm-up untouched.
    if (Type != 0)
        return;
    // The old program's pages are not warmed on; the entry point's are.
    StopWarmUp();
    // Announced before the entry point is shown, so listeners learn of the new content before the
    // view moves into it.
    emit ContentChanged();
    ShowProgramEntryPoint();
}

void CDisassemblyWindow::OnPluginReconfigured(QString FilePath, int Type)
{
    OnPluginLoaded(FilePath, Type);
}

void CDisassemblyWindow::OnPluginUnloaded(QString, int Type)
{
    if (Type == 0) {
        // The pages still to be warmed belong to the program just unloaded.
        StopWarmUp();
        emit ContentChanged();
    }
}

void CDisassemblyWindow::OnDataFileOpened(QString)
{
    // As with a plugin, steps planned for the previous contents must not carry on into the new
    // file's data.
    StopWarmUp();
    emit ContentChanged();
}

// Does nothing: a selection reported through this slot leaves the rows and the selection as they
// are.
void CDisassemblyWindow::OnInstSelected(I64) {}
