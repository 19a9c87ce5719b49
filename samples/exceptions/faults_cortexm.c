/* Cortex-M faults of every kind, raised on purpose one after another. Each
 * reaches its handler, which records the fault status registers and the
 * stacked frame in g_faults and resumes the program behind the faulting
 * instruction (or, for a fault at a fetch, at the caller), so one run shows
 * them all. The program runs the same on the simulated SIM-CM4 and on an
 * STM32F405 board in QEMU; Done() is reached at the end. */
#include <stdint.h>

#define REG(a) (*(volatile uint32_t *)(a))
#define SCB_VTOR REG(0xE000ED08)
#define SCB_CCR REG(0xE000ED14)
#define SCB_SHPR1 REG(0xE000ED18)
#define SCB_SHPR2 REG(0xE000ED1C)
#define SCB_SHCSR REG(0xE000ED24)
#define SCB_CFSR REG(0xE000ED28)
#define SCB_HFSR REG(0xE000ED2C)
#define SCB_MMFAR REG(0xE000ED34)
#define SCB_BFAR REG(0xE000ED38)

#define CCR_UNALIGN_TRP (1u << 3)
#define CCR_DIV_0_TRP (1u << 4)
#define SHCSR_ENABLES (7u << 16)   /* MemManage, BusFault, UsageFault */
#define CFSR_FETCH_FAULTS 0x00020101u   /* INVSTATE, IBUSERR, IACCVIOL: the stacked PC is not the culprit's */

/* Nothing answers here on either board. */
#define NO_MEMORY 0x30000000u
/* A peripheral address: never executable. */
#define EXECUTE_NEVER 0x40000000u

typedef struct FaultRecord {
    uint32_t exception;     /* IPSR in the handler */
    uint32_t cfsr, hfsr, mmfar, bfar, shcsr;
    uint32_t excReturn;     /* LR at the handler's entry */
    uint32_t stackedPc, stackedXpsr;
} FaultRecord;

#define MAX_FAULTS 16
volatile FaultRecord g_faults[MAX_FAULTS];
volatile uint32_t g_faultCount;
volatile uint32_t g_svcNumber;
volatile uint32_t g_sink;
uint8_t g_buffer[8] __attribute__((aligned(4)));

void Done(void) __attribute__((noinline));
void Done(void)
{
    __asm volatile("nop");
}

/* Branched to in ARM state: never runs. Word-aligned: QEMU checks the
 * alignment of an ARM-state fetch before the state itself. */
void ArmStateTarget(void) __attribute__((noinline, aligned(4)));
void ArmStateTarget(void)
{
    __asm volatile("nop");
}

/* Length of the Thumb instruction at pc: 32 bits when its first halfword
 * starts 0b11101, 0b11110 or 0b11111. */
static uint32_t InstLength(uint32_t pc)
{
    const uint16_t hw = *(const uint16_t *)pc;
    return (hw >> 11) >= 0x1D ? 4 : 2;
}

void FaultRecordAndResume(uint32_t *frame, uint32_t excReturn, uint32_t ipsr)
{
    const uint32_t cfsr = SCB_CFSR;
    if (g_faultCount < MAX_FAULTS) {
        volatile FaultRecord *r = &g_faults[g_faultCount];
        r->exception = ipsr;
        r->cfsr = cfsr;
        r->hfsr = SCB_HFSR;
        r->mmfar = SCB_MMFAR;
        r->bfar = SCB_BFAR;
        r->shcsr = SCB_SHCSR;
        r->excReturn = excReturn;
        r->stackedPc = frame[6];
        r->stackedXpsr = frame[7];
    }
    g_faultCount++;
    /* Fetch faults stack the address that could not run: back to the
     * caller, in Thumb state. Else past the faulting instruction. */
    if (cfsr & CFSR_FETCH_FAULTS) {
        frame[6] = frame[5] & ~1u;
        frame[7] |= 1u << 24;
    } else {
        frame[6] += InstLength(frame[6]);
    }
    SCB_CFSR = cfsr;         /* write one to clear */
    SCB_HFSR = SCB_HFSR;
}

/* Every fault handler: the frame is on the stack EXC_RETURN names. */
__attribute__((naked)) void FaultHandler(void)
{
    __asm volatile("tst lr, #4\n"
                   "ite eq\n"
                   "mrseq r0, msp\n"
                   "mrsne r0, psp\n"
                   "mov r1, lr\n"
                   "mrs r2, ipsr\n"
                   "push {r1, lr}\n"
                   "bl FaultRecordAndResume\n"
                   "pop {r1, pc}\n");
}

/* SVCall: the number from the svc instruction behind the stacked PC. A
 * number of 1 raises an undefined instruction in here, which a UsageFault of
 * a lower priority cannot preempt. */
void SvcDispatch(uint32_t *frame)
{
    const uint16_t svc = *(const uint16_t *)(frame[6] - 2);
    g_svcNumber = svc & 0xFF;
    if (g_svcNumber == 1)
        __asm volatile(".short 0xde01");   /* udf #1 */
}

__attribute__((naked)) void SvcHandler(void)
{
    __asm volatile("tst lr, #4\n"
                   "ite eq\n"
                   "mrseq r0, msp\n"
                   "mrsne r0, psp\n"
                   "push {r0, lr}\n"
                   "bl SvcDispatch\n"
                   "pop {r0, pc}\n");
}

void Reset_Handler(void);
extern uint32_t _estack;

/* The program's own vector table (VTOR points here): 128-byte aligned. */
__attribute__((aligned(128))) void (*const g_faultVectors[16])(void) = {
    (void (*)(void)) & _estack, Reset_Handler, FaultHandler, FaultHandler,
    FaultHandler, FaultHandler, FaultHandler, 0, 0, 0, 0,
    SvcHandler, FaultHandler, 0, FaultHandler, FaultHandler,
};

typedef void (*Function)(void);

__attribute__((noinline)) static void StoreToNoMemory(void)
{
    REG(NO_MEMORY) = 0x1234;
}

__attribute__((noinline)) static void LoadFromNoMemory(void)
{
    g_sink = REG(NO_MEMORY + 4);
}

__attribute__((noinline)) static void UndefinedInstruction(void)
{
    __asm volatile(".short 0xde00");   /* udf #0 */
}

__attribute__((noinline)) static void ArmStateBranch(void)
{
    /* A function address without the Thumb bit: the branch leaves Thumb state. */
    Function f = (Function)((uint32_t)&ArmStateTarget & ~1u);
    f();
}

__attribute__((noinline)) static void UnalignedLoad(void)
{
    SCB_CCR |= CCR_UNALIGN_TRP;
    g_sink = *(volatile uint32_t *)(g_buffer + 1);
    SCB_CCR &= ~CCR_UNALIGN_TRP;
}

__attribute__((noinline)) static int Divide(volatile int a, volatile int b)
{
    return a / b;
}

__attribute__((noinline)) static void DivideByZero(void)
{
    SCB_CCR |= CCR_DIV_0_TRP;
    g_sink = (uint32_t)Divide(7, 0);
    SCB_CCR &= ~CCR_DIV_0_TRP;
}

__attribute__((noinline)) static void FetchFromNoMemory(void)
{
    ((Function)(NO_MEMORY | 1u))();
}

__attribute__((noinline)) static void FetchFromExecuteNever(void)
{
    ((Function)(EXECUTE_NEVER | 1u))();
}

__attribute__((noinline)) static void FloatingPointWhileOff(void)
{
    /* vmov s0, r0 with the FPU off (CPACR as at reset) */
    __asm volatile(".inst.w 0xee000a10" ::: "memory");
}

__attribute__((noinline)) static void SupervisorCall(void)
{
    __asm volatile("svc #7" ::: "memory");
}

__attribute__((noinline)) static void FaultInSupervisorCall(void)
{
    __asm volatile("svc #1" ::: "memory");
}

int main(void)
{
    SCB_VTOR = (uint32_t)g_faultVectors;
    /* SVCall above the configurable faults: a fault in its handler escalates. */
    SCB_SHPR1 = 0x00404040u;
    SCB_SHPR2 = 0x00000000u;
    SCB_SHCSR |= SHCSR_ENABLES;

    StoreToNoMemory();
    LoadFromNoMemory();
    UndefinedInstruction();
    ArmStateBranch();
    UnalignedLoad();
    DivideByZero();
    FetchFromNoMemory();
    FetchFromExecuteNever();
    FloatingPointWhileOff();
    SupervisorCall();
    FaultInSupervisorCall();

    /* With the UsageFault disabled, the same undefined instruction is a HardFault. */
    SCB_SHCSR &= ~(1u << 18);
    UndefinedInstruction();
    /* A fault while PRIMASK is set cannot be taken as itself either. */
    SCB_SHCSR |= SHCSR_ENABLES;
    __asm volatile("cpsid i" ::: "memory");
    StoreToNoMemory();
    __asm volatile("cpsie i" ::: "memory");

    for (;;)
        Done();
}
