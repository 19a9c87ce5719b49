// Source locations: the value type and the hook through which foundation
// reads the text of an open source document.
// TODO(srcloc): text forms, parsing and file access of source locations.
#pragma once

#include "Types.h"

#include <QMetaType>
#include <QString>

#include <functional>

// A place in a source file. {0, 0, 0} is the null location; File 0xFFFFFFFF
// means no file. File is the program database's file index (Util::Hash32 of
// the lower-case path). A plain value, copied freely. Thread: any.
struct CSrcLoc {
    U32 File = 0;
    I32 Line = 0;    // from 1
    I32 Column = 0;  // from 1; 0 for none

    CSrcLoc() = default;
    CSrcLoc(U32 file, I32 line, I32 column) : File(file), Line(line), Column(column) {}

    bool IsValid() const { return File != 0xFFFFFFFFu && (File != 0 || Line != 0 || Column != 0); }

    bool operator==(const CSrcLoc &o) const { return File == o.File && Line == o.Line && Column == o.Column; }
    bool operator!=(const CSrcLoc &o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(CSrcLoc)

// Source-text provider: the plain text (line feeds only) of the open document
// whose file index is given, or an empty text when that file is not open. The
// source window registers it (CSourceWindow::GetFilePlainText);
// foundation cannot call ui/. Thread: GUI (set and called there).
using SrcTextProvider = std::function<QString(U32 fileIndex)>;

// Replaces the provider; an empty function removes it.
void SetSrcTextProvider(SrcTextProvider provider);

// The provider's text for the file; empty when no provider is registered.
QString GetSrcFilePlainText(U32 fileIndex);
