// The names of the current core's CPU registers, until the register descriptions name them.
#include "script/RegisterNames_p.h"

#include "core/Core.h"

#include <array>

namespace {

// The top byte of a core id names the family; 19 is RISC-V, the others that
// have a plugin are Cortex-M.
constexpr unsigned kFamilyRiscV = 19;

// Cortex-M core register numbering of the core plugin: 0..15 as DWARF numbers
// them, 16 the CFA (no register), 17..24 the special registers, 25.. S0..S31.
constexpr int kArmSpecialFirst = 17;
constexpr int kArmFloatFirst = 25;
constexpr int kArmFloatCount = 32;
const std::array<const char *, 8> kArmSpecial = {"XPSR", "MSP", "PSP", "PRIMASK", "BASEPRI", "FAULTMASK",
                                                 "CONTROL", "FPSCR"};
constexpr int kArmSP = 13, kArmLR = 14, kArmPC = 15;

// RISC-V: x0..x31 are 0..31, the PC 32.
constexpr int kRvPC = 32;
const std::array<const char *, 32> kRvAbi = {"zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2",
                                             "s0", "s1", "a0", "a1", "a2", "a3", "a4", "a5",
                                             "a6", "a7", "s2", "s3", "s4", "s5", "s6", "s7",
                                             "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};

// The number behind a prefix letter ("R12" gives 12); -1 when the rest is no
// plain decimal number below limit.
int NumberAfter(const QString &name, QChar prefix, int limit)
{
    if (name.size() < 2 || name[0].toLower() != prefix.toLower())
        return -1;
    bool ok = false;
    const int n = name.mid(1).toInt(&ok, 10);
    // "R012" and "R+1" are no register names.
    if (!ok || n < 0 || n >= limit || QString::number(n) != name.mid(1))
        return -1;
    return n;
}

int ArmIndexOf(const QString &name)
{
    const int r = NumberAfter(name, QLatin1Char('R'), 16);
    if (r >= 0)
        return r;
    const int s = NumberAfter(name, QLatin1Char('S'), kArmFloatCount);
    if (s >= 0)
        return kArmFloatFirst + s;
    const struct {
        const char *name;
        int index;
    } aliases[] = {{"SP", kArmSP}, {"LR", kArmLR}, {"PC", kArmPC}};
    for (const auto &a : aliases) {
        if (name.compare(QLatin1String(a.name), Qt::CaseInsensitive) == 0)
            return a.index;
    }
    for (size_t i = 0; i < kArmSpecial.size(); ++i) {
        if (name.compare(QLatin1String(kArmSpecial[i]), Qt::CaseInsensitive) == 0)
            return kArmSpecialFirst + static_cast<int>(i);
    }
    return -1;
}

int RiscVIndexOf(const QString &name)
{
    const int x = NumberAfter(name, QLatin1Char('x'), 32);
    if (x >= 0)
        return x;
    if (name.compare(QLatin1String("pc"), Qt::CaseInsensitive) == 0)
        return kRvPC;
    if (name.compare(QLatin1String("fp"), Qt::CaseInsensitive) == 0)
        return 8;   // s0
    for (size_t i = 0; i < kRvAbi.size(); ++i) {
        if (name.compare(QLatin1String(kRvAbi[i]), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

namespace RegisterNames {

int CoreIndexOf(const QString &name)
{
    if (!Core::IsPluginReady() || name.isEmpty())
        return -1;
    const unsigned family = CorePlugin::GetCurrentCoreId() >> 24;
    return family == kFamilyRiscV ? RiscVIndexOf(name.trimmed()) : ArmIndexOf(name.trimmed());
}

} // namespace RegisterNames
