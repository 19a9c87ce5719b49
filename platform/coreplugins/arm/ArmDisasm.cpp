// Disassembly text of Thumb (and ARM-state) instructions through Capstone.
#include "platform/coreplugins/arm/ArmDisasm.h"

#include "platform/coreplugins/arm/ThumbDecoder.h"
#include "platform/coreplugins/common/HostAccess.h"
#include "platform/coreplugins/common/PluginCommon.h"

#include <capstone/capstone.h>

#include <cstdio>

namespace ArmCore {

namespace {
// Longest run decoded at once: an IT instruction and its four instructions.
constexpr uint32_t kMaxRun = 2 + 4 * 4;

const char* const s_regNames[16] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7",
                                    "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};

// ARMv8-M encodings that Capstone 4 does not know (security extension, and
// UDF, which it prints as "trap"). Result: text written, else false.
bool FormatV8MExtra(uint16_t hw1, uint16_t hw2, char* sBuf, size_t size)
{
    if ((hw1 & 0xFF00) == 0xDE00) {
        std::snprintf(sBuf, size, "udf\t#%u", hw1 & 0xFFu);
    } else if ((hw1 & 0xFF07) == 0x4704) {
        std::snprintf(sBuf, size, "%s\t%s", (hw1 & 0x80) ? "blxns" : "bxns", s_regNames[(hw1 >> 3) & 0xF]);
    } else if (ThumbLength(hw1) == 2) {
        return false;
    } else if (hw1 == 0xE97F && hw2 == 0xE97F) {
        std::snprintf(sBuf, size, "sg");
    } else if ((hw1 & 0xFFF0) == 0xE840 && (hw2 & 0xF03F) == 0xF000) {
        static const char* const s_tt[4] = {"tt", "ttt", "tta", "ttat"};
        std::snprintf(sBuf, size, "%s\t%s, %s", s_tt[(hw2 >> 6) & 3], s_regNames[(hw2 >> 8) & 0xF],
                      s_regNames[hw1 & 0xF]);
    } else if ((hw1 & 0xFFF0) == 0xF7F0 && (hw2 & 0xF000) == 0xA000) {
        std::snprintf(sBuf, size, "udf.w\t#%u", ((hw1 & 0xFu) << 12) | (hw2 & 0xFFFu));
    } else {
        return false;
    }
    return true;
}

// Reads [start, end) parcel by parcel; the last one may lie past readable memory.
uint32_t ReadRun(uint64_t start, uint64_t end, uint8_t* pBuf)
{
    uint32_t n = 0;
    for (uint64_t a = start; a < end && n + 2 <= kMaxRun; a += 2) {
        uint16_t hw = 0;
        if (CoreSupport::ReadParcel(a, &hw) != 0)
            break;
        pBuf[n++] = static_cast<uint8_t>(hw);
        pBuf[n++] = static_cast<uint8_t>(hw >> 8);
    }
    return n;
}

// Runs Capstone over code at runAddr and writes the text of the instruction at addr.
int CapstoneText(const uint8_t* pCode, uint32_t numBytes, uint64_t runAddr, uint64_t addr,
                 bool armState, char* sText, uint32_t size)
{
    csh handle = 0;
    cs_mode mode = armState ? CS_MODE_ARM : static_cast<cs_mode>(CS_MODE_THUMB | CS_MODE_MCLASS | CS_MODE_V8);
    if (cs_open(CS_ARCH_ARM, mode, &handle) != CS_ERR_OK)
        return -1;
    cs_insn* pInsn = nullptr;
    size_t count = cs_disasm(handle, pCode, numBytes, runAddr, 0, &pInsn);
    int result = -1;
    for (size_t i = 0; i < count; i++) {
        if (pInsn[i].address != addr)
            continue;
        char buf[CORE_DISASM_TEXT_SIZE * 2];
        if (pInsn[i].op_str[0] != '\0')
            std::snprintf(buf, sizeof(buf), "%s\t%s", pInsn[i].mnemonic, pInsn[i].op_str);
        else
            std::snprintf(buf, sizeof(buf), "%s", pInsn[i].mnemonic);
        CoreSupport::CopyText(sText, size, buf);
        result = pInsn[i].size;
        break;
    }
    if (count > 0)
        cs_free(pInsn, count);
    cs_close(&handle);
    return result;
}
}  // namespace

int DisassembleArm(uint64_t addr, bool armState, char* sText, uint32_t size)
{
    if (sText == nullptr || size == 0)
        return -1;
    uint8_t code[kMaxRun];
    char buf[CORE_DISASM_TEXT_SIZE];
    if (armState) {
        if (CoreSupport::ReadBytes(addr, 4, code) != 0)
            return -1;
        if (CapstoneText(code, 4, addr, addr, true, sText, size) > 0)
            return 4;
        std::snprintf(buf, sizeof(buf), ".inst\t0x%02x%02x%02x%02x", code[3], code[2], code[1], code[0]);
        CoreSupport::CopyText(sText, size, buf);
        return 4;
    }
    uint16_t hw1 = 0;
    uint16_t hw2 = 0;
    if (CoreSupport::ReadParcel(addr, &hw1) != 0)
        return -1;
    int len = ThumbLength(hw1);
    if (len == 4 && CoreSupport::ReadParcel(addr + 2, &hw2) != 0)
        return -1;
    if (FormatV8MExtra(hw1, hw2, buf, sizeof(buf)))
        return CoreSupport::CopyText(sText, size, buf) == 0 ? len : -1;
    // Decode from the IT instruction, if any, so that Capstone shows the condition.
    int64_t itAddr = ItBlockStart(addr);
    uint64_t runAddr = itAddr >= 0 ? static_cast<uint64_t>(itAddr) : addr;
    uint32_t numBytes = ReadRun(runAddr, addr + len, code);
    if (numBytes == addr + len - runAddr && CapstoneText(code, numBytes, runAddr, addr, false, sText, size) > 0)
        return len;
    if (len == 4)
        std::snprintf(buf, sizeof(buf), ".inst.w\t0x%04x%04x", hw1, hw2);
    else
        std::snprintf(buf, sizeof(buf), ".inst.n\t0x%04x", hw1);
    CoreSupport::CopyText(sText, size, buf);
    return len;
}

}  // namespace ArmCore
