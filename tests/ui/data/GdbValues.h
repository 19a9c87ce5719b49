// gdb's printed values against the Local Data window's rows, leaf by leaf: the
// texts gdb prints for numbers, structures, arrays and char arrays read back,
// and the window's rows read as a user reads them.
#pragma once

#include "foundation/Types.h"

#include <QByteArray>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QString>

class CEngineTarget;
class CLocalsWindow;
class CMainWindow;

namespace GdbValues {

// A number as gdb or the Local Data window writes it (decimal, or hexadecimal
// with "0x"; grouping separators and what follows the number ignored), kept
// to the bits of the mask (a negative decimal is two's complement); false
// for anything else (<optimized out>, structures, texts).
bool NumberOf(QString text, U64 *value, U64 mask = 0xFFFFFFFFull);

// One value of a local as a path below it (".lo", "[2]", "" for the local
// itself) and its text.
using Leaf = QPair<QString, QString>;

// gdb's value text as its leaves: a structure's members and an array's
// elements one by one ("{lo = 1, hi = 7}" gives ".lo" and ".hi", "{3, 6}"
// gives "[0]" and "[1]", "<repeats N times>" as many elements), a value of
// no aggregate as itself.
QList<Leaf> GdbLeaves(const QString &text);

// A floating value as gdb prints it (%g with the digits that read back):
// a fraction, an exponent, an infinity or a NaN.
bool IsFloatText(const QString &text);

// gdb's text of a char array as the array's bytes: quoted runs with C
// escapes and runs of one character ("'\000' <repeats 14 times>") joined by
// ", "; false for any other text.
bool GdbCharArrayBytes(const QString &text, QByteArray *bytes);

// gdb's char array text as the window shows the array's text: up to the
// first zero byte, the C string the program reads there. gdb prints the
// bytes after the terminator too; the window shows them as the array's
// elements.
QString GdbTextToTerminator(const QString &text);

// The Local Data window's rows as a user reads them: scrolled to, expanded.
// Thread: the GUI thread.
class CLocalsRows {
public:
    explicit CLocalsRows(CLocalsWindow *window) : m_locals(window) {}

    // The window follows a halt once the call stack is unwound, on its
    // update timer: returns when no such timer is pending (false on time-out).
    bool WaitForUpdate();
    // The value text of a top-level row once it has been read; empty for a
    // value the window has no location for.
    QString ValueOf(const QString &name);
    QString ValueAt(const QModelIndex &row);
    // The leaves below a row of a structure or an array as the window shows
    // them once the row is expanded as a user expands it (paths as
    // GdbLeaves gives them); the row's own value for any other row.
    QList<Leaf> Leaves(const QModelIndex &row, const QString &path);

    // A row against gdb's text of the same value: a char array by its text
    // up to the terminator and every byte as an element, a structure or an
    // array member by member and element by element, a number as a number
    // (in the mask's bits), a floating value as the same text, and
    // <optimized out> as no value here either. Other texts are not compared.
    struct Verdict {
        bool compared = false;
        bool same = true;
        int leaves = 0;        // values compared, members and elements one by one
        int leavesAgree = 0;
        QString ours;          // the row as the table shows it
        QString why;           // what differs
    };
    Verdict Compare(const QModelIndex &row, const QString &gdbText, const QString &ourText,
                    U64 mask = 0xFFFFFFFFull);

private:
    CLocalsWindow *m_locals;
};

// The main window over the engine target as a user debugs with it: shown,
// started up, the Local Data and Call Stack windows in view and the
// program's data file open. Its Local Data window goes to *locals. Adds a
// test failure and returns null when a step fails. Owner: the caller.
CMainWindow *ShowMainWindow(CEngineTarget &t, CLocalsWindow **locals);

// Waits until the target halted at a settled PC and the call stack of that
// halt is unwound; false (and a test failure) after the time-out.
bool WaitForSettledHalt(CEngineTarget &t, U64 unwindsBefore, int timeoutMs);

} // namespace GdbValues
