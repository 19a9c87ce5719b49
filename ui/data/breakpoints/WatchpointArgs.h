// The argument grammar of the data breakpoint commands: texts to a WP record and back.
#pragma once

#include "device/DeviceTypes.h"
#include "foundation/Types.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// A list of data breakpoint records, as queued signals carry it.
typedef QList<WP> QWatchpoints;
Q_DECLARE_METATYPE(WP)

// How the first argument of ParseWPArgs is read.
enum WP_ARGS_FORMS : int {
    // Address form for a number, symbol form otherwise. A bare hexadecimal
    // text that also names a symbol ("add", "DAC") is the symbol: only an
    // "0x" prefix makes such a text an address.
    WP_ARGS_ANY = 0,
    // Always the symbol form: the …OnSymbol commands and drops name symbols.
    WP_ARGS_SYMBOL = 1,
};

// Results of ParseWPArgs; -n names the n-th argument (from 1) as the first unreadable one.
enum WP_ARGS_RESULTS : int {
    WP_ARGS_ADDRESS = 0,
    WP_ARGS_SYMBOL_ADDR = 1,   // a symbol or expression with an address
    WP_ARGS_SRC_LOC = 2,       // a source location: the first code address of its line
};

// Address form: address, address mask, access type, access size, match
// value, value mask. Symbol form: symbol or expression or source location,
// access type, access size, match value, value mask. Trailing arguments may
// be left out (defaults: mask 0, write access, automatic size, value 0, value
// mask all ones). Only a complete parse writes the record (IsValid 1, State
// BP_STATE_UNKNOWN for the caller to decide); a failure leaves it as it was.
// Thread: GUI (symbols are resolved through the program database).
int ParseWPArgs(WP &wp, const QStringList &args, int form = WP_ARGS_ANY);

// The address form of the record's six identifying fields; ParseWPArgs reads
// it back (an unknown access type or size gives an empty text).
QStringList FormatWPArgs(const WP &wp);

// A symbol, expression or source location to a nonzero address: 1 for a
// symbol or expression with a memory address, 2 for the first code address of
// a source location, -1 (ok cleared) when neither gives one.
int ResolveWPLocation(const QString &text, U32 *addr, bool *ok);

// The name of the first symbol at the record's address (locals of the
// current scope function, named debug symbols, ELF symbols), scoped only
// where the plain name is ambiguous; empty when none.
QString GetWPSymbolName(const WP &wp);

// Registers the record and list types for queued connections under the names
// the signals use ("CWatchpoint", "QWatchpoints"). Idempotent.
void RegisterWatchpointMetaTypes();
