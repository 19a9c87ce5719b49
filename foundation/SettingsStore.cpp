// In-memory store of the user's persistent settings.
#include "SettingsStore.h"

#include "AppEnvironment.h"

#include <QSettings>

QMap<QString, QVariant> &CSettingsStore::Map()
{
    static QMap<QString, QVariant> map;
    return map;
}

void CSettingsStore::Load()
{
    QSettings platform(GetCompanyName(), GetProductTitle(false, false));
    const QStringList keys = platform.allKeys();
    for (const QString &key : keys)
        Map().insert(key, platform.value(key));
}

void CSettingsStore::Save()
{
    QSettings platform(GetCompanyName(), GetProductTitle(false, false));
    platform.clear();
    for (auto it = Map().cbegin(); it != Map().cend(); ++it)
        platform.setValue(it.key(), it.value());
    platform.sync();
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
}

int CSettingsStore::Count()
{
    return static_cast<int>(Map().size());
}
