// Register window tests' helpers: the target write commands, console errors and description files written for a test.
#pragma once

#include "script/ConsoleModel.h"

#include <QObject>
#include <QString>
#include <QStringList>

class CDevice;
class CRegisterWindow;
class QTemporaryDir;

namespace RegisterTest {

// Handlers of the commands the register window writes through
// (Target.SetReg, Target.WriteU8 to Target.WriteU64), as the command
// handlers give them: the register by name (the window's names and
// aliases) or by its coprocessor name, memory by address, each write queued
// on the device; without a device they only record. Every command run adds
// a line "<command> <arg> <arg>". With failWith set, every command fails
// with that error text. Thread: GUI. Owner: the test.
class CWriteCommands : public QObject {
public:
    CWriteCommands(CDevice *device, CRegisterWindow *window);
    QStringList lines;
    QString failWith;

private:
    void Run(int actionId);

    CDevice *m_device;
    CRegisterWindow *m_window;
};

// The console's error lines printed from now on. Thread: GUI. Owner: the test.
class CConsoleErrors : public IConsoleView {
public:
    CConsoleErrors();
    ~CConsoleErrors() override;
    // The lines drained so far (error colour only).
    QStringList Take();

    void ShowMessage(const CONSOLE_MESSAGE &message) override;
    void DrainDone() override {}
    void Cleared() override {}

private:
    QStringList m_errors;
};

// Writes a file into the directory; its path.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text);

} // namespace RegisterTest
