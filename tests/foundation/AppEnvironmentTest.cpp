// Names, version text and fixed directories of the application.
#include "foundation/AppEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Checks the texts and directories the application derives from a few fixed inputs: a revision
// number, two title flags and the install directory. The directory tests replace the install
// directory, a setting that outlives a single call, so it is set before the getters run and reset
// at the end.
TEST(AppEnvironment, RevisionText)
{
    // Numbers 1 to 26 are single letters. Beyond that "z" is followed by the distance from 26 in
    // two digits, so 125 gives 99, where the text stays for larger numbers. Zero and below give no
    // letter.
    const struct {
        int n;
        const char *text;
    } cases[] = {{-1, ""}, {0, ""}, {1, "a"}, {2, "b"}, {26, "z"}, {27, "z01"}, {125, "z99"}, {400, "z99"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(QString::fromLatin1(c.text), GetRevisionText(c.n));
    }
}

TEST(AppEnvironment, NamesAndVersion)
{
    EXPECT_EQ(QStringLiteral("Korvel"), GetCompanyName());
    // The first flag adds the version, the second the descriptive subtitle.
    EXPECT_EQ(QStringLiteral("Tavix"), GetProductTitle(false, false));
    EXPECT_EQ(QStringLiteral("Tavix - The Vexlo Debugger"), GetProductTitle(false, true));
    const QString version = GetVersionText();
    EXPECT_TRUE(version.startsWith(QLatin1Char('V')));
    EXPECT_EQ(QStringLiteral("Tavix ") + version, GetProductTitle(true, false));
    // "V", major, ".", two-digit minor, revision letters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^V[0-9]+\\.[0-9]{2}([a-y]|z([0-9]{2})?)?$")).match(version).hasMatch())
        << version.toStdString();
}

TEST(AppEnvironment, FixedDirectories)
{
    SetInstallDirForTest(QStringLiteral("/opt/tavix"));
    EXPECT_EQ(QStringLiteral("/opt/tavix"), GetExecutableDir());
    EXPECT_EQ(QStringLiteral("/opt/tavix/Config/"), GetConfigDir());
    EXPECT_EQ(QStringLiteral("/opt/tavix/Config/Peripherals/"), GetPeripheralsDir());
    EXPECT_EQ(QStringLiteral("/opt/tavix/Plugins/"), GetPluginsDir());
    EXPECT_EQ(QStringLiteral("/opt/tavix/Doc/"), GetDocDir());
    EXPECT_EQ(QStringLiteral("/opt/tavix/Lib/"), GetLibDir());

    // For a path whose directory does not exist the extension chooses the directory, regardless of
    // case. An extension without a directory of its own, such as .elf, falls back to the install
    // directory.
    EXPECT_EQ(GetPeripheralsDir(), GetDefaultDir(QStringLiteral("/missing/chip.SVD")));
    EXPECT_EQ(GetDocDir(), GetDefaultDir(QStringLiteral("manual.pdf")));
    EXPECT_EQ(GetPluginsDir(), GetDefaultDir(QStringLiteral("CorePluginARM.so")));
    EXPECT_EQ(QStringLiteral("/opt/tavix"), GetDefaultDir(QStringLiteral("fw.elf")));

    QTemporaryDir dir;
    const QString existing = dir.path() + QStringLiteral("/board.svd");
    QFile f(existing);
    // The file must really exist, because then its own directory wins over the one for .svd.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Compared in canonical form, since the temporary directory may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(dir.path()).canonicalFilePath(), GetDefaultDir(existing));
    SetInstallDirForTest(QString());
}
