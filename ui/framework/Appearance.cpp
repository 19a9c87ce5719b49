// Colours and fonts together: reset, load and save, and the command values.
#include "Appearance.h"

#include "Colors.h"
#include "Fonts.h"

#include "foundation/Parse.h"

#include <atomic>

namespace {
// Passes reset, load and save on to the colour and font modules and turns the text arguments of
// two commands into session values. The only state here is one atomic flag. Both command functions
// look up the id first and then read the value, so nothing is stored unless both are good.
std::atomic<bool> g_backtraceMode {false};
} // namespace

void ResetAppearance()
{
    ResetColors();
    ResetFonts();
    SetBacktraceMode(false);
}

void SetBacktraceMode(bool on)
{
    g_backtraceMode.store(on, std::memory_order_release);
}

bool IsBacktraceMode()
{
    return g_backtraceMode.load(std::memory_order_acquire);
}

void LoadAppearance()
{
    LoadColors();
    LoadFonts();
}

void SaveAppearance()
{
    SaveColors();
    SaveFonts();
}

int ApplyColorCommand(const QString &idText, const QString &valueText, int *colorId, QColor *color)
{
    const int id = GetColorIndex(idText.trimmed());
    if (id < 0)
        return APPEARANCE_ERR_UNKNOWN_ID;
    QColor c = QColor::fromString(valueText.trimmed());
    if (!c.isValid()) {
        bool ok = false;
        const I64 n = Util::ParseInt(valueText, 0, &ok);
        // The limits keep the cast to the 32-bit QRgb lossless: 0xFFFFFFFF passes, 0x100000000 is
        // refused.
        if (!ok || n < 0 || n > 0xFFFFFFFFll)
            return APPEARANCE_ERR_INVALID_VALUE;
        c = QColor::fromRgba(static_cast<QRgb>(n));
    }
    SetColorValue(id, c.rgba(), false);
    if (colorId)
        *colorId = id;
    // Read back through GetColor instead of copying c, because a stored placeholder value resolves
    // to a palette colour.
    if (color)
        *color = GetColor(id);
    return APPEARANCE_OK;
}

int ApplyFontCommand(const QString &idText, const QString &fontText, int *fontId, QFont *font)
{
    const int id = GetFontIndex(idText.trimmed());
    if (id < 0)
        return APPEARANCE_ERR_UNKNOWN_ID;
    bool valid = false;
    const QFont f = FontFromText(fontText, &valid);
    if (!valid)
        return APPEARANCE_ERR_INVALID_VALUE;
    SetFont(id, f, false);
    if (fontId)
        *fontId = id;
    if (font)
        *font = GetFont(id);
    return APPEARANCE_OK;
}
