/* Calls of the simulated probe library libVexlo_x64.so, its records and codes. */
#ifndef VEXLO_H
#define VEXLO_H

/* The library drives a simulated Cortex-M or RV32 microcontroller on Unicorn.
 * Every call is thread-safe: one library lock serialises them, and the
 * emulation (on the library's own thread) pauses between slices so memory can
 * be accessed while the target runs. Only little-endian targets exist: item
 * reads and writes (ReadMemU16.., WriteU16..) pass values as host integers.
 * Record layouts and numeric codes are shared with the program: append only. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VEXLO_BUILDING_LIBRARY)
#define VEXLO_API __attribute__((visibility("default")))
#else
#define VEXLO_API
#endif

/* Library version: major*10000 + minor*100 + revision (6.21b). */
#define VEXLO_DLL_VERSION 62102u
/* Serial number of the simulated probe. */
#define VEXLO_SIM_SERIAL_NO 801000001u

/* Core ids: the top byte is the core family. */
#define VEXLO_CORE_NONE 0x00000000u
#define VEXLO_CORE_CORTEX_M0 0x060000FFu
#define VEXLO_CORE_CORTEX_M3 0x030000FFu
#define VEXLO_CORE_CORTEX_M4 0x0E0000FFu
#define VEXLO_CORE_CORTEX_M7 0x0E0100FFu
#define VEXLO_CORE_CORTEX_M33 0x0E0200FFu
#define VEXLO_CORE_RV32 0x130000FFu

/* Device information record (VEXLOARM_DEVICE_GetInfo); the caller sets
 * SizeOfStruct to 1368. */
typedef struct VEXLOARM_DEVICE_INFO {
    uint32_t SizeOfStruct;      /* 0 */
    uint32_t Reserved0;         /* 4 */
    const char *sName;          /* 8 */
    uint32_t Reserved1[4];      /* 16 */
    uint32_t FlashSize;         /* 32, bytes */
    uint32_t RAMSize;           /* 36, bytes */
    const char *sManu;          /* 40 */
    uint8_t Reserved2[512];     /* 48 */
    uint32_t Core;              /* 560, core id */
    uint32_t RAMAddr;           /* 564 */
    uint32_t FlashAddr;         /* 568 */
    uint32_t NumHWBPs;          /* 572, hardware breakpoint comparators */
    uint32_t CoreClockHz;       /* 576, simulated core clock */
    uint8_t Reserved3[788];     /* 580 */
} VEXLOARM_DEVICE_INFO;

/* Breakpoint information (VEXLOARM_GetBPInfoEx); SizeOfStruct = 28. */
typedef struct VEXLOARM_BP_INFO {
    uint32_t SizeOfStruct;      /* 0 */
    uint32_t Handle;            /* 4: in with index -1, else out */
    uint32_t Addr;              /* 8 */
    uint32_t Type;              /* 12: the type word it was set with */
    uint32_t ImpFlags;          /* 16: VEXLO_BP_IMP_* */
    uint32_t UseCnt;            /* 20: times the target halted on it */
    uint32_t Reserved;          /* 24 */
} VEXLOARM_BP_INFO;

/* Breakpoint type words (VEXLOARM_SetBPEx). */
#define VEXLO_BP_TYPE_ANY 0xFFFFFFF0u
#define VEXLO_BP_TYPE_HARD 0xFFFFFF00u
#define VEXLO_BP_TYPE_SOFT 0x000000F0u
/* Implementation flags at byte 16 of the breakpoint information. */
#define VEXLO_BP_IMP_HARD 0x01u
#define VEXLO_BP_IMP_SOFT_RAM 0x02u
#define VEXLO_BP_IMP_SOFT_FLASH 0x10u

/* Data event (watchpoint) record (VEXLOARM_SetDataEvent); SizeOfStruct = 28.
 * A set bit in a mask means "do not compare this bit". Access byte: bit 0
 * write (1) or read (0), bits 1-2 the size (0 byte, 2 half-word, 4 word),
 * bit 4 privilege (not simulated). */
typedef struct VEXLOARM_DATA_EVENT {
    uint32_t SizeOfStruct;      /* 0 */
    uint32_t Type;              /* 4: VEXLO_EVENT_TYPE_DATA */
    uint32_t Addr;              /* 8 */
    uint32_t AddrMask;          /* 12: low bits only (2^k - 1) */
    uint32_t Data;              /* 16 */
    uint32_t DataMask;          /* 20: 0xFFFFFFFF = any value */
    uint8_t Access;             /* 24 */
    uint8_t AccessMask;         /* 25 */
    uint8_t Reserved[2];        /* 26 */
} VEXLOARM_DATA_EVENT;

#define VEXLO_EVENT_TYPE_DATA 1u
#define VEXLO_ACCESS_WRITE 0x01u
#define VEXLO_ACCESS_SIZE_MASK 0x06u
/* Errors of VEXLOARM_SetDataEvent: the sign bit with one reason bit. */
#define VEXLO_EVENT_ERR_UNKNOWN ((int)0x80000000u)
#define VEXLO_EVENT_ERR_NO_MORE_EVENTS ((int)0x80000001u)
#define VEXLO_EVENT_ERR_NO_MORE_ADDR_COMP ((int)0x80000002u)
#define VEXLO_EVENT_ERR_NO_MORE_DATA_COMP ((int)0x80000004u)
#define VEXLO_EVENT_ERR_INVALID_ADDR_MASK ((int)0x80000020u)
#define VEXLO_EVENT_ERR_INVALID_DATA_MASK ((int)0x80000040u)
#define VEXLO_EVENT_ERR_INVALID_ACC_MASK ((int)0x80000080u)

/* Data event information (VEXLOARM_GetWPInfoEx); SizeOfStruct = 40. */
typedef struct VEXLOARM_WP_INFO {
    uint32_t SizeOfStruct;      /* 0 */
    uint32_t Handle;            /* 4 */
    uint32_t Addr;              /* 8 */
    uint32_t AddrMask;          /* 12 */
    uint32_t Data;              /* 16 */
    uint32_t DataMask;          /* 20 */
    uint32_t Access;            /* 24 */
    uint32_t AccessMask;        /* 28 */
    uint32_t HitCnt;            /* 32 */
    uint32_t Reserved;          /* 36 */
} VEXLOARM_WP_INFO;

/* High-speed sampling range descriptor (VEXLO_HSS_Start). */
typedef struct VEXLO_HSS_MEM_BLOCK_DESC {
    uint32_t Addr;
    uint32_t NumBytes;
    uint32_t Reserved[2];
} VEXLO_HSS_MEM_BLOCK_DESC;

/* Web-server information record filled by function 33: the loopback port of
 * the control panel page, chosen by the system when the probe opens; 0 while
 * the probe is closed. */
typedef struct VEXLO_WEBSERVER_INFO {
    uint32_t SizeOfStruct;      /* 0: set by the caller, at least 8 */
    uint16_t Port;              /* 4 */
    uint16_t Reserved;          /* 6 */
} VEXLO_WEBSERVER_INFO;

/* Entries of VEXLO_GetpFunc and their signatures. */
#define VEXLO_PFUNC_BMA 10          /* VEXLO_FUNC_BMA */
#define VEXLO_PFUNC_ENDIAN 12       /* VEXLO_FUNC_ENDIAN */
#define VEXLO_PFUNC_WEBSERVER 33    /* VEXLO_FUNC_WEBSERVER */
/* Non-zero when memory can be accessed while the target runs. */
typedef int VEXLO_FUNC_BMA(void);
/* Endianness of the connected core: bit 1 data, bit 0 instructions (1 big);
 * negative when not connected. */
typedef int VEXLO_FUNC_ENDIAN(void);
/* Fills the record (SizeOfStruct must be at least 8). 0 ok, -1 bad record. */
typedef int VEXLO_FUNC_WEBSERVER(VEXLO_WEBSERVER_INFO *info);

/* Codes returned by VEXLOARM_EndDownload and the fault injection. */
#define VEXLO_DL_ERR_UNSPECIFIED (-1)
#define VEXLO_DL_ERR_PROGRAM (-2)       /* flash programming failed */
#define VEXLO_DL_ERR_VERIFY (-3)        /* verification failed */
#define VEXLO_DL_ERR_RANGE (-4)         /* data outside flash and RAM */
#define VEXLO_DL_ERR_CONNECTION (-5)    /* connection lost during download */

/* Fault injection for tests (VEXLO_SIM_InjectFault), also reachable through
 * VEXLOARM_ExecCommand:
 *   "SimFault LoseConnection"        IsHalted answers -1, calls fail
 *   "SimFault RefuseConnect, <n>"    the next n connects fail (default 1)
 *   "SimFault DownloadError, <code>" the next EndDownload returns the code
 *   "SimFault RefuseOpen"            the next Open fails
 *   "SimFault NoBackgroundAccess"    the probe reports no background memory
 *                                    access (read at the next connect)
 *   "SimFault None"                  clears every pending fault */
#define VEXLO_FAULT_NONE 0
#define VEXLO_FAULT_LOSE_CONNECTION 1
#define VEXLO_FAULT_REFUSE_CONNECT 2    /* arg: number of refused attempts */
#define VEXLO_FAULT_DOWNLOAD_ERROR 3    /* arg: negative code */
#define VEXLO_FAULT_REFUSE_OPEN 4
#define VEXLO_FAULT_NO_BACKGROUND_ACCESS 5
/* 0 ok, -1 unknown fault or bad argument. */
VEXLO_API int VEXLO_SIM_InjectFault(int fault, int arg);
/* Simulated core clock cycles since the last reset: one per instruction
 * executed, whether stepped or run (a conditional instruction whose
 * condition fails counts; an instruction that halts the target, such as a
 * breakpoint instruction or a watched access, counts when it completes). */
VEXLO_API uint64_t VEXLO_SIM_GetCycleCount(void);

/* Faults the firmware took: a simulated core delivers faults and traps to
 * the firmware's handlers as the chip does, and the target runs on in the
 * handler; a fault no handler can take (a Cortex-M lockup) halts the target.
 * Each such event leaves a notice, read oldest first (16 are kept, later
 * ones counted in a last notice). */
#define VEXLO_FAULT_ADDR_VALID 0x1u    /* Addr holds the data or fetch address */
#define VEXLO_FAULT_LOCKUP 0x2u        /* the target halted on it */
typedef struct VEXLO_FAULT_NOTICE {
    uint32_t SizeOfStruct;      /* 0: set by the caller, at least 16 */
    uint32_t Flags;             /* 4: VEXLO_FAULT_* */
    uint32_t Pc;                /* 8: the instruction that faulted */
    uint32_t Addr;              /* 12 */
    char sText[240];            /* 16: "Fault taken: BusFault (precise data bus error at 0x30000000) at PC 0x08000124" */
} VEXLO_FAULT_NOTICE;
/* 1 a notice was read (and removed), 0 none, -1 bad record. sText is
 * filled as far as SizeOfStruct allows, always terminated. */
VEXLO_API int VEXLO_SIM_GetFaultNotice(VEXLO_FAULT_NOTICE *notice);

/* What the last VEXLOARM_Step did besides executing an instruction: it
 * entered an exception handler (a pending interrupt, or, SYNCHRONOUS, an
 * exception the instruction raised: svc, ecall, a fault; the step ends at
 * the handler's first instruction), or it returned from one. For an entry,
 * the address and the stack pointer with which the interrupted code resumes
 * when the handler returns. */
#define VEXLO_STEP_ENTERED_EXCEPTION 0x1u
#define VEXLO_STEP_RETURNED_FROM_EXCEPTION 0x2u
#define VEXLO_STEP_SYNCHRONOUS 0x4u
typedef struct VEXLO_STEP_INFO {
    uint32_t SizeOfStruct;      /* 0: set by the caller, 16 */
    uint32_t Flags;             /* 4: VEXLO_STEP_* */
    uint32_t ReturnAddr;        /* 8 */
    uint32_t ReturnSP;          /* 12 */
} VEXLO_STEP_INFO;
/* 0 ok, -1 bad record or not connected. */
VEXLO_API int VEXLO_SIM_GetStepInfo(VEXLO_STEP_INFO *info);

typedef void VEXLO_LOG_HANDLER(const char *text);

/* Session. */
VEXLO_API uint32_t VEXLOARM_GetDLLVersion(void);
VEXLO_API int VEXLOARM_SelectIP(const char *host, int port);       /* 1 = failure */
VEXLO_API int VEXLOARM_SelectUSB(int port);                        /* <0 failure */
VEXLO_API int VEXLOARM_EMU_SelectByUSBSN(uint32_t serialNo);       /* <0 failure */
VEXLO_API void VEXLOARM_EnableLog(VEXLO_LOG_HANDLER *handler);
VEXLO_API void VEXLOARM_SetErrorOutHandler(VEXLO_LOG_HANDLER *handler);
VEXLO_API void VEXLOARM_SetWarnOutHandler(VEXLO_LOG_HANDLER *handler);
VEXLO_API void VEXLOARM_SetLogFile(const char *path);
VEXLO_API const char *VEXLOARM_Open(void);                         /* null = ok */
VEXLO_API void VEXLOARM_Close(void);
VEXLO_API int VEXLOARM_IsOpen(void);
VEXLO_API uint32_t VEXLOARM_GetSN(void);
/* Copies the firmware text; length copied. */
VEXLO_API int VEXLOARM_GetFirmwareString(char *buf, int size);
VEXLO_API int VEXLOARM_EMU_HasCapEx(int cap);                      /* non-zero = has; VEXLO_CAP_* */
VEXLO_API int VEXLOARM_ExecCommand(const char *cmd, char *answer, int answerSize);
VEXLO_API int VEXLOARM_SetEndian(int bigEndian);                   /* 0 ok, -1 unsupported */
VEXLO_API void VEXLOARM_SetCoreIndex(uint32_t index);
VEXLO_API int VEXLOARM_TIF_Select(int tif);                        /* 0 JTAG, 1 SWD */
VEXLO_API void VEXLOARM_ConfigJTAG(int irPre, int drPre);
VEXLO_API void VEXLOARM_SetSpeed(uint32_t kHz);
VEXLO_API uint32_t VEXLOARM_GetSpeed(void);
VEXLO_API int VEXLOARM_Connect(void);                              /* 0 ok */
VEXLO_API int VEXLOARM_IsConnected(void);
VEXLO_API void *VEXLO_GetpFunc(int index);                         /* null = none */

/* Device table. With index -1 and a null record: the number of devices.
 * Index 0 is a placeholder without a core; 0 ok, -1 bad index or record. */
VEXLO_API int VEXLOARM_DEVICE_GetInfo(int index, VEXLOARM_DEVICE_INFO *info);
VEXLO_API int VEXLOARM_DEVICE_GetIndex(const char *name);          /* <1 unknown */
VEXLO_API void VEXLOARM_Core2CoreName(uint32_t coreId, char *buf, uint32_t size);
/* A RAM address of the device for the core speed measurement. */
VEXLO_API int VEXLOARM_MeasureCPUSpeedEx(uint32_t ramAddr, int preserveMem, int allowFail);

/* Run control. GoEx flags: VEXLO_GO_OVERSTEP_BP steps over a breakpoint at
 * the PC; VEXLO_GO_HALT_ON_RAISE halts the target at the first instruction
 * of the handler of an exception an instruction raises (svc, ecall, a fault;
 * not an interrupt), as a debugger's step over a line stops there;
 * maxEmulInsts is ignored (0 = unlimited). */
#define VEXLO_GO_OVERSTEP_BP 1u
#define VEXLO_GO_HALT_ON_RAISE 2u
VEXLO_API int VEXLOARM_SetResetType(int type);                     /* 0 = core and peripherals, halt */
VEXLO_API void VEXLOARM_SetResetDelay(int ms);
VEXLO_API int VEXLOARM_Reset(void);                                /* 0 ok */
VEXLO_API int VEXLOARM_Halt(void);                                 /* 0 ok */
VEXLO_API void VEXLOARM_GoEx(uint32_t maxEmulInsts, uint32_t flags);
/* 0 running, 1 halted, -1 connection lost (or not connected). Breakpoints,
 * data events, BKPT (semihosting among them), an RV32 ebreak of semihosting
 * or at a breakpoint's address, and a lockup halt the target with the PC on
 * the instruction; other faults and traps go to the firmware's handlers.
 * On a data event the PC stays on the accessing instruction (a store has
 * reached memory, a load has not); the next GoEx or Step executes it again
 * without checking events. */
VEXLO_API signed char VEXLOARM_IsHalted(void);
/* One instruction, or the entry of an exception the core takes first: 0 ok
 * (an exception the instruction raised is taken, VEXLO_SIM_GetStepInfo);
 * 1 while running; -1 not connected or the core locked up. */
VEXLO_API int VEXLOARM_Step(void);
/* Halt notice: the library calls fn(context) on its run thread when a
 * running target halts by itself (breakpoint, data event, BKPT or ebreak,
 * fault) or the connection is lost while it runs, so that the caller need
 * not poll VEXLOARM_IsHalted to see it at once. fn must return at once and
 * must not call the library: it runs with the library lock held, so once
 * VEXLO_SetHaltNotice returns, the previous fn is not running and is not
 * called again. Null fn: no notice. Always 0. */
typedef void VEXLO_HALT_NOTICE(void *context);
VEXLO_API int VEXLO_SetHaltNotice(VEXLO_HALT_NOTICE *fn, void *context);

/* Code breakpoints. */
VEXLO_API void VEXLOARM_EnableSoftBPs(int enable);
VEXLO_API int VEXLOARM_SetBPEx(uint32_t addr, uint32_t typeWord);  /* handle, 0 = failure */
VEXLO_API int VEXLOARM_ClrBPEx(int handle);                        /* -1 all; 0 ok */
VEXLO_API int VEXLOARM_FindBP(uint32_t addr);                      /* handle, 0 = none */
/* Index -1: look up by info->Handle; else the index-th breakpoint. With a
 * null record: the number of breakpoints. 0 ok, -1 none. */
VEXLO_API int VEXLOARM_GetBPInfoEx(int index, VEXLOARM_BP_INFO *info);

/* Data events. */
VEXLO_API int VEXLOARM_SetDataEvent(const VEXLOARM_DATA_EVENT *event, uint32_t *handle);
VEXLO_API int VEXLOARM_ClrDataEvent(uint32_t handle);              /* 0xFFFFFFFF all; 0 ok */
VEXLO_API int VEXLOARM_GetWPInfoEx(int index, VEXLOARM_WP_INFO *info);  /* -1: count */

/* Memory. Item reads return the number of items read (status byte 0 each,
 * 1 when failed); the rest return as noted. */
VEXLO_API int VEXLOARM_ReadMemU8(uint32_t addr, uint32_t n, uint8_t *data, uint8_t *status);
VEXLO_API int VEXLOARM_ReadMemU16(uint32_t addr, uint32_t n, uint16_t *data, uint8_t *status);
VEXLO_API int VEXLOARM_ReadMemU32(uint32_t addr, uint32_t n, uint32_t *data, uint8_t *status);
VEXLO_API int VEXLOARM_ReadMemU64(uint32_t addr, uint32_t n, uint64_t *data, uint8_t *status);
VEXLO_API int VEXLOARM_ReadMem(uint32_t addr, uint32_t n, void *data);     /* 0 all read */
/* Bytes read (the first ones readable, up to the first unmapped byte);
 * width 0 (auto), 1, 2, 4 or 8; negative on failure. */
VEXLO_API int VEXLOARM_ReadMemEx(uint32_t addr, uint32_t n, void *data, uint32_t width);
VEXLO_API int VEXLOARM_ReadMemHW(uint32_t addr, uint32_t n, void *data);   /* 0 all read */
VEXLO_API int VEXLOARM_WriteU8(uint32_t addr, uint8_t value);              /* 0 ok */
VEXLO_API int VEXLOARM_WriteU16(uint32_t addr, uint16_t value);
VEXLO_API int VEXLOARM_WriteU32(uint32_t addr, uint32_t value);
VEXLO_API int VEXLOARM_WriteU64(uint32_t addr, uint64_t value);
VEXLO_API int VEXLOARM_WriteMem(uint32_t addr, uint32_t n, const void *data);  /* bytes, <0 failure */
VEXLO_API int VEXLOARM_WriteMemEx(uint32_t addr, uint32_t n, const void *data, uint32_t width);
/* Flash accepts writes only between these two. EndDownload: 0 ok or a
 * negative VEXLO_DL_ERR_*; without an open bracket it repeats the last code. */
VEXLO_API int VEXLOARM_BeginDownload(uint32_t flags);
VEXLO_API int VEXLOARM_EndDownload(void);

/* Raw trace control: command 4 fills the first U32 of data with the
 * capability bits. */
#define VEXLO_RAWTRACE_CMD_GET_CAPS 4u
#define VEXLO_RAWTRACE_CAP_STREAMING (1u << 5)   /* statistics while running */
VEXLO_API int VEXLOARM_RAWTRACE_Control(uint32_t cmd, void *data);   /* 0 ok */

/* Simple instruction trace. Start discards what was recorded and records
 * every instruction executed (run or stepped) until Stop; Read drains the
 * PCs oldest first. The buffer holds the newest 2^21 blocks of straight-line
 * code; when older ones were lost, the next Read begins with the marker
 * VEXLO_STRACE_MARKER_LOST. An instruction whose condition fails (in a Thumb
 * IT block) is traced: it was fetched. Config takes "PortWidth=1|2|4". */
#define VEXLO_STRACE_MARKER_LOST 0xFFFFFFF0u
#define VEXLO_STRACE_STOP_PINS 0    /* trace pins or trace buffer */
#define VEXLO_STRACE_STOP_SWO 1
VEXLO_API int VEXLO_STRACE_Config(const char *config);              /* 0 ok, -1 bad text */
VEXLO_API int VEXLO_STRACE_Start(void);                             /* 0 ok, -1 not connected */
VEXLO_API int VEXLO_STRACE_Stop(int target);                        /* 0 ok, -1 bad target */
/* Number of PCs written (0 none), -1 when not connected or never started. */
VEXLO_API int VEXLO_STRACE_Read(uint32_t *pcs, uint32_t n);
/* Statistics since the start, for the halfword slots from addr: numItems =
 * 2n + 2 items of itemSize 8: n fetch counters (the counter of an
 * instruction is that of its first halfword), the total number of
 * instructions executed, n not-taken counters (conditional branches not
 * taken, IT-conditional instructions whose condition failed), the total
 * not-taken count. flags: VEXLO_STAT_* bits. Items written, -1 on failure. */
#define VEXLO_STAT_FETCH 0x1u
#define VEXLO_STAT_NOT_TAKEN 0x8u
#define VEXLO_STAT_ALL (VEXLO_STAT_FETCH | VEXLO_STAT_NOT_TAKEN)
VEXLO_API int VEXLO_STRACE_GetInstStats(void *buf, uint32_t addr, uint32_t numItems,
                                        uint32_t itemSize, uint32_t flags);

/* SWO of Cortex-M targets (VEXLOARM_EMU_HasCapEx(VEXLO_CAP_SWO) is non-zero
 * for them). EnableTarget configures the target's ITM (trace enable and the
 * stimulus ports of the mask) and captures what the target writes to those
 * ports, per port, until DisableTarget (-1: all ports). ReadStimulus copies
 * a port's bytes without removing them; Control(VEXLO_SWO_CMD_FLUSH) removes
 * them: with a U32 count, that many of the port last read, with null
 * everything. Speeds: the CPU clock divided by a whole number, at most
 * VEXLO_SWO_MAX_HZ. 0 (or the number asked for) on success, -1 on failure. */
#define VEXLO_CAP_SWO 23
#define VEXLO_SWO_MODE_UART 0
#define VEXLO_SWO_CMD_FLUSH 2u
#define VEXLO_SWO_MAX_HZ 12000000u
VEXLO_API int VEXLOARM_SWO_EnableTarget(uint32_t cpuHz, uint32_t swoHz, int mode, uint32_t portMask);
VEXLO_API int VEXLOARM_SWO_DisableTarget(uint32_t portMask);
VEXLO_API int VEXLOARM_SWO_Control(uint32_t cmd, void *data);
/* Number of speeds written, fastest first (maxSwoHz 0: the probe's limit). */
VEXLO_API int VEXLOARM_SWO_GetCompatibleSpeeds(uint32_t cpuHz, uint32_t maxSwoHz, uint32_t *list,
                                               uint32_t n);
VEXLO_API int VEXLOARM_SWO_ReadStimulus(int port, uint8_t *data, uint32_t n);  /* bytes copied */

/* Mailbox terminal: byte rings in the target's RAM described by the
 * firmware's control block (VexloMailbox.h). The probe takes the block at
 * the address of the command "SetMBXAddr <addr>", else searches the ranges
 * of "SetMBXSearchRanges <start> <size>, ..." (the device's RAM without
 * them) for its identification, on every transfer until found. Read takes
 * from channel `buffer`'s up ring, Write puts into its down ring (partly
 * when it is nearly full): the number of bytes moved, 0 while no block is
 * found, -1 when not started or the block is damaged. */
#define VEXLO_MBX_CMD_START 0
#define VEXLO_MBX_CMD_STOP 1
VEXLO_API int VEXLO_MBXERMINAL_Control(int cmd, void *data);       /* 0 ok */
VEXLO_API int VEXLO_MBXERMINAL_Read(int buffer, char *data, uint32_t n);
VEXLO_API int VEXLO_MBXERMINAL_Write(int buffer, const char *data, uint32_t n);

/* High-speed sampling: while the target runs, the ranges are read every
 * intervalUs microseconds of the core's clock (at least every 10 us; 0 is
 * that fastest rate) into records of a U32 time stamp (microseconds of the
 * core's clock since connect) and the bytes of every range in order. Read
 * drains whole records, oldest first: the bytes copied; the oldest records
 * go when the probe's 8 MB are full. flags are reserved. Start: 0 or one of: */
#define VEXLO_HSS_ERR_UNSPECIFIED (-1)      /* also: not connected, an unreadable range */
#define VEXLO_HSS_ERR_NO_MEMORY (-2)        /* one record over 64 KiB */
#define VEXLO_HSS_ERR_TOO_MANY_BLOCKS (-3)
#define VEXLO_HSS_ERR_UNSUPPORTED (-4)      /* never: every simulated target samples */
#define VEXLO_HSS_MAX_BLOCKS 511
VEXLO_API int VEXLO_HSS_Start(const VEXLO_HSS_MEM_BLOCK_DESC *blocks, int count, int intervalUs,
                              int flags);
VEXLO_API int VEXLO_HSS_Stop(void);                                 /* 0 ok, -1 not connected */
VEXLO_API int VEXLO_HSS_Read(void *data, uint32_t n);               /* bytes, -1 not connected */

#ifdef __cplusplus
}

static_assert(sizeof(VEXLOARM_DEVICE_INFO) == 1368, "device information record size");
static_assert(__builtin_offsetof(VEXLOARM_DEVICE_INFO, sName) == 8, "device name pointer");
static_assert(__builtin_offsetof(VEXLOARM_DEVICE_INFO, FlashSize) == 32, "flash size");
static_assert(__builtin_offsetof(VEXLOARM_DEVICE_INFO, RAMSize) == 36, "RAM size");
static_assert(__builtin_offsetof(VEXLOARM_DEVICE_INFO, sManu) == 40, "manufacturer pointer");
static_assert(__builtin_offsetof(VEXLOARM_DEVICE_INFO, Core) == 560, "core id");
static_assert(__builtin_offsetof(VEXLOARM_DEVICE_INFO, RAMAddr) == 564, "RAM address");
static_assert(sizeof(VEXLOARM_BP_INFO) == 28, "breakpoint information size");
static_assert(__builtin_offsetof(VEXLOARM_BP_INFO, Handle) == 4, "breakpoint handle");
static_assert(__builtin_offsetof(VEXLOARM_BP_INFO, ImpFlags) == 16, "implementation flags");
static_assert(sizeof(VEXLOARM_DATA_EVENT) == 28, "data event size");
static_assert(__builtin_offsetof(VEXLOARM_DATA_EVENT, Access) == 24, "access byte");
static_assert(__builtin_offsetof(VEXLOARM_DATA_EVENT, AccessMask) == 25, "access mask byte");
static_assert(sizeof(VEXLOARM_WP_INFO) == 40, "data event information size");
static_assert(__builtin_offsetof(VEXLOARM_WP_INFO, Access) == 24, "access word");
static_assert(__builtin_offsetof(VEXLOARM_WP_INFO, AccessMask) == 28, "access mask word");
static_assert(sizeof(VEXLO_HSS_MEM_BLOCK_DESC) == 16, "sampling descriptor size");
static_assert(__builtin_offsetof(VEXLO_WEBSERVER_INFO, Port) == 4, "web server port");
static_assert(__builtin_offsetof(VEXLO_FAULT_NOTICE, sText) == 16, "fault notice text");
static_assert(sizeof(VEXLO_STEP_INFO) == 16, "step information size");
#endif

#endif
