// CSourceFilesWindow: set-up, opening and locating files, keys and menus.
#include "SourceFilesWindow.h"

#include "debuginfo/ElfApi.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "ui/framework/MenuSeparator.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WidgetStyle.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>

namespace {

// Shows a program's source files as rows and lets the user open a file or point to one that is
// missing. The model fills its rows while the window is open, and opening another data file clears
// them first. Double-click, Return and the menu action all end in the same handler, which takes
// the current row and branches on whether its file exists. One instance is remembered in this
// pointer, which the constructor sets and the destructor resets.
CSourceFilesWindow *g_sourceFilesWindow = nullptr;

CSourceFilesWindow::FILE_CHOOSER &Chooser()
{
    // Built on first use, so a chooser can be set before any window exists.
    static CSourceFilesWindow::FILE_CHOOSER chooser;
    return chooser;
}

} // namespace

// The parent counts only in the call that creates the window; later calls ignore it and return the
// existing one.
CSourceFilesWindow *CSourceFilesWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_sourceFilesWindow)
        g_sourceFilesWindow = new CSourceFilesWindow(pParent);
    return g_sourceFilesWindow;
}

CSourceFilesWindow *CSourceFilesWindow::Existing()
{
    return g_sourceFilesWindow;
}

void CSourceFilesWindow::SetFileChooser(FILE_CHOOSER chooser)
{
    Chooser() = std::move(chooser);
}

CSourceFilesWindow::CSourceFilesWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Source Files"), Flags)
{
    // A window constructed directly is registered too, but a second one does not displace the
    // first.
    if (!g_sourceFilesWindow)
        g_sourceFilesWindow = this;
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_FILTER_BAR, true);
    SetView(CreateView(true, true), true);
    m_model = new CSourceFilesDataModel(this);
    SetModel(m_model);
    InitUi();
    // Must follow InitUi, which creates the action that is connected here.
    ConnectSignals();
    m_model->Clear();
}

CSourceFilesWindow::~CSourceFilesWindow()
{
    if (g_sourceFilesWindow == this)
        g_sourceFilesWindow = nullptr;
}

void CSourceFilesWindow::InitUi()
{
    setObjectName(QStringLiteral("SourceFilesWindow"));
    resize(220, 245);
    setWindowIcon(GetIcon(QStringLiteral("document-attribute-c.png")));
    actionSrcFilesOpen = new QAction(GetIcon(QStringLiteral("folder-open-document-text.png")), tr("Open File"), this);
    actionSrcFilesOpen->setObjectName(QStringLiteral("actionSrcFilesOpen"));
    actionSrcFilesOpen->setIconText(tr("Open File"));
    actionSrcFilesOpen->setToolTip(tr("Open Source File"));
    actionSrcFilesOpen->setShortcut(QKeySequence(QStringLiteral("Shift+O")));
    actionSrcFilesOpen->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The lookup goes by object name, so the name has to be set before this line.
    GuiAction::Bind(GuiAction::FindByObjectName(actionSrcFilesOpen->objectName()), actionSrcFilesOpen);
    setWindowTitle(tr("Source Files"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    if (view) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
    }
    // The shortcut reacts only while the focus is in the window or its children, and only because
    // the action is added to the window.
    addAction(actionSrcFilesOpen);
    SetColumnFlags(CSourceFilesDataModel::COL_FILE, COLUMN_FLAG_TEXT);
    SetColumnFlags(CSourceFilesDataModel::COL_STATUS, COLUMN_FLAG_TEXT);
    SetColumnFlags(CSourceFilesDataModel::COL_SIZE, COLUMN_FLAG_DEC);
    SetColumnFlags(CSourceFilesDataModel::COL_INSTS, COLUMN_FLAG_DEC);
    SetColumnFlags(CSourceFilesDataModel::COL_PATH, COLUMN_FLAG_TEXT);
    SetColumnEditable(CSourceFilesDataModel::COL_PATH, true);
}

void CSourceFilesWindow::ConnectSignals()
{
    CModelViewWindow::ConnectSignals();
    connect(actionSrcFilesOpen, &QAction::triggered, this, &CSourceFilesWindow::OnActionOpenTriggered);
}

QString CSourceFilesWindow::GetEmptyWindowText(DEBUG_STATES)
{
    return tr("No source files");
}

// Does nothing while the window is closed, so the rows are not built for a window nobody sees.
void CSourceFilesWindow::Init()
{
    if (!IsOpen())
        return;
    m_model->Build();
    emit ContentChanged();
}

// Clearing comes first and happens even for a closed window, where Init returns early; otherwise
// rows of the previous program would stay.
void CSourceFilesWindow::OnDataFileOpened(QString)
{
    m_model->Clear();
    Init();
}

void CSourceFilesWindow::InvalidateFilePaths()
{
    m_model->InvalidateFilePaths();
}

// The view's index is mapped back to the model's before the lookup. Callers must expect null.
const SRC_FILE_ROW *CSourceFilesWindow::CurrentRow()
{
    return m_model->GetItem(MapToSource(GetCurrentIndex(0)));
}

void CSourceFilesWindow::OnActionOpenTriggered()
{
    const SRC_FILE_ROW *row = CurrentRow();
    if (!row)
        return;
    if (!row->Exists) {
        LocateFile(row->Path);
        return;
    }
    GuiAction::SetArgList(ACTION_FILE_OPEN, {Util::QuoteText(row->Path)});
    (void)GuiAction::Trigger(ACTION_FILE_OPEN);
    // Moves the focus to the first source window found and stops. The class is matched by name, so
    // its header is not needed here.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (CWindow *w : top->findChildren<CWindow *>())
            if (w->inherits("CSourceWindow")) {
                w->setFocus();
                return;
            }
}

void CSourceFilesWindow::LocateFile(const QString &Path)
{
    if (Path.isEmpty())
        return;
    // The filter offers only files with the missing file's extension: for main.c it reads "Source
    // Files (*.c)".
    const QString filter = QStringLiteral("Source Files (*.%1)").arg(GetFileExtension(Path));
    const QString dir = GetCanonicalDirPath(ElfApi::GetProgramFilePath());
    const QString caption = tr("Locate File");
    const QString chosen = Chooser() ? Chooser()(caption, dir, filter)
                                     : QFileDialog::getOpenFileName(GetMainWindowWidget(), caption, dir, filter);
    if (chosen.isEmpty())
        return;
    // The command records the alias and re-resolves the row.
    (void)GuiAction::Perform(ACTION_PROJECT_ADD_FILE_ALIAS, Path, chosen);
}

// The path column is editable, so a double-click there is left to the editor.
void CSourceFilesWindow::OnItemDoubleClicked(QModelIndex Index)
{
    if (Index.isValid() && Index.column() != CSourceFilesDataModel::COL_PATH)
        OnActionOpenTriggered();
}

// Accepts each key that arrives here, handled or not, so none travels on to the parent widget.
void CSourceFilesWindow::keyPressEvent(QKeyEvent *pEvent)
{
    if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter)
        OnActionOpenTriggered();
    pEvent->accept();
}

void CSourceFilesWindow::OnContextMenuRequested(QPoint)
{
    const SRC_FILE_ROW *row = CurrentRow();
    if (!row)
        return;
    // One action serves both cases. Only its text changes here; the handler checks again whether
    // the file exists when it is triggered.
    actionSrcFilesOpen->setText(row->Exists ? tr("Open File") : tr("Locate File"));
    const QPoint global = QCursor::pos();
    CPopupMenu menu(global);
    menu.addAction(actionSrcFilesOpen);
    AddFilterBarToggle(&menu);
    (void)CPopupMenu::Exec(&menu, global);
}

void CSourceFilesWindow::OnDeviceDisconnectDone()
{
    Invalidate();
    CModelViewWindow::OnDeviceDisconnectDone();
    UpdateActions();
}
