/* Interface between the debugger and an MCU core support plugin: exports, tables and records. */
#ifndef CORE_PLUGIN_API_H
#define CORE_PLUGIN_API_H

/* Shared by the plugins (platform/coreplugins/) and the plugin host (core/).
 * Every layout here is fixed: the host and separately built plugins exchange
 * these records by address, so fields are only ever appended where a record
 * says so, and the static_asserts below guard every offset either side reads.
 * Plain C types and C linkage so that a plugin may be written in C too. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t CP_U8;
typedef uint32_t CP_U32;
typedef int32_t CP_I32;
typedef uint64_t CP_U64;

/* Sizes the host passes with the tables and records; a plugin refuses others. */
#define CORE_PLUGIN_API_SIZE 312u
#define CORE_HOST_API_SIZE 56u
#define CORE_STATIC_INFO_SIZE 104u
#define CORE_PLUGIN_PATH_SIZE 2048u

/* Size of one ELF_SYM_LOC record (owned by debuginfo/): the rule arrays of a
 * register set hold one per register. Kept opaque here so that plugins need
 * not see the debug-information reader. */
#define CORE_SYM_LOC_SIZE 40u

/* Buffer sizes the host uses for texts it asks of the plugin. */
#define CORE_DISASM_TEXT_SIZE 128u
#define CORE_SHORT_TEXT_SIZE 32u
#define CORE_MAP_SYM_PREFIX_SIZE 8u
#define CORE_USER_FUNC_TEXT_SIZE 10000u

/* CORE_INST_INFO flag bits the host reads; other bits belong to the plugin. */
#define CORE_INST_BRANCH        (1ull << 0)  /* transfers control */
#define CORE_INST_CALL          (1ull << 2)
#define CORE_INST_RETURN        (1ull << 3)
#define CORE_INST_TARGET_KNOWN  (1ull << 5)  /* Target is valid (with BRANCH) */
#define CORE_INST_SKIP_ON_RESUME (1ull << 6) /* resuming here first moves the PC past it */
#define CORE_INST_ENDS_RANGE    (1ull << 7)  /* ends a branch-free range (traps, exception returns) */
#define CORE_INST_CONDITIONAL   (1ull << 9)

/* GetBPModeFlags bits: the host ORs them into the probe's breakpoint type
 * word, whose low four bits carry the instruction set at the address. */
#define CORE_BP_MODE_ARM   0x1u
#define CORE_BP_MODE_THUMB 0x2u

/* Status bytes of register values. */
#define CORE_REG_VALID     0u
#define CORE_REG_FAILED    1u
#define CORE_REG_REQUESTED 2u
#define CORE_REG_UNKNOWN   3u

/* Mapping-symbol kind reported by ParseMapSym for data regions; other kinds
 * are code kinds of the plugin. */
#define CORE_MAP_KIND_DATA 1u

/* Levels of the host's log callback (host slot 6). */
#define CORE_LOG_ERROR   0
#define CORE_LOG_WARNING 1
#define CORE_LOG_INFO    2

/* Passed to Init and Reconfigure. 2,060 bytes, no padding. */
typedef struct CORE_PLUGIN_CONFIG {
    CP_U32 CoreId;          /* top byte = core family */
    CP_U32 DataEndian;      /* 0 little, 1 big */
    CP_U32 InstEndian;      /* 0 little, 1 big */
    char PluginPath[CORE_PLUGIN_PATH_SIZE];  /* zero-terminated */
} CORE_PLUGIN_CONFIG;

/* Filled by GetStaticInfo. All fields U32, little-endian. Register indices
 * are core register indices; MapRegIndex turns them into probe indices. */
typedef struct CORE_STATIC_INFO {
    CP_U32 DataWordSize;       /* @0 */
    CP_U32 NumRegs;            /* @4  core registers 0 .. NumRegs-1 */
    CP_U32 RegSize;            /* @8  1..8 */
    CP_U32 PCSize;             /* @12 */
    CP_U32 SPSize;             /* @16 */
    CP_U32 aUnused0[9];        /* @20..55 not read by the host */
    CP_U32 InstAlign;          /* @56 */
    CP_U32 MinInstLen;         /* @60 */
    CP_U32 MaxInstLen;         /* @64 */
    CP_U32 MaxMnemonicLen;     /* @68 */
    CP_U32 NumDeviceRegs;      /* @72 size of the host's register cache */
    CP_U32 MaxUnwindRegIndex;  /* @76 register sets hold this + 1 */
    CP_U32 SPIndex;            /* @80 */
    CP_U32 LRIndex;            /* @84 */
    CP_U32 PCIndex;            /* @88 */
    CP_U32 RAIndex;            /* @92 rule column of the return address */
    CP_U32 CFAIndex;           /* @96 */
    CP_U32 Unused1;            /* @100 */
} CORE_STATIC_INFO;

/* One decoded instruction (AnalyzeInst). */
typedef struct CORE_INST_INFO {
    CP_U32 Private;   /* the plugin's; the host does not read it */
    CP_I32 Length;    /* bytes; valid when > 0 */
    CP_U64 Target;    /* valid when CORE_INST_BRANCH and CORE_INST_TARGET_KNOWN */
    CP_U64 Flags;     /* CORE_INST_* */
} CORE_INST_INFO;

/* Register set of one call frame (host memory; the plugin only reads it). */
typedef struct CORE_REGSET {
    CP_U64 FuncStart;
    CP_U64 FuncEnd;        /* all ones when start + size exceeds 32 bits */
    CP_U32 NumRegs;        /* 0 until the arrays are allocated */
    CP_U32 ValueSize;      /* 8 */
    CP_U8* pValues;        /* NumRegs * ValueSize bytes */
    CP_U8* pStatus;        /* CORE_REG_* per register */
    void* pRules;          /* NumRegs ELF_SYM_LOC records (CORE_SYM_LOC_SIZE each) */
} CORE_REGSET;

/* Request record of GetUnwindRules. */
typedef struct CORE_UNWIND_REQUEST {
    CP_U32 RAColumn;       /* in: the RA index; out: the plugin's RA column */
    CP_U32 NumRules;       /* the frame's register count */
    CP_U64 Flags;          /* in and out: CORE_UNWIND_* bits */
    void* pRules;          /* NumRules ELF_SYM_LOC records */
} CORE_UNWIND_REQUEST;

/* CORE_UNWIND_REQUEST.Flags. In: the rules already hold what the program's
 * call-frame information says for the frame's PC (all empty when it says
 * nothing); a plugin that answers 0 may keep and amend them. */
#define CORE_UNWIND_CFI_RULES (1ull << 0)
/* Out, with answer 0: the frame was entered by an exception or trap, not by
 * a call. Its return address is where the code it interrupted goes on, so
 * the caller's PC is that address itself (not the call before it), and the
 * caller's registers, the link register too, are what the rules say. */
#define CORE_UNWIND_CALLER_INTERRUPTED (1ull << 1)

/* The rule records of a register set as a plugin writes them: the host's
 * location record (CORE_SYM_LOC_SIZE bytes) with the kinds a plugin needs.
 * Where the caller's value of one register is. */
typedef struct CORE_UNWIND_RULE {
    CP_I32 Kind;           /* CORE_RULE_* */
    CP_U32 Address;        /* CORE_RULE_MEM: the address */
    CP_U32 Reg;
    CP_I32 Offset;
    CP_U32 aInner[4];      /* 0 */
    CP_U64 Value;          /* CORE_RULE_CONST: the value */
} CORE_UNWIND_RULE;
#define CORE_RULE_NONE  0  /* no rule: the caller's value is this frame's */
#define CORE_RULE_CONST 1  /* the caller's value is Value */
#define CORE_RULE_MEM   2  /* the caller's value is in memory at Address */

/* Host table: callbacks a plugin may use from any thread. */
typedef struct CORE_HOST_API {
    int (*pfGetMapSymAt)(CP_U64 addr, const char** ppName, CP_U64* pStart, CP_U64* pEnd);
    int (*pfGetSymbolAt)(CP_U64 addr, const char** ppName, CP_U64* pStart, CP_U64* pEnd);
    int (*pfReadMem)(CP_U64 addr, CP_U32 numBytes, void* pData);        /* 0 / -1 */
    int (*pfReadImage)(CP_U64 addr, CP_U32 numBytes, void* pData);      /* length / -1 */
    int (*pfGetImageInfo)(CP_U64* paInfo);                              /* U64[3] */
    int (*pfGetRegSets)(void** ppRow);
    int (*pfLog)(const char* sText, int level);
} CORE_HOST_API;

/* Plugin table, in slot order. A null entry means "not offered". */
typedef struct CORE_PLUGIN_API {
    int (*pfInit)(const CORE_PLUGIN_CONFIG* pConfig);                                   /* 0 */
    void* pReserved1;                                                                     /* 1 */
    int (*pfReconfigure)(const CORE_PLUGIN_CONFIG* pConfig);                            /* 2 */
    int (*pfReadReg)(CP_U32 probeIndex, CP_U32 size, CP_U64* pValue);                  /* 3 */
    int (*pfReadRegs)(CP_U32 count, const CP_U32* paIndex, CP_U32 size, CP_U64* paValue,
                      CP_U8* paStatus);                                                   /* 4 */
    int (*pfWriteReg)(CP_U32 probeIndex, CP_U32 size, const CP_U64* pValue);           /* 5 */
    int (*pfReadCPReg)(const char* sName, CP_U32 size, CP_U64* pValue);                /* 6 */
    int (*pfWriteCPReg)(const char* sName, CP_U32 size, const CP_U64* pValue);         /* 7 */
    void* pReserved8;                                                                     /* 8 */
    int (*pfGetStaticInfo)(void* pInfo, CP_U32 size);                                   /* 9 */
    int (*pfGetCPUMode)(CP_U32* pMode);                                                 /* 10 */
    int (*pfGetExecMode)(CP_U32* pMode);                                                /* 11 */
    CP_U32 (*pfGetBPModeFlags)(CP_U32 addr);                                            /* 12 */
    int (*pfGetUnwindRules)(CORE_REGSET* pSet, CORE_UNWIND_REQUEST* pRequest);          /* 13 */
    int (*pfAnalyzeInst)(CP_U64 addr, CORE_INST_INFO* pInfo);                           /* 14 */
    int (*pfMapRegIndex)(CP_U32 coreIndex);                                             /* 15 */
    int (*pfGetCPUModeText)(CP_U32 mode, char* sText, CP_U32 size);                     /* 16 */
    int (*pfGetCoreName)(CP_U32 coreId, char* sText, CP_U32 size);                      /* 17 */
    int (*pfGetCpuSVDFileName)(CP_U32 coreId, char* sName, CP_U32 size);                /* 18 */
    int (*pfGetPeriphSVDFileName)(CP_U32 coreId, char* sName, CP_U32 size);             /* 19 */
    int (*pfGetFrameName)(CORE_REGSET* pSet, char* sText, CP_U32 size);                 /* 20 */
    int (*pfDisasmInstView)(CP_U64 addr, CP_U32 instLen, char* sText, CP_U32 size);     /* 21 */
    int (*pfDisasmInstAnalysis)(CP_U64 addr, CP_U32 instLen, char* sText, CP_U32 size); /* 22 */
    int (*pfFormatDataView)(CP_U64 addr, CP_U32 unitSize, char* sText, CP_U32 size);    /* 23 */
    int (*pfFormatDataAnalysis)(CP_U64 addr, CP_U32 unitSize, char* sText, CP_U32 size);/* 24 */
    int (*pfGetMapSymPrefix)(char* sPrefix, CP_U32 size);                               /* 25 */
    int (*pfParseMapSym)(const char* sName, CP_U8* pKind, char* sText, CP_U32 size);    /* 26 */
    void* pReserved27;                                                                    /* 27 */
    CP_U8 (*pfIsCallReloc)(CP_U32 relocType, CP_U32 reserved);                          /* 28 */
    void (*pfOnAfterTargetConnect)(void);                                               /* 29 */
    void (*pfOnBeforeTargetDisconnect)(void);                                           /* 30 */
    void (*pfOnAfterTargetReset)(void);                                                 /* 31 */
    void (*pfOnAfterTargetHalt)(void);                                                  /* 32 */
    void (*pfOnBeforeTargetResume)(void);                                               /* 33 */
    int (*pfInitSemihosting)(const char* sConfig);                                      /* 34 */
    void (*pfDeinitSemihosting)(void);                                                  /* 35 */
    int (*pfCheckSemihosting)(CP_U64 pc, CP_U32* pOperation, CP_U64* pParam);           /* 36 */
    void (*pfCompleteSemihosting)(CP_U64 result);                                       /* 37 */
    int (*pfGetUserFunctionText)(CP_U32 id, char* sBody, CP_U32 size);                  /* 38 */
} CORE_PLUGIN_API;

/* The four exports. GetAPI fills the plugin table (0 ok); SetAPI takes the
 * host table, which the plugin copies (0 ok). GetVersion and GetName must
 * exist but the host does not call them. */
typedef int (*CORE_PLUGIN_GET_API_FUNC)(CORE_PLUGIN_API* pApi, CP_U32 size);
typedef int (*CORE_PLUGIN_SET_API_FUNC)(const CORE_HOST_API* pHostApi, CP_U32 size);
typedef CP_U32 (*CORE_PLUGIN_GET_VERSION_FUNC)(void);
typedef const char* (*CORE_PLUGIN_GET_NAME_FUNC)(void);

#define CORE_PLUGIN_GET_API_NAME "CORE_PLUGIN_GetAPI"
#define CORE_PLUGIN_SET_API_NAME "CORE_PLUGIN_SetAPI"
#define CORE_PLUGIN_GET_VERSION_NAME "CORE_PLUGIN_GetVersion"
#define CORE_PLUGIN_GET_NAME_NAME "CORE_PLUGIN_GetName"

#if defined(__GNUC__)
#define CORE_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define CORE_PLUGIN_EXPORT
#endif

CORE_PLUGIN_EXPORT int CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* pApi, CP_U32 size);
CORE_PLUGIN_EXPORT int CORE_PLUGIN_SetAPI(const CORE_HOST_API* pHostApi, CP_U32 size);
CORE_PLUGIN_EXPORT CP_U32 CORE_PLUGIN_GetVersion(void);
CORE_PLUGIN_EXPORT const char* CORE_PLUGIN_GetName(void);

#ifdef __cplusplus
}

static_assert(sizeof(void*) == 8, "the tables are laid out for 64-bit builds");
static_assert(sizeof(CORE_PLUGIN_CONFIG) == 2060);
static_assert(offsetof(CORE_PLUGIN_CONFIG, DataEndian) == 4);
static_assert(offsetof(CORE_PLUGIN_CONFIG, InstEndian) == 8);
static_assert(offsetof(CORE_PLUGIN_CONFIG, PluginPath) == 12);

static_assert(sizeof(CORE_STATIC_INFO) == CORE_STATIC_INFO_SIZE);
static_assert(offsetof(CORE_STATIC_INFO, SPSize) == 16);
static_assert(offsetof(CORE_STATIC_INFO, InstAlign) == 56);
static_assert(offsetof(CORE_STATIC_INFO, MaxMnemonicLen) == 68);
static_assert(offsetof(CORE_STATIC_INFO, NumDeviceRegs) == 72);
static_assert(offsetof(CORE_STATIC_INFO, MaxUnwindRegIndex) == 76);
static_assert(offsetof(CORE_STATIC_INFO, SPIndex) == 80);
static_assert(offsetof(CORE_STATIC_INFO, PCIndex) == 88);
static_assert(offsetof(CORE_STATIC_INFO, CFAIndex) == 96);

static_assert(sizeof(CORE_INST_INFO) == 24);
static_assert(offsetof(CORE_INST_INFO, Length) == 4);
static_assert(offsetof(CORE_INST_INFO, Target) == 8);
static_assert(offsetof(CORE_INST_INFO, Flags) == 16);

static_assert(sizeof(CORE_REGSET) == 48);
static_assert(offsetof(CORE_REGSET, NumRegs) == 16);
static_assert(offsetof(CORE_REGSET, ValueSize) == 20);
static_assert(offsetof(CORE_REGSET, pValues) == 24);
static_assert(offsetof(CORE_REGSET, pStatus) == 32);
static_assert(offsetof(CORE_REGSET, pRules) == 40);

static_assert(sizeof(CORE_UNWIND_REQUEST) == 24);
static_assert(offsetof(CORE_UNWIND_REQUEST, NumRules) == 4);
static_assert(offsetof(CORE_UNWIND_REQUEST, Flags) == 8);
static_assert(offsetof(CORE_UNWIND_REQUEST, pRules) == 16);

static_assert(sizeof(CORE_UNWIND_RULE) == CORE_SYM_LOC_SIZE);
static_assert(offsetof(CORE_UNWIND_RULE, Address) == 4);
static_assert(offsetof(CORE_UNWIND_RULE, Reg) == 8);
static_assert(offsetof(CORE_UNWIND_RULE, Offset) == 12);
static_assert(offsetof(CORE_UNWIND_RULE, Value) == 32);

static_assert(sizeof(CORE_HOST_API) == CORE_HOST_API_SIZE);
static_assert(offsetof(CORE_HOST_API, pfReadMem) == 2 * 8);
static_assert(offsetof(CORE_HOST_API, pfLog) == 6 * 8);

static_assert(sizeof(CORE_PLUGIN_API) == CORE_PLUGIN_API_SIZE);
static_assert(offsetof(CORE_PLUGIN_API, pfReconfigure) == 2 * 8);
static_assert(offsetof(CORE_PLUGIN_API, pfGetStaticInfo) == 9 * 8);
static_assert(offsetof(CORE_PLUGIN_API, pfAnalyzeInst) == 14 * 8);
static_assert(offsetof(CORE_PLUGIN_API, pfMapRegIndex) == 15 * 8);
static_assert(offsetof(CORE_PLUGIN_API, pfDisasmInstView) == 21 * 8);
static_assert(offsetof(CORE_PLUGIN_API, pfParseMapSym) == 26 * 8);
static_assert(offsetof(CORE_PLUGIN_API, pfIsCallReloc) == 28 * 8);
static_assert(offsetof(CORE_PLUGIN_API, pfOnBeforeTargetResume) == 33 * 8);
static_assert(offsetof(CORE_PLUGIN_API, pfCheckSemihosting) == 36 * 8);
static_assert(offsetof(CORE_PLUGIN_API, pfGetUserFunctionText) == 38 * 8);
#endif

#endif
