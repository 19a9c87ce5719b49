// The target event queue: device notices and finished jobs on their way to the GUI thread.
#pragma once

#include "device/DeviceTypes.h"

class QObject;
class CDeviceEventWorker;
class CDevice;
class CDeviceEventListener;

// Event types; type k + 1 is posted by callback position k.
enum DEVICE_EVENT_TYPES {
    DEVEVENT_NONE = 0,
    DEVEVENT_JOB = 1,
    DEVEVENT_EVAL_BP_CONDITION = 2,
    DEVEVENT_CONFIG_PARAM_CHANGED = 3,
    DEVEVENT_INST_TRACE_START_FAILED = 4,
    DEVEVENT_CONNECTION_LOST = 5,
    DEVEVENT_ABOUT_TO_DISCONNECT = 6,
    DEVEVENT_ABOUT_TO_RESUME = 7,
    DEVEVENT_ABOUT_TO_STEP = 8,
    DEVEVENT_ENDIANESS_CHANGED = 9,
    // 10 reaches no listener (no callback position 9)
    DEVEVENT_LOG_MSG = 11,
    DEVEVENT_STATUS_MSG = 12,
    DEVEVENT_PROGRESS_MSG = 13,
    DEVEVENT_START_PROGRESS = 14,
    DEVEVENT_END_PROGRESS = 15,
    DEVEVENT_PROGRESS_VALUE = 16,
};

// One popped entry of the queue.
struct DEVICE_EVENT {
    I32 type;
    U64 value1;  // the job record (type 1), a log-text ring index (11-13) or the first integer
    U64 value2;
};

constexpr int DEVEVENT_QUEUE_SIZE = 10000;
constexpr int DEVEVENT_LOG_TEXT_SLOTS = 1000;
constexpr int DEVEVENT_LOG_TEXT_LEN = 1000;

// Queues one event (any thread): 0, or -1 when the queue is full.
int DEVEVENT_Insert(int type, U64 value1, U64 value2);
// Takes the oldest event; type 0 when the queue is empty. Thread: GUI.
void DEVEVENT_Pop(DEVICE_EVENT *event);
// Delivers one event to the listeners and releases a job record. Thread: GUI.
void DEVEVENT_Dispatch(const DEVICE_EVENT &event);
// Pops and dispatches up to max events; the number dispatched. Thread: GUI.
int DEVEVENT_ProcessPending(int max);
bool DEVEVENT_IsStaleJobEvent(const DEVICE_JOB *job);
bool DEVEVENT_IsStepPending();
// Turns the queued job events of a device that goes into events that reach
// no listener: they point into its rings. Call once its thread has stopped.
void DEVEVENT_DropJobEventsOf(const CDevice *device);
void DEVEVENT_CheckModeChange(const DEVICE_JOB *job);

// The worker timer started (on its own thread) on every insert (null: none
// yet); setting one zeroes the counters and indices of an empty queue.
void DEVEVENT_SetWorker(CDeviceEventWorker *worker);
// The device whose job records travel in the queue (its constructor sets it).
void DEVEVENT_SetDevice(CDevice *device);
CDevice *DEVEVENT_GetDevice();
// The one receiver of register, memory and location read results (the data
// provider); null sends them to no one.
void DEVEVENT_SetReadResultListener(CDeviceEventListener *listener);
CDeviceEventListener *DEVEVENT_GetReadResultListener();
U64 DEVEVENT_GetInsertedCount();
U64 DEVEVENT_GetPoppedCount();

// The device callback table: how the device side reports. 0, or -1 when the
// event could not be queued. Thread: any.
namespace DeviceCallbacks {
int JobCompleted(DEVICE_JOB *job);
int EvalBPCondition(U32 addr);
int ConfigParamChanged(int id, int value);
int InstTraceStartFailed(int a, int b);
int ConnectionLost();
int AboutToDisconnect();  // dispatched at once in the GUI thread, else queued
int AboutToResume();
int AboutToStep();
int EndianessChanged(int dataEndian, int instEndian);
int LogMessage(const char *text, int flags);
int StatusMessage(const char *text);
int ProgressMessage(const char *text);
int StartProgress(int min, int max);
int EndProgress();
int ProgressValue(int value);
}
