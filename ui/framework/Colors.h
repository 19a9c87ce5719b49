// The colour table of the user interface and the few palette colours windows use directly.
#pragma once

#include "foundation/Types.h"

#include <QColor>
#include <QString>

// Colour identifiers. The numbers are named constants of the script language
// and the identifier texts are the keys of saved colours: append only.
enum COLOR_ID : int {
    COLOR_HIGHLIGHT_DARK = 0,
    COLOR_HIGHLIGHT_LIGHT,
    COLOR_CHANGE_LEVEL_1_BG,
    COLOR_CHANGE_LEVEL_2_BG,
    COLOR_CHANGE_LEVEL_3_BG,
    COLOR_CHANGE_LEVEL_1_FG,
    COLOR_CHANGE_LEVEL_2_FG,
    COLOR_CHANGE_LEVEL_3_FG,
    COLOR_PC_ACTIVE,
    COLOR_PC_INACTIVE,
    COLOR_PC_BACKTRACE,
    COLOR_CALL_SITE_ACTIVE,
    COLOR_CALL_SITE_INACTIVE,
    COLOR_TABLE_GRID_LINES,
    COLOR_SYNTAX_REGISTER,
    COLOR_SYNTAX_LABEL,
    COLOR_SYNTAX_MNEMONIC,
    COLOR_SYNTAX_IMMEDIATE,
    COLOR_SYNTAX_KEYWORD,
    COLOR_SYNTAX_DIRECTIVE,
    COLOR_SYNTAX_STRING,
    COLOR_SYNTAX_COMMENT,
    COLOR_SYNTAX_TEXT,
    COLOR_LINE_NUMBERS,
    COLOR_LINE_NUMBER_SEPARATOR,
    COLOR_LOGGING_SCRIPT,
    COLOR_LOGGING_USER,
    COLOR_LOGGING_ERROR,
    COLOR_LOGGING_VEXLO,
    COLOR_PROGRESS_BAR_PROGRESS,
    COLOR_PROGRESS_BAR_REMAINING,
    COLOR_SYMBOL_GLOBAL_VAR,
    COLOR_SYMBOL_LOCAL_VAR,
    COLOR_SYMBOL_CONSTANT,
    COLOR_SYMBOL_MEMBER,
    COLOR_SYMBOL_FUNCTION,
    COLOR_ASM_LABEL_BACKG,
    COLOR_CALL_GRAPH_NODE_ACTIVE,
    COLOR_CALL_GRAPH_NODE_INACTIVE,
    COLOR_TABLE_ITEM_INACTIVE,
    COLOR_EXEC_PROFILE_GOOD_INSTR,
    COLOR_EXEC_PROFILE_BAD_INSTR,
    COLOR_INLINE_ASM_BACKG,
    COLOR_INLINE_ASM_BACKG_ALTERNATE,
    COLOR_TABLE_FILTER_MATCH,
    COLOR_COUNT,  // 45
};

// Stored values that stand for a colour of the application palette; they are
// resolved on every read and saved as themselves (#000001, #000002).
constexpr U32 COLOR_PLACEHOLDER_BASE = 0xFF000001;
constexpr U32 COLOR_PLACEHOLDER_WINDOW = 0xFF000002;

// One colour of the table; the entries of the default table are constant.
struct COLOR_INFO {
    int Id;
    U32 Argb;
    const char *Identifier;   // COLOR_* text, also the settings key
    const char *DisplayName;  // shown by the preferences dialog
    const char *Description;  // its tool tip
};

// Three tables indexed by COLOR_ID: the constant defaults, the current values
// every window draws with, and the user's preferences (the values saved).
enum COLOR_TABLE { COLOR_TABLE_DEFAULT, COLOR_TABLE_CURRENT, COLOR_TABLE_PREFERENCE };

// All functions: thread GUI; the tables and palette caches are unguarded
// module state. Identifiers outside 0..44 read as opaque black, count as
// unchanged and are ignored by the setters.

// The default entry; an entry with empty texts and black for other ids.
const COLOR_INFO &GetColorInfo(int colorId);
// The stored value of a table, placeholders not resolved; black for other ids.
U32 GetColorValue(int colorId, COLOR_TABLE table);
// The current value with placeholders resolved. What every window draws with.
QColor GetColor(int colorId);
// A stored value with the placeholders replaced by the palette colours.
QColor ResolveColorValue(U32 argb);
// Current table, and with `preference` the preference table too. Informs
// nobody: the Edit.Color command hands the colour to the windows.
void SetColorValue(int colorId, U32 argb, bool preference);
// Default into current and preference.
void ResetColor(int colorId);
// Current (resolved) differs from default (resolved).
bool IsColorChanged(int colorId);
// Preference (resolved) differs from default (resolved): what is saved.
bool IsColorPreferenceChanged(int colorId);
// A number 0..44 in C notation, else an identifier or display name without
// case; -1 when none.
int GetColorIndex(const QString &text);

// Palette colours, read once from the application palette and cached.
QColor GetBaseColor();
QColor GetTextColor(bool active);
QColor GetWindowColor();
QColor GetMidColor();

// Lightens a colour of HSL lightness up to 128 by `amount` per channel,
// darkens any other; always opaque.
QColor ShadeColor(const QColor &color, int amount);
// Levels 1..3: the change-level colours; others: the active text colour
// (foreground) or transparent (background).
QColor GetChangeLevelColor(int level, bool foreground);
QColor GetPCRowColor(bool active);
// The colour of a highlighting style (HL_STYLE, foundation/Highlight.h):
// plain text, identifiers and unknown styles in the active text colour.
QColor GetSyntaxColor(int style);
QColor GetCallSiteRowColor(bool active);

// The colour halves of ResetAppearance, LoadAppearance and SaveAppearance.
void ResetColors();
void LoadColors();
void SaveColors();
