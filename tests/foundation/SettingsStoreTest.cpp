// The settings store: keys, child keys and the round trip through the
// platform settings (a temporary settings file; see the test main).
#include "foundation/FileHelpers.h"
#include "foundation/SettingsStore.h"
#include "tests/support/MissingTool.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QFileInfo>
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

// Both instances read the file at their start; the other one ends first.
// What this one writes at its end is its own changes over the file as it is
// then: the other's recent project, colour and new key stay; a value this
// one stored unchanged (a list of one project, read back as a text) is no
// change; the key it removed is gone.
TEST_F(SettingsStore, TwoInstancesKeepEachOthersChanges)
{
    const QStringList window = {QStringLiteral("AppData"), QStringLiteral("MainWindow")};
    const QString recent = QStringLiteral("AppData/MainWindow/RecentProjects");
    const QString colour = QStringLiteral("AppData/Preferences/Colors/COLOR_PC_ACTIVE");
    {
        QSettings file(QStringLiteral("Korvel"), QStringLiteral("Tavix"));
        file.setValue(recent, QStringList{QStringLiteral("/p/a.vdebug")});
        file.setValue(colour, QStringLiteral("#111111"));
        file.setValue(QStringLiteral("AppData/MainWindow/Geometry"), QByteArray("old"));
        file.setValue(QStringLiteral("AppData/Unused/Old"), 1);
    }
    CSettingsStore::Load();
    {
        QSettings other(QStringLiteral("Korvel"), QStringLiteral("Tavix"));
        other.setValue(recent, QStringList{QStringLiteral("/p/b.vdebug"), QStringLiteral("/p/a.vdebug")});
        other.setValue(colour, QStringLiteral("#222222"));
        other.setValue(QStringLiteral("AppData/Other/New"), 5);
    }
    CSettingsStore::SetValue(window, QStringLiteral("Geometry"), QByteArray("mine"));
    CSettingsStore::SetValue(window, QStringLiteral("RecentProjects"), QStringList{QStringLiteral("/p/a.vdebug")});
    CSettingsStore::SetValue({QStringLiteral("AppData"), QStringLiteral("Preferences"), QStringLiteral("Colors")},
                             QStringLiteral("COLOR_PC_ACTIVE"), QStringLiteral("#111111"));
    EXPECT_EQ(1, CSettingsStore::RemoveValue(QStringLiteral("AppData/Unused/Old")));
    QString why;
    ASSERT_TRUE(CSettingsStore::Save(&why)) << why.toStdString();

    QSettings file(QStringLiteral("Korvel"), QStringLiteral("Tavix"));
    EXPECT_EQ((QStringList{QStringLiteral("/p/b.vdebug"), QStringLiteral("/p/a.vdebug")}), file.value(recent).toStringList());
    EXPECT_EQ(QStringLiteral("#222222"), file.value(colour).toString());
    EXPECT_EQ(5, file.value(QStringLiteral("AppData/Other/New")).toInt());
    EXPECT_EQ(QByteArray("mine"), file.value(QStringLiteral("AppData/MainWindow/Geometry")).toByteArray());
    EXPECT_FALSE(file.contains(QStringLiteral("AppData/Unused/Old")));
}

// The settings folder on a real small disk: full, with a few pages free, or
// read-only. Save says so with the system's reason and leaves the old file
// byte for byte (Qt's own writer cut it to whole pages or emptied it, and
// reported nothing); nothing is left beside it. With room again the whole
// store is written.
TEST_F(SettingsStore, OnASmallDiskTheSettingsFileIsWholeOrUnchanged)
{
    TestSupport::SmallDisk disk(64 * 1024);
    if (!disk.Mounted())
        TAVIX_SKIP_MISSING() << disk.Error().toStdString();
    // The test main's settings folder comes back at the end.
    const QString home = QFileInfo(CSettingsStore::FilePath()).absoluteDir().absolutePath();
    const QString testRoot = QFileInfo(home).absolutePath();
    struct Restore {
        QString root;
        ~Restore() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root); }
    } restore{testRoot};
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, disk.Path());
    const QString path = CSettingsStore::FilePath();
    ASSERT_TRUE(path.startsWith(disk.Path())) << path.toStdString();

    const QStringList window = {QStringLiteral("AppData"), QStringLiteral("MainWindow")};
    CSettingsStore::SetValue(window, QStringLiteral("Geometry"), QByteArray(300, '\x01'));
    CSettingsStore::SetValue(window, QStringLiteral("RecentProjects"),
                             QStringList{QStringLiteral("/home/u/a.vdebug"), QStringLiteral("/home/u/b.vdebug")});
    ASSERT_TRUE(CSettingsStore::Save());
    const QByteArray old = ReadFileBytes(path);
    ASSERT_FALSE(old.isEmpty());
    const QStringList files = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(QStringList{QStringLiteral("Tavix.conf")}, files);
    // About 30 KB more: more than a few pages.
    for (int i = 0; i < 250; ++i)
        CSettingsStore::SetValue(kTimeouts, QStringLiteral("Message%1").arg(i), QString(100, QLatin1Char('a' + i % 26)));

    for (const TestSupport::DISK_LIMIT &limit : TestSupport::kDiskLimits) {
        SCOPED_TRACE(limit.name);
        ASSERT_TRUE(disk.Impose(limit));
        QString why;
        EXPECT_FALSE(CSettingsStore::Save(&why));
        EXPECT_EQ(QString::fromLatin1(limit.reason), why);
        EXPECT_EQ(old, ReadFileBytes(path));
        EXPECT_EQ(files, QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden));
        ASSERT_TRUE(disk.Lift());
    }
    ASSERT_TRUE(CSettingsStore::Save());
    const int stored = CSettingsStore::Count();
    CSettingsStore::Clear();
    CSettingsStore::Load();
    EXPECT_EQ(stored, CSettingsStore::Count());
    EXPECT_EQ(QVariant(QString(100, QLatin1Char('a' + 249 % 26))),
              CSettingsStore::GetValue(kTimeouts, QStringLiteral("Message249")));
}
