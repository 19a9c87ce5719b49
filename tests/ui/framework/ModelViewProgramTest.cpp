// A table window over the real program database on the simulated target: contents against nm, sorting, navigation.
#include "app/Engine.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"

#include "tests/support/MissingTool.h"
#include "tests/support/TableTestWindow.h"
#include "tests/support/WindowTestHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Runs once for each of two sample firmwares. The fixture starts an engine session, loads the
// matching ELF into the global ElfApi database and docks a function table in a host window, while
// nm supplies an independent symbol list from the same ELF. The test fills the table once and
// keeps working on that window, so a sort order or current item set by one step carries into the
// next. Cells are compared through their displayed text: name, hexadecimal address, decimal size.
struct NmSymbol {
    U32 addr;
    U32 size;
};

// nm's defined function symbols (text section, with a size) by name.
QMap<QString, NmSymbol> NmFunctions(const QString &elf)
{
    QMap<QString, NmSymbol> result;
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-S"), QStringLiteral("--defined-only"), elf});
    // A timeout or a failed start gives an empty map, which the test rejects before it compares
    // any row.
    if (!nm.waitForFinished(30000))
        return result;
    for (const QString &line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A sized symbol has four fields: address, size, type, name. Symbols without a size have
        // three and drop out here. Ignoring case accepts both global (T) and local (t) text
        // symbols; weak ones (W) are left out.
        if (f.size() != 4 || f[2].compare(QStringLiteral("t"), Qt::CaseInsensitive) != 0)
            continue;
        // Bit 0 is cleared to get the even code address: 08000141 becomes 0x08000140. If a name
        // occurs twice, the later line wins.
        result.insert(f[3], NmSymbol {f[0].toUInt(nullptr, 16) & ~1u, f[1].toUInt(nullptr, 16)});
    }
    return result;
}

class ProgramTable : public ::testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("nm")).isEmpty())
            TAVIX_SKIP_MISSING() << "nm is not installed";
        m_elf = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(GetParam().file));
        m_engine = std::make_unique<CEngine>();
        const QString error = StartSession(m_engine->Device(), GetParam());
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        ASSERT_EQ(ElfApi::ELF_API_OK, ElfApi::Init(m_elf));
        m_host = std::make_unique<CTestHostWindow>();
        m_host->setGeometry(40, 40, 800, 520);
        // The cast holds because the factory lambda creates exactly this window type.
        m_window = static_cast<CProgramFunctionsWindow *>(m_host->AddDocked(
            QStringLiteral("Functions"), Qt::LeftDockWidgetArea,
            [](CDockWindow *dock) -> CWindow * { return new CProgramFunctionsWindow(dock); }));
        m_host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    }
    void TearDown() override
    {
        // Teardown runs against the order of setup: the window goes while the database and the
        // engine it shows still exist.
        m_host.reset();
        ElfApi::Deinit();
        // GoogleTest calls TearDown even after SetUp ended early, so the engine may not exist yet.
        if (m_engine)
            m_engine->Stop();
        m_engine.reset();
        qInstallMessageHandler(nullptr);
    }
    // The sorting checks rely on the cells arriving in the view's current row order.
    QStringList Column(int col)
    {
        QStringList texts;
        for (const QModelIndex &i : m_window->GetAllItems(col, false))
            texts.append(i.data().toString());
        return texts;
    }

    QString m_elf;
    std::unique_ptr<CEngine> m_engine;
    std::unique_ptr<CTestHostWindow> m_host;
    CProgramFunctionsWindow *m_window = nullptr;
};

} // namespace

TEST_P(ProgramTable, ShowsSortsAndNavigatesTheProgramsFunctions)
{
    ASSERT_GT(m_window->Fill(), 5);
    QApplication::processEvents();
    EXPECT_TRUE(m_window->IsVisible());
    EXPECT_FALSE(m_window->IsEmpty());

    // Every row agrees with nm's symbol table where nm lists the function.
    const QMap<QString, NmSymbol> nm = NmFunctions(m_elf);
    ASSERT_FALSE(nm.isEmpty());
    int compared = 0;
    // No sort may come between these three reads: index r must mean the same row in each list.
    const QStringList names = Column(0);
    const QStringList addrs = Column(1);
    const QStringList sizes = Column(2);
    for (int r = 0; r < names.size(); ++r) {
        const auto it = nm.constFind(names[r]);
        if (it == nm.constEnd())
            continue;
        EXPECT_EQ(it->addr, addrs[r].toUInt(nullptr, 16)) << names[r].toStdString();
        EXPECT_EQ(it->size, sizes[r].toUInt()) << names[r].toStdString();
        ++compared;
    }
    // Unmatched names are skipped above, so without this minimum a table sharing no name with nm
    // would pass.
    EXPECT_GE(compared, 5);
    EXPECT_TRUE(names.contains(QStringLiteral("main")));

    // Sorting by the name, case-insensitively, in both directions.
    m_window->SetSortIndicator(0, 1);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(sorted, Column(0));
    // By the address (hexadecimal cells) and by the size (decimal), descending.
    m_window->SetSortIndicator(1, 0);
    const QStringList byAddr = Column(1);
    for (int r = 1; r < byAddr.size(); ++r)
        EXPECT_GE(byAddr[r - 1].toUInt(nullptr, 16), byAddr[r].toUInt(nullptr, 16));
    m_window->SetSortIndicator(2, 0);
    const QStringList bySize = Column(2);
    // Sizes are compared as numbers: as text, "96" would rank above "128".
    for (int r = 1; r < bySize.size(); ++r)
        EXPECT_GE(bySize[r - 1].toUInt(), bySize[r].toUInt());

    // Find moves to the function; Down goes to the next row in view order.
    const QModelIndex found = m_window->FindItem(0, QStringLiteral("MAIN"));
    ASSERT_TRUE(found.isValid());
    EXPECT_EQ(QStringLiteral("main"), found.data().toString());
    m_window->SetCurrentItem(found);
    m_window->GetView()->setFocus();
    // Fetched before the key press, while main is still current. The rows are still sorted by
    // descending size, so this neighbour is not the next function by address.
    const QModelIndex below = m_window->GetItemBelow(found);
    QTest::keyClick(m_window->GetView(), Qt::Key_Down);
    // If main is the last row, nothing lies below it and the row check is left out.
    if (below.isValid()) {
        EXPECT_EQ(below.row(), m_window->GetCurrentIndex(0).row());
    }
    // The row's address column is the program database's start of the function.
    const QModelIndex current = m_window->MapToSource(m_window->GetCurrentIndex(1));
    const QString name = current.siblingAtColumn(0).data().toString();
    // A name nm does not list gives address 0, so the row reached must also be one of nm's
    // functions.
    EXPECT_EQ(current.data().toString().toUInt(nullptr, 16), nm.value(name, NmSymbol {0, 0}).addr) << name.toStdString();

    // The widths fit the contents: no column is left at the header's default.
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(m_window->GetColumnWidth(c), 27) << c;
}

INSTANTIATE_TEST_SUITE_P(Demo, ProgramTable, ::testing::Values(kCortexM_O0, kRv32_O0),
                         [](const ::testing::TestParamInfo<SampleFirmware> &info) {
                             // GoogleTest allows only letters, digits and underscores in this
                             // suffix, and each must be unique.
                             return std::string(info.param.file);
                         });
