// Fonts of the user interface by kind, their text form and cached metrics.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>

// Font kinds. The numbers are named constants of the script language and the
// identifier texts are the keys of saved fonts: append only.
enum FONT_KIND : int {
    FONT_APP = 0,
    FONT_APP_MONO,
    FONT_ITEM_NAME,
    FONT_ITEM_VALUE,
    FONT_TABLE_HEADER,
    FONT_SRC_CODE,
    FONT_SRC_ASM_CODE,
    FONT_ASM_CODE,
    FONT_CONSOLE,
    FONT_LINE_NUMBERS,
    FONT_EXEC_COUNTERS,
    FONT_COUNT,  // 11
};

struct FONT_INFO {
    int Id;
    const char *Identifier;   // FONT_* text, also the settings key
    const char *DisplayName;  // font box entry; repeats between kinds
    const char *Description;  // font box tool tip
};

// All functions: thread GUI; the maps, caches and the application font are
// unguarded module state. Kinds outside 0..10 give a default-constructed
// font, null metrics, width 0 and height 0, and are ignored by the setters.

// An entry with empty texts for other kinds.
const FONT_INFO &GetFontInfo(int fontId);

// The customisation of the kind, else its default.
QFont GetFont(int fontId);
// The kind's default, derived from other kinds as they are now; cached.
QFont GetDefaultFont(int fontId);
// Sets the kind's session font, or follows the default again when the font
// resolves to the default. `mark` (the preferences dialog, the saved
// settings) makes the font the user's preference too, which is what is saved;
// session changes (Edit.Font, a window's own zoom) never touch it.
// FONT_APP also becomes the application font.
void SetFont(int fontId, const QFont &font, bool mark);
// The kind follows its default again for the session; the preference stays.
void ResetFont(int fontId);
// True when the user's preference for the kind is set.
bool HasFontPreference(int fontId);

// A number 0..10 in C notation, else the first identifier or display name
// equal without case ("Value" is FONT_APP_MONO); -1 when none.
int GetFontIndex(const QString &text);

// "Family,  9pt,  Bold" of the kind's current font as the system resolves it.
QString FontToText(int fontId);
QString FontToText(const QFont &font);
QString FormatFontText(const QString &family, int pointSize, const QString &styleName);
// Reads the text form (three comma-separated parts, blanks and double quotes
// ignored); *valid false for another part count or a size outside 1..59.
QFont FontFromText(const QString &text, bool *valid);

// Style code: weight (0..99 scale, Normal 50, Bold 75) x 4 + italic bit.
int ParseFontStyle(const QString &style);
QString FontStyleName(int styleCode);
// The 0..99 weight scale of the text form against Qt 6's weights.
int FontWeightToStyleWeight(int qtWeight);
QFont::Weight StyleWeightToFontWeight(int styleWeight);

// The font itself when its family is a known fixed-pitch family, else the
// platform's type-writer family with the same size, weight and slant.
QFont GetMonospaceFont(const QFont &font);
// The application font at 8 points, style "Normal"; built once.
QFont GetAppFont();
// Family, point size, weight or slant differ once resolved by the system.
bool FontsDiffer(const QFont &a, const QFont &b);

const QFontMetrics *GetFontMetrics(int fontId);
int GetTextWidth(int fontId, const QString &text);
// The larger of height and line spacing.
int GetLineHeight(int fontId);
// Letter-frequency weighted mean width of FONT_ITEM_NAME, x 1.05; cached.
int GetAvgCharWidth();
// Width in pixels of the vertical stroke of "I", at least 1.
int GetFontStrokeWidth(const QFont &font);

void InvalidateFontCaches();
// At exit: the metrics of every kind and the application font.
void ClearFontMetricsCache();

// The font halves of ResetAppearance, LoadAppearance and SaveAppearance.
void ResetFonts();
void LoadFonts();
void SaveFonts();
