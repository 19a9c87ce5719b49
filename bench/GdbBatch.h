// Wall time of gdb-multiarch in batch mode over a program: the reference
// figure of the benchmarks that open a program.
#pragma once

#include <QString>

// Milliseconds from start to exit of `gdb -nx -batch -ex "file <program>"
// -ex <command>` with its output discarded; -1 when gdb is missing or failed.
double GdbBatchMs(const QString &gdb, const char *program, const QString &command);
