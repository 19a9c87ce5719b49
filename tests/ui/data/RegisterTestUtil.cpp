// Register window tests' helpers: the target write commands, console errors and description files written for a test.
#include "RegisterTestUtil.h"

#include "device/Device.h"
#include "script/GuiAction.h"
#include "ui/data/registers/RegisterWindow.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

namespace RegisterTest {

// Gives register window tests a working end for the writes the window asks for, and a view of the
// errors the console prints. CWriteCommands connects five command actions to Run, which records
// the call, then either fails it or queues the write on the device and reports the outcome through
// GuiAction. CConsoleErrors makes itself the console singleton's view and gathers error lines
// while the console drains, until Take hands them over. WriteFile puts a description file on disk
// for the project to list.
CWriteCommands::CWriteCommands(CDevice *device, CRegisterWindow *window)
    : m_device(device), m_window(window)
{
    for (int id : {ACTION_TARGET_SET_REG, ACTION_TARGET_WRITE_U8, ACTION_TARGET_WRITE_U16, ACTION_TARGET_WRITE_U32,
                   ACTION_TARGET_WRITE_U64}) {
        QAction *action = GuiAction::GetOrCreateAction(id, this);
        GuiAction::SetEnabled(id, true, true);
        connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    }
}

void CWriteCommands::Run(int actionId)
{
    const QStringList args = GuiAction::GetArgs(actionId);
    // Recorded before any check, so a refused command leaves a line too. The third blank-separated
    // part of the prototype is the command's name, such as Target.WriteU32.
    lines << GuiAction::GetRecord(actionId).Prototype.section(QLatin1Char(' '), 2, 2) + QLatin1Char(' ')
                 + args.join(QLatin1Char(' '));
    if (!failWith.isEmpty()) {
        GuiAction::SetError(actionId, failWith);
        return;
    }
    if (args.size() != 2) {
        GuiAction::SetError(actionId, QStringLiteral("wrong parameter count"));
        return;
    }
    bool ok = false;
    // Base 0 follows the prefix: "0x10" gives 16 and "10" gives 10.
    const U64 value = args[1].toULongLong(&ok, 0);
    if (!ok) {
        GuiAction::SetError(actionId, QStringLiteral("invalid parameter"), args[1]);
        return;
    }
    int rc = 0;
    if (actionId == ACTION_TARGET_SET_REG) {
        // A name the window does not know, or no window at all, gives a negative index, and the
        // write then goes out by coprocessor name.
        const int index = m_window ? m_window->GetVexloRegIdx(args[0]) : -1;
        if (m_device)
            rc = index >= 0 ? m_device->ScheduleWriteReg(U32(index), value)
                            : m_device->ScheduleWriteCPReg(args[0].toLatin1().constData(), value);
    } else {
        const U32 address = U32(args[0].toULongLong(&ok, 0));
        const U32 size = actionId == ACTION_TARGET_WRITE_U8 ? 1 : actionId == ACTION_TARGET_WRITE_U16 ? 2
                         : actionId == ACTION_TARGET_WRITE_U32 ? 4 : 8;
        U8 bytes[8];
        // Lowest byte first, as the target stores it: 0x1234 written as two bytes becomes 0x34,
        // 0x12.
        for (U32 i = 0; i < size; ++i)
            bytes[i] = U8(value >> (8 * i));
        if (m_device)
            rc = m_device->ScheduleWriteMem(address, size, bytes, 0, AW_DEFAULT, 0);
    }
    // Without a device rc is still 0, so a command that was only recorded reports success.
    if (rc < 0)
        GuiAction::SetError(actionId, QStringLiteral("could not queue the write"));
    else
        GuiAction::SetResult(actionId, 0);
}

CConsoleErrors::CConsoleErrors()
{
    // Drained before this becomes the view, so lines printed earlier do not count as errors of the
    // test.
    CConsoleModel::_GetSingleton()->Drain();
    CConsoleModel::_GetSingleton()->SetView(this);
    m_errors.clear();
}

CConsoleErrors::~CConsoleErrors()
{
    CConsoleModel::_GetSingleton()->SetView(nullptr);
}

QStringList CConsoleErrors::Take()
{
    // Drained until nothing is left, so lines still queued when Take is called are included.
    while (CConsoleModel::_GetSingleton()->Drain() > 0) {
    }
    QStringList errors;
    // The swap empties m_errors, so the next Take returns just the lines printed since this one.
    errors.swap(m_errors);
    return errors;
}

void CConsoleErrors::ShowMessage(const CONSOLE_MESSAGE &message)
{
    if (message.ColorIndex == CONSOLE_COLOR_ERROR)
        m_errors << message.Text;
}

QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

} // namespace RegisterTest
