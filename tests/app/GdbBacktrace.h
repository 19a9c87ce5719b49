// gdb's backtrace, locals and arguments at stops of a sample program, run on QEMU.
#pragma once

#include "foundation/Types.h"
#include "tests/support/SampleFirmware.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// The reference of the call stack tests: the firmware runs in QEMU under
// gdb to a line of a sample (or to a sequence of stops), and gdb's answers
// are read back. Thread: the test's.
namespace GdbBacktrace {

// One frame as gdb shows it.
struct GdbFrame {
    bool hasAddr = false;   // gdb prints the PC (the return address into it) for frames that are not inline callers
    U64 addr = 0;
    QString func;           // "<signal handler called>" for the frame of an exception entry
    int line = 0;
    U64 sp = 0;             // $sp in the frame
    QMap<QString, QString> vars;   // locals and arguments: the text after "name = "
    QStringList fromEntry;         // arguments gdb found through the caller's call site ("x=x@entry=")
    bool IsExceptionEntry() const { return func == QLatin1String("<signal handler called>"); }
};
using GdbStack = std::vector<GdbFrame>;

// The QEMU system emulator of the firmware's core.
QString QemuOf(const TestSupport::SampleFirmware &fw);
// Whether QEMU for the firmware's core and gdb-multiarch are installed.
bool Available(const TestSupport::SampleFirmware &fw);

// Runs to the line of samples/callstack/callstack.c and reads "bt" and each
// frame's locals and arguments, the whole stack (past main); empty when QEMU
// could not start. log receives gdb's whole output.
GdbStack Run(const TestSupport::SampleFirmware &fw, const QString &elf, int line, QString *log);

// One QEMU session through a sequence of stops: before each, its commands
// (breakpoints, continue), then the stack as at Run. The stacks in order;
// empty when QEMU could not start. With timerDriven, QEMU's clock counts
// instructions ("-icount"), not the host's time: a timer interrupt then
// lands where it lands on every run, however busy the machine is.
std::vector<GdbStack> RunStops(const TestSupport::SampleFirmware &fw, const QString &elf,
                               const QList<QStringList> &stops, QString *log, bool timerDriven = false);

// The lines gdb's line table of the ELF has at an address: those of its
// rows at the last row address at or below it (several lines may start at
// one address). Read without a target; empty for none.
QList<int> LinesAt(const QString &elf, U64 addr);

} // namespace GdbBacktrace
