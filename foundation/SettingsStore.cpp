// In-memory store of the user's persistent settings.
#include "SettingsStore.h"

#include "AppEnvironment.h"
#include "FileHelpers.h"
#include "Log.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Another instance holding the lock is writing a file of a few kilobytes.
constexpr int kLockWaitMs = 10000;

// The texts a value reads back as from the settings file, or false when it
// is not read back as texts (a rectangle, say).
bool SettingTexts(const QVariant &v, QStringList *texts)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        texts->clear();
        return true;
    case QMetaType::QStringList:
        *texts = v.toStringList();
        return true;
    case QMetaType::QVariantList:
        texts->clear();
        for (const QVariant &item : v.toList()) {
            if (!item.canConvert<QString>())
                return false;
            *texts << item.toString();
        }
        return true;
    default:
        if (!v.canConvert<QString>())
            return false;
        *texts = QStringList{v.toString()};
        return true;
    }
}

QString SettingsName()
{
    return GetProductTitle(false, false);
}

} // namespace

CSettingsStore::SettingsMap &CSettingsStore::Map()
{
    static SettingsMap map;
    return map;
}

CSettingsStore::SettingsMap &CSettingsStore::Loaded()
{
    static SettingsMap loaded;
    return loaded;
}

QString CSettingsStore::FilePath()
{
    return QSettings(GetCompanyName(), SettingsName()).fileName();
}

void CSettingsStore::Load()
{
    QSettings platform(GetCompanyName(), SettingsName());
    const QStringList keys = platform.allKeys();
    for (const QString &key : keys) {
        Map().insert(key, platform.value(key));
        Loaded().insert(key, platform.value(key));
    }
}

bool CSettingsStore::IsSameValue(const QVariant &a, const QVariant &b)
{
    if (a.metaType() == b.metaType())
        return a == b;
    QStringList ta;
    QStringList tb;
    return SettingTexts(a, &ta) && SettingTexts(b, &tb) && ta == tb;
}

bool CSettingsStore::ReadFile(const QString &path, SettingsMap *map, QString *error)
{
    map->clear();
    if (!QFileInfo::exists(path))
        return true;
    if (!IsExistingFile(path)) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    // A file cut by an earlier failure reads as far as it goes: it is
    // written whole again below.
    QSettings file(path, QSettings::IniFormat);
    if (file.status() == QSettings::AccessError) {
        *error = QStringLiteral("the file cannot be read");
        return false;
    }
    for (const QString &key : file.allKeys())
        map->insert(key, file.value(key));
    return true;
}

bool CSettingsStore::Serialize(const SettingsMap &map, QByteArray *bytes, QString *error)
{
    // The settings format is written by Qt's own writer, into a scratch
    // folder; the text is checked by reading it back (that writer does not
    // see a failed last write) before it goes anywhere.
    const QString failed = QStringLiteral("the settings could not be prepared in the folder %1").arg(QDir::tempPath());
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        *error = failed;
        return false;
    }
    const QString path = scratch.filePath(QStringLiteral("settings.conf"));
    {
        QSettings out(path, QSettings::IniFormat);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out.setValue(it.key(), it.value());
        out.sync();
        if (out.status() != QSettings::NoError) {
            *error = failed;
            return false;
        }
    }
    SettingsMap check;
    QString why;
    if (!ReadFile(path, &check, &why) || check.keys() != map.keys()
        || !std::equal(map.cbegin(), map.cend(), check.cbegin(), IsSameValue)) {
        *error = failed;
        return false;
    }
    *bytes = ReadFileBytes(path);
    return true;
}

bool CSettingsStore::Save(QString *error)
{
    const QString path = FilePath();
    const auto fail = [&path, error](const QString &why) {
        LogError(QStringLiteral("The settings were not saved to %1: %2").arg(path, why));
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("the folder %1 cannot be made").arg(QFileInfo(path).absolutePath()));
    // The lock file Qt's own settings writer uses: two instances ending at
    // once apply their changes one after the other. A folder where no lock
    // can be made takes no settings either; the write below says why.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs) && lock.error() == QLockFile::LockFailedError)
        return fail(QStringLiteral("another program holds the lock file %1.lock").arg(path));

    SettingsMap merged;
    QString why;
    if (!ReadFile(path, &merged, &why))
        return fail(why);
    // This run's changes over what is on disk now.
    for (auto it = Map().cbegin(); it != Map().cend(); ++it) {
        const auto before = Loaded().constFind(it.key());
        if (before == Loaded().cend() || !IsSameValue(before.value(), it.value()))
            merged.insert(it.key(), it.value());
    }
    for (auto it = Loaded().cbegin(); it != Loaded().cend(); ++it)
        if (!Map().contains(it.key()))
            merged.remove(it.key());

    QByteArray bytes;
    if (!Serialize(merged, &bytes, &why))
        return fail(why);
    if (!WriteFileBytes(path, bytes, &why))
        return fail(why);
    // What is on disk now is this run's starting point for a later save.
    Loaded() = Map();
    return true;
}

QString CSettingsStore::MakeKey(const QStringList &groups, const QString &name)
{
    QString key;
    for (const QString &g : groups)
        key += g + QLatin1Char('/');
    key += name;
    key.replace(QLatin1String("//"), QLatin1String("/"));
    return key;
}

void CSettingsStore::SetValue(const QStringList &groups, const QString &name, const QVariant &value)
{
    Map().insert(MakeKey(groups, name), value);
}

bool CSettingsStore::Contains(const QStringList &groups, const QString &name)
{
    return Map().contains(MakeKey(groups, name));
}

QVariant CSettingsStore::GetValue(const QStringList &groups, const QString &name, const QVariant &def)
{
    const auto it = Map().constFind(MakeKey(groups, name));
    return it == Map().cend() ? def : it.value();
}

QStringList CSettingsStore::GetChildKeys(const QStringList &groups)
{
    // Only keys that start with the group path and have no further group
    // below it: a deeper key's last component would name another key.
    const QString prefix = MakeKey(groups, QString());
    QStringList names;
    for (auto it = Map().lowerBound(prefix); it != Map().cend() && it.key().startsWith(prefix); ++it) {
        const QString rest = it.key().mid(prefix.size());
        if (!rest.isEmpty() && !rest.contains(QLatin1Char('/')))
            names.append(QLatin1Char('/') + rest);
    }
    return names;
}

int CSettingsStore::RemoveValue(const QString &key)
{
    return static_cast<int>(Map().remove(key));
}

void CSettingsStore::Clear()
{
    Map().clear();
    Loaded().clear();
}

int CSettingsStore::Count()
{
    return static_cast<int>(Map().size());
}
