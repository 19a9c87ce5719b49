// Names, version and fixed directories of the application itself.
#pragma once

#include <QString>

QString GetCompanyName();  // "Korvel", also the settings organisation

// "Tavix", then the subtitle, then a blank and the version text, as flagged.
QString GetProductTitle(bool withVersion, bool withSubtitle);

// "V" major "." two-digit minor, then the revision letter(s).
QString GetVersionText();

// "" below 1, "a".."z" for 1..26, above that "z" and two digits of n - 26
// (n is clamped to 125 so that two digits always suffice).
QString GetRevisionText(int n);

// First 10 characters of the program file's ISO creation date; empty when the
// platform does not report one.
QString GetProgramFileDate();

// Canonical directory of the program file, no trailing separator.
QString GetInstallDir();
QString GetExecutableDir();
QString GetCurrentDir();

// Fixed directories, each with a trailing "/".
QString GetConfigDir();
QString GetLibDir();
QString GetDocDir();
QString GetPluginsDir();
QString GetPeripheralsDir();

// Start directory of a file dialog for the path.
QString GetDefaultDir(const QString &path);

// Tests only: make the install directory known without a program file.
void SetInstallDirForTest(const QString &dir);
