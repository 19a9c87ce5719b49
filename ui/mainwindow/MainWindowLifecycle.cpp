// CMainWindow: the start-up decision, the shut-down sequence, the save prompt, the error dialogs and the window title.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/SessionControl.h"

#include "ui/mainwindow/ProjectSession.h"
#include "ui/mainwindow/ProjectWizard.h"

#include "ui/code/SourceWindow.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/WarningsDialog.h"
#include "ui/dialogs/WelcomeScreen.h"
#include "ui/framework/Appearance.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Engine.h"
#include "ui/framework/FilterHeaderDialog.h"
#include "ui/framework/Fonts.h"

#include "core/Core.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
// Off unless the program entry turns it on: a main window built by a test
// or a tool has no user to answer the start-up choices and the save question.
bool g_interactive = false;

QString CleanTitle(QString title)
{
    return title.remove(QStringLiteral("...")).remove(QLatin1Char('&'));
}
} // namespace

void CMainWindow::SetInteractive(bool Interactive)
{
    g_interactive = Interactive;
}

bool CMainWindow::IsInteractive()
{
    return g_interactive;
}

// --- Start-up -----------------------------------------------------------------------

void CMainWindow::OnWindowShown()
{
    if (!m_windowSignalsConnected) {
        // Before anything of the session comes, and before the windows are wired.
        BuildKeptToolWindows();
        m_windowSignalsConnected = true;
        for (CDockWindow *dock : m_dockList)
            dock->HoldTitleMinSize(false);
        // Only now the window manager's frame around the window is known.
        BringOntoScreen();
        UpdateSeparatorStyle();
        LogProbeLibraryPath();
        ActivateFirstVisibleMemoryWindow();
        ConnectWindowSignals();
        if (m_defaultDockSizes)
            SizeDefaultDocks();
    }
    // The command line decides first: a project named first, a project made
    // of the options, or the program and device they name.
    if (!LoadFromCommandLine() && g_interactive) {
        if (m_recentProjects.isEmpty()) {
            OnActionFileNewProjectTriggered();
            OnActionFileNewProjectWizardTriggered();
        } else if (SysVars[PREF_START_WITH_MOST_RECENT_PROJ].Value && *SysVars[PREF_START_WITH_MOST_RECENT_PROJ].Value) {
            (void)GuiAction::Perform(ACTION_FILE_OPEN, m_recentProjects.first());
        } else {
            RunWelcomeScreen();
        }
    }
    // The command line's program loaded ahead is either opened by now or not
    // wanted; a project named first opens once the event loop runs again,
    // and its OnProjectLoad (run by the project session's own reaction, wired
    // before this one) decides then.
    CProject *project = CProject::GetInstance();
    if (project->IsOpenPending())
        connect(project, &CProject::Opened, this, &CMainWindow::DropProgramAhead, Qt::SingleShotConnection);
    else
        DropProgramAhead();
    (void)UpdateInstTraceEnable();
    GuiAction::ReportUnlinked();
}

void CMainWindow::RunWelcomeScreen()
{
    auto *screen = new CWelcomeScreen(this);
    screen->Init();
    screen->ConnectButtons();
    QList<QAction *> recent;
    for (const QString &path : m_recentProjects) {
        auto *action = new QAction(path, screen);
        recent.append(action);
    }
    screen->SetRecentProjects(recent);
    screen->SetFont(GetFont(FONT_APP));
    screen->exec();
    const int choice = screen->GetChoice();
    const QString path = screen->GetProjectPath();
    delete screen;
    switch (choice) {
    case 0:
        (void)GuiAction::Perform(ACTION_FILE_NEW_PROJECT);
        break;
    case 1:
        OnActionFileNewProjectTriggered();
        (void)GuiAction::Perform(ACTION_FILE_NEW_PROJECT_WIZARD);
        break;
    case 2:
        (void)GuiAction::Perform(ACTION_FILE_OPEN);
        break;
    case 3:
        (void)GuiAction::Perform(ACTION_FILE_OPEN, path);
        break;
    default:
        break;   // closed without a choice: no project
    }
}

// --- Shut-down ----------------------------------------------------------------------

void CMainWindow::closeEvent(QCloseEvent *event)
{
    OnWindowClosed(event);
}

void CMainWindow::OnWindowClosed(QCloseEvent *pEvent)
{
    if (m_programLoading) {
        // The opening waits for its load further down this stack: no closing until it is done.
        pEvent->ignore();
        return;
    }
    if (!m_shutDown && VScript::IsExecuting()) {
        // A project function is further down this stack: this close came
        // from an event loop inside one of its calls (a pause, a wait for the
        // target, File.Exit's own request). Shutting down now would take the
        // engine from under the function and end its script at the next line;
        // the close comes once the function has returned.
        pEvent->ignore();
        if (!m_closeTimer->isActive()) {
            LogInfo(tr("The program closes once the running project function has returned"));
            m_closeTimer->start();
        }
        return;
    }
    if (m_exitByScript) {
        // The script that asked for the exit cannot answer a question.
        LogUnsavedWork();
    } else if (!m_shutDown && g_interactive) {
        // A Cancel, and a save that did not happen, keep the window and the
        // changes: nothing below has run yet.
        if (SaveProjectIfModified() == ANSWER_CANCEL) {
            pEvent->ignore();
            return;
        }
        // Edited documents are asked about before anything closes; Cancel,
        // or a save that failed, keeps the window and the edits.
        if (ProjectSession()->CloseDocumentsWithUnsavedChanges() == ANSWER_CANCEL) {
            pEvent->ignore();
            return;
        }
    }
    ShutDown();
    CWindow::closeEvent(pEvent);
    // The program's other top-level windows (floating tool windows, open
    // dialogs) close with it; a host's own windows stay.
    if (g_interactive)
        QApplication::closeAllWindows();
    pEvent->accept();
    emit Closed();
}

void CMainWindow::CloseOnceNoProjectFunctionRuns()
{
    if (VScript::IsExecuting())
        m_closeTimer->start();
    else
        (void)close();   // a refusal (a load still running) is asked again by the next close
}

void CMainWindow::LogUnsavedWork()
{
    if (CProject::GetInstance()->IsModified())
        LogWarning(tr("The project's changes are not saved: a project function ended the program"));
    if (const CSourceWindow *source = GetSourceWindow()) {
        const QStringList names = source->GetDocsWithUnsavedChangesFileNames();
        if (!names.isEmpty())
            LogWarning(tr("Documents with changes that are not saved: %1 (a project function ended the program)")
                           .arg(names.join(QStringLiteral(", "))));
    }
}

void CMainWindow::ShutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_closing = true;
    CMessageBox::RemoveSessionTimeouts();
    // No periodic work of the windows or the shell starts from here on.
    for (QTimer *timer : findChildren<QTimer *>())
        timer->stop();
    SaveSettings();
    // The open RTOS plugin windows are recorded before the project close removes them.
    SavePerspective();
    // No event function runs from here on, and the project closes (writing
    // its user file) while the engine is still there.
    m_projectSession->ShutDown();
    // A program still loading ahead (a close before the start-up took it)
    // ends before the engine it loads into.
    DropProgramAhead();
    StopDeviceThread();
    // Releases the program database, the preferences and the core support plugin.
    m_engine.Stop();
    SaveAppearance();
    ClearFontMetricsCache();
}

void CMainWindow::StopDeviceThread()
{
    CDevice &device = m_engine.Device();
    device.CancelPendingJobs();
    // No signal of the device reaches the windows any more; its last events
    // are dropped with the event worker's timer, stopped above.
    QObject::disconnect(&device, nullptr, nullptr, nullptr);
    device.RequestStop();
    // The GUI stays responsive while the device thread closes the probe.
    while (device.isRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// --- Save prompt and error dialogs --------------------------------------------------

bool CMainWindow::QueryDownloadAfterOpen()
{
    const QCursor *cursor = QApplication::overrideCursor();
    const bool busy = cursor && cursor->shape() == Qt::WaitCursor;
    if (busy)
        QApplication::restoreOverrideCursor();
    const bool yes = AskDownloadAfterOpen() == ANSWER_YES;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    return yes;
}

int CMainWindow::RunWarningsDialog(CWarningsDialog *pDialog, const QString &Above, const QString &Below,
                                   const QString &Title)
{
    pDialog->labelAbove->setText(Above);
    pDialog->labelBelow->setText(Below);
    pDialog->setWindowTitle(CleanTitle(Title));
    pDialog->move(CFilterHeaderDialog::GetDialogCenterPos(pDialog));
    pDialog->exec();
    const int result = pDialog->GetResult();
    delete pDialog;
    return result;
}

int CMainWindow::ShowProjectFileErrors()
{
    auto *dialog = new CWarningsDialog(this);
    for (const QString &error : CProject::GetInstance()->GetErrors())
        dialog->AddMessage(error);
    dialog->buttonBox->setStandardButtons(QDialogButtonBox::Open | QDialogButtonBox::Ignore | QDialogButtonBox::Cancel);
    dialog->UpdateButtons();
    dialog->buttonBox->button(QDialogButtonBox::Ignore)->setDefault(true);
    return RunWarningsDialog(dialog, tr("The project file contains errors:"),
                             tr("Some debugging features might be disabled."), tr("Project File Errors"));
}

int CMainWindow::ShowInvalidProjectFile(const QString &Path, const QString &Error)
{
    auto *dialog = new CWarningsDialog(this);
    dialog->SetFilePath(Path);
    dialog->AddMessage(Error);
    dialog->buttonBox->setStandardButtons(QDialogButtonBox::Open | QDialogButtonBox::Ok);
    dialog->UpdateButtons();
    dialog->buttonBox->button(QDialogButtonBox::Ok)->setDefault(true);
    const QString kept = CProject::GetInstance()->IsLoaded()
                             ? tr("It was not opened; the open project stays as it was.")
                             : tr("It was not opened.");
    return RunWarningsDialog(dialog, tr("The project file %1 contains errors:").arg(QFileInfo(Path).fileName()), kept,
                             tr("Project File Errors"));
}

int CMainWindow::ShowDownloadError(int Code)
{
    auto *dialog = new CWarningsDialog(this);
    dialog->buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    dialog->UpdateButtons();
    dialog->AddMessage(CSessionControl::DownloadErrorText(Code));
    return RunWarningsDialog(dialog, tr("The data file was not downloaded correctly."),
                             tr("It is recommended to restart the debug session or to download\n"
                                "the program file manually using command File.Download"),
                             tr("Unsuccessfull Data Download"));
}

// --- Window title -------------------------------------------------------------------

void CMainWindow::UpdateWindowTitle()
{
    const QString product = GetProductTitle(true, true);
    CProject *project = CProject::GetInstance();
    if (!project->IsLoaded()) {
        SetWindowTitle(product);
        return;
    }
    const bool connected = m_engine.Device().IsConnected();
    const QString path = project->GetFilePath();
    QString name;
    if (path.isEmpty()) {
        name = tr("New Project");
    } else if (connected) {
        name = GetFileName(path);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
    } else {
        name = path;
    }
    const QString program = project->GetDataFilePath();
    if (connected && !program.isEmpty())
        SetWindowTitle(product + QStringLiteral(" - ") + program);
    else if (project->IsModified())
        SetWindowTitle(product + QStringLiteral(" - *") + name);
    else
        SetWindowTitle(product + QStringLiteral(" - ") + name);
}

void CMainWindow::OnProjectModifiedChanged(bool)
{
    UpdateWindowTitle();
    UpdateActions();
}

// --- New projects -------------------------------------------------------------------

void CMainWindow::OnActionFileNewProjectWizardTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_FILE_NEW_PROJECT_WIZARD, -1))
        return;
    auto *wizard = new CProjectWizard(*this, m_engine.Device());
    connect(wizard, &CProjectWizard::Finished, this, &CMainWindow::OnProjectWizardFinished);
    wizard->exec();
    delete wizard;
}

void CMainWindow::OnProjectWizardFinished(QStringList &CommandList)
{
    if (CProjectWizard *wizard = qobject_cast<CProjectWizard *>(sender()))
        if (wizard->GetCoreId() > 0 && !Core::IsPluginReady())
            (void)ShowCorePluginMissingBox();
    m_projectSession->CreateProject(QString(), CommandList);
    UpdateActions();
}
