/* Interface between the debugger and an RTOS awareness plugin: exports, tables and records. */
#ifndef RTOS_PLUGIN_API_H
#define RTOS_PLUGIN_API_H

/* Shared by the plugins (platform/rtosplugins/) and the plugin host (core/).
 * The layouts are fixed: the host and separately built plugins exchange these
 * tables by address, and the static_asserts below guard what either side
 * reads. Plain C types and C linkage so that a plugin may be written in C. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Entries of the two tables. */
#define OS_PLUGIN_API_COUNT 11u
#define OS_HOST_API_COUNT 17u
/* Buffer sizes the host passes. */
#define OS_PLUGIN_NAME_SIZE 500u
#define OS_TASK_INFO_SIZE 272u
#define OS_CORE_NAME_SIZE 32u
/* Plugin windows: 0 is the task window. */
#define OS_NUM_WINDOWS 4u
#define OS_TASK_WINDOW 0u
/* Function start addresses a plugin may give the timeline. */
#define OS_MAX_HOOKS 16u

/* What the host reads of a task after GetCurrTaskInfo: its identifier and
 * its zero-terminated name; the rest belongs to the plugin. */
typedef struct OS_TASK_INFO {
    uint32_t Id;                    /* 0 */
    uint32_t PluginData;            /* 4 */
    char sName[OS_TASK_INFO_SIZE - 8]; /* 8 */
} OS_TASK_INFO;

/* Addresses of the functions where the running task changes, for the timeline. */
typedef struct OS_HOOK_LIST {
    int32_t Count;
    uint32_t aAddr[OS_MAX_HOOKS];
} OS_HOOK_LIST;

/* The plugin's table, filled by PLUGIN_GetAPI. A null entry is never called. */
typedef struct OS_PLUGIN_API {
    uint32_t Count;                                                     /* OS_PLUGIN_API_COUNT */
    int (*pfSupportsInfo)(uint32_t windowIndex);                        /* 0: non-zero fills the window */
    int (*pfGetTaskCount)(void);                                        /* 1 */
    int (*pfGetCurrTaskInfo)(uint32_t taskIndex, OS_TASK_INFO *pInfo);  /* 2 */
    int (*pfGetCurrTaskID)(void);                                       /* 3: the running task */
    /* 4: the task's saved registers. values (zeroed) and status (preset to
     * 3, "not evaluated") have count entries; names are the core register
     * names joined by ",", in the same order. 0 ok. */
    int (*pfGetTaskRegs)(int32_t taskId, const char *sCoreName, uint64_t *pValues, uint8_t *pStatus,
                         const char *sRegNames, uint32_t count);
    int (*pfOnInit)(void);                                              /* 5 */
    int (*pfOnDebugStart)(void);                                        /* 6 */
    int (*pfOnDebugEnd)(void);                                          /* 7 */
    int (*pfOnUpdate)(uint32_t windowIndex);                            /* 8: fill the window */
    /* 9: fills the hook list; the addresses traced [pAddr, pEnd) for reference. */
    int (*pfGetTimelineAddrs)(OS_HOOK_LIST *pList, const uint32_t *pAddr, const uint32_t *pEnd);
    int (*pfGetTaskRegsV2)(int32_t taskId, const char *sCoreName, uint64_t *pValues, uint8_t *pStatus,
                           const char *sRegNames, uint32_t count);      /* 10: as 4, tried first */
} OS_PLUGIN_API;

/* The host's callbacks. A window key comes from GetListView; the window
 * calls act only from the debugger's GUI thread (elsewhere they answer 0). */
typedef struct OS_HOST_API {
    uint32_t Count;                                                     /* OS_HOST_API_COUNT */
    /* 0: a symbol's address and size, or with a member name the member's byte
     * offset in the symbol's type and its size. 0 ok, -1 not found. */
    int (*pfGetSymInfo)(const char *sSymbol, const char *sMember, int32_t *pAddr, uint32_t *pSize);
    int (*pfReadMem)(uint32_t addr, uint32_t numBytes, void *pData);    /* 1: bytes read, -1 failure */
    uint32_t (*pfGetListView)(int32_t windowIndex);                     /* 2: window key, 0 none */
    /* 3: the value of a C expression, zero-extended into the buffer: its byte size, negative failure. */
    int (*pfGetVar)(const char *sExpr, void *pData, uint32_t numBytes);
    int (*pfAddColumn)(uint32_t key, const char *sTitle);               /* 4 */
    int (*pfAddRow)(uint32_t key);                                      /* 5 */
    int (*pfClearList)(uint32_t key);                                   /* 6: rows only; the columns stay */
    int (*pfDeleteColumn)(uint32_t key, uint32_t column);               /* 7 */
    int (*pfDeleteRow)(uint32_t key, uint32_t row);                     /* 8 */
    int (*pfGetValue)(uint32_t key, uint32_t row, uint32_t column, char *sBuf, uint32_t size); /* 9: terminated */
    int (*pfGetColumnCount)(uint32_t key);                              /* 10 */
    int (*pfGetColumnIndex)(uint32_t key, const char *sTitle);          /* 11: any case */
    int (*pfGetRowCount)(uint32_t key);                                 /* 12 */
    int (*pfSetValue)(uint32_t key, uint32_t row, uint32_t column, const char *sText); /* 13 */
    int (*pfSetIcon)(uint32_t key, uint32_t row, uint32_t column, const char *sIconFile); /* 14 */
    int (*pfSetColumnWidth)(uint32_t key, uint32_t column, uint32_t width); /* 15 */
    int (*pfSetSelectedRow)(uint32_t key, uint32_t row);                /* 16 */
} OS_HOST_API;

/* The four exports every plugin has. */
typedef int OS_PLUGIN_SET_API(const OS_HOST_API *pApi);
typedef int OS_PLUGIN_GET_API(OS_PLUGIN_API *pApi, uint32_t count);     /* negative: failure */
typedef int OS_PLUGIN_GET_VERSION(int32_t *pVersion);                   /* 0 ok */
typedef int OS_PLUGIN_GET_NAME(char *sBuf, uint32_t size);              /* 0 ok */

#ifdef __cplusplus
}

static_assert(sizeof(OS_TASK_INFO) == OS_TASK_INFO_SIZE, "task information record");
static_assert(offsetof(OS_TASK_INFO, sName) == 8, "task name");
static_assert(sizeof(OS_PLUGIN_API) == 96, "plugin table");
static_assert(offsetof(OS_PLUGIN_API, pfSupportsInfo) == 8, "first plugin entry");
static_assert(offsetof(OS_PLUGIN_API, pfGetTaskRegsV2) == 8 + 10 * 8, "last plugin entry");
static_assert(sizeof(OS_HOST_API) == 8 + 17 * 8, "host table");
static_assert(offsetof(OS_HOST_API, pfSetSelectedRow) == 8 + 16 * 8, "last host entry");
static_assert(sizeof(OS_HOOK_LIST) == 4 + 16 * 4, "hook list");
#endif

#endif
