// The register description files the plugins name: found where the host looks, and in step with the plugins' register numbering.
#include "FakeProbeRegs.h"
#include "PluginHandle.h"

#include "debuginfo/RegisterTree.h"
#include "platform/vexlo/VexloRegs.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <set>
#include <string>

namespace {

struct Files {
    const char* plugin;
    const char* cpuFile;
    const char* periphFile;
};
const Files kFiles[] = {{"CorePluginARM", "CortexM.xml", "SimCortexM.svd"},
                        {"CorePluginRISCV", "RV32.xml", "SimRV32.svd"}};

void PrintTo(const Files& f, std::ostream* out) { *out << f.plugin; }

class DescriptionFiles : public testing::TestWithParam<Files> {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_plugin.Load(GetParam().plugin, &error)) << error;
        ASSERT_EQ(m_plugin.Api().pfGetStaticInfo(&m_info, sizeof(m_info)), 0);
        // A halted core in its reset state (thread mode on the main stack);
        // every other register holds a value that tells it apart.
        // RV32 control and status registers lie beyond the core registers.
        const uint32_t n = std::max<uint32_t>(m_info.NumDeviceRegs, VEXLO_RV_CSR_END);
        FakeProbeRegs::Reset(n);
        for (uint32_t p = 0; p < n; ++p)
            FakeProbeRegs::Set(p, kMark + p);
        if (GetParam().plugin == std::string("CorePluginARM")) {
            FakeProbeRegs::Set(VEXLO_ARM_XPSR, 0x01000000);
            FakeProbeRegs::Set(VEXLO_ARM_CONTROL, 0);
        }
    }
    void TearDown() override { FakeProbeRegs::Reset(0); }
    const CORE_PLUGIN_API& Api() const { return m_plugin.Api(); }

    static constexpr uint64_t kMark = 0x1000;
    PluginHandle m_plugin;
    CORE_STATIC_INFO m_info = {};
};

} // namespace

TEST_P(DescriptionFiles, NamesFitAndResolveInTheConfigFolders)
{
    char cpu[CORE_SHORT_TEXT_SIZE] = {};
    ASSERT_EQ(Api().pfGetCpuSVDFileName(0, cpu, sizeof(cpu)), 0);
    EXPECT_STREQ(cpu, GetParam().cpuFile);
    std::string periph(CORE_PLUGIN_PATH_SIZE, 'x');
    ASSERT_EQ(Api().pfGetPeriphSVDFileName(0, periph.data(), CORE_PLUGIN_PATH_SIZE), 0);
    EXPECT_STREQ(periph.c_str(), GetParam().periphFile);
    // The build tree is laid out like an installation: Config/CPU and Config/Peripherals.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(TAVIX_BUILD_DIR "/Config/CPU/") + QLatin1String(cpu)));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(TAVIX_BUILD_DIR "/Config/Peripherals/") + QLatin1String(periph.c_str())));
    // A cut name would name another file: a buffer too small gets nothing.
    char small[4] = {'z', 'z', 'z', 'z'};
    EXPECT_NE(Api().pfGetCpuSVDFileName(0, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "");
    EXPECT_NE(Api().pfGetPeriphSVDFileName(0, nullptr, 64), 0);
}

TEST_P(DescriptionFiles, CpuFileFollowsThePluginsRegisterNumbering)
{
    CRegisterTree tree(m_info.RegSize * 8);
    ASSERT_EQ(SVD_READ_OK,
              tree.ReadFile(QStringLiteral(TAVIX_BUILD_DIR "/Config/CPU/") + QLatin1String(GetParam().cpuFile), true));
    std::set<U32> described;
    for (const CRegisterItem* top : tree.TopItems) {
        const CRegisterGroup* group = AsGroup(top);
        ASSERT_EQ(REG_ITEM_CPU_GROUP, top->Kind);
        for (size_t j = 0; j < top->Children.size(); ++j) {
            const CRegister* reg = AsRegister(top->Children[j]);
            ASSERT_TRUE(reg) << "no sub-groups: their registers would not be read";
            if (!reg->Id.isEmpty()) {
                // Read by name: the value tells which probe register answered.
                uint64_t value = 0;
                EXPECT_EQ(Api().pfReadCPReg(reg->Id.toLatin1().constData(), 8, &value), 0) << reg->Id.toStdString();
                if (value >= kMark && value < kMark + m_info.NumDeviceRegs)
                    described.insert(uint32_t(value - kMark));
                continue;
            }
            EXPECT_LT(reg->Index, m_info.NumDeviceRegs) << reg->Name.toStdString();
            described.insert(reg->Index);
            // A mode-dependent group is re-mapped by position when the mode
            // changes: the file's numbers must be what that gives.
            if (group->CpuModeDependent) {
                EXPECT_EQ(Api().pfMapRegIndex(uint32_t(j)), int(reg->Index)) << reg->Name.toStdString();
            }
        }
    }
    // Every probe register of the core is shown somewhere.
    for (uint32_t p = 0; p < m_info.NumDeviceRegs; ++p)
        EXPECT_TRUE(described.count(p)) << "probe register " << p;
    // The registers callers look up by their common names.
    const QString pc = tree.GetRegsByIndex(uint32_t(Api().pfMapRegIndex(m_info.PCIndex))).value(0)->Name;
    const QString sp = tree.GetRegsByIndex(uint32_t(Api().pfMapRegIndex(m_info.SPIndex))).value(0)->AliasName;
    EXPECT_TRUE(pc.compare(QStringLiteral("pc"), Qt::CaseInsensitive) == 0
                || tree.GetRegsByIndex(uint32_t(Api().pfMapRegIndex(m_info.PCIndex))).value(0)->AliasName == QStringLiteral("PC"));
    EXPECT_TRUE(sp == QStringLiteral("SP") || sp == QStringLiteral("x2"));
}

INSTANTIATE_TEST_SUITE_P(Plugins, DescriptionFiles, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<Files>& info) { return std::string(info.param.plugin); });
