// The project script interpreter: a small C-like language read straight from its text.
#pragma once

#include "foundation/Types.h"

#include <cstddef>

// One interpreter instance lives at the start of one fixed arena, which the
// script engine allocates and owns; everything the instance keeps (symbols,
// names, string literals, locals) lives in the arena, and nothing else is
// allocated. Scripts consist of function definitions; the engine registers
// named constants and the `__api__` prototypes of the command table, parses
// the text once, then runs its functions by name. No operation throws; the
// first error stops all work on the instance (see SCRIPT_CallFunction).
// Thread: GUI only, native functions included. Owner: the script engine.
struct SCRIPT_CONTEXT;
struct SCRIPT_SYMBOL;

// The size of the arena the script engine allocates.
constexpr size_t SCRIPT_ARENA_SIZE = 1000000;
// A function takes at most this many parameters (the size of an argument block).
constexpr int SCRIPT_MAX_PARAMS = 32;
// Script function calls nest at most this deep ("Maximum recursion depth exceeded.").
constexpr int SCRIPT_MAX_CALL_DEPTH = 64;
// Statements, expressions and calls nest at most this deep in all, so that
// deep nesting ends with "Maximum nesting depth exceeded." long before the
// thread's stack does.
constexpr int SCRIPT_MAX_NESTING = 500;

enum SCRIPT_RESULT {
    SCRIPT_OK = 0,
    SCRIPT_FAILED = -1,     // refused, or an error was recorded (see the error text)
    SCRIPT_NOT_FOUND = -2,  // no script function has that name
};

// A native function of an `__api__` prototype. It receives the call's
// arguments, each as one 64-bit value (a text parameter as the address of a
// string literal's text: read it with SCRIPT_GetString), and returns a signed
// 32-bit result. It may call SCRIPT_CallFunction or SCRIPT_RunFunction on the
// same instance.
typedef int (*SCRIPT_NATIVE)(SCRIPT_CONTEXT *context, const I64 *args, U32 count);

// Called whenever an error is recorded, with its text and the line (from 1)
// of the cursor at that moment.
typedef void (*SCRIPT_ERROR_HANDLER)(void *user, const char *text, U32 line);

// Clears the arena and creates the instance at its start over the text (8-bit,
// zero-terminated; owned by the caller and kept until the instance is
// discarded). Null when the text or the arena is missing or the arena is too
// small for the instance. Never call it on an arena whose instance is
// executing (SCRIPT_IsExecuting): the running call would continue in it.
SCRIPT_CONTEXT *SCRIPT_Create(void *arena, size_t arenaSize, const char *text);

void SCRIPT_SetErrorHandler(SCRIPT_CONTEXT *context, SCRIPT_ERROR_HANDLER handler, void *user);

// Appends a named constant (a signed 32-bit value). 0, or -1 when refused
// (error or stop mark set, arena full).
int SCRIPT_AddConstant(SCRIPT_CONTEXT *context, const char *name, I32 value);

// Registers an API prototype ("__api__ int File.Open (const char* sFileName);")
// with its native function. 0, or -1 when the context, text or function is
// missing, the error or stop mark is set, or the prototype does not parse. A
// prototype must carry `__api__`.
int SCRIPT_RegisterAPI(SCRIPT_CONTEXT *context, const char *prototype, SCRIPT_NATIVE native);

// Reads the whole text into function definitions. 0, or -1 on any failure
// (the error text and line name it). Call once, after the registrations.
int SCRIPT_Parse(SCRIPT_CONTEXT *context);

// Reads every script function's body without running anything, as a call
// would read it (its parameters bound, its locals declared). 0 when all
// read; -1 at the first body that does not (the error text and line name
// it, and the error mark stays set). Call after SCRIPT_Parse.
int SCRIPT_CheckFunctions(SCRIPT_CONTEXT *context);

// The first symbol (locals of the running call first, then globals) whose
// name has exactly these bytes; null when none.
const SCRIPT_SYMBOL *SCRIPT_FindSymbol(const SCRIPT_CONTEXT *context, const char *name, size_t length);

// Runs a script function without arguments (its parameters are unknown in its
// body). 0 when the body ran to its end or an executed return; -1 when
// refused or the body failed (the error mark then stays set and every further
// run is refused); -2 when no script function has that name.
int SCRIPT_RunFunction(SCRIPT_CONTEXT *context, const char *name);

// Calls a script function with count (0 .. 32) arguments; unused parameters
// read 0. 0 with the function's value in *result (when given); -1 when
// arguments are missing or too many, the stop mark is set or the call failed
// (the error mark is then cleared, so that the next call can run); -2 when
// no script function has that name.
int SCRIPT_CallFunction(SCRIPT_CONTEXT *context, const char *name, U32 count, const I64 *values, I64 *result);

// Sets the stop mark: statement loops end at their next check and every
// further operation is refused. The engine sets it when the project closes.
void SCRIPT_Stop(SCRIPT_CONTEXT *context);

// Ends the runs after this many statements and loop passes in all, counted
// from this call on, with the error "Script step limit exceeded." (0, the
// default: no limit). The script engine sets it before each outermost call.
void SCRIPT_SetStepLimit(SCRIPT_CONTEXT *context, U64 steps);
// Counts a native call that costs more than one statement (a pause, a line
// of output) as that many steps against the limit; false, with the step
// limit error recorded, once the limit is passed.
bool SCRIPT_ChargeSteps(SCRIPT_CONTEXT *context, U64 steps);
// Ends the running call as a failure with the text as its error, at its next
// statement (from a native function of the call, or while one pauses).
// False when nothing runs or the call has failed already.
bool SCRIPT_Interrupt(SCRIPT_CONTEXT *context, const char *text);

// Whether a script function is running (a native function of it included).
bool SCRIPT_IsExecuting(const SCRIPT_CONTEXT *context);

// The last error's text and line; null and 0 when none was recorded.
const char *SCRIPT_GetErrorText(const SCRIPT_CONTEXT *context);
U32 SCRIPT_GetErrorLine(const SCRIPT_CONTEXT *context);
bool SCRIPT_HasError(const SCRIPT_CONTEXT *context);

// The text a native function's text argument points to: the value must
// address a zero-terminated text inside the arena's permanent part (a string
// literal's text); null for any other value, so that a number passed for a
// text never reads outside the arena.
const char *SCRIPT_GetString(const SCRIPT_CONTEXT *context, I64 value);

// Bytes the arena has left between its two ends.
size_t SCRIPT_GetFreeSpace(const SCRIPT_CONTEXT *context);
// Bytes the running calls hold at the call end; 0 whenever no call runs
// (every call gives back what it took).
size_t SCRIPT_GetCallSpace(const SCRIPT_CONTEXT *context);
