// Colours and fonts together: reset, load and save, and the values of the
// Edit.Color and Edit.Font commands.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// Results of the command value readers; the handlers turn them into the
// messages "unknown color" / "unknown font" and "invalid parameter".
enum APPEARANCE_RESULT : int {
    APPEARANCE_OK = 0,
    APPEARANCE_ERR_UNKNOWN_ID = -1,
    APPEARANCE_ERR_INVALID_VALUE = -2,
};

// Thread: GUI. Colours first, then fonts, in each; the reset also ends the backtrace mode.
void ResetAppearance();
// Reads Preferences/Colors and Preferences/Fonts from the settings store.
void LoadAppearance();
// Writes the user's preferences (never session values) into the settings store.
void SaveAppearance();

// Reads Edit.Color's arguments: the colour by number, identifier or display
// name, and the value as a colour text or a number 0xAARRGGBB. Stores the
// colour in the current table only (a session change) and gives id and colour.
int ApplyColorCommand(const QString &idText, const QString &valueText, int *colorId, QColor *color);
// Reads Edit.Font's arguments and sets the kind's session font (unmarked).
int ApplyFontCommand(const QString &idText, const QString &fontText, int *fontId, QFont *font);

// The backtrace mode: on while a frame selected in the timeline is what the
// other views follow, so that they paint the selection in the backtrace
// colour. The timeline sets it on a frame selection and clears it when it
// loses the focus; the main window repaints every window when it changes.
// Any thread.
void SetBacktraceMode(bool on);
bool IsBacktraceMode();
