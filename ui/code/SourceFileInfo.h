// SRC_FILE_INFO: the record of one source document, as the source window keeps it.
#pragma once

#include "foundation/Types.h"

#include <QPoint>
#include <QString>

// One source file as a document of the source window: where it is, its
// texts as read, and the view state to restore when it is shown again. A
// document is identified by its Key, the canonical absolute path, so two
// files of one name in different folders stay two documents; FileNo is the
// program database's index of the path and serves database queries only
// (0xFFFFFFFF for a file the program does not know). A plain value.
// Thread: GUI. Owner: the source window (one per open document).
struct SRC_FILE_INFO {
    U32 FileNo = 0xFFFFFFFF;
    QString Key;                  // canonical absolute path; empty for the empty record
    QString FilePath;             // as opened (after resolving); the tab's object name and tooltip
    QString FileName;             // without folders
    bool FileExists = false;      // when the record was built
    bool TextLoaded = false;      // the loader read the file (an empty file too)
    QString LoadError;            // why the text is missing, when it exists but did not load
    U32 ContentHash = 0;
    int EolFormat = 1;            // EOL_FORMAT
    int Encoding = 0;             // SOURCE_ENCODING
    bool HasByteOrderMark = false;
    QString PlainText;            // line feeds only
    QString CommentFreeText;
    int EditorLineCount = 0;      // editor rows when last shown
    int SliderPos = 0;            // vertical scroll value to restore
    QPoint CursorPos{0, 0};       // editor text position to restore
    QString ScopeText;
    QString SymbolText;
    bool HasUnsavedChanges = false;

    // A record for the path without its text (the loader fills it).
    static SRC_FILE_INFO FromFile(const QString &path);
    // The identity of a path: canonical for an existing file, else the
    // absolute path with "." and ".." resolved.
    static QString KeyOf(const QString &path);
    bool IsEmpty() const { return Key.isEmpty(); }
};
