// Path helpers and file kinds; paths use "/" as separator inside the program.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "foundation/FileWriter.h"

// File-kind patterns: blank-separated "*.ext", lower case.
extern const char *const FILE_PATTERNS_PROJECT;  // "*.vdebug"
extern const char *const FILE_PATTERNS_DATA;     // program and data files
extern const char *const FILE_PATTERNS_ELF;
extern const char *const FILE_PATTERNS_HEX;      // S-record and Intel HEX
extern const char *const FILE_PATTERNS_SOURCE;
extern const char *const FILE_PATTERNS_SVD;
extern const char *const FILE_PATTERNS_DOC;
extern const char *const FILE_PATTERNS_LIBRARY;

// Source languages by file extension (GetSourceLanguage).
enum SRC_LANGUAGE : int {
    SRC_LANGUAGE_UNKNOWN = 0,
    SRC_LANGUAGE_C = 1,      // c, h
    SRC_LANGUAGE_CPP = 2,    // cpp, hpp
    SRC_LANGUAGE_ASM_S = 3,  // s
    SRC_LANGUAGE_ASM = 4,    // asm
};

// --- Paths (no file access unless said) ---

// Backslashes to "/", then every "//" collapsed until none is left.
QString ToSlashPath(const QString &path);

// ToSlashPath, then "." and ".." resolved and a trailing separator removed.
QString NormalizePath(const QString &path);

// Text after the last "/" or "\"; the whole text when it has neither.
QString GetFileName(const QString &path);

// Text after the last "." of the whole path; empty when there is none.
QString GetFileExtension(const QString &path);

// Canonical directory of an existing file; empty otherwise.
QString GetCanonicalDirPath(const QString &path);

// The letter before the first ":" when that ":" is not the first character.
QString GetDriveLetter(const QString &path);

// False for a path with a drive letter; else the platform's rule.
bool IsRelativePath(const QString &path);

// --- Files ---

// The path names an existing regular file (not a directory).
bool IsExistingFile(const QString &path);

// Whether CFileWriter can write the path: a regular file (links followed)
// or nothing there yet, in a folder that takes a new file. Nothing at the
// path is opened or changed: the writer is opened and cancelled. Else false, with the reason (when asked for) in the
// system's words or "not a regular file (a named pipe)".
bool IsFileWritable(const QString &path, QString *reason = nullptr);

// An existing regular file takes appended writes (a log opened for
// appending needs no new file in its folder). Tried with an empty write,
// which changes nothing: permission bits do not tell (root passes them), nor
// does the open (a /proc entry opens for root and takes no writes). Else
// false, with the reason (when asked for) in the system's words.
bool IsFileAppendable(const QString &path, QString *reason = nullptr);

// Both paths name the same existing file (the same device and inode), also
// through hard or symbolic links; false when either does not exist.
bool IsSameFile(const QString &a, const QString &b);

// Last-modified time of an existing regular file; invalid otherwise.
QDateTime GetFileLastModified(const QString &path);

// The first `limit` bytes of an existing regular file (all when limit is 0);
// empty when it is missing or does not open.
QByteArray ReadFileBytes(const QString &path, qint64 limit = 0);

// The whole file as text (a byte-order mark is honoured, else UTF-8) with
// every line break turned into LF; empty when it is missing or does not open.
QString ReadTextFile(const QString &path);

// Replaces the file's contents by the text (UTF-8), with CR LF line breaks
// when `convertToCrLf` is set, through CFileWriter. False when the file could
// not be written; `error` (when given) then holds the reason.
bool WriteTextFile(const QString &path, const QString &text, bool convertToCrLf, QString *error = nullptr);
// Replaces the file's contents by the bytes exactly as given, the same way.
bool WriteFileBytes(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// --- File kinds ---

// Compares the lower-case extension with blank-separated "*.ext" patterns.
bool HasFileExtension(const QString &path, const QString &patterns);

bool IsProjectFile(const QString &path);
bool IsDataFile(const QString &path);
bool IsHexFile(const QString &path);
bool IsSourceFile(const QString &path);
bool IsSvdFile(const QString &path);
bool IsDocFile(const QString &path);
bool IsLibraryFile(const QString &path);
bool IsBinFile(const QString &path);

// An ELF extension, or no extension at all and the file starts with the
// identification of a 32-bit little-endian ELF file.
bool IsElfFile(const QString &path);
// The file starts with an ELF identification (of any class and byte order).
bool HasElfIdentification(const QString &path);

// Display name of a file type by its extension; empty for unknown ones.
QString GetFileTypeName(const QString &extension);
inline QString GetFileTypeText(const QString &extension) { return GetFileTypeName(extension); }

// SRC_LANGUAGE code of an extension, compared without case.
int GetSourceLanguage(const QString &extension);

// Extension of loadable plugin libraries on this platform, without the dot.
QString GetLibraryExtension();

// --- File-dialog filters (Qt filter syntax) ---

QString GetOpenFileFilter();
QString GetLoadFileFilter();
QString GetProjectFileFilter();

namespace Util {
inline QByteArray ReadFileBytes(const QString &path, qint64 limit = 0) { return ::ReadFileBytes(path, limit); }
} // namespace Util
