// CMemoryWindow: construction, settings, title, item format, access width, font and geometry.
#include "ui/data/memory/MemoryWindow.h"

#include "ui/data/memory/EditOverlay.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/TextEdit.h"

#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Parse.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QLayout>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

// Builds the memory window's timers and connections, keeps its settings, and turns the editor's
// font and size into bytes per line and visible lines. A change of item size or window size takes
// one path: UpdateGeometry recomputes the layout, the view buffer in m_content is resized, its
// lines are marked and FlushRepaint passes the marks to the viewport. These steps share m_content,
// so the layout must be current before the buffer is resized. Window resizes first go through the
// single-shot m_updateTimer. Settings are grouped by object name, so the name has to be set before
// they are loaded.
int CMemoryWindow::s_instanceCount = 0;

namespace {

// The scroll bar's value is the view start minus this (its range is signed).
constexpr I64 kScrollBarBias = 0x7FFFFFFF;

// Must not be called before the constructor has set the object name; otherwise the windows would
// share one nameless group.
QStringList SettingsGroup(const QObject *window)
{
    return {QStringLiteral("AppData"), window->objectName()};
}

// An address box entry as the box shows it: upper-case digits, "0x" kept lower case.
QString NormalizeHistoryText(const QString &text)
{
    // Symbols and expressions are returned unchanged, since their case may matter.
    if (!Util::IsHexNumber(text))
        return text;
    // "0x20001abc" becomes "0X20001ABC" and then "0x20001ABC", so spellings that differ only in
    // case compare equal in the history.
    QString t = text.toUpper();
    if (t.startsWith(QLatin1String("0X")))
        t[1] = QLatin1Char('x');
    return t;
}

} // namespace

int CMemoryWindow::GetInstanceCount()
{
    return s_instanceCount;
}

CMemoryWindow::CMemoryWindow(QWidget *pParent, Qt::WindowFlags Flags, int Number) : CWindow(pParent, QString(), Flags)
{
    // The count is raised at the end of the constructor, so with Number -1 the first window gets
    // number 0.
    m_instanceNumber = U32(Number >= 0 ? Number : s_instanceCount);
    m_form.SetupUi(this);
    GuiAction::Link(this);
    setObjectName(QStringLiteral("MemoryWindow%1").arg(m_instanceNumber));
    setFocusProxy(m_form.textEditor);
    setContextMenuPolicy(Qt::CustomContextMenu);
    m_form.textEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, true);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, true);
    SetFlag(WINDOW_FLAG_ACCEPT_DROPS, true);
    ApplyEditorFont(GetFont(FONT_APP_MONO));
    // Qt no longer erases the background before a paint event, so the painting code has to cover
    // the whole area it is asked to draw.
    m_form.textEditor->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_form.textEditor->document()->setDocumentMargin(2);
    m_form.scrollBar->setRange(-0x7FFFFFFF, 0x7FFFFFFF);
    // Address 0 lies at the lower end of the range: 0 - 0x7FFFFFFF. Address 0x7FFFFFFF is the
    // value 0.
    m_form.scrollBar->setValue(int(-kScrollBarBias));

    m_overlay = new CEditOverlay(m_form.textEditor->viewport());
    m_overlay->setFont(GetFont(FONT_APP));
    // The timers are children of the window and are deleted with it. None is started here.
    auto newTimer = [this](int ms, bool single) {
        auto *t = new QTimer(this);
        t->setInterval(ms);
        t->setSingleShot(single);
        return t;
    };
    // The 0 is only a start value: a repeating timer with interval 0 fires on every pass of the
    // event loop, so a real interval must be set before it is started.
    m_autoUpdateTimer = newTimer(0, false);
    m_editUpdateTimer = newTimer(EDIT_DELAY_MS, true);
    m_updateTimer = newTimer(100, true);
    m_scrollDelayTimer = newTimer(100, true);
    m_autoScrollTimer = newTimer(20, false);
    m_readWatchdog = newTimer(READ_WATCHDOG_MS, true);
    m_form.toolBar->hide();
    UpdateToolbarHeight();

    // Comes after the overlay and the timers have been created, because they are senders in these
    // connections.
    ConnectSignals();
    LoadSettings();
    // A window always starts with automatic access, whatever was stored.
    SetAccessWidth(0);
    m_content.Levels.clear();
    Repaint();
    UpdateActions();
    UpdateTitle();
    ++s_instanceCount;
    // LoadSettings may have shown the toolbar if a device is already connected. SetContentVisible
    // shows the toolbar and the central widget together.
    m_form.toolBar->hide();
    centralWidget()->hide();
}

CMemoryWindow::~CMemoryWindow()
{
    // Runs in the destructor's body, while the widgets and m_content it reads still exist.
    SaveSettings();
    --s_instanceCount;
    m_content.FreeViews();
}

void CMemoryWindow::ConnectSignals()
{
    // The base's connections were made by its own constructor.
    connect(m_form.scrollBar, &QScrollBar::actionTriggered, this, &CMemoryWindow::OnScrollbarActionTriggered);
    connect(m_form.addressBox->lineEdit(), &QLineEdit::returnPressed, this, &CMemoryWindow::OnAddrBoxEditingFinished);
    // QComboBox sends activated only for a choice by the user, so refilling the list in
    // RefillAddressBox does not start a go-to.
    connect(m_form.addressBox, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { OnAddrBoxEditingFinished(); });
    m_form.addressBox->lineEdit()->installEventFilter(this);
    // The toolbar's extension button is Qt's own child; without it the menu is simply not offered.
    if (auto *chevron = m_form.toolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        connect(chevron, &QToolButton::clicked, this, &CMemoryWindow::OnToolbarChevronClicked);
    connect(m_autoUpdateTimer, &QTimer::timeout, this, &CMemoryWindow::OnAutoUpdateTimerTimeout);
    connect(m_editUpdateTimer, &QTimer::timeout, this, &CMemoryWindow::OnEditUpdateTimerTimeout);
    connect(m_updateTimer, &QTimer::timeout, this, &CMemoryWindow::OnUpdateTimerTimeout);
    connect(m_scrollDelayTimer, &QTimer::timeout, this, &CMemoryWindow::OnScrollActionDelayTimeout);
    connect(m_autoScrollTimer, &QTimer::timeout, this, &CMemoryWindow::OnAutoScrollSelectionTimerTimeout);
    connect(m_readWatchdog, &QTimer::timeout, this, &CMemoryWindow::OnReadWatchdogTimeout);
    // Pointers to members let one static table serve all memory windows; the loop below resolves
    // them against this window's own form. Rows that share a handler are told apart there by
    // sender().
    struct Slot {
        QAction *CMemoryWindowForm::*Action;
        void (CMemoryWindow::*Handler)();
    };
    static const Slot kSlots[] = {
        {&CMemoryWindowForm::actionMemoryViewAddress, &CMemoryWindow::OnActionViewAddressTriggered},
        {&CMemoryWindowForm::actionMemoryView1ByteItems, &CMemoryWindow::OnActionViewFormatTriggered},
        {&CMemoryWindowForm::actionMemoryView2ByteItems, &CMemoryWindow::OnActionViewFormatTriggered},
        {&CMemoryWindowForm::actionMemoryView4ByteItems, &CMemoryWindow::OnActionViewFormatTriggered},
        {&CMemoryWindowForm::actionMemoryAccess1ByteItems, &CMemoryWindow::OnActionAccessWidthTriggered},
        {&CMemoryWindowForm::actionMemoryAccess2ByteItems, &CMemoryWindow::OnActionAccessWidthTriggered},
        {&CMemoryWindowForm::actionMemoryAccess4ByteItems, &CMemoryWindow::OnActionAccessWidthTriggered},
        {&CMemoryWindowForm::actionMemoryFill, &CMemoryWindow::OnActionFillTriggered},
        {&CMemoryWindowForm::actionMemorySave, &CMemoryWindow::OnActionSaveTriggered},
        {&CMemoryWindowForm::actionMemoryLoad, &CMemoryWindow::OnActionLoadTriggered},
        {&CMemoryWindowForm::actionMemoryAutoRefresh, &CMemoryWindow::OnActionAutoRefreshTriggered},
        {&CMemoryWindowForm::actionMemoryShowToolbar, &CMemoryWindow::OnActionShowToolbarTriggered},
        {&CMemoryWindowForm::actionMemoryCopy, &CMemoryWindow::OnActionCopyTriggered},
        {&CMemoryWindowForm::actionMemoryPaste, &CMemoryWindow::OnActionPasteTriggered},
        {&CMemoryWindowForm::actionMemoryCopyText, &CMemoryWindow::OnActionCopyTextTriggered},
        {&CMemoryWindowForm::actionMemoryCopyHex, &CMemoryWindow::OnActionCopyHexTriggered},
        {&CMemoryWindowForm::actionMemoryCopyBinary, &CMemoryWindow::OnActionCopyBinaryTriggered},
        {&CMemoryWindowForm::actionMemoryCopyIntList, &CMemoryWindow::OnActionCopyIntListTriggered},
    };
    for (const Slot &s : kSlots) {
        QAction *action = m_form.*s.Action;
        // Bracketed, so that the action's run is heard like every window's.
        ConnectAction(action, this, s.Handler);
    }
    connect(m_overlay, &CEditOverlay::Closed, this, &CMemoryWindow::OnItemEditingFinished);
    // Unlike activated, currentIndexChanged is also sent when code changes the selection, so
    // setting the box's index runs the handler too.
    connect(m_form.refreshBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { OnRefreshRateChanged(); });
    connect(this, &QWidget::customContextMenuRequested, this, &CMemoryWindow::OnContextMenuRequested);
    // The position arrives in the editor's coordinates, while the window's own signal above
    // delivers window coordinates. The detour through global coordinates makes both calls mean the
    // same.
    connect(m_form.textEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        OnContextMenuRequested(mapFromGlobal(m_form.textEditor->mapToGlobal(pos)));
    });
    // Both are needed: Qt delivers key events to the editor, but paint and mouse events to its
    // viewport.
    m_form.textEditor->installEventFilter(this);
    m_form.textEditor->viewport()->installEventFilter(this);
}

// --- Settings ---------------------------------------------------------------------------

void CMemoryWindow::LoadSettings()
{
    const QStringList group = SettingsGroup(this);
    // A stored value that is no number converts to 0, which SetItemSize turns into 1 and
    // SetAccessWidth takes as automatic.
    SetItemSize(CSettingsStore::GetValue(group, QStringLiteral("Bytes Per Item"), 1).toUInt());
    SetAccessWidth(CSettingsStore::GetValue(group, QStringLiteral("Access Width"), 0).toUInt());
    ShowToolbar(CSettingsStore::GetValue(group, QStringLiteral("Show Toolbar"), true).toBool());
    // Entries are kept as the box shows them, so that one address is one entry.
    m_history.clear();
    for (const QString &entry :
         CSettingsStore::GetValue(group, QStringLiteral("Address Box Items"), QStringList()).toStringList()) {
        const QString text = NormalizeHistoryText(entry.trimmed());
        if (!text.isEmpty() && !m_history.contains(text) && m_history.size() < 10)
            m_history.append(text);
    }
    RefillAddressBox();
    // ok stays false with an empty history. A first entry that does not parse as a number, such as
    // a symbol, is treated alike: the address is 0 and does not count as chosen.
    bool ok = false;
    const I64 first = m_history.isEmpty() ? 0 : Util::ParseInt(m_history.first(), 16, &ok);
    m_address = ok ? U32(first) : 0;
    m_addressChosen = ok;
    restoreGeometry(CSettingsStore::GetValue(group, QStringLiteral("Window Geometry")).toByteArray());
    m_lastInputText = CSettingsStore::GetValue(group, QStringLiteral("Last Input Text"), QStringLiteral("0")).toString();
}

void CMemoryWindow::SaveSettings()
{
    const QStringList group = SettingsGroup(this);
    CSettingsStore::SetValue(group, QStringLiteral("Bytes Per Item"), m_content.Layout.ItemSize);
    CSettingsStore::SetValue(group, QStringLiteral("Access Width"), m_accessWidth);
    CSettingsStore::SetValue(group, QStringLiteral("Show Toolbar"), m_form.actionMemoryShowToolbar->isChecked());
    // Puts the current address at the head of the history before the history is stored, because
    // LoadSettings takes the start address from the first entry.
    AddToHistory(Util::FormatHex(m_address, 0, false));
    CSettingsStore::SetValue(group, QStringLiteral("Address Box Items"), m_history);
    CSettingsStore::SetValue(group, QStringLiteral("Window Geometry"), saveGeometry());
    CSettingsStore::SetValue(group, QStringLiteral("Last Input Text"), m_lastInputText);
}

void CMemoryWindow::AddToHistory(const QString &Text)
{
    const QString text = NormalizeHistoryText(Text.trimmed());
    if (text.isEmpty())
        return;
    // A known text only moves to the front. For a new one the oldest entries go until 9 are left,
    // so that the prepend below gives at most 10.
    if (m_history.contains(text))
        m_history.removeAll(text);
    else
        while (m_history.size() > 9)
            m_history.removeLast();
    m_history.prepend(text);
    RefillAddressBox();
    // RefillAddressBox puts back the text that stood in the box, so the new text has to be set
    // after it.
    m_form.addressBox->setEditText(text);
}

void CMemoryWindow::RefillAddressBox()
{
    // Clearing and refilling the box changes its index and its text. The flag is false for just
    // that time, and the text being edited is saved and put back, since clear() would lose it.
    m_addrBoxReady = false;
    const QString edit = m_form.addressBox->currentText();
    m_form.addressBox->clear();
    for (const QString &entry : m_history)
        m_form.addressBox->addItem(NormalizeHistoryText(entry));
    m_form.addressBox->setEditText(edit);
    m_addrBoxReady = true;
}

// --- Title ------------------------------------------------------------------------------

QString CMemoryWindow::GetDisplayName()
{
    // A view address of 0 counts as no view, and the title then names m_address.
    const U32 shown = m_content.View.Addr ? m_content.View.Addr : m_address;
    return QStringLiteral("Memory Content @ ") + Util::FormatHex(shown, 0, false, true);
}

QString CMemoryWindow::GetName()
{
    // The digit separators are taken out, so the name holds the address as one plain run of
    // digits.
    return GetDisplayName().remove(Util::DIGIT_SEPARATOR);
}

void CMemoryWindow::UpdateTitle()
{
    QString title = GetDisplayName();
    // The interval is in milliseconds and is passed on times 1000: 500 ms becomes 500000. The null
    // test allows a call before the constructor has made the timer.
    if (m_autoUpdateTimer && m_autoUpdateTimer->isActive())
        title += QStringLiteral(", ") + Util::FormatTime(U64(m_autoUpdateTimer->interval()) * 1000, true)
                 + QStringLiteral(" refresh");
    SetWindowTitle(title);
}

void CMemoryWindow::OnActivationChanged(bool)
{
    UpdateTitle();
}

void CMemoryWindow::OnVisibilityChanged(bool Visible)
{
    // A window made while connected shows its content once its dock shows.
    if (Visible)
        RefreshContentState();
    CWindow::OnVisibilityChanged(Visible);
}

// --- Display format, access width, font -------------------------------------------------

void CMemoryWindow::SetItemSize(U32 Size)
{
    if (Size != 2 && Size != 4)
        Size = 1;
    // Set before the early return, because a checkable action has already toggled itself when it
    // is triggered and must be put right even if the size stays the same.
    m_form.actionMemoryView1ByteItems->setChecked(Size == 1);
    m_form.actionMemoryView2ByteItems->setChecked(Size == 2);
    m_form.actionMemoryView4ByteItems->setChecked(Size == 4);
    if (m_content.Layout.ItemSize == Size)
        return;
    m_content.Layout.ItemSize = Size;
    OnItemFormatChanged();
}

void CMemoryWindow::OnActionViewFormatTriggered()
{
    const QObject *s = sender();
    U32 size = 1;
    if (s == m_form.actionMemoryView2ByteItems)
        size = 2;
    else if (s == m_form.actionMemoryView4ByteItems)
        size = 4;
    // The checked state follows the size even when the same action is triggered again.
    m_content.Layout.ItemSize = 0;
    // The 0 set above equals none of the valid sizes, so SetItemSize does not return early and the
    // view is laid out again.
    SetItemSize(size);
}

void CMemoryWindow::OnItemFormatChanged()
{
    CloseOverlay();
    // Taken before the resize, to tell afterwards which bytes are new. If the view grows from 512
    // to 1024 bytes, only the 512 bytes at View.Addr + 512 are requested; a view that was empty is
    // read whole, and one that shrinks is not read at all.
    const U32 before = m_content.View.Length;
    UpdateGeometry();
    const bool grew = m_content.ResizeView();
    m_content.InvalidateAllLines();
    if (grew && before > 0 && m_content.View.Length > before)
        RequestView(m_content.View.Addr + before, m_content.View.Length - before);
    else if (grew && before == 0 && m_content.View.Length > 0)
        RequestWholeView();
    FlushRepaint();
}

void CMemoryWindow::SetAccessWidth(U32 Width)
{
    if (Width != 0 && Width != 1 && Width != 2 && Width != 4)
        Width = 0;
    m_accessWidth = Width;
    m_form.actionMemoryAccess1ByteItems->setChecked(Width == 1);
    m_form.actionMemoryAccess2ByteItems->setChecked(Width == 2);
    // Automatic access (0) has no action of its own, so the 4-byte action is shown checked for it
    // as well.
    m_form.actionMemoryAccess4ByteItems->setChecked(Width == 4 || Width == 0);
    // The cached bytes were read with another width: read them again.
    if (m_content.View.Length > 0) {
        // The status is reset before the request, so that bytes read with the old width do not
        // pass for valid until the answer arrives.
        MEMCACHE_SetStatus(m_content.View.Addr, m_content.View.Length, MEM_BYTE_UNKNOWN);
        RequestWholeView();
    }
}

void CMemoryWindow::OnActionAccessWidthTriggered()
{
    const QObject *s = sender();
    if (s == m_form.actionMemoryAccess1ByteItems)
        SetAccessWidth(1);
    else if (s == m_form.actionMemoryAccess2ByteItems)
        SetAccessWidth(2);
    else if (s == m_form.actionMemoryAccess4ByteItems)
        SetAccessWidth(4);
}

void CMemoryWindow::ApplyEditorFont(const QFont &Font)
{
    // The cell size measured here is what the geometry and the repaint rectangles are computed
    // from, so it has to be set before UpdateGeometry is called for a new font.
    m_cells.SetFont(Font);
    m_charWidth = m_cells.CellWidth();
    m_lineHeight = m_cells.LineHeight();
    m_form.textEditor->setFont(Font);
    // At 8 pixels per character this is 200 pixels, the narrowest width in which a line is still
    // laid out. The max keeps the product above 0 when the font gives no width.
    m_form.textEditor->setMinimumWidth(CMemoryLayout::MIN_COLUMNS * std::max(m_charWidth, 1));
}

void CMemoryWindow::SetFont(int FontID, QFont &Font)
{
    if (FontID != FONT_APP_MONO)
        return;
    ApplyEditorFont(Font);
    m_overlay->setFont(GetFont(FONT_APP));
    // The overlay was placed for the old cell size and would no longer cover its item.
    CloseOverlay();
    UpdateToolbarHeight();
    UpdateGeometry();
    Update(m_address);
}

void CMemoryWindow::UpdateToolbarHeight()
{
    // Tall enough for the address box (descenders included) inside the
    // toolbar's own margins and frame.
    const QMargins margins = m_form.toolBar->layout()->contentsMargins();
    const int frame = m_form.toolBar->style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, m_form.toolBar);
    const int box = m_form.addressBox->sizeHint().height() + margins.top() + margins.bottom() + 2 * frame;
    // With a font height of 16 and a box of 22 pixels plus margins of 2 and 2 and a frame of 1,
    // the candidates are 23, 24 and 28, and the toolbar becomes 28 high.
    const int height = std::max({23, int(1.5 * QFontMetrics(font()).height()), box});
    m_form.toolBar->setFixedHeight(height);
}

void CMemoryWindow::SetPreference(int VarID, int Value)
{
    // A negative group size becomes 0, which means no groups. Other ids change no value here but
    // still repaint.
    if (VarID == PREF_ALIGN_VIEW_START)
        m_alignViewStart = Value != 0;
    else if (VarID == PREF_GROUP_SIZE)
        m_content.Layout.GroupSize = U32(std::max(Value, 0));
    Repaint();
    UpdateTitle();
}

// --- Geometry ---------------------------------------------------------------------------

int CMemoryWindow::VisibleLineCount() const
{
    // A hidden editor counts as having no lines, so the geometry must be computed again once it is
    // shown.
    if (!m_form.textEditor->isVisible() || m_lineHeight <= 0)
        return 0;
    // The extra line covers a partly visible one at the bottom: 330 pixels at 16 per line give 20
    // + 1 = 21. A height of exactly 320 also gives 21.
    return m_form.textEditor->viewport()->height() / m_lineHeight + 1;
}

U32 CMemoryWindow::ComputeBytesPerLine() const
{
    if (m_charWidth <= 0)
        return 0;
    // A viewport 642 pixels wide with a margin of 2 and 8-pixel characters has 80 columns; a
    // remainder of less than one character is dropped.
    const int columns = (m_form.textEditor->viewport()->width() - m_margin) / m_charWidth;
    return CMemoryLayout::ComputeBytesPerLine(columns, m_content.Layout.ItemSize);
}

// Changes only the numbers of the layout. Resizing the buffer and repainting are left to the
// caller.
bool CMemoryWindow::UpdateGeometry()
{
    const U32 bytes = ComputeBytesPerLine();
    // When the editor is too narrow for a line, the line count is 0 too, so the two values
    // describe an empty view together.
    const int lines = bytes ? VisibleLineCount() : 0;
    const bool changed = bytes != m_content.Layout.BytesPerLine || lines != m_content.VisibleLines;
    m_content.Layout.BytesPerLine = bytes;
    m_content.VisibleLines = lines;
    return changed;
}

void CMemoryWindow::OnSizeChanged(int, int)
{
    CloseOverlay();
    // Starting a running timer restarts it, so dragging the window's edge leads to one new layout,
    // 100 ms after the last size change.
    if (!IsEmpty())
        m_updateTimer->start();
    m_form.addressBox->setMinimumWidth(24 * QFontMetrics(m_form.addressBox->font()).horizontalAdvance(QLatin1Char('0')));
}

void CMemoryWindow::OnUpdateTimerTimeout()
{
    // The order matters: the buffer is sized from the new layout, the repaint uses both, and
    // Update comes last so that it works with the final geometry.
    UpdateGeometry();
    m_content.ResizeView();
    m_content.InvalidateAllLines();
    FlushRepaint();
    Update(m_address);
}

void CMemoryWindow::CloseOverlay()
{
    // The null test covers calls made before the constructor has created the overlay.
    if (m_overlay && m_overlay->isVisible())
        m_overlay->Discard();
}

// --- Framework --------------------------------------------------------------------------

bool CMemoryWindow::IsConnected() const
{
    const CDevice *device = DEVEVENT_GetDevice();
    return device && device->IsConnected();
}

bool CMemoryWindow::HasBgMemAccess() const
{
    CDevice *device = DEVEVENT_GetDevice();
    return device && device->IsBgMemAccessSupported();
}

bool CMemoryWindow::IsEmpty()
{
    // Empty means not connected: a connected window whose bytes could not be read is not empty.
    return !IsConnected();
}

bool CMemoryWindow::IsEscKeyOpActive()
{
    return m_content.HasSelection();
}

void CMemoryWindow::Clear()
{
    // The overlay edits bytes of the view, so it is closed before the view is freed. m_address is
    // kept.
    CloseOverlay();
    m_content.FreeViews();
    m_content.PendingScroll = 0;
    emit ContentChanged();
    UpdateTitle();
}

void CMemoryWindow::Repaint()
{
    m_content.InvalidateAllLines();
    FlushRepaint();
}

void CMemoryWindow::FlushRepaint()
{
    QWidget *viewport = m_form.textEditor->viewport();
    // Lines are marked first and flushed together. QWidget::update only schedules a paint event,
    // so nothing has been drawn yet when this returns.
    if (m_content.RepaintAll) {
        viewport->update();
    } else {
        for (int line : std::as_const(m_content.RepaintLines))
            viewport->update(0, line * m_lineHeight, viewport->width(), m_lineHeight);
    }
    m_content.ClearRepaint();
}

void CMemoryWindow::SetContentVisible(bool Visible)
{
    // The action keeps the user's choice while the content is hidden, so the toolbar comes back
    // only if it was wanted.
    m_form.toolBar->setVisible(Visible && m_form.actionMemoryShowToolbar->isChecked());
    centralWidget()->setVisible(Visible);
    // While the editor was hidden, VisibleLineCount gave 0. The delayed update recomputes the
    // geometry once Qt has laid out the widgets.
    if (Visible)
        m_updateTimer->start();
}

void CMemoryWindow::UpdateActions()
{
    const bool enable = !IsEmpty();
    m_form.toolBar->setEnabled(enable);
    // Qt leaves a child that was disabled explicitly disabled when its parent is enabled, so the
    // children are set one by one.
    for (QWidget *w : m_form.toolBar->findChildren<QWidget *>())
        w->setEnabled(enable);
    CWindow::UpdateActions();
}

void CMemoryWindow::ShowToolbar(bool Show)
{
    m_form.actionMemoryShowToolbar->setChecked(Show);
    // Without a connection only the checked state is recorded; the toolbar itself stays hidden.
    m_form.toolBar->setVisible(Show && !IsEmpty());
    // The toolbar takes its height from the editor or gives it back, which changes the number of
    // visible lines.
    if (m_content.HasView())
        m_updateTimer->start();
}

void CMemoryWindow::OnActionShowToolbarTriggered()
{
    m_form.addressBox->setEditText(Util::FormatHex(m_content.View.Addr, 0, false));
    // Qt toggles a checkable action before it sends triggered, so isChecked() is already the new
    // state.
    ShowToolbar(m_form.actionMemoryShowToolbar->isChecked());
}

void CMemoryWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool Value)
{
    CWindow::OnFlagChanged(Flag, Value);
    if (Flag == WINDOW_FLAG_ACCEPT_DROPS) {
        // Qt offers a drag to the widget under the mouse that accepts drops, so the flag has to
        // reach the editor, its viewport, the address box and its edit line.
        m_form.textEditor->setAcceptDrops(Value);
        m_form.textEditor->viewport()->setAcceptDrops(Value);
        m_form.addressBox->setAcceptDrops(Value);
        m_form.addressBox->lineEdit()->setAcceptDrops(Value);
    }
}
