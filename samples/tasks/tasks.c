/* A tiny preemptive task switcher: four tasks in round robin, switched by a
 * timer tick or when a task waits, with a log of the last switches. */
#include "tasks.h"

#define NUM_TASKS 4
#define STACK_WORDS 256

Task g_tasks[NUM_TASKS];
Task *volatile g_currentTask;
Task *g_taskList;
uint32_t g_taskCount;
volatile uint32_t g_tickCount;
volatile uint32_t g_switchCount;
SwitchRecord g_switchLog[SWITCH_LOG_SIZE];
volatile uint32_t g_switchLogNext;

static uint32_t g_stacks[NUM_TASKS][STACK_WORDS] __attribute__((aligned(8)));

volatile uint32_t g_produced;
volatile uint32_t g_consumed;
volatile uint32_t g_crunched;
volatile uint32_t g_idleLoops;

static void TaskCreate(Task *t, const char *name, void (*entry)(void), uint32_t priority)
{
    const uint32_t index = g_taskCount++;
    t->name = name;
    t->id = index + 1;
    t->state = TASK_READY;
    t->priority = priority;
    t->stackBase = g_stacks[index];
    t->stackSize = sizeof g_stacks[index];
    t->sp = TaskInitContext(g_stacks[index] + STACK_WORDS, entry);
    /* Appended, so the list runs in creation order. */
    Task **link = &g_taskList;
    while (*link)
        link = &(*link)->next;
    *link = t;
}

void SchedulerTick(void)
{
    g_tickCount++;
}

void SchedulerSwitch(void)
{
    Task *old = g_currentTask;
    if (old->state == TASK_RUNNING)
        old->state = TASK_READY;
    for (Task *t = g_taskList; t; t = t->next)
        if (t->state == TASK_DELAYED && (int32_t)(g_tickCount - t->wakeTick) >= 0)
            t->state = TASK_READY;
    /* Round robin from the task after the old one; the idle task (the
     * first of the list) runs only when no other is ready. */
    Task *next = 0;
    Task *t = old;
    for (uint32_t i = 0; i < g_taskCount; i++) {
        t = t->next ? t->next : g_taskList;
        if (t != g_taskList && t->state == TASK_READY) {
            next = t;
            break;
        }
    }
    if (!next)
        next = g_taskList;
    next->state = TASK_RUNNING;
    if (next != old) {
        next->runCount++;
        g_switchCount++;
        SwitchRecord *r = &g_switchLog[g_switchLogNext % SWITCH_LOG_SIZE];
        r->tick = g_tickCount;
        r->from = old->id;
        r->to = next->id;
        g_switchLogNext++;
    }
    g_currentTask = next;
}

static void TaskDelay(uint32_t ticks)
{
    Task *self = g_currentTask;
    self->wakeTick = g_tickCount + ticks;
    self->state = TASK_DELAYED;
    TaskYield();
    /* The switch happens as soon as the core takes the request; until it
     * does, and after the task runs again, nothing is left to do here. */
    while (self->state == TASK_DELAYED) {
    }
}

static uint32_t Produce(uint32_t seed)
{
    uint32_t v = seed;
    for (int i = 0; i < 50; i++)
        v = v * 1103515245u + 12345u;
    return v & 0xFF;
}

static void ProducerTask(void)
{
    for (uint32_t n = 0;; n++) {
        g_produced += Produce(n);
        TaskDelay(2);
    }
}

static void Consume(void)
{
    if (g_consumed < g_produced)
        g_consumed++;
}

static void ConsumerTask(void)
{
    for (;;) {
        for (int i = 0; i < 20; i++)
            Consume();
        TaskDelay(3);
    }
}

/* Deep calls, so that a preempted worker has a call stack worth unwinding. */
static uint32_t Fib(uint32_t n)
{
    return n < 2 ? n : Fib(n - 1) + Fib(n - 2);
}

static void Crunch(void)
{
    g_crunched += Fib(15);
}

static void WorkerTask(void)
{
    for (;;)
        Crunch();
}

static void IdleTask(void)
{
    for (;;)
        g_idleLoops++;
}

/* The first task starts running here. */
static void StartFirst(Task *first)
{
    first->state = TASK_RUNNING;
    first->runCount++;
    g_currentTask = first;
    StartScheduler(first);
}

int main(void)
{
    TaskCreate(&g_tasks[0], "Idle", IdleTask, 0);
    TaskCreate(&g_tasks[1], "Producer", ProducerTask, 2);
    TaskCreate(&g_tasks[2], "Consumer", ConsumerTask, 2);
    TaskCreate(&g_tasks[3], "Worker", WorkerTask, 1);
    StartFirst(&g_tasks[1]);
    return 0;
}
