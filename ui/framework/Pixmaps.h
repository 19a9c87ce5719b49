// Images of the user interface by name, tinted program-counter arrows and letter icons.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRgb>
#include <QString>

// Describes a one-letter symbol icon; the table models return one per item.
struct ITEM_ICON_INFO {
    int Id = 0xFF00;
    const char *Family = "Times New Roman";
    const char *Name = "Item Icon";
    const char *Description = "Item Icon Font";
    int PixelSize = 0;
    QRgb Color = 0;  // alpha ignored
    int Style = 12;  // ITEM_ICON_STYLE bits
};

enum ITEM_ICON_STYLE : int {
    ITEM_ICON_BOLD = 2,
    ITEM_ICON_ITALIC = 4,
    ITEM_ICON_ANTIALIASED = 8,
};

// All functions: thread GUI. The caches fill on first request and live until
// exit; an entry is found by its 32-bit key alone and is not rebuilt when
// colours change later.

// Makes ":/Resources/..." available; GetPixmap calls it, so only code that
// opens those paths itself needs it.
void InitImageResources();

// A bare name comes from the compiled-in icons (":/Resources/Icons/"), then
// the logos; a name with "/" or "\" is a file path. The PC arrows come tinted
// with the PC or call-site row colour of an active or inactive window.
// A null pixmap for an unknown name; an empty one for an empty name.
const QPixmap &GetPixmap(const QString &name, bool active = true);
const QIcon &GetIcon(const QString &name);
// The pixmap's shading and transparency in the hue of the colour.
QPixmap TintPixmap(const QPixmap &pixmap, const QColor &color);
// The letter centred in a square pixmap of the font's height; the empty
// pixmap when symbol icons are switched off (unless forced) or the font has
// no height.
const QPixmap &GetLetterIcon(char letter, const ITEM_ICON_INFO &info, bool force);
QCursor GetRectSelectCursor();
// Adds 10 pixels of the colour at the left.
void PadImageLeft(QImage &image, const QColor &color);
