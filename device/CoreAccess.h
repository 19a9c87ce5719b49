// Access to the CPU registers and core facts, normally through the core support plugin.
#pragma once

#include "foundation/Types.h"

// What the device engine needs of the core support layer: register access by
// probe register index, the register index map and the core facts used by
// halt handling. The plugin host replaces the default in place
// (CDevice::SetCoreAccess). Thread: the device thread, and callers of
// CDevice::ReadLocDirect (implementations are reentrant per call).
class ICoreAccess {
public:
    // Result of an entry the plugin does not offer.
    static constexpr int NOT_OFFERED = -2;

    virtual ~ICoreAccess() = default;
    // 0 ok, -1 failure.
    virtual int ReadReg(U32 probeIdx, U64 *value) = 0;
    virtual int WriteReg(U32 probeIdx, U64 value) = 0;
    // status: 0 read, non-zero not read. 0 ok, -1 failure.
    virtual int ReadRegs(U32 count, const U32 *probeIdx, U64 *values, U8 *status) = 0;
    // Coprocessor registers by name: 0 ok, -1 failure, NOT_OFFERED.
    virtual int ReadCPReg(const char *name, U64 *value) = 0;
    virtual int WriteCPReg(const char *name, U64 value) = 0;
    // Probe register index of a core register index; -1 none.
    virtual int MapRegIndex(U32 coreIdx) = 0;
    // Core register indices of PC and SP; register size in bytes.
    virtual U32 PCIndex() = 0;
    virtual U32 SPIndex() = 0;
    virtual U32 RegSize() = 0;
    // Instruction alignment in bytes (2 while no plugin is loaded).
    virtual U32 InstAlign() = 0;
    // Mode bits OR-ed into a breakpoint type word; 0 without the entry.
    virtual U32 GetBPModeFlags(U32 addr) = 0;
    // 0 ok, NOT_OFFERED, other negative failure.
    virtual int GetCPUMode(U32 *mode) = 0;
    virtual int GetExecMode(U32 *mode) = 0;
    // Instruction length and flags at an address: 0 ok, negative none.
    virtual int AnalyzeInst(U64 addr, I32 *length, U64 *flags) = 0;
    // No instruction of [start, end) changes the flow of control except by a
    // call. False while nothing decodes, so stepping never runs past a branch.
    virtual bool HasNoBranchInRange(U64 /*start*/, U64 /*end*/) { return false; }
    // Non-zero when the halt at the PC is a semihosting request.
    virtual int CheckSemihosting(U64 pc, U32 *operation, U64 *param) = 0;
    virtual void CompleteSemihosting(U64 result) = 0;
};

// Instruction flag: the instruction is a semihosting trap that is skipped on resume.
constexpr U64 CORE_INST_FLAG_SKIP_ON_RESUME = 0x40;
// Instruction flag: the instruction calls (it saves a return address).
constexpr U64 CORE_INST_FLAG_CALL = 0x4;
// Instruction flag: the instruction returns to the caller.
constexpr U64 CORE_INST_FLAG_RETURN = 0x8;

// The default used while no plugin host is set: the probe library's private
// register calls, core register index = probe index, no instruction analysis.
class CDirectCoreAccess : public ICoreAccess {
public:
    int ReadReg(U32 probeIdx, U64 *value) override;
    int WriteReg(U32 probeIdx, U64 value) override;
    int ReadRegs(U32 count, const U32 *probeIdx, U64 *values, U8 *status) override;
    int ReadCPReg(const char *name, U64 *value) override;
    int WriteCPReg(const char *name, U64 value) override;
    int MapRegIndex(U32 coreIdx) override;
    U32 PCIndex() override;
    U32 SPIndex() override;
    U32 RegSize() override { return 4; }
    U32 InstAlign() override { return 2; }
    U32 GetBPModeFlags(U32) override { return 0; }
    int GetCPUMode(U32 *) override { return NOT_OFFERED; }
    int GetExecMode(U32 *) override { return NOT_OFFERED; }
    int AnalyzeInst(U64, I32 *, U64 *) override { return -1; }
    int CheckSemihosting(U64, U32 *, U64 *) override { return 0; }
    void CompleteSemihosting(U64) override {}

private:
    bool IsRiscv();
};
