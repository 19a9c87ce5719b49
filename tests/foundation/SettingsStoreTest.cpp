// The settings store: keys, child keys and the round trip through the
// platform settings (a temporary settings file; see the test main).
#include "foundation/SettingsStore.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {
const QStringList kTimeouts = {QStringLiteral("AppData"), QStringLiteral("MessageTimeouts")};

class SettingsStore : public testing::Test {
protected:
    void SetUp() override
    {
        CSettingsStore::Clear();
        QSettings(QStringLiteral("Korvel"), QStringLiteral("Tavix")).clear();
    }
    void TearDown() override { SetUp(); }
};
} // namespace

TEST_F(SettingsStore, MakeKey)
{
    const QStringList prefs = {QStringLiteral("AppData"), QStringLiteral("Preferences")};
    EXPECT_EQ(QStringLiteral("AppData/Preferences/Colors"), CSettingsStore::MakeKey(prefs, QStringLiteral("Colors")));
    EXPECT_EQ(CSettingsStore::MakeKey(prefs, QStringLiteral("Colors")), CSettingsStore::MakeKey(prefs, QStringLiteral("/Colors")));
    EXPECT_EQ(QStringLiteral("AppData/"), CSettingsStore::MakeKey({QStringLiteral("AppData")}, QString()));
}

TEST_F(SettingsStore, ValuesAndDefaults)
{
    EXPECT_EQ(QVariant(7), CSettingsStore::GetValue(kTimeouts, QStringLiteral("Never"), 7));
    CSettingsStore::SetValue(kTimeouts, QStringLiteral("Erase"), 1);
    CSettingsStore::SetValue(kTimeouts, QStringLiteral("Erase"), 2);
    EXPECT_EQ(1, CSettingsStore::Count());
    EXPECT_EQ(QVariant(2), CSettingsStore::GetValue(kTimeouts, QStringLiteral("Erase"), 0));
    EXPECT_TRUE(CSettingsStore::Contains(kTimeouts, QStringLiteral("Erase")));
    EXPECT_EQ(1, CSettingsStore::RemoveValue(CSettingsStore::MakeKey(kTimeouts, QStringLiteral("Erase"))));
    EXPECT_EQ(0, CSettingsStore::RemoveValue(CSettingsStore::MakeKey(kTimeouts, QStringLiteral("Erase"))));
    EXPECT_FALSE(CSettingsStore::Contains(kTimeouts, QStringLiteral("Erase")));
}

TEST_F(SettingsStore, ChildKeysNameOnlyDirectChildren)
{
    CSettingsStore::SetValue(kTimeouts, QStringLiteral("Reset"), 1);
    CSettingsStore::SetValue(kTimeouts, QStringLiteral("Download"), 1);
    CSettingsStore::SetValue({QStringLiteral("AppData"), QStringLiteral("MessageTimeouts"), QStringLiteral("Deep")},
                             QStringLiteral("Reset"), 9);
    // Contains the group path, but not at the start.
    CSettingsStore::SetValue({QStringLiteral("Old"), QStringLiteral("AppData"), QStringLiteral("MessageTimeouts")},
                             QStringLiteral("Stale"), 1);
    const QStringList children = CSettingsStore::GetChildKeys(kTimeouts);
    EXPECT_EQ((QStringList{QStringLiteral("/Download"), QStringLiteral("/Reset")}), children);
    for (const QString &name : children)
        EXPECT_EQ(QVariant(1), CSettingsStore::GetValue(kTimeouts, name)) << "a child name finds its own key again";
}

TEST_F(SettingsStore, RoundTripThroughPlatformSettings)
{
    {
        QSettings platform(QStringLiteral("Korvel"), QStringLiteral("Tavix"));
        platform.setValue(QStringLiteral("AppData/Unused/Kept"), QStringLiteral("as is"));
        platform.setValue(QStringLiteral("AppData/MessageTimeouts/Gone"), 5);
    }
    CSettingsStore::Load();
    EXPECT_EQ(QVariant(QStringLiteral("as is")),
              CSettingsStore::GetValue({QStringLiteral("AppData"), QStringLiteral("Unused")}, QStringLiteral("Kept")));
    CSettingsStore::SetValue({QStringLiteral("AppData"), QStringLiteral("MainWindow")}, QStringLiteral("Geometry"),
                             QByteArray("\x01\x02\x00\xff", 4));
    CSettingsStore::RemoveValue(QStringLiteral("AppData/MessageTimeouts/Gone"));
    CSettingsStore::Save();

    QSettings platform(QStringLiteral("Korvel"), QStringLiteral("Tavix"));
    EXPECT_EQ(QStringLiteral("as is"), platform.value(QStringLiteral("AppData/Unused/Kept")).toString());
    EXPECT_FALSE(platform.contains(QStringLiteral("AppData/MessageTimeouts/Gone"))) << "removed keys vanish at save";
    EXPECT_EQ(QByteArray("\x01\x02\x00\xff", 4), platform.value(QStringLiteral("AppData/MainWindow/Geometry")).toByteArray());

    CSettingsStore::Clear();
    CSettingsStore::Load();
    EXPECT_EQ(2, CSettingsStore::Count());
}
