// Script interpreter: the instance, its symbols, function heads, API prototypes and the top level.
#include "script/ScriptInterpreter_p.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// Sets up a script instance inside one memory block from the caller and turns function heads,
// native prototypes and constants into symbols. Symbols hang in two linked lists, globals and
// locals, which every name lookup here walks; types, parameters and modifiers hang on the symbol
// that owns them. SCRIPT_Create must come first, as it adds the built-in words that heads are read
// with. SCRIPT_Parse then reads the script head by head, notes where each body starts and steps
// over it without interpreting it. Prototypes go through the same head reader, with the one lexer
// pointed at their text for a while.
struct BuiltIn {
    const char *name;
    U32 kind;
    I32 value;
};

// Appended to the globals in this order; the constants, API functions and the
// script's functions follow, so a name defined twice resolves to the first.
constexpr BuiltIn kBuiltIns[] = {
    {"volatile", SYM_MODIFIER, 1}, {"const", SYM_MODIFIER, 2}, {"signed", SYM_MODIFIER, 3},
    {"unsigned", SYM_MODIFIER, 4}, {"__api__", SYM_ATTRIBUTE, 0}, {"char", SYM_BASE_TYPE, 1},
    {"int", SYM_BASE_TYPE, 4}, {"__int64", SYM_BASE_TYPE, 8}, {"void", SYM_BASE_TYPE, 0},
    {"__const_char", SYM_BASE_TYPE, 1},
};

// Equals the value of "__api__" in kBuiltIns, since ScriptHasAttribute compares values; the two
// change together.
constexpr I32 kAttributeApi = 0;

SCRIPT_SYMBOL *NewNamed(SCRIPT_CONTEXT *c, U32 kind, const char *name, I32 value)
{
    SCRIPT_SYMBOL *s = ScriptNewSymbol(c, kind, true);
    const size_t length = std::strlen(name);
    char *copy = s ? ScriptCopyName(c, name, length, true) : nullptr;
    // The symbol joins the globals only once its name is there, so a failed allocation leaves no
    // half-filled entry in the list.
    if (!copy)
        return nullptr;
    s->name = copy;
    s->nameLength = static_cast<U32>(length);
    s->value = value;
    ScriptAppendGlobal(c, s);
    return s;
}

// A function head: attributes, modifiers, return type, name, parameters.
// The new function is appended to the globals at once.
SCRIPT_SYMBOL *ParseHead(SCRIPT_CONTEXT *c)
{
    if (!c->lexer.cursor || ScriptIsBlocked(c))
        return nullptr;
    SCRIPT_SYMBOL *function = ScriptNewSymbol(c, SYM_FUNCTION, true);
    SCRIPT_SYMBOL *returnType = function ? ScriptNewSymbol(c, SYM_RETURN_TYPE, true) : nullptr;
    if (!returnType)
        return nullptr;
    // The function is still nameless here. ScriptFind refuses a length of 0, so it cannot be found
    // before ScriptReadName fills in the name.
    ScriptAppendGlobal(c, function);
    // The return type is a symbol of its own because ScriptReadType links modifiers to its owner:
    // for "__api__ const int f(void)" the attribute hangs on the function and "const" on the
    // return type, whose type is "int".
    function->type = returnType;
    // Attribute keywords first, then the type.
    for (;;) {
        // Back to the word, not to the blanks before it: they are counted once.
        if (!ScriptSkipBlanks(c))
            return nullptr;
        const char *before = c->lexer.cursor;
        size_t n = 0;
        SCRIPT_SYMBOL *word = ScriptReadKnownSymbol(c, &n);
        if (!word)
            return nullptr;
        // The first word that is no attribute already belongs to the type, so it is put back for
        // ScriptReadType to read again.
        if (word->kind != SYM_ATTRIBUTE) {
            c->lexer.cursor = before;
            break;
        }
        if (!ScriptAddLink(c, function, word, true))
            return nullptr;
    }
    // The first flag is false, so a return type takes no '*'; the name is expected right after the
    // base type.
    if (!ScriptReadType(c, returnType, false, true) || !ScriptReadName(c, function, true) || !ScriptExpect(c, '('))
        return nullptr;

    // "(void)" declares nothing; after a "void" that ")" does not follow, the
    // next word is read as a parameter's type, so "(void x)" is no list.
    if (ScriptAcceptKeyword(c, "void") && ScriptAccept(c, ')'))
        return function;

    SCRIPT_SYMBOL *last = nullptr;
    while (!ScriptAccept(c, ')')) {
        if (ScriptIsBlocked(c))
            return nullptr;
        // Tested before the next parameter is allocated, so count never exceeds SCRIPT_MAX_PARAMS.
        // An empty "()" leaves the loop at once with a count of 0.
        if (function->count >= SCRIPT_MAX_PARAMS) {
            ScriptError(c, "Too many parameters.");
            return nullptr;
        }
        SCRIPT_SYMBOL *param = ScriptNewSymbol(c, SYM_VARIABLE, true);
        if (!param || !ScriptReadType(c, param, true, true) || !ScriptReadName(c, param, true))
            return nullptr;
        // Parameters are chained through next in source order. That is the same field the globals
        // and locals use, so a parameter symbol must not be appended to either list as well.
        if (last)
            last->next = param;
        else
            function->params = param;
        last = param;
        ++function->count;
        (void)ScriptAccept(c, ',');   // commas between parameters are optional
    }
    return ScriptIsBlocked(c) ? nullptr : function;
}

// Steps over a function body by counting braces. String literals and
// comments are skipped whole, so braces inside them do not count.
bool SkipBody(SCRIPT_CONTEXT *c)
{
    if (!ScriptSkipBlanks(c))
        return false;
    if (*c->lexer.cursor != '{') {
        ScriptError(c, "Expected '{'");
        return false;
    }
    // The first character is known to be '{', so depth is at least 1 before any '}' is met and the
    // unsigned count cannot wrap. For "{ a { b } }" it runs 1, 2, 1, 0.
    U64 depth = 0;
    for (;;) {
        if (!ScriptSkipBlanks(c))
            return false;
        const char ch = *c->lexer.cursor;
        if (ch == '\0') {
            ScriptError(c, "Unexpected end of file looking for '}'");
            return false;
        }
        if (ch == '"') {
            if (!ScriptSkipString(c))
                return false;
            continue;
        }
        // Moved before the brace is judged, so that on success the cursor stands just behind the
        // closing brace, where SCRIPT_Parse looks for the next head.
        ++c->lexer.cursor;
        if (ch == '{') {
            ++depth;
        } else if (ch == '}' && --depth == 0) {
            return true;
        }
    }
}

} // namespace

bool ScriptReadName(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *s, bool permanent)
{
    const size_t n = ScriptPeekIdentifier(c);
    // Asked before the length, so that an error raised while peeking is not followed by a second
    // message about a missing identifier.
    if (ScriptIsBlocked(c))
        return false;
    if (n == 0) {
        ScriptError(c, "Expected an identifier.");
        return false;
    }
    char *copy = ScriptCopyName(c, c->lexer.cursor, n, permanent);
    if (!copy) {
        ScriptError(c, SCRIPT_MSG_OUT_OF_MEMORY);
        return false;
    }
    s->name = copy;
    s->nameLength = static_cast<U32>(n);
    // The cursor passes the name only on success. The name is not looked up, so one already in use
    // is accepted here.
    c->lexer.cursor += n;
    return true;
}

// Reads any number of modifiers, then one base type, which ends the loop; a modifier behind the
// base type is not taken. For "const char *" with pointer set, the owner gets a link to "const"
// and a type that is a pointer symbol, whose own type is "char".
bool ScriptReadType(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *owner, bool pointer, bool permanent)
{
    SCRIPT_SYMBOL *base = nullptr;
    for (;;) {
        size_t n = 0;
        SCRIPT_SYMBOL *word = ScriptReadKnownSymbol(c, &n);
        if (!word)
            return false;
        if (word->kind == SYM_MODIFIER) {
            if (!ScriptAddLink(c, owner, word, permanent))
                return false;
            continue;
        }
        if (word->kind != SYM_BASE_TYPE)
            return false;
        base = word;
        break;
    }
    owner->type = base;
    // The flag is tested first, so a '*' is left unread when no pointer is allowed. At most one
    // '*' is taken. Inside the block, the name pointer means the new symbol and no longer the
    // flag.
    if (pointer && ScriptAccept(c, '*')) {
        SCRIPT_SYMBOL *pointer = ScriptNewSymbol(c, SYM_POINTER, permanent);
        if (!pointer)
            return false;
        pointer->type = base;
        owner->type = pointer;
    }
    return !ScriptIsBlocked(c);
}

SCRIPT_SYMBOL *ScriptNewSymbol(SCRIPT_CONTEXT *c, U32 kind, bool permanent)
{
    void *memory = permanent ? ScriptAllocPermanent(c, sizeof(SCRIPT_SYMBOL))
                             : ScriptAllocCall(c, sizeof(SCRIPT_SYMBOL));
    if (!memory) {
        // Said here, so that no caller can fail in silence.
        if (!ScriptIsBlocked(c))
            ScriptError(c, SCRIPT_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    // Value initialisation clears the links, type and list fields. The empty name gives readers a
    // valid pointer until a real name is set.
    auto *s = new (memory) SCRIPT_SYMBOL{};
    s->name = "";
    s->kind = kind;
    return s;
}

namespace {

// Keeps head and tail in step: the tail spares a walk through the list, and the head changes only
// when the list was empty. A symbol has one next field, so it may stand in one list only.
void Append(SCRIPT_SYMBOL **head, SCRIPT_SYMBOL **tail, SCRIPT_SYMBOL *s)
{
    s->next = nullptr;
    if (*tail)
        (*tail)->next = s;
    else
        *head = s;
    *tail = s;
}

} // namespace

void ScriptAppendGlobal(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *s)
{
    Append(&c->globalsHead, &c->globalsTail, s);
}

void ScriptAppendLocal(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *s)
{
    Append(&c->localsHead, &c->localsTail, s);
}

// Puts the link in front, so links run in reverse order: "volatile const int" gives "const", then
// "volatile". The linked symbol is shared, not copied. The link is part of its owner's chain, so
// it has to live as long as the owner.
bool ScriptAddLink(SCRIPT_CONTEXT *c, SCRIPT_SYMBOL *owner, SCRIPT_SYMBOL *linked, bool permanent)
{
    void *memory = permanent ? ScriptAllocPermanent(c, sizeof(SCRIPT_LINK)) : ScriptAllocCall(c, sizeof(SCRIPT_LINK));
    if (!memory) {
        ScriptError(c, SCRIPT_MSG_OUT_OF_MEMORY);
        return false;
    }
    auto *link = new (memory) SCRIPT_LINK{owner->links, linked};
    owner->links = link;
    return true;
}

bool ScriptHasAttribute(const SCRIPT_SYMBOL *function, I32 attribute)
{
    for (const SCRIPT_LINK *l = function->links; l; l = l->next) {
        // The kind is compared too, because values are numbered per kind: 0 is also the value of
        // "void".
        if (l->symbol->kind == SYM_ATTRIBUTE && l->symbol->value == attribute)
            return true;
    }
    return false;
}

// Locals are searched before globals, so a local hides a global of the same name. Lengths are
// compared first, which keeps memcmp within both names; a length of 0 is refused because it would
// match any symbol still without a name.
SCRIPT_SYMBOL *ScriptFind(const SCRIPT_CONTEXT *c, const char *name, size_t length)
{
    if (!name || length == 0)
        return nullptr;
    for (SCRIPT_SYMBOL *list : {c->localsHead, c->globalsHead}) {
        for (SCRIPT_SYMBOL *s = list; s; s = s->next) {
            if (s->nameLength == length && std::memcmp(s->name, name, length) == 0)
                return s;
        }
    }
    return nullptr;
}

// The cursor passes the word even when no symbol has that name. A null result with a length of 0
// means there was no identifier; with a greater length, the name is unknown. Callers that need the
// word again must save the cursor first.
SCRIPT_SYMBOL *ScriptReadSymbol(SCRIPT_CONTEXT *c, size_t *length)
{
    *length = ScriptPeekIdentifier(c);
    if (*length == 0)
        return nullptr;
    const char *name = c->lexer.cursor;
    c->lexer.cursor += *length;
    return ScriptFind(c, name, *length);
}

// Reports a missing or unknown word, but only if nothing has blocked the script yet, so the first
// error stands. A symbol that was found is still withheld while the script is blocked.
SCRIPT_SYMBOL *ScriptReadKnownSymbol(SCRIPT_CONTEXT *c, size_t *length)
{
    SCRIPT_SYMBOL *s = ScriptReadSymbol(c, length);
    if (!s && !ScriptIsBlocked(c))
        ScriptError(c, SCRIPT_MSG_SYNTAX);
    return ScriptIsBlocked(c) ? nullptr : s;
}

SCRIPT_CONTEXT *SCRIPT_Create(void *arena, size_t arenaSize, const char *text)
{
    if (!arena || !text || arenaSize < sizeof(SCRIPT_CONTEXT) + 4096)
        return nullptr;
    ScriptArenaPrepare(arena, arenaSize);
    std::memset(arena, 0, arenaSize);
    // The context takes the first bytes of the arena, so the block must be aligned for it. Nothing
    // is released on failure below, as the memory belongs to the caller.
    auto *c = new (arena) SCRIPT_CONTEXT{};
    U8 *start = static_cast<U8 *>(arena);
    c->arenaStart = start;
    c->arenaEnd = start + arenaSize;
    // Rounds the context's size up to the symbols' alignment: with an alignment of 8, 100 becomes
    // (100 + 7) & ~7 = 104. Permanent memory grows up from here and call memory down from the
    // other end, towards each other.
    const size_t head = (sizeof(SCRIPT_CONTEXT) + alignof(SCRIPT_SYMBOL) - 1) & ~(alignof(SCRIPT_SYMBOL) - 1);
    c->permEnd = start + head;
    // The call end stays aligned as it grows down.
    c->callEnd = start + (arenaSize & ~(alignof(SCRIPT_SYMBOL) - 1));
    // The text is not copied. The lexer, and later each function's body, point into it, so it must
    // stay in place and unchanged while the context is used.
    c->lexer.source = text;
    c->lexer.sourceEnd = text + std::strlen(text);
    c->lexer.cursor = text;
    c->lexer.lineStart = text;
    c->lexer.line = 1;
    ScriptArenaMarkFree(c);
    for (const BuiltIn &b : kBuiltIns) {
        SCRIPT_SYMBOL *s = NewNamed(c, b.kind, b.name, b.value);
        if (!s)
            return nullptr;
        if (std::strcmp(b.name, "const") == 0)
            c->constModifier = s;
        else if (std::strcmp(b.name, "void") == 0)
            c->voidType = s;
        else if (std::strcmp(b.name, "__const_char") == 0)
            c->constChar = s;
    }
    // "__const_char" is a single word, so its "const" is linked to the base type itself instead of
    // to each symbol declared with it.
    if (!ScriptAddLink(c, c->constChar, c->constModifier, true))
        return nullptr;
    return c;
}

void SCRIPT_SetErrorHandler(SCRIPT_CONTEXT *context, SCRIPT_ERROR_HANDLER handler, void *user)
{
    if (!context)
        return;
    context->lexer.handler = handler;
    context->lexer.handlerUser = user;
}

int SCRIPT_AddConstant(SCRIPT_CONTEXT *context, const char *name, I32 value)
{
    if (!context || !name || !*name || ScriptIsBlocked(context))
        return SCRIPT_FAILED;
    // A name that exists already is not refused, but lookups keep finding the earlier symbol:
    // after adding a name with 1 and then with 2, it still reads as 1.
    return NewNamed(context, SYM_CONSTANT, name, value) ? SCRIPT_OK : SCRIPT_FAILED;
}

int SCRIPT_RegisterAPI(SCRIPT_CONTEXT *context, const char *prototype, SCRIPT_NATIVE native)
{
    if (!context || !prototype || !native || ScriptIsBlocked(context) || SCRIPT_IsExecuting(context))
        return SCRIPT_FAILED;
    SCRIPT_LEXER &lx = context->lexer;
    const char *cursor = lx.cursor;
    const char *lineStart = lx.lineStart;
    const U32 line = lx.line;
    lx.cursor = prototype;
    lx.lineStart = prototype;
    SCRIPT_SYMBOL *function = ParseHead(context);
    bool ok = function && ScriptExpect(context, ';');
    // The attribute alone sends a call to the native function: a prototype
    // without it would run as a script function that has no body.
    if (ok && !ScriptHasAttribute(function, kAttributeApi)) {
        ScriptError(context, SCRIPT_MSG_SYNTAX);
        ok = false;
    }
    // The script is read from its own text afterwards, also after a failure.
    lx.cursor = cursor;
    lx.lineStart = lineStart;
    lx.line = line;
    if (!ok)
        return SCRIPT_FAILED;
    // Set last, so that only a prototype that passed every check gets its native function.
    function->native = native;
    return SCRIPT_OK;
}

int SCRIPT_Parse(SCRIPT_CONTEXT *context)
{
    if (!context || !context->lexer.cursor || ScriptIsBlocked(context) || SCRIPT_IsExecuting(context))
        return SCRIPT_FAILED;
    SCRIPT_LEXER &lx = context->lexer;
    for (;;) {
        if (!ScriptSkipBlanks(context))
            return SCRIPT_FAILED;
        if (*lx.cursor == '\0')
            return SCRIPT_OK;
        const char *start = lx.cursor;
        size_t n = 0;
        // A head has to begin with a known word. Checking that here rejects stray text before
        // ParseHead adds a function to the globals.
        if (!ScriptReadSymbol(context, &n)) {
            ScriptError(context, SCRIPT_MSG_SYNTAX);
            return SCRIPT_FAILED;
        }
        lx.cursor = start;
        SCRIPT_SYMBOL *function = ParseHead(context);
        if (!function)
            return SCRIPT_FAILED;
        // Only a registered prototype may call native code: a script head
        // with __api__ would call its own text as a function.
        if (ScriptHasAttribute(function, kAttributeApi)) {
            ScriptError(context, SCRIPT_MSG_SYNTAX);
            return SCRIPT_FAILED;
        }
        // The body starts right behind the ')' of the head. Line and line start are kept with it,
        // as they belong to this cursor position and SkipBody moves past it.
        function->body = lx.cursor;
        function->line = lx.line;
        function->lineStart = lx.lineStart;
        if (!SkipBody(context))
            return SCRIPT_FAILED;
        if (lx.stop)
            return SCRIPT_OK;
    }
}

const SCRIPT_SYMBOL *SCRIPT_FindSymbol(const SCRIPT_CONTEXT *context, const char *name, size_t length)
{
    return context ? ScriptFind(context, name, length) : nullptr;
}

void SCRIPT_Stop(SCRIPT_CONTEXT *context)
{
    if (context)
        context->lexer.stop = 1;
}

bool SCRIPT_ChargeSteps(SCRIPT_CONTEXT *context, U64 steps)
{
    // A limit of 0 means no limit, and steps are then not counted. Reaching the limit exactly is
    // allowed: with 100, charges of 60 and 40 pass and one more step fails.
    if (!context || !context->stepLimit)
        return true;
    context->steps += steps;
    if (context->steps <= context->stepLimit)
        return true;
    if (!ScriptIsBlocked(context))
        ScriptError(context, "Script step limit exceeded.");
    return false;
}

bool SCRIPT_Interrupt(SCRIPT_CONTEXT *context, const char *text)
{
    if (!context || !text || !SCRIPT_IsExecuting(context) || ScriptIsBlocked(context))
        return false;
    ScriptError(context, text);
    return true;
}

void SCRIPT_SetStepLimit(SCRIPT_CONTEXT *context, U64 steps)
{
    if (context) {
        context->stepLimit = steps;
        // The count starts again, so setting even the same limit grants a full new allowance.
        context->steps = 0;
    }
}

// Parsing and registering refuse to run while this holds, since both move the one lexer cursor;
// SCRIPT_Interrupt works only while it holds.
bool SCRIPT_IsExecuting(const SCRIPT_CONTEXT *context)
{
    return context && (context->callDepth > 0 || context->nativeDepth > 0);
}

const char *SCRIPT_GetErrorText(const SCRIPT_CONTEXT *context)
{
    return context ? context->lexer.errorText : nullptr;
}

U32 SCRIPT_GetErrorLine(const SCRIPT_CONTEXT *context)
{
    return context && context->lexer.errorText ? context->lexer.errorLine : 0;
}

bool SCRIPT_HasError(const SCRIPT_CONTEXT *context)
{
    return context && context->lexer.error;
}

// Accepts a number as a text only if it points into the permanent memory behind the context and a
// zero byte follows before that memory ends. Anything else, call memory included, gives null.
const char *SCRIPT_GetString(const SCRIPT_CONTEXT *context, I64 value)
{
    if (!context)
        return nullptr;
    // Compared as numbers: the value may be any integer a script passed.
    const uintptr_t address = static_cast<uintptr_t>(value);
    const uintptr_t first = reinterpret_cast<uintptr_t>(context->arenaStart) + sizeof(SCRIPT_CONTEXT);
    const uintptr_t end = reinterpret_cast<uintptr_t>(context->permEnd);
    if (address < first || address >= end)
        return nullptr;
    // The pointer is rebuilt from the arena's start and an offset already checked, not cast from
    // the script's number.
    const U8 *p = context->arenaStart + (address - reinterpret_cast<uintptr_t>(context->arenaStart));
    if (!std::memchr(p, 0, end - address))
        return nullptr;
    return reinterpret_cast<const char *>(p);
}

size_t SCRIPT_GetFreeSpace(const SCRIPT_CONTEXT *context)
{
    return context ? static_cast<size_t>(context->callEnd - context->permEnd) : 0;
}

size_t SCRIPT_GetCallSpace(const SCRIPT_CONTEXT *context)
{
    if (!context)
        return 0;
    // The same rounding as in SCRIPT_Create, so that unused call memory counts as 0. With an
    // alignment of 8, an arena of 10005 bytes has its top at 10000; a call end at 9800 then means
    // 200 bytes in use.
    const size_t top = static_cast<size_t>(context->arenaEnd - context->arenaStart) & ~(alignof(SCRIPT_SYMBOL) - 1);
    return static_cast<size_t>(context->arenaStart + top - context->callEnd);
}
