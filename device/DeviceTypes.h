// Records and codes of the device engine: job records, job types, modes and breakpoints.
#pragma once

#include "foundation/Types.h"

// Job types. Numbers are shared with scripts and logs: append only.
enum JOB_TYPES {
    JT_NONE = 0,  // a free ring slot
    JT_CONNECT = 1,
    JT_DISCONNECT = 2,
    JT_RESET = 3,
    JT_HALT = 4,
    JT_CONTINUE = 5,
    JT_STEP_INST = 6,
    JT_STEP_INTO = 7,
    JT_STEP_OVER = 8,
    JT_STEP_OUT = 9,
    JT_ANY_STEP = 10,  // search only: any of 6-9
    JT_RUN_TO = 11,
    JT_EXEC_VEXLO_CMD = 12,
    JT_EDIT_BP = 13,
    JT_SET_BP = 14,
    JT_SET_BPS = 15,
    JT_CLEAR_BP = 16,
    JT_CLEAR_BPS = 17,
    JT_CLEAR_ALL_BPS = 18,
    JT_RESET_BPS = 19,
    JT_SET_WPS = 20,
    JT_CLEAR_WPS = 21,
    JT_CLEAR_ALL_WPS = 22,
    JT_READ_REG = 23,
    JT_WRITE_REG = 24,
    JT_READ_CP_REG = 25,
    JT_WRITE_CP_REG = 26,
    JT_READ_REGS = 27,
    JT_END_DOWNLOAD = 28,
    JT_READ_MEM = 29,
    JT_WRITE_MEM = 30,
    JT_WRITE_MEM_MULTIPLE = 31,
    JT_READ_BYTE = 32,
    JT_WRITE_BYTE = 33,
    JT_READ_LOCATION = 34,
    JT_READ_LOCS = 35,
    JT_WRITE_LOCATION = 36,
    JT_ENABLE_SIMPLE_TRACE = 37,
    JT_DISABLE_SIMPLE_TRACE = 38,
    JT_START_SIMPLE_TRACE = 39,
    JT_STOP_SIMPLE_TRACE = 40,
    JT_READ_SIMPLE_TRACE = 41,
    JT_READ_INST_STATS = 42,
    JT_FLUSH_STRACE_BUFFER = 43,
    JT_START_SWO_TRACE = 44,
    JT_STOP_SWO_TRACE = 45,
    JT_READ_SWO_TRACE = 46,
    JT_SWO_GET_COMPAT_SPEEDS = 47,
    JT_START_MBX = 48,
    JT_STOP_MBX = 49,
    JT_FLUSH_MBX = 50,
    JT_READ_MBX = 51,
    JT_WRITE_MBX = 52,
    JT_START_HSS = 53,
    JT_STOP_HSS = 54,
    JT_READ_HSS = 55,
    JT_CONFIGURE = 56,
    JT_SET_CONFIG_PARAM = 57,
    JT_GET_DEVICE_INFO = 58,
    JT_MEASURE_CORE_SPEED = 59,
    JT_RESET_TARGET_EXEC_STATE = 60,
    JT_SET_TARGET_EXEC_STATE = 61,
    JT_SET_SH_INPUT_TEXT = 62,
    JT_ANY = 63,   // search only: any type
    JT_LAST = 64,
};

// Where a job record stands in its ring slot. One function,
// JobStates::IsAllowedTransition, decides every move (its diagram is beside
// it in JobQueue.cpp); only the job queue makes them. A job is pending
// (callers wait for it) while it is queued or running.
enum JOB_STATES {
    JOB_STATE_FREE = 0,       // no job: the slot is zeroed and may be filled
    JOB_STATE_QUEUED = 1,     // scheduled; the device thread has not taken it yet
    JOB_STATE_RUNNING = 2,    // taken by the device thread and not yet completed
    JOB_STATE_DONE = 3,       // completed with its status; its event waits for the GUI thread
    JOB_STATE_CANCELLED = 4,  // canceled while queued: released unrun, without an event, when its turn comes
    JOB_NUM_STATES = 5,
};

// Job completion status.
enum JOB_STATUS { JOB_STATUS_DONE = 0, JOB_STATUS_FAILED = 1, JOB_STATUS_ERROR = 2 };

// Queue classes, served in this order, and the two class selectors of the
// searches and cancels. Values are passed by callers: never renumber.
enum JOB_QUEUE_CLASSES {
    JOB_CLASS_CONTROL = 0,     // run control, breakpoints, writes, configuration
    JOB_CLASS_READS = 1,       // reads and channel transfers: reads canceled by run control
    JOB_CLASS_BACKGROUND = 2,  // long measurements that wait for everything else
    JOB_NUM_CLASSES = 3,
    JOB_CLASS_OF_TYPE = 3,     // selector: the class of the job type given
    JOB_CLASS_ALL = 4,         // selector: every class
};

constexpr int JOB_NUM_DYN_PARAMS = 3;
constexpr U32 JOB_MAX_DYN_PARAM_SIZE = 1000000000u;

// One device job. Scheduling copies the caller's record into a ring slot; the
// copy owns the dynamic parameters from then on (freed when it is released).
struct DEVICE_JOB {
    I32 type;        // JOB_TYPES; 0 marks a free ring slot
    I32 queueClass;  // stamped by ScheduleJob
    U64 sequence;    // stamped by ScheduleJob (starts at 2)
    I32 status;      // JOB_STATUS, set on completion
    I32 state;       // JOB_STATES; changed only by the job queue
    U64 result[3];
    U64 param[5];
    void *dynParam[JOB_NUM_DYN_PARAMS];
    U32 dynSize[JOB_NUM_DYN_PARAMS];  // allocated size (requested + 1)
};

// Connect modes: values are passed by scripts (Debug.Connect) and saved.
enum CONNECT_MODES {
    CM_DOWNLOAD_RESET = 0,
    CM_ATTACH = 1,
    CM_ATTACH_HALT = 2,
    CM_OPEN_ONLY = 3,  // open and connect without the finishing step; no event
    CM_SILENT = 4,     // a connect whose events are never passed on
};

enum RESET_MODES {
    RM_RESET_HALT = 0,
    RM_BREAK_AT_SYMBOL = 1,
    RM_RESET_AND_RUN = 2,
    RM_BREAK_AT_SYMBOL_SCRIPT = 3,  // handled like 1
    RM_HARDWARE_ONLY = 4,           // no event
    RM_EXEC_STATE_SET = 5,          // passed with OnDeviceResetDone after JT_SET_TARGET_EXEC_STATE
};

enum RESUME_MODES { GO_USER = 0, GO_RUN_TO = 1 };

enum HALT_REASONS {
    HALT_REASON_NONE = 0,
    HALT_REASON_PC_WRITTEN = 1,
    HALT_REASON_BREAKPOINT = 2,
    HALT_REASON_RUN_TO = 3,
};

typedef int DOWNLOAD_MODES;

// Run state of the target as the device thread keeps it. One function,
// DeviceStates::IsAllowedTransition, decides every move (its diagram is
// beside it in DeviceState.cpp).
enum DEVICE_STATES {
    DEVICE_STATE_DISCONNECTED = 0,    // no probe connection
    DEVICE_STATE_RUNNING = 1,         // connected; the target runs (or the polling has not yet seen it halt)
    DEVICE_STATE_HALT_SEQUENCE = 2,   // halted; breakpoint conditions, hidden breakpoints or a condition answer still decide
    DEVICE_STATE_RESUME_PENDING = 3,  // halted; the sequence ended in a scheduled resume, nothing is reported
    DEVICE_STATE_HALTED = 4,          // halted and settled: what the GUI calls halted
    DEVICE_STATE_CONNECTION_LOST = 5, // the probe stopped answering; only a disconnect or a new connect leaves it
    DEVICE_NUM_STATES = 6,
};

// The debug state a window shows its empty-window text for: derived from the
// connected and halted flags; the numbers are passed to the windows' virtual
// GetEmptyWindowText: never renumber.
enum DEBUG_STATES { DEBUG_STATE_RUNNING = 1, DEBUG_STATE_HALTED = 2, DEBUG_STATE_DISCONNECTED = 3 };

// Trace sources of the session (values shared with the command language; append only).
enum TRACE_SOURCES { TRACE_SOURCE_NONE = 0, TRACE_SOURCE_ETM = 1, TRACE_SOURCE_ETB = 2, TRACE_SOURCE_SWO = 3 };

enum DEVICE_ERR_MSGS { DEVICE_ERR_SWO = 0, DEVICE_ERR_INST_TRACE = 1, DEVICE_ERR_STREAMING_TRACE = 2 };

enum BP_STATES {
    BP_STATE_OFF = 0,
    BP_STATE_ON = 1,
    BP_STATE_ON_HIDDEN = 2,
    BP_STATE_DISABLED = 3,
    BP_STATE_UNKNOWN = 4,
};

enum BP_TYPES { BP_TYPE_ANY = 0, BP_TYPE_HARD = 1, BP_TYPE_SOFT = 2 };

// One entry of the device's code breakpoint list; all zero means free.
struct BP {
    U32 address;
    U64 hitCount;
    U8 conditional;  // the GUI evaluates a condition, skip count or task filter
    U8 occupied;
    I32 state;       // BP_STATES
    I32 type;        // BP_TYPES
    U32 implFlags;   // as the probe reports them
};

constexpr int DEVICE_NUM_BPS = 256;

// Accesses a data breakpoint stops on. Shared with scripts: append only.
enum ACCESS_TYPES { AT_READ_ONLY = 0, AT_WRITE_ONLY = 1, AT_READ_WRITE = 2, AT_NO_ACCESS = 3 };

// One data breakpoint: the watched data, the accesses and the value that
// trigger it, and its state. Two records denote the same data breakpoint
// when address, address mask, match value, value mask, access type and
// access size are equal; the rest is status. A plain value record: jobs
// carry arrays of it, and an entry of the device's list whose fields are
// all zero is free.
struct WP {
    U32 Addr = 0;
    U32 AddrMask = 0;               // set bits are ignored when the address is compared
    U32 MatchValue = 0;
    U32 ValueMask = 0xFFFFFFFF;     // set bits are ignored when the value is compared
    I32 ErrorCode = 0;              // the probe's code of the last set or clear; 0 none
    U8 IsValid = 0;                 // complete, well-formed input; 1 in every list entry
    I32 State = BP_STATE_UNKNOWN;   // BP_STATES
    I32 AccessType = AT_WRITE_ONLY; // ACCESS_TYPES
    I32 AccessSize = 0;             // ACCESS_WIDTHS: AW_AUTO, AW_BYTE, AW_HALF_WORD, AW_WORD

    bool SameBreakpoint(const WP &o) const
    {
        return Addr == o.Addr && AddrMask == o.AddrMask && MatchValue == o.MatchValue && ValueMask == o.ValueMask
               && AccessType == o.AccessType && AccessSize == o.AccessSize;
    }
};

constexpr int DEVICE_NUM_WPS = 256;

// Memory access flags of the memory jobs.
constexpr U32 MEM_FLAG_HW_READ = 0x02;
constexpr U32 MEM_FLAG_ITEM_RETRY = 0x08;
constexpr U32 MEM_FLAG_HALT = 0x10;
constexpr U32 MEM_FLAG_DOWNLOAD = 0x20;

// Access widths.
enum ACCESS_WIDTHS { AW_DEFAULT = -1, AW_AUTO = 0, AW_BYTE = 1, AW_HALF_WORD = 2, AW_WORD = 4, AW_DWORD = 8 };

// Commands of the probe library the device sends (CDevice::GetVexloCmdName).
enum VEXLO_CMDS {
    VEXLO_CMD_SET_MBX_ADDR = 0,
    VEXLO_CMD_SET_MBX_SEARCH_RANGES = 1,
    VEXLO_CMD_READ_INTO_TRACE_CACHE = 2,
    VEXLO_CMD_TRACE_SAMPLE_ADJUST = 3,
    VEXLO_CMD_PORT_WIDTH = 4,
    VEXLO_CMD_SELECT_TRACE_SOURCE = 5,
    VEXLO_CMD_SCRIPT_FILE = 6,
    VEXLO_CMD_DEVICE = 7,
    VEXLO_CMD_HIDE_DEVICE_SELECTION = 8,
};

namespace DeviceStates {
// Whether the device may move from one run state to another; a state to
// itself is allowed where a repeated event changes nothing.
bool IsAllowedTransition(DEVICE_STATES from, DEVICE_STATES to);
const char *GetStateName(DEVICE_STATES state);   // "Unknown" outside the enum
}

namespace JobStates {
// Whether a job record may move from one state to another; no state moves to itself.
bool IsAllowedTransition(JOB_STATES from, JOB_STATES to);
const char *GetStateName(JOB_STATES state);   // "Unknown" outside the enum
inline bool IsPending(JOB_STATES state) { return state == JOB_STATE_QUEUED || state == JOB_STATE_RUNNING; }
}

// A device's memory as the probe library's device table gives it.
struct DEVICE_MEMORY {
    U32 flashAddr = 0;
    U32 flashSize = 0;
    U32 ramAddr = 0;
    U32 ramSize = 0;
};

// Tables of the job types.
namespace DeviceJobs {
const char *GetJobName(int type);      // "Last" for 64, "Unknown" otherwise
int GetJobQueueClass(int type);        // JOB_CLASS_CONTROL, JOB_CLASS_READS or JOB_CLASS_BACKGROUND
int GetJobTimeout(int type);           // ms
bool NeedsDynParam0(int type);         // not executable without dynamic parameter 0
bool IsStepType(int type);             // 6-9
bool CarriesInput(int type);           // input for the target: mailbox write, console line
}
