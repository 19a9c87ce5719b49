// Bits of the Cortex-M registers that the exception model reads and writes.
#pragma once

#include <cstdint>

namespace Vexlo::ArmBits {

// xPSR and CONTROL.
constexpr uint32_t kIpsrMask = 0x1FF;
constexpr uint32_t kXpsrAlign = 1u << 9;      // stacked xPSR: the frame has a gap below it
constexpr uint32_t kXpsrThumb = 1u << 24;
constexpr uint32_t kXpsrApsrMask = 0xF80F0000u;   // N Z C V Q and GE
constexpr uint32_t kControlNPriv = 1u << 0;
constexpr uint32_t kControlSpsel = 1u << 1;
constexpr uint32_t kControlFpca = 1u << 2;

// EXC_RETURN.
constexpr uint32_t kExcReturnBase = 0xFFFFFFE1u;
constexpr uint32_t kExcReturnBasicFrame = 1u << 4;
constexpr uint32_t kExcReturnThread = 1u << 3;
constexpr uint32_t kExcReturnPsp = 1u << 2;
constexpr uint32_t kExcReturnToHandler = 0x1, kExcReturnToThreadMsp = 0x9, kExcReturnToThreadPsp = 0xD;
constexpr uint32_t kBasicFrameSize = 0x20;    // r0-r3, r12, lr, pc, xpsr
constexpr uint32_t kFpFrameSize = 0x68;       // and s0-s15, fpscr, a reserved word

// CCR.
constexpr uint32_t kCcrNonBaseThrdEna = 1u << 0;
constexpr uint32_t kCcrUserSetMPend = 1u << 1;
constexpr uint32_t kCcrUnalignTrp = 1u << 3;
constexpr uint32_t kCcrDiv0Trp = 1u << 4;
constexpr uint32_t kCcrBfHfNmIgn = 1u << 8;
constexpr uint32_t kCcrStkAlign = 1u << 9;

// SHCSR.
constexpr uint32_t kShcsrMemFaultAct = 1u << 0, kShcsrBusFaultAct = 1u << 1, kShcsrUsgFaultAct = 1u << 3;
constexpr uint32_t kShcsrSvCallAct = 1u << 7, kShcsrMonitorAct = 1u << 8, kShcsrPendSvAct = 1u << 10;
constexpr uint32_t kShcsrSysTickAct = 1u << 11;
constexpr uint32_t kShcsrUsgFaultPended = 1u << 12, kShcsrMemFaultPended = 1u << 13;
constexpr uint32_t kShcsrBusFaultPended = 1u << 14, kShcsrSvCallPended = 1u << 15;
constexpr uint32_t kShcsrMemFaultEna = 1u << 16, kShcsrBusFaultEna = 1u << 17, kShcsrUsgFaultEna = 1u << 18;

// CFSR: MMFSR (bits 0-7), BFSR (8-15), UFSR (16-31); HFSR.
constexpr uint32_t kCfsrIAccViol = 1u << 0, kCfsrDAccViol = 1u << 1, kCfsrMUnstkErr = 1u << 3;
constexpr uint32_t kCfsrMStkErr = 1u << 4, kCfsrMLspErr = 1u << 5, kCfsrMmarValid = 1u << 7;
constexpr uint32_t kCfsrIBusErr = 1u << 8, kCfsrPreciseErr = 1u << 9, kCfsrImpreciseErr = 1u << 10;
constexpr uint32_t kCfsrUnstkErr = 1u << 11, kCfsrStkErr = 1u << 12, kCfsrLspErr = 1u << 13;
constexpr uint32_t kCfsrBfarValid = 1u << 15;
constexpr uint32_t kCfsrUndefInstr = 1u << 16, kCfsrInvState = 1u << 17, kCfsrInvPc = 1u << 18;
constexpr uint32_t kCfsrNoCp = 1u << 19, kCfsrUnaligned = 1u << 24, kCfsrDivByZero = 1u << 25;
constexpr uint32_t kHfsrVectTbl = 1u << 1, kHfsrForced = 1u << 30, kHfsrDebugEvt = 1u << 31;

// FPCCR.
constexpr uint32_t kFpccrLspAct = 1u << 0, kFpccrUser = 1u << 1, kFpccrThread = 1u << 3;
constexpr uint32_t kFpccrHfRdy = 1u << 4, kFpccrMmRdy = 1u << 5, kFpccrBfRdy = 1u << 6;
constexpr uint32_t kFpccrMonRdy = 1u << 8, kFpccrLspEn = 1u << 30, kFpccrAspen = 1u << 31;

} // namespace Vexlo::ArmBits
