// CCodeProfileWindow: set-up, reading, filters and their commands, options, navigation, menus and exports.
#include "ui/trace/CodeProfileWindow.h"

#include "core/CodeProfile.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/FileFinder.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/ScriptConst.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WidgetStyle.h"
#include "ui/trace/CodeProfileExportDialog.h"
#include "ui/trace/CodeProfileItemDelegate.h"
#include "ui/trace/CodeProfileReader.h"
#include "ui/trace/InstrTraceWindow.h"

#include <QAction>
#include <QCursor>
#include <QElapsedTimer>
#include <QHeaderView>

namespace {

CCodeProfileWindow *g_window = nullptr;

std::function<bool()> &ActiveQuery()
{
    static std::function<bool()> query;
    return query;
}

std::function<void(const QString &)> &FileOpener()
{
    static std::function<void(const QString &)> open;
    return open;
}

CCodeProfileWindow::DIALOG_RUNNER &DialogRunner()
{
    static CCodeProfileWindow::DIALOG_RUNNER runner;
    return runner;
}

int Pref(int VarID)
{
    return int(*SysVars[VarID].Value);
}

} // namespace

CCodeProfileWindow *CCodeProfileWindow::_GetSingleton(QWidget *pParent)
{
    if (!g_window)
        g_window = new CCodeProfileWindow(pParent);
    return g_window;
}

CCodeProfileWindow *CCodeProfileWindow::GetInstance()
{
    return g_window;
}

void CCodeProfileWindow::SetActiveQuery(const std::function<bool()> &Query)
{
    ActiveQuery() = Query;
}

void CCodeProfileWindow::SetFileOpener(const std::function<void(const QString &)> &Open)
{
    FileOpener() = Open;
}

void CCodeProfileWindow::SetDialogRunner(const DIALOG_RUNNER &Runner)
{
    DialogRunner() = Runner;
}

CCodeProfileWindow::CCodeProfileWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Code Profile"), Flags)
{
    if (!g_window)
        g_window = this;
    CCodeProfileReader::HOOKS hooks;
    hooks.IsActive = [this] { return IsActive(); };
    hooks.IsShown = [this] { return IsVisible() && IsEnabled(); };
    hooks.CodeRanges = [this] {
        QAddrRanges ranges = m_model ? m_model->CodeRanges : QAddrRanges();
        // What the code views show is read even where the model does not cover it.
        for (const QAddrRanges &viewer : std::as_const(m_viewerRanges))
            ranges += Util::SubtractAddrRanges(viewer, ranges);
        return ranges;
    };
    hooks.UpdateCounts = [this] {
        if (!m_model)
            return;
        m_model->UpdateCounts(m_model->Root);
        m_model->NotifyChanged(QModelIndex(), QModelIndex());
        if (view)
            view->viewport()->update();
    };
    hooks.Resort = [this] { ResortView(); };
    hooks.StatusTextChanged = [this] { emit StatusTextChanged(); };
    hooks.DataFetchCount = [this] { return m_model ? m_model->Root.GetDataFetchCount() : U64(0); };
    m_reader = new CCodeProfileReader(hooks, this);
    SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    SetFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT, false);
    SetFlag(WINDOW_FLAG_FILTER_BAR, true);
    SetView(CreateView(true, true), true);
    m_model = new CCodeProfileDataModel(this);
    SetModel(m_model);
    InitUi();
    ConnectSignals();
    SetColumnFlags(CCodeProfileDataModel::COL_NAME, COLUMN_FLAG_TEXT);
    for (int col : {CCodeProfileDataModel::COL_SRC_COVERAGE, CCodeProfileDataModel::COL_INST_COVERAGE,
                    CCodeProfileDataModel::COL_LOAD})
        SetColumnFlags(col, COLUMN_FLAG_FLOAT);
    SetColumnFlags(CCodeProfileDataModel::COL_RUN_COUNT, COLUMN_FLAG_DEC);
    SetColumnFlags(CCodeProfileDataModel::COL_FETCH_COUNT, COLUMN_FLAG_DEC);
    Clear();
}

CCodeProfileWindow::~CCodeProfileWindow()
{
    if (g_window == this)
        g_window = nullptr;
}

void CCodeProfileWindow::InitUi()
{
    setObjectName(QStringLiteral("CodeProfileWindow"));
    resize(252, 240);
    setWindowIcon(GetIcon(QStringLiteral("application-clock.png")));
    setWindowTitle(QStringLiteral("Code Profile"));
    auto make = [this](const char *name, const QString &text, const char *icon = nullptr, bool checkable = false) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (icon)
            a->setIcon(GetIcon(QLatin1String(icon)));
        a->setCheckable(checkable);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        return a;
    };
    actionCPReset = make("actionCPReset", QStringLiteral("&Reset Execution Counters"));
    actionCPShowLoad = make("actionCPShowLoad", QStringLiteral("Show Load"), "clock-select.png", true);
    actionCPShowLoad->setChecked(true);
    actionCPShowCoverage = make("actionCPShowCoverage", QStringLiteral("Show Coverage"), "edit-percent.png", true);
    actionCPToggleSymbolType = make("actionCPToggleSymbolType", QStringLiteral("Toggle Symbol Type"), nullptr, true);
    actionCPToggleFilters = make("actionCPToggleFilters", QStringLiteral("Apply Filter"), "funnel--plus.png");
    actionCPRemoveAllFilters = make("actionCPRemoveAllFilters", QStringLiteral("Remove All Filters"), "broom-filter.png");
    actionCPFileOpen = make("actionCPFileOpen", QStringLiteral("Open File"), "folder-open-document-text.png");
    actionCPGroupBySrcFile = make("actionCPGroupBySrcFile", QStringLiteral("Group By Files"), nullptr, true);
    actionCPSortWithFilter = make("actionCPSortWithFilter", QStringLiteral("Sort Respects Filters"), nullptr, true);
    actionCPParentRelativeLoad =
        make("actionCPParentRelativeLoad", QStringLiteral("Parent-Relative Load"), nullptr, true);
    actionCPParentRelativeLoad->setShortcutContext(Qt::ApplicationShortcut);
    actionCPShowFilters = make("actionCPShowFilters", QStringLiteral("Show Filters..."), "funnel--eye.png");
    actionCPShowInSource = make("actionCPShowInSource", QStringLiteral("&Execution Counters in Source"), nullptr, true);
    actionCPShowInDisassembly =
        make("actionCPShowInDisassembly", QStringLiteral("Execution Counters in Disassembly"), nullptr, true);
    actionCPExcludeFromLoad = make("actionCPExcludeFromLoad", QStringLiteral("Excluded From Load"), nullptr, true);
    actionCPExcludeFromCov = make("actionCPExcludeFromCov", QStringLiteral("Excluded From Code Coverage"), nullptr, true);
    actionCPExport = make("actionCPExport", QStringLiteral("Export..."), "drive-download.png");
    actionProfileExport = make("actionProfileExport", QStringLiteral("Export"), "funnel--minus.png");
    actionProfileExportCSV = make("actionProfileExportCSV", QStringLiteral("Export as CSV"), "funnel--minus.png");
    actionProfileExclude = make("actionProfileExclude", QStringLiteral("Exclude..."), "funnel--minus.png");
    actionProfileInclude = make("actionProfileInclude", QStringLiteral("Include..."), "funnel--plus.png");
    actionCoverageExclude = make("actionCoverageExclude", QStringLiteral("Exclude..."), "funnel--minus.png");
    actionCoverageInclude = make("actionCoverageInclude", QStringLiteral("Include..."), "funnel--plus.png");
    // The filter and export commands run these actions' handlers.
    GuiAction::Link(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    const QList<QAction *> all = {actionCPReset, actionCPShowLoad, actionCPShowCoverage, actionCPToggleSymbolType,
                                  actionCPToggleFilters, actionCPRemoveAllFilters, actionCPFileOpen,
                                  actionCPGroupBySrcFile, actionCPSortWithFilter, actionCPParentRelativeLoad,
                                  actionCPShowFilters, actionCPShowInSource, actionCPShowInDisassembly,
                                  actionCPExcludeFromLoad, actionCPExcludeFromCov, actionCPExport, actionProfileExport,
                                  actionProfileExportCSV, actionProfileExclude, actionProfileInclude,
                                  actionCoverageExclude, actionCoverageInclude};
    addActions(all);
    view->addActions(all);
    view->setItemDelegate(new CCodeProfileItemDelegate(view));
    setFocusProxy(view->viewport());
    // The coverage column comes first on screen.
    GetHeader()->swapSections(0, 1);
}

void CCodeProfileWindow::ConnectSignals()
{
    CModelViewWindow::ConnectSignals();
    const struct {
        QAction *Action;
        void (CCodeProfileWindow::*Slot)();
    } links[] = {
        {actionCPReset, &CCodeProfileWindow::OnActionResetTriggered},
        {actionCPToggleSymbolType, &CCodeProfileWindow::OnActionToggleSymbolTypeTriggered},
        {actionCPToggleFilters, &CCodeProfileWindow::OnActionToggleFiltersTriggered},
        {actionCPShowFilters, &CCodeProfileWindow::OnActionShowFiltersTriggered},
        {actionCPRemoveAllFilters, &CCodeProfileWindow::OnActionRemoveAllFiltersTriggered},
        {actionCPFileOpen, &CCodeProfileWindow::OnActionFileOpenTriggered},
        {actionCPGroupBySrcFile, &CCodeProfileWindow::OnActionGroupBySrcFileTriggered},
        {actionCPSortWithFilter, &CCodeProfileWindow::OnActionSortWithFilterTriggered},
        {actionCPParentRelativeLoad, &CCodeProfileWindow::OnActionParentRelativeLoadTriggered},
        {actionCPExport, &CCodeProfileWindow::OnActionExportDialogTriggered},
        {actionCPShowInSource, &CCodeProfileWindow::OnActionShowProfileInSrcTriggered},
        {actionCPShowInDisassembly, &CCodeProfileWindow::OnActionShowProfileInDATriggered},
        {actionCPExcludeFromLoad, &CCodeProfileWindow::OnActionExcludeFromLoadTriggered},
        {actionCPExcludeFromCov, &CCodeProfileWindow::OnActionExcludeFromCovTriggered},
        {actionProfileExclude, &CCodeProfileWindow::OnActionProfileExcludeTriggered},
        {actionProfileInclude, &CCodeProfileWindow::OnActionProfileIncludeTriggered},
        {actionCoverageExclude, &CCodeProfileWindow::OnActionCoverageExcludeTriggered},
        {actionCoverageInclude, &CCodeProfileWindow::OnActionCoverageIncludeTriggered},
        {actionProfileExport, &CCodeProfileWindow::OnActionExportTriggered},
        {actionProfileExportCSV, &CCodeProfileWindow::OnActionExportCSVTriggered},
    };
    for (const auto &l : links)
        connect(l.Action, &QAction::triggered, this, l.Slot);
}

// --- State, content and reading ------------------------------------------------------------

bool CCodeProfileWindow::IsActive()
{
    return ActiveQuery() ? ActiveQuery()() : IsOpen();
}

bool CCodeProfileWindow::IsEmpty()
{
    return !m_model || m_model->Root.Children.empty();
}

bool CCodeProfileWindow::IsFlat()
{
    return !m_model || m_model->IsFlat();
}

QString CCodeProfileWindow::GetEmptyWindowText(DEBUG_STATES State)
{
    const QString noSymbols = QStringLiteral("no symbols");
    return CInstrTraceWindow::GetTraceEmptyText(State, noSymbols);
}

QString CCodeProfileWindow::GetEmptyWindowButtonText(DEBUG_STATES State)
{
    return CInstrTraceWindow::GetTraceEmptyButtonText(State);
}

void CCodeProfileWindow::OnEmptyWindowButtonClicked()
{
    (void)GuiAction::Perform(ACTION_TOOLS_TRACE_SETTINGS);
}

QString CCodeProfileWindow::GetStatusText()
{
    return m_reader->GetStatusText();
}

void CCodeProfileWindow::Init()
{
    if (!m_model || !IsOpen())
        return;
    QElapsedTimer timer;
    timer.start();
    m_model->Reload(1, false);
    LogDebug(QStringLiteral("Code Profile window initialized in ") + Util::FormatElapsed(timer.nsecsElapsed()));
    emit ContentChanged();
    emit Initialized();
}

void CCodeProfileWindow::Invalidate()
{
    if (m_model)
        m_model->Root.ResetFormatting();
    CModelViewWindow::Invalidate();
}

void CCodeProfileWindow::Clear()
{
    ClearCurrentItem();
    if (m_model)
        m_model->Clear();
    ClearData();
    UpdateActions();
    emit ContentChanged();
}

void CCodeProfileWindow::ClearData()
{
    m_reader->ClearData();
    if (m_model)
        m_model->ClearCounts();
}

void CCodeProfileWindow::ClearDataWithNotification()
{
    if (AskResetCodeProfile() == ANSWER_YES)
        ClearData();
}

void CCodeProfileWindow::StartReadTimer()
{
    m_reader->StartReadTimer();
}

void CCodeProfileWindow::ReadData(int)
{
    m_reader->ReadData();
}

void CCodeProfileWindow::ReadData()
{
    m_reader->ReadData();
}

void CCodeProfileWindow::SetViewerRanges(const void *Viewer, const QAddrRanges &Ranges)
{
    m_viewerRanges.insert(Viewer, Ranges);
}

void CCodeProfileWindow::RequestData()
{
    const CDevice *device = DEVEVENT_GetDevice();
    if (device && device->IsConnected())
        QTimer::singleShot(100, this, [this] { ReadData(); });
    update();
}

void CCodeProfileWindow::ResortView()
{
    if (view && view->isSortingEnabled())
        SetSortIndicator(-1, -1);
}

void CCodeProfileWindow::OnVisibilityChanged(bool Visible)
{
    CModelViewWindow::OnVisibilityChanged(Visible);
    if (Visible && m_model && m_model->Root.Children.empty())
        Init();
    if (Visible)
        StartReadTimer();
}

void CCodeProfileWindow::OnFocusChanged(bool HasFocus)
{
    CModelViewWindow::OnFocusChanged(HasFocus);
    if (auto *dock = qobject_cast<CDockWindow *>(parentWidget()))
        dock->SetActive(HasFocus);
}

void CCodeProfileWindow::OnPluginLoaded(QString, int)
{
    Init();
}

void CCodeProfileWindow::OnPluginReconfigured(QString, int)
{
    Init();
}

void CCodeProfileWindow::OnDataFileOpened(QString)
{
    // Not the tree of the previous program.
    m_model->Clear();
    Init();
}

void CCodeProfileWindow::OnDeviceConnectDone(int Result)
{
    CModelViewWindow::OnDeviceConnectDone(Result);
    if (IsOpen() && m_model && m_model->Root.Children.empty())
        Init();
    emit ContentChanged();
    m_reader->StartReadTimer();
}

void CCodeProfileWindow::OnDeviceDisconnectDone()
{
    emit ContentChanged();
    Invalidate();
    CModelViewWindow::OnDeviceDisconnectDone();
}

// --- Filters -------------------------------------------------------------------------------

CProfileNode &CCodeProfileWindow::GetCurrentNode()
{
    return m_model->GetNode(GetCurrentIndex(0).isValid() ? MapToSource(GetCurrentIndex(0)) : QModelIndex());
}

void CCodeProfileWindow::OnFilterCommand(int ActionID, bool Coverage, bool Include)
{
    const QString pattern = GuiAction::GetArg(ActionID);
    if (pattern.isEmpty()) {
        if (Include)
            OnActionIncludeDialogTriggered();
        else
            OnActionExcludeDialogTriggered();
        return;
    }
    m_filterHistory << GuiAction::GetCommandText(ActionID);
    CP_FILTERS &filters = Coverage ? m_model->CovFilters : m_model->LoadFilters;
    if (pattern == QLatin1String("*"))
        filters.Filters.clear();
    CP_FILTER filter;
    filter.Pattern = pattern;
    filter.Include = Include;
    filters.Filters.append(filter);
    m_model->RunFilters(filters, Coverage);
    SetSortIndicator(-1, -1);
    UpdateActions();
}

void CCodeProfileWindow::OnActionProfileExcludeTriggered()
{
    OnFilterCommand(ACTION_PROFILE_EXCLUDE, false, false);
}

void CCodeProfileWindow::OnActionProfileIncludeTriggered()
{
    OnFilterCommand(ACTION_PROFILE_INCLUDE, false, true);
}

void CCodeProfileWindow::OnActionCoverageExcludeTriggered()
{
    OnFilterCommand(ACTION_COVERAGE_EXCLUDE, true, false);
}

void CCodeProfileWindow::OnActionCoverageIncludeTriggered()
{
    OnFilterCommand(ACTION_COVERAGE_INCLUDE, true, true);
}

void CCodeProfileWindow::RunFilterDialog(int Mode)
{
    const bool show = Mode == CP_FILTER_DIALOG_SHOW;
    const QString preset = show ? QString() : GetCurrentNode().GetFilterText();
    auto *dialog = new CCodeProfileFilterDialog(show ? static_cast<QWidget *>(this) : GetMainWindowWidget());
    dialog->Mode = Mode;
    dialog->SetMode();
    if (show) {
        dialog->SetCommandHistory(m_filterHistory);
        CProfileNode cov, load;
        m_model->GetExcludedTree(cov, 2);
        m_model->GetExcludedTree(load, 1);
        dialog->SetCovFilterTree(cov);
        dialog->SetLoadFilterTree(load);
    } else {
        dialog->SetPattern(preset);
    }
    FILTER_DIALOG_RESULT result;
    if (DialogRunner()) {
        result = DialogRunner()(dialog);
    } else {
        dialog->exec();
        result = dialog->GetFilterResult();
    }
    delete dialog;
    if (show || !result.accepted)
        return;
    if (result.load)
        (void)TriggerActionWithArg(result.include ? ACTION_PROFILE_INCLUDE : ACTION_PROFILE_EXCLUDE, result.pattern);
    if (result.coverage)
        (void)TriggerActionWithArg(result.include ? ACTION_COVERAGE_INCLUDE : ACTION_COVERAGE_EXCLUDE, result.pattern);
}

void CCodeProfileWindow::OnActionExcludeDialogTriggered()
{
    RunFilterDialog(CP_FILTER_DIALOG_EXCLUDE);
}

void CCodeProfileWindow::OnActionIncludeDialogTriggered()
{
    RunFilterDialog(CP_FILTER_DIALOG_INCLUDE);
}

void CCodeProfileWindow::OnActionShowFiltersTriggered()
{
    RunFilterDialog(CP_FILTER_DIALOG_SHOW);
}

void CCodeProfileWindow::ToggleExclusion(QAction *pAction, bool Coverage)
{
    CProfileNode &node = GetCurrentNode();
    if (!node.IsValid())
        return;
    const bool excluded = node.IsInSet(Coverage ? m_model->CovFilters : m_model->LoadFilters);
    if (pAction->isChecked() == excluded)
        return;
    const int id = Coverage ? (pAction->isChecked() ? ACTION_COVERAGE_EXCLUDE : ACTION_COVERAGE_INCLUDE)
                            : (pAction->isChecked() ? ACTION_PROFILE_EXCLUDE : ACTION_PROFILE_INCLUDE);
    (void)TriggerActionWithArg(id, node.GetFilterText());
}

void CCodeProfileWindow::OnActionExcludeFromLoadTriggered()
{
    ToggleExclusion(actionCPExcludeFromLoad, false);
}

void CCodeProfileWindow::OnActionExcludeFromCovTriggered()
{
    ToggleExclusion(actionCPExcludeFromCov, true);
}

void CCodeProfileWindow::OnActionToggleFiltersTriggered()
{
    m_model->ToggleFilters();
    SetSortIndicator(-1, -1);
    UpdateActions();
}

void CCodeProfileWindow::RemoveAllFilters()
{
    m_model->RemoveAllFilters();
    m_filterHistory.clear();
}

void CCodeProfileWindow::OnActionRemoveAllFiltersTriggered()
{
    RemoveAllFilters();
    BackupState(0);
    SetSortIndicator(-1, -1);
    UpdateActions();
}

// --- Options, actions, navigation ----------------------------------------------------------

void CCodeProfileWindow::SetModelOption(int Option, bool On)
{
    ClearCurrentItem();
    m_model->SetOption(Option, On);
    UpdateActions();
    if (IsOpen() && GetHeader() && (IsSortingEnabled() || !IsEmpty()))
        SetSortIndicator(-1, -1);
}

void CCodeProfileWindow::OnActionGroupBySrcFileTriggered()
{
    SetModelOption(CP_OPTION_GROUP_BY_FILE, actionCPGroupBySrcFile->isChecked());
    ResizeColumn(CCodeProfileDataModel::COL_NAME, true);
}

void CCodeProfileWindow::OnActionSortWithFilterTriggered()
{
    SetModelOption(CP_OPTION_SORT_WITH_FILTER, actionCPSortWithFilter->isChecked());
}

void CCodeProfileWindow::OnActionParentRelativeLoadTriggered()
{
    SetModelOption(CP_OPTION_PARENT_RELATIVE_LOAD, actionCPParentRelativeLoad->isChecked());
}

void CCodeProfileWindow::OnActionShowProfileInSrcTriggered()
{
    (void)GuiAction::Perform(ACTION_EDIT_PREFERENCE, QStringLiteral("PREF_SHOW_SRC_CODE_PROFILE"),
                             QString::number(Pref(PREF_SHOW_SRC_CODE_PROFILE) ? 0 : 1));
}

void CCodeProfileWindow::OnActionShowProfileInDATriggered()
{
    (void)GuiAction::Perform(ACTION_EDIT_PREFERENCE, QString::number(int(PREF_SHOW_ASM_CODE_PROFILE)),
                             QString::number(Pref(PREF_SHOW_ASM_CODE_PROFILE) ? 0 : 1));
}

void CCodeProfileWindow::SetPreference(int VarID, int Value)
{
    CModelViewWindow::SetPreference(VarID, Value);
    // Handed out with the others, the preferences take effect once, after the last.
    if (IsApplyingSettings()) {
        m_preferencesDue = true;
        return;
    }
    Invalidate();
    UpdateActions();
}

void CCodeProfileWindow::OnSettingsApplied()
{
    CModelViewWindow::OnSettingsApplied();
    if (!m_preferencesDue)
        return;
    m_preferencesDue = false;
    Invalidate();
    UpdateActions();
}

void CCodeProfileWindow::SetFont(int FontID, QFont &Font)
{
    if (FontID == FONT_ITEM_VALUE || FontID == FONT_ITEM_NAME) {
        SetColumnMinWidth(CCodeProfileDataModel::COL_INST_COVERAGE,
                          GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("56.9% (100/124)")));
        SetColumnMinWidth(CCodeProfileDataModel::COL_LOAD, GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("100.0000000%")));
        SetColumnMinWidth(CCodeProfileDataModel::COL_RUN_COUNT, GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("100 000")));
    }
    CModelViewWindow::SetFont(FontID, Font);
}

void CCodeProfileWindow::UpdateActions()
{
    if (!m_model)
        return;
    CProfileNode &node = GetCurrentNode();
    const bool inLoad = node.IsValid() && node.IsInSet(m_model->LoadFilters);
    const bool inCov = node.IsValid() && node.IsInSet(m_model->CovFilters);
    actionCPExcludeFromLoad->setChecked(inLoad);
    actionCPExcludeFromCov->setChecked(inCov);
    if (inLoad && inCov) {
        actionCPToggleFilters->setText(QStringLiteral("Include in Load && Code Coverage"));
        actionCPToggleFilters->setIcon(GetIcon(QStringLiteral("funnel--plus.png")));
    } else {
        actionCPToggleFilters->setText(QStringLiteral("Exclude from Load && Code Coverage"));
        actionCPToggleFilters->setIcon(GetIcon(QStringLiteral("funnel--minus.png")));
    }
    actionCPShowInDisassembly->setChecked(Pref(PREF_SHOW_ASM_CODE_PROFILE) != 0);
    actionCPShowInSource->setChecked(Pref(PREF_SHOW_SRC_CODE_PROFILE) != 0);
    for (int id : {int(ACTION_PROFILE_EXPORT), int(ACTION_PROFILE_EXPORT_CSV), int(ACTION_PROFILE_EXCLUDE),
                   int(ACTION_COVERAGE_EXCLUDE)})
        GuiAction::SetEnabled(id, true, true);
    const bool anyExcluded = !m_model->LoadFilters.Excluded.isEmpty() || !m_model->CovFilters.Excluded.isEmpty();
    // The console and scripts may include at any time; the menus only when something is excluded.
    GuiAction::SetEnabled(ACTION_PROFILE_INCLUDE, true, anyExcluded);
    GuiAction::SetEnabled(ACTION_COVERAGE_INCLUDE, true, anyExcluded);
    // The window's own toggles and buttons; the include commands follow the sets (above).
    for (QAction *a : actions()) {
        if (a->parent() != this)
            continue;
        if (a != actionProfileInclude && a != actionCoverageInclude)
            GuiAction::SetEnabled(a, true, true);
        a->setVisible(true);
    }
    CModelViewWindow::UpdateActions();
}

void CCodeProfileWindow::OnItemClicked(QModelIndex Index)
{
    CModelViewWindow::OnItemClicked(Index);
    UpdateActions();
    const CProfileNode &node = m_model->GetNode(MapToSource(Index));
    switch (node.Type) {
    case CP_NODE_FUNC:
    case CP_NODE_NO_FUNC:
        emit FuncSelected(node.hSym);
        [[fallthrough]];
    case CP_NODE_FILE:
    case CP_NODE_LINE:
        emit SrcLocSelected(node.SrcLoc, 0);
        [[fallthrough]];
    case CP_NODE_INST:
        emit InstrSelected(I64(node.GetFirstAddr()));
        break;
    default:
        break;
    }
}

void CCodeProfileWindow::OnItemDoubleClicked(QModelIndex Index)
{
    const CProfileNode &node = m_model->GetNode(MapToSource(Index));
    switch (node.Type) {
    case CP_NODE_FUNC:
    case CP_NODE_INLINED_FUNC: {
        // As the other commands name a line: a file name that two files
        // share falls back to the path.
        const QString loc = node.SrcLoc.IsValid() ? node.SrcLoc.ToCommandString() : QString();
        (void)TriggerActionWithArg(ACTION_VIEW_SOURCE, loc.isEmpty() ? node.Name : loc);
        break;
    }
    case CP_NODE_FILE:
        OnActionFileOpenTriggered();
        break;
    case CP_NODE_LINE:
        (void)TriggerActionWithArg(ACTION_VIEW_SOURCE, node.SrcLoc.ToCommandString());
        break;
    case CP_NODE_INST:
        (void)TriggerActionWithArg(ACTION_VIEW_DISASSEMBLY, Util::FormatHex(node.GetFirstAddr(), 0, true));
        break;
    default:
        break;
    }
}

void CCodeProfileWindow::OnActionFileOpenTriggered()
{
    const CProfileNode &node = GetCurrentNode();
    if (node.IsValid() && FileOpener())
        FileOpener()(node.SrcLoc.GetFilePath());
}

void CCodeProfileWindow::OnItemAboutToExpand(QModelIndex Index)
{
    const QModelIndex source = MapToSource(Index.sibling(Index.row(), 0));
    (void)m_model->ExpandItem(source);
}

void CCodeProfileWindow::SetSortIndicator(int Col, int Ascending)
{
    if (!view) {
        CModelViewWindow::SetSortIndicator(Col, Ascending);
        return;
    }
    const QRect before = view->visualRect(view->currentIndex());
    CModelViewWindow::SetSortIndicator(Col, Ascending);
    if (before.isValid()) {
        const QModelIndex at = view->indexAt(QPoint(0, before.center().y()));
        if (at.isValid())
            view->setCurrentIndex(at);
    }
}

void CCodeProfileWindow::OnSortIndicatorChanged(int Col, Qt::SortOrder Order)
{
    CModelViewWindow::OnSortIndicatorChanged(Col, Order);
    if (m_model && m_model->rowCount() > 0)
        emit m_model->dataChanged(m_model->index(0, 0),
                                  m_model->index(m_model->rowCount() - 1, CCodeProfileDataModel::COL_COUNT - 1));
}

void CCodeProfileWindow::OnActionResetTriggered()
{
    if (AskResetCodeProfile() == ANSWER_YES)
        ClearData();
}

void CCodeProfileWindow::OnContextMenuRequested(QPoint Pos)
{
    if (IsEmpty())
        return;
    const QModelIndex at = view->indexAt(view->viewport()->mapFromGlobal(mapToGlobal(Pos)));
    if (at.isValid())
        view->setCurrentIndex(at);
    UpdateActions();
    const CProfileNode &node = GetCurrentNode();
    CPopupMenu menu(QCursor::pos());
    if (node.Type == CP_NODE_FUNC || node.Type == CP_NODE_LINE) {
        if (QAction *a = GuiAction::GetAction(ACTION_VIEW_SOURCE))
            menu.addAction(a);
    } else if (node.Type == CP_NODE_FILE) {
        menu.addAction(actionCPFileOpen);
    }
    if (node.Type == CP_NODE_FUNC || node.Type == CP_NODE_LINE || node.Type == CP_NODE_INST)
        if (QAction *a = GuiAction::GetAction(ACTION_VIEW_DISASSEMBLY))
            menu.addAction(a);
    if (node.IsValid()) {
        menu.addSeparator();
        menu.addActions({actionCPToggleFilters, actionCPExcludeFromCov, actionCPExcludeFromLoad});
    }
    menu.addSeparator();
    menu.addActions({actionProfileExclude, actionProfileInclude, actionCPRemoveAllFilters, actionCPShowFilters});
    menu.addSeparator();
    AddExpandCollapseActions(&menu);
    menu.addSeparator();
    menu.addAction(actionCPReset);
    menu.addSeparator();
    menu.addActions({actionCPShowInSource, actionCPShowInDisassembly, actionCPGroupBySrcFile, actionCPSortWithFilter,
                     actionCPParentRelativeLoad});
    AddFilterBarToggle(&menu);
    menu.addSeparator();
    menu.addAction(actionCPExport);
    if (!menu.isEmpty())
        (void)CPopupMenu::Exec(&menu, QCursor::pos());
}

// --- Exports -------------------------------------------------------------------------------

CCodeProfileExportDialog *CCodeProfileWindow::GetExportDialog()
{
    if (!m_exportDialog)
        m_exportDialog = new CCodeProfileExportDialog(this);
    return m_exportDialog;
}

void CCodeProfileWindow::OnActionExportDialogTriggered()
{
    CCodeProfileExportDialog *dialog = GetExportDialog();
    dialog->GetSelectionModel()->LoadFilters = m_model->LoadFilters;
    dialog->GetSelectionModel()->CovFilters = m_model->CovFilters;
    dialog->exec();
}

void CCodeProfileWindow::OnActionExportTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_PROFILE_EXPORT, 1) || GuiAction::GetArgs(ACTION_PROFILE_EXPORT).size() != 1) {
        GuiAction::SetError(ACTION_PROFILE_EXPORT, QStringLiteral("wrong parameter count"));
        return;
    }
    const QString path = CFileFinder::ExpandMacros(GuiAction::GetArgAt(ACTION_PROFILE_EXPORT, 0));
    CCodeProfileExportDialog *dialog = GetExportDialog();
    dialog->GetSelectionModel()->LoadFilters = m_model->LoadFilters;
    dialog->GetSelectionModel()->CovFilters = m_model->CovFilters;
    if (dialog->ExportText(path) != 0)
        GuiAction::SetError(ACTION_PROFILE_EXPORT, dialog->GetLastError());
}

void CCodeProfileWindow::OnActionExportCSVTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_PROFILE_EXPORT_CSV, 2)
        || GuiAction::GetArgs(ACTION_PROFILE_EXPORT_CSV).size() != 2) {
        GuiAction::SetError(ACTION_PROFILE_EXPORT_CSV, QStringLiteral("wrong parameter count"));
        return;
    }
    const QString path = CFileFinder::ExpandMacros(GuiAction::GetArgAt(ACTION_PROFILE_EXPORT_CSV, 0));
    const int variant = ScriptConst::ToValue(GuiAction::GetArgAt(ACTION_PROFILE_EXPORT_CSV, 1));
    CCodeProfileExportDialog *dialog = GetExportDialog();
    dialog->GetSelectionModel()->LoadFilters = m_model->LoadFilters;
    dialog->GetSelectionModel()->CovFilters = m_model->CovFilters;
    if (dialog->ExportCSV(path, variant) != 0)
        GuiAction::SetError(ACTION_PROFILE_EXPORT_CSV, dialog->GetLastError());
}
