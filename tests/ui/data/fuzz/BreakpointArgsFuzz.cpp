// libFuzzer target for what users type as breakpoint locations: the data breakpoint arguments and location texts.
#include "ui/data/breakpoints/BreakpointBook.h"
#include "ui/data/breakpoints/WatchpointArgs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the form, the rest are the arguments, separated by commas.
    const int form = data[0] & 1 ? WP_ARGS_SYMBOL : WP_ARGS_ANY;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const QStringList args = text.split(QLatin1Char(','));
    WP wp;
    wp.Addr = 0x1234;
    const int rc = ParseWPArgs(wp, args, form);
    // A failure names an argument that exists and leaves the record alone.
    if (rc < 0 && (-rc > args.size() + 1 || wp.Addr != 0x1234 || wp.IsValid))
        __builtin_trap();
    if (rc >= 0 && (rc > WP_ARGS_SRC_LOC || !wp.IsValid))
        __builtin_trap();
    // The address form reads back what it wrote.
    if (rc == WP_ARGS_ADDRESS) {
        WP back;
        if (ParseWPArgs(back, FormatWPArgs(wp)) != WP_ARGS_ADDRESS && wp.AccessType <= AT_NO_ACCESS
            && (wp.AccessSize == AW_AUTO || wp.AccessSize == AW_BYTE || wp.AccessSize == AW_HALF_WORD
                || wp.AccessSize == AW_WORD))
            __builtin_trap();
    }
    // Location texts of the break commands: no program loaded, nothing may be found.
    CBreakpointBook book(nullptr);
    if (book.FindBP(text) != nullptr)
        __builtin_trap();
    (void)CSrcLoc::ParseFileLine(text);
    (void)CSrcLoc::FromString(text, false);
    return 0;
}
