// The fixed questions, warnings and notices of the program, and the "Clear?" confirmation.
#include "MessageBoxes.h"

#include "MessageBox.h"

#include "ui/framework/WidgetStyle.h"
#include "ui/framework/Window.h"

#include "foundation/AppEnvironment.h"
#include "foundation/Log.h"
#include "script/VScript.h"

#include <QAction>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace {

using SB = QDialogButtonBox;

// Supplies the wording, buttons, icon and period of the program's fixed questions and notices, and
// the rules for answering them without a user. ShowMessageBox serves plain boxes and returns their
// result, while AskWithDoNotShowAgain serves those with a third button that means Yes for good.
// Both get their box from CreateMessageBox and delete it before they return. CMessageBox::Exec
// calls back into NoUserToAsk and LogUnattendedQuestion, so a running script or the closing flag
// turns each question into a logged default answer. With a period other than 0, rewording a text
// drops the answers remembered for it.
QString ProductTitle()
{
    return GetProductTitle(false, true);
}

// Holds for the whole program, not for one box: once set, boxes answer themselves until
// SetClosingUnattended(false) is called, even when no script runs.
bool g_closingUnattended = false;

} // namespace

bool NoUserToAsk()
{
    // Nothing typed or clicked runs a project function: the console and the
    // menus trigger their commands without the script.
    return VScript::IsExecuting() || g_closingUnattended;
}

void SetClosingUnattended(bool closing)
{
    g_closingUnattended = closing;
}

void LogUnattendedQuestion(const QString &title, const QString &text, const QString &taken)
{
    // A box is written for the eye: its lines and breaks make one log line.
    QString body = text;
    // Comes before simplified(), which turns line breaks and runs of blanks into one blank but
    // would leave the tag standing.
    body.replace(QLatin1String("<br>"), QLatin1String(" "));
    // The question of AskStopDebugging gives "Stop Debugging: Close this Session? (no user to
    // answer; taken as Yes)". With an empty taken, the part from the semicolon to the answer is
    // left out.
    const QString line = title.trimmed() + QStringLiteral(": ") + body.simplified()
                         + QStringLiteral(" (no user to answer")
                         + (taken.isEmpty() ? QString() : QStringLiteral("; taken as ") + taken) + QLatin1Char(')');
    (void)LogMsg(line.toUtf8().constData(), MSG_SRC_APP | MSG_OUT_ALL | MSG_WARNING);
}

// The box gets the main window as its parent, but the caller owns it and deletes it after use.
// Button texts can be changed only on the returned box, because SetButtons creates the buttons.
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
                   QDialogButtonBox::StandardButtons buttons, int unattended)
{
    // Deletes the box on return; otherwise it would stay with its parent, the main window, after
    // each question.
    std::unique_ptr<CMessageBox> box(CreateMessageBox(title, text, period, icon, buttons));
    box->SetUnattendedAnswer(unattended);
    box->Exec();
    // Returns the result, not the button, so Ok and Yes both come back as 1, also when the answer
    // was remembered.
    return box->GetResult();
}

int AskWithDoNotShowAgain(const QString &title, const QString &text, const QString &icon,
                          QDialogButtonBox::StandardButtons buttons, int unattended)
{
    // Period 0 hides the check box, whose part the third button takes over.
    std::unique_ptr<CMessageBox> box(CreateMessageBox(title, text, 0, icon, buttons));
    box->SetUnattendedAnswer(unattended);
    // RestoreDefaults only lends its place and its identity; the user sees the text set here. A
    // box without that button works too.
    if (QAbstractButton *always = box->buttonBox->button(SB::RestoreDefaults))
        always->setText(QStringLiteral("    Yes and do not show again    "));
    // SetButtons has turned centring off for three buttons.
    box->buttonBox->setCenterButtons(true);
    // Goes by the button, since the result would be 2 both for RestoreDefaults and for Cancel.
    const int clicked = box->Exec();
    if (clicked == SB::RestoreDefaults) {
        // SaveTimeout does nothing for period 0, so the permanent period is set first. Later calls
        // with the same text then get Yes from Exec without a box.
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
    // Also reached after Escape, when no button was clicked, although the box may offer no Cancel.
    return ANSWER_CANCEL;
}

// Both answers can be remembered: a ticked No makes later calls return 0 without asking.
int AskResetCodeProfile()
{
    return ShowMessageBox(QStringLiteral("Reset Code Profile"), QStringLiteral("Reset Execution Counters and Profiling Data?"),
                          -2, QString(), SB::Yes | SB::No);
}

// A ticked Ok is stored as 1, so later calls return 1 at once and show nothing.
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

// The setting's name appears only in the title. The remembered answer depends on the message
// alone, so with a period other than 0 one tick would silence the notice for all settings.
int ShowSettingLockedBox(const QString &settingName)
{
    return ShowMessageBox(settingName, QStringLiteral("This setting cannot be edited while debugging"), 0, QString(), SB::Ok);
}

// The break is a <br>, so the label lays the text out as rich text. A ticked No is kept as well
// and answers later changes of the file without a box.
int AskReloadProgramFile()
{
    // Unattended, the session goes on with the program it runs.
    return ShowMessageBox(QStringLiteral("Reload Program File"),
                          QStringLiteral("The program file has been modified by another application.<br>Do you want to reload it?"),
                          -2, QString(), SB::Yes | SB::No, ANSWER_NO);
}

int AskStopDebugging()
{
    // Unattended, the script asked for what ends the session (another project).
    return ShowMessageBox(QStringLiteral("Stop Debugging"), QStringLiteral("Close this Session?"), 0,
                          QStringLiteral("control-power-red.png"), SB::Yes | SB::No, ANSWER_YES);
}

int ShowSourceFileChangedBox()
{
    return ShowMessageBox(ProductTitle(),
                          QStringLiteral("This source file has changed. It no longer matches the version of\n"
                                         " the file used to build the application beeing debugged."),
                          0, QString(), SB::Ok);
}

// Only asks; nothing is downloaded here.
int AskDownloadAfterOpen()
{
    return ShowMessageBox(ProductTitle(), QStringLiteral("Program file opened. Download to target?"), 0, QString(),
                          SB::Yes | SB::No);
}

int AskOpenProgramForOtherCore(const QString &filePath, const QString &programCore, const QString &deviceName,
                               const QString &deviceCore)
{
    // Looks only at a leading capital A: "A7" gets "an", "M4" gets "a", and so does an empty name.
    const auto article = [](const QString &core) {
        return core.startsWith(QLatin1Char('A')) ? QStringLiteral("an") : QStringLiteral("a");
    };
    // All values go in with one call of arg, so a "%2" inside the file path is not replaced in
    // turn. With program core "M4", device "X" and device core "A7" it reads "is built for M4, but
    // the device X has an A7 core", and the advice names "a M4 core".
    return ShowMessageBox(ProductTitle(),
                          QStringLiteral("The program file %1 is built for %2, but the device %3 has %4 %5 core.\n"
                                         "Its code would be read and run as %5 code. Open it anyway?\n\n"
                                         "To debug it, choose a device with %6 %2 core: Tools > Vexlo Settings, "
                                         "Target Device (or Project.SetDevice in the project's OnProjectLoad).")
                              .arg(filePath, programCore, deviceName, article(deviceCore), deviceCore, article(programCore)),
                          0, QString(), SB::Yes | SB::No);
}

// With no user to answer, debugging starts. That Yes is not remembered; only a click on the third
// button is.
int AskStartWithModifiedSources()
{
    return AskWithDoNotShowAgain(ProductTitle(),
                                 QStringLiteral("Source files have been modified and might not match the files used to "
                                                "build the application.\nStart debugging?"),
                                 QString(), SB::Yes | SB::No | SB::RestoreDefaults, ANSWER_YES);
}

// Escape gives ANSWER_CANCEL and not ANSWER_NO, so a caller should test for ANSWER_YES before it
// allows the edit.
int AskEditDocument()
{
    return AskWithDoNotShowAgain(
        ProductTitle(),
        QStringLiteral("You are about to edit this document. Note that edited documents might not match\n"
                       "the debug information until the application is recompiled and programmed.\nCondinue editing?"),
        QStringLiteral("document--pencil.png"), SB::Yes | SB::No | SB::RestoreDefaults);
}

// With no user to answer, the session is given up rather than kept without a target.
int AskAbortOnConnectionLost()
{
    return ShowMessageBox(QStringLiteral("Target Connection Lost"),
                          QStringLiteral("Failed to read target status. Abort Debug Session?"), 0,
                          QStringLiteral("control-power-red.png"), SB::Yes | SB::No, ANSWER_YES);
}

// Cancel gives 2 and No gives 0, so a caller that treats the result as true or false would take
// Cancel for Yes.
int AskSaveProjectChanges()
{
    return ShowMessageBox(QStringLiteral("Save Project Changes?"), QStringLiteral("The current project was modified. Save changes?"),
                          0, QStringLiteral("document--pencil.png"), SB::Yes | SB::No | SB::Cancel);
}

int AskSaveDocument(const QString &fileName)
{
    QString text = QStringLiteral("<filename> is modified. Save changes?");
    // Put in by replace, so percent signs in a file name have no special meaning: "main.c" gives
    // "main.c is modified. Save changes?".
    text.replace(QLatin1String("<filename>"), fileName);
    return ShowMessageBox(QStringLiteral("Save Document Changes?"), text, 0, QStringLiteral("document--pencil.png"),
                          SB::Yes | SB::No | SB::Cancel);
}

int AskOverwriteChangedDocument(const QString &fileName)
{
    const QString text = QStringLiteral("%1 was changed on disk after it was opened here, and it is edited here too.\n\n"
                                        "Overwrite the file with the edits made here (the other changes are lost), "
                                        "reload it from disk (the edits made here are lost), or cancel the save?")
                             .arg(fileName);
    // Builds its own box because ShowMessageBox gives no access to the buttons, which need other
    // texts and another default here.
    std::unique_ptr<CMessageBox> box(CreateMessageBox(QStringLiteral("Document Changed on Disk"), text, 0,
                                                      QStringLiteral("document--exclamation.png"),
                                                      SB::Yes | SB::No | SB::Cancel));
    // Yes and No were requested just above, so both pointers are valid. A new text also replaces
    // the shortcut: the plain Y and N from SetButtons give way to the letters marked with "&".
    box->buttonBox->button(SB::Yes)->setText(QStringLiteral("&Overwrite"));
    box->buttonBox->button(SB::No)->setText(QStringLiteral("&Reload"));
    // Nothing is lost by a slip of the Enter key: the button that has the
    // focus takes Enter, so Cancel gets both.
    if (auto *cancel = qobject_cast<QPushButton *>(box->buttonBox->button(SB::Cancel))) {
        cancel->setDefault(true);
        cancel->setFocus();
    }
    // Yes stands for overwriting and No for reloading. Everything else, Escape included, cancels
    // the save and so changes neither version.
    const int clicked = box->Exec();
    if (clicked == SB::Yes)
        return ANSWER_YES;
    if (clicked == SB::No)
        return ANSWER_NO;
    return ANSWER_CANCEL;
}

int AskSaveDocumentChanges(const QStringList &documentNames)
{
    // One name a line, set off by blank lines: "a.c" and "b.c" stand on two lines between the
    // heading and the question.
    const QString text = QStringLiteral("The following documents are modified:") + QStringLiteral("\n\n")
        + documentNames.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + QStringLiteral("Save all changes before closing?");
    return ShowMessageBox(QStringLiteral("Save Document Changes?"), text, 0, QString(), SB::Yes | SB::No | SB::Cancel);
}

// The text is the same for all projects, so one ticked answer, Yes or No, holds for each of them.
int AskSaveTraceSettings()
{
    return ShowMessageBox(QStringLiteral("Trace Settings Modified"),
                          QStringLiteral("Do you want to save the configuration to the project?"), -2,
                          QStringLiteral("document--pencil.png"), SB::Yes | SB::No);
}

// Period 0 offers no check box, so the question comes up with each call.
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
    // The reason becomes part of the message as it stands, so it should be written for the user.
    text.replace(QLatin1String("<reason>"), reason);
    return ShowMessageBox(QStringLiteral("Project Warning"), text, 0, QStringLiteral("document--exclamation.png"), SB::Ok);
}

int ShowUnknownBreakSymbolBox(const QString &symbolName)
{
    QString text = QStringLiteral("Symbol <name> is unknown. Program halts at first instruction.");
    // The name is part of the text and thus of the key: a ticked notice for "main" stays silent
    // for "main" but still appears for "start".
    text.replace(QLatin1String("<name>"), symbolName);
    return ShowMessageBox(QStringLiteral("Break at Symbol"), text, -2, QString(), SB::Ok);
}

// The text names no project or device, so one ticked Ok silences the notice for all of them.
int ShowCorePluginMissingBox()
{
    return ShowMessageBox(QStringLiteral("Project Warning"),
                          QStringLiteral("The core support plugin for the selected MCU could not be loaded.\n"
                                         "In order to specify the plugin's file location manually, add command\n"
                                         "'Project.SetCorePlugin(filepath)' to the project file.\n\n"
                                         "Debug controls are disabled."),
                          -2, QStringLiteral("exclamation.png"), SB::Ok);
}

int ShowUserGuideNotShownBox(const QString &path)
{
    QString text = QStringLiteral("No viewer could be started to show the user guide.\n"
                                  "Open it in a web browser; it is at\n<path>");
    // The path stands on a line of its own, so that it can be read apart from the sentence.
    text.replace(QLatin1String("<path>"), path);
    return ShowMessageBox(QStringLiteral("User Manual"), text, 0, QStringLiteral("address-book-open.png"), SB::Ok);
}

// "Clear &All" with the postfix "Breakpoints" becomes "Clear all Breakpoints? ". Each "All" is
// lowered, also within a longer word or in the postfix. The blank at the end belongs to the text
// and so to the key of the remembered answer.
QString GetClearConfirmationText(const QString &actionText, const QString &postfix)
{
    QString text = actionText;
    if (!postfix.isEmpty())
        text += QLatin1Char(' ') + postfix;
    text.replace(QLatin1String("All"), QLatin1String("all"), Qt::CaseSensitive);
    text.remove(QLatin1Char('&'));
    return text + QStringLiteral("? ");
}

// Without an action or a containing window the postfix is empty, and the question then uses the
// action's text alone.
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
    // Without an action there is no text to build from, so a general question is asked; all such
    // calls share one remembered answer.
    if (!action)
        return ShowMessageBox(QStringLiteral("Clear"), QStringLiteral("Clear? "), -2, QStringLiteral("broom.png"), SB::Yes | SB::No);
    // The text names what is cleared, so a ticked answer for one window's list does not silence
    // the question for another with a different text.
    const QString text = GetClearConfirmationText(action->text(), FindClearAllPostfix(action));
    // The action's text serves as the title unchanged, because SetTitle takes out the "&".
    return ShowMessageBox(action->text(), text, -2, QStringLiteral("broom.png"), SB::Yes | SB::No);
}
