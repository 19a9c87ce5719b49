// CSourceWindow: the form, the documents and their tabs, switching, closing, re-resolving and showing locations.
#include "ui/code/SourceWindow.h"

#include "ui/code/CodeFormActions_p.h"

#include "ui/code/SourceCodeInfo.h"
#include "ui/code/SourceTraceSync.h"
#include "foundation/SourceText.h"

#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <iterator>

namespace {

// Shows several source documents in one window with a single editor. Each tab page is an empty
// widget whose DocumentKey property names a record in m_documents, and m_activeKey names the
// record the editor shows. Open creates record and tab; the change of tab then runs
// OnTabIndexChanged, which stores the old document's positions and has ShowActiveDocument load the
// new text. Locations are shown by opening the file and then selecting in the active document, and
// cursor moves go out to the other views as signals. The form has to be built before signals are
// connected or documents handled.
CSourceWindow *g_sourceWindow = nullptr;

const char *const kFileNotFoundText =
    "File not found:\n\n%1\n\nPlease use the source files window to locate the file manually";

// The form's actions in the order they are added to the window, with the
// texts of the form; the command table gives shortcuts and tips.
const FormAction kFormActions[] = {
    {"actionSrcFindNext", "Find Next", "document-search-result.png", true, false},
    {"actionSrcFindNextUnderCursor", "Find Next", "document-search-result.png", true, false},
    {"actionSrcFindPrev", "Find Previous", "document-search-result.png", true, false},
    {"actionSrcShowNextDocument", "Show Next Document", nullptr, true, false},
    {"actionSrcSetNextStmnt", "Set Next Statement", "set-next-statement.png", false, false},
    {"actionSrcSetNextPC", "Set Next PC", "set-next-statement.png", false, false},
    {"actionSrcRunToCursor", "Run To Cursor", "arrow-cursor.png", false, false},
    {"actionSrcViewLine", "Goto Line...", nullptr, true, false},
    {"actionSrcViewPC", "Goto PC", "arrow-pc.png", true, false},
    {"actionSrcExpandLine", "Expand Line", nullptr, false, false},
    {"actionSrcExpandAllLines", "Expand All", "toggle-small-expand-all.png", false, false},
    {"actionSrcCollapseLine", "Collapse Line", nullptr, false, false},
    {"actionSrcCollapseAllLines", "Collapse All", "toggle-small-all.png", false, false},
    {"actionSrcViewNextObsvPoint", "Next Observation Point", nullptr, false, false},
    {"actionSrcViewPrevObsvPoint", "Previous Observation Point", nullptr, false, false},
    {"actionSrcShowCodeProfile", "&Execution Counters", nullptr, false, true},
    {"actionSrcLockHeaderBar", "Lock Header Bar", nullptr, false, true},
    {"actionSrcResetCodeProfile", "&Reset Execution Counters", nullptr, false, false},
};

const char *const kTabStyleSheet =
    "QTabBar::close-button {image: url(:/Resources/Icons/cross-disabled.png)} \n"
    "QTabBar::close-button:hover {image: url(:/Resources/Icons/cross.png)}\n"
    "QTabBar::tab{margin-left:-4px; left:4px; right:4px}\n"
    "QTabBar::tab {padding-top:2px; padding-bottom:3px; padding-left:12px; padding-right:12px}\n"
    "QTabBar::tab:selected{font-weight:bold}\n"
    "QTabBar::scroller {width: 0px}\n"
    "QTabWidget::tab-bar{left:0px}\n"
    "QTabBar{qproperty-drawBase:0}\n";

QFrame *Line(QWidget *parent, const char *name, QFrame::Shape shape, const char *style)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    if (style)
        line->setStyleSheet(QLatin1String(style));
    return line;
}

bool HasDirectoryPart(const QString &text)
{
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'));
}

} // namespace

// The parent matters only in the call that creates the window; later calls return the existing one
// and ignore it.
CSourceWindow *CSourceWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_sourceWindow)
        g_sourceWindow = new CSourceWindow(pParent);
    return g_sourceWindow;
}

CSourceWindow *CSourceWindow::GetInstance()
{
    return g_sourceWindow;
}

CSourceWindow::CSourceWindow(QWidget *pParent)
    : CWindow(pParent, QStringLiteral("Source"))
{
    // Set here and not just in _GetSingleton, whose assignment takes effect only when this
    // constructor has returned: code called from below that asks GetInstance already gets the
    // window.
    if (!g_sourceWindow)
        g_sourceWindow = this;
    BuildForm();
    GuiAction::Link(this);
    setWindowTitle(QString());
    setContextMenuPolicy(Qt::CustomContextMenu);

    // The window takes the focus for the bars and the tabs; the editor is its focus proxy.
    m_hBar->setFocusPolicy(Qt::NoFocus);
    m_vBar->setFocusPolicy(Qt::NoFocus);
    m_sideBar->setFocusPolicy(Qt::NoFocus);
    m_tabWidget->setFocusPolicy(Qt::TabFocus);
    m_comboScope->setFocusPolicy(Qt::TabFocus);
    m_comboSymbols->setFocusPolicy(Qt::TabFocus);
    setFocusProxy(m_editor);

    m_editor->SetScrollBars(m_hBar, m_vBar);
    m_editor->SetLineNumbersShown(*SysVars[PREF_SHOW_SIDEBAR_SRC].Value != 0
                                  && *SysVars[PREF_LINE_NUMBER_FREQ].Value != CSourceEditor::LINE_NUMBERS_OFF);
    QFont font = GetFont(FONT_SRC_CODE);
    CSourceWindow::SetFont(FONT_SRC_CODE, font);
    // The expansion bar is always shown in this window; the stored preference stays.
    if (SysVars[PREF_SHOW_EXPANSION_BAR].Value)
        *SysVars[PREF_SHOW_EXPANSION_BAR].Value = 1;
    m_editor->GetCanvas()->update();

    // Read after the font was set, so that a side bar row is as high as an editor line and the two
    // stay aligned.
    m_sideBar->SetRowHeight(m_editor->GetLineHeight());
    m_sideBar->Clear();
    m_tooltipDelayTimer.setSingleShot(true);
    m_tooltipDelayTimer.setInterval(200);
    m_headerBarUpdateTimer.setSingleShot(true);
    InitTabBarDropDownButton();
    // Without this policy the tab bar would not emit customContextMenuRequested, which
    // ConnectSignals connects to the menu handler.
    GetTabBar()->setContextMenuPolicy(Qt::CustomContextMenu);

    // The actions work by their shortcuts while the focus is inside the window.
    for (const FormAction &a : kFormActions)
        if (QAction *action = findChild<QAction *>(QLatin1String(a.ObjectName)))
            addAction(action);
    for (int id : {ACTION_VIEW_CALL_GRAPH, ACTION_BP_SET, ACTION_BP_CLEAR, ACTION_BP_ENABLE, ACTION_BP_DISABLE,
                   ACTION_BP_EDIT_DIALOG, ACTION_EDIT_FIND})
        if (QAction *action = GuiAction::GetAction(id))
            addAction(action);

    // Runs only now because it needs the widgets and the named actions made by BuildForm.
    CSourceWindow::ConnectSignals();
    SetActive(true);
    SetHeaderBarLocked(SysVars[PREF_LOCK_HEADER_BAR].Value && *SysVars[PREF_LOCK_HEADER_BAR].Value != 0);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    CloseAll();
}

CSourceWindow::~CSourceWindow()
{
    // A second window built while the first exists does not become the global one, so its end must
    // not clear the pointer.
    if (g_sourceWindow == this)
        g_sourceWindow = nullptr;
}

// Builds the widgets in code with fixed object names. For the actions the names are more than
// labels: the constructor and ConnectSignals look them up with findChild. Qt parents own the
// widgets and layouts created here, so the destructor frees none of them.
void CSourceWindow::BuildForm()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    central->setAutoFillBackground(true);
    auto *grid = new QGridLayout(central);
    grid->setObjectName(QStringLiteral("gridLayout_3"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    auto *frameTabBar = new QFrame(central);
    frameTabBar->setObjectName(QStringLiteral("frameTabBar"));
    auto *tabRow = new QHBoxLayout(frameTabBar);
    tabRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    tabRow->setSpacing(0);
    tabRow->setContentsMargins(0, 0, 0, 0);
    auto *spacer = new QWidget(frameTabBar);
    spacer->setObjectName(QStringLiteral("spacerWidget"));
    spacer->setFixedWidth(0);
    // Used for its tab strip alone: the pages stay empty, and the one editor sits in the frame
    // below.
    m_tabWidget = new QTabWidget(frameTabBar);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_tabWidget->setTabPosition(QTabWidget::North);
    m_tabWidget->setTabShape(QTabWidget::Triangular);
    m_tabWidget->setIconSize(QSize(8, 8));
    m_tabWidget->setUsesScrollButtons(true);
    m_tabWidget->setDocumentMode(true);
    m_tabWidget->setTabsClosable(true);
    m_tabWidget->setMovable(true);
    m_tabWidget->setStyleSheet(QLatin1String(kTabStyleSheet));
    m_tabDropDown = new QToolButton(frameTabBar);
    m_tabDropDown->setObjectName(QStringLiteral("tabBarDropDownButton"));
    m_tabDropDown->setMaximumSize(17, 10);
    m_tabDropDown->setIcon(GetIcon(QStringLiteral("arrow-down.png")));
    tabRow->addWidget(spacer);
    tabRow->addWidget(m_tabWidget, 1);
    tabRow->addWidget(m_tabDropDown);
    grid->addWidget(frameTabBar, 0, 0, 1, 2);

    m_lineHeaderBarTop = Line(central, "lineHeaderBarTop", QFrame::HLine, "color:palette(light)");
    grid->addWidget(m_lineHeaderBarTop, 1, 0, 1, 2);

    auto *frameEditor = new QFrame(central);
    frameEditor->setObjectName(QStringLiteral("frameEditor"));
    auto *editorGrid = new QGridLayout(frameEditor);
    editorGrid->setObjectName(QStringLiteral("gridLayout_4"));
    editorGrid->setSpacing(0);
    editorGrid->setContentsMargins(0, 0, 0, 0);
    m_headerBar = new QFrame(frameEditor);
    m_headerBar->setObjectName(QStringLiteral("frameHeaderBar"));
    auto *headerGrid = new QGridLayout(m_headerBar);
    headerGrid->setObjectName(QStringLiteral("gridLayout"));
    headerGrid->setContentsMargins(0, 0, 0, 0);
    m_comboScope = new QComboBox(m_headerBar);
    m_comboScope->setObjectName(QStringLiteral("comboBoxScope"));
    m_comboScope->setFrame(false);
    m_comboSymbols = new QComboBox(m_headerBar);
    m_comboSymbols->setObjectName(QStringLiteral("comboBoxSymbols"));
    m_comboSymbols->setFrame(false);
    headerGrid->addWidget(m_comboScope, 0, 0);
    headerGrid->addWidget(Line(m_headerBar, "lineHeaderBarVert", QFrame::VLine, nullptr), 0, 1);
    headerGrid->addWidget(m_comboSymbols, 0, 3);
    m_lineHeaderBarBottom = Line(m_headerBar, "lineHeaderBarBottom", QFrame::HLine, "color:palette(dark)");
    headerGrid->addWidget(m_lineHeaderBarBottom, 3, 0, 1, 4);
    editorGrid->addWidget(m_headerBar, 0, 0, 1, 3);

    m_sideBar = new CSideBar(frameEditor);
    m_sideBar->setObjectName(QStringLiteral("sideBar"));
    m_sideBar->setMinimumWidth(20);
    m_editor = new CSourceEditor(frameEditor);
    m_editor->setObjectName(QStringLiteral("textEditor"));
    m_vBar = new QScrollBar(Qt::Vertical, frameEditor);
    m_vBar->setObjectName(QStringLiteral("verticalScrollBar"));
    m_hBar = new QScrollBar(Qt::Horizontal, frameEditor);
    m_hBar->setObjectName(QStringLiteral("horizontalScrollBar"));
    editorGrid->addWidget(m_sideBar, 2, 0);
    editorGrid->addWidget(m_editor, 2, 1);
    // This bar covers rows 1 and 2 of column 2 and the horizontal one covers columns 0 and 1 of
    // row 3, so the corner where they would meet stays empty.
    editorGrid->addWidget(m_vBar, 1, 2, 2, 1);
    editorGrid->addWidget(m_hBar, 3, 0, 1, 2);
    grid->addWidget(frameEditor, 3, 0, 1, 2);
    setCentralWidget(central);

    CreateFormActions(this, kFormActions);
    // The default context would let the shortcut work anywhere in the same top-level window; now
    // the focus has to be in this window or one of its children.
    if (QAction *reset = findChild<QAction *>(QStringLiteral("actionSrcResetCodeProfile")))
        reset->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

void CSourceWindow::ConnectSignals()
{
    // The base's constructor ran its own connections; these exist once the form does.
    if (!m_editor)
        return;
    connect(m_vBar, &QAbstractSlider::valueChanged, this, &CSourceWindow::OnVerticalScrollbarValueChanged);
    connect(m_editor, &CSourceEditor::CursorPositionChanged, this, &CSourceWindow::OnCursorPositionChanged);
    connect(m_editor, &CSourceEditor::TextSelectionChanged, this, &CSourceWindow::OnTextSelectionChanged);
    connect(m_editor, &CSourceEditor::LineExpansionStateToggled, this, &CSourceWindow::OnLineExpansionStateToggled);
    connect(m_editor, &CSourceEditor::LineExpansionRequested, this, &CSourceWindow::OnLineExpansionRequested);
    connect(m_editor, &CSourceEditor::DocumentStateChanged, this, &CSourceWindow::OnDocumentStateChanged);
    connect(m_editor, &CSourceEditor::DocumentEdited, this, &CSourceWindow::OnDocumentEdited);
    // The editor's menu comes with the context-menu event that follows a right
    // press (and the Menu key), through the main window: the press itself
    // would open it a second time.
    const struct {
        const char *Action;
        void (CSourceWindow::*Handler)();
    } actionHandlers[] = {
        {"actionSrcViewPC", &CSourceWindow::OnActionViewPCTriggered},
        {"actionSrcShowNextDocument", &CSourceWindow::OnActionShowNextDocumentTriggered},
        {"actionSrcExpandLine", &CSourceWindow::OnActionExpandLineTriggered},
        {"actionSrcCollapseLine", &CSourceWindow::OnActionCollapseLineTriggered},
        {"actionSrcExpandAllLines", &CSourceWindow::OnActionExpandAllLinesTriggered},
        {"actionSrcCollapseAllLines", &CSourceWindow::OnActionCollapseAllLinesTriggered},
        {"actionSrcResetCodeProfile", &CSourceWindow::ResetExecCounters},
        {"actionSrcLockHeaderBar", &CSourceWindow::OnActionLockHeaderBarTriggered},
        {"actionSrcRunToCursor", &CSourceWindow::OnActionRunToCursorTriggered},
        {"actionSrcSetNextStmnt", &CSourceWindow::OnActionSetNextStmntTriggered},
        {"actionSrcSetNextPC", &CSourceWindow::OnActionSetNextPCTriggered},
        {"actionSrcViewLine", &CSourceWindow::OnActionGotoLineTriggered},
        {"actionSrcShowCodeProfile", &CSourceWindow::OnActionShowCodeProfileTriggered},
        {"actionSrcViewNextObsvPoint", &CSourceWindow::OnActionViewNextObsvPointTriggered},
        {"actionSrcViewPrevObsvPoint", &CSourceWindow::OnActionViewPrevObsvPointTriggered},
        {"actionSrcFindNext", &CSourceWindow::OnActionFindNextTriggered},
        {"actionSrcFindPrev", &CSourceWindow::OnActionFindPrevTriggered},
        {"actionSrcFindNextUnderCursor", &CSourceWindow::OnActionFindNextUnderCursorTriggered},
    };
    // The names must match those in kFormActions: one that is not found is skipped without a
    // message, and its handler is then not connected.
    for (const auto &a : actionHandlers)
        if (QAction *action = findChild<QAction *>(QLatin1String(a.Action)))
            ConnectAction(action, this, a.Handler);
    connect(m_sideBar, &CSideBar::MouseClicked, this, &CSourceWindow::OnSidebarClicked);
    connect(m_tabWidget, &QTabWidget::tabCloseRequested, this, &CSourceWindow::OnTabCloseRequested);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &CSourceWindow::OnTabIndexChanged);
    // The activated signal comes only from a choice by the user, so filling or clearing the boxes
    // in code does not start a jump.
    connect(m_comboScope, &QComboBox::activated, this, &CSourceWindow::OnComboBoxScopeIndexChanged);
    connect(m_comboSymbols, &QComboBox::activated, this, &CSourceWindow::OnComboBoxSymbolsIndexChanged);
    connect(&m_tooltipDelayTimer, &QTimer::timeout, this, &CSourceWindow::OnTooltipDelayTimerTimeout);
    connect(&m_headerBarUpdateTimer, &QTimer::timeout, this, &CSourceWindow::OnHeaderBarUpdateTimerTimeout);
    connect(GetTabBar(), &QWidget::customContextMenuRequested, this, &CSourceWindow::OnTabBarContextMenuRequested);
    connect(m_sideBar, &QWidget::customContextMenuRequested, this, &CSourceWindow::OnSideBarContextMenuRequested);
    m_editor->installEventFilter(this);
    m_editor->GetCanvas()->installEventFilter(this);
    m_tabWidget->tabBar()->installEventFilter(this);
}

// --- Identification ---------------------------------------------------------------

QTabBar *CSourceWindow::GetTabBar() const
{
    return m_tabWidget->tabBar();
}

bool CSourceWindow::MatchesDocument(const SRC_FILE_INFO &record, const QString &FilePathOrName) const
{
    if (record.IsEmpty() || FilePathOrName.isEmpty())
        return false;
    // A bare name finds a document of that file name; a path only the
    // document of that file, so that equal names in two folders stay apart.
    if (!HasDirectoryPart(FilePathOrName))
        return record.FileName.compare(FilePathOrName, Qt::CaseInsensitive) == 0;
    return record.FilePath.compare(FilePathOrName, Qt::CaseInsensitive) == 0
           || record.Key == SRC_FILE_INFO::KeyOf(FilePathOrName);
}

// Searches from left to right, so a bare name shared by two tabs gives the leftmost. A document
// opened in the background has a record but no tab and gives -1.
int CSourceWindow::GetTabNumber(const QString &FilePathOrName) const
{
    for (int i = 0; i < m_tabWidget->count(); ++i)
        if (MatchesDocument(GetTabFile(i), FilePathOrName))
            return i;
    return -1;
}

// Searches in the order of opening, with or without a tab, and answers with an empty record when
// nothing matches. The reference points into m_documents: do not keep it across a Close.
const SRC_FILE_INFO &CSourceWindow::GetFile(const QString &FilePathOrName) const
{
    static const SRC_FILE_INFO empty;
    for (const QString &key : m_documentOrder) {
        const SRC_FILE_INFO &record = Record(key);
        if (MatchesDocument(record, FilePathOrName))
            return record;
    }
    return empty;
}

// Goes through GetFile for the matching rules; when nothing matches, the key of the empty record
// is looked up and the result is a null pointer.
SRC_FILE_INFO *CSourceWindow::FindRecord(const QString &FilePathOrName)
{
    const QString key = GetFile(FilePathOrName).Key;
    const auto it = m_documents.find(key);
    return it == m_documents.end() ? nullptr : &it.value();
}

const SRC_FILE_INFO &CSourceWindow::GetActiveFile() const
{
    static const SRC_FILE_INFO empty;
    const auto it = m_documents.constFind(m_activeKey);
    return it == m_documents.cend() ? empty : it.value();
}

SRC_FILE_INFO *CSourceWindow::ActiveRecord()
{
    const auto it = m_documents.find(m_activeKey);
    return it == m_documents.end() ? nullptr : &it.value();
}

// The key travels with the page, so the right record is found after tabs were dragged or swapped.
// A bad index or a key without a record gives the empty record.
const SRC_FILE_INFO &CSourceWindow::GetTabFile(int Index) const
{
    static const SRC_FILE_INFO empty;
    if (Index < 0 || Index >= m_tabWidget->count())
        return empty;
    const QWidget *page = m_tabWidget->widget(Index);
    const auto it = m_documents.constFind(page->property("DocumentKey").toString());
    return it == m_documents.cend() ? empty : it.value();
}

QStringList CSourceWindow::GetFilePaths() const
{
    QStringList paths;
    for (const QString &key : m_documentOrder)
        paths << Record(key).FilePath;
    return paths;
}

// --- Opening, switching, closing ---------------------------------------------------

void CSourceWindow::Open(const QString &FilePath, bool OpenInBackgr, int SliderPos, QPoint CursorPos)
{
    if (FilePath.isEmpty())
        return;
    // A path not on disk is first offered to CFileFinder. When that finds nothing the path is
    // kept, and the document opens with the message from kFileNotFoundText.
    QString path = FilePath;
    if (!IsExistingFile(path)) {
        const QString resolved = CFileFinder::GetInstance()->ResolveFilePath(path);
        if (!resolved.isEmpty())
            path = resolved;
    }
    const int tab = GetTabNumber(path);
    if (tab == -1) {
        const QString key = SRC_FILE_INFO::KeyOf(path);
        // No tab does not mean no record: a document opened in the background gets its tab here
        // from the record it has, and positions passed in this call are then not used.
        if (!m_documents.contains(key)) {
            SRC_FILE_INFO record = SRC_FILE_INFO::FromFile(path);
            // A slider of -1 and a cursor of (0, 0) stand for no position given, so what FromFile
            // set stays.
            if (SliderPos != -1)
                record.SliderPos = SliderPos;
            if (CursorPos != QPoint(0, 0))
                record.CursorPos = CursorPos;
            // Edits the editor still holds for the file come back with it.
            record.HasUnsavedChanges = m_editor->HasUnsavedChanges(CSourceEditor::EditKeyOf(record.FilePath));
            m_documents.insert(key, record);
            m_documentOrder << key;
            LoadDocumentText(path);
        }
        if (!OpenInBackgr) {
            auto *page = new QWidget(m_tabWidget);
            page->setObjectName(path);
            // Set before insertTab: the first tab becomes current during the insertion, and
            // OnTabIndexChanged then finds the document by this property.
            page->setProperty("DocumentKey", key);
            m_tabWidget->insertTab(0, page, QIcon(), GetFileName(path));
            m_tabWidget->setTabToolTip(0, path);
            m_tabWidget->setFixedHeight(m_tabWidget->tabBar()->tabRect(0).height());
            // In an empty bar the new tab is already current and setCurrentIndex would signal
            // nothing, hence the direct call; if the insertion has signalled, the call finds the
            // document active and returns. Otherwise the insertion pushed the current tab to index
            // 1 or above, and setCurrentIndex signals the change.
            if (m_tabWidget->currentIndex() == 0)
                OnTabIndexChanged(0);
            else
                m_tabWidget->setCurrentIndex(0);
        }
        emit ContentChanged();
    } else if (!OpenInBackgr) {
        m_tabWidget->setCurrentIndex(tab);
        // Needed when the tab was current already, as then no signal leads to the refresh.
        UpdateSidebar();
    }
}

// Makes the tab's document the active one. The steps run in a fixed order: store the old
// positions, change m_activeKey, load the text, then refresh the parts around the editor.
void CSourceWindow::OnTabIndexChanged(int Index)
{
    // Disabled updates double as a lock against calls from within a switch or a tab swap; -1
    // arrives when the last tab goes.
    if (!m_tabWidget->updatesEnabled() || Index < 0)
        return;
    const SRC_FILE_INFO &target = GetTabFile(Index);
    // A swap or a closed neighbour can report the active document at a new index; it needs no
    // reload.
    if (!GetActiveFile().IsEmpty() && target.Key == m_activeKey)
        return;
    m_editor->setUpdatesEnabled(false);
    m_sideBar->setUpdatesEnabled(false);
    m_tabWidget->setUpdatesEnabled(false);
    // Must come before m_activeKey changes, or the positions would be written into the record of
    // the new document. After Close the key is empty and nothing is stored.
    if (SRC_FILE_INFO *active = ActiveRecord()) {
        active->SliderPos = m_vBar->value();
        active->CursorPos = m_editor->GetCursorTextPos();
    }
    m_activeKey = target.Key;
    ShowActiveDocument();
    UpdateSidebar();
    InitHeaderBar(target.FileNo);
    UpdateDocTabBar();
    UpdateCodeProfile();
    m_editor->setUpdatesEnabled(true);
    m_sideBar->setUpdatesEnabled(true);
    m_tabWidget->setUpdatesEnabled(true);
}

void CSourceWindow::ShowActiveDocument()
{
    SRC_FILE_INFO *record = ActiveRecord();
    if (!record)
        return;
    m_editor->ClearSelection();
    if (record->TextLoaded) {
        m_editor->SetSyntaxColoring(true);
        m_editor->SetDocument(record->PlainText, record->FilePath);
    } else {
        // The message is not source code: it gets no colouring, and an empty path so that it is
        // not set under the file's name.
        m_editor->SetSyntaxColoring(false);
        QString text = QString::fromLatin1(kFileNotFoundText).arg(record->FilePath);
        // A file that exists but cannot be shown says why.
        if (!record->LoadError.isEmpty())
            text = record->FilePath + QStringLiteral(":\n\n") + record->LoadError;
        m_editor->SetDocument(text, QString());
        m_vBar->setValue(0);
        m_hBar->setValue(0);
    }
    record->EditorLineCount = m_editor->GetRowCount();
    m_editor->ClearHighlights(QColor());
    if (m_scrollToPcPending) {
        // Cleared before the test: the request counts for the next document shown, even when the
        // PC lies in another file.
        m_scrollToPcPending = false;
        if (m_pcLoc.IsValid() && m_pcLoc.File == record->FileNo) {
            // The editor's scroll range must know the new rows before it scrolls.
            m_editor->UpdateScrollBars();
            ScrollToPc(true);
            // Without this, restoring SliderPos below would undo the scroll to the PC.
            record->SliderPos = m_vBar->value();
        }
    }
    if (m_cursorToPcPending) {
        m_cursorToPcPending = false;
        if (m_pcLoc.IsValid() && m_pcLoc.File == record->FileNo)
            record->CursorPos = GetPcTextPos();
    }
    // Scroll bars cap a value at their range, so the range has to fit the new text first: a stored
    // 500 would end at 200 if the old maximum were still 200.
    m_editor->UpdateScrollBars();
    // Tells PublishCursorLocation that this move is not a click in the text, though the left
    // button may still be down on the tab.
    m_restoringCursor = true;
    m_editor->SetCursorTextPos(record->CursorPos);
    m_restoringCursor = false;
    m_vBar->setValue(record->SliderPos);
    if (IsTargetHalted()) {
        HighlightCallSites();
        HighlightPcLine();
    }
    // Expands the line of the PC when it is in this document and still collapsed; an expanded one
    // is not requested again on a return to the tab.
    if (m_autoExpandPcLine && m_pcLoc.IsValid() && m_pcLoc.File == record->FileNo
        && !m_editor->GetLine(m_editor->GetRowOfLine(m_pcLoc.Line)).Expanded)
        m_editor->RequestLineExpansion(m_pcLoc);
}

void CSourceWindow::SetCurrentTab(int Index)
{
    m_tabWidget->setCurrentIndex(Index);
}

void CSourceWindow::OnActionShowNextDocumentTriggered()
{
    // The remainder wraps round: from the last of three tabs, (2 + 1) % 3 is 0.
    if (m_tabWidget->count() > 0)
        m_tabWidget->setCurrentIndex((m_tabWidget->currentIndex() + 1) % m_tabWidget->count());
}

void CSourceWindow::OnTabCloseRequested(int Index)
{
    // Closing a tab is the File.Close command on its path once that exists.
    const SRC_FILE_INFO &record = GetTabFile(Index);
    if (!record.IsEmpty())
        Close(record.FilePath);
}

// QTabWidget::removeTab only takes the page out, so the pointer is fetched before and the page
// deleted after.
void CSourceWindow::RemoveTab(int index)
{
    QWidget *page = m_tabWidget->widget(index);
    m_tabWidget->removeTab(index);
    delete page;
}

void CSourceWindow::Close(const QString &FilePathOrName)
{
    SRC_FILE_INFO *record = FindRecord(FilePathOrName);
    if (!record)
        return;
    // Copied, because the record is removed below while the key is still needed. The argument may
    // itself live in the record, as with OnTabCloseRequested, so it must not be read after the
    // removal.
    const QString key = record->Key;
    m_editor->CloseDocument(CSourceEditor::EditKeyOf(record->FilePath));
    if (key == m_activeKey) {
        m_editor->ForgetExpandedLines(record->FilePath);
        // The other documents keep their edits.
        m_editor->ClearView();
        // Emptied before the tab goes: removing the current tab runs OnTabIndexChanged at once,
        // which then stores no positions for the closed document and takes the next one as active.
        m_activeKey.clear();
    }
    // The tab of this very document: never another one of the same name.
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (m_tabWidget->widget(i)->property("DocumentKey").toString() == key) {
            RemoveTab(i);
            break;
        }
    }
    m_documents.remove(key);
    m_documentOrder.removeAll(key);
    // With no tab left, CloseAll also drops background documents without a tab. The last branch
    // serves when removing the tab signalled no change; otherwise the new active key is already
    // set.
    if (m_tabWidget->count() == 0)
        CloseAll();
    else if (m_activeKey.isEmpty())
        OnTabIndexChanged(m_tabWidget->currentIndex());
    emit ContentChanged();
}

void CSourceWindow::CloseAll()
{
    m_editor->Reset();
    // Unblocked, removing the current tab would make the next one current and load its document
    // just to close it.
    m_tabWidget->blockSignals(true);
    while (m_tabWidget->count() > 0)
        RemoveTab(0);
    m_tabWidget->blockSignals(false);
    m_sideBar->Clear();
    m_comboScope->clear();
    m_comboSymbols->clear();
    m_activeKey.clear();
    m_documents.clear();
    m_documentOrder.clear();
    emit ContentChanged();
}

void CSourceWindow::Clear()
{
    // Clearing asks nothing (a program reload clears the window), so
    // documents with unsaved edits stay open rather than lose them.
    if (HasDocumentWithUnsavedChanges())
        CloseAllUneditedDocuments();
    else
        CloseAll();
}

void CSourceWindow::CloseAllButThis()
{
    const QString keep = m_activeKey;
    while (m_tabWidget->count() > 1) {
        const SRC_FILE_INFO &first = GetTabFile(0);
        // Takes the first tab, or the second once the kept one is first: with A B C and B kept, A
        // goes, then C.
        const SRC_FILE_INFO &victim = first.Key == keep ? GetTabFile(1) : first;
        const QString path = victim.FilePath;
        const QString key = victim.Key;
        // Close works by path, so the loop ends if the path does not lead back to this very
        // record; otherwise it could close another document or run for ever.
        if (!FindRecord(path) || FindRecord(path)->Key != key)
            break;
        Close(path);
    }
}

void CSourceWindow::CloseAllUneditedDocuments()
{
    // Collected beforehand because closing shifts the tab indexes.
    QStringList paths;
    for (int i = 0; i < m_tabWidget->count(); ++i)
        if (!GetTabFile(i).HasUnsavedChanges)
            paths << GetTabFile(i).FilePath;
    for (const QString &path : paths)
        Close(path);
}

void CSourceWindow::Invalidate()
{
    // The list is made first, as Close and Open change m_documentOrder. A file that is still not
    // found keeps its document and message; a found one is reopened under its new path, as the
    // first tab.
    QStringList missing;
    for (const QString &key : m_documentOrder)
        if (!Record(key).FileExists)
            missing << Record(key).FilePath;
    for (const QString &path : missing) {
        const QString resolved = CFileFinder::GetInstance()->ResolveFilePath(path);
        if (resolved.isEmpty())
            continue;
        Close(path);
        Open(resolved);
    }
}

QString CSourceWindow::GetDocText(const QString &FilePathOrName)
{
    const QString edited = m_editor->GetEditedText(GetFile(FilePathOrName).FilePath);
    if (!edited.isEmpty())
        return edited;
    return GetFile(FilePathOrName).PlainText;
}

// --- Showing a location --------------------------------------------------------------

QString CSourceWindow::FilePathOfLoc(const CSrcLoc &Loc) const
{
    return SourceCodeInfo::Get().FilePathOf(Loc.File);
}

void CSourceWindow::SelectLocation(const CSrcLoc &Loc, bool SetFocus)
{
    m_editor->SetCursorPlacedByPC(false);
    if (!Loc.IsValid())
        return;
    if (SetFocus)
        m_editor->setFocus();
    const QString path = FilePathOfLoc(Loc);
    Open(path);
    if (Loc.Line != 0)
        EnsureDocLineVisible(Loc.Line, true);
    SelectTextIn(path, Loc.Line, Loc.Column, 0);
    m_editor->GetCanvas()->update();
}

void CSourceWindow::SelectTextIn(const QString &FilePath, int LineNo, int Col, int Len)
{
    // SelectText works on the active document, so the file has to be opened first.
    Open(FilePath);
    SelectText(LineNo, Col, Len, true);
}

void CSourceWindow::SelectText(int LineNo, int Col, int Len, bool CenterInEditor)
{
    const SRC_FILE_INFO &active = GetActiveFile();
    // A missing file leaves only the message in the editor, in which line numbers mean nothing.
    if (active.IsEmpty() || !active.FileExists)
        return;
    QPoint pos(0, 0);
    if (LineNo - 1 >= 0 && LineNo - 1 <= m_editor->GetRowCount()) {
        pos = QPoint(Col, GetEditorRowOfDocLine(LineNo));
        // A character column is turned into a display column; column 0 is the same in both.
        if (Col != 0)
            pos = m_editor->GetDisplayCol(pos);
    }
    m_editor->SetSelection(pos, Len);
    EnsureDocLineVisible(LineNo, CenterInEditor);
    EnsureTextColVisible(Col);
    // Called directly, so the side bar and the other views follow even if the cursor did not move.
    OnCursorPositionChanged();
}

void CSourceWindow::OnCursorPositionChanged()
{
    UpdateSidebar();
    PublishCursorLocation();
    UpdateActions();
    if (HasFocus())
        m_editor->setFocus();
    emit StatusTextChanged();
}

void CSourceWindow::PublishCursorLocation()
{
    const int row = m_editor->GetCursorTextPos().y();
    const CSourceLine &r = m_editor->GetLine(row);
    // Without the focus nothing is sent, so a cursor moved on behalf of another window does not
    // answer back. A row that does not exist has Start -1.
    if (row < 0 || r.Start < 0 || !HasFocus())
        return;
    // Only a plain click picks a function: left button down, no text marked, and the cursor not
    // being restored by a document switch. Keyboard moves still send the location.
    const bool pick = !m_restoringCursor && (QApplication::mouseButtons() & Qt::LeftButton) && m_editor->GetSelectedText().isEmpty();
    ELF_SYM_HANDLE func = 0;
    if (r.IsSource) {
        const CSrcLoc loc(m_editor->GetFileNo(), r.Line, m_editor->GetCursorTextPos().x());
        if (pick) {
            if (r.Address < 0) {
                // The innermost function the line belongs to.
                for (ELF_SYM_HANDLE f : ElfApi::GetFuncsAtSrcLoc(loc)) {
                    const int tag = ElfApi::GetSymType(f);
                    // The first symbol whose type is listed in FUNC_KINDS is taken; if there is
                    // none, func stays 0 and PublishFunc does nothing.
                    if (std::find(std::begin(ElfApi::FUNC_KINDS), std::end(ElfApi::FUNC_KINDS), tag) !=
                        std::end(ElfApi::FUNC_KINDS)) {
                        func = f;
                        break;
                    }
                }
            } else {
                func = ElfApi::GetFuncAtAddr(U32(r.Address), false);
            }
        }
        PublishFunc(func);
        emit SrcLocSelected(loc, 0);
        return;
    }
    if (pick)
        func = ElfApi::GetFuncAtAddr(U32(r.Address), false);
    PublishFunc(func);
    emit InstrSelected(r.Address);
}

void CSourceWindow::PublishFunc(ELF_SYM_HANDLE func)
{
    if (!func)
        return;
    emit FuncSelected(func);
    // The stack frame of the function, when it is on the stack, follows.
    const int frame = CCallStack::_GetSingleton()->FindFrameOfFunc(func);
    if (frame != -1)
        emit CallSiteSelected(frame);
}

// --- Line expansion ----------------------------------------------------------------------

void CSourceWindow::OnLineExpansionRequested()
{
    // A function's instructions are decoded at once, before its rows are formatted.
    PrepareLineExpansion();
    // Applied before the list of requests is cleared and before the cursor is placed: newly
    // requested instruction rows exist only from here on.
    m_editor->ApplyPendingExpansions();
    m_editor->ClearPendingExpansions();
    // A frame selected in the timeline keeps the cursor on the trace's instruction.
    SourceTraceSync::FollowTraceSelection(this);
}

void CSourceWindow::OnLineExpansionStateToggled(int DocLine)
{
    // Several lines changed: the view stays on the cursor, or on the PC without one.
    if (DocLine == -1) {
        const int cursorRow = m_editor->GetCursorTextPos().y();
        if (cursorRow < 0) {
            EnsurePcVisible(true);
        } else {
            // The lower limit of 1 guards the division. Rounding up counts a partly visible row:
            // 610 pixels at 20 per row give (610 + 19) / 20 = 31, and half of that, 15, is passed
            // on.
            const int rowHeight = std::max(1, m_editor->GetLineHeight());
            const int visible = (m_editor->height() + rowHeight - 1) / rowHeight;
            m_editor->EnsureTextLineVisible(cursorRow, visible / 2);
        }
    }
    UpdateSidebar();
    UpdateActions();
}

void CSourceWindow::OnActionExpandLineTriggered()
{
    const int row = m_editor->GetActionRow();
    // The request carries the document's line number, not the row, which shifts as instruction
    // rows come and go.
    if (m_editor->IsRowExpandable(row) && !m_editor->GetLine(row).Expanded)
        m_editor->RequestLineExpansion(CSrcLoc(m_editor->GetFileNo(), m_editor->GetLine(row).Line, 0));
}

void CSourceWindow::OnActionCollapseLineTriggered()
{
    const int row = m_editor->GetActionRow();
    // From an instruction row the source row above it is found, so the command works anywhere in
    // an expanded block.
    const int owner = m_editor->Document().OwnerRow(row);
    if (owner >= 0)
        m_editor->CollapseRow(owner);
}

void CSourceWindow::OnActionExpandAllLinesTriggered()
{
    m_editor->OnActionExpandAllTriggered();
}

void CSourceWindow::OnActionCollapseAllLinesTriggered()
{
    m_editor->CollapseAllLines(true);
}

void CSourceWindow::ExpandAll()
{
    // The same editor call as in the action handler, so both ways behave alike; keep them in step.
    m_editor->OnActionExpandAllTriggered();
}

void CSourceWindow::CollapseAll()
{
    m_editor->CollapseAllLines(true);
}
