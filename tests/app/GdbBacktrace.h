// gdb's backtrace, locals and arguments at a line of the call stack sample, run on QEMU.
#pragma once

#include "foundation/Types.h"
#include "tests/support/SampleFirmware.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// The reference of the call stack tests: the firmware runs in QEMU under
// gdb to a line of samples/callstack/callstack.c, and gdb's answers are
// read back. Thread: the test's.
namespace GdbBacktrace {

// One frame as gdb shows it.
struct GdbFrame {
    bool hasAddr = false;   // gdb prints the PC (the return address into it) for frames that are not inline callers
    U64 addr = 0;
    QString func;
    int line = 0;
    QMap<QString, QString> vars;   // locals and arguments: the text after "name = "
    QStringList fromEntry;         // arguments gdb found through the caller's call site ("x=x@entry=")
};

// The QEMU system emulator of the firmware's core.
QString QemuOf(const TestSupport::SampleFirmware &fw);

// Runs to the line and reads "bt" and each frame's locals and arguments;
// empty when QEMU could not start. log receives gdb's whole output.
std::vector<GdbFrame> Run(const TestSupport::SampleFirmware &fw, const QString &elf, int line, QString *log);

} // namespace GdbBacktrace
