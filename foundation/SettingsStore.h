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
    // Reads every key of the platform settings into the store.
    static void Load();
    // Replaces the platform settings by the store. Called once at exit.
    static void Save();

    static QString MakeKey(const QStringList &groups, const QString &name);
    static void SetValue(const QStringList &groups, const QString &name, const QVariant &value);
    static bool Contains(const QStringList &groups, const QString &name);
    static QVariant GetValue(const QStringList &groups, const QString &name, const QVariant &def = QVariant());

    // Names of the values directly in the group, each with a leading "/" so it
    // can be passed back as the name with the same groups.
    static QStringList GetChildKeys(const QStringList &groups);

    // Removes the entry with this full key; the number removed (0 or 1).
    static int RemoveValue(const QString &key);

    // Tests only.
    static void Clear();
    static int Count();

private:
    static QMap<QString, QVariant> &Map();
};
