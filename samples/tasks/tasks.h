/* A tiny preemptive task switcher: tasks, their states and the switch. The
 * core-specific parts (timer, context switch, first start) are in
 * tasks_cortexm.c and tasks_rv32.c. The debugger's RTOS plugin reads the
 * structures below by their names and member names. */
#ifndef TASKS_H
#define TASKS_H

#include <stdint.h>

typedef enum TaskState {
    TASK_READY = 0,
    TASK_RUNNING = 1,
    TASK_DELAYED = 2,
} TaskState;

typedef struct Task {
    uint32_t *sp;                 /* saved context: the switch code relies on offset 0 */
    const char *name;
    uint32_t id;
    volatile uint32_t state;      /* TaskState */
    uint32_t priority;
    volatile uint32_t wakeTick;   /* when a delayed task becomes ready */
    volatile uint32_t runCount;   /* times it was switched in */
    uint32_t *stackBase;          /* lowest address of its stack */
    uint32_t stackSize;           /* bytes */
    struct Task *next;
} Task;

/* One context switch: the tick it happened in and the tasks' ids. */
typedef struct SwitchRecord {
    uint32_t tick;
    uint32_t from;
    uint32_t to;
} SwitchRecord;

#define SWITCH_LOG_SIZE 8
/* Cycles of the simulated core clock between two scheduler ticks. */
#define TICK_CYCLES 20000u

extern Task *volatile g_currentTask;
extern Task *g_taskList;
extern volatile uint32_t g_tickCount;

/* Called by the timer interrupt. */
void SchedulerTick(void);
/* Called with the running task's context saved: chooses the next task. */
void SchedulerSwitch(void);

/* Core-specific. */
void StartScheduler(Task *first);           /* never returns */
void TaskYield(void);
/* Builds the context a task starts from, as if it had been switched out
 * just before its entry: its saved stack pointer. Its return address is 0,
 * so a debugger's call stack ends at the task's function (and a task that
 * returned would fault and halt the target). */
uint32_t *TaskInitContext(uint32_t *stackTop, void (*entry)(void));

#endif
