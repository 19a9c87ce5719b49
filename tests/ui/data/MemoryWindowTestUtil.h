// Memory window tests' session: the engine on a simulated target, a host window with one memory window, and reference tools.
#pragma once

#include "app/Engine.h"
#include "ui/data/memory/MemoryWindow.h"

#include "tests/support/SampleFirmware.h"
#include "tests/support/WindowTestHost.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace TestSupport {

// The demo firmware downloaded and halted at its entry, the program
// database over it, and a memory window docked in a shown host window about
// 90 characters wide. Thread: GUI. Owner: the test.
class CMemoryWindowSession {
public:
    ~CMemoryWindowSession();
    // Empty when ready, else why not.
    // noBackgroundAccess: the probe reports no background memory access.
    QString Start(const SampleFirmware &fw, const QSize &hostSize = QSize(900, 520), bool noBackgroundAccess = false);

    CDevice &Dev() { return m_engine->Device(); }
    CMemoryWindow *Window() const { return m_window; }
    CTestHostWindow *Host() const { return m_host.get(); }
    QString ElfPath() const { return m_elf; }
    QWidget *Viewport() const;
    QWidget *Editor() const;

    // Enters the text in the address box as the user does (Return).
    void Go(const QString &text);
    // Waits until no read of the view is outstanding and every visible byte
    // has been read (valid or failed). False on time-out.
    bool WaitShown(int timeoutMs = 10000);
    // The formatted visible lines.
    QStringList Lines() const;
    // The hexadecimal tokens of a line (its items), group blanks removed.
    QStringList Items(int line) const;
    // Target bytes read now, without the window and its caches; empty on failure.
    QByteArray ReadTarget(U32 addr, U32 n);
    // Runs the target to addr through a breakpoint and waits until the window read the view again.
    bool RunTo(U32 addr);
    // The point in the viewport at the middle of a cell.
    QPoint CellCenter(int line, int column) const;

private:
    std::unique_ptr<CEngine> m_engine;
    std::unique_ptr<CTestHostWindow> m_host;
    CMemoryWindow *m_window = nullptr;
    QString m_elf;
};

// The reference tools: objcopy -O binary of the whole program, nm -S of a
// symbol (address and size), xxd -g1 of a file's first lines. Empty or false
// when the tool is missing or fails.
QByteArray ObjcopyBinary(const QString &elf);
bool NmSymbol(const QString &elf, const QString &name, U32 *addr, U32 *size);
QStringList XxdBytes(const QString &file, int lines);

} // namespace TestSupport
