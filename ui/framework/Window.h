// CWindow: the base of every debugger window, its flags, display format, signals and virtual interface.
#pragma once

#include "debuginfo/ElfApi.h"
#include "device/DeviceEventListener.h"
#include "device/DeviceTypes.h"
#include "foundation/Format.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"
#include "script/GuiActionTable.h"  // the standard actions' numbers

#include <QAction>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

class CDockWindow;
class CPopupMenu;
class CWindowForm;
class QActionGroup;
class QDragEnterEvent;
class QDropEvent;
class QGestureEvent;
class QPinchGesture;
class QScrollBar;

// Behaviour bits of a window; each window sets its own combination in its
// constructor. The numbers are kept in project user files through the filter
// bar flag: never renumber.
typedef U32 WINDOW_FLAGS;
enum WINDOW_FLAG_BITS : U32 {
    WINDOW_FLAG_DEACTIVATE_ON_RESUME = 0x001,  // a model-view window shows its content inactive while running
    WINDOW_FLAG_LIVE_UPDATE = 0x002,           // refreshes while the target runs
    WINDOW_FLAG_CLEAR_ON_HIDE = 0x004,
    WINDOW_FLAG_CLEAR_ON_DISCONNECT = 0x008,
    WINDOW_FLAG_MODIFIABLE = 0x010,            // Window.Clear refuses windows without it
    WINDOW_FLAG_CONFIRM_CLEAR = 0x020,         // the Clear action asks "Clear?" first
    WINDOW_FLAG_RESIZE_ON_EXPAND = 0x040,
    WINDOW_FLAG_RESIZE_ON_COLLAPSE = 0x080,
    WINDOW_FLAG_FILTER_BAR = 0x100,
    WINDOW_FLAG_ACCEPT_DROPS = 0x200,          // plain-text drops
    WINDOW_FLAGS_DEFAULT = WINDOW_FLAG_CLEAR_ON_HIDE | WINDOW_FLAG_CLEAR_ON_DISCONNECT,
};

// When halt, reset and step notices reach Update. Any other value acts like
// WIN_UPDATE_ALWAYS.
enum WIN_UPDATE_MODES : U32 {
    WIN_UPDATE_IF_VISIBLE = 0,  // the default
    WIN_UPDATE_IF_OPEN = 1,     // visible or behind another tab
    WIN_UPDATE_ALWAYS = 2,
};

// A debugger window: a QMainWindow (so it can hold its own central widget
// and toolbars) that is also a device event listener. It gives every window
// a small state (enabled, active, focus, display format, flags, update
// mode), the seven standard actions with the display-format submenu, the
// empty-window frame shown instead of the content, default reactions to
// device events, and focus, visibility and scrolling helpers. The main window
// and the command handlers drive any window through the virtual interface
// below without knowing its class. Thread: GUI. Owner: its dock frame
// (CDockWindow), or the main window for the central window; it registers
// itself as a device event listener for its whole life.
class CWindow : public QMainWindow, public CDeviceEventListener {
    Q_OBJECT
public:
    CWindow(QWidget *pParent, const QString &Name, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CWindow() override;

    // The nearest window among pWidget and its parents; null when none.
    static CWindow *GetContainingWindow(QWidget *pWidget);
    // The first window among the descendants of pWidget (depth first); null when none.
    static CWindow *GetChildWindow(QWidget *pWidget);
    // The current names that replace an old window name ("Memory" gives
    // "Memory Content"); compared with case, so "memory" gives none.
    static QStringList GetWindowNameAliases(const QString &Name);
    // Whether the PC of a notice is still the device's current PC, both
    // aligned down to the core's instruction alignment (0xFFFFFFFF as is).
    static bool IsCurrentPC(U32 PC);
    // The debug state the empty-window frame shows now.
    static DEBUG_STATES GetDebugState();

    // The standard actions: 334 Add, 335 Clear, 336 to 340 the display
    // formats (Auto, Binary, Character, Decimal, Hexadecimal); null otherwise.
    QAction *GetStandardAction(int ActionID) const;
    // The display-format constant's name ("DISPLAY_FORMAT_HEX") and back;
    // empty or -1 for anything but the five formats.
    static QString GetDisplayFormatName(int Format);
    static int GetDisplayFormatByName(const QString &Name);

    // Connects the action's triggered() to the receiver's handler (a slot,
    // a signal or any member), bracketed by ActionTriggered and
    // ActionPerformed: a signal's slots run in connection order, and the
    // console echoes the performed action as a command.
    template <class Receiver, class Handler>
    QMetaObject::Connection ConnectAction(QAction *pAction, Receiver *pReceiver, Handler handler)
    {
        connect(pAction, &QAction::triggered, this, [this, pAction] { emit ActionTriggered(pAction); });
        QMetaObject::Connection handled = connect(pAction, &QAction::triggered, pReceiver, handler);
        connect(pAction, &QAction::triggered, this, [this, pAction] { emit ActionPerformed(pAction); });
        return handled;
    }

    QSize sizeHint() const override;
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;

    // Fonts and preferences handed out together (a window's start, a changed
    // font) reach SetFont and SetPreference one at a time. Between
    // BeginSettings and the matching EndSettings (they nest) a window may put
    // off what each call would refresh: the outermost EndSettings calls
    // OnSettingsApplied, where it refreshes once.
    void BeginSettings();
    void EndSettings();

    // Device event defaults (run by the event worker in the GUI thread).
    void OnDeviceConnectDone(int Mode) override;
    void OnDeviceDisconnectDone() override;
    void OnDeviceResumeDone(int Mode) override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceStepped(U32 NewPC) override;
    // Forwarded to the list forms with a count of 1.
    void OnDeviceSetBPDone(U32 Addr) override;
    void OnDeviceSetBPFailed(U32 Addr) override;
    void OnDeviceClearBPDone(U32 Addr) override;
    void OnDeviceClearBPFailed(U32 Addr) override;

signals:
    void StatusTextChanged();
    void ContentChanged();
    void DisplayFormatChanged(int Format);
    void SizeChanged(int w, int h);
    void FocusChanged(bool HasFocus);
    void FlagChanged(WINDOW_FLAGS Flag, bool Value);
    void FloatingStateChanged(bool IsFloating);
    void VisibilityChanged(bool Visible);
    void StateChanged(bool Enabled);
    void ActivationChanged(bool Active);
    void InstrSelected(I64 Addr);
    void SrcLocSelected(CSrcLoc Location, int Type = 0);
    void SymbolSelected(U64 SymID);
    void FuncSelected(ELF_SYM_HANDLE hFunc);
    void CallSiteSelected(int CallStackIdx);
    // Before and after the handler of an action connected through Connect.
    void ActionTriggered(QAction *pAction);
    void ActionPerformed(QAction *pAction);

public slots:
    virtual void Clear();
    virtual void Repaint();
    virtual void Update(U32 NewPC);
    virtual void SetFont(int FontID, QFont &Font);
    virtual void SetColor(int ColorID, QColor &Color);
    virtual void SetPreference(int VarID, int Value);
    virtual void SetWindowTitle(QString Title);
    virtual void SetFlag(WINDOW_FLAGS Flag, bool Enabled);
    virtual void ShowContextMenu(QPoint Pos);
    // Lang: 1 C, 2 C++, 3 assembler, 4 a disassembly line, else plain text.
    virtual void SetSrcLanguage(int Lang);
    virtual void SetUpdateMode(WIN_UPDATE_MODES Mode);
    virtual void SetEnabled(bool Enabled);
    virtual void SetActive(bool Active);
    // Act only when the window has one or two scroll bars.
    virtual void ScrollToTop();
    virtual void ScrollToBottom();
    virtual void ScrollToLeft();   // 65,535 pixels to the left, not a jump to the minimum
    virtual void ScrollToRight();
    virtual void ScrollBy(int dx, int dy);
    // View state kept under a caller's id (the hash of the program file path).
    virtual void ClearStateBackup();
    virtual void BackupState(int StateID);
    virtual void RestoreState(int StateID, U32 DoNotRestoreFlags = 0);
    virtual void ExpandAll();
    virtual void CollapseAll();
    // Emits DisplayFormatChanged; the value is stored when that reaches
    // OnDisplayFormatChanged.
    virtual void SetDisplayFormat(int DisplayFormat);
    // -1: the window did not handle the action.
    virtual I64 PerformAction(int ActionID, QVariant v0 = QVariant(), QVariant v1 = QVariant(),
                              QVariant v2 = QVariant(), QVariant v3 = QVariant());
    virtual U8 GetDisplayFormat();
    // The object name of the dock frame (the parent), else the window's own.
    virtual QString GetName();
    virtual QString GetDisplayName();
    // What the "Clear?" question puts after the action's text.
    virtual QString GetClearAllPostfix();
    virtual QString GetEmptyWindowText(DEBUG_STATES State);
    // Empty: no button.
    virtual QString GetEmptyWindowButtonText(DEBUG_STATES State);
    // One line of window configuration kept in the project user file.
    virtual QString GetUserConfigStr();
    virtual void SetUserConfigStr(QString ConfigStr);
    virtual QString GetStatusText();
    virtual WINDOW_FLAGS GetFlags();
    // True when any bit of Flag is set.
    virtual bool TestFlag(WINDOW_FLAGS Flag);
    virtual bool HasFocus();
    virtual bool IsContentsModifiable();
    virtual bool IsEnabled();
    virtual bool IsEmpty();
    virtual bool IsOpen();
    // A docked tab behind another counts as not visible; a shown floating
    // dock counts as visible even when covered.
    virtual bool IsVisible();
    // Not visible, but its parent is shown (a tab behind another).
    virtual bool IsObscured();
    virtual bool IsFloating();
    virtual bool IsActive();
    // True while an operation that Escape cancels is under way.
    virtual bool IsEscKeyOpActive();
    CDockWindow *GetDock() const;

    // The selection mesh and the main window's notices, which the main
    // window joins to every window.
    virtual void OnSrcLocSelected(CSrcLoc Loc, int Type = 0);
    virtual void OnFuncSelected(ELF_SYM_HANDLE ElfHandle);
    virtual void OnSymbolSelected(U64 SymID);
    virtual void OnInstrSelected(I64 Addr);
    // Type: a CorePlugin::PLUGIN_TYPES value.
    virtual void OnPluginLoaded(QString FilePath, int Type);
    virtual void OnPluginUnloaded(QString FilePath, int Type);
    virtual void OnPluginReconfigured(QString FilePath, int Type);
    virtual void OnDataFileOpened(QString FilePath);
    virtual void OnDataFileAboutToDownload(QString FilePath);
    virtual void OnDataFileDownloaded(QString FilePath);

protected slots:
    // Paint events of child widgets routed by eventFilter; true when the
    // window painted the widget itself.
    virtual bool OnPaint(QWidget *pWidget);
    virtual void OnFocusChanged(bool HasFocus);
    virtual void OnFocusChanged(QWidget *pOld, QWidget *pNew);
    virtual void OnDragEnter(QDragEnterEvent *pEvent);
    virtual void OnDragDrop(QDropEvent *pEvent);
    virtual void OnDisplayFormatChanged(int Format);
    virtual void OnSizeChanged(int w, int h);
    virtual void OnFlagChanged(WINDOW_FLAGS Flag, bool Value);
    virtual void OnStateChanged(bool Enabled);
    virtual void OnStatusChanged();
    virtual void OnGestureEvent(QGestureEvent *pEvent);
    virtual void OnPinchGestureEvent(QPinchGesture *pEvent);
    virtual void OnFloatingStateChanged(bool IsFloating);
    virtual void OnVisibilityChanged(bool Visible);
    virtual void OnActivationChanged(bool Active);
    virtual void OnContextMenuRequested(QPoint Pos);
    virtual void OnTooltipRequested(QPoint Pos);
    virtual void OnEmptyWindowButtonClicked();
    virtual void OnContentChanged();
    virtual void OnActionAddTriggered();
    virtual void OnActionClearTriggered();
    virtual void OnActionSetDispFormTriggered();
    virtual void OnCallFrameEvaluated(int Index);
    virtual void OnCallStackUnwinded();

protected:
    virtual void RefreshContentState();
    virtual void ConnectSignals();
    // Called on every show for the Add (334) and Clear (335) actions, so a
    // window can give them its own icon and text.
    virtual void SetupStandardAction(int ActionID, QAction *pAction);
    // Add and Clear lose their key to an action of the window with the same key.
    void YieldStandardShortcuts();
    // Adds "Display &All As" with the five formats to a context menu.
    virtual void AddDisplayFormatMenu(QPoint Pos, CPopupMenu *pMenu);
    virtual void SetContentVisible(bool Visible);
    virtual void UpdateActions();
    virtual void UpdateEmptyWindow();
    virtual QRect GetEmptyWindowTextRect(QString Text);
    virtual QRect GetEmptyWindowButtonRect(QString IconName);
    // Between BeginSettings and the matching EndSettings.
    bool IsApplyingSettings() const { return m_settingsDepth > 0; }
    // After the last SetFont or SetPreference of a batch (EndSettings).
    virtual void OnSettingsApplied();

    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Drops reach OnDragEnter and OnDragDrop.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    CWindowForm *ui = nullptr;

private:
    void Init();
    // Whether the update mode lets halt, reset and step notices reach Update.
    bool IsUpdatePermitted();
    QList<QScrollBar *> GetScrollBars() const;

    U8 m_enabled = true;
    U8 m_active = false;
    U8 m_hasFocus = false;
    U8 m_displayFormat = DISPLAY_FORMAT_AUTO;
    WINDOW_FLAGS m_flags = WINDOW_FLAGS_DEFAULT;
    WIN_UPDATE_MODES m_updateMode = WIN_UPDATE_IF_VISIBLE;
    // The dock frame the window was created in; IsVisible reads it.
    CDockWindow *m_dock = nullptr;
    QActionGroup *m_displayFormatGroup = nullptr;
    // The focus proxy set aside while the content is hidden, given back when it shows.
    QPointer<QWidget> m_hiddenFocusProxy;
    int m_settingsDepth = 0;   // open BeginSettings calls
};
