// CCodeProfileExportDialog: the form, scope and format choices, the default file and the writers.
#include "ui/trace/CodeProfileExportDialog.h"

#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "script/ConsoleModel.h"
#include "script/Project.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WidgetStyle.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Lets the user choose which part of the code profile goes to a file and in which format, then
// reloads the tree with its lines, builds the text and writes it. While the dialog is visible,
// ValidateInput keeps the OK button in step with the path and the check marks; accept closes the
// form, exports and stores the folder for the next run. IsInScope joins the form to the writers:
// the report builders receive it as their node filter, and it answers from the radio buttons and
// the marks in the model.
const QStringList kSettingsGroup = {QStringLiteral("AppData"), QStringLiteral("CodeProfileExportDialog")};
const QString kDirKey = QStringLiteral("DefaultDirectory");
const QString kProgressText = QStringLiteral("Exporting Code Profile Data...");

QSpacerItem *SmallSpacer()
{
    return new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

// Qt makes radio buttons with the same parent exclude each other, so passing one group box for a
// whole set is what turns it into a single choice.
QRadioButton *Radio(QWidget *pParent, const char *Name, const QString &Text, QLayout *pLayout)
{
    auto *b = new QRadioButton(Text, pParent);
    b->setObjectName(QLatin1String(Name));
    pLayout->addWidget(b);
    return b;
}

// Progress in the status bar; the window repaints, user input waits.
struct EXPORT_PROGRESS {
    explicit EXPORT_PROGRESS(int Maximum)
    {
        CStatusBar *bar = CStatusBar::_GetSingleton();
        bar->SetProgressMessage(kProgressText);
        bar->StartProgress(0, Maximum);
        // Also runs the event loop once, so the message can be painted before the long work
        // starts.
        Set(1);
    }
    // Bound to the object's life, so the bar ends on leaving the block however that happens; the
    // last event pass lets the window repaint without it.
    ~EXPORT_PROGRESS()
    {
        CStatusBar::_GetSingleton()->EndProgress();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Static, so that its address can be passed to the report builders as a plain progress
    // callback.
    static void Set(int Value)
    {
        CStatusBar::_GetSingleton()->SetProgressValue(Value);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
};
} // namespace

// The order matters. InitUi checks the default radio buttons before their slots are connected, so
// both slots have to be called by hand afterwards: the first hides the tree for the whole
// application scope, the second sets the CSV group and leaves the still empty path alone. The
// final width is that of 50 zeros in the application font, the height the least the layout allows.
CCodeProfileExportDialog::CCodeProfileExportDialog(QWidget *pParent, Qt::WindowFlags Flags)
    : CDialog(pParent, Flags)
{
    InitUi();
    ConnectSignals();
    RestoreState();
    OnExportScopeChanged();
    OnOutputFormatChanged();
    resize(50 * GetTextWidth(FONT_APP, QStringLiteral("0")), minimumSizeHint().height());
}

// OK stores the folder when it exports; the dialog lives on for later
// runs, so an answer kept to its end would store a refused run's folder.
CCodeProfileExportDialog::~CCodeProfileExportDialog() = default;

void CCodeProfileExportDialog::InitUi()
{
    setObjectName(QStringLiteral("CodeProfileExportDialog"));
    resize(292, 437);
    setWindowIcon(GetIcon(QStringLiteral("document--pencil.png")));
    setWindowTitle(QStringLiteral("Create Code Profile Report"));
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout_5"));
    column->setSpacing(2);
    column->setContentsMargins(8, 8, 8, 10);

    auto *scope = new QGroupBox(QStringLiteral("Report Scope"), this);
    scope->setObjectName(QStringLiteral("groupBoxScope"));
    auto *scopeColumn = new QVBoxLayout(scope);
    scopeColumn->setObjectName(QStringLiteral("verticalLayout"));
    scopeColumn->setSpacing(9);
    scopeColumn->setContentsMargins(15, 9, -1, 7);
    m_scopeApp = Radio(scope, "radioButtonApplication", QStringLiteral("Whole Application"), scopeColumn);
    m_scopeApp->setChecked(true);
    m_scopeFuncs = Radio(scope, "radioButtonSelectedFuncs", QStringLiteral("Selected Functions"), scopeColumn);
    m_scopeFiles = Radio(scope, "radioButtonSelectedFiles", QStringLiteral("Selected Modules"), scopeColumn);
    column->addWidget(scope);
    column->addSpacerItem(SmallSpacer());

    m_treeFrame = new QFrame(this);
    m_treeFrame->setObjectName(QStringLiteral("frameTreeView"));
    auto *treeRow = new QHBoxLayout(m_treeFrame);
    treeRow->setObjectName(QStringLiteral("horizontalLayout"));
    treeRow->setContentsMargins(0, 0, 0, 0);
    m_tree = new CTreeView(false);
    m_tree->setParent(m_treeFrame);
    m_tree->setObjectName(QStringLiteral("treeView"));
    m_tree->setUniformRowHeights(true);
    m_tree->header()->hide();
    treeRow->addWidget(m_tree);
    column->addWidget(m_treeFrame);
    column->addSpacerItem(SmallSpacer());

    auto *formatFrame = new QFrame(this);
    formatFrame->setObjectName(QStringLiteral("frameFormat"));
    formatFrame->setFrameShape(QFrame::NoFrame);
    auto *formatRow = new QHBoxLayout(formatFrame);
    formatRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    formatRow->setSpacing(6);
    formatRow->setContentsMargins(0, 0, 0, 0);
    auto *format = new QGroupBox(QStringLiteral("Output Format"), formatFrame);
    format->setObjectName(QStringLiteral("groupBoxOutputFormat"));
    auto *grid = new QGridLayout(format);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(15, 7, -1, 7);
    m_formatText = new QRadioButton(QStringLiteral("Report"), format);
    m_formatText->setObjectName(QStringLiteral("radioButtonFormatText"));
    m_formatText->setChecked(true);
    grid->addWidget(m_formatText, 0, 0);
    m_formatCsv = new QRadioButton(QStringLiteral("CSV"), format);
    m_formatCsv->setObjectName(QStringLiteral("radioButtonFormatCSV"));
    grid->addWidget(m_formatCsv, 1, 0);
    grid->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    formatRow->addWidget(format);
    m_csvGroup = new QGroupBox(QStringLiteral("CSV Format"), formatFrame);
    m_csvGroup->setObjectName(QStringLiteral("groupBoxCSVOptions"));
    // Agrees with the Report button checked above; from then on OnOutputFormatChanged switches the
    // group.
    m_csvGroup->setEnabled(false);
    auto *csvColumn = new QVBoxLayout(m_csvGroup);
    csvColumn->setObjectName(QStringLiteral("verticalLayout_4"));
    csvColumn->setSpacing(10);
    csvColumn->setContentsMargins(15, 7, -1, 7);
    m_csvFuncs = Radio(m_csvGroup, "radioButtonCSVFuncs", QStringLiteral("Functions"), csvColumn);
    m_csvFuncs->setChecked(true);
    m_csvLines = Radio(m_csvGroup, "radioButtonCSVLines", QStringLiteral("Source Lines"), csvColumn);
    m_csvInsts = Radio(m_csvGroup, "radioButtonCSVInsts", QStringLiteral("Instructions"), csvColumn);
    csvColumn->setStretchFactor(m_csvInsts, 1);
    formatRow->addWidget(m_csvGroup);
    column->addWidget(formatFrame);

    auto *gap = new QFrame(this);
    gap->setObjectName(QStringLiteral("frame"));
    gap->setFrameShape(QFrame::NoFrame);
    auto *gapRow = new QHBoxLayout(gap);
    gapRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    gapRow->setSpacing(5);
    column->addWidget(gap);

    auto *fileGroup = new QGroupBox(QStringLiteral("Output File"), this);
    fileGroup->setObjectName(QStringLiteral("groupBoxFile"));
    auto *fileColumn = new QVBoxLayout(fileGroup);
    fileColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    auto *fileFrame = new QFrame(fileGroup);
    fileFrame->setObjectName(QStringLiteral("frameFile"));
    fileFrame->setFrameShape(QFrame::StyledPanel);
    fileFrame->setFrameShadow(QFrame::Sunken);
    auto *fileRow = new QHBoxLayout(fileFrame);
    fileRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    fileRow->setSpacing(0);
    fileRow->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(fileFrame);
    m_edit->setObjectName(QStringLiteral("editBoxFile"));
    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fileRow->addWidget(m_edit);
    m_select = new QToolButton(fileFrame);
    m_select->setObjectName(QStringLiteral("buttonSelectFile"));
    m_select->setText(QStringLiteral("..."));
    m_select->setIcon(GetIcon(QStringLiteral("folder-horizontal-open.png")));
    m_select->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fileRow->addWidget(m_select);
    fileColumn->addWidget(fileFrame);
    column->addWidget(fileGroup);
    column->addSpacerItem(SmallSpacer());

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    column->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CCodeProfileExportDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CCodeProfileExportDialog::reject);

    InitDialogAppearance(this);
    InitTreeView();
    // Single shot, because ValidateInput starts it again itself while the dialog is visible. That
    // gives a check about every 500 ms that stops renewing itself once the dialog is hidden.
    m_validateTimer = new QTimer(this);
    m_validateTimer->setSingleShot(true);
    m_validateTimer->setInterval(500);
    connect(m_validateTimer, &QTimer::timeout, this, &CCodeProfileExportDialog::ValidateInput);
    // OK follows the typed name at once: Enter right after typing must not
    // meet the state of a half-typed name.
    connect(m_edit, &QLineEdit::textChanged, this, &CCodeProfileExportDialog::ValidateInput);
}

// Loads the model once unsorted, so that the view has its columns; showEvent loads it again,
// sorted. The model is a child of the dialog and is deleted with it.
void CCodeProfileExportDialog::InitTreeView()
{
    m_model = new CCodeProfileExportDataModel(this);
    m_model->Reload(1, false);
    m_tree->setModel(m_model);
    m_tree->header()->hide();
    m_tree->setSortingEnabled(false);
    if (auto *delegate = qobject_cast<CItemDelegate *>(m_tree->itemDelegate()))
        delegate->SetGridLines(false, false);
    m_tree->setAutoScroll(true);
    m_tree->setFrameShape(QFrame::StyledPanel);
    m_tree->setFrameShadow(QFrame::Sunken);
    // Must follow setModel, since the header has no sections to hide before it has a model. With
    // COL_COUNT at 6 this hides columns 1 to 5 and leaves the name.
    for (int c = 1; c < CCodeProfileDataModel::COL_COUNT; ++c)
        m_tree->setColumnHidden(c, true);
    m_tree->header()->setStretchLastSection(true);
    // Lines are built on expansion, as in the window.
    connect(m_tree, &CTreeView::AboutToExpand, this, [this](QModelIndex index) { (void)m_model->ExpandItem(index); });
}

void CCodeProfileExportDialog::ConnectSignals()
{
    // The toggled signal comes from the button going off as well as from the one going on, so one
    // change of scope runs the slot twice. The slots read the buttons instead of the signal's
    // argument and have to bear the repeat.
    for (QRadioButton *b : {m_scopeApp, m_scopeFuncs, m_scopeFiles})
        connect(b, &QRadioButton::toggled, this, &CCodeProfileExportDialog::OnExportScopeChanged);
    for (QRadioButton *b : {m_formatText, m_formatCsv})
        connect(b, &QRadioButton::toggled, this, &CCodeProfileExportDialog::OnOutputFormatChanged);
    connect(m_select, &QToolButton::clicked, this, &CCodeProfileExportDialog::OnButtonSelectFileClicked);
}

void CCodeProfileExportDialog::RestoreState()
{
    // An empty value is fine here: GetDefaultFilePath then takes the home folder.
    m_defaultDir = CSettingsStore::GetValue(kSettingsGroup, kDirKey).toString();
}

void CCodeProfileExportDialog::SaveState()
{
    // The folder comes from the edit box, not from m_defaultDir, so call this while the box still
    // holds the exported path.
    CSettingsStore::SetValue(kSettingsGroup, kDirKey, GetCanonicalDirPath(m_edit->text()));
}

int CCodeProfileExportDialog::GetExportScope() const
{
    if (m_scopeApp->isChecked())
        return SCOPE_APPLICATION;
    if (m_scopeFuncs->isChecked())
        return SCOPE_FUNCTIONS;
    if (m_scopeFiles->isChecked())
        return SCOPE_MODULES;
    // Reached only if no button is checked; GetCsvVariant has a fallback of the same kind.
    return SCOPE_APPLICATION;
}

int CCodeProfileExportDialog::GetCsvVariant() const
{
    if (m_csvFuncs->isChecked())
        return CSV_FUNCS;
    if (m_csvLines->isChecked())
        return CSV_LINES;
    if (m_csvInsts->isChecked())
        return CSV_INSTS;
    return CSV_FUNCS;
}

// Decides for one node at a time whether it goes into the report. Take a file with two functions,
// one marked 2 and one unmarked, and no mark of its own. In the functions scope the file reads 1
// and passes, the marked function passes and the other reads 0 and stays out. In the modules scope
// both functions pass.
bool CCodeProfileExportDialog::IsInScope(CProfileNode &Node) const
{
    const int scope = GetExportScope();
    // For the whole application the marks are not even read, so old ones left in the model have no
    // effect.
    if (!m_model || scope == SCOPE_APPLICATION)
        return true;
    switch (Node.Type) {
    case CP_NODE_ROOT:
    case CP_NODE_LINE:
    case CP_NODE_INST:
        // Lines and instructions pass whatever their marks say.
        return true;
    case CP_NODE_FUNC:
    case CP_NODE_INLINED_FUNC:
    case CP_NODE_NO_FUNC:
        // In the modules scope a function passes whatever its mark, which leaves the choice to the
        // file.
        return m_model->GetCheckState(Node) != 0 || scope == SCOPE_MODULES;
    case CP_NODE_FILE:
    case CP_NODE_UNACCOUNTED:
    case CP_NODE_NO_SOURCE_FUNCS:
        // Partly checked counts as chosen; otherwise a file with a single marked function would
        // drop out of the functions scope.
        return m_model->GetCheckState(Node) != 0;
    default:
        return false;
    }
}

// Made of the current date and the ending of the chosen format, so two exports on one day in one
// format are offered the same name.
QString CCodeProfileExportDialog::GetDefaultFileName() const
{
    return QStringLiteral("Tavix_CP_") + Util::FormatDate(QDate::currentDate())
        + (m_formatText->isChecked() ? QStringLiteral(".txt") : QStringLiteral(".csv"));
}

QString CCodeProfileExportDialog::GetDefaultFilePath() const
{
    // The directory decides: nothing is created to find out.
    const QString dir = m_defaultDir.isEmpty() ? QDir::homePath() : m_defaultDir;
    const QString path = dir + QLatin1Char('/') + GetDefaultFileName();
    // An existing file is enough even where the folder takes no new ones, as the file itself may
    // still be open to writing.
    if (QFileInfo::exists(path) || QFileInfo(dir).isWritable())
        return path;
    // A bare name is relative to the current directory of the process.
    return GetDefaultFileName();
}

void CCodeProfileExportDialog::showEvent(QShowEvent *pEvent)
{
    CDialog::showEvent(pEvent);
    // The dialog is shown again and again: a button clicked in an earlier
    // run (Cancel) must not keep the focus and be the one Enter presses.
    if (QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok))
        ok->setDefault(true);
    m_edit->setFocus();
    // Replaces whatever was typed in an earlier run.
    m_edit->setText(GetDefaultFilePath());
    RefreshTree();
    CenterOnWidget(this, GetMainWindowWidget());
    // Needed although setText is connected to the same check: with an unchanged path no
    // textChanged comes, and the timer that hideEvent stopped would not start again.
    ValidateInput();
}

void CCodeProfileExportDialog::hideEvent(QHideEvent *pEvent)
{
    // No checks of a hidden dialog.
    m_validateTimer->stop();
    CDialog::hideEvent(pEvent);
}

void CCodeProfileExportDialog::RefreshTree()
{
    // Puts off the function lines again, which an export before this has built in full. The marks
    // are kept by node hash and outlast the reload.
    m_model->Reload(1, true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
}

void CCodeProfileExportDialog::ShowTree(bool Show)
{
    // The scope slot runs twice per change, so without this test the dialog would grow twice: a
    // height of 600 would become 799 and then 1065. The test is isVisibleTo because isVisible is
    // false for every child while the dialog itself is hidden, as in the constructor.
    if (m_treeFrame->isVisibleTo(this) == Show)
        return;
    m_treeFrame->setVisible(Show);
    if (Show) {
        resize(width(), int(height() * 1.3333));
    } else {
        // Holds the width while adjustSize shrinks the dialog, which could otherwise make it
        // narrower too; the limit is lifted right after.
        setMinimumWidth(width());
        adjustSize();
        setMinimumWidth(0);
        resize(width(), minimumSizeHint().height());
    }
}

void CCodeProfileExportDialog::OnExportScopeChanged()
{
    const int scope = GetExportScope();
    ShowTree(scope != SCOPE_APPLICATION);
    // Functions sit one level below their files and need the indentation to show it; for modules
    // the rows start at the left edge.
    m_tree->setIndentation(scope == SCOPE_FUNCTIONS ? 12 : 0);
    m_model->Reset();
    // Sorts again in the direction the header already has, so a change of scope does not turn the
    // order round.
    m_tree->sortByColumn(0, m_tree->header()->sortIndicatorOrder());
}

void CCodeProfileExportDialog::OnOutputFormatChanged()
{
    const bool text = m_formatText->isChecked();
    QString path = m_edit->text();
    // An empty path stays empty, as in the constructor, instead of becoming a bare ending.
    if (!path.isEmpty()) {
        const int dot = path.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            path.truncate(dot);
        m_edit->setText(path + (text ? QStringLiteral(".txt") : QStringLiteral(".csv")));
    }
    m_csvGroup->setEnabled(!text);
}

void CCodeProfileExportDialog::OnButtonSelectFileClicked()
{
    const QString filter = m_formatText->isChecked() ? QStringLiteral("Text Files (*.txt)")
                                                     : QStringLiteral("CSV Files (*.csv)");
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export Code Profile Data"), m_edit->text(), filter);
    // A cancelled file dialog returns a null string, and the typed path then stays.
    if (!path.isNull())
        m_edit->setText(path);
}

// Enables OK when the path can be written and, outside the whole application scope, at least one
// mark is set. The edit box calls it on each change of text; scope changes and clicks in the tree
// do not, so OK catches up with those when the timer next fires.
void CCodeProfileExportDialog::ValidateInput()
{
    const int scope = GetExportScope();
    const bool writable = IsFileWritable(m_edit->text());
    bool ok = writable;
    if (scope != SCOPE_APPLICATION)
        ok = writable && m_model->GetCheckedCount() > 0;
    if (QPushButton *button = m_buttons->button(QDialogButtonBox::Ok))
        button->setEnabled(ok);
    // Starting a running timer begins its interval anew, so steady typing only moves the next
    // timed check back.
    if (isVisible())
        m_validateTimer->start();
}

void CCodeProfileExportDialog::accept()
{
    setResult(1);
    // Closing comes before the export, and the event pass after it lets the windows behind repaint
    // before the long work begins. Hiding also stops the validation timer.
    close();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const QString path = m_edit->text();
    // The results are dropped because Fail has already reported the error; the folder below is
    // stored in either case.
    if (m_formatText->isChecked())
        (void)ExportText(path);
    else
        (void)ExportCSV(path, -1);
    // The member serves the next showing of this dialog, SaveState the next dialog that is
    // created.
    m_defaultDir = GetCanonicalDirPath(path);
    SaveState();
}

void CCodeProfileExportDialog::contextMenuEvent(QContextMenuEvent *pEvent)
{
    // Both the event position and the frame's geometry are in the dialog's coordinates, so they
    // can be compared directly. Clicks outside the tree get no menu.
    if (!m_treeFrame->isVisible() || !m_treeFrame->geometry().contains(pEvent->pos()))
        return;
    CPopupMenu menu(pEvent->globalPos());
    menu.addAction(QStringLiteral("Select All"), this, &CCodeProfileExportDialog::SelectAll);
    menu.addAction(QStringLiteral("Unselect All"), this, &CCodeProfileExportDialog::UnselectAll);
    // Opening and closing rows is offered only where single functions are chosen.
    if (GetExportScope() == SCOPE_FUNCTIONS) {
        menu.addSeparator();
        menu.addAction(QStringLiteral("Expand All"), this, &CCodeProfileExportDialog::ExpandAll);
        menu.addAction(QStringLiteral("Collapse All"), this, &CCodeProfileExportDialog::CollapseAll);
    }
    (void)CPopupMenu::Exec(&menu, QCursor::pos());
}

void CCodeProfileExportDialog::SelectAll()
{
    // The invalid index stands for the root, so the marking starts at the top rows.
    m_model->SetCheckState(QModelIndex(), 2);
    // SetCheckState emits no signal, so the view has to be told to repaint.
    m_tree->viewport()->update();
}

void CCodeProfileExportDialog::UnselectAll()
{
    // Drops the whole table instead of storing zeros, so marks of nodes that have left the tree go
    // too and GetCheckedCount falls to 0.
    m_model->ClearCheckStates();
    m_tree->viewport()->update();
}

void CCodeProfileExportDialog::ExpandAll()
{
    m_tree->expandAll();
}

void CCodeProfileExportDialog::CollapseAll()
{
    m_tree->collapseAll();
}

// --- Writers -------------------------------------------------------------------------------

int CCodeProfileExportDialog::Fail(const QString &Text)
{
    // Keeps the message and returns -1, so a writer can report and leave in one statement.
    m_lastError = Text;
    CConsoleModel::PrintError(Text);
    qWarning().noquote() << Text;
    return -1;
}

// Both exporters end here, and its 0 or -1 is their result.
int CCodeProfileExportDialog::Write(const QString &FilePath, const QByteArray &Data)
{
    // A failed write leaves the old file as it was.
    QString why;
    if (!WriteFileBytes(FilePath, Data, &why))
        return Fail(QStringLiteral("Cannot export code profile data: could not write file %1: %2").arg(FilePath, why));
    // Clears the error of an earlier run, so the text belongs to the latest write alone.
    m_lastError.clear();
    return 0;
}

int CCodeProfileExportDialog::ExportText(QString FilePath)
{
    // Declared outside the block because it outlives the progress object: the bar is ended before
    // the file is written.
    QByteArray text;
    {
        EXPORT_PROGRESS progress(100000);
        // 0 builds the lines of each function now, since the report reads the tree directly and
        // nothing expands it on the way.
        m_model->Reload(0, true);
        CodeProfileReport::TITLE title;
        title.ProjectPath = CProject::GetInstance()->GetFilePath();
        title.ProgramPath = CProject::GetInstance()->GetDataFilePath();
        title.Date = QDate::currentDate();
        // The report reads the model's own tree: a copy would hold the whole
        // tree of lines and instructions twice. Only user input changes the
        // model, and the progress lets none through.
        text = CodeProfileReport::BuildText(
            m_model->Root, [this](CProfileNode &n) { return IsInScope(n); }, title, &EXPORT_PROGRESS::Set);
    }
    return Write(FilePath, text);
}

int CCodeProfileExportDialog::ExportCSV(QString FilePath, int Variant)
{
    m_model->Reload(0, true);
    // -1 means the variant chosen in the form; other values are used as given.
    if (Variant == -1)
        Variant = GetCsvVariant();
    // Started after the reload, so the logged time covers building and writing the CSV but not
    // loading the tree.
    QElapsedTimer timer;
    timer.start();
    QByteArray text;
    {
        EXPORT_PROGRESS progress(1);
        text = CodeProfileReport::BuildCsv(
            m_model->Root, Variant, [this](CProfileNode &n) { return IsInScope(n); }, &EXPORT_PROGRESS::Set);
    }
    const int rc = Write(FilePath, text);
    qDebug().noquote() << QStringLiteral("Exported code profile data to CSV: ") + Util::FormatElapsed(timer.nsecsElapsed());
    return rc;
}
