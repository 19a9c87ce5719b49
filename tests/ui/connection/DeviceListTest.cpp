// Tests of the device list: size texts, wildcard rules, the model over the simulated probe's device table, filters and sorting.
#include "ui/connection/DeviceDataModel.h"
#include "ui/connection/DeviceDataProxyModel.h"
#include "ui/connection/DeviceItemDelegate.h"

#include "platform/vexlo/Vexlo.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What the library itself says of a device: the oracle of the model's cells.
struct LibraryDevice {
    QString name, manufacturer, core;
    // Sizes are the library's unsigned byte counts; the cell checks cast them to I32 because
    // FormatMemSize takes signed values.
    U32 coreId = 0, flash = 0, ram = 0;
};

// Asks the library directly instead of the model, so an error in the model's own lookup cannot
// hide in the expected values. A failed query is recorded with EXPECT, since ASSERT cannot be used
// in a function that returns a value, and the record is then built from the zeroed struct.
LibraryDevice FromLibrary(int index)
{
    VEXLOARM_DEVICE_INFO info{};
    info.SizeOfStruct = sizeof info;
    EXPECT_EQ(0, VEXLOARM_DEVICE_GetInfo(index, &info));
    // One byte more than the length passed below: the last byte stays zero, so the text ends even
    // if all 32 are filled.
    char core[33] = {};
    VEXLOARM_Core2CoreName(info.Core, core, 32);
    return {QString::fromLatin1(info.sName), QString::fromLatin1(info.sManu), QString::fromLatin1(core), info.Core,
            info.FlashSize, info.RAMSize};
}

// A device whose core belongs to none of these families is left out of the model, so the tests
// that expect m_count - 1 devices need every family in the library's table to be listed here.
const QList<int> kFamilies{6, 1, 3, 14, 7, 9, 10, 11, 15, 8, 12, 19};

// The model as the selection dialog fills it, behind its proxy.
class DeviceList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Index -1 with no struct returns the number of devices instead of describing one.
        m_count = VEXLOARM_DEVICE_GetInfo(-1, nullptr);
        ASSERT_GT(m_count, 20);
        m_model = new CDeviceDataModel(&m_owner);
        m_proxy = new CDeviceDataProxyModel(&m_owner);
        m_proxy->setSourceModel(m_model);
        // The testers are attached while the models are still empty, so they also watch the
        // changes made by the setters below. Warning mode logs a broken model rule instead of
        // aborting the run.
        m_modelTester = std::make_unique<QAbstractItemModelTester>(m_model, QAbstractItemModelTester::FailureReportingMode::Warning);
        m_proxyTester = std::make_unique<QAbstractItemModelTester>(m_proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
        // Every index goes in, the placeholder 0 included: leaving it out is the model's job and
        // is tested below.
        QList<int> devices;
        for (int i = 0; i < m_count; ++i)
            devices << i;
        m_model->SetCoreFamilies(kFamilies);
        // An empty id list sets no limit; only the families decide then.
        m_model->SetCoreIds({});
        m_model->SetDevices(devices);
    }
    // Device names of the proxy's rows below the filter row, in view order.
    QStringList ViewNames() const
    {
        QStringList names;
        for (int r = 1; r < m_proxy->rowCount(); ++r)
            names << m_proxy->index(r, CDeviceDataModel::COL_DEVICE).data().toString();
        return names;
    }

    // Members are destroyed in reverse order, so both testers are gone before this widget, which
    // was handed to the models as their owner.
    QWidget m_owner;
    // Counts the placeholder too. Visible devices are therefore m_count - 1, and with the filter
    // row added the unfiltered model has m_count rows again.
    int m_count = 0;
    CDeviceDataModel *m_model = nullptr;
    CDeviceDataProxyModel *m_proxy = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester, m_proxyTester;
};

TEST(DeviceListRules, MemorySizeTexts)
{
    struct Case { I32 bytes; const char *text; };
    // The texts follow from cutting divisions, by 1024 to KB and then by 1000 to MB. 1023999 bytes
    // give 999 KB, while 1024000 give 1000 KB and so 1 MB; 1572864 give 1536 KB, again 1 MB. The
    // negative case gives -2097152 KB and so -2097 MB.
    const Case kCases[] = {
        {1048576, "1 MB"}, {1024000, "1 MB"}, {1023999, "999 KB"}, {1023000, "999 KB"}, {0, "0 KB"},
        {1572864, "1 MB"}, {2 * 1048576, "2 MB"}, {1023, "0 KB"},
        {I32(0x80000000u), "-2097 MB"},   // sizes read as signed: the library keeps below 2 GiB
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(QString::fromLatin1(c.text), CDeviceDataModel::FormatMemSize(c.bytes));
    }
}

TEST(DeviceListRules, WildcardPatterns)
{
    struct Case { const char *text, *pattern; bool match; };
    // A leading star is looked at first and makes the rest a suffix, even if that rest ends in a
    // star. Otherwise a trailing star makes a prefix, and a pattern with neither is searched for
    // anywhere in the text. Only that one deciding star is special; the others must occur
    // literally.
    const Case kCases[] = {
        {"NWM32F407VG", "nwm32f4*", true},   // prefix, any case
        {"NWM32F103C8", "NWM32F4*", false},
        {"NWM32F407VG", "*g", true},         // suffix
        {"NWM32F407VC", "*G", false},
        {"NWM32F407VG", "407", true},        // contains
        {"NWM32F405RG", "407", false},
        {"A*B", "*A*B*", false},             // star at both ends: suffix of "A*B*"
        {"XA*B*", "*A*B*", true},
        {"A*B", "A*B", true},                // an inner star is a plain character
        {"AxB", "A*B", false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        EXPECT_EQ(c.match, CDeviceDataModel::MatchWildcard(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)));
    }
    // Texts that differ only in case count as duplicates and the first spelling stays: "Beta"
    // comes before "beta" in the input, "alpha" before "ALPHA".
    EXPECT_EQ((QStringList{"alpha", "Beta", "gamma"}),
              CDeviceDataModel::SortTextsNoCase({"gamma", "Beta", "alpha", "beta", "ALPHA"}));
}

TEST_F(DeviceList, ShowsEveryDeviceOfTheLibraryWithItsCells)
{
    // Device 0 is the library's placeholder with core 0: no family, not listed.
    ASSERT_EQ(m_count - 1, m_model->GetVisibleCount());
    ASSERT_EQ(m_count, m_model->rowCount()) << "visible devices plus the filter row";
    for (int c = 0; c < CDeviceDataModel::COLUMN_COUNT; ++c)
        EXPECT_EQ("*", m_model->index(0, c).data().toString()) << "no filter: a star";
    for (int r = 1; r < m_model->rowCount(); ++r) {
        const QModelIndex first = m_model->index(r, 0);
        // The internal id carries the library's device index, so the check does not depend on the
        // row order.
        const int device = int(first.internalId());
        SCOPED_TRACE(device);
        const LibraryDevice lib = FromLibrary(device);
        EXPECT_EQ(lib.manufacturer, m_model->index(r, 0).data().toString());
        EXPECT_EQ(lib.name, m_model->index(r, 1).data().toString());
        EXPECT_EQ(lib.core, m_model->index(r, 2).data().toString());
        EXPECT_EQ(1, m_model->index(r, 3).data().toInt());
        EXPECT_EQ(CDeviceDataModel::FormatMemSize(I32(lib.flash)), m_model->index(r, 4).data().toString());
        EXPECT_EQ(CDeviceDataModel::FormatMemSize(I32(lib.ram)), m_model->index(r, 5).data().toString());
        EXPECT_EQ(lib.name, m_model->index(r, 1).data(Qt::ToolTipRole).toString());
        // Device cells are not selectable through the view's own flags; the chosen device is
        // marked with SetSelectedDevice instead.
        EXPECT_FALSE(m_model->flags(first) & Qt::ItemIsSelectable);
        // The way back from name to index holds only while no two devices share a name.
        EXPECT_EQ(device, CDeviceDataModel::FindDevice(lib.name));
    }
    // The filter row is edited in place, which is how a filter gets typed into the table.
    EXPECT_TRUE(m_model->flags(m_model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(-1, CDeviceDataModel::FindDevice(QStringLiteral("nwm32f407vg"))) << "names compare with case";
    EXPECT_EQ("Manufacturer", m_model->headerData(0, Qt::Horizontal).toString());
    EXPECT_EQ("RAM Size", m_model->headerData(5, Qt::Horizontal).toString());
}

TEST_F(DeviceList, SupportedCoreIdsNarrowTheList)
{
    m_model->SetCoreIds({int(VEXLO_CORE_RV32)});
    // Makes sure that the loop below has rows to check.
    ASSERT_GT(m_model->GetVisibleCount(), 3);
    for (int r = 1; r < m_model->rowCount(); ++r)
        EXPECT_EQ(QStringLiteral("RV32IMAC"), m_model->index(r, 2).data().toString());
    // The RV32 id set above still applies, and a device must pass both the id list and the family
    // list. Family 3 does not contain that id, so nothing is left.
    m_model->SetCoreFamilies({3});
    EXPECT_EQ(0, m_model->GetVisibleCount()) << "an id outside the families shows nothing";
    EXPECT_EQ(1, m_model->rowCount()) << "the filter row stays";
}

TEST_F(DeviceList, ColumnFiltersCombine)
{
    struct Case { const char *name; int column; const char *filter; int column2; const char *filter2; QStringList expect; };
    // A column2 of -1 means that there is no second filter. The expected names stand in the
    // proxy's unsorted order, as this test never calls sort.
    const Case kCases[] = {
        {"device prefix, any case", 1, "nwm32F4*", -1, "", {"NWM32F405RG", "NWM32F407VG", "NWM32F407ZG"}},
        {"device contains", 1, "407", -1, "", {"NWM32F407VG", "NWM32F407ZG"}},
        {"flash size text", 4, "640 KB", -1, "", {"AUR-LPC55S69"}},
        {"manufacturer and core together", 0, "Aurora*", 2, "cortex-m7", {"AUR-RT1062"}},
        {"nothing matches", 1, "*NOPE", -1, "", {}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The proxy lives through all cases, so the filters of the previous one have to be emptied
        // first.
        for (int col = 0; col < CDeviceDataModel::COLUMN_COUNT; ++col)
            m_proxy->SetFilter(col, QString());
        m_proxy->SetFilter(c.column, QString::fromLatin1(c.filter));
        if (c.column2 >= 0)
            m_proxy->SetFilter(c.column2, QString::fromLatin1(c.filter2));
        EXPECT_EQ(c.expect, ViewNames());
        EXPECT_EQ(int(c.expect.size()) + 1, m_proxy->rowCount()) << "the filter row stays";
        EXPECT_EQ(QString::fromLatin1(c.filter), m_proxy->index(0, c.column).data().toString()) << "the filter row shows it";
    }
    // Only the filter row takes edits through the proxy.
    EXPECT_FALSE(m_proxy->setData(m_proxy->index(1, 1), QStringLiteral("x")));
    // The last case left "*NOPE" in this column, so it is this star that brings the rows back.
    EXPECT_TRUE(m_proxy->setData(m_proxy->index(0, 1), QStringLiteral("*")));
    EXPECT_TRUE(m_proxy->setData(m_proxy->index(0, 0), QStringLiteral("")));
    EXPECT_TRUE(m_proxy->setData(m_proxy->index(0, 4), QStringLiteral("*")));
    EXPECT_EQ(m_count - 1, int(ViewNames().size())) << "empty and star filters pass everything";
}

TEST_F(DeviceList, SortingKeepsTheFilterRowFirst)
{
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        for (int column : {0, 1, 4}) {
            SCOPED_TRACE(column);
            m_proxy->sort(column, order);
            // Row 0 must stay on top in descending order too, so it cannot simply take part in the
            // comparison.
            EXPECT_EQ(0, m_proxy->mapToSource(m_proxy->index(0, 0)).row());
            QStringList texts;
            for (int r = 1; r < m_proxy->rowCount(); ++r)
                texts << m_proxy->index(r, column).data().toString();
            QStringList sorted = texts;
            // Only the texts are compared, so rows with equal cells may come in either order. As
            // texts, "1 MB" sorts before "256 KB" in ascending order because '1' is less than '2'.
            std::stable_sort(sorted.begin(), sorted.end(), [order](const QString &a, const QString &b) {
                // Descending order swaps the operands instead of negating the result: a negated
                // "less" would be true for equal texts, which std::stable_sort does not allow.
                return order == Qt::AscendingOrder ? a.compare(b) < 0 : b.compare(a) < 0;
            });
            EXPECT_EQ(sorted, texts) << "sizes sort as texts";
        }
    }
}

TEST_F(DeviceList, SelectionColoursOnlyItsDeviceRow)
{
    const int device = CDeviceDataModel::FindDevice(QStringLiteral("SIM-CM0"));
    // Rules out both -1, for a name that is not found, and 0, the placeholder that has no row.
    ASSERT_GE(device, 1);
    m_model->SetSelectedDevice(device);
    const QModelIndex row = m_model->GetDeviceIndex(device);
    ASSERT_TRUE(row.isValid());
    EXPECT_TRUE(m_model->index(row.row(), 1).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(m_model->index(0, 1).data(Qt::BackgroundRole).isValid()) << "the filter row is never highlighted";
    // Looks at another device's row: row 1, or row 2 if the selected device is itself in row 1.
    EXPECT_FALSE(m_model->index(row.row() == 1 ? 2 : 1, 1).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(m_model->GetDeviceIndex(0).isValid()) << "the placeholder is not listed";
}

TEST_F(DeviceList, FilterEditorsOfferDistinctSortedChoices)
{
    const QStringList manufacturers = m_model->GetManufacturerList();
    EXPECT_EQ((QStringList{"Aurora Semiconductor", "Kestrel Devices", "Lumen RISC", "Northwind Micro", "Tavix Simulator"}),
              manufacturers);
    EXPECT_TRUE(m_model->GetCoreNameList().contains(QStringLiteral("RV32IMAC")));

    QTableView view;
    view.setModel(m_proxy);
    auto *delegate = new CDeviceItemDelegate(&view);
    // The delegate serves row 0 only; device rows keep the view's default one.
    view.setItemDelegateForRow(0, delegate);
    QStyleOptionViewItem option;
    // The test owns the editors. They are declared after the view, so they are deleted before the
    // viewport they were created for.
    std::unique_ptr<QWidget> combo(delegate->createEditor(view.viewport(), option, m_proxy->index(0, 0)));
    auto *box = qobject_cast<QComboBox *>(combo.get());
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("*", box->itemText(0));
    // One entry per manufacturer plus the star that clears the filter: 5 + 1 = 6.
    EXPECT_EQ(manufacturers.size() + 1, box->count());
    std::unique_ptr<QWidget> line(delegate->createEditor(view.viewport(), option, m_proxy->index(0, 1)));
    auto *edit = qobject_cast<QLineEdit *>(line.get());
    ASSERT_NE(nullptr, edit) << "the device column filters by free text";
    // Typing becomes the filter after a short delay, not per key.
    delegate->setEditorData(edit, m_proxy->index(0, 1));
    edit->setText(QStringLiteral("KST-*"));
    // No events are processed between setText and this line, so a delayed filter cannot have
    // arrived yet; the wait below then lets the timer run.
    EXPECT_EQ("*", m_model->GetFilterText(1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_model->GetFilterText(1) == QLatin1String("KST-*"); }, 2000));
    EXPECT_EQ((QStringList{"KST-SAMD21J18", "KST-SAME54P20", "KST-SAME70Q21"}), ViewNames());
}

TEST_F(DeviceList, ANewModelEmptiesTheSharedCaches)
{
    EXPECT_GE(CDeviceDataModel::FindDevice(QStringLiteral("SIM-RV32")), 1);
    // FindDevice is static and searches caches shared by all models. Constructing a second model
    // clears them even though the fixture's model is still alive and filled.
    CDeviceDataModel fresh(nullptr);
    EXPECT_EQ(-1, CDeviceDataModel::FindDevice(QStringLiteral("SIM-RV32"))) << "only loaded devices are found";
    // The name is still available because GetDeviceName, unlike FindDevice, does not depend on the
    // loaded devices.
    EXPECT_EQ(QStringLiteral("SIM-RV32"), CDeviceDataModel::GetDeviceName(VEXLOARM_DEVICE_GetIndex("SIM-RV32")));
    EXPECT_EQ(70, fresh.GetColumnWidth(4));
    // 13 characters of 8 pixels plus 18 make 122.
    EXPECT_EQ(8 * 13 + 18, fresh.GetColumnWidth(0)) << "without an owner a character counts 8 pixels";
    // A negative index (no selection) is named without asking the library.
    EXPECT_EQ(QString(), CDeviceDataModel::GetDeviceName(-1));
    // No selection gives core id 0, the same id that the placeholder device has.
    EXPECT_EQ(0, CDeviceDataModel::GetCoreId(-1));
    char name[32];
    VEXLOARM_Core2CoreName(0, name, sizeof name);
    // So the id 0 of a missing selection would still produce a text: whoever wants an empty one
    // has to test the device index, not the core name.
    EXPECT_STRNE("", name) << "core 0 is named too";
}

} // namespace
