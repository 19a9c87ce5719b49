// Path helpers and file kinds; paths use "/" as separator inside the program.
#pragma once

#include <QString>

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

// The path names an existing regular file (not a directory).
bool IsExistingFile(const QString &path);

// Compares the lower-case extension with blank-separated "*.ext" patterns.
bool HasFileExtension(const QString &path, const QString &patterns);
