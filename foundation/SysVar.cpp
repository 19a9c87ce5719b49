// The system variables: table, lookups, text conversion and persistence.
#include "SysVar.h"

#include "Frequency.h"
#include "SettingsStore.h"
#include "SysVar_p.h"
#include "Format.h"
#include "Parse.h"

#include <QVariant>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>

namespace {

#define YES_NO "no=0,yes=1"
// Ranges use the same "label=value" form as choices, so GetSelectionValues and GetRangeText read
// both alike. The names SysVarMin and SysVarMax are what IsSelection looks for when an entry has
// no type.
#define DELAY_RANGE "SysVarMin=-100000,SysVarMax=100000"
#define FREQ_RANGE "SysVarMin=0,SysVarMax=2000000000"

// Rows: index, description, type, default, choices or range, label.
#define SYSVAR_TABLE(X) \
    X(VAR_RESET_MODE, "Reset Mode", Selection, 0, "Reset & Halt=0,Reset & Break At Symbol=1,Reset & Run=2", "ResetMode") \
    X(VAR_CONNECT_MODE, "Connection Mode", Selection, 0, "Download & Reset Program=0,Attach to Running Program=1,Attach & Halt Program=2", "ConnectMode") \
    X(VAR_SEMIHOSTING_ENABLED, "Enable / Disable Semihosting IO", Selection, 0, YES_NO, "SemihostingEnabled") \
    X(VAR_MBX_ENABLED, "Enable / Disable MBX", Selection, 0, YES_NO, "MBXEnabled") \
    X(VAR_TIF_SPEED, "Target Interface Speed", Selection, 0, "Auto Speed=0,Adaptive Speed=0xFFFF,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,20 kHz=20000,50 kHz=50000,100 kHz=100000,200 kHz=200000,500 kHz=500000,1 MHz=1000000,2 MHz=2000000,3 MHz=3000000,4 MHz=4000000,5 MHz=5000000,8 MHz=8000000,10 MHz=10000000,12 MHz=12000000,15 MHz=15000000,20 MHz=20000000,25 MHz=25000000,50 MHz=50000000", "TIFSpeedHZ") \
    X(VAR_TIF_SCAN_CHAIN_POS, "JTAG Scan-Chain Position", Selection, 0, "0=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7", "ScanChainPosition") \
    X(VAR_TIF_SCAN_CHAIN_LEN, "JTAG Scan-Chain Length", UInt, 0, "SysVarMin=0,SysVarMax=1000000000", "ScanChainLength") \
    X(VAR_SWO_CPU_SPEED, "SWO CPU Frequency Parameter", Frequency, 0, FREQ_RANGE, "SWOCpuSpeed") \
    X(VAR_SWO_SPEED, "SWO Data Transmission Speed", Frequency, 0, FREQ_RANGE, "SWOSpeed") \
    X(VAR_ACCESS_WIDTH, "Memory Access Width", Selection, 0, "Auto Access=0,Byte=1,HalfWord=2,Word=4", "MemoryAccessWidth") \
    X(VAR_BREAKPOINT_TYPE, "Allowed Breakpoint Implementation Type", Selection, 0, "Any=0,Hardware=1,Software=2", "BreakpointType") \
    X(VAR_VERIFY_DOWNLOAD, "Verify Download of Program Images", Selection, 1, YES_NO, "VerifyDownload") \
    X(VAR_BREAK_AT_THIS_SYMBOL, "Break at this Symbol on Debug Session Start", String, 0, "SysVarMin=0,SysVarMax=0xFFFFFFFF", "BreakAtThisSymbol") \
    X(VAR_HSS_SPEED, "High Speed Sampling Speed", Selection, 1000, "1 Hz=1,2 Hz=2,5 Hz=5,10 Hz=10,20 Hz=20,50 Hz=50,100 Hz=100,200 Hz=200,500 Hz=500,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,max=0", "HSSSpeed") \
    X(VAR_TRACE_SOURCE, "Trace Source", Selection, 0, "None=0,Trace Pins=1,Trace Buffer=2,SWO=3", "TraceSource") \
    X(VAR_TRACE_PORT_WIDTH, "Trace Port Width", Selection, 4, "1 bit=1,2 bit=2,4 bit=4", "TracePortWidth") \
    X(VAR_TRACE_PORT_DELAY_0, "Trace Port Data Line 0 Delay [ps]", Int, 2000, DELAY_RANGE, "TracePortDelay0") \
    X(VAR_TRACE_PORT_DELAY_1, "Trace Port Data Line 1 Delay [ps]", Int, 2000, DELAY_RANGE, "TracePortDelay1") \
    X(VAR_TRACE_PORT_DELAY_2, "Trace Port Data Line 2 Delay [ps]", Int, 2000, DELAY_RANGE, "TracePortDelay2") \
    X(VAR_TRACE_PORT_DELAY_3, "Trace Port Data Line 3 Delay [ps]", Int, 2000, DELAY_RANGE, "TracePortDelay3") \
    X(VAR_TRACE_INIT_ON_ATTACH, "Explicitly initialize trace cache on program attach", Selection, 1, YES_NO, "TraceInitOnAttach") \
    X(PREF_SHOW_EXPANSION_BAR, "Show Line Expansion Indicators", Selection, 1, YES_NO, "Show Line Expansion Bar") \
    X(PREF_SHOW_SIDEBAR_SRC, "Show Sidebar in Source Viewer", Selection, 1, YES_NO, "Show Sidebar") \
    X(PREF_SHOW_SIDEBAR_ASM, "Show Sidebar in Disassembly Window", Selection, 1, YES_NO, "Show Sidebar") \
    X(PREF_SHOW_SRC_CODE_PROFILE, "Show Code Profile in Source Viewer", Selection, 0, YES_NO, "Show Code Profile") \
    X(PREF_SHOW_ASM_CODE_PROFILE, "Show Code Profile in Disassembly Window", Selection, 0, YES_NO, "Show Code Profile") \
    X(PREF_SHOW_SYMBOL_ICONS, "Show Symbol Icons", Selection, 0, YES_NO, "Show symbol icons") \
    X(PREF_INDENT_INLINE_ASSEMBLY, "Indent inline assembly code", Selection, 1, YES_NO, "Indent inline assembly code") \
    X(PREF_LINE_NUMBER_FREQ, "Line number frequency", Selection, 2, "Off=0,Current Line=1,All Lines=2,Every 5 Lines=3,Every 10 Lines=4", "Line number frequency") \
    X(PREF_LOCK_HEADER_BAR, "Lock Header Bar", Selection, 1, YES_NO, "Lock Header Bar") \
    X(PREF_SHOW_ASM_SOURCE, "Show Source Code in Disassembly", Selection, 1, YES_NO, "Show Source") \
    X(PREF_SHOW_ASM_LABELS, "Show Labels in Disassembly", Selection, 1, YES_NO, "Show Labels") \
    X(PREF_TAB_SPACING, "Source Viewer Tab Spacing", Selection, 2, "0=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8", "Tab Spacing") \
    X(PREF_START_WITH_MOST_RECENT_PROJ, "Open the most recent poject on startup", Selection, 0, YES_NO, "Open the most recent project on startup") \
    X(PREF_PREPEND_FUNC_CLASS_NAMES, "Prepend class names to function names", Selection, 1, YES_NO, "Prepend class names to function names") \
    X(PREF_SHOW_PROGBAR_WHILE_RUNNING, "Show progress bar while running", Selection, 0, YES_NO, "Show progress bar while running") \
    X(PREF_SHOW_CHAR_TEXT, "Show Text Value for (u)char", Selection, 1, YES_NO, "(unsigned) char") \
    X(PREF_SHOW_SHORT_TEXT, "Show Text Value for (u)short", Selection, 0, YES_NO, "(unsigned) short") \
    X(PREF_SHOW_INT_TEXT, "Show Text Value for (u)int", Selection, 0, YES_NO, "(unsigned) int") \
    X(PREF_SHOW_CHAR_PTR_TEXT, "Show Text Value for (u)char*", Selection, 1, YES_NO, "(unsigned) char*") \
    X(PREF_SHOW_SHORT_PTR_TEXT, "Show Text Value for (u)short*", Selection, 0, YES_NO, "(unsigned) short*") \
    X(PREF_SHOW_INT_PTR_TEXT, "Show Text Value for (u)int*", Selection, 0, YES_NO, "(unsigned) int*") \
    X(PREF_DIALOG_SHOW_DNSA, "Show dialog option \"Do not show again\"", Selection, 1, YES_NO, "Show dialog option \"Do not show again\"") \
    X(PREF_SHOW_HEX_BLOCKS, "Divide big hexadecimal numbers into blocks", Selection, 1, YES_NO, "Divide big hexadecimal numbers into blocks") \
    X(PREF_SHOW_TOOLTIPS, "Show symbol tooltips", Selection, 1, YES_NO, "Show symbol tooltips") \
    X(PREF_FILTER_BARS_DISABLED, "Globally hide filter bars", Selection, 0, YES_NO, "Globally Hide Filter Bars") \
    X(PREF_MAX_SYMBOL_MEMBERS, "Symbol Member Count Display Limit", UInt, 512, "SysVarMin=0,SysVarMax=100000", "Symbol Member Count Display Limit") \
    X(PREF_SHOW_ENCODINGS_ASM, "Show Instruction Encodings in Disassembly Window", Selection, 1, YES_NO, "Show Instruction Encodings") \
    X(PREF_SHOW_ENCODINGS_ITRACE, "Show Instruction Encodings in Instruction Trace Window", Selection, 0, YES_NO, "Show Instruction Encodings") \
    X(PREF_RESTRICT_SRC_EDIT, "Document Editing Restriction", Selection, 0, "no restriction=0,not while debugging=1,never allow editing=2", "Document Editing Restriction") \
    X(PREF_TERMINAL_EOL_FORMAT, "Terminal window newline input termination format", Selection, 1, "Windows format (CR+LF)=0,Unix format (LF)=1,Mac format (CR)=2,None=3", "Newline Input Termination Format") \
    X(PREF_TERMINAL_ECHO_INPUT, "Terminal Window Echo Input", Selection, 0, YES_NO, "Echo Input") \
    X(PREF_TERMINAL_ZERO_TERM_INPUT, "Terminal Zero Terminate Input", Selection, 0, YES_NO, "Zero-Terminate Input") \
    X(PREF_TERMINAL_NO_CONTROL_CHARS, "Suppress control characters in terminal window", Selection, 1, YES_NO, "Suppress Control Characters") \
    X(PREF_TERMINAL_CLEAR_ON_RESET, "Clear window when program is reset", Selection, 0, YES_NO, "Clear On Reset") \
    X(PREF_SHOW_TIMESTAMPS_CONSOLE, "Show Timestamps in Console Window", Selection, 0, YES_NO, "Show Timestamps") \
    X(PREF_RESET_DIALOG_DNSA, "Reset all dialog options \"Do not show again\"", Selection, 0, YES_NO, "Reset all dialog options \"Do not show again\"")

// Each of these macros picks one column of SYSVAR_TABLE. Indexes, defaults and entries all come
// from the same rows, so a new variable is added in one place, plus its index constant.
#define ROW_INDEX(id, desc, type, def, choices, label) id,
#define ROW_DEFAULT(id, desc, type, def, choices, label) def,

constexpr int kRowIndex[] = {SYSVAR_TABLE(ROW_INDEX)};
static_assert(std::size(kRowIndex) == SYSVAR_COUNT, "one row per index");
// The arrays below are indexed directly by the VAR_ and PREF_ constants. Two swapped rows would
// give each variable the other's default, name and type, so a row out of place stops the build
// here.
constexpr bool RowsInIndexOrder()
{
    for (int i = 0; i < SYSVAR_COUNT; ++i)
        if (kRowIndex[i] != i)
            return false;
    return true;
}
static_assert(RowsInIndexOrder(), "rows in index order");

// Constant-initialised, so the cells hold their defaults even for readers
// that run before Init.
constexpr std::array<I32, SYSVAR_COUNT> kDefaults = {SYSVAR_TABLE(ROW_DEFAULT)};
// g_values holds the current values and g_saved the ones SavePreferences writes. They differ after
// a change made with alsoSaved false, which is how a value can apply without being persisted.
std::array<I32, SYSVAR_COUNT> g_values = kDefaults;
std::array<I32, SYSVAR_COUNT> g_saved = kDefaults;
const char kDefaultSymbol[] = "main";
char g_symbol[SYSVAR_TEXT_SIZE] = "main";
char g_savedSymbol[SYSVAR_TEXT_SIZE] = "main";

// One bit per table row, set by _MarkChanged and cleared for the whole table by Init. It records
// that a set was attempted, not that the value differs from its default.
std::bitset<SYSVAR_COUNT> g_changed;
SysVar::ConstLookup g_constLookup = nullptr;
SysVar::ChangeHook g_changeHook = nullptr;

// A C-notation number that fits 32 bits, signed or unsigned, as its pattern.
I32 ParseInt32(const QString &text, bool *ok)
{
    // Both signed and unsigned spellings are accepted: 0xFFFFFFFF and -1 give the same cell value,
    // -1, while 0x100000000 is refused. A refused text returns 0, so callers must look at ok.
    const I64 v = Util::ParseInt(text, 0, ok);
    *ok = *ok && v >= INT32_MIN && v <= static_cast<I64>(UINT32_MAX);
    return *ok ? static_cast<I32>(static_cast<U32>(v)) : 0;
}

// The group path under which preferences are stored. Loading and saving must use the same one, or
// stored values would not be found again.
const QStringList kPrefGroups = {QStringLiteral("AppData"), QStringLiteral("Preferences"),
                                 QStringLiteral("Preferences")};

} // namespace

// ROW_ENTRY pastes the type column of a row onto TYPE_, VALUE_ and TEXTS_, so a new type name
// needs a macro in each of the three families. Numeric types get a value cell and no text buffers;
// String gets the reverse.
#define TYPE_Selection &SysVarTypeSelection
#define TYPE_UInt &SysVarTypeUInt
#define TYPE_Int &SysVarTypeInt
#define TYPE_Frequency &SysVarTypeFrequency
#define TYPE_String &SysVarTypeString
#define VALUE_Selection(id) &g_values[id]
#define VALUE_UInt(id) &g_values[id]
#define VALUE_Int(id) &g_values[id]
#define VALUE_Frequency(id) &g_values[id]
#define VALUE_String(id) nullptr
#define TEXTS_Selection nullptr, nullptr, nullptr
#define TEXTS_UInt nullptr, nullptr, nullptr
#define TEXTS_Int nullptr, nullptr, nullptr
#define TEXTS_Frequency nullptr, nullptr, nullptr
// These are fixed buffers, not per-row ones. The table has a single String row, and a second one
// would share its text with the first.
#define TEXTS_String g_symbol, kDefaultSymbol, g_savedSymbol
#define ROW_ENTRY(id, desc, type, def, choices, label) \
    {#id, desc, TYPE_##type, VALUE_##type(id), &kDefaults[id], &g_saved[id], label, choices, TEXTS_##type},

// Value points into g_values at first; Init may redirect three of the entries to cells owned by
// the device. Code should therefore read a current value through the entry and not from g_values.
SYSVAR SysVars[SYSVAR_COUNT] = {SYSVAR_TABLE(ROW_ENTRY)};

namespace SysVar {

// An entry that is not an element of SysVars has no index and is passed over without effect.
void _MarkChanged(const SYSVAR *entry)
{
    const int index = GetIndex(entry);
    if (index >= 0)
        g_changed.set(static_cast<size_t>(index));
}

// Writes the cells only; marking and notifying are left to the caller. entry->Value must not be
// null, which rules out string variables.
void _Store(SYSVAR *entry, I32 value, bool alsoSaved)
{
    *entry->Value = value;
    if (alsoSaved && entry->Saved)
        *entry->Saved = value;
    // The hex formatter may run in any thread, so it keeps its own copy.
    if (entry == &SysVars[PREF_SHOW_HEX_BLOCKS])
        Util::SetShowHexBlocks(value != 0);
}

namespace {
// Runs after the new value is in place, so a hook that reads the variable sees the new state. The
// hook receives the index, not the entry.
void Notify(const SYSVAR *entry)
{
    if (g_changeHook)
        g_changeHook(GetIndex(entry));
}
} // namespace

// Binds the three target-interface variables to the caller's cells, or to the local ones for a
// null pointer, which also undoes an earlier binding. The pointers are kept, so the cells must
// outlive their use through SysVars.
void Init(I32 *tifSpeed, I32 *scanChainPos, I32 *scanChainLen)
{
    SysVars[VAR_TIF_SPEED].Value = tifSpeed ? tifSpeed : &g_values[VAR_TIF_SPEED];
    SysVars[VAR_TIF_SCAN_CHAIN_POS].Value = scanChainPos ? scanChainPos : &g_values[VAR_TIF_SCAN_CHAIN_POS];
    SysVars[VAR_TIF_SCAN_CHAIN_LEN].Value = scanChainLen ? scanChainLen : &g_values[VAR_TIF_SCAN_CHAIN_LEN];
    g_values = kDefaults;
    g_saved = kDefaults;
    std::strcpy(g_symbol, kDefaultSymbol);
    std::strcpy(g_savedSymbol, kDefaultSymbol);
    // The device-bound current values keep the device's own initial values.
    g_changed.reset();
    // The assignments above bypass _Store, so the formatter's own copy has to be brought in line
    // by hand.
    Util::SetShowHexBlocks(g_values[PREF_SHOW_HEX_BLOCKS] != 0);
}

void LoadPreferences()
{
    // Rows before SYSVAR_FIRST_PREF are not loaded or saved here. The settings key is the entry's
    // name and not its index, so moving a row does not mix up stored values.
    for (int i = SYSVAR_FIRST_PREF; i < SYSVAR_COUNT; ++i) {
        SYSVAR *entry = &SysVars[i];
        bool ok = false;
        I32 value = CSettingsStore::GetValue(kPrefGroups, QString::fromLatin1(entry->Name), *entry->Default).toInt(&ok);
        if (!ok)  // a damaged settings file must not turn a preference into 0
            value = *entry->Default;
        // Going through SetValue also marks each preference as changed and calls the change hook
        // for it, even when the stored value equals the default.
        SetValue(entry, value, true);
    }
}

void SavePreferences()
{
    // The saved cell is written, not the current one, so a value set with alsoSaved false does not
    // reach the settings.
    for (int i = SYSVAR_FIRST_PREF; i < SYSVAR_COUNT; ++i)
        CSettingsStore::SetValue(kPrefGroups, QString::fromLatin1(SysVars[i].Name), *SysVars[i].Saved);
}

void SetConstLookup(ConstLookup lookup)
{
    g_constLookup = lookup;
}

void SetChangeHook(ChangeHook hook)
{
    g_changeHook = hook;
}

// Accepts an index in C notation or a name in any letter case. The number goes first; one outside
// the table falls through to the name search and normally ends in null.
SYSVAR *Find(const QString &text)
{
    bool ok = false;
    const I64 index = Util::ParseInt(text, 0, &ok);
    if (ok && index >= 0 && index < SYSVAR_COUNT)
        return &SysVars[index];
    for (SYSVAR &entry : SysVars)
        if (text.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

SYSVAR *Get(int index)
{
    return index >= 0 && index < SYSVAR_COUNT ? &SysVars[index] : nullptr;
}

int GetIndex(const SYSVAR *entry)
{
    // Compares addresses one by one, because subtracting pointers is undefined for an entry
    // outside the array. A copy of an entry is therefore not recognised and gives -1, as does
    // null.
    for (int i = 0; entry && i < SYSVAR_COUNT; ++i)
        if (entry == &SysVars[i])
            return i;
    return -1;
}

bool IsString(const SYSVAR *entry)
{
    return entry && entry->Type && qstricmp(entry->Type->GetTypeName(), "string") == 0;
}

// The type name decides when there is a type. Without one, the choices text does: it counts as a
// selection unless it names a range limit.
bool IsSelection(const SYSVAR *entry)
{
    if (!entry)
        return false;
    if (entry->Type)
        return qstricmp(entry->Type->GetTypeName(), "string selection") == 0;
    return entry->Choices && !std::strstr(entry->Choices, "SysVarMin") && !std::strstr(entry->Choices, "SysVarMax");
}

bool IsBoolean(const SYSVAR *entry)
{
    // A range text also has two items, but GetSelectionLabels returns nothing for an entry that is
    // no selection, so ranges stop at the size test.
    const QStringList labels = GetSelectionLabels(entry);
    if (labels.size() != 2)
        return false;
    bool ok0 = false, ok1 = false;
    Util::ParseBool(labels[0], &ok0);
    Util::ParseBool(labels[1], &ok1);
    return ok0 && ok1;
}

bool IsChanged(const SYSVAR *entry)
{
    const int index = GetIndex(entry);
    return index >= 0 && g_changed.test(static_cast<size_t>(index));
}

int SetValue(SYSVAR *entry, I32 value, bool alsoSaved)
{
    // String variables have no value cell and are set through SetValueText.
    if (!entry || !entry->Value || IsString(entry))
        return SYSVAR_ERR_ARG;
    // Store, mark, notify: the hook can then rely on both the value and IsChanged. There is no
    // test for an unchanged value, so setting the same one again still notifies.
    _Store(entry, value, alsoSaved);
    _MarkChanged(entry);
    Notify(entry);
    return SYSVAR_OK;
}

int SetValueText(SYSVAR *entry, const char *text, bool alsoSaved)
{
    if (!entry || !entry->Type || !entry->Type->FromText || !text)
        return SYSVAR_ERR_ARG;
    // Marked before the text is applied, so a refused text marks it too.
    _MarkChanged(entry);
    // The type's FromText does both the conversion and the storing. Its error code is passed on,
    // and the hook runs only on success.
    const int rc = entry->Type->FromText(entry, alsoSaved, text);
    if (rc == SYSVAR_OK)
        Notify(entry);
    return rc;
}

int SetValueText(SYSVAR *entry, const QString &text, bool alsoSaved)
{
    if (text.isNull())
        return SYSVAR_ERR_ARG;
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid during the call. A null string is refused above, but an empty one is passed on for the
    // type to judge.
    return SetValueText(entry, text.toUtf8().constData(), alsoSaved);
}

QString GetValueText(const SYSVAR *entry, I32 value)
{
    if (!entry || !entry->Type || !entry->Type->ToText || (!entry->Value && !entry->Text))
        return QString();
    // Here -1 means "the current value", so the text of a literal -1 can be had only when that is
    // the current value. String variables have no cell and keep the argument as given.
    if (value == -1 && entry->Value)
        value = *entry->Value;
    char buffer[SYSVAR_TEXT_SIZE] = {};
    // When the type cannot express the number, it is shown as a frequency text instead.
    if (entry->Type->ToText(entry, value, buffer, sizeof buffer) != SYSVAR_OK)
        return QString::fromLatin1(GetFrequencyText(value, true));
    return QString::fromUtf8(buffer);
}

int TextToValue(const SYSVAR *entry, const QString &text, bool *ok)
{
    if (!entry || text.isNull())
        return -1;
    bool good = false;
    // Anything but a selection is read as a plain number first and then as a frequency text.
    // Failure returns 0 on this path but -1 for selections, so ok is the result to test.
    if (!IsSelection(entry)) {
        const I32 number = ParseInt32(text, &good);
        if (!good) {
            const int hz = ParseFrequencyText(text);
            good = hz >= 0;
            if (ok)
                *ok = good;
            return good ? hz : 0;
        }
        if (ok)
            *ok = true;
        return number;
    }
    QList<SYSVAR_CHOICE> items;
    (void)SysVarParseChoices(entry->Choices, &items);  // an unreadable text leaves no items
    auto isChoice = [&items](I32 v) {
        return std::any_of(items.begin(), items.end(), [v](const SYSVAR_CHOICE &c) { return c.Value == v; });
    };
    if (ok)
        *ok = true;
    // The order is label, named constant, choice value, then position in the list. For
    // VAR_ACCESS_WIDTH, "2" is the value of HalfWord, while "3" is no choice's value and so means
    // position 3, Word, giving 4. For VAR_HSS_SPEED, "0" gives "max", whose value is 0, and not
    // the first item.
    for (const SYSVAR_CHOICE &item : items)
        if (item.Label.compare(text, Qt::CaseInsensitive) == 0)
            return item.Value;
    I32 constant = 0;
    // A constant counts only if its value is one of this variable's choices; otherwise the text
    // goes on to be tried as a number.
    if (g_constLookup && g_constLookup(text, &constant) && isChoice(constant))
        return constant;
    const I32 number = ParseInt32(text, &good);
    if (good && isChoice(number))
        return number;
    if (good && number >= 0 && number < items.size())
        return items[number].Value;
    if (ok)
        *ok = false;
    return -1;
}

QStringList GetSelectionLabels(const SYSVAR *entry)
{
    QStringList labels;
    if (!IsSelection(entry) || !entry->Choices)
        return labels;
    // The text is split at every comma and each label ends at the first "=", so a label can
    // contain neither. "Auto Speed=0" gives "Auto Speed".
    const QStringList parts = QString::fromUtf8(entry->Choices).split(QLatin1Char(','));
    for (const QString &item : parts)
        labels.append(item.section(QLatin1Char('='), 0, 0));
    return labels;
}

// Works for ranges as well as selections. Values are 64-bit because a limit such as 0xFFFFFFFF
// does not fit I32.
QList<I64> GetSelectionValues(const SYSVAR *entry)
{
    QList<I64> values;
    if (!entry || !entry->Choices)
        return values;
    const QStringList parts = QString::fromUtf8(entry->Choices).split(QLatin1Char(','));
    for (const QString &item : parts) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        bool good = false;
        const I64 value = Util::ParseInt(eq < 0 ? item : item.mid(eq + 1), 0, &good);
        // An unreadable value becomes 0 instead of being dropped, so that position i here still
        // matches position i in GetSelectionLabels.
        values.append(good ? value : 0);
    }
    return values;
}

QString GetRangeText(const SYSVAR *entry)
{
    const QList<I64> values = GetSelectionValues(entry);
    // On an empty list minmax_element returns end iterators, which must not be dereferenced.
    if (values.isEmpty())
        return QString();
    // The smallest and largest are searched for, since choices need not be sorted: VAR_HSS_SPEED
    // lists its 0 last and still gives "0 - 10000".
    const auto [min, max] = std::minmax_element(values.begin(), values.end());
    return QString::number(*min) + QStringLiteral(" - ") + QString::number(*max);
}

} // namespace SysVar
