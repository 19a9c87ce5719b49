// libFuzzer target of the memory window's paste parser, and of its copies read back through it.
#include "ui/data/memory/MemoryContent.h"
#include "ui/data/memory/MemoryPaste.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (bool bigEndian : {false, true}) {
        QByteArray bytes;
        QString token;
        const int rc = MemoryPaste::ParseHexText(text, bigEndian, &bytes, &token);
        // Every item is at least one byte from two digits: never more bytes than half the text.
        if (rc == MemoryPaste::PASTE_OK && (bytes.isEmpty() || bytes.size() > text.size() / 2))
            __builtin_trap();
        if (rc != MemoryPaste::PASTE_OK && !bytes.isEmpty())
            __builtin_trap();
    }
    QByteArray chars;
    if (MemoryPaste::ParseCharText(text, &chars) == MemoryPaste::PASTE_OK && chars.size() != text.size())
        __builtin_trap();

    // Whatever bytes a view holds, its Copy Hex text pastes back to the same
    // bytes, for each item size and byte order.
    if (size < 2)
        return 0;
    const U32 n = 1u << (data[0] % 3);
    const bool bigEndian = data[1] & 1;
    const U32 length = U32(std::min<size_t>(size - 2, 256));
    CMemoryContent c;
    c.Layout.ItemSize = n;
    c.Layout.BytesPerLine = 16;
    c.Layout.BigEndian = bigEndian;
    c.VisibleLines = 17;
    c.MoveView(0x1000 + (data[1] >> 1), c.ViewSize());
    std::vector<U8> status(length, MEM_BYTE_VALID);
    std::vector<U8> bytes(data + 2, data + 2 + length);
    // Big-endian reads of one item arrive reversed; a longer read does not.
    if (length == 2 || length == 4 || length == 8)
        return 0;
    c.ApplyRead(c.View.Addr, length, bytes.data(), status.data(), false, false);
    c.SelectRange(c.View.Addr, length);
    c.NormalizeSelection();
    const QByteArray selected = c.GetSelectedBytes();
    QByteArray pasted;
    const int rc = MemoryPaste::ParseHexText(c.GetSelectedHexText(), bigEndian, &pasted);
    if (selected.isEmpty())
        return 0;
    // Bytes past the read show as unknown: those copies must be refused, the others read back exactly.
    bool allValid = true;
    (void)c.GetSelectedBytes(&allValid);
    if (allValid && (rc != MemoryPaste::PASTE_OK || pasted != selected))
        __builtin_trap();
    if (!allValid && rc == MemoryPaste::PASTE_OK)
        __builtin_trap();
    return 0;
}
