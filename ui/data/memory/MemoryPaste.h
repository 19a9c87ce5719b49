// Reading clipboard texts back into target bytes: the memory window's copy formats, parsed as what they claim to be.
#pragma once

#include "foundation/Types.h"

#include <QByteArray>
#include <QString>

// A text pasted into the hexadecimal column is read as the memory window's
// own copies write it: items of 2, 4, 8 or 16 hexadecimal digits separated
// by blanks, tabs, line ends or commas. A plain item lists its bytes in the
// display order (little-endian items show their last byte first, big-endian
// ones their first); an item with "0x" is a C initializer value, always
// little-endian. A text pasted into the text column is its Latin-1 bytes.
// Nothing is guessed: placeholders of unread bytes, odd digit counts and
// anything else give an error and no bytes. Thread: any.
namespace MemoryPaste {

enum PASTE_RESULT : int {
    PASTE_OK = 0,
    PASTE_ERR_EMPTY = -1,       // no item at all
    PASTE_ERR_SYNTAX = -2,      // a token that is no item
    PASTE_ERR_UNREAD = -3,      // ".." or "--": bytes the window could not read
    PASTE_ERR_CHARSET = -4,     // a character outside Latin-1 in the text column
};

// The bytes of a hexadecimal text in address order. *errorToken receives the
// offending token on a syntax or placeholder error.
int ParseHexText(const QString &text, bool bigEndian, QByteArray *bytes, QString *errorToken = nullptr);
// The bytes of a text for the text column.
int ParseCharText(const QString &text, QByteArray *bytes);
// "no hexadecimal items in the clipboard text" and the like, for the warning.
QString ErrorText(int code, const QString &token = QString());

} // namespace MemoryPaste
