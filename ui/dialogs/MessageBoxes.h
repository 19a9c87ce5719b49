// The fixed questions, warnings and notices of the program, and the "Clear?" confirmation.
#pragma once

#include <QDialogButtonBox>
#include <QString>
#include <QStringList>

class CMessageBox;
class QAction;

// Answers of every box: 1 yes / OK / accepted (also a box suppressed with
// the answer Yes), 0 no (also one suppressed with the answer No), 2 cancel,
// Escape or any other button. Callers go ahead on 1. Thread: GUI; every box
// is modal to the whole application.
enum MESSAGE_ANSWER : int { ANSWER_NO = 0, ANSWER_YES = 1, ANSWER_CANCEL = 2 };

// No user is there to answer now: a project function runs (the project the
// command line named, an event function or a script call, waiting for its
// call to end), or the program closes on a request made while one ran. A box
// then shows nothing: its text goes to the log and it takes its unattended
// answer, for a question the one that lets the run go on as its script
// asked. Thread: GUI.
bool NoUserToAsk();
// Set by the main window once it closes on a request made while a project
// function ran: the questions of the close have nobody to answer them either.
void SetClosingUnattended(bool closing);
// What a question nobody could answer asked, and the answer taken (empty for
// a notice), as one warning in the log and the console: a user who comes back
// reads it there.
void LogUnattendedQuestion(const QString &title, const QString &text, const QString &taken);

// A box over the main window, filled in this order: title, text, icon,
// buttons, period (hours; 0 no check box, -1 until exit, -2 always). The
// caller owns it.
CMessageBox *CreateMessageBox(const QString &title, const QString &text, int period, const QString &icon,
                              QDialogButtonBox::StandardButtons buttons);
// Creates, runs and deletes a box; its answer. unattended: the answer taken
// when nobody can answer (-1: Ok for a notice, Cancel where the box offers
// it, else No).
int ShowMessageBox(const QString &title, const QString &text, int period, const QString &icon,
                   QDialogButtonBox::StandardButtons buttons, int unattended = -1);
// Yes, No and a third button "Yes and do not show again" (passed as
// RestoreDefaults) instead of the check box; the third answer is
// remembered as Yes for good. 1 Yes or the third button, 0 No, 2 Escape.
int AskWithDoNotShowAgain(const QString &title, const QString &text, const QString &icon,
                          QDialogButtonBox::StandardButtons buttons, int unattended = -1);

int AskResetCodeProfile();
int ShowInstrCacheNotInitializedBox();
int ShowSettingLockedBox(const QString &settingName);
int AskReloadProgramFile();
int AskStopDebugging();
int ShowSourceFileChangedBox();
int AskDownloadAfterOpen();
// A program built for another processor than the selected device's core:
// "ARM" and "RISC-V" name the two, the file is named by its path.
int AskOpenProgramForOtherCore(const QString &filePath, const QString &programCore, const QString &deviceName,
                               const QString &deviceCore);
int AskStartWithModifiedSources();
int AskEditDocument();
int AskAbortOnConnectionLost();
int AskSaveProjectChanges();
int AskSaveDocument(const QString &fileName);
int AskSaveDocumentChanges(const QStringList &documentNames);
// A document to be saved whose file changed on disk since it was read:
// ANSWER_YES overwrite it, ANSWER_NO reload it (the edits go), ANSWER_CANCEL
// (also Enter and Escape) neither.
int AskOverwriteChangedDocument(const QString &fileName);
int AskSaveTraceSettings();
int AskAutoRefreshWithoutBgAccess();
int ShowProjectSaveErrorBox(const QString &reason);
// The name is the text of VAR_BREAK_AT_THIS_SYMBOL.
int ShowUnknownBreakSymbolBox(const QString &symbolName);
int ShowCorePluginMissingBox();
// The user guide exists at the path, but no program could be started to show it.
int ShowUserGuideNotShownBox(const QString &path);

// Asked before a window's contents, breakpoints or data breakpoints are
// cleared. The postfix comes from the first ancestor widget of the action
// that offers GetClearAllPostfix() (every debugger window does).
int AskClearConfirmation(QAction *action);
// "Clear all Breakpoints? " from "Clear &All" and "Breakpoints".
QString GetClearConfirmationText(const QString &actionText, const QString &postfix);
// The postfix the action's window gives; empty without such a window.
QString FindClearAllPostfix(const QAction *action);
