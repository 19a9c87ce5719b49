// The system variables: typed session settings (VAR_*) and preferences
// (PREF_*), changed by index, name or text and persisted in the settings store.
#pragma once

#include "foundation/SysVarTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

// Indices of the table. Append new entries at the end: the indices are the
// ids that windows receive with a changed preference, and scripts use them.
enum SYSVAR_INDEX : int {
    VAR_RESET_MODE = 0,
    VAR_CONNECT_MODE,
    VAR_SEMIHOSTING_ENABLED,
    VAR_MBX_ENABLED,
    VAR_TIF_SPEED,
    VAR_TIF_SCAN_CHAIN_POS,
    VAR_TIF_SCAN_CHAIN_LEN,
    VAR_SWO_CPU_SPEED,
    VAR_SWO_SPEED,
    VAR_ACCESS_WIDTH,
    VAR_BREAKPOINT_TYPE,
    VAR_VERIFY_DOWNLOAD,
    VAR_BREAK_AT_THIS_SYMBOL,
    VAR_HSS_SPEED,
    VAR_TRACE_SOURCE,
    VAR_TRACE_PORT_WIDTH,
    VAR_TRACE_PORT_DELAY_0,
    VAR_TRACE_PORT_DELAY_1,
    VAR_TRACE_PORT_DELAY_2,
    VAR_TRACE_PORT_DELAY_3,
    VAR_TRACE_INIT_ON_ATTACH,
    PREF_SHOW_EXPANSION_BAR,  // 21: first preference
    PREF_SHOW_SIDEBAR_SRC,
    PREF_SHOW_SIDEBAR_ASM,
    PREF_SHOW_SRC_CODE_PROFILE,
    PREF_SHOW_ASM_CODE_PROFILE,
    PREF_SHOW_SYMBOL_ICONS,
    PREF_INDENT_INLINE_ASSEMBLY,
    PREF_LINE_NUMBER_FREQ,
    PREF_LOCK_HEADER_BAR,
    PREF_SHOW_ASM_SOURCE,
    PREF_SHOW_ASM_LABELS,
    PREF_TAB_SPACING,
    PREF_START_WITH_MOST_RECENT_PROJ,
    PREF_PREPEND_FUNC_CLASS_NAMES,
    PREF_SHOW_PROGBAR_WHILE_RUNNING,
    PREF_SHOW_CHAR_TEXT,
    PREF_SHOW_SHORT_TEXT,
    PREF_SHOW_INT_TEXT,
    PREF_SHOW_CHAR_PTR_TEXT,
    PREF_SHOW_SHORT_PTR_TEXT,
    PREF_SHOW_INT_PTR_TEXT,
    PREF_DIALOG_SHOW_DNSA,
    PREF_SHOW_HEX_BLOCKS,
    PREF_SHOW_TOOLTIPS,
    PREF_FILTER_BARS_DISABLED,
    PREF_MAX_SYMBOL_MEMBERS,
    PREF_SHOW_ENCODINGS_ASM,
    PREF_SHOW_ENCODINGS_ITRACE,
    PREF_RESTRICT_SRC_EDIT,
    PREF_TERMINAL_EOL_FORMAT,
    PREF_TERMINAL_ECHO_INPUT,
    PREF_TERMINAL_ZERO_TERM_INPUT,
    PREF_TERMINAL_NO_CONTROL_CHARS,
    PREF_TERMINAL_CLEAR_ON_RESET,
    PREF_SHOW_TIMESTAMPS_CONSOLE,
    PREF_RESET_DIALOG_DNSA,
    SYSVAR_COUNT,  // 57
    SYSVAR_FIRST_PREF = PREF_SHOW_EXPANSION_BAR,
};

// The table. Current values are read directly through the entries
// (`*SysVars[PREF_SHOW_TOOLTIPS].Value`); before Init they hold the defaults.
// Thread: GUI; the device thread reads only its own bound fields.
extern SYSVAR SysVars[SYSVAR_COUNT];

namespace SysVar {

// Looks a named constant of the script language up: its value, or false.
using ConstLookup = bool (*)(const QString &name, I32 *value);
// Called after a value was set through SetValue or SetValueText (not after
// direct writes of a cell), with the entry's index.
using ChangeHook = void (*)(int index);

// Binds the current values of VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_POS and
// VAR_TIF_SCAN_CHAIN_LEN to the device's configuration fields (null: the
// table's own cells), sets every other value and saved value to its default
// and clears the change marks. Called once at start-up.
void Init(I32 *tifSpeed = nullptr, I32 *scanChainPos = nullptr, I32 *scanChainLen = nullptr);
// Reads the preferences (entries 21..56) from the settings store.
void LoadPreferences();
// Writes the saved values of the preferences into the settings store.
void SavePreferences();

void SetConstLookup(ConstLookup lookup);
void SetChangeHook(ChangeHook hook);

// Entry by index (C notation, 0..56) or by name (any case); null if none.
SYSVAR *Find(const QString &text);
// Entry at an index; null outside 0..56.
SYSVAR *Get(int index);
// 0..56, or -1 for null or an entry outside the table.
int GetIndex(const SYSVAR *entry);

bool IsString(const SYSVAR *entry);
bool IsSelection(const SYSVAR *entry);
// A selection of exactly two labels that are both boolean words.
bool IsBoolean(const SYSVAR *entry);
bool IsChanged(const SYSVAR *entry);

// -1 for null or the text entry; else sets the value (and the saved value
// with the flag), marks the entry and notifies; 0.
int SetValue(SYSVAR *entry, I32 value, bool alsoSaved);
// Marks the entry, then applies the type's from-text operation: its result
// (0 when set); -1 for null, an entry without type or a null text.
int SetValueText(SYSVAR *entry, const char *text, bool alsoSaved);
int SetValueText(SYSVAR *entry, const QString &text, bool alsoSaved);

// The text of `value` (-1: the current value) by the entry's type; the
// frequency text when the type cannot convert it. Changes nothing.
QString GetValueText(const SYSVAR *entry, I32 value = -1);

// The value a text stands for: a number or frequency for numeric entries;
// for selections a label (any case), a script constant, a choice value or a
// position. -1 with *ok false when not recognised (null text: *ok untouched).
int TextToValue(const SYSVAR *entry, const QString &text, bool *ok);

// Labels of a selection's items; empty for other entries.
QStringList GetSelectionLabels(const SYSVAR *entry);
// The number of each item of the choices text (after "=", else the whole
// item), 0 when it is none; the minimum and maximum for a range.
QList<I64> GetSelectionValues(const SYSVAR *entry);
inline QList<I64> GetChoiceValues(const SYSVAR *entry) { return GetSelectionValues(entry); }
// Smallest and largest selection value in decimal, joined by " - ".
QString GetRangeText(const SYSVAR *entry);

} // namespace SysVar
