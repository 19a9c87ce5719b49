// libFuzzer target for the appearance value readers: font texts, colour and font names, and
// the Edit.Color / Edit.Font values, which come from the settings file, scripts and the console.
#include "ui/framework/Appearance.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    bool valid = false;
    const QFont font = FontFromText(text, &valid);
    if (valid && (font.pointSize() < 1 || font.pointSize() > 59))
        __builtin_trap();
    const int colorId = GetColorIndex(text);
    if (colorId < -1 || colorId >= COLOR_COUNT)
        __builtin_trap();
    const int fontId = GetFontIndex(text);
    if (fontId < -1 || fontId >= FONT_COUNT)
        __builtin_trap();
    (void)ParseFontStyle(text);
    // The first line names the colour or font, the rest is the value.
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    const QString id = nl < 0 ? text : text.left(nl);
    const QString value = nl < 0 ? QString() : text.mid(nl + 1);
    (void)ApplyColorCommand(id, value, nullptr, nullptr);
    (void)ApplyFontCommand(id, value, nullptr, nullptr);
    return 0;
}
