// Wall time of a reference tool's whole process: gdb-multiarch in batch mode
// over a program, or any tool run once with its output discarded.
#pragma once

#include <QString>
#include <QStringList>

// Milliseconds from start to exit of the tool with the arguments, its output
// discarded; -1 when the tool is missing or failed.
double ProcessMs(const QString &tool, const QStringList &args);

// Milliseconds from start to exit of `gdb -nx -batch -ex "file <program>"
// -ex <command>` with its output discarded; -1 when gdb is missing or failed.
double GdbBatchMs(const QString &gdb, const char *program, const QString &command);
