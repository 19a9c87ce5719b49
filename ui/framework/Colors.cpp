// The colour table of the user interface and the palette colours.
#include "Colors.h"

#include "foundation/Parse.h"
#include "foundation/SettingsStore.h"

#include <QApplication>
#include <QPalette>

#include <array>
#include <iterator>

namespace {

// Keeps each colour in three tables indexed by id: constant defaults, current values and the
// user's preferences. Painting reads the current table, session changes write only to it, and
// saving reads only the preferences. A stored value may be a placeholder for a palette colour,
// which is resolved when it is read, not when it is stored. Rows are found by index but also
// report their own Id, so the row at index n must carry id n.
const COLOR_INFO kDefaults[COLOR_COUNT] = {
    {COLOR_HIGHLIGHT_DARK, 0xFF1A246A, "COLOR_HIGHLIGHT_DARK", "Selection Highlight Dark", "Dark selection highlight"},
    {COLOR_HIGHLIGHT_LIGHT, 0xFFDDDDDD, "COLOR_HIGHLIGHT_LIGHT", "Selection Highlight Light", "Light selection highlight"},
    {COLOR_CHANGE_LEVEL_1_BG, COLOR_PLACEHOLDER_BASE, "COLOR_CHANGE_LEVEL_1_BG", "Change Level 1 Fill Color", "Change Level 1 background color"},
    {COLOR_CHANGE_LEVEL_2_BG, COLOR_PLACEHOLDER_BASE, "COLOR_CHANGE_LEVEL_2_BG", "Change Level 2 Fill Color", "Change Level 2 background color"},
    {COLOR_CHANGE_LEVEL_3_BG, COLOR_PLACEHOLDER_BASE, "COLOR_CHANGE_LEVEL_3_BG", "Change Level 3 Fill Color", "Change Level 3 background color"},
    {COLOR_CHANGE_LEVEL_1_FG, 0xFFFF0000, "COLOR_CHANGE_LEVEL_1_FG", "Change Level 1 Text Color", "Change Level 1 foreground color"},
    {COLOR_CHANGE_LEVEL_2_FG, 0xFFAA0000, "COLOR_CHANGE_LEVEL_2_FG", "Change Level 2 Text Color", "Change Level 2 foreground color"},
    {COLOR_CHANGE_LEVEL_3_FG, 0xFF770000, "COLOR_CHANGE_LEVEL_3_FG", "Change Level 3 Text Color", "Change Level 3 foreground color"},
    {COLOR_PC_ACTIVE, 0xFF77FF6D, "COLOR_PC_ACTIVE", "PC Row Active", "Program counter highlight"},
    {COLOR_PC_INACTIVE, 0xFFE3FFC1, "COLOR_PC_INACTIVE", "PC Row Inactive", "Program counter highlight inactive window"},
    {COLOR_PC_BACKTRACE, 0xFFFFFF00, "COLOR_PC_BACKTRACE", "PC Backtrace Highlight", "PC backtrace highlight"},
    {COLOR_CALL_SITE_ACTIVE, 0xFFFFFCD6, "COLOR_CALL_SITE_ACTIVE", "Callsite Row Active", "Callsite highlight"},
    {COLOR_CALL_SITE_INACTIVE, 0xFFFFFCD6, "COLOR_CALL_SITE_INACTIVE", "Callsite Row Inactive", "Callsite highlight, inactive window"},
    {COLOR_TABLE_GRID_LINES, 0xFFD0D0D0, "COLOR_TABLE_GRID_LINES", "Table Grid Lines", "Table grid line color"},
    {COLOR_SYNTAX_REGISTER, 0xFF00008B, "COLOR_SYNTAX_REGISTER", "Syntax Register", "Syntax color of register names in the disassembly window"},
    {COLOR_SYNTAX_LABEL, 0xFF00008B, "COLOR_SYNTAX_LABEL", "Syntax Label", "Syntax color of labels in the disassembly window"},
    {COLOR_SYNTAX_MNEMONIC, 0xFF8B008B, "COLOR_SYNTAX_MNEMONIC", "Syntax Mnemonic", "Syntax color of mnemonics in the disassembly window"},
    {COLOR_SYNTAX_IMMEDIATE, 0xFF8B0000, "COLOR_SYNTAX_IMMEDIATE", "Syntax Immediate", "Syntax color of immediate values in the disassembly window"},
    {COLOR_SYNTAX_KEYWORD, 0xFF0000FA, "COLOR_SYNTAX_KEYWORD", "Syntax Keyword", "Syntax color of C keywords"},
    {COLOR_SYNTAX_DIRECTIVE, 0xFF0000FA, "COLOR_SYNTAX_DIRECTIVE", "Syntax Directive", "Syntax color of C directives"},
    {COLOR_SYNTAX_STRING, 0xFFB22222, "COLOR_SYNTAX_STRING", "Syntax String", "Syntax color of source code strings"},
    {COLOR_SYNTAX_COMMENT, 0xFF008000, "COLOR_SYNTAX_COMMENT", "Syntax Comment", "Syntax color of C comments"},
    {COLOR_SYNTAX_TEXT, 0xFF000000, "COLOR_SYNTAX_TEXT", "Syntax Text", "Source code text color"},
    {COLOR_LINE_NUMBERS, 0xFF6E6E6E, "COLOR_LINE_NUMBERS", "Line Number Text", "Color of line numbers"},
    {COLOR_LINE_NUMBER_SEPARATOR, 0xFFE6E6E6, "COLOR_LINE_NUMBER_SEPARATOR", "Line Number Separator", "Color of the line number separator bar"},
    {COLOR_LOGGING_SCRIPT, 0xFF009900, "COLOR_LOGGING_SCRIPT", "Console Text (Script)", "Color used for script event logging"},
    {COLOR_LOGGING_USER, 0xFF000000, "COLOR_LOGGING_USER", "Console Text (User)", "Color used for user event logging"},
    {COLOR_LOGGING_ERROR, 0xFFB22222, "COLOR_LOGGING_ERROR", "Console Text (Error)", "Color used for error logging"},
    {COLOR_LOGGING_VEXLO, 0xFF00008B, "COLOR_LOGGING_VEXLO", "Console Text (Vexlo)", "Color used for Vexlo logging"},
    {COLOR_PROGRESS_BAR_PROGRESS, 0xFFF7FFE4, "COLOR_PROGRESS_BAR_PROGRESS", "Progress Bar Progress", "Color used for rendering the progress slice of a p-bar"},
    {COLOR_PROGRESS_BAR_REMAINING, COLOR_PLACEHOLDER_BASE, "COLOR_PROGRESS_BAR_REMAINING", "Progress Bar Remaining", "Color used for rendering the remaining slice of a p-bar"},
    {COLOR_SYMBOL_GLOBAL_VAR, 0xFF64005C, "COLOR_SYMBOL_GLOBAL_VAR", "Symbol Icon Global Variable", "Color used for rendering icons of global variables"},
    {COLOR_SYMBOL_LOCAL_VAR, 0xFF64005C, "COLOR_SYMBOL_LOCAL_VAR", "Symbol Icon Local Variable", "Color used for rendering icons of local variables"},
    {COLOR_SYMBOL_CONSTANT, 0xFF000000, "COLOR_SYMBOL_CONSTANT", "Symbol Icon Constant", "Color used for rendering icons of constants"},
    {COLOR_SYMBOL_MEMBER, 0xFF000000, "COLOR_SYMBOL_MEMBER", "Symbol Icon Member", "Color used for rendering icons of symbol members"},
    {COLOR_SYMBOL_FUNCTION, 0xFF000000, "COLOR_SYMBOL_FUNCTION", "Symbol Icon Function", "Color used for rendering icons of functions"},
    {COLOR_ASM_LABEL_BACKG, 0xFFE5F1FF, "COLOR_ASM_LABEL_BACKG", "Label Background", "Color used for highlighting disassembly labels"},
    {COLOR_CALL_GRAPH_NODE_ACTIVE, 0xFFF0F8FF, "COLOR_CALL_GRAPH_NODE_ACTIVE", "Active Call Graph Node", "Color used for rendering active call graph nodes"},
    {COLOR_CALL_GRAPH_NODE_INACTIVE, 0xFFFFFFFF, "COLOR_CALL_GRAPH_NODE_INACTIVE", "Inactive Call Graph Node", "Color used for rendering inactive call graph nodes"},
    {COLOR_TABLE_ITEM_INACTIVE, 0xFF777777, "COLOR_TABLE_ITEM_INACTIVE", "Inactive table Item", "Text color of inactive table items"},
    {COLOR_EXEC_PROFILE_GOOD_INSTR, 0xFFE3FFC1, "COLOR_EXEC_PROFILE_GOOD_INSTR", "Execution Profile - good instruction", "Execution Profile - good instruction"},
    {COLOR_EXEC_PROFILE_BAD_INSTR, 0xFFFFD700, "COLOR_EXEC_PROFILE_BAD_INSTR", "Execution Profile - bad instruction", "Execution Profile - bad instruction"},
    {COLOR_INLINE_ASM_BACKG, 0xFFF0F0F0, "COLOR_INLINE_ASM_BACKG", "Inline Assembly Code", "Inline Assembly Code"},
    {COLOR_INLINE_ASM_BACKG_ALTERNATE, 0xFFE0E0E0, "COLOR_INLINE_ASM_BACKG_ALTERNATE", "Inline Assembly Code (alternate)", "Inline Assembly Code (alternate)"},
    {COLOR_TABLE_FILTER_MATCH, 0xFFCC0000, "COLOR_TABLE_FILTER_MATCH", "Text Filter Match", "Text Filter Match"},
};

// Stands in for ids outside the table. Its texts are empty strings and not null pointers, so
// callers can convert them without a check.
const COLOR_INFO kNoColor = {-1, 0xFF000000, "", "", ""};
constexpr U32 kBlack = 0xFF000000;

using Table = std::array<U32, COLOR_COUNT>;

// Copies the raw values, placeholders included, so building a table does not need the application
// palette.
Table MakeDefaultTable()
{
    Table t{};
    for (int i = 0; i < COLOR_COUNT; ++i)
        t[i] = kDefaults[i].Argb;
    return t;
}

// The table is built at the first call, which avoids any dependence on the initialisation order of
// other static objects. Callers get a reference and change the table in place.
Table &CurrentTable()
{
    static Table t = MakeDefaultTable();
    return t;
}

Table &PreferenceTable()
{
    static Table t = MakeDefaultTable();
    return t;
}

bool IsValidId(int id)
{
    return id >= 0 && id < COLOR_COUNT;
}

// Loading and saving share this path, so both address the same keys.
const QStringList &ColorGroups()
{
    static const QStringList groups = {QStringLiteral("AppData"), QStringLiteral("Preferences"), QStringLiteral("Colors")};
    return groups;
}

// Palette colours start transparent and are taken from the application
// palette at their first read; they are not refreshed during the run.
QColor &CachedPaletteColor(int slot)
{
    // Slots 0 to 3 hold base, active text, disabled text and window; slot 4 holds the mix made by
    // GetMidColor. Another cached colour needs its own slot and a larger array, as the index is
    // not checked.
    static QColor cache[5] = {Qt::transparent, Qt::transparent, Qt::transparent, Qt::transparent, Qt::transparent};
    return cache[slot];
}

QColor PaletteColor(int slot, QPalette::ColorGroup group, QPalette::ColorRole role)
{
    QColor &c = CachedPaletteColor(slot);
    // Alpha 0 marks a slot not yet filled. A palette colour that is itself fully transparent would
    // simply be fetched again at each call.
    if (c.alpha() == 0)
        c = QApplication::palette().color(group, role);
    return c;
}

} // namespace

// The reference points to static data and stays valid for the whole run, also for an unknown id.
const COLOR_INFO &GetColorInfo(int colorId)
{
    return IsValidId(colorId) ? kDefaults[colorId] : kNoColor;
}

// Gives the raw value, which may be a placeholder; pass it through ResolveColorValue before
// painting with it.
U32 GetColorValue(int colorId, COLOR_TABLE table)
{
    if (!IsValidId(colorId))
        return kBlack;
    switch (table) {
    case COLOR_TABLE_CURRENT:
        return CurrentTable()[colorId];
    case COLOR_TABLE_PREFERENCE:
        return PreferenceTable()[colorId];
    // Leaves the switch for the return below, which also serves a table value outside the
    // enumeration.
    case COLOR_TABLE_DEFAULT:
        break;
    }
    return kDefaults[colorId].Argb;
}

// Placeholders are matched on all 32 bits, so a real colour with exactly such a value cannot be
// stored as itself.
QColor ResolveColorValue(U32 argb)
{
    if (argb == COLOR_PLACEHOLDER_BASE)
        return GetBaseColor();
    if (argb == COLOR_PLACEHOLDER_WINDOW)
        return GetWindowColor();
    return QColor::fromRgba(argb);
}

QColor GetColor(int colorId)
{
    return IsValidId(colorId) ? ResolveColorValue(CurrentTable()[colorId]) : QColor::fromRgba(kBlack);
}

void SetColorValue(int colorId, U32 argb, bool preference)
{
    if (!IsValidId(colorId))
        return;
    // The current table is written in both cases, so setting a preference also replaces a session
    // colour. Unknown ids have already been ignored.
    CurrentTable()[colorId] = argb;
    if (preference)
        PreferenceTable()[colorId] = argb;
}

void ResetColor(int colorId)
{
    if (!IsValidId(colorId))
        return;
    // Both tables go back to the raw default, so a placeholder follows the palette colour again
    // and the next SaveColors removes the user's entry.
    CurrentTable()[colorId] = kDefaults[colorId].Argb;
    PreferenceTable()[colorId] = kDefaults[colorId].Argb;
}

bool IsColorChanged(int colorId)
{
    if (!IsValidId(colorId))
        return false;
    // Resolved colours are compared, not raw values: if the palette's base colour is white, a
    // stored 0xFFFFFFFF counts as unchanged against a base placeholder.
    return ResolveColorValue(CurrentTable()[colorId]).rgba() != ResolveColorValue(kDefaults[colorId].Argb).rgba();
}

bool IsColorPreferenceChanged(int colorId)
{
    if (!IsValidId(colorId))
        return false;
    return ResolveColorValue(PreferenceTable()[colorId]).rgba() != ResolveColorValue(kDefaults[colorId].Argb).rgba();
}

// A number in range is taken as the id itself, so "2" gives 2. Other text, including a number out
// of range, is compared with identifiers and display names without regard to case, and the first
// matching row wins. The text is not trimmed here, so callers do that first.
int GetColorIndex(const QString &text)
{
    bool ok = false;
    const I64 n = Util::ParseInt(text, 0, &ok);
    if (ok && n >= 0 && n < COLOR_COUNT)
        return static_cast<int>(n);
    for (const COLOR_INFO &info : kDefaults) {
        if (text.compare(QLatin1String(info.Identifier), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String(info.DisplayName), Qt::CaseInsensitive) == 0)
            return info.Id;
    }
    return -1;
}

QColor GetBaseColor()
{
    return PaletteColor(0, QPalette::Active, QPalette::Base);
}

QColor GetTextColor(bool active)
{
    return active ? PaletteColor(1, QPalette::Active, QPalette::Text)
                  : PaletteColor(2, QPalette::Disabled, QPalette::Text);
}

QColor GetWindowColor()
{
    return PaletteColor(3, QPalette::Active, QPalette::Window);
}

QColor GetMidColor()
{
    QColor &c = CachedPaletteColor(4);
    if (c.alpha() == 0) {
        const QColor b = GetBaseColor();
        const QColor w = GetWindowColor();
        // Integer average per channel: base 255 and window 240 give 495 / 2 = 247. The result is
        // opaque, so the alpha test finds the slot filled from then on.
        c = QColor((b.red() + w.red()) / 2, (b.green() + w.green()) / 2, (b.blue() + w.blue()) / 2);
    }
    return c;
}

// Moves a colour away from its own brightness, dark ones up and light ones down, so the result
// stands out from the original. For (250, 240, 10) the lightness is (250 + 10) / 2 = 130, so an
// amount of 20 darkens it to (230, 220, 0), the blue stopping at 0. The input's transparency is
// lost.
QColor ShadeColor(const QColor &color, int amount)
{
    const QColor rgb = color.toRgb();
    int r = rgb.red();
    int g = rgb.green();
    int b = rgb.blue();
    if (rgb.lightness() <= 128) {
        r = std::min(255, r + amount);
        g = std::min(255, g + amount);
        b = std::min(255, b + amount);
    } else {
        r = std::max(0, r - amount);
        g = std::max(0, g - amount);
        b = std::max(0, b - amount);
    }
    return QColor(r, g, b, 255);
}

QColor GetChangeLevelColor(int level, bool foreground)
{
    // Relies on the three ids of each kind being consecutive: level 3 in the foreground is
    // COLOR_CHANGE_LEVEL_1_FG + 2, the level 3 text colour. Inserting an id between them would
    // break this.
    if (level >= 1 && level <= 3)
        return GetColor((foreground ? COLOR_CHANGE_LEVEL_1_FG : COLOR_CHANGE_LEVEL_1_BG) + level - 1);
    // Any other level, such as 0, gets the normal text colour and a background that paints
    // nothing.
    return foreground ? GetTextColor(true) : QColor(Qt::transparent);
}

QColor GetPCRowColor(bool active)
{
    return GetColor(active ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE);
}

QColor GetCallSiteRowColor(bool active)
{
    // Both states share the default 0xFFFFFCD6, so they look alike until one of them is changed.
    return GetColor(active ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE);
}

QColor GetSyntaxColor(int style)
{
    // Indexed by HL_STYLE; -1 for the styles drawn in the text colour.
    static const int kColors[] = {-1, COLOR_SYNTAX_COMMENT, COLOR_SYNTAX_STRING, COLOR_SYNTAX_KEYWORD,
                                  COLOR_SYNTAX_DIRECTIVE, -1, COLOR_SYNTAX_MNEMONIC, COLOR_SYNTAX_LABEL,
                                  COLOR_SYNTAX_IMMEDIATE, COLOR_SYNTAX_REGISTER};
    // The order of the tests matters: the range is checked before the array is read. Style 1 gives
    // the comment colour, while style 5 finds -1 and any style past the end is stopped earlier;
    // both get the text colour.
    if (style < 0 || style >= int(std::size(kColors)) || kColors[style] < 0)
        return GetTextColor(true);
    return GetColor(kColors[style]);
}

// Drops preferences as well as session colours, but only in memory; the settings store follows at
// the next SaveColors.
void ResetColors()
{
    for (int i = 0; i < COLOR_COUNT; ++i)
        ResetColor(i);
}

void LoadColors()
{
    for (int i = 0; i < COLOR_COUNT; ++i) {
        // name() gives the form #RRGGBB without alpha, the same form SaveColors writes, so default
        // and stored text are read alike.
        const QString def = QColor::fromRgba(kDefaults[i].Argb).name();
        const QString text = CSettingsStore::GetValue(ColorGroups(), QLatin1String(kDefaults[i].Identifier), def).toString();
        // Text QColor cannot read gives an invalid colour, whose rgb is black.
        const QColor c = QColor::fromString(text);
        // Loaded colours are always opaque: "#1a246a" becomes 0xFF1A246A.
        const U32 argb = c.isValid() ? (c.rgb() | 0xFF000000u) : kBlack;
        // Writing with the preference flag fills both tables, so loading also discards session
        // colours.
        SetColorValue(i, argb, true);
    }
}

void SaveColors()
{
    // Written from the preference table alone: a colour a script set for the
    // session neither reaches the settings nor removes the user's choice.
    for (int i = 0; i < COLOR_COUNT; ++i) {
        const QString key = QLatin1String(kDefaults[i].Identifier);
        // Only real differences are stored. Removing the key of an unchanged colour lets the next
        // load fall back to the built-in default instead of an old saved value.
        if (IsColorPreferenceChanged(i))
            CSettingsStore::SetValue(ColorGroups(), key, QColor::fromRgba(PreferenceTable()[i]).name());
        else
            CSettingsStore::RemoveValue(CSettingsStore::MakeKey(ColorGroups(), key));
    }
}
