// Tables of the job types: names, queue classes, time-outs and required parameters.
#include "device/DeviceTypes.h"

namespace DeviceJobs {

namespace {
// Indexed by the JOB_TYPES number, so the order must follow the enum. The "Unknown" entries at 0,
// 10 and 63 stand for the free slot and the two search-only types. A new type needs its name at
// the same index; a missing one would leave a null pointer at the end.
const char *const kJobNames[JT_LAST] = {
    "Unknown", "JT_CONNECT", "JT_DISCONNECT", "JT_RESET", "JT_HALT", "JT_CONTINUE",
    "JT_STEP_INST", "JT_STEP_INTO", "JT_STEP_OVER", "JT_STEP_OUT", "Unknown", "JT_RUN_TO",
    "JT_EXEC_VEXLO_CMD", "JT_EDIT_BP", "JT_SET_BP", "JT_SET_BPS", "JT_CLEAR_BP", "JT_CLEAR_BPS",
    "JT_CLEAR_ALL_BPS", "JT_RESET_BPS", "JT_SET_WPS", "JT_CLEAR_WPS", "JT_CLEAR_ALL_WPS",
    "JT_READ_REG", "JT_WRITE_REG", "JT_READ_CP_REG", "JT_WRITE_CP_REG", "JT_READ_REGS",
    "JT_END_DOWNLOAD", "JT_READ_MEM", "JT_WRITE_MEM", "JT_WRITE_MEM_MULTIPLE", "JT_READ_BYTE",
    "JT_WRITE_BYTE", "JT_READ_LOCATION", "JT_READ_LOCS", "JT_WRITE_LOCATION",
    "JT_ENABLE_SIMPLE_TRACE", "JT_DISABLE_SIMPLE_TRACE", "JT_START_SIMPLE_TRACE",
    "JT_STOP_SIMPLE_TRACE", "JT_READ_SIMPLE_TRACE", "JT_READ_INST_STATS",
    "JT_FLUSH_STRACE_BUFFER", "JT_START_SWO_TRACE", "JT_STOP_SWO_TRACE", "JT_READ_SWO_TRACE",
    "JT_SWO_GET_COMPAT_SPEEDS", "JT_START_MBX", "JT_STOP_MBX", "JT_FLUSH_MBX", "JT_READ_MBX",
    "JT_WRITE_MBX", "JT_START_HSS", "JT_STOP_HSS", "JT_READ_HSS", "JT_CONFIGURE",
    "JT_SET_CONFIG_PARAM", "JT_GET_DEVICE_INFO", "JT_MEASURE_CORE_SPEED",
    "JT_RESET_TARGET_EXEC_STATE", "JT_SET_TARGET_EXEC_STATE", "JT_SET_SH_INPUT_TEXT", "Unknown",
};
} // namespace

const char *GetJobName(int type)
{
    if (type == JT_LAST)
        return "Last";
    // Keeps the index within 0 to 63. JT_LAST itself has no table entry and is answered above.
    if (type < 0 || type >= JT_LAST)
        return "Unknown";
    return kJobNames[type];
}

// A type not listed here is treated as control work and served first, so a new read or long
// measurement must be added to its case.
int GetJobQueueClass(int type)
{
    switch (type) {
    case JT_READ_REG: case JT_READ_CP_REG: case JT_READ_REGS: case JT_READ_MEM:
    case JT_READ_LOCATION: case JT_READ_LOCS: case JT_READ_SIMPLE_TRACE: case JT_READ_INST_STATS:
    case JT_READ_SWO_TRACE: case JT_FLUSH_MBX: case JT_READ_MBX: case JT_WRITE_MBX: case JT_READ_HSS:
    case JT_GET_DEVICE_INFO: case JT_SET_SH_INPUT_TEXT: case JT_ANY_STEP: case JT_ANY:
        return JOB_CLASS_READS;
    case JT_MEASURE_CORE_SPEED: case JT_NONE: case JT_LAST:
        return JOB_CLASS_BACKGROUND;
    default:
        // JT_LAST has its own case above, so only numbers past the enum become reads; a negative
        // number ends up in the control class.
        return type > JT_LAST ? JOB_CLASS_READS : JOB_CLASS_CONTROL;
    }
}

// Times are in milliseconds; a type without a case gets 5 seconds.
int GetJobTimeout(int type)
{
    switch (type) {
    case JT_CONNECT: case JT_END_DOWNLOAD: case JT_WRITE_MEM:
        return 120000;
    case JT_RESET: case JT_EXEC_VEXLO_CMD: case JT_CONFIGURE:
        return 60000;
    case JT_READ_MEM: case JT_START_SWO_TRACE: case JT_STOP_SWO_TRACE: case JT_START_MBX:
    case JT_STOP_MBX: case JT_FLUSH_MBX: case JT_START_HSS: case JT_STOP_HSS:
        return 10000;
    default:
        return 5000;
    }
}

// Slot 0 can be input, such as a command text, or room for output, such as trace data. Types
// scheduled with an optional slot 0, such as JT_END_DOWNLOAD and JT_SET_CONFIG_PARAM, must stay
// out of the list.
bool NeedsDynParam0(int type)
{
    switch (type) {
    case JT_EXEC_VEXLO_CMD: case JT_SET_BPS: case JT_CLEAR_BPS: case JT_SET_WPS: case JT_CLEAR_WPS:
    case JT_READ_CP_REG: case JT_WRITE_CP_REG: case JT_READ_REGS: case JT_WRITE_MEM:
    case JT_WRITE_MEM_MULTIPLE: case JT_READ_LOCATION: case JT_READ_LOCS: case JT_WRITE_LOCATION:
    case JT_READ_SIMPLE_TRACE: case JT_READ_INST_STATS: case JT_READ_SWO_TRACE:
    case JT_SWO_GET_COMPAT_SPEEDS: case JT_READ_MBX: case JT_READ_HSS: case JT_CONFIGURE:
    case JT_GET_DEVICE_INFO: case JT_SET_SH_INPUT_TEXT:
        return true;
    default:
        return false;
    }
}

bool CarriesInput(int type)
{
    return type == JT_WRITE_MBX || type == JT_SET_SH_INPUT_TEXT;
}

bool IsStepType(int type)
{
    // Relies on the four step types being numbered consecutively, 6 to 9. The search selector
    // JT_ANY_STEP, 10, is not itself a step.
    return type >= JT_STEP_INST && type <= JT_STEP_OUT;
}

} // namespace DeviceJobs
