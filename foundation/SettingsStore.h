// In-memory store of the user's persistent settings, loaded from and written
// back to the platform settings (organisation "Korvel", application "Tavix").
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// Keys are group names and a value name joined with "/", all below "AppData".
// Thread: GUI only; no lock. One process-wide store (static members).
class CSettingsStore {
public:
    // Reads every key of the platform settings into the store; what was read
    // is remembered as this run's starting point.
    static void Load();
    // Writes back what this run changed (keys set to another value, keys
    // removed) over the settings file as it is on disk now, so that another
    // instance's changes made meanwhile stay: the file is read again, the
    // changes applied and the whole file written through CFileWriter under
    // the settings' lock file. The file is replaced whole or not at all.
    // True on success; else false, the old file unchanged, the reason logged
    // and in `error` when given. Called once at exit.
    static bool Save(QString *error = nullptr);
    // The platform settings file (its folder need not exist yet).
    static QString FilePath();

    static QString MakeKey(const QStringList &groups, const QString &name);
    static void SetValue(const QStringList &groups, const QString &name, const QVariant &value);
    static bool Contains(const QStringList &groups, const QString &name);
    static QVariant GetValue(const QStringList &groups, const QString &name, const QVariant &def = QVariant());

    // Names of the values directly in the group, each with a leading "/" so it
    // can be passed back as the name with the same groups.
    static QStringList GetChildKeys(const QStringList &groups);

    // Removes the entry with this full key; the number removed (0 or 1).
    static int RemoveValue(const QString &key);

    // Tests only: Clear forgets the store and what was loaded, as a new
    // process starts (a Save after it changes nothing on disk).
    static void Clear();
    static int Count();

    // Whether the two values are the same setting as the settings file
    // stores them: a list of one text reads back as that text, a number or a
    // truth value as its text, an empty list as no value.
    static bool IsSameValue(const QVariant &a, const QVariant &b);

private:
    using SettingsMap = QMap<QString, QVariant>;
    static SettingsMap &Map();
    // The keys and values as loaded or last saved.
    static SettingsMap &Loaded();
    // The file's keys and values, or false with the reason when it cannot be read.
    static bool ReadFile(const QString &path, SettingsMap *map, QString *error);
    // The file's bytes as the settings format writes the map; false with the reason.
    static bool Serialize(const SettingsMap &map, QByteArray *bytes, QString *error);
};
