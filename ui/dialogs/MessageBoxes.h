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

// A box over the main window, filled in this order: title, text, icon,
// buttons, period (hours; 0 no check box, -1 until exit, -2 always). The
// caller owns it.
CMessageBox *CreateMessageBox(const QString &title, const QString &text, int period, const QString &icon,
                              QDialogButtonBox::StandardButtons buttons);
// Creates, runs and deletes a box; its answer.
int ShowMessageBox(const QString &title, const QString &text, int period, const QString &icon,
                   QDialogButtonBox::StandardButtons buttons);
// Yes, No and a third button "Yes and do not show again" (passed as
// RestoreDefaults) instead of the check box; the third answer is
// remembered as Yes for good. 1 Yes or the third button, 0 No, 2 Escape.
int AskWithDoNotShowAgain(const QString &title, const QString &text, const QString &icon,
                          QDialogButtonBox::StandardButtons buttons);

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
int AskSaveTraceSettings();
int AskAutoRefreshWithoutBgAccess();
int ShowProjectSaveErrorBox(const QString &reason);
// The name is the text of VAR_BREAK_AT_THIS_SYMBOL.
int ShowUnknownBreakSymbolBox(const QString &symbolName);
int ShowCorePluginMissingBox();

// Asked before a window's contents, breakpoints or data breakpoints are
// cleared. The postfix comes from the first ancestor widget of the action
// that offers GetClearAllPostfix() (every debugger window does).
int AskClearConfirmation(QAction *action);
// "Clear all Breakpoints? " from "Clear &All" and "Breakpoints".
QString GetClearConfirmationText(const QString &actionText, const QString &postfix);
// The postfix the action's window gives; empty without such a window.
QString FindClearAllPostfix(const QAction *action);
