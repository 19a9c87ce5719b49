// Internals of the script interpreter: the arena records, the lexer state and
// the steps shared by the lexer, the parser and the evaluator.
#pragma once

#include "script/ScriptInterpreter.h"

// Symbol kinds; the codes are those of the interpreter's design and appear in
// no file.
enum SCRIPT_SYMBOL_KIND : U32 {
    SYM_BASE_TYPE = 0,   // value: size in bytes
    SYM_CONSTANT = 4,    // value: the constant
    SYM_POINTER = 6,     // type: the pointed-to type
    SYM_FUNCTION = 7,    // type: return type record; params; body or native
    SYM_MODIFIER = 8,    // value: 1 volatile, 2 const, 3 signed, 4 unsigned
    SYM_ATTRIBUTE = 9,   // value: 0 for __api__
    SYM_RETURN_TYPE = 10, // type: the base type
    SYM_VARIABLE = 11,   // type: base, pointer or array; data: its storage
    SYM_ARRAY = 12,      // type: element type; count: element count
};

struct SCRIPT_LINK {
    SCRIPT_LINK *next;
    SCRIPT_SYMBOL *symbol;
};

// One record of a symbol list, in the arena. Thread: GUI. Owner: the arena.
struct SCRIPT_SYMBOL {
    SCRIPT_SYMBOL *next;      // the list it is in (globals, locals, a function's parameters)
    SCRIPT_LINK *links;       // a function's attributes; a type's or variable's modifiers
    const char *name;         // "" for unnamed records
    U32 nameLength;
    U32 kind;
    I32 value;                // base size, constant value, modifier or attribute code
    I32 count;                // array element count; a function's parameter count
    SCRIPT_SYMBOL *type;
    SCRIPT_SYMBOL *params;    // a function's parameter declarations, in order
    U8 *data;                 // a variable's storage
    const char *body;         // a script function's body: the text behind its head
    SCRIPT_NATIVE native;     // an __api__ function's native function
    const char *lineStart;    // at the body position
    U32 line;
};

// Where the interpreter reads, and its error state. Thread: GUI. Owner: the context.
struct SCRIPT_LEXER {
    const char *source;       // the script text, zero-terminated, owned by the engine
    const char *sourceEnd;    // its terminating zero
    const char *cursor;
    const char *lineStart;
    U32 line;
    U32 error;                // set: every step refuses to work
    U32 stop;                 // set: loops end, operations are refused; never cleared
    const char *errorText;
    U32 errorLine;
    SCRIPT_ERROR_HANDLER handler;
    void *handlerUser;
};

// The instance, at the start of its arena. Two ends grow towards each other:
// the permanent end upwards (symbols, names, string literals; never released)
// and the call end downwards (one running call's locals; released when the
// call returns). Thread: GUI. Owner: the script engine's arena.
struct SCRIPT_CONTEXT {
    U8 *arenaStart;
    U8 *arenaEnd;
    U8 *permEnd;
    U8 *callEnd;
    SCRIPT_LEXER lexer;
    SCRIPT_SYMBOL *globalsHead;
    SCRIPT_SYMBOL *globalsTail;
    SCRIPT_SYMBOL *localsHead;
    SCRIPT_SYMBOL *localsTail;
    SCRIPT_SYMBOL *constChar;   // __const_char, the element type of string literals
    // String literals of the script text, made once per place in the text:
    // a loop that logs a literal must not use up the permanent end. Chained
    // through `next`, keyed by `body` (the opening quote's place).
    SCRIPT_SYMBOL *literals[64];
    SCRIPT_SYMBOL *constModifier;
    SCRIPT_SYMBOL *voidType;
    I64 returnValue;            // set by an executed return, read by its body at once
    U32 callDepth;              // script function calls running
    U32 nativeDepth;            // native functions running
    U32 nesting;                // statements, expressions and calls being processed
    U64 steps;
    U64 stepLimit;
    char formatBuffer[200];     // messages with a placeholder, at most 199 bytes
};

// The state one call of a script function saves and restores.
struct SCRIPT_CALL_STATE {
    const char *cursor;
    const char *lineStart;
    U32 line;
    U8 *callEnd;
    SCRIPT_SYMBOL *localsHead;
    SCRIPT_SYMBOL *localsTail;
};

// A value of an expression: an integer, or a reference to a string literal.
struct SCRIPT_VALUE {
    I64 number;
    SCRIPT_SYMBOL *literal;   // non-null: the string literal's variable
};

enum SCRIPT_MODE { MODE_SKIP = 0, MODE_EXECUTE = 1 };
enum SCRIPT_STATEMENT { STATEMENT_FAILED = -1, STATEMENT_DONE = 0, STATEMENT_RETURNED = 1 };

// Messages; the texts are shown to the user with the script line.
#define SCRIPT_MSG_SYNTAX "Syntax error."
#define SCRIPT_MSG_OUT_OF_MEMORY "Out of memory."

// --- Lexer and arena (ScriptLexer.cpp) ---------------------------------------

bool ScriptIsBlocked(const SCRIPT_CONTEXT *c);            // error or stop mark set
void ScriptError(SCRIPT_CONTEXT *c, const char *text);
void ScriptErrorChar(SCRIPT_CONTEXT *c, char expected);  // "Expected a '%c'"
void ScriptErrorLine(SCRIPT_CONTEXT *c);                 // missing "while" at the current line
// Skips blanks and comments; false when an error was recorded.
bool ScriptSkipBlanks(SCRIPT_CONTEXT *c);
// Skips blanks; steps over the character when it is next, else records "Expected a '%c'".
bool ScriptExpect(SCRIPT_CONTEXT *c, char expected);
// Skips blanks; steps over the character when it is next.
bool ScriptAccept(SCRIPT_CONTEXT *c, char wanted);
// Skips blanks; steps over the text when it is next.
bool ScriptAcceptText(SCRIPT_CONTEXT *c, const char *text);
// Skips blanks; steps over the keyword when it stands next as a whole word.
bool ScriptAcceptKeyword(SCRIPT_CONTEXT *c, const char *keyword);
bool ScriptIsIdentStart(char ch);
bool ScriptIsIdentChar(char ch);
// Skips blanks; the length of the identifier at the cursor (0 for none), cursor unmoved.
size_t ScriptPeekIdentifier(SCRIPT_CONTEXT *c);
// Skips blanks; reads an integer literal. False without a literal (no error recorded).
bool ScriptReadInteger(SCRIPT_CONTEXT *c, I64 *value);
// At an opening quote: the literal's text copied into the permanent end.
// Null after an error ("Illegal character in string", "Unexpected escape
// character.", "Out of memory.").
char *ScriptReadString(SCRIPT_CONTEXT *c, U32 *length);
// Steps over a string literal whose opening quote is at the cursor, checking it.
bool ScriptSkipString(SCRIPT_CONTEXT *c);

// Makes the whole arena usable before it is cleared; marks the space between
// the two ends unused (both matter only under AddressSanitizer).
void ScriptArenaPrepare(void *arena, size_t size);
void ScriptArenaMarkFree(SCRIPT_CONTEXT *c);
void *ScriptAllocPermanent(SCRIPT_CONTEXT *c, size_t size);
void *ScriptAllocCall(SCRIPT_CONTEXT *c, size_t size);
// Puts the call end back (a call returned) and marks the freed space unused.
void ScriptReleaseCall(SCRIPT_CONTEXT *c, U8 *callEnd);
// Copies a name into the permanent or call end; null when it does not fit.
char *ScriptCopyName(SCRIPT_CONTEXT *c, const char *name, size_t length, bool permanent);

// --- Symbols and declarations (ScriptParser.cpp) ------------------------------

SCRIPT_SYMBOL *ScriptNewSymbol(SCRIPT_CONTEXT *c, U32 kind, bool permanent);
void ScriptAppendGlobal(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *s);
void ScriptAppendLocal(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *s);
bool ScriptAddLink(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *owner, SCRIPT_SYMBOL *linked, bool permanent);
bool ScriptHasAttribute(const SCRIPT_SYMBOL *function, I32 attribute);
// Modifier words, one base type and, when pointer is true, an optional "*":
// owner's type and modifier links. False on failure: "Syntax error." for a
// missing or unknown word, no message for a word that names another kind of
// symbol.
bool ScriptReadType(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *owner, bool pointer, bool permanent);
// The identifier at the cursor as owner's name ("Expected an identifier.").
bool ScriptReadName(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *owner, bool permanent);
// Reads the identifier at the cursor and looks it up; the cursor moves behind
// it. *length receives the identifier's length (0: none there).
SCRIPT_SYMBOL *ScriptReadSymbol(SCRIPT_CONTEXT *c, size_t *length);
SCRIPT_SYMBOL *ScriptFind(const SCRIPT_CONTEXT *c, const char *name, size_t length);
// The same for a word that must name a symbol: null after "Syntax error." for
// no word or an unknown one (or when the instance is blocked).
SCRIPT_SYMBOL *ScriptReadKnownSymbol(SCRIPT_CONTEXT *c, size_t *length);

// --- Evaluation (ScriptEval.cpp) and statements (ScriptExec.cpp) ---------------

bool ScriptEvalExpr(SCRIPT_CONTEXT *c, int mode, int minPrecedence, SCRIPT_VALUE *out);
// A whole expression that must give an integer.
bool ScriptEvalInteger(SCRIPT_CONTEXT *c, int mode, I64 *out);
// The value as an integer; a string literal reference records "Expected a base type.".
bool ScriptToInteger(SCRIPT_CONTEXT *c, const SCRIPT_VALUE &v, I64 *out);
// Combines two integers by the binary operator op ("+", "<<", ...); false
// after recording a division by zero in execute mode.
bool ScriptCombine(SCRIPT_CONTEXT *c, int mode, const char *op, I64 left, I64 right, I64 *out);
// A call whose "(" is next: arguments, then the native or script function (execute mode).
bool ScriptEvalCall(SCRIPT_CONTEXT *c, int mode, SCRIPT_SYMBOL *function, I64 *value);
// Reads element index of a variable (bounds checked by the caller).
bool ScriptReadVariable(SCRIPT_CONTEXT *c, const SCRIPT_SYMBOL *var, I64 index, I64 *value);
int ScriptExecStatement(SCRIPT_CONTEXT *c, int mode);
// Calls a script function with an argument block of count values.
bool ScriptCallScriptFunction(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *function, const I64 *args, U32 count, I64 *value);
// Counts one step and one nesting level; false (error recorded) past a limit.
bool ScriptEnter(SCRIPT_CONTEXT *c);
void ScriptLeave(SCRIPT_CONTEXT *c);
