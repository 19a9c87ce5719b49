// CDataGraphWindow: the "Data Graph" tool window: its form, actions, tabs, colours, drag and drop and status text.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSamplesDataModel.h"
#include "ui/trace/DataGraphSetupDataModel.h"

#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/Colors.h"
#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WidgetStyle.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

// Builds the tool window with its Setup, Graphs and Samples tabs and routes user input to the
// models and the plot. The two tables share one base class, whose current view, model and sort
// filter SelectModelView switches between them. The setup model takes its records from the
// window's hssBuffer, and plot and sample list draw from its series. Adding and removing go
// through script commands, while colours and visibility are written to the series and followed by
// a repaint. Font and preference changes that arrive as a batch are noted in flags and applied
// once at the end.
const QString CDataGraphWindow::kName = QStringLiteral("Data Graph");

namespace {

// Set by the constructor and cleared by the destructor of the same window, so it is null whenever
// no window exists.
CDataGraphWindow *g_window = nullptr;

// The form's actions: object name, text, icon ("" for none), checkable.
struct ActionRow {
    const char *name;
    const char *text;
    const char *icon;
    bool checkable;
};
// The names are also the keys of the actions map. Renaming one here means renaming it in
// CreateActions, ConnectSignals and the other lookups, where an unknown key yields a null action.
const ActionRow kActions[] = {
    {"actionDataGraphRemove", "&Remove", "cross-script.png", false},
    {"actionDataGraphReset", "Clea&r Data", "", false},
    {"actionDataGraphResetView", "&Reset View", "magnifier-zoom-actual.png", false},
    {"actionDataGraphResetColors", "Reset &Colors", "colors-reset.png", false},
    {"actionDataGraphSetColor", "&Set Color...", "paint-brush.png", false},
    {"actionDataGraphShowAll", "Show &All", "", false},
    {"actionDataGraphHideAll", "&Hide All", "", false},
    {"actionDataGraphShowGraph", "&Show", "", false},
    {"actionDataGraphShowToolbar", "&Toolbar", "ui-toolbar.png", true},
    {"actionDataGraphDrawPoints", "Draw Points", "", true},
    {"actionDataGraphZoomIntoRegion", "&Zoom Into Region", "magnifier-zoom-fit.png", true},
    {"actionDataGraphZoomIn", "Zoom &In", "plus-white.png", false},
    {"actionDataGraphZoomOut", "Zoom &Out", "minus-white.png", false},
    {"actionDataGraphConfigure", "&Configure...", "gear--pencil.png", false},
    {"actionDataGraphGotoTime", "&Goto Time...", "clock-frame.png", false},
    {"actionDataGraphExport", "&Export...", "drive-download.png", false},
};
// Actions without a command-table record: made after the others are linked.
const ActionRow kUnlinkedActions[] = {
    {"actionDataGraphScaleYUp", "Scale &Up", "", false},
    {"actionDataGraphScaleYDown", "Scale &Down", "", false},
    {"actionDataGraphResetYScale", "&Reset Scale", "", false},
};

// The sampling rates: text and value in hertz (0: as fast as the probe can).
const struct {
    const char *text;
    int hz;
} kRates[] = {
    {"1 Hz", 1}, {"2 Hz", 2}, {"5 Hz", 5}, {"10 Hz", 10}, {"20 Hz", 20}, {"50 Hz", 50}, {"100 Hz", 100},
    {"200 Hz", 200}, {"500 Hz", 500}, {"1 kHz", 1000}, {"2 kHz", 2000}, {"5 kHz", 5000}, {"10 kHz", 10000},
    {"max", 0},
};

// The position in this list is the combo box index, so inserting an entry shifts the default below
// and whatever else relies on the index.
const char *const kTimeScales[] = {
    "10 us / Div", "20 us / Div", "50 us / Div", "100 us / Div", "200 us / Div", "500 us / Div", "1 ms / Div",
    "2 ms / Div",  "5 ms / Div",  "10 ms / Div", "20 ms / Div",  "50 ms / Div",  "100 ms / Div", "200 ms / Div",
    "500 ms / Div", "1 s / Div",  "2 s / Div",   "5 s / Div",    "10 s / Div",   "Auto Div",
};
// Counted from 0, this is "1 s / Div".
constexpr int kDefaultTimeScale = 15;

// %1 is the distance of the tab bar from the top, filled in by SetTabBarHeight.
const QString kTabStyle = QStringLiteral(
    "QTabBar::tab {padding-top:2px; padding-bottom:3px; padding-left:12px; padding-right:12px;}\n"
    "QTabWidget::tab-bar{left:0px;top:%1px}\nQTabBar{qproperty-drawBase:0}");

QComboBox *MakeCombo(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setFrame(false);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(0);
    return box;
}

} // namespace

// May return null, as it never creates the window; _GetSingleton does.
CDataGraphWindow *CDataGraphWindow::GetInstance() { return g_window; }

// The parent matters only for the call that creates the window; later calls return the existing
// one and ignore it.
CDataGraphWindow *CDataGraphWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_window)
        g_window = new CDataGraphWindow(pParent);
    return g_window;
}

// The order of the steps matters: form, tables, actions, toolbar, initial selections, then
// signals. Each step uses objects made by the ones before it, and connecting last keeps the
// initial selections from running slots on a half-built window.
CDataGraphWindow::CDataGraphWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, kName, Flags)
{
    // Registered at once, so that code reached during construction already gets this window from
    // GetInstance; the assignment in _GetSingleton comes only after the constructor has returned.
    g_window = this;
    setObjectName(kName);
    setupModel = new CDataGraphSetupDataModel(this);
    // The model keeps only the address; the ring itself is a member of the window.
    setupModel->SetBuffer(&hssBuffer);
    samplesModel = new CDataGraphSamplesDataModel;
    samplesModel->setParent(this);
    samplesModel->SetWindow(this);
    // The fonts the main window hands out (SetFont), while the window holds
    // nothing yet: its widgets take them as they are made.
    setFont(GetFont(FONT_APP));

    // The form first, with the filter bars in their pages: each table is made
    // where it stays. A table moved into the styled window afterwards (or
    // taken out of it) is styled anew with all its parts.
    BuildForm();
    // Each table goes through the base's attaching once; the base then works
    // on whichever of them is current (SelectModelView).
    samplesView = new CTreeView(false, samplesFilterHeader->GetViewFrame());
    // The base works on filterHeaderView and sortFilter as members. They are set before each table
    // is attached and saved after it, because the second table takes them over.
    filterHeaderView = samplesFilterHeader;
    AttachView(samplesView);
    SetModel(samplesModel);
    samplesSortFilter = sortFilter;
    // Removes the connections from the samples table and its header to the window that exist so
    // far, while Setup keeps its own. What the samples table needs is connected later in
    // ConnectSignals; a connection made before this point would be lost.
    disconnect(samplesView, nullptr, this, nullptr);
    disconnect(samplesView->header(), nullptr, this, nullptr);
    setupView = new CTreeView(true, setupFilterHeader->GetViewFrame());
    filterHeaderView = setupFilterHeader;
    AttachView(setupView);
    SetModel(setupModel);
    setupSortFilter = sortFilter;
    setupView->header()->setObjectName(QStringLiteral("Data Graph Setup"));
    samplesView->header()->setObjectName(QStringLiteral("Data Graph Samples"));

    CreateActions(true);
    GuiAction::Link(this);
    CreateActions(false);
    SetFlag(WINDOW_FLAG_MODIFIABLE, true);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_CONFIRM_CLEAR, true);
    SetFlag(WINDOW_FLAG_ACCEPT_DROPS, true);
    SetFlag(WINDOW_FLAG_FILTER_BAR, true);
    for (CTreeView *v : {setupView, samplesView}) {
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        v->setDragDropMode(QAbstractItemView::DragDrop);
        v->setAcceptDrops(true);
    }
    setFocusProxy(samplesView->viewport());
    // Needs the actions as well as the form, since the toolbar takes Zoom In and Zoom Out from the
    // actions map.
    BuildToolBar();
    FillSampleRates();
    SetTabBarHeight();
    comboBoxTimeScale->setCurrentIndex(kDefaultTimeScale);

    // Setup is still the current table here, so the extra row and the column kinds are set for it.
    // The numbers are those of the model's COLUMNS: 2 to 5 are value, minimum, maximum and
    // average, 6 is the number of changes, 7 and 8 the smallest and largest change.
    SetHasExtraRow(true);
    SetColumnFlags(0, COLUMN_FLAG_TEXT);
    SetColumnFlags(1, COLUMN_FLAG_VALUE_FONT);
    for (int col = 2; col <= 5; col++)
        SetColumnFlags(col, COLUMN_FLAG_FLOAT);
    SetColumnFlags(6, COLUMN_FLAG_DEC);
    SetColumnFlags(7, COLUMN_FLAG_FLOAT);
    SetColumnFlags(8, COLUMN_FLAG_FLOAT);

    // A single shot has to be started again after each timeout, whereas updateTimer repeats until
    // it is stopped. Neither is started here.
    readTimer = new QTimer(this);
    readTimer->setInterval(25);
    readTimer->setSingleShot(true);
    updateTimer = new QTimer(this);
    updateTimer->setInterval(1);
    updateTimer->setSingleShot(false);

    ConnectSignals();
    exportDir = CSettingsStore::GetValue({QStringLiteral("AppData"), kName}, QStringLiteral("DefaultDir"), QString())
                    .toString();
    Clear();
    SelectModelView(0);
    ResizeColumns(true);
    RefreshTab(0);
}

CDataGraphWindow::~CDataGraphWindow()
{
    // Stores what GetExportDir returns, so the home directory is written when no export directory
    // was set.
    CSettingsStore::SetValue({QStringLiteral("AppData"), kName}, QStringLiteral("DefaultDir"), GetExportDir());
    if (readTimer)
        readTimer->stop();
    if (updateTimer)
        updateTimer->stop();
    // Leaves the pointer alone if another window has registered itself in the meantime.
    if (g_window == this)
        g_window = nullptr;
}

// --- The form --------------------------------------------------------------------------------

void CDataGraphWindow::BuildForm()
{
    resize(686, 388);
    setWindowIcon(GetIcon(QStringLiteral("window-symbol-trace.png")));
    setWindowTitle(kName);
    setContextMenuPolicy(Qt::CustomContextMenu);
    auto *central = new QWidget(this);
    // The central widget gets the monospaced font and passes it to its children, while the window
    // itself keeps the application font.
    central->setFont(GetFont(FONT_APP_MONO));
    auto *verticalLayout = new QVBoxLayout(central);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    frameTabBar = new QFrame(central);
    auto *tabRow = new QHBoxLayout(frameTabBar);
    tabRow->setSpacing(0);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabWidget = new QTabWidget(frameTabBar);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setDocumentMode(true);
    tabWidget->setTabShape(QTabWidget::Triangular);
    tabWidget->setFocusPolicy(Qt::NoFocus);
    tabWidget->setMinimumHeight(26);
    // The tabs hold empty widgets, since the tab widget serves only as a tab bar. The real pages
    // are in stackedWidget, which follows the tab index.
    for (const char *tab : {"Setup", "Graphs", "Samples"})
        tabWidget->addTab(new QWidget, QLatin1String(tab));
    // Its style sheet comes with its height (SetTabBarHeight).
    // The tabs take what their labels need; the toolbar frame the rest.
    tabWidget->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    tabRow->addWidget(tabWidget);
    frameToolBar = new QFrame(frameTabBar);
    frameToolBar->setObjectName(QStringLiteral("frameToolBar"));
    frameToolBar->setAutoFillBackground(true);
    frameToolBar->setMinimumWidth(0);
    auto *toolRow = new QHBoxLayout(frameToolBar);
    toolRow->setSpacing(0);
    toolRow->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare width and pushes the controls to the right edge.
    toolRow->addStretch(1);
    frameComboBoxes = new QFrame(frameToolBar);
    frameComboBoxes->setMinimumWidth(0);
    auto *comboRow = new QHBoxLayout(frameComboBoxes);
    comboRow->setSpacing(7);
    comboRow->setContentsMargins(0, 0, 0, 0);
    labelFreq = new QLabel(QStringLiteral(" Sampling Freq.:"), frameComboBoxes);
    comboBoxSampleRate = MakeCombo(frameComboBoxes, "comboBoxSampleRate");
    comboBoxTimeScale = MakeCombo(frameComboBoxes, "comboBoxTimeScale");
    comboBoxClearEvent = MakeCombo(frameComboBoxes, "comboBoxClearEvent");
    for (const char *scale : kTimeScales)
        comboBoxTimeScale->addItem(QLatin1String(scale));
    comboBoxClearEvent->addItems({QStringLiteral("Clear On Resume"), QStringLiteral("Clear On Reset"),
                                  QStringLiteral("Clear Never")});
    for (QWidget *w : {static_cast<QWidget *>(labelFreq), static_cast<QWidget *>(comboBoxSampleRate),
                       static_cast<QWidget *>(comboBoxTimeScale), static_cast<QWidget *>(comboBoxClearEvent)})
        comboRow->addWidget(w);
    toolRow->addWidget(frameComboBoxes);
    tabRow->addWidget(frameToolBar, 1);
    frameTabBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    verticalLayout->addWidget(frameTabBar);

    stackedWidget = new QStackedWidget(central);
    stackedWidget->setAutoFillBackground(true);
    stackedWidget->setFocusPolicy(Qt::NoFocus);
    // The pages and what they hold are made in their places.
    pageSetup = new QWidget(stackedWidget);
    auto *setupLayout = new QVBoxLayout(pageSetup);
    setupLayout->setSpacing(0);
    setupLayout->setContentsMargins(0, 0, 0, 0);
    setupFilterHeader = new CFilterHeaderView(pageSetup);
    setupLayout->addWidget(setupFilterHeader);
    pageGraphs = new QWidget(stackedWidget);
    auto *graphsLayout = new QHBoxLayout(pageGraphs);
    graphsLayout->setContentsMargins(0, 0, 0, 0);
    frameCanvas = new QFrame(pageGraphs);
    frameCanvas->setFrameShape(QFrame::StyledPanel);
    frameCanvas->setFrameShadow(QFrame::Sunken);
    auto *grid = new QGridLayout(frameCanvas);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    // Plain widgets serve as plot area and legend. Their painting and input are handled through
    // the window's eventFilter, so no subclasses are needed.
    canvas = new QWidget(frameCanvas);
    canvas->setObjectName(QStringLiteral("Canvas"));
    canvas->setMouseTracking(true);
    canvas->setFocusPolicy(Qt::WheelFocus);
    canvas->setAutoFillBackground(true);
    verticalScrollBar = new QScrollBar(Qt::Vertical, frameCanvas);
    horizontalScrollBar = new QScrollBar(Qt::Horizontal, frameCanvas);
    grid->addWidget(canvas, 0, 0, 2, 1);
    grid->addWidget(verticalScrollBar, 0, 1, 2, 1);
    grid->addWidget(horizontalScrollBar, 2, 0);
    frameCanvas->setFocusProxy(canvas);
    // The legend lies on the canvas as a child outside any layout. Its place therefore has to be
    // set by hand, which DockLegend is called for when the canvas changes size.
    frameLegend = new QFrame(canvas);
    frameLegend->setObjectName(QStringLiteral("frameLegend"));
    frameLegend->setMouseTracking(true);
    frameLegend->setGeometry(40, 40, 140, 140);
    frameLegend->setFocusPolicy(Qt::ClickFocus);   // Up and Down walk through the expressions
    frameLegend->hide();   // shown by ResizeLegend once there are expressions
    graphsLayout->addWidget(frameCanvas);
    pageSamples = new QWidget(stackedWidget);
    auto *samplesLayout = new QHBoxLayout(pageSamples);
    samplesLayout->setContentsMargins(0, 0, 0, 0);
    auto *frameSamplesLayout = new QVBoxLayout;
    samplesFilterHeader = new CFilterHeaderView(pageSamples);
    frameSamplesLayout->addWidget(samplesFilterHeader);
    samplesLayout->addLayout(frameSamplesLayout);
    frameScrollBar = new QFrame(pageSamples);
    frameScrollBar->setFrameShape(QFrame::StyledPanel);
    frameScrollBar->setFrameShadow(QFrame::Sunken);
    auto *scrollLayout = new QVBoxLayout(frameScrollBar);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    verticalScrollBarSamples = new QScrollBar(Qt::Vertical, frameScrollBar);
    scrollLayout->addWidget(verticalScrollBarSamples);
    samplesLayout->addWidget(frameScrollBar);
    // The order must match that of the tabs. Other functions also test these indexes as plain
    // numbers: 0 is Setup, 1 Graphs and 2 Samples.
    stackedWidget->addWidget(pageSetup);
    stackedWidget->addWidget(pageGraphs);
    stackedWidget->addWidget(pageSamples);
    verticalLayout->addWidget(stackedWidget, 1);
    setCentralWidget(central);
}

// Called twice by the constructor, with GuiAction::Link in between: first for the actions that
// have a command, then for the ones that have none.
void CDataGraphWindow::CreateActions(bool Linked)
{
    // An action without a record keeps its name out of the object tree,
    // where every named action stands for a command.
    auto make = [this](const ActionRow &row, bool named) {
        auto *a = new QAction(QLatin1String(row.text), this);
        if (named)
            a->setObjectName(QLatin1String(row.name));
        if (*row.icon)
            a->setIcon(GetIcon(QLatin1String(row.icon)));
        a->setCheckable(row.checkable);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Unnamed actions are entered as well, so GetAction finds them although a search of the
        // object tree by name does not.
        actions.insert(QLatin1String(row.name), a);
    };
    if (!Linked) {
        for (const ActionRow &row : kUnlinkedActions)
            make(row, false);
        actions.value(QStringLiteral("actionDataGraphScaleYUp"))->setToolTip(QStringLiteral("Scale Y Up"));
        actions.value(QStringLiteral("actionDataGraphScaleYDown"))->setToolTip(QStringLiteral("Scale Y Down"));
        actions.value(QStringLiteral("actionDataGraphResetYScale"))->setToolTip(QStringLiteral("Reset Y Scale"));
        return;
    }
    for (const ActionRow &row : kActions)
        make(row, true);
    actions.value(QStringLiteral("actionDataGraphShowToolbar"))->setChecked(true);
    // The base supplies this action, and only its text and icon are changed for this window. It
    // may be null, hence the test.
    if (QAction *add = GetStandardAction(334)) {
        add->setText(QStringLiteral("Add &Symbol..."));
        add->setIcon(GetIcon(QStringLiteral("symbol-plus.png")));
    }
    if (QAction *clear = GetStandardAction(335))
        clear->setText(QStringLiteral("Remove All"));
    auto named = [this](std::initializer_list<const char *> names) {
        QList<QAction *> list;
        for (const char *n : names)
            list << actions.value(QLatin1String(n));
        return list;
    };
    // Shortcuts work where the actions are added.
    QList<QAction *> setupActions = named({"actionDataGraphRemove", "actionDataGraphReset", "actionDataGraphConfigure"});
    for (int id : {334, 335})
        if (QAction *a = GetStandardAction(id))
            setupActions << a;
    setupView->addActions(setupActions);
    samplesView->addActions(named({"actionDataGraphGotoTime", "actionDataGraphExport"}));
    // The settings are the whole window's: Ctrl+Alt+C also where View > Data
    // Graph leaves the focus (the window itself while it has no expressions).
    addActions(named({"actionDataGraphConfigure"}));
    frameLegend->addActions(named({"actionDataGraphShowGraph"}));
    pageGraphs->addActions(named({"actionDataGraphShowAll", "actionDataGraphHideAll", "actionDataGraphResetColors",
                                  "actionDataGraphSetColor", "actionDataGraphResetView", "actionDataGraphShowToolbar",
                                  "actionDataGraphZoomIntoRegion", "actionDataGraphZoomIn", "actionDataGraphZoomOut",
                                  "actionDataGraphReset", "actionDataGraphConfigure", "actionDataGraphDrawPoints",
                                  "actionDataGraphGotoTime", "actionDataGraphExport"}));
}

void CDataGraphWindow::BuildToolBar()
{
    toolBar = new QToolBar(frameToolBar);
    toolBar->setStyleSheet(QStringLiteral("QToolBar { border: 0px }"));
    // The combo boxes move from the frame's layout into a widget action, so that FitToolBar can
    // take them out of the toolbar and put them back as one item.
    frameToolBar->layout()->removeWidget(frameComboBoxes);
    frameToolBar->layout()->addWidget(toolBar);
    comboFrameAction = new QWidgetAction(this);
    comboFrameAction->setDefaultWidget(frameComboBoxes);
    toolBar->addAction(comboFrameAction);
    toolBar->addWidget(new QLabel(QStringLiteral(" "), toolBar));
    toolBar->addAction(actions.value(QStringLiteral("actionDataGraphZoomIn")));
    toolBar->addAction(actions.value(QStringLiteral("actionDataGraphZoomOut")));
    // Auto-repeat makes a held zoom button keep zooming. The search covers the tool buttons that
    // exist now, so one added later would need the same settings.
    for (QToolButton *button : frameToolBar->findChildren<QToolButton *>()) {
        button->setAutoRepeat(true);
        button->setFixedWidth(24);
    }
    // It returns once there is room for it (FitToolBar).
    toolBar->removeAction(comboFrameAction);
    toolBar->setMinimumWidth(24);
}

// The rate in hertz is stored as item data, so the entry for a value is found by number and the
// label is free to say "1 kHz" or "max".
void CDataGraphWindow::FillSampleRates()
{
    comboBoxSampleRate->clear();
    for (const auto &rate : kRates)
        comboBoxSampleRate->addItem(QLatin1String(rate.text), rate.hz);
    const int i = comboBoxSampleRate->findData(*SysVars[VAR_HSS_SPEED].Value);
    if (i >= 0)
        comboBoxSampleRate->setCurrentIndex(i);
}

// The toolbar's own action list is the record of whether the combo boxes are in it; there is no
// separate flag that could disagree.
bool CDataGraphWindow::IsComboFrameInToolBar() const
{
    return toolBar && toolBar->actions().contains(comboFrameAction);
}

void CDataGraphWindow::FitToolBar()
{
    if (!toolBar)
        return;
    // With a character width of 8 and combo boxes 400 wide, the frame must be wider than 456
    // pixels.
    const bool fits = charWidth + frameComboBoxes->sizeHint().width() + 48 < frameToolBar->width();
    const bool present = IsComboFrameInToolBar();
    // Acts only when the state has to change, so repeated resize events do not take the frame out
    // and insert it again. It goes before the first action, which restores its place left of the
    // zoom buttons.
    if (fits && !present) {
        const QList<QAction *> list = toolBar->actions();
        toolBar->insertAction(list.isEmpty() ? nullptr : list.first(), comboFrameAction);
        // The frame may have been left hidden when its action was taken out, so it is shown
        // explicitly.
        comboFrameAction->defaultWidget()->show();
    } else if (!fits && present) {
        toolBar->removeAction(comboFrameAction);
    }
    toolBar->setMinimumWidth(24);
}

void CDataGraphWindow::SetTabBarHeight()
{
    // The height follows the window font but is at least 23. A font height of 16 gives 24, and the
    // tabs then start 24 - 19 = 5 pixels from the top. The toolbar frame gets the same height to
    // stay in line.
    const int h = qMax(23, int(1.5 * QFontMetrics(font()).height()));
    tabWidget->setFixedHeight(h);
    SetStyleSheetText(tabWidget, kTabStyle.arg(h - int(h * 0.8)));
    tabWidget->tabBar()->setUsesScrollButtons(false);
    frameToolBar->setFixedHeight(h);
}

// Returns null for a name that is not in the map.
QAction *CDataGraphWindow::GetAction(const QString &objectName) const { return actions.value(objectName); }

// Links the void slots from a table and connects the others one by one. A name in the table must
// exist in the actions map, as the lookup result is passed to connect untested.
void CDataGraphWindow::ConnectSignals()
{
    const struct {
        const char *name;
        void (CDataGraphWindow::*slot)();
    } links[] = {
        {"actionDataGraphReset", &CDataGraphWindow::OnActionResetTriggered},
        {"actionDataGraphZoomIntoRegion", &CDataGraphWindow::OnActionZoomToolTriggered},
        {"actionDataGraphZoomIn", &CDataGraphWindow::OnActionZoomInTriggered},
        {"actionDataGraphZoomOut", &CDataGraphWindow::OnActionZoomOutTriggered},
        {"actionDataGraphShowToolbar", &CDataGraphWindow::OnActionShowToolbarTriggered},
        {"actionDataGraphResetView", &CDataGraphWindow::OnActionResetViewTriggered},
        {"actionDataGraphConfigure", &CDataGraphWindow::OnActionConfigureTriggered},
        {"actionDataGraphDrawPoints", &CDataGraphWindow::OnActionDrawPointsTriggered},
        {"actionDataGraphShowAll", &CDataGraphWindow::OnActionShowAllTriggered},
        {"actionDataGraphHideAll", &CDataGraphWindow::OnActionHideAllTriggered},
        {"actionDataGraphShowGraph", &CDataGraphWindow::OnActionShowGraphTriggered},
        {"actionDataGraphSetColor", &CDataGraphWindow::OnActionSetColorTriggered},
        {"actionDataGraphResetColors", &CDataGraphWindow::OnActionResetColorsTriggered},
        {"actionDataGraphScaleYUp", &CDataGraphWindow::OnActionScaleYUpTriggered},
        {"actionDataGraphScaleYDown", &CDataGraphWindow::OnActionScaleYDownTriggered},
        {"actionDataGraphResetYScale", &CDataGraphWindow::OnActionResetYScaleTriggered},
        {"actionDataGraphExport", &CDataGraphWindow::OnActionExportTriggered},
        {"actionDataGraphGotoTime", &CDataGraphWindow::OnActionGotoTimeTriggered},
    };
    // Called once the form exists (the base constructor's call finds none).
    if (actions.isEmpty())
        return;
    for (const auto &link : links)
        connect(actions.value(QLatin1String(link.name)), &QAction::triggered, this, link.slot);
    // Connected separately because this function returns int and so does not fit the pointer type
    // of the table.
    connect(actions.value(QStringLiteral("actionDataGraphRemove")), &QAction::triggered, this,
            [this] { (void)OnActionRemoveTriggered(); });
    connect(readTimer, &QTimer::timeout, this, &CDataGraphWindow::OnReadTimerTimeout);
    connect(updateTimer, &QTimer::timeout, this, &CDataGraphWindow::OnUpdateTimerTimeout);
    // The tab index first switches the page, and the page change then calls OnTabIndexChanged.
    // That function can thus rely on the new page already being current.
    connect(tabWidget, &QTabWidget::currentChanged, stackedWidget, &QStackedWidget::setCurrentIndex);
    connect(stackedWidget, &QStackedWidget::currentChanged, this, &CDataGraphWindow::OnTabIndexChanged);
    connect(comboBoxTimeScale, &QComboBox::currentIndexChanged, this, &CDataGraphWindow::OnComboBoxTimeScaleIdxChanged);
    // activated is sent only for a choice made by the user. When SetPreference selects an entry
    // from code, this slot does not run again.
    connect(comboBoxSampleRate, &QComboBox::activated, this, &CDataGraphWindow::OnComboBoxSamplingRateValueChanged);
    connect(comboBoxClearEvent, &QComboBox::currentIndexChanged, this,
            &CDataGraphWindow::OnComboBoxClearEventIndexChanged);
    for (QScrollBar *bar : {horizontalScrollBar, verticalScrollBar}) {
        connect(bar, &QScrollBar::actionTriggered, this, &CDataGraphWindow::OnScrollBarActionTriggered);
        connect(bar, &QScrollBar::valueChanged, this, qOverload<int>(&CDataGraphWindow::OnScrollBarValueChanged));
    }
    // These widgets send their events through eventFilter, which tells them apart by pointer. A
    // widget missing from this list would not get the handling written there.
    for (QWidget *w : {canvas, static_cast<QWidget *>(frameLegend), static_cast<QWidget *>(stackedWidget),
                       samplesView->viewport(), static_cast<QWidget *>(frameToolBar)})
        w->installEventFilter(this);
    samplesView->installEventFilter(this);   // keys reach the view, not its viewport
    for (QScrollBar *bar : {verticalScrollBarSamples, samplesView->horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &CDataGraphWindow::OnScrollBarValueListValueChanged);
}

// --- The current table -------------------------------------------------------------------------

void CDataGraphWindow::SelectModelView(int Page)
{
    // Only page 2 selects the samples table; any other number selects Setup. The Graphs tab has no
    // table of its own.
    const bool samples = Page == 2;
    view = samples ? samplesView : setupView;
    header = view->header();
    filterHeaderView = samples ? samplesFilterHeader : setupFilterHeader;
    model = samples ? static_cast<CTableModel *>(samplesModel) : static_cast<CTableModel *>(setupModel);
    sortFilter = samples ? samplesSortFilter : setupSortFilter;
    // The reset comes after the five members above have been switched, so whatever it sets off in
    // the window already finds the new table as the current one.
    model->Reset();
    if (samples) {
        SetColumnMinWidth(1, 16 * charWidth);
        SetColumnMinWidth(0, 7 * charWidth);
    } else {
        SetColumnMinWidth(1, 20);
        SetColumnMinWidth(0, 20);
    }
}

// Runs f with Setup as the current table and then switches back to the samples if they were
// current before. The test looks at view and not at the tab, because the samples table can remain
// current while Graphs is shown. Each switch resets a model, so related work is better put into
// one call.
void CDataGraphWindow::WithSetupCurrent(const std::function<void()> &f)
{
    const bool wasSamples = view == samplesView;
    if (wasSamples)
        SelectModelView(0);
    f();
    if (wasSamples)
        SelectModelView(2);
}

// Does not look at the expressions or samples: the result is false as soon as either table is the
// current one.
bool CDataGraphWindow::IsEmpty() { return view != setupView && view != samplesView; }

// Carries the position from one tab to the other. Samples scrolls to the sample at selectedTime
// and puts the cursor there, while Graphs takes over the row under the cursor. The scroll bar is
// updated before the list is scrolled, so that its range fits the data.
void CDataGraphWindow::OnTabIndexChanged(int Index)
{
    if (Index == 1)
        OnSizeChanged(width(), height());
    // Graphs leaves the current table as it was, so cursor and selection of the samples can still
    // be read from it below.
    if (Index == 0 || Index == 2)
        SelectModelView(Index);
    if (Index == 2)
        UpdateSampleScrollBar();
    ResizeColumns(false);
    RefreshTab(Index);
    if (Index == 2) {
        const I64 k = GetSampleIndexAt(selectedTime);
        ScrollToSample(k);
        SetCursorRow(k);
    } else if (Index == 1) {
        OnValueListItemSelected(GetCursorRow());
    }
}

// Refreshes only the tab it is given. Hidden tabs need no refresh when data changes, because
// OnTabIndexChanged calls this again once they are shown.
void CDataGraphWindow::RefreshTab(int Index)
{
    switch (Index) {
    case 0:
        if (setupModel)
            setupModel->NotifyChanged(QModelIndex(), QModelIndex());
        break;
    case 1:
        skipScrollBarUpdate = 0;
        RepaintPlot();
        break;
    case 2:
        skipScrollBarUpdate = 0;
        samplesView->viewport()->update();
        break;
    default:
        break;
    }
}

void CDataGraphWindow::Update(U32) { RefreshTab(stackedWidget ? stackedWidget->currentIndex() : 0); }

void CDataGraphWindow::OnContentChanged()
{
    RefreshTab(stackedWidget->currentIndex());
    // The former index may point at another expression or past the end after a change, so the
    // first expression becomes the active one, or -1 when the list is empty.
    activeExpression = setupModel->GetExpressionCount() > 0 ? 0 : -1;
    ResizeLegend();
    ClearStateBackup();
    CModelViewWindow::OnContentChanged();
}

void CDataGraphWindow::OnItemClicked(QModelIndex Index)
{
    CModelViewWindow::OnItemClicked(Index);
    if (stackedWidget->currentIndex() != 0)
        return;
    // The clicked index belongs to the sorted and filtered table, while activeExpression counts in
    // the order of the model. For example, the top row of a table sorted by value may be
    // expression 3. The extra row has no expression and leaves the active one unchanged.
    const QModelIndex source = MapToSource(Index);
    if (source.isValid() && source.row() < setupModel->GetExpressionCount())
        activeExpression = source.row();
    UpdateActions();
}

// Puts the active expression into the text of the "Show Only" action. Without an active expression
// the text stays as it was.
void CDataGraphWindow::UpdateActions()
{
    if (activeExpression >= 0 && activeExpression < setupModel->GetExpressionCount()) {
        const QString text = setupModel->GetExpressionTexts().value(activeExpression);
        actions.value(QStringLiteral("actionDataGraphShowGraph"))
            ->setText(text.isEmpty() ? QStringLiteral("Show Only")
                                     : QStringLiteral("Show Only ") + Util::QuoteText(text));
    }
    CModelViewWindow::UpdateActions();
}

void CDataGraphWindow::ClearCurrentItem()
{
    // -1 means that no sample row has the cursor.
    sampleCursorOffset = -1;
    skipScrollBarUpdate = 0;
    RepaintPlot();
}

// Takes the raw times of the ring instead of GetRecordTime, since a difference needs no origin and
// asking for the status should not set one.
QString CDataGraphWindow::GetStatusText()
{
    const U64 count = hssBuffer.GetCount();
    // Times are in microseconds and the span is shown in milliseconds: a first record at 2000 and
    // a last one at 52000 give 50 ms. An empty ring has no last record, so the count is tested
    // first.
    const U64 span = count ? (hssBuffer.GetTime(hssBuffer.GetLastIndex()) - hssBuffer.GetTime(0)) / 1000 : 0;
    return QStringLiteral("Data Graph: ") + Util::FormatDec(count, true) + QStringLiteral(" samples ")
           + Util::Parenthesize(Util::FormatDec(span, true) + QStringLiteral("ms")) + QStringLiteral(". Max delta: ")
           + Util::FormatDec(setupModel->GetLargestGap(), true) + QStringLiteral(" us @ ")
           + Util::FormatDec(setupModel->GetLargestGapTime(), true) + QStringLiteral(" us");
}

// --- Fonts, preferences, size ------------------------------------------------------------------

void CDataGraphWindow::SetFont(int FontID, QFont &Font)
{
    // The constructor gave the window and its content these fonts before
    // they held anything: the same font set again walks every widget below.
    const auto setOnce = [&Font](QWidget *widget) {
        // A widget that merely inherits an equal font does not have this attribute and is still
        // given the font explicitly, so a later change of its parent's font does not alter it.
        if (!widget->testAttribute(Qt::WA_SetFont) || widget->font() != Font)
            widget->setFont(Font);
    };
    switch (FontID) {
    case FONT_APP:
        setOnce(this);
        filterFontsDue = true;
        break;
    case FONT_APP_MONO: {
        setOnce(centralWidget());
        const QFontMetrics metrics(Font);
        // The width of a digit in this font is the unit for the column widths of the samples table
        // and for the margin in FitToolBar.
        charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
        lineHeight = metrics.height();
        ResizeLegend();
        break;
    }
    case FONT_ITEM_NAME:
    case FONT_ITEM_VALUE:
        // The taller of the two item fonts decides, so name and value both fit into a row. Either
        // of them changing leads here.
        rowHeight = qMax(GetLineHeight(FONT_ITEM_VALUE), GetLineHeight(FONT_ITEM_NAME)) + 3;
        break;
    case FONT_TABLE_HEADER:
        filterFontsDue = true;
        break;
    default:
        return;
    }
    // The application font concerns only the filter bars; the other kinds handled above also
    // change the tables and call for a refresh.
    if (FontID != FONT_APP)
        tablesRefreshDue = true;
    // Handed out with the other kinds, the fonts take effect once, after the last.
    if (!IsApplyingSettings())
        ApplyPendingFonts();
}

void CDataGraphWindow::ApplyPendingFonts()
{
    if (filterFontsDue) {
        setupFilterHeader->ApplyFont();
        samplesFilterHeader->ApplyFont();
    }
    // The flags are cleared before the work starts, so a call that returns here during the repaint
    // finds nothing left to do.
    const bool refresh = tablesRefreshDue;
    filterFontsDue = false;
    tablesRefreshDue = false;
    if (!refresh)
        return;
    Repaint();
    SetTabBarHeight();
    ResizeColumns(true);
}

// Carries out what SetFont and SetPreference put off during the batch. Fonts come first, so that
// the tab is refreshed with the new sizes.
void CDataGraphWindow::OnSettingsApplied()
{
    CModelViewWindow::OnSettingsApplied();
    ApplyPendingFonts();
    if (tabRefreshDue) {
        tabRefreshDue = false;
        RefreshTab(stackedWidget->currentIndex());
    }
}

void CDataGraphWindow::SetPreference(int VarID, int Value)
{
    // The device learns the rate only from the start request, so sampling has to be restarted for
    // a new one to take effect. A rate without an entry in the combo box leaves its selection
    // alone.
    if (VarID == VAR_HSS_SPEED) {
        const int i = comboBoxSampleRate->findData(Value);
        if (i >= 0)
            comboBoxSampleRate->setCurrentIndex(i);
        RestartSampling();
    }
    // Handed out with the others, the preferences are shown once, after the last.
    if (IsApplyingSettings())
        tabRefreshDue = true;
    else
        RefreshTab(stackedWidget->currentIndex());
    if (VarID == PREF_FILTER_BARS_DISABLED)
        SetFlag(WINDOW_FLAG_FILTER_BAR, TestFlag(WINDOW_FLAG_FILTER_BAR));
}

void CDataGraphWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool Value)
{
    CModelViewWindow::OnFlagChanged(Flag, Value);
    if (Flag == WINDOW_FLAG_FILTER_BAR) {
        for (CFilterHeaderView *f : {setupFilterHeader, samplesFilterHeader}) {
            if (!f)
                continue;
            // A filter bar is enabled only if the window flag is set and the preference does not
            // disable such bars. As two sources decide, SetPreference sets the flag to its own
            // value when the preference changes.
            f->SetEnabled(Value && *SysVars[PREF_FILTER_BARS_DISABLED].Value == 0);
            f->OnDataModelReset();
        }
    }
    if (Flag == WINDOW_FLAG_ACCEPT_DROPS && canvas)
        canvas->setAcceptDrops(Value);
}

// Ignores the sizes passed in and works from the widgets' own. The legend is docked only while
// Graphs is the page on show.
void CDataGraphWindow::OnSizeChanged(int, int)
{
    FitToolBar();
    RefreshTab(stackedWidget ? stackedWidget->currentIndex() : 0);
    if (stackedWidget && stackedWidget->currentIndex() == 1)
        DockLegend();
}

// The toolbar is fitted again on showing, since the frame may not have had its final width when it
// was last measured.
void CDataGraphWindow::showEvent(QShowEvent *event)
{
    CModelViewWindow::showEvent(event);
    FitToolBar();
}

// --- Colours and curves -------------------------------------------------------------------------

SAMPLE_SERIES &CDataGraphWindow::GetSeries(int i) { return setupModel->GetSeries(i); }

// Spreads the hues evenly over the expressions: with four of them the hues are 0, 63, 127 and 191.
// The default colours therefore shift when expressions are added or removed. The double remainder
// also maps negative indexes into the range, so -1 with four expressions becomes 3.
QColor CDataGraphWindow::GetDefaultColor(int i) const
{
    const int n = setupModel->GetExpressionCount();
    if (n == 0)
        return GetTextColor(true);
    const int k = ((i % n) + n) % n;
    return QColor::fromHsv(int(k * 255.0 / n), 240, 170, 255);
}

QColor CDataGraphWindow::GetColor(int i)
{
    const SAMPLE_SERIES &s = GetSeries(i);
    // Transparent stands for "no colour chosen", which is why resetting the colours stores it. The
    // placeholder series of a bad index also ends in the default colour.
    return s.isValid && s.color != QColor(Qt::transparent) ? s.color : GetDefaultColor(i);
}

void CDataGraphWindow::OnActionResetColorsTriggered()
{
    for (int i = 0; i < setupModel->GetExpressionCount(); i++)
        GetSeries(i).color = Qt::transparent;
    skipScrollBarUpdate = 0;
    RepaintPlot();
}

void CDataGraphWindow::OnActionSetColorTriggered() { OnLegendIconClicked(activeExpression); }

void CDataGraphWindow::OnLegendIconClicked(int i)
{
    auto *dialog = new QColorDialog(GetColor(i), GetMainWindowWidget());
    dialog->adjustSize();
    CenterOnParent(dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QColor chosen = dialog->selectedColor();
    delete dialog;
    // The series is looked up only after the dialog has closed, because events are still handled
    // while it is open and the expression may be gone by then. GetSeries then returns the
    // placeholder, isValid is 0 and nothing is stored.
    SAMPLE_SERIES &s = GetSeries(i);
    if (!accepted || !s.isValid)
        return;
    s.color = chosen;
    skipScrollBarUpdate = 0;
    RepaintPlot();
}

void CDataGraphWindow::OnActionShowAllTriggered()
{
    for (int i = 0; i < setupModel->GetExpressionCount(); i++)
        GetSeries(i).isVisible = 1;
    skipScrollBarUpdate = 0;
    RepaintPlot();
}

void CDataGraphWindow::OnActionHideAllTriggered()
{
    for (int i = 0; i < setupModel->GetExpressionCount(); i++)
        GetSeries(i).isVisible = 0;
    skipScrollBarUpdate = 0;
    RepaintPlot();
}

// Hides every curve first and then shows the active one. The test of isValid covers an
// activeExpression of -1, for which GetSeries returns the placeholder.
void CDataGraphWindow::OnActionShowGraphTriggered()
{
    OnActionHideAllTriggered();
    SAMPLE_SERIES &s = GetSeries(activeExpression);
    if (s.isValid)
        s.isVisible = 1;
    skipScrollBarUpdate = 0;
    RepaintPlot();
}

void CDataGraphWindow::OnActionResetYScaleTriggered() { RepaintPlot(); }

void CDataGraphWindow::OnActionResetViewTriggered()
{
    ResetView();
    RepaintPlot();
}

void CDataGraphWindow::OnActionDrawPointsTriggered()
{
    // The action has already toggled when triggered arrives, so isChecked gives the new state.
    drawPoints = actions.value(QStringLiteral("actionDataGraphDrawPoints"))->isChecked();
    RepaintPlot();
}

void CDataGraphWindow::OnActionConfigureTriggered()
{
    (void)GuiAction::Trigger(ACTION_TOOLS_DATA_GRAPH_SETTINGS);   // the settings dialog is the command's
}

// --- Adding, removing ------------------------------------------------------------------------------

void CDataGraphWindow::OnActionAddTriggered()
{
    QString text;
    {
        // The inner block destroys the dialog before the command runs, so it is gone when the
        // expression is evaluated or refused.
        CInputDialog dialog(this);
        dialog.SetTitle(QStringLiteral("Add Symbol"));
        dialog.labelText->setText(QStringLiteral("Expression"));
        dialog.setWindowIcon(GetIcon(QStringLiteral("symbol-plus.png")));
        text = dialog.GetText();
    }
    // The text goes through the command and not directly to the model, as it does for a drop and
    // for text typed into the extra row.
    if (!text.isEmpty())
        (void)GuiAction::Perform(ACTION_WINDOW_ADD, kName, text);
}

// Uses Setup's own sort filter, because the shared sortFilter member may belong to the samples at
// this moment. Returns -1 without a selection or on the extra row, otherwise the result of the
// command, which gets the expression as text.
int CDataGraphWindow::OnActionRemoveTriggered()
{
    const QModelIndex source = setupSortFilter->mapToSource(setupView->currentIndex());
    if (!source.isValid() || source.row() >= setupModel->GetExpressionCount())
        return -1;
    return int(GuiAction::Perform(ACTION_WINDOW_REMOVE, kName, setupModel->GetExpressionTexts().value(source.row())));
}

void CDataGraphWindow::BackupState(int StateID)
{
    // StateID is not used for the expressions, so a newer backup replaces the previous list
    // whatever its number.
    savedExpressions[0] = setupModel->GetExpressionTexts();
    CModelViewWindow::BackupState(StateID);
}

void CDataGraphWindow::RestoreState(int StateID, U32 DoNotRestoreFlags)
{
    // The expressions are kept under one key: they are texts, which the new
    // program evaluates again (and refuses where they no longer fit).
    const QStringList texts = savedExpressions.value(0);
    // The expressions are added before the base restores its part, so their rows are present by
    // then.
    if (!texts.isEmpty())
        AddExpressions(texts);
    CModelViewWindow::RestoreState(StateID, DoNotRestoreFlags);
}

// --- Drag and drop ----------------------------------------------------------------------------------

void CDataGraphWindow::OnDragEnter(QDragEnterEvent *pEvent)
{
    const QMimeData *data = pEvent ? pEvent->mimeData() : nullptr;
    if (!data || !view || view->dragDropMode() == QAbstractItemView::NoDragDrop)
        return;
    // Accepting here only allows the drop to go on; the text is examined when it is dropped.
    if (data->hasFormat(QStringLiteral(".symbol")) || data->hasFormat(QStringLiteral("text/plain")))
        pEvent->acceptProposedAction();
}

void CDataGraphWindow::OnDragDrop(QDropEvent *pEvent)
{
    const QMimeData *data = pEvent ? pEvent->mimeData() : nullptr;
    if (!data || !view)
        return;
    // Stricter than on entering: the table must take drops, so a mode that only allows dragging
    // out is turned away here.
    const auto mode = view->dragDropMode();
    if (mode != QAbstractItemView::DragDrop && mode != QAbstractItemView::DropOnly)
        return;
    const QString text = data->text().trimmed();
    if (text.isEmpty())
        return;
    // The arguments have to be set before the trigger, which is given nothing but the action.
    GuiAction::SetArgs(ACTION_WINDOW_ADD, kName, text);
    (void)GuiAction::Trigger(ACTION_WINDOW_ADD);
    pEvent->acceptProposedAction();
}

// --- Events ------------------------------------------------------------------------------------------

bool CDataGraphWindow::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // The plot is drawn from within the canvas's paint event, where Qt allows painting on it.
    // Returning true keeps the canvas's own paint handler from running.
    if (pWatched == canvas && pEvent->type() == QEvent::Paint) {
        PaintPlot();
        return true;
    }
    // Does not return, so the canvas still handles its own resize and the checks below see the
    // event too.
    if (pWatched == canvas && pEvent->type() == QEvent::Resize)
        DockLegend();
    if (pWatched == frameLegend && FilterLegendEvent(pEvent))
        return true;
    // The view and its viewport are separate objects in Qt: keys arrive at the former, mouse
    // events at the latter, so both are tested.
    if (samplesView && (pWatched == samplesView || pWatched == samplesView->viewport())
        && FilterSampleListEvent(pWatched, pEvent))
        return true;
    if (pWatched == canvas && FilterPlotEvent(pEvent))
        return true;
    // The window's size changes before its layout gives the frame its new width.
    if (pWatched == frameToolBar && pEvent->type() == QEvent::Resize)
        FitToolBar();
    // Ctrl+Tab steps through the tabs in a circle, from 2 back to 0 by the remainder of 3. The tab
    // widget is switched, and the page follows through its signal.
    if (pWatched == stackedWidget && pEvent->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(pEvent);
        if (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ControlModifier))
            tabWidget->setCurrentIndex((tabWidget->currentIndex() + 1) % 3);
    }
    if (pEvent->type() == QEvent::MouseButtonPress && pWatched == this
        && static_cast<QMouseEvent *>(pEvent)->button() == Qt::RightButton)
        actions.value(QStringLiteral("actionDataGraphZoomIntoRegion"))->setChecked(false);
    // Drops on the canvas and the sample list get the same handling and stop here, so those
    // widgets do not process them a second time. Other events go on to the base.
    if ((pEvent->type() == QEvent::DragEnter || pEvent->type() == QEvent::Drop)
        && (pWatched == canvas || pWatched == samplesView->viewport())) {
        if (pEvent->type() == QEvent::DragEnter)
            OnDragEnter(static_cast<QDragEnterEvent *>(pEvent));
        else
            OnDragDrop(static_cast<QDropEvent *>(pEvent));
        return true;
    }
    return CModelViewWindow::eventFilter(pWatched, pEvent);
}

// --- Export files ---------------------------------------------------------------------------------------

QString CDataGraphWindow::GetExportDir() const { return exportDir.isEmpty() ? QDir::homePath() : exportDir; }

// The name contains the date but no time, so two exports on one day are offered the same name.
QString CDataGraphWindow::GetDefaultExportFileName()
{
    return QStringLiteral("Tavix_DataGraph_") + Util::FormatDate(QDate::currentDate()) + QStringLiteral(".csv");
}

QString CDataGraphWindow::GetDefaultExportPath() const
{
    const QString path = GetExportDir() + QLatin1Char('/') + GetDefaultExportFileName();
    // Where the full path cannot be written, the bare file name is offered, which counts from the
    // current working directory.
    return IsFileWritable(path) ? path : GetDefaultExportFileName();
}
