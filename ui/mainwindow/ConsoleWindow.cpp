// The command console window: log lines and commands in colour with time stamps, and a command line.
#include "ConsoleWindow.h"

#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TextEdit.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// Shows the messages of the console model in two parallel text columns, time stamps and text, and
// hands typed commands back to the model. ShowMessage appends a message to both columns, DrainDone
// then scrolls to the end and measures again, and Cleared empties the widgets. The columns have
// separate documents, so they must gain and lose the same number of lines to stay side by side.
// Keys in the input line arrive through the event filter and go to the model for execution,
// history and completion. The model gets the window as its view last in construction and loses it
// first in destruction.
static_assert(int(CONSOLE_COLOR_USER) == int(COLOR_LOGGING_USER) && int(CONSOLE_COLOR_ERROR) == int(COLOR_LOGGING_ERROR)
                  && int(CONSOLE_COLOR_SCRIPT) == int(COLOR_LOGGING_SCRIPT),
              "the console model names the colour table's ids");

namespace {
// Set by the constructor and reset by the destructor. It does not own the window, whose QWidget
// parent deletes it.
CConsoleWindow *g_console = nullptr;

// Constructing the layout with the parent installs it there, so callers just add widgets. Spacing
// and margins are zero so that neighbouring widgets touch.
QHBoxLayout *TightRow(QWidget *parent, const char *name)
{
    auto *row = new QHBoxLayout(parent);
    row->setObjectName(QLatin1String(name));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}
} // namespace

// The parent counts only in the call that creates the window; later calls ignore it.
CConsoleWindow *CConsoleWindow::_GetSingleton(QWidget *parent)
{
    if (!g_console)
        g_console = new CConsoleWindow(parent);
    return g_console;
}

CConsoleWindow::CConsoleWindow(QWidget *parent)
    : CWindow(parent, QStringLiteral("ConsoleWindow"))
    , m_model(CConsoleModel::_GetSingleton())
{
    // Registered before anything is built, so code that asks for the singleton during construction
    // gets this object and does not create a second one. A window constructed directly becomes the
    // singleton too.
    if (!g_console)
        g_console = this;
    BuildForm();
    // The base's constructor connected its own signals only.
    CConsoleWindow::ConnectSignals();
    SetFlag(WINDOW_FLAG_MODIFIABLE, true);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE | WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    m_model->AddCommandListener(this);
    ApplyConsoleFont();
    // Needs the actions and widgets from BuildForm, and takes the start state from the preference.
    SetSidebarVisible(*SysVars[PREF_SHOW_TIMESTAMPS_CONSOLE].Value != 0);
    resize(504, 191);
    // Giving the window the focus puts it into the message view.
    setFocusProxy(m_editor);
    // Messages posted before the window existed are shown from here on.
    m_model->SetView(this);
}

CConsoleWindow::~CConsoleWindow()
{
    // Detached first, so the model no longer holds a view that is being destroyed.
    m_model->SetView(nullptr);
    (void)m_model->SetLogFile(QString());   // closes and deletes the console log file
    // A second instance must not reset the pointer to the registered one.
    if (g_console == this)
        g_console = nullptr;
}

// Builds three rows from top to bottom: the two text columns, the shared horizontal scroll bar and
// the input line. Connections are left to ConnectSignals, which needs every widget made here.
void CConsoleWindow::BuildForm()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *column = new QVBoxLayout(central);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    auto *frameEditors = new QFrame(central);
    frameEditors->setObjectName(QStringLiteral("frameEditors"));
    frameEditors->setFrameShape(QFrame::NoFrame);
    QHBoxLayout *editors = TightRow(frameEditors, "horizontalLayout_2");
    m_timestamps = new QTextEdit(frameEditors);
    m_timestamps->setObjectName(QStringLiteral("textEditorTS"));
    // This column has no scroll bars to see, but its hidden vertical one still carries the
    // position that ConnectSignals keeps equal to the editor's.
    m_timestamps->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_timestamps->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_timestamps->setLineWrapMode(QTextEdit::NoWrap);
    // Stamps can be neither selected nor edited; the column is display only.
    m_timestamps->setTextInteractionFlags(Qt::NoTextInteraction);
    m_timestamps->setFrameShape(QFrame::NoFrame);
    m_timestamps->setContextMenuPolicy(Qt::CustomContextMenu);
    m_timestamps->document()->setMaximumBlockCount(MAX_LINES);
    m_lineTS = new QFrame(frameEditors);
    m_lineTS->setObjectName(QStringLiteral("lineTS"));
    m_lineTS->setFrameShape(QFrame::VLine);
    m_lineTS->setFrameShadow(QFrame::Sunken);
    m_editor = new CTextEdit(frameEditors);
    m_editor->setObjectName(QStringLiteral("textEditor"));
    m_editor->setReadOnly(true);
    m_editor->setAcceptRichText(false);
    // Without this each inserted message would also be kept as an undo step.
    m_editor->setUndoRedoEnabled(false);
    m_editor->setLineWrapMode(QTextEdit::NoWrap);
    // The view's own bar is hidden but stays in use as the source of range and value for the
    // shared bar below.
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->viewport()->setCursor(Qt::IBeamCursor);
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    m_editor->setFocusPolicy(Qt::StrongFocus);
    m_editor->setFrameShape(QFrame::NoFrame);
    // Both columns drop their oldest lines alike, so they stay side by side.
    m_editor->document()->setMaximumBlockCount(MAX_LINES);
    editors->addWidget(m_timestamps);
    editors->addWidget(m_lineTS);
    editors->addWidget(m_editor);
    column->addWidget(frameEditors);

    // The message view's horizontal scroll bar stands under both columns.
    m_frameScrollbar = new QFrame(central);
    m_frameScrollbar->setObjectName(QStringLiteral("frameScrollbar"));
    QHBoxLayout *scrollRow = TightRow(m_frameScrollbar, "layout");
    auto *scrollInner = new QHBoxLayout;
    scrollInner->setObjectName(QStringLiteral("layoutScrollbar"));
    scrollInner->setSpacing(0);
    m_hScrollBar = new QScrollBar(Qt::Horizontal, m_frameScrollbar);
    m_hScrollBar->setObjectName(QStringLiteral("scrollBarHorizontal"));
    m_corner = new QWidget(m_frameScrollbar);
    m_corner->setObjectName(QStringLiteral("cornerWidget"));
    // A square as wide as the bar is high. It fills the end of the row below the editor's vertical
    // scroll bar, so the shared bar ends where the text ends.
    const int side = m_hScrollBar->sizeHint().height();
    m_corner->setFixedSize(side, side);
    scrollInner->addWidget(m_hScrollBar);
    scrollInner->addWidget(m_corner);
    scrollRow->addLayout(scrollInner);
    // Stays hidden until UpdateScrollbarFrame finds something to scroll.
    m_frameScrollbar->hide();
    column->addWidget(m_frameScrollbar);

    auto *frame = new QFrame(central);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::Panel);
    // Filled with the base colour, so the arrow label and the frameless input field look like one
    // field.
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    QHBoxLayout *input = TightRow(frame, "horizontalLayout");
    // Replaces the zero margins of TightRow to keep the arrow 3 pixels off the left edge.
    input->setContentsMargins(3, 0, 0, 0);
    m_labelArrow = new QLabel(frame);
    m_labelArrow->setObjectName(QStringLiteral("labelArrow"));
    m_labelArrow->setPixmap(GetPixmap(QStringLiteral("control-000-small.png")));
    m_lineEdit = new QLineEdit(frame);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_lineEdit->setFrame(false);
    input->addWidget(m_labelArrow);
    input->addWidget(m_lineEdit);
    column->addWidget(frame);
    setCentralWidget(central);

    m_actionHelp = new QAction(this);
    m_actionHelp->setObjectName(QStringLiteral("actionConsoleHelp"));
    m_actionShowSidebar = new QAction(this);
    m_actionShowSidebar->setObjectName(QStringLiteral("actionConsoleShowSidebar"));
    m_actionShowSidebar->setCheckable(true);
    // Runs after both actions exist and have their object names, and before the texts below, so
    // that those have the last word.
    GuiAction::Link(this);
    // The window's own texts and key, which the command table leaves open.
    m_actionHelp->setText(QStringLiteral("List Co&mmands"));
    m_actionHelp->setToolTip(QStringLiteral("List Commands"));
    m_actionHelp->setStatusTip(QStringLiteral("Display Command List"));
    m_actionHelp->setIcon(GetIcon(QStringLiteral("quill-help.png")));
    m_actionShowSidebar->setText(QStringLiteral("&Timestamps"));
    m_actionShowSidebar->setToolTip(QStringLiteral("Show Timestamps"));
    m_actionShowSidebar->setStatusTip(QStringLiteral("Show Timestamps"));
    addAction(m_actionHelp);
}

void CConsoleWindow::ConnectSignals()
{
    // The window's Clear action (the base's) runs Window.Clear, which calls Clear.
    ConnectAction(m_actionHelp, this, &CConsoleWindow::OnActionHelpTriggered);
    ConnectAction(m_actionShowSidebar, this, &CConsoleWindow::OnActionShowSidebarTriggered);
    // Both columns translate the position into window coordinates, the ones OnContextMenuRequested
    // expects, so that one handler can tell from the position which column was hit.
    connect(m_editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { OnContextMenuRequested(m_editor->mapTo(this, pos)); });
    connect(m_timestamps, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { OnContextMenuRequested(m_timestamps->mapTo(this, pos)); });
    // The two columns scroll together. A value one column clamps to its own
    // range is not handed back: it would pull the other away from its end.
    QScrollBar *editorV = m_editor->verticalScrollBar();
    QScrollBar *stampsV = m_timestamps->verticalScrollBar();
    // Makes the slot that copies a value to the other bar. If the editor goes to 500 and the
    // stamps end at 480, their bar reports 480; m_scrollSyncing is still true then, so the editor
    // stays at 500.
    const auto follow = [this](QScrollBar *to) {
        return [this, to](int value) {
            if (m_scrollSyncing)
                return;
            // Restores the flag when the slot returns, whichever way it leaves.
            const QScopedValueRollback<bool> syncing(m_scrollSyncing, true);
            to->setValue(value);
        };
    };
    connect(editorV, &QScrollBar::valueChanged, stampsV, follow(stampsV));
    connect(stampsV, &QScrollBar::valueChanged, editorV, follow(editorV));
    // Other stamps come into view while scrolling and may need another width. This is a connection
    // of its own, so the guard above does not suppress it.
    connect(stampsV, &QScrollBar::valueChanged, this, &CConsoleWindow::ResizeSidebarToOptWidth);
    // The shared horizontal scroll bar follows the message view's own.
    QScrollBar *editorH = m_editor->horizontalScrollBar();
    // The range is set before the value, because a slider clamps its value to the range it has at
    // that moment.
    connect(editorH, &QScrollBar::rangeChanged, this, [this, editorH](int min, int max) {
        m_hScrollBar->setRange(min, max);
        m_hScrollBar->setPageStep(editorH->pageStep());
        m_hScrollBar->setValue(editorH->value());
        UpdateScrollbarFrame();
    });
    // The two connections do not run in circles: setValue with the value a bar already has emits
    // nothing.
    connect(editorH, &QScrollBar::valueChanged, m_hScrollBar, &QScrollBar::setValue);
    connect(m_hScrollBar, &QScrollBar::valueChanged, editorH, &QScrollBar::setValue);
    // The filter sees Tab before Qt uses it to move the focus.
    m_lineEdit->installEventFilter(this);
}

// --- Posting -----------------------------------------------------------------

void CConsoleWindow::Print(const QString &text, const QColor &colour, bool fixedPitch)
{
    CConsoleModel::Print(text, colour, fixedPitch);
}

void CConsoleWindow::PrintError(const QString &text)
{
    CConsoleModel::PrintError(text);
}

void CConsoleWindow::PrintLines(const QStringList &lines, const QColor &colour)
{
    // One message per line, in fixed pitch, so that columns made with spaces line up.
    for (const QString &line : lines)
        CConsoleModel::Print(line, colour, true);
}

// --- The view ------------------------------------------------------------------

void CConsoleWindow::ShowMessage(const CONSOLE_MESSAGE &message)
{
    // The index goes to GetColor unchanged, which is why the console's ids must equal those of the
    // colour table, as asserted at the top.
    QColor colour = message.ColorIndex == CONSOLE_COLOR_ARGB ? QColor::fromRgba(message.Argb) : GetColor(message.ColorIndex);
    // A fully transparent colour would be invisible, so it stands for the normal text colour.
    if (message.ColorIndex == CONSOLE_COLOR_ARGB && colour.alpha() == 0)
        colour = GetTextColor(true);
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFont(message.FixedPitch ? GetMonospaceFont(m_font) : m_font);
    // Remembered for ApplyConsoleFont, which sets the editor's current font to the pitch of the
    // latest message.
    m_fixedPitchMode = message.FixedPitch;

    QTextCursor cursor(m_editor->document());
    cursor.movePosition(QTextCursor::End);
    // Must be asked before the insertion. An empty document already has one block, and the first
    // message uses it; a new block would leave a blank line on top.
    const bool first = m_editor->document()->isEmpty();
    if (!first && message.NewParagraph)
        cursor.insertBlock();
    cursor.insertText(message.Text, format);
    // Moves the view's own cursor to the end too, which is where ensureCursorVisible in DrainDone
    // scrolls to.
    m_editor->setTextCursor(cursor);

    // One time stamp per line of the message, right-aligned, in the
    // message's font: a line and its stamp are equally high, so the two
    // columns keep their lines side by side and scroll alike.
    const QString stamp = Util::FormatTime(static_cast<U64>(std::max<qint64>(0, message.ElapsedUs)), false);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    QTextCharFormat stampFormat;
    stampFormat.setFont(format.font());
    QTextCursor stamps(m_timestamps->document());
    stamps.movePosition(QTextCursor::End);
    // LineCount must match the lines the text takes up, or the columns drift apart. For 3 lines in
    // an empty console the first stamp uses the existing block and two are inserted; later
    // messages of 3 lines insert three.
    for (int i = 0; i < message.LineCount; ++i) {
        if (i > 0 || !first)
            stamps.insertBlock(right, stampFormat);
        else
            stamps.setBlockFormat(right);
        stamps.insertText(stamp, stampFormat);
    }
}

void CConsoleWindow::DrainDone()
{
    // Lays the new lines out, so that the scroll ranges include them.
    m_editor->ensureCursorVisible();
    // The stamps follow through the connected scroll bars, so they need no call of their own.
    m_editor->verticalScrollBar()->setValue(m_editor->verticalScrollBar()->maximum());
    // Making the cursor visible can scroll to the end of a long line; this brings the line starts
    // back into view.
    m_editor->horizontalScrollBar()->setValue(m_editor->horizontalScrollBar()->minimum());
    UpdateScrollbarFrame();
    ResizeSidebarToOptWidth();
}

void CConsoleWindow::Cleared()
{
    // A command that is typed but not yet entered is dropped as well.
    m_lineEdit->clear();
    m_editor->clear();
    // Both documents are emptied together, so that the next message finds both with their single
    // first block.
    m_timestamps->clear();
    UpdateScrollbarFrame();
    ResizeSidebarToOptWidth();
}

// Has to run after changes to the text, as the layout decides whether a line is wider than the
// view.
void CConsoleWindow::UpdateScrollbarFrame()
{
    const QScrollBar *h = m_editor->horizontalScrollBar();
    m_frameScrollbar->setVisible(h->minimum() < h->maximum());
    // Qt reports a bar as not visible while its window is hidden, so the corner is right only once
    // this runs with the window shown.
    m_corner->setVisible(m_editor->verticalScrollBar()->isVisible());
}

// Fits the stamp column to the lines in view instead of measuring the whole document, since this
// runs on each scroll step.
void CConsoleWindow::ResizeSidebarToOptWidth()
{
    if (!IsSidebarVisible())
        return;
    // Nothing to show, so the column takes no width, not even the margin.
    if (m_editor->document()->isEmpty()) {
        m_timestamps->setFixedWidth(0);
        return;
    }
    // Line numbers come from pixels. With h = 15, a view 180 high and a scroll value of 300, n is
    // 12 and firstLine is 20. A height of 0 gives 0 for both and avoids a division by zero.
    const int h = GetLineHeight(FONT_CONSOLE);
    const int n = h > 0 ? m_editor->viewport()->height() / h : 0;
    const int firstLine = h > 0 ? m_timestamps->verticalScrollBar()->value() / h : 0;
    int width = 0;
    // Measures the first visible line and the last two; in the example 20, 31 and 30. In a short
    // document the last ones may not exist.
    for (int line : {firstLine, firstLine + n - 1, firstLine + n - 2}) {
        // With n = 0 the computed numbers can be negative, so they are raised to 0. A number past
        // the end gives an invalid block, which is skipped.
        const QTextBlock block = m_timestamps->document()->findBlockByNumber(std::max(0, line));
        if (block.isValid())
            width = std::max(width, GetTextWidth(FONT_CONSOLE, block.text()));
    }
    m_timestamps->setFixedWidth(width + 10);
}

// Asks the action and not the widget, because a widget in a hidden window counts as not visible
// even when the column is switched on.
bool CConsoleWindow::IsSidebarVisible() const
{
    return m_actionShowSidebar->isChecked();
}

// --- Slots -------------------------------------------------------------------------

void CConsoleWindow::Clear()
{
    // No widget is touched here; emptying them is the work of Cleared.
    m_model->Clear();
    CWindow::Clear();
}

// The font passed in is not used: ApplyConsoleFont looks the console font up again, for a change
// of either id.
void CConsoleWindow::SetFont(int FontID, QFont &)
{
    if (FontID == FONT_CONSOLE || FontID == FONT_APP)
        ApplyConsoleFont();
}

// Applies to messages still to come. Text already shown keeps the font that ShowMessage stored in
// its character format.
void CConsoleWindow::ApplyConsoleFont()
{
    m_font = GetFont(FONT_CONSOLE);
    m_editor->setFont(m_font);
    m_timestamps->setFont(m_font);
    m_editor->setCurrentFont(m_fixedPitchMode ? GetMonospaceFont(m_font) : m_font);
    ResizeSidebarToOptWidth();
}

void CConsoleWindow::SetLogFile(QString FilePath)
{
    (void)m_model->SetLogFile(FilePath);   // a file that does not open leaves the console as it is
}

// Ignores preferences other than the time stamp one.
void CConsoleWindow::SetPreference(int PrefID, int Value)
{
    if (PrefID == PREF_SHOW_TIMESTAMPS_CONSOLE)
        SetSidebarVisible(Value != 0);
}

void CConsoleWindow::SetSidebarVisible(bool Visible)
{
    // The action comes first, because ResizeSidebarToOptWidth reads its checked state to decide
    // whether there is a width to set.
    m_actionShowSidebar->setChecked(Visible);
    m_timestamps->setVisible(Visible);
    m_lineTS->setVisible(Visible);
    ResizeSidebarToOptWidth();
}

int CConsoleWindow::ExecuteCommand(QString Command)
{
    return m_model->ExecuteCommand(Command);
}

void CConsoleWindow::AddCommandListener(CWindow *pWindow)
{
    m_model->AddCommandListener(pWindow);
}

void CConsoleWindow::RemoveCommandListener(QObject *pWindow)
{
    m_model->RemoveCommandListener(pWindow);
}

void CConsoleWindow::PrintCommandHelp()
{
    m_model->PrintCommandHelp();
}

void CConsoleWindow::PrintCommandDisabled(QString Command)
{
    m_model->PrintCommandDisabled(Command);
}

void CConsoleWindow::UpdateActions()
{
    CWindow::UpdateActions();
    // Called by the base's constructor before the console's own actions exist.
    if (m_actionShowSidebar)
        m_actionShowSidebar->setChecked(*SysVars[PREF_SHOW_TIMESTAMPS_CONSOLE].Value != 0);
}

void CConsoleWindow::OnContextMenuRequested(QPoint Pos)
{
    // Brings the check mark in line with the preference before the menu shows it.
    UpdateActions();
    const QPoint screenPos = mapToGlobal(Pos);
    CPopupMenu menu(screenPos);
    // The caller owns the standard menu, and its actions are shown in the other menu. It is
    // declared out here so that they live until Exec has returned.
    std::unique_ptr<QMenu> standard;
    if (m_timestamps->isVisible() && m_timestamps->rect().contains(m_timestamps->mapFrom(this, Pos))) {
        menu.addAction(m_actionShowSidebar);
    } else if (m_editor->viewport()->rect().contains(m_editor->viewport()->mapFrom(this, Pos))) {
        standard.reset(m_editor->createStandardContextMenu(m_editor->viewport()->mapFrom(this, Pos)));
        CPopupMenu::AddActions(&menu, standard->actions());
        menu.addAction(GetStandardAction(ACTION_WIN_CLEAR));
        AddMenuSeparator(&menu);
        menu.addAction(m_actionHelp);
        AddMenuSeparator(&menu);
        menu.addAction(m_actionShowSidebar);
    } else {
        // Elsewhere, such as over the input line or a scroll bar, this handler opens no menu.
        return;
    }
    // The entry shows the key of the command it runs (Help.Commands) as the
    // command table gives it. The key is the main window's: the entry carries
    // it only while its menu is open, so no focus ever finds two actions for it.
    m_actionHelp->setShortcutContext(Qt::WidgetShortcut);
    m_actionHelp->setShortcut(QKeySequence::fromString(GuiAction::GetRecord(ACTION_HELP_COMMANDS).Shortcut,
                                                       QKeySequence::PortableText));
    (void)CPopupMenu::Exec(&menu, screenPos);   // the chosen action has already run
    m_actionHelp->setShortcut(QKeySequence());
}

// --- The command line -------------------------------------------------------------

bool CConsoleWindow::eventFilter(QObject *object, QEvent *event)
{
    // Key presses in the input line are the only events handled here; the rest goes to the base
    // class.
    if (object == m_lineEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab) {
            // Completion, not a move of the focus.
            CompleteCommand();
            return true;
        }
        OnInputFieldKeyPressed(key);
        // Return and Enter end here, as the command has been run. Other keys, Up and Down
        // included, still reach the line edit.
        return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    }
    return QMainWindow::eventFilter(object, event);
}

void CConsoleWindow::OnInputFieldKeyPressed(QKeyEvent *pEvent)
{
    QString text;
    switch (pEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnCommandEntered(m_lineEdit->text());
        break;
    case Qt::Key_Up:
        // When the history has no entry to give, the typed text stays.
        if (m_model->HistoryUp(&text))
            m_lineEdit->setText(text);
        break;
    case Qt::Key_Down:
        if (m_model->HistoryDown(&text))
            m_lineEdit->setText(text);
        break;
    default:
        break;
    }
}

void CConsoleWindow::OnCommandEntered(QString Command)
{
    // The field is emptied before the command runs, so whatever the command puts there remains.
    // Command is a copy, so clearing the field does not change it.
    m_lineEdit->clear();
    m_model->EnterCommand(Command);
}

void CConsoleWindow::CompleteCommand()
{
    QStringList candidates;
    // The field takes the result whether or not it is complete. With several candidates they are
    // also printed on one line, two spaces apart.
    const QString completed = m_model->Complete(m_lineEdit->text(), &candidates);
    m_lineEdit->setText(completed);
    if (candidates.size() > 1)
        CConsoleModel::PrintLines({candidates.join(QStringLiteral("  "))}, CONSOLE_COLOR_USER);
}

void CConsoleWindow::OnActionHelpTriggered()
{
    // Goes through Help.Commands when that action exists, and prints the list directly otherwise,
    // so the entry works in both cases.
    if (GuiAction::GetAction(ACTION_HELP_COMMANDS))
        (void)GuiAction::Trigger(ACTION_HELP_COMMANDS);
    else
        PrintCommandHelp();
}

void CConsoleWindow::OnActionShowSidebarTriggered()
{
    // Qt has already toggled the action when this runs, so this is the state the user wants.
    const bool visible = m_actionShowSidebar->isChecked();
    // Through the preference system when its command runs; the window
    // follows the preference either way.
    (void)GuiAction::Perform(ACTION_EDIT_PREFERENCE, QStringLiteral("PREF_SHOW_TIMESTAMPS_CONSOLE"), visible, 1);
    // Catches a command that did not change the preference. If the user switches the stamps on and
    // the value is still 0, false differs from true and 1 is written directly.
    if ((*SysVars[PREF_SHOW_TIMESTAMPS_CONSOLE].Value != 0) != visible)
        (void)SysVar::SetValue(&SysVars[PREF_SHOW_TIMESTAMPS_CONSOLE], visible ? 1 : 0, true);
    // If the change has already come back through SetPreference, this sets the same state once
    // more and changes nothing.
    SetSidebarVisible(visible);
}
