// CCodeProfileFilterDialog: the pattern page, the filters page with its two trees and their menus.
#include "ui/trace/CodeProfileFilterDialog.h"

#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WidgetStyle.h"
#include "ui/trace/CodeProfileDataModel.h"
#include "ui/trace/CodeProfileItemDelegate.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Builds and runs one dialog with two pages: page 0 shows the command history above two trees of
// excluded items, page 1 asks for a pattern and what it applies to. The constructor builds both
// pages whatever the mode, and SetMode then picks the page, texts and buttons from the public Mode
// field. Showing the dialog and reading its answer look at Mode again, so it must be set, and
// SetMode called, before the dialog is shown. Each tree has its own model, which the setters fill
// or replace with a placeholder. accept records the result code that GetFilterResult later reports
// as accepted.
QFrame *TreeFrame(QWidget *pParent, const char *Name, const char *LayoutName, const char *LabelName,
                  const QString &Label, QWidget *pContent, int Bottom)
{
    auto *frame = new QFrame(pParent);
    frame->setObjectName(QLatin1String(Name));
    // The explicit minimum height of 1 takes the place of the layout's own minimum, so the
    // splitter can squeeze a pane to almost nothing.
    frame->setMinimumSize(0, 1);
    auto *column = new QVBoxLayout(frame);
    column->setObjectName(QLatin1String(LayoutName));
    column->setContentsMargins(0, 7, 0, Bottom);
    auto *label = new QLabel(Label, frame);
    label->setObjectName(QLatin1String(LabelName));
    column->addWidget(label);
    // The content arrives without a parent; from here the frame owns it and deletes it with
    // itself.
    pContent->setParent(frame);
    column->addWidget(pContent);
    return frame;
}

// Returns a view without a parent, which TreeFrame adopts. The indentation and the last section
// setting are only starting values: InitTreeView changes both, and SetFilterTree sets the
// indentation again with each tree.
CTreeView *FilterTree(const char *Name)
{
    auto *view = new CTreeView(false);
    view->setObjectName(QLatin1String(Name));
    view->setMinimumSize(0, 1);
    view->setAutoScroll(false);
    view->setIndentation(20);
    view->header()->hide();
    view->header()->setStretchLastSection(false);
    return view;
}

} // namespace

CCodeProfileFilterDialog::CCodeProfileFilterDialog(QWidget *pParent, Qt::WindowFlags Flags)
    : CDialog(pParent, Flags)
{
    // InitUi must come first because it creates the two trees. InitTreeView returns silently on a
    // null view, so in the other order the trees would stay without models.
    InitUi();
    InitDialogAppearance(this);
    InitTreeView(m_loadTree);
    InitTreeView(m_covTree);
}

CCodeProfileFilterDialog::~CCodeProfileFilterDialog() = default;

void CCodeProfileFilterDialog::InitUi()
{
    setObjectName(QStringLiteral("CodeProfileFilterDialog"));
    resize(320, 361);
    setWindowIcon(GetIcon(QStringLiteral("document--pencil.png")));
    setWindowTitle(QStringLiteral("Exclude"));
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout_3"));
    column->setContentsMargins(9, 3, 9, 7);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));

    auto *showPage = new QWidget;
    showPage->setObjectName(QStringLiteral("pageShowFilters"));
    auto *showColumn = new QVBoxLayout(showPage);
    showColumn->setObjectName(QStringLiteral("verticalLayout_8"));
    showColumn->setContentsMargins(2, 2, 2, 0);
    auto *splitter = new QSplitter(Qt::Vertical, showPage);
    splitter->setObjectName(QStringLiteral("splitter"));
    m_history = new QPlainTextEdit;
    m_history->setObjectName(QStringLiteral("textEditFilterHistory"));
    m_history->setMinimumSize(0, 1);
    // Without wrapping, each command keeps to one line and long ones scroll sideways.
    m_history->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_history->setReadOnly(true);
    m_covTree = FilterTree("treeViewCovFilters");
    m_loadTree = FilterTree("treeViewLoadFilters");
    splitter->addWidget(TreeFrame(splitter, "frameFilterHistory", "verticalLayout_4", "label",
                                  QStringLiteral("Command History"), m_history, 0));
    splitter->addWidget(TreeFrame(splitter, "frameExcludedFromCov", "verticalLayout_5", "label_2",
                                  QStringLiteral("Excluded From Code Coverage"), m_covTree, 0));
    splitter->addWidget(TreeFrame(splitter, "frameExcludedFromLoad", "verticalLayout_6", "label_3",
                                  QStringLiteral("Excluded From Load"), m_loadTree, 3));
    showColumn->addWidget(splitter);
    // The order of the two addWidget calls on the stack gives the pages their numbers, 0 for
    // showing and 1 for asking, which SetMode uses as plain indexes.
    m_stack->addWidget(showPage);

    auto *setPage = new QWidget;
    setPage->setObjectName(QStringLiteral("pageSetFilters"));
    auto *setColumn = new QVBoxLayout(setPage);
    setColumn->setObjectName(QStringLiteral("verticalLayout_7"));
    setColumn->setContentsMargins(2, 0, 2, 0);
    // These texts are the exclude wording; SetMode rewrites the title and both check boxes for the
    // mode in force.
    m_group = new QGroupBox(QStringLiteral("Exclude functions matching:"), setPage);
    m_group->setObjectName(QStringLiteral("groupBoxFilter"));
    auto *groupColumn = new QVBoxLayout(m_group);
    groupColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    // A margin of -1 keeps the style's default, so only the bottom margin is fixed here.
    groupColumn->setContentsMargins(-1, -1, -1, 6);
    m_edit = new QLineEdit(m_group);
    m_edit->setObjectName(QStringLiteral("editBoxFilter"));
    groupColumn->addWidget(m_edit);
    auto *options = new QFrame(m_group);
    options->setObjectName(QStringLiteral("frameOptions"));
    options->setFrameShape(QFrame::NoFrame);
    options->setFrameShadow(QFrame::Sunken);
    auto *optionsColumn = new QVBoxLayout(options);
    optionsColumn->setObjectName(QStringLiteral("verticalLayout"));
    optionsColumn->setSpacing(2);
    optionsColumn->setContentsMargins(0, 4, 0, 4);
    m_load = new QCheckBox(QStringLiteral("Exclude from Load"), options);
    m_load->setObjectName(QStringLiteral("checkBoxLoad"));
    // Both boxes start checked, so a pattern applies to load and coverage unless the user clears
    // one.
    m_load->setChecked(true);
    optionsColumn->addWidget(m_load);
    m_coverage = new QCheckBox(QStringLiteral("Exclude from Code Coverage"), options);
    m_coverage->setObjectName(QStringLiteral("checkBoxCoverage"));
    m_coverage->setChecked(true);
    optionsColumn->addWidget(m_coverage);
    groupColumn->addWidget(options);
    setColumn->addWidget(m_group);
    // The expanding spacer takes the spare height and keeps the group at the top of the page.
    setColumn->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_stack->addWidget(setPage);
    m_stack->setCurrentIndex(0);
    column->addWidget(m_stack);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    column->addWidget(m_buttons);
    // The signals are taken from the box and not from single buttons, so they still work after
    // SetMode swaps the buttons. Close and Cancel both have the reject role and end in reject.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CCodeProfileFilterDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CCodeProfileFilterDialog::reject);
}

// Applies Mode to the widgets; assigning the field alone changes neither page nor texts. A value
// outside the three modes leaves the dialog as it was.
void CCodeProfileFilterDialog::SetMode()
{
    if (Mode == CP_FILTER_DIALOG_INCLUDE || Mode == CP_FILTER_DIALOG_EXCLUDE) {
        const bool include = Mode == CP_FILTER_DIALOG_INCLUDE;
        m_stack->setCurrentIndex(1);
        setWindowTitle(include ? QStringLiteral("Include Items") : QStringLiteral("Exclude Items"));
        setWindowIcon(GetIcon(include ? QStringLiteral("funnel--plus.png") : QStringLiteral("funnel--minus.png")));
        m_group->setTitle(include ? QStringLiteral("Include items matching:") : QStringLiteral("Exclude items matching:"));
        m_load->setText(include ? QStringLiteral("Include in Load") : QStringLiteral("Exclude from Load"));
        m_coverage->setText(include ? QStringLiteral("Include in Code Coverage")
                                    : QStringLiteral("Exclude from Code Coverage"));
        // This replaces the Close button the box was created with, and the show branch brings it
        // back.
        m_buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        m_buttons->setCenterButtons(true);
    } else if (Mode == CP_FILTER_DIALOG_SHOW) {
        m_stack->setCurrentIndex(0);
        setWindowTitle(QStringLiteral("Code Profile Filters"));
        setWindowIcon(GetIcon(QStringLiteral("funnel--eye.png")));
        m_buttons->setStandardButtons(QDialogButtonBox::Close);
        m_buttons->setCenterButtons(false);
    }
}

// Reads the widgets as they stand, so the dialog must still exist. The pattern and the boxes are
// filled in after a cancel too, so the caller has to test accepted first. For example, exclude
// mode confirmed with untouched boxes gives coverage and load true, include false and accepted
// true.
FILTER_DIALOG_RESULT CCodeProfileFilterDialog::GetFilterResult() const
{
    FILTER_DIALOG_RESULT r;
    r.pattern = m_edit->text();
    r.coverage = m_coverage->isChecked();
    r.load = m_load->isChecked();
    r.include = Mode == CP_FILTER_DIALOG_INCLUDE;
    r.accepted = CDialog::GetResult() == 1;
    return r;
}

void CCodeProfileFilterDialog::SetPattern(const QString &Pattern)
{
    m_edit->setText(Pattern);
}

// An empty list replaces the text with a placeholder line, while a filled list is added below what
// the box already holds.
void CCodeProfileFilterDialog::SetCommandHistory(const QStringList &Lines)
{
    if (!m_history)
        return;
    if (Lines.isEmpty()) {
        m_history->clear();
        m_history->appendPlainText(QStringLiteral("No filter commands executed"));
    } else {
        m_history->appendPlainText(Lines.join(QLatin1Char('\n')));
    }
}

void CCodeProfileFilterDialog::InitTreeView(CTreeView *pView)
{
    if (!pView)
        return;
    // A view does not own the model it is given, so the model is made a child of the view and is
    // deleted with it.
    auto *model = new CCodeProfileDataModel(nullptr);
    model->setParent(pView);
    pView->setModel(model);
    auto *delegate = new CCodeProfileItemDelegate(pView);
    pView->setItemDelegate(delegate);
    pView->header()->hide();
    delegate->SetGridLines(false, false);
    pView->setIndentation(14);
    // Leaves column 0, the name, as the only visible one. This has to follow setModel, since the
    // header has no sections to hide before that.
    for (int c = 1; c < CCodeProfileDataModel::COL_COUNT; ++c)
        pView->setColumnHidden(c, true);
    // With the other columns hidden, the name column is the last visible section and fills the
    // whole width.
    pView->header()->setStretchLastSection(true);
    pView->setFrameShape(QFrame::StyledPanel);
    pView->setFrameShadow(QFrame::Sunken);
    // Deferred lines of a listed function come on expansion.
    connect(pView, &CTreeView::AboutToExpand, model, [model](QModelIndex index) { (void)model->ExpandItem(index); });
}

// Builds a root with one child that carries the message, so an empty filter list still shows a
// row.
CProfileNode CCodeProfileFilterDialog::CreateNoFiltersNode()
{
    CProfileNode root;
    root.Type = CP_NODE_ROOT;
    CProfileNode none;
    // A bucket type that counts nothing and needs no children to show.
    none.Type = CP_NODE_UNACCOUNTED;
    none.Name = QStringLiteral("No filters set");
    root.AppendChild(none);
    return root;
}

// Works on the model that InitTreeView installed; a null view or one with another kind of model is
// left alone.
void CCodeProfileFilterDialog::SetFilterTree(CTreeView *pView, const CProfileNode &Node)
{
    auto *model = pView ? qobject_cast<CCodeProfileDataModel *>(pView->model()) : nullptr;
    if (!model)
        return;
    if (Node.Children.empty()) {
        model->SetRoot(CreateNoFiltersNode());
        // The placeholder has nothing to expand, so no room is kept for branch marks.
        pView->setIndentation(0);
        return;
    }
    model->SetRoot(Node);
    // Room for the expand marks is kept only when some child has valid children of its own; a flat
    // list starts at the left edge.
    pView->setIndentation(Node.HasValidGrandChild() ? 15 : 0);
}

void CCodeProfileFilterDialog::SetLoadFilterTree(const CProfileNode &Node)
{
    SetFilterTree(m_loadTree, Node);
}

void CCodeProfileFilterDialog::SetCovFilterTree(const CProfileNode &Node)
{
    SetFilterTree(m_covTree, Node);
}

// Runs at each show, so a size the user chose earlier is not kept. Centring comes after the resize
// because it depends on the final size.
void CCodeProfileFilterDialog::showEvent(QShowEvent *pEvent)
{
    CDialog::showEvent(pEvent);
    if (Mode == CP_FILTER_DIALOG_INCLUDE || Mode == CP_FILTER_DIALOG_EXCLUDE)
        resize(0, 0);
    else if (Mode == CP_FILTER_DIALOG_SHOW)
        resize(65 * GetTextWidth(FONT_APP, QStringLiteral("0")), 40 * GetLineHeight(FONT_APP));
    CenterOnWidget(this, GetMainWindowWidget());
    if (Mode == CP_FILTER_DIALOG_INCLUDE || Mode == CP_FILTER_DIALOG_EXCLUDE)
        m_edit->selectAll();
    else
        m_buttons->setFocus();
}

// The result is stored before closing, so code that continues once the dialog is closed already
// finds 1.
void CCodeProfileFilterDialog::accept()
{
    SetResult(1);
    close();
}

bool CCodeProfileFilterDialog::ValidateInput()
{
    return true;
}

// Maps the click into each tree and opens the menu for the one it hit. The visibility test matters
// because on the pattern page both trees are hidden but still have a rectangle. A click elsewhere
// opens nothing.
void CCodeProfileFilterDialog::contextMenuEvent(QContextMenuEvent *pEvent)
{
    for (CTreeView *view : {m_covTree, m_loadTree}) {
        if (view->isVisible() && view->rect().contains(view->mapFromGlobal(pEvent->globalPos()))) {
            OnContextMenuRequested(view);
            return;
        }
    }
}

// The expand and collapse slots take no argument, so each action carries its tree as a bool, true
// for coverage. A widget other than the coverage tree counts as the load tree.
void CCodeProfileFilterDialog::OnContextMenuRequested(QWidget *pParent)
{
    CPopupMenu menu(QCursor::pos());
    const bool cov = pParent == m_covTree;
    QAction *expand = menu.addAction(QStringLiteral("Expand All"), this, &CCodeProfileFilterDialog::ExpandAll);
    expand->setData(cov);
    QAction *collapse = menu.addAction(QStringLiteral("Collapse All"), this, &CCodeProfileFilterDialog::CollapseAll);
    collapse->setData(cov);
    (void)CPopupMenu::Exec(&menu, QCursor::pos());
}

// Finds the tree through the action that sent the signal. Called directly there is no sender, and
// nothing happens.
void CCodeProfileFilterDialog::ExpandAll()
{
    if (auto *a = qobject_cast<QAction *>(sender()))
        (a->data().toBool() ? m_covTree : m_loadTree)->expandAll();
}

void CCodeProfileFilterDialog::CollapseAll()
{
    if (auto *a = qobject_cast<QAction *>(sender()))
        (a->data().toBool() ? m_covTree : m_loadTree)->collapseAll();
}
