// The fixed questions, warnings and notices of the program, and the "Clear?" confirmation.
#include "MessageBoxes.h"

#include "MessageBox.h"

#include "ui/framework/WidgetStyle.h"
#include "ui/framework/Window.h"

#include "foundation/AppEnvironment.h"

#include <QAction>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace {

using SB = QDialogButtonBox;

QString ProductTitle()
{
    return GetProductTitle(false, true);
}

} // namespace

CMessageBox *CreateMessageBox(const QString &title, const QString &text, int period, const QString &icon,
                              QDialogButtonBox::StandardButtons buttons)
{
    auto *box = new CMessageBox(GetMainWindowWidget());
    box->SetTitle(title);
    box->SetMessage(text);
    box->SetIcon(icon);
    box->SetButtons(buttons);
    box->SetTimeout(period);
    return box;
}

int ShowMessageBox(const QString &title, const QString &text, int period, const QString &icon,
                   QDialogButtonBox::StandardButtons buttons)
{
    std::unique_ptr<CMessageBox> box(CreateMessageBox(title, text, period, icon, buttons));
    box->Exec();
    return box->GetResult();
}

int AskWithDoNotShowAgain(const QString &title, const QString &text, const QString &icon,
                          QDialogButtonBox::StandardButtons buttons)
{
    std::unique_ptr<CMessageBox> box(CreateMessageBox(title, text, 0, icon, buttons));
    if (QAbstractButton *always = box->buttonBox->button(SB::RestoreDefaults))
        always->setText(QStringLiteral("    Yes and do not show again    "));
    box->buttonBox->setCenterButtons(true);
    const int clicked = box->Exec();
    if (clicked == SB::RestoreDefaults) {
        box->SetTimeout(-2);
        // Remembered as the answer Yes, which the button stands for.
        box->SetResult(ANSWER_YES);
        box->SaveTimeout();
        return ANSWER_YES;
    }
    if (clicked == SB::Yes)
        return ANSWER_YES;
    if (clicked == SB::No)
        return ANSWER_NO;
    return ANSWER_CANCEL;
}

int AskResetCodeProfile()
{
    return ShowMessageBox(QStringLiteral("Reset Code Profile"), QStringLiteral("Reset Execution Counters and Profiling Data?"),
                          -2, QString(), SB::Yes | SB::No);
}

int ShowInstrCacheNotInitializedBox()
{
    return ShowMessageBox(
        QStringLiteral("Instruction Cache not Initialized"),
        QStringLiteral("The Vexlo firmware reports that its instruction cache is not initialized.\n"
                       "This is probably due to the fact that no program file was specified.\n\n"
                       "An uninitialized cache will lead to inaccuarate instruction trace data.\n\n"
                       "Please use command \"Debug.ReadIntoTraceCache\" to intialize the cache manually."),
        -2, QString(), SB::Ok);
}

int ShowSettingLockedBox(const QString &settingName)
{
    return ShowMessageBox(settingName, QStringLiteral("This setting cannot be edited while debugging"), 0, QString(), SB::Ok);
}

int AskReloadProgramFile()
{
    return ShowMessageBox(QStringLiteral("Reload Program File"),
                          QStringLiteral("The program file has been modified by another application.<br>Do you want to reload it?"),
                          -2, QString(), SB::Yes | SB::No);
}

int AskStopDebugging()
{
    return ShowMessageBox(QStringLiteral("Stop Debugging"), QStringLiteral("Close this Session?"), 0,
                          QStringLiteral("control-power-red.png"), SB::Yes | SB::No);
}

int ShowSourceFileChangedBox()
{
    return ShowMessageBox(ProductTitle(),
                          QStringLiteral("This source file has changed. It no longer matches the version of\n"
                                         " the file used to build the application beeing debugged."),
                          0, QString(), SB::Ok);
}

int AskDownloadAfterOpen()
{
    return ShowMessageBox(ProductTitle(), QStringLiteral("Program file opened. Download to target?"), 0, QString(),
                          SB::Yes | SB::No);
}

int AskOpenProgramForOtherCore(const QString &filePath, const QString &programCore, const QString &deviceName,
                               const QString &deviceCore)
{
    return ShowMessageBox(ProductTitle(),
                          QStringLiteral("The program file %1 is built for %2, but the device %3 has %4 %5 core.\n"
                                         "Its code would be read and run as %5 code. Open it anyway?")
                              .arg(filePath, programCore, deviceName,
                                   deviceCore.startsWith(QLatin1Char('A')) ? QStringLiteral("an") : QStringLiteral("a"),
                                   deviceCore),
                          0, QString(), SB::Yes | SB::No);
}

int AskStartWithModifiedSources()
{
    return AskWithDoNotShowAgain(ProductTitle(),
                                 QStringLiteral("Source files have been modified and might not match the files used to "
                                                "build the application.\nStart debugging?"),
                                 QString(), SB::Yes | SB::No | SB::RestoreDefaults);
}

int AskEditDocument()
{
    return AskWithDoNotShowAgain(
        ProductTitle(),
        QStringLiteral("You are about to edit this document. Note that edited documents might not match\n"
                       "the debug information until the application is recompiled and programmed.\nCondinue editing?"),
        QStringLiteral("document--pencil.png"), SB::Yes | SB::No | SB::RestoreDefaults);
}

int AskAbortOnConnectionLost()
{
    return ShowMessageBox(QStringLiteral("Target Connection Lost"),
                          QStringLiteral("Failed to read target status. Abort Debug Session?"), 0,
                          QStringLiteral("control-power-red.png"), SB::Yes | SB::No);
}

int AskSaveProjectChanges()
{
    return ShowMessageBox(QStringLiteral("Save Project Changes?"), QStringLiteral("The current project was modified. Save changes?"),
                          0, QStringLiteral("document--pencil.png"), SB::Yes | SB::No | SB::Cancel);
}

int AskSaveDocument(const QString &fileName)
{
    QString text = QStringLiteral("<filename> is modified. Save changes?");
    text.replace(QLatin1String("<filename>"), fileName);
    return ShowMessageBox(QStringLiteral("Save Document Changes?"), text, 0, QStringLiteral("document--pencil.png"),
                          SB::Yes | SB::No | SB::Cancel);
}

int AskSaveDocumentChanges(const QStringList &documentNames)
{
    const QString text = QStringLiteral("The following documents are modified:") + QStringLiteral("\n\n")
        + documentNames.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + QStringLiteral("Save all changes before closing?");
    return ShowMessageBox(QStringLiteral("Save Document Changes?"), text, 0, QString(), SB::Yes | SB::No | SB::Cancel);
}

int AskSaveTraceSettings()
{
    return ShowMessageBox(QStringLiteral("Trace Settings Modified"),
                          QStringLiteral("Do you want to save the configuration to the project?"), -2,
                          QStringLiteral("document--pencil.png"), SB::Yes | SB::No);
}

int AskAutoRefreshWithoutBgAccess()
{
    return ShowMessageBox(QStringLiteral("Background Memory Access Unavailable"),
                          QStringLiteral("Auto Refresh will periodically read memory.\n"
                                         "The target device does not support background memory access.\n"
                                         "Reading memory while the target is running affects the application performance.\n\n"
                                         "Proceed and activate Auto-Refresh?"),
                          0, QString(), SB::Yes | SB::No);
}

int ShowProjectSaveErrorBox(const QString &reason)
{
    QString text = QStringLiteral("Project settings could not be saved: <reason>");
    text.replace(QLatin1String("<reason>"), reason);
    return ShowMessageBox(QStringLiteral("Project Warning"), text, 0, QStringLiteral("document--exclamation.png"), SB::Ok);
}

int ShowUnknownBreakSymbolBox(const QString &symbolName)
{
    QString text = QStringLiteral("Symbol <name> is unknown. Program halts at first instruction.");
    text.replace(QLatin1String("<name>"), symbolName);
    return ShowMessageBox(QStringLiteral("Break at Symbol"), text, -2, QString(), SB::Ok);
}

int ShowCorePluginMissingBox()
{
    return ShowMessageBox(QStringLiteral("Project Warning"),
                          QStringLiteral("The core support plugin for the selected MCU could not be loaded.\n"
                                         "In order to specify the plugin's file location manually, add command\n"
                                         "'Project.SetCorePlugin(filepath)' to the project file.\n\n"
                                         "Debug controls are disabled."),
                          -2, QStringLiteral("exclamation.png"), SB::Ok);
}

QString GetClearConfirmationText(const QString &actionText, const QString &postfix)
{
    QString text = actionText;
    if (!postfix.isEmpty())
        text += QLatin1Char(' ') + postfix;
    text.replace(QLatin1String("All"), QLatin1String("all"), Qt::CaseSensitive);
    text.remove(QLatin1Char('&'));
    return text + QStringLiteral("? ");
}

QString FindClearAllPostfix(const QAction *action)
{
    if (!action)
        return QString();
    // The window the action belongs to names what it clears.
    CWindow *window = CWindow::GetContainingWindow(qobject_cast<QWidget *>(action->parent()));
    return window ? window->GetClearAllPostfix() : QString();
}

int AskClearConfirmation(QAction *action)
{
    if (!action)
        return ShowMessageBox(QStringLiteral("Clear"), QStringLiteral("Clear? "), -2, QStringLiteral("broom.png"), SB::Yes | SB::No);
    const QString text = GetClearConfirmationText(action->text(), FindClearAllPostfix(action));
    return ShowMessageBox(action->text(), text, -2, QStringLiteral("broom.png"), SB::Yes | SB::No);
}
