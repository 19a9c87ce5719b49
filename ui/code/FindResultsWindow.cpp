// CFindResultsWindow: the lines a Find All of the find dialog matched, each leading to its match in the source window.
#include "ui/code/FindResultsWindow.h"

#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"

#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QPointer<CFindResultsWindow> g_findResults;

const QString kDockTitle = QStringLiteral("Find Results");

QString WithoutQuotes(QString text)
{
    return text.remove(QLatin1Char('"'));
}

} // namespace

CFindResultsWindow *CFindResultsWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_findResults)
        new CFindResultsWindow(pParent);
    return g_findResults;
}

CFindResultsWindow *CFindResultsWindow::GetInstance()
{
    return g_findResults;
}

CFindResultsWindow::CFindResultsWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CWindow(pParent, QStringLiteral("FindResultsWindow"), Flags)
{
    if (!g_findResults)
        g_findResults = this;
    InitUi();
    CFindResultsWindow::ConnectSignals();
    SetFlag(WINDOW_FLAG_MODIFIABLE, true);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    Clear();
}

CFindResultsWindow::~CFindResultsWindow() = default;

void CFindResultsWindow::InitUi()
{
    resize(450, 202);
    setFocusPolicy(Qt::StrongFocus);
    setWindowIcon(GetIcon(QStringLiteral("document-search-result.png")));
    m_actionShow = new QAction(this);
    m_actionShow->setObjectName(QStringLiteral("actionFindResultsShow"));
    m_actionShow->setText(QStringLiteral("Show in Editor"));
    m_actionShow->setToolTip(QStringLiteral("Show Item in Source Editor"));
    m_actionShow->setStatusTip(QStringLiteral("Show Item in Source Editor"));
    m_actionShow->setIcon(GetIcon(QStringLiteral("document-text.png")));
    m_actionShow->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *column = new QVBoxLayout(central);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_textEditor = new QPlainTextEdit(central);
    m_textEditor->setObjectName(QStringLiteral("textEditor"));
    m_textEditor->setFrameShape(QFrame::Box);
    m_textEditor->setUndoRedoEnabled(false);
    m_textEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_textEditor->setReadOnly(true);
    m_textEditor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textEditor->setFocusPolicy(Qt::StrongFocus);
    m_textEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    m_textEditor->setFont(GetFont(FONT_CONSOLE));
    column->addWidget(m_textEditor);
    setCentralWidget(central);

    GuiAction::Link(this);
    setWindowTitle(QString());
    setWindowFlags(Qt::WindowFlags());
    setFocusProxy(m_textEditor);
    setMinimumWidth(QFontMetrics(GetFont(FONT_APP)).horizontalAdvance(kDockTitle) + 30);
    setContextMenuPolicy(Qt::CustomContextMenu);
    addAction(GetStandardAction(ACTION_WIN_CLEAR));
    addAction(m_actionShow);
}

void CFindResultsWindow::ConnectSignals()
{
    connect(m_textEditor, &QPlainTextEdit::cursorPositionChanged, this, &CFindResultsWindow::OnCursorPositionChanged);
    Connect(m_actionShow, SIGNAL(triggered()), this, SLOT(OnActionShowTriggered()));
    connect(m_textEditor, &QPlainTextEdit::textChanged, this, &CFindResultsWindow::OnEditorTextChanged);
    connect(m_textEditor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { OnContextMenuRequested(m_textEditor->viewport()->mapToGlobal(pos)); });
    m_textEditor->viewport()->installEventFilter(this);
}

QString CFindResultsWindow::FormatResult(const QString &FilePath, int Line, const QString &LineText,
                                         bool ShowFilePaths)
{
    return QStringLiteral("  ") + (ShowFilePaths ? FilePath : GetFileName(FilePath))
           + Util::Parenthesize(QString::number(Line)) + QStringLiteral(": ") + LineText;
}

void CFindResultsWindow::AddResult(const QString &FilePath, int Line, int Column, int Length, const QString &LineText)
{
    AppendText(FormatResult(FilePath, Line, LineText, m_showFilePaths));
    m_paths.append(FilePath);
    m_lines.append(Line);
    m_columns.append(Column);
    m_lengths.append(Length);
}

void CFindResultsWindow::AddResults(const QStringList &Paths, const QVector<FIND_RESULT> &Results)
{
    if (Results.isEmpty())
        return;
    // One append for all lines: a line at a time costs a layout pass each.
    QString text;
    QString path;
    QString shown;
    int doc = -1;
    for (const FIND_RESULT &r : Results) {
        if (r.DocIndex != doc) {
            doc = r.DocIndex;
            path = Paths.value(doc);
            shown = QStringLiteral("  ") + (m_showFilePaths ? path : GetFileName(path));
        }
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += WithoutQuotes(shown + Util::Parenthesize(QString::number(r.Line)) + QStringLiteral(": ") + r.LineText);
        m_paths.append(path);
        m_lines.append(r.Line);
        m_columns.append(r.Column);
        m_lengths.append(r.Length);
    }
    // One edit block at the end: about twice as fast as appending a line
    // (or the whole text) as a paragraph of the view.
    QTextCursor cursor(m_textEditor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(m_textEditor->document()->isEmpty() ? text : QLatin1Char('\n') + text);
    cursor.endEditBlock();
    m_textEditor->verticalScrollBar()->setValue(m_textEditor->verticalScrollBar()->maximum());
    m_textEditor->horizontalScrollBar()->setValue(m_textEditor->horizontalScrollBar()->minimum());
    emit ContentChanged();
}

void CFindResultsWindow::AppendText(QString Text)
{
    m_textEditor->appendPlainText(WithoutQuotes(std::move(Text)));
    m_textEditor->verticalScrollBar()->setValue(m_textEditor->verticalScrollBar()->maximum());
    m_textEditor->horizontalScrollBar()->setValue(m_textEditor->horizontalScrollBar()->minimum());
    emit ContentChanged();
}

QString CFindResultsWindow::GetText() const
{
    return m_textEditor->toPlainText();
}

void CFindResultsWindow::Clear()
{
    m_textEditor->clear();
    m_paths.clear();
    m_lines.clear();
    m_columns.clear();
    m_lengths.clear();
    m_currentResult = -1;
    emit ContentChanged();
}

void CFindResultsWindow::SetFont(int FontID, QFont &Font)
{
    if (FontID == FONT_CONSOLE)
        m_textEditor->setFont(Font);
}

QString CFindResultsWindow::GetEmptyWindowText(DEBUG_STATES)
{
    return QStringLiteral("no find results");
}

bool CFindResultsWindow::IsEmpty()
{
    return !m_textEditor || m_textEditor->document()->isEmpty();
}

void CFindResultsWindow::ChooseCurrentLine()
{
    // Line 0 is the summary; result k sits on line k + 1.
    const int k = m_textEditor->textCursor().blockNumber() - 1;
    if (k >= 0 && k < GetResultCount())
        emit ItemSelected(m_paths[k], m_lines[k], m_columns[k], m_lengths[k]);
}

void CFindResultsWindow::OnActionShowTriggered()
{
    ChooseCurrentLine();
}

void CFindResultsWindow::OnWindowDoubleClicked(QPoint, int)
{
    ChooseCurrentLine();
}

void CFindResultsWindow::OnWindowClicked(QPoint Pos, int Button)
{
    if (Button != Qt::RightButton)
        return;
    if (!m_textEditor->textCursor().hasSelection())
        m_textEditor->setTextCursor(m_textEditor->cursorForPosition(Pos));
    OnContextMenuRequested(m_textEditor->viewport()->mapToGlobal(Pos));
}

void CFindResultsWindow::OnCursorPositionChanged()
{
    const int k = m_textEditor->textCursor().blockNumber() - 1;
    if (k < 0 || k >= GetResultCount()) {
        m_textEditor->setExtraSelections({});
        m_currentResult = -1;
    } else {
        m_currentResult = k;
        QTextEdit::ExtraSelection line;
        line.format.setBackground(GetColor(COLOR_HIGHLIGHT_LIGHT));
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = m_textEditor->textCursor();
        line.cursor.clearSelection();
        m_textEditor->setExtraSelections({line});
    }
    UpdateActions();
}

void CFindResultsWindow::UpdateActions()
{
    CWindow::UpdateActions();
    if (!m_actionShow)
        return;
    const bool enabled = m_currentResult != -1;
    m_actionShow->setEnabled(enabled);
    GuiAction::SetEnabled(m_actionShow, enabled, enabled);
}

bool CFindResultsWindow::eventFilter(QObject *pObject, QEvent *pEvent)
{
    if (m_textEditor && pObject == m_textEditor->viewport()) {
        if (pEvent->type() == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(pEvent);
            // The cursor goes to the clicked line first; no word is selected.
            m_textEditor->setTextCursor(m_textEditor->cursorForPosition(mouse->position().toPoint()));
            OnWindowDoubleClicked(mouse->position().toPoint(), int(mouse->button()));
            return true;
        }
        if (pEvent->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(pEvent);
            if (mouse->button() == Qt::RightButton) {
                OnWindowClicked(mouse->position().toPoint(), int(mouse->button()));
                return true;   // the menu is open already; the view's own would follow
            }
            return CWindow::eventFilter(pObject, pEvent);
        }
    }
    return CWindow::eventFilter(pObject, pEvent);
}

void CFindResultsWindow::OnFocusChanged(bool HasFocus)
{
    if (!HasFocus && m_textEditor)
        m_textEditor->setExtraSelections({});
    CWindow::OnFocusChanged(HasFocus);
}

void CFindResultsWindow::OnContextMenuRequested(QPoint Pos)
{
    auto *menu = new CPopupMenu(Pos);
    QList<QAction *> standard;
    QMenu *viewMenu = m_textEditor->createStandardContextMenu();
    standard = viewMenu->actions();
    CPopupMenu::AddActions(menu, standard);
    const QList<QAction *> entries = menu->actions();
    if (entries.size() >= 2)
        menu->insertAction(entries[1], m_actionShow);
    else
        menu->addAction(m_actionShow);
    const QList<QAction *> now = menu->actions();
    QAction *clear = GetStandardAction(ACTION_WIN_CLEAR);
    if (now.size() >= 5)
        menu->insertAction(now[4], clear);
    else
        menu->addAction(clear);
    (void)CPopupMenu::Exec(menu, Pos);
    delete menu;
    delete viewMenu;
}
