// Maps disassembler spellings onto one form, so that objdump, Capstone and our text compare.
#pragma once

#include <string>

// Call/return class of an instruction as read from reference disassembly text.
enum InstClass { INST_OTHER, INST_CALL, INST_RETURN };

// Mnemonic in a canonical form: width suffixes (.n/.w) and compressed
// prefixes (c.) dropped, aliases of one encoding given one name (push/stmdb,
// lsr/mov with shift, bhs/bcs, add/addi, ...).
std::string NormalizeMnemonic(bool arm, const std::string& mnemonic, const std::string& operands);

InstClass ClassifyReference(bool arm, const std::string& mnemonic, const std::string& operands);

// True for a conditional branch in reference text (b<cond>, cbz, cbnz; RISC-V b*).
bool IsConditionalBranchRef(bool arm, const std::string& mnemonic);

// For an ARM IT instruction ("it", "itte", ...): the number of instructions
// it makes conditional (0 for "al" or for any other instruction).
int ItBlockLength(const std::string& mnemonic, const std::string& operands);
