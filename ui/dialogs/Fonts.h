// Fonts of the program by kind.
#pragma once

#include <QFont>

// Kinds of font; saved in the settings by number, append only.
enum FONT_KIND {
    FONT_APP = 0,
};

// The platform application font at 8 points, style "Normal"; made once.
QFont GetDefaultAppFont();

// Sets the font of a kind; FONT_APP also becomes the application font.
// Thread: GUI.
void SetFont(FONT_KIND kind, const QFont &font, bool markForSaving);

QFont GetFont(FONT_KIND kind);
