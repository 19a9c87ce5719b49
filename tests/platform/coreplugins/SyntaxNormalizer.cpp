// Maps disassembler spellings onto one form, so that objdump, Capstone and our text compare.
#include "SyntaxNormalizer.h"

#include <algorithm>
#include <map>

namespace {
// Reduces mnemonics to lower case and then to one name per operation, so text from different
// disassemblers can be compared. ARM aliases depend on the operands, while RISC-V aliases depend
// on the mnemonic alone. The call, return and conditional-branch tests run on the normalized name,
// so a change to the alias rules also changes what they match. ItBlockLength works on the
// lower-cased text directly.
bool StartsWith(const std::string& s, const char* p)
{
    return s.rfind(p, 0) == 0;
}

bool EndsWith(const std::string& s, const std::string& e)
{
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string NormalizeArm(std::string m, const std::string& ops)
{
    // The width suffix goes first because the later comparisons expect bare names: "stmdb.w" with
    // "sp!, {r4, lr}" becomes "stmdb" and then "push".
    if (EndsWith(m, ".n") || EndsWith(m, ".w"))
        m.resize(m.size() - 2);
    bool spWriteBack = StartsWith(ops, "sp!");
    if ((m == "stmdb" || m == "stmfd") && spWriteBack)
        m = "push";
    else if ((m == "ldmia" || m == "ldm" || m == "ldmfd") && spWriteBack)
        m = "pop";
    // Runs after the stack forms, so "ldmia sp!, {r4, pc}" is already "pop" and only other base
    // registers reach "ldm".
    if (m == "stmia" || m == "stmea")
        m = "stm";
    else if (m == "ldmia" || m == "ldmfd")
        m = "ldm";
    // "add r0, pc, #n" is "adr r0, <label>".
    if ((m == "add" || m == "addw" || m == "sub" || m == "subw") && ops.find(", pc, #") != std::string::npos)
        m = "adr";
    // "mov r0, r1, lsl #2" is the shift instruction "lsl r0, r1, #2".
    if (m == "mov" || m == "movs") {
        for (const char* sh : {"lsl", "lsr", "asr", "ror"}) {
            // For "movs" the flag-setting suffix is kept: "movs r0, r1, lsl #2" gives "lsls".
            if (ops.find(std::string(", ") + sh + " #") != std::string::npos)
                m = std::string(sh) + (m == "movs" ? "s" : "");
        }
    }
    // Condition spellings: cs = hs, cc = lo.
    if (EndsWith(m, "cs"))
        m.replace(m.size() - 2, 2, "hs");
    else if (EndsWith(m, "cc"))
        m.replace(m.size() - 2, 2, "lo");
    return m;
}

std::string NormalizeRv(std::string m)
{
    // The prefix must go before the lookup, since the table holds only full-size names: "c.addi"
    // becomes "addi" and then "add". Names not in the table, such as "addiw", pass through
    // unchanged.
    if (StartsWith(m, "c."))
        m.erase(0, 2);
    static const std::map<std::string, std::string> s_immForms = {
        {"addi", "add"}, {"andi", "and"}, {"ori", "or"}, {"xori", "xor"}, {"slli", "sll"},
        {"srli", "srl"}, {"srai", "sra"}, {"slti", "slt"}, {"sltiu", "sltu"},
        {"csrwi", "csrw"}, {"csrsi", "csrs"}, {"csrci", "csrc"},
        {"csrrwi", "csrrw"}, {"csrrsi", "csrrs"}, {"csrrci", "csrrc"}};
    auto it = s_immForms.find(m);
    return it != s_immForms.end() ? it->second : m;
}
}  // namespace

std::string NormalizeMnemonic(bool arm, const std::string& mnemonic, const std::string& operands)
{
    std::string m = Lower(mnemonic);
    return arm ? NormalizeArm(m, Lower(operands)) : NormalizeRv(m);
}

InstClass ClassifyReference(bool arm, const std::string& mnemonic, const std::string& operands)
{
    std::string m = Lower(mnemonic);
    std::string ops = Lower(operands);
    if (arm) {
        m = NormalizeArm(m, ops);
        // "bl" is compared whole because a prefix test would also take the conditional branches
        // "bls" and "blt".
        if (m == "bl" || StartsWith(m, "blx"))
            return INST_CALL;
        // A pop returns only when it loads pc. The register list is ordered, so pc stands last and
        // "pc}" finds it.
        bool popsPc = (StartsWith(m, "pop") || (m == "ldm" && StartsWith(ops, "sp!")))
                      && ops.find("pc}") != std::string::npos;
        if ((StartsWith(m, "bx") && ops == "lr") || popsPc || (m == "ldr" && ops == "pc, [sp], #4")
            || (m == "mov" && ops == "pc, lr"))
            return INST_RETURN;
        return INST_OTHER;
    }
    m = NormalizeRv(m);
    bool singleOperand = ops.find(',') == std::string::npos;
    // With one operand, as in "jal foo", the link register ra is implied. With two, the first
    // decides: "jal ra, foo" links and is a call, "jal zero, foo" is a plain jump. t0 is the
    // alternate link register.
    if (m == "jal" || m == "jalr")
        return (singleOperand || StartsWith(ops, "ra,") || StartsWith(ops, "t0,")) ? INST_CALL : INST_OTHER;
    if (m == "ret" || (m == "jr" && (ops == "ra" || ops == "t0")))
        return INST_RETURN;
    return INST_OTHER;
}

bool IsConditionalBranchRef(bool arm, const std::string& mnemonic)
{
    std::string m = Lower(mnemonic);
    if (!arm)
        return NormalizeRv(m)[0] == 'b';
    // Empty operands switch off the operand-based aliases, leaving suffix removal and condition
    // spelling: "bcs.w" becomes "bcs", then "bhs", which is why s_conds lists only "hs" and "lo".
    m = NormalizeArm(m, "");
    static const char* const s_conds[] = {"eq", "ne", "hs", "lo", "mi", "pl", "vs", "vc",
                                          "hi", "ls", "ge", "lt", "gt", "le"};
    if (m == "cbz" || m == "cbnz")
        return true;
    for (const char* c : s_conds) {
        if (m == std::string("b") + c)
            return true;
    }
    return false;
}

int ItBlockLength(const std::string& mnemonic, const std::string& operands)
{
    std::string m = Lower(mnemonic);
    if (m.size() < 2 || m.size() > 5 || m.compare(0, 2, "it") != 0)
        return 0;
    if (m.find_first_not_of("te", 2) != std::string::npos || Lower(operands) == "al")
        return 0;
    // The first instruction is implied by "it" and each further letter adds one: "it" gives 1,
    // "itte" gives 3. The size limit above caps a block at 4.
    return static_cast<int>(m.size()) - 1;
}
