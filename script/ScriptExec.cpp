// Script interpreter: statements, local variables, function bodies and calls from the host.
#include "script/ScriptInterpreter_p.h"

#include <cstring>

namespace {

// Assignment operators, tried in this order; each combines like the binary
// operator of the same symbol.
constexpr const char *kAssignments[] = {"+=", "-=", "*=", "/=", "&=", "|=", "^=", "<<=", ">>=", "="};

// Snapshot of the reading position, the end of the call storage and the list of locals. It lives
// on the host stack, so nested script calls each keep their own, and it has to be paired with
// RestoreState.
SCRIPT_CALL_STATE SaveState(const SCRIPT_CONTEXT *c)
{
    return {c->lexer.cursor, c->lexer.lineStart, c->lexer.line, c->callEnd, c->localsHead, c->localsTail};
}

// Undoes a call's effect on position, storage and locals. Error, stop mark and step count are not
// part of the snapshot and survive the return.
void RestoreState(SCRIPT_CONTEXT *c, const SCRIPT_CALL_STATE &s)
{
    c->lexer.cursor = s.cursor;
    c->lexer.lineStart = s.lineStart;
    c->lexer.line = s.line;
    // Gives back what the call allocated since the snapshot, its locals included; the list
    // pointers go back with it so that no released symbol stays reachable.
    ScriptReleaseCall(c, s.callEnd);
    c->localsHead = s.localsHead;
    c->localsTail = s.localsTail;
}

// "(", an integer expression, ")".
bool EvalCondition(SCRIPT_CONTEXT *c, int mode, I64 *condition)
{
    return ScriptExpect(c, '(') && ScriptEvalInteger(c, mode, condition) && ScriptExpect(c, ')');
}

// Writes one value into a scalar or array element. The index is not checked here: ExecAssignment
// has to do that before it calls.
bool Store(SCRIPT_CONTEXT *c, const SCRIPT_SYMBOL *var, I64 index, I64 value)
{
    const SCRIPT_SYMBOL *type = var->type;
    if (type && type->kind == SYM_ARRAY)
        type = type->type;
    if (!type || type->kind != SYM_BASE_TYPE) {
        ScriptError(c, "Assignments are allowed for base types only");
        return false;
    }
    const I32 size = type->value;
    if (size < 1) {
        ScriptError(c, "Base type size must be at least 1 byte");
        return false;
    }
    // The low bytes, little-endian; higher bytes are dropped. No base type
    // is wider than 8 bytes.
    U8 *p = var->data + index * size;
    // With a 1-byte type, 300 (0x12C) is stored as 0x2C, which is 44. With a 2-byte type, -1
    // becomes FF FF and reads back as 65535, because ScriptReadVariable does not extend the sign.
    U64 v = static_cast<U64>(value);
    for (I32 i = 0; i < size && i < 8; ++i, v >>= 8)
        p[i] = static_cast<U8>(v);
    return true;
}

// Runs a statement that begins with a variable, whose name is already consumed. Skip mode reads
// the same text up to the semicolon but stores nothing, so the cursor ends at the same place in
// both modes.
int ExecAssignment(SCRIPT_CONTEXT *c, int mode, SCRIPT_SYMBOL *var)
{
    I64 index = 0;
    const bool isArray = var->type && var->type->kind == SYM_ARRAY;
    if (isArray) {
        if (!ScriptExpect(c, '[') || !ScriptEvalInteger(c, mode, &index) || !ScriptExpect(c, ']'))
            return STATEMENT_FAILED;
        // Checked only when executing: in skip mode calls are not made and yield 0, so an index
        // computed from them means nothing.
        if (mode == MODE_EXECUTE && (index < 0 || index >= var->type->count)) {
            ScriptError(c, "Array index out of range.");
            return STATEMENT_FAILED;
        }
    }
    const char *op = nullptr;
    for (const char *text : kAssignments) {
        if (ScriptAcceptText(c, text)) {
            op = text;
            break;
        }
    }
    if (ScriptIsBlocked(c))
        return STATEMENT_FAILED;
    if (!op)
        return STATEMENT_DONE;   // the text that follows is the next statement
    I64 value = 0;
    // The right side is evaluated before the variable's current value is read, so in x += f() a
    // change that f makes to a global x is included in the sum.
    if (!ScriptEvalInteger(c, mode, &value) || !ScriptExpect(c, ';'))
        return STATEMENT_FAILED;
    if (mode != MODE_EXECUTE)
        return STATEMENT_DONE;
    if (std::strcmp(op, "=") != 0) {
        // The current value is read from the variable as a whole: compound
        // operators work on scalars only.
        if (isArray) {
            ScriptError(c, "Expected a base type.");
            return STATEMENT_FAILED;
        }
        I64 current = 0;
        char binary[4] = {};
        // Drops the trailing "=" to get the binary operator; the zeroed buffer supplies the
        // terminator. For x holding 10, "x -= 3" passes "-", 10 and 3 to ScriptCombine, and 7 is
        // stored.
        std::memcpy(binary, op, std::strlen(op) - 1);
        if (!ScriptReadVariable(c, var, 0, &current) || !ScriptCombine(c, mode, binary, current, value, &value))
            return STATEMENT_FAILED;
    }
    return Store(c, var, index, value) ? STATEMENT_DONE : STATEMENT_FAILED;
}

// A local variable: created in both modes, visible to the end of the call.
int ExecDeclaration(SCRIPT_CONTEXT *c, const char *typeStart)
{
    // The symbol joins the list of locals before its type and name are read. A declaration in a
    // loop body takes new storage on each pass, held until the call ends.
    SCRIPT_SYMBOL *var = ScriptNewSymbol(c, SYM_VARIABLE, false);
    if (!var)
        return STATEMENT_FAILED;
    ScriptAppendLocal(c, var);
    // The word that began the statement is read again as part of the type.
    c->lexer.cursor = typeStart;
    if (!ScriptReadType(c, var, true, false) || !ScriptReadName(c, var, false))
        return STATEMENT_FAILED;
    // Found by its name only once its storage exists.
    const U32 nameLength = var->nameLength;
    // While the length is 0 the name cannot match; a declaration that fails further down leaves
    // only this nameless entry until the call is released.
    var->nameLength = 0;
    const SCRIPT_SYMBOL *base = var->type->kind == SYM_POINTER ? var->type->type : var->type;
    U64 bytes = static_cast<U64>(base->value);
    if (ScriptAccept(c, '[')) {
        I64 count = 0;
        // The length has to be a literal number; a variable or an expression is not accepted here.
        if (!ScriptReadInteger(c, &count)) {
            if (!ScriptIsBlocked(c))
                ScriptError(c, "Expected an integer value");
            return STATEMENT_FAILED;
        }
        if (!ScriptAccept(c, ']'))
            return STATEMENT_FAILED;
        if (count < 1) {
            ScriptError(c, "Invalid array length.");
            return STATEMENT_FAILED;
        }
        // A length the arena cannot hold fails before anything wraps.
        if (static_cast<U64>(count) > SCRIPT_GetFreeSpace(c)) {
            ScriptError(c, SCRIPT_MSG_OUT_OF_MEMORY);
            return STATEMENT_FAILED;
        }
        SCRIPT_SYMBOL *array = ScriptNewSymbol(c, SYM_ARRAY, false);
        if (!array)
            return STATEMENT_FAILED;
        array->type = var->type;
        array->count = static_cast<I32>(count);
        var->type = array;
        // A 4-byte base type with length 10 needs 40 bytes. The count was limited by the free
        // space above, so this product cannot wrap 64 bits.
        bytes *= static_cast<U64>(count);
    }
    // Not cleared: it holds what an earlier call left there.
    var->data = static_cast<U8 *>(bytes <= SCRIPT_GetFreeSpace(c) ? ScriptAllocCall(c, bytes) : nullptr);
    if (!var->data) {
        ScriptError(c, SCRIPT_MSG_OUT_OF_MEMORY);
        return STATEMENT_FAILED;
    }
    var->nameLength = nameLength;
    // Only a semicolon may follow, so a declaration cannot carry an initial value; that takes a
    // separate assignment.
    return ScriptExpect(c, ';') ? STATEMENT_DONE : STATEMENT_FAILED;
}

// Repeats by reading the text again: each pass returns to the opening parenthesis and evaluates
// the condition anew. With i at 0, "while (i < 2) i += 1;" evaluates the condition three times and
// executes the body twice.
int ExecWhile(SCRIPT_CONTEXT *c, int mode)
{
    const char *position = c->lexer.cursor;
    const char *lineStart = c->lexer.lineStart;
    const U32 line = c->lexer.line;
    for (;;) {
        // The line data moves back together with the cursor, or errors in later passes would be
        // reported for the wrong line.
        c->lexer.cursor = position;
        c->lexer.lineStart = lineStart;
        c->lexer.line = line;
        I64 condition = 0;
        if (!EvalCondition(c, mode, &condition))
            return STATEMENT_FAILED;
        // When the condition is 0 the body is still read once, in skip mode, because that is how
        // the cursor gets behind it.
        const int bodyMode = mode == MODE_EXECUTE && condition != 0 ? MODE_EXECUTE : MODE_SKIP;
        const int result = ScriptExecStatement(c, bodyMode);
        // A return inside the body or a failure leaves the loop at once and is handed to the
        // enclosing statement.
        if (result != STATEMENT_DONE)
            return result;
        if (bodyMode == MODE_SKIP || c->lexer.stop)
            return STATEMENT_DONE;
        if (!ScriptEnter(c))   // one step per pass: a step limit ends an endless loop
            return STATEMENT_FAILED;
        ScriptLeave(c);
    }
}

// The body comes before the condition, so the first pass uses the caller's mode. Later passes are
// reached only when executing, as skip mode leaves after reading the condition once.
int ExecDo(SCRIPT_CONTEXT *c, int mode)
{
    const char *position = c->lexer.cursor;
    const char *lineStart = c->lexer.lineStart;
    const U32 line = c->lexer.line;
    for (int pass = 0;; ++pass) {
        c->lexer.cursor = position;
        c->lexer.lineStart = lineStart;
        c->lexer.line = line;
        const int result = ScriptExecStatement(c, pass == 0 ? mode : MODE_EXECUTE);
        if (result != STATEMENT_DONE)
            return result;
        if (!ScriptAcceptKeyword(c, "while")) {
            // An error recorded earlier is kept; the general message is added only when nothing
            // has blocked the script yet.
            if (!ScriptIsBlocked(c))
                ScriptErrorLine(c);
            return STATEMENT_FAILED;
        }
        I64 condition = 0;
        // The semicolon is consumed on each pass, so the cursor is already behind the whole
        // statement when the loop ends.
        if (!EvalCondition(c, mode, &condition) || !ScriptExpect(c, ';'))
            return STATEMENT_FAILED;
        if (condition == 0 || mode != MODE_EXECUTE || c->lexer.stop)
            return STATEMENT_DONE;
        if (!ScriptEnter(c))
            return STATEMENT_FAILED;
        ScriptLeave(c);
    }
}

// Reads both branches but executes at most one, the other being passed over in skip mode. In skip
// mode neither is executed, whatever the condition gives.
int ExecIf(SCRIPT_CONTEXT *c, int mode)
{
    I64 condition = 0;
    if (!EvalCondition(c, mode, &condition))
        return STATEMENT_FAILED;
    const bool execute = mode == MODE_EXECUTE;
    int result = ScriptExecStatement(c, execute && condition != 0 ? MODE_EXECUTE : MODE_SKIP);
    if (result != STATEMENT_DONE)
        return result;
    // A nested if reaches this test first, so an else belongs to the nearest if before it.
    if (ScriptAcceptKeyword(c, "else"))
        result = ScriptExecStatement(c, execute && condition == 0 ? MODE_EXECUTE : MODE_SKIP);
    return result;
}

// Runs statements up to the closing brace; the caller has consumed the opening one. A return in a
// nested block passes up through each enclosing block unchanged.
int ExecBlock(SCRIPT_CONTEXT *c, int mode)
{
    for (;;) {
        // Without a recorded error, a block that cannot read on counts as done, so a stop is not
        // turned into a failure.
        if (!ScriptSkipBlanks(c))
            return c->lexer.error ? STATEMENT_FAILED : STATEMENT_DONE;
        if (*c->lexer.cursor == '}') {
            ++c->lexer.cursor;
            return STATEMENT_DONE;
        }
        const int result = ScriptExecStatement(c, mode);
        if (result != STATEMENT_DONE)
            return result;
        if (c->lexer.stop)
            return STATEMENT_DONE;
    }
}

// Decides by the first word of a statement. Keywords are tried before symbols, so they are never
// looked up as identifiers.
int ExecStatementBody(SCRIPT_CONTEXT *c, int mode)
{
    if (!ScriptSkipBlanks(c))
        return STATEMENT_FAILED;
    if (*c->lexer.cursor == '{') {
        ++c->lexer.cursor;
        return ExecBlock(c, mode);
    }
    if (ScriptAcceptKeyword(c, "return")) {
        I64 value = 0;
        // The value is required, so a bare "return;" fails. In skip mode the expression is only
        // read and the statements behind it are read too.
        if (!ScriptEvalInteger(c, mode, &value) || !ScriptExpect(c, ';'))
            return STATEMENT_FAILED;
        if (mode != MODE_EXECUTE)
            return STATEMENT_DONE;
        c->returnValue = value;
        return STATEMENT_RETURNED;
    }
    if (ScriptAcceptKeyword(c, "if"))
        return ExecIf(c, mode);
    // ExecIf consumes the else that belongs to it, so one that arrives here has no if.
    if (ScriptAcceptKeyword(c, "else")) {
        ScriptError(c, "Keyword \"else\" is not allowed without \"if\"");
        return STATEMENT_FAILED;
    }
    if (ScriptAcceptKeyword(c, "for")) {
        ScriptError(c, "Keyword \"for\" is not yet supported");
        return STATEMENT_FAILED;
    }
    if (ScriptAcceptKeyword(c, "while"))
        return ExecWhile(c, mode);
    if (ScriptAcceptKeyword(c, "do"))
        return ExecDo(c, mode);
    // A keyword test can itself end in an error or stop, so this is checked before a symbol is
    // read.
    if (ScriptIsBlocked(c))
        return STATEMENT_FAILED;
    size_t n = 0;
    SCRIPT_SYMBOL *s = ScriptReadKnownSymbol(c, &n);
    if (!s)
        return STATEMENT_FAILED;
    switch (s->kind) {
    case SYM_VARIABLE:
        return ExecAssignment(c, mode, s);
    case SYM_BASE_TYPE:
    case SYM_MODIFIER:
        // The cursor is behind the word just read and n is its length, so the difference is where
        // the type begins.
        return ExecDeclaration(c, c->lexer.cursor - n);
    case SYM_FUNCTION: {
        I64 ignored = 0;
        // The result is dropped, but the call runs in full and a semicolon has to follow.
        return ScriptEvalCall(c, mode, s, &ignored) && ScriptExpect(c, ';') ? STATEMENT_DONE : STATEMENT_FAILED;
    }
    default:
        return STATEMENT_DONE;   // a constant or attribute word: the statement ends behind it
    }
}

// Status 0 and the function's value (-1 without an executed return), or -1.
// In skip mode the body is only read.
int RunBody(SCRIPT_CONTEXT *c, const SCRIPT_SYMBOL *function, I64 *value, int mode = MODE_EXECUTE)
{
    *value = -1;
    // Jumps to the opening brace of the body with its line data. Callers save the state before and
    // restore it after, since nothing here returns to the old position.
    c->lexer.cursor = function->body;
    c->lexer.line = function->line;
    c->lexer.lineStart = function->lineStart;
    if (!ScriptExpect(c, '{'))
        return SCRIPT_FAILED;
    const int result = ExecBlock(c, mode);
    // The stop mark ends a body as finished; an error or a failure without
    // message fails it.
    if (c->lexer.error || (result == STATEMENT_FAILED && !c->lexer.stop))
        return SCRIPT_FAILED;
    // Only an executed return sets the value; reaching the closing brace leaves -1, which a caller
    // cannot tell from "return -1;".
    if (result == STATEMENT_RETURNED)
        *value = c->returnValue;
    return SCRIPT_OK;
}

// Only functions defined in the script text run from the host.
SCRIPT_SYMBOL *FindScriptFunction(SCRIPT_CONTEXT *c, const char *name)
{
    // Native functions and prototypes without a body give null, which the host functions report as
    // not found.
    SCRIPT_SYMBOL *s = ScriptFind(c, name, std::strlen(name));
    return s && s->kind == SYM_FUNCTION && s->body && !s->native ? s : nullptr;
}

} // namespace

// Guards the interpreter's own recursion and counts work; expressions, statements, repeated loop
// passes and script calls all pass through it. After false nothing was entered, so the caller must
// not call ScriptLeave.
bool ScriptEnter(SCRIPT_CONTEXT *c)
{
    if (c->nesting >= static_cast<U32>(SCRIPT_MAX_NESTING)) {
        ScriptError(c, "Maximum nesting depth exceeded.");
        return false;
    }
    // A limit of 0 means none. With a limit of 100, the entry numbered 100 succeeds and the next
    // one fails.
    if (c->stepLimit && ++c->steps > c->stepLimit) {
        ScriptError(c, "Script step limit exceeded.");
        return false;
    }
    ++c->nesting;
    return true;
}

// Pairs with a successful ScriptEnter. The step count is not taken back, as it measures total work
// and not depth.
void ScriptLeave(SCRIPT_CONTEXT *c)
{
    --c->nesting;
}

int ScriptExecStatement(SCRIPT_CONTEXT *c, int mode)
{
    if (!c->lexer.cursor || ScriptIsBlocked(c) || !ScriptEnter(c))
        return STATEMENT_FAILED;
    const int result = ExecStatementBody(c, mode);
    ScriptLeave(c);
    // An error recorded during the statement overrides its result, even when the statement itself
    // reported success.
    if (c->lexer.error)
        return STATEMENT_FAILED;
    return result;
}

namespace {

// Binds the parameters of a call to the argument block, as locals of the call.
void BindParams(SCRIPT_CONTEXT *c, const SCRIPT_SYMBOL *function, I64 *block)
{
    int i = 0;
    for (const SCRIPT_SYMBOL *p = function->params; p && i < SCRIPT_MAX_PARAMS; p = p->next, ++i) {
        SCRIPT_SYMBOL *param = ScriptNewSymbol(c, SYM_VARIABLE, false);
        if (!param)
            continue;   // does not fit: that parameter stays unbound
        param->name = p->name;
        param->nameLength = p->nameLength;
        param->type = p->type;
        param->links = p->links;
        // The variable is the slot itself, so the block has to outlive the locals. A 1-byte
        // parameter sees only the first byte of its slot: an argument of 300 reads as 44 on a
        // little-endian host.
        param->data = reinterpret_cast<U8 *>(&block[i]);
        ScriptAppendLocal(c, param);
    }
}

} // namespace

// Reads the body of each script function in skip mode, so syntax errors and unknown names show up
// before anything runs. It stops at the first failure and refuses to start while a script is
// executing.
int SCRIPT_CheckFunctions(SCRIPT_CONTEXT *context)
{
    if (!context || !context->lexer.cursor || ScriptIsBlocked(context) || SCRIPT_IsExecuting(context))
        return SCRIPT_FAILED;
    for (const SCRIPT_SYMBOL *s = context->globalsHead; s; s = s->next) {
        if (s->kind != SYM_FUNCTION || !s->body || s->native)
            continue;
        I64 block[SCRIPT_MAX_PARAMS] = {};
        const SCRIPT_CALL_STATE saved = SaveState(context);
        // Starts with no locals, so a body finds only its own parameters and declarations besides
        // the globals.
        context->localsHead = context->localsTail = nullptr;
        BindParams(context, s, block);
        I64 ignored = 0;
        const int status = RunBody(context, s, &ignored, MODE_SKIP);
        RestoreState(context, saved);
        // Each body is counted from zero, and the check uses up none of the steps of a later run.
        context->steps = 0;
        if (status != SCRIPT_OK) {
            // A failure without its own message still names the body's line.
            if (!context->lexer.error)
                ScriptError(context, SCRIPT_MSG_SYNTAX);
            return SCRIPT_FAILED;
        }
    }
    return SCRIPT_OK;
}

// Shared by calls from expressions and from the host. The state is saved after the arguments were
// evaluated, so an expression continues at its closing parenthesis once the call returns.
bool ScriptCallScriptFunction(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *function, const I64 *args, U32 count, I64 *value)
{
    if (c->callDepth >= static_cast<U32>(SCRIPT_MAX_CALL_DEPTH)) {
        ScriptError(c, "Maximum recursion depth exceeded.");
        return false;
    }
    if (!ScriptEnter(c))
        return false;
    // The argument block belongs to this call: a parameter is its slot, so an
    // assignment to it changes only the block.
    I64 block[SCRIPT_MAX_PARAMS] = {};
    // Missing arguments stay 0, and surplus ones stay in the block without a name bound to them.
    for (U32 i = 0; i < count && i < static_cast<U32>(SCRIPT_MAX_PARAMS); ++i)
        block[i] = args[i];
    const SCRIPT_CALL_STATE saved = SaveState(c);
    c->localsHead = c->localsTail = nullptr;
    BindParams(c, function, block);
    ++c->callDepth;
    const int status = RunBody(c, function, value);
    --c->callDepth;
    // Restored after a failure too, so the caller's locals and position are back in either case.
    RestoreState(c, saved);
    ScriptLeave(c);
    return status == SCRIPT_OK;
}

// Runs a function without arguments and drops its value. Parameters are not bound, so a body that
// uses its parameter names does not find them as locals.
int SCRIPT_RunFunction(SCRIPT_CONTEXT *context, const char *name)
{
    if (!context || !name || !context->lexer.cursor || ScriptIsBlocked(context))
        return SCRIPT_FAILED;
    // Cleared first, so a text found afterwards comes from this run and not from an earlier
    // failure.
    context->lexer.errorText = nullptr;
    SCRIPT_SYMBOL *function = FindScriptFunction(context, name);
    if (!function)
        return SCRIPT_NOT_FOUND;
    if (context->callDepth >= static_cast<U32>(SCRIPT_MAX_CALL_DEPTH)) {
        ScriptError(context, "Maximum recursion depth exceeded.");
        return SCRIPT_FAILED;
    }
    const SCRIPT_CALL_STATE saved = SaveState(context);
    context->localsHead = context->localsTail = nullptr;
    ++context->callDepth;
    I64 value = 0;
    const int status = RunBody(context, function, &value);
    --context->callDepth;
    RestoreState(context, saved);
    return status;
}

// Runs a function with arguments for the host. The count is checked against the maximum but not
// against the declared parameters.
int SCRIPT_CallFunction(SCRIPT_CONTEXT *context, const char *name, U32 count, const I64 *values, I64 *result)
{
    // Only the stop mark refuses the call; an error still recorded does not, unlike in
    // SCRIPT_RunFunction.
    if (!context || !name || !context->lexer.cursor || context->lexer.stop)
        return SCRIPT_FAILED;
    if ((count > 0 && !values) || count > static_cast<U32>(SCRIPT_MAX_PARAMS))
        return SCRIPT_FAILED;
    SCRIPT_SYMBOL *function = FindScriptFunction(context, name);
    if (!function)
        return SCRIPT_NOT_FOUND;
    I64 value = 0;
    if (!ScriptCallScriptFunction(context, function, values, count, &value)) {
        // The error text and line stay for the engine; the next call may run.
        context->lexer.error = 0;
        return SCRIPT_FAILED;
    }
    // The result pointer may be null, and on failure its target is left untouched.
    if (result)
        *result = value;
    return SCRIPT_OK;
}
