// Script interpreter: expressions, the operator table, variables and calls.
#include "script/ScriptInterpreter_p.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

struct Operator {
    const char *text;
    int precedence;
};

// Tried in this order: longer texts before their prefixes. Every operator has
// its own precedence, and an operator followed by one of the same or higher
// precedence groups to the right (10 - 4 - 3 is 9).
constexpr Operator kOperators[] = {
    {">=", 11}, {"<=", 13}, {"&&", 5}, {"||", 4}, {"==", 10}, {"!=", 9}, {"<<", 16}, {">>", 15},
    {"*", 21},  {"/", 20},  {"+", 18}, {"-", 17}, {">", 12},  {"<", 14}, {"&", 8},  {"|", 6}, {"^", 7},
};

const Operator *MatchOperator(const char *p)
{
    for (const Operator &op : kOperators) {
        if (std::strncmp(p, op.text, std::strlen(op.text)) == 0)
            return &op;
    }
    return nullptr;
}

// The element type and base type of a variable; null base for a pointer element.
const SCRIPT_SYMBOL *ElementType(const SCRIPT_SYMBOL *var)
{
    const SCRIPT_SYMBOL *type = var->type;
    return type && type->kind == SYM_ARRAY ? type->type : type;
}

// A string literal: its text, an array of __const_char and an unnamed
// variable, all at the permanent end. A literal of the script text is made
// once and reused whenever its place is evaluated again; the text cannot
// change under it, since the context reads one text for its whole life.
bool EvalString(SCRIPT_CONTEXT *c, SCRIPT_VALUE *out)
{
    const char *at = c->lexer.cursor;
    const bool cacheable = at >= c->lexer.source && at < c->lexer.sourceEnd;
    SCRIPT_SYMBOL **bucket = &c->literals[(reinterpret_cast<uintptr_t>(at) >> 1) % std::size(c->literals)];
    if (cacheable) {
        for (SCRIPT_SYMBOL *var = *bucket; var; var = var->next) {
            if (var->body == at) {
                c->lexer.cursor = var->lineStart;   // behind the closing quote
                out->literal = var;
                out->number = 0;
                return true;
            }
        }
    }
    U32 length = 0;
    char *text = ScriptReadString(c, &length);
    if (!text)
        return false;
    SCRIPT_SYMBOL *array = ScriptNewSymbol(c, SYM_ARRAY, true);
    SCRIPT_SYMBOL *var = array ? ScriptNewSymbol(c, SYM_VARIABLE, true) : nullptr;
    if (!var) {
        ScriptError(c, SCRIPT_MSG_OUT_OF_MEMORY);
        return false;
    }
    array->type = c->constChar;
    array->count = static_cast<I32>(length + 1);
    var->type = array;
    var->data = reinterpret_cast<U8 *>(text);
    if (cacheable) {
        var->body = at;
        var->lineStart = c->lexer.cursor;
        var->next = *bucket;
        *bucket = var;
    }
    out->literal = var;
    out->number = 0;
    return true;
}

bool EvalVariable(SCRIPT_CONTEXT *c, int mode, const SCRIPT_SYMBOL *var, SCRIPT_VALUE *out)
{
    I64 index = 0;
    if (var->type && var->type->kind == SYM_ARRAY) {
        if (!ScriptExpect(c, '['))
            return false;
        SCRIPT_VALUE v{};
        if (!ScriptEvalExpr(c, mode, 0, &v))
            return false;
        if (v.literal) {
            ScriptError(c, "Expected a value.");
            return false;
        }
        if (!ScriptExpect(c, ']'))
            return false;
        index = v.number;
        if (index < 0 || index >= var->type->count) {
            // Nothing outside an array is read, also in skip mode.
            if (mode == MODE_EXECUTE) {
                ScriptError(c, "Array index out of range.");
                return false;
            }
            out->number = 0;
            return true;
        }
    }
    return ScriptReadVariable(c, var, index, &out->number);
}

// *bare is set for a string literal that is not in parentheses.
bool EvalOperand(SCRIPT_CONTEXT *c, int mode, SCRIPT_VALUE *out, bool *bare)
{
    *out = SCRIPT_VALUE{};
    *bare = false;
    if (!ScriptSkipBlanks(c))
        return false;
    const char ch = *c->lexer.cursor;
    if (ch == '(') {
        ++c->lexer.cursor;
        return ScriptEvalExpr(c, mode, 0, out) && ScriptExpect(c, ')');
    }
    if (ch == '"') {
        *bare = true;
        return EvalString(c, out);
    }
    if (ScriptReadInteger(c, &out->number))
        return true;
    if (ScriptIsBlocked(c))
        return false;
    size_t n = 0;
    SCRIPT_SYMBOL *s = ScriptReadSymbol(c, &n);
    if (ScriptIsBlocked(c))
        return false;
    if (n == 0) {
        ScriptError(c, "Expected a value or an identifier.");
        return false;
    }
    if (!s) {
        ScriptError(c, "Unknown identifier.");
        return false;
    }
    switch (s->kind) {
    case SYM_CONSTANT:
        out->number = s->value;
        return true;
    case SYM_VARIABLE:
        return EvalVariable(c, mode, s, out);
    case SYM_FUNCTION:
        return ScriptEvalCall(c, mode, s, &out->number);
    default:
        ScriptError(c, "Syntax error. Unexpected type");
        return false;
    }
}

} // namespace

bool ScriptReadVariable(SCRIPT_CONTEXT *c, const SCRIPT_SYMBOL *var, I64 index, I64 *value)
{
    const SCRIPT_SYMBOL *element = ElementType(var);
    if (!element || element->kind != SYM_BASE_TYPE) {
        ScriptError(c, "Expected a base type.");
        return false;
    }
    const I32 size = element->value;
    if (size < 1 || size > 8) {
        ScriptError(c, "Unsupported base type size.");
        return false;
    }
    // Little-endian, zero-extended whatever the declaration says.
    const U8 *p = var->data + index * size;
    U64 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    *value = static_cast<I64>(v);
    return true;
}

bool ScriptToInteger(SCRIPT_CONTEXT *c, const SCRIPT_VALUE &v, I64 *out)
{
    if (v.literal) {
        ScriptError(c, "Expected a base type.");
        return false;
    }
    *out = v.number;
    return true;
}

bool ScriptCombine(SCRIPT_CONTEXT *c, int mode, const char *op, I64 left, I64 right, I64 *out)
{
    // Sums, differences and products wrap modulo 2^64.
    const U64 l = static_cast<U64>(left);
    const U64 r = static_cast<U64>(right);
    const auto is = [op](const char *text) { return std::strcmp(op, text) == 0; };
    if (is("/")) {
        if (right == 0 || (left == std::numeric_limits<I64>::min() && right == -1)) {
            // The hardware faults on both; the script gets an error instead.
            if (mode == MODE_EXECUTE) {
                ScriptError(c, "Division by zero.");
                return false;
            }
            *out = 0;
            return true;
        }
        *out = left / right;
    } else if (is("*")) {
        *out = static_cast<I64>(l * r);
    } else if (is("+")) {
        *out = static_cast<I64>(l + r);
    } else if (is("-")) {
        *out = static_cast<I64>(l - r);
    } else if (is("<<")) {
        *out = static_cast<I64>(l << (r & 63));
    } else if (is(">>")) {
        *out = left >> (r & 63);
    } else if (is(">=")) {
        *out = left >= right;
    } else if (is("<=")) {
        *out = left <= right;
    } else if (is(">")) {
        *out = left > right;
    } else if (is("<")) {
        *out = left < right;
    } else if (is("==")) {
        *out = left == right;
    } else if (is("!=")) {
        *out = left != right;
    } else if (is("&&")) {
        *out = left != 0 && right != 0;
    } else if (is("||")) {
        *out = left != 0 || right != 0;
    } else if (is("&")) {
        *out = left & right;
    } else if (is("|")) {
        *out = left | right;
    } else if (is("^")) {
        *out = left ^ right;
    } else {
        *out = 0;
    }
    return true;
}

bool ScriptEvalExpr(SCRIPT_CONTEXT *c, int mode, int minPrecedence, SCRIPT_VALUE *out)
{
    if (!ScriptEnter(c))
        return false;
    bool bare = false;
    bool ok = EvalOperand(c, mode, out, &bare);
    // The expression ends behind a string literal: no operator may follow it.
    while (ok && !bare) {
        if (!ScriptSkipBlanks(c)) {
            ok = false;
            break;
        }
        const Operator *op = MatchOperator(c->lexer.cursor);
        if (!op || op->precedence < minPrecedence)
            break;
        c->lexer.cursor += std::strlen(op->text);
        I64 left = 0;
        I64 right = 0;
        SCRIPT_VALUE rhs{};
        // Both sides are evaluated, also where the left decides && and ||.
        ok = ScriptToInteger(c, *out, &left) && ScriptEvalExpr(c, mode, op->precedence, &rhs)
             && ScriptToInteger(c, rhs, &right) && ScriptCombine(c, mode, op->text, left, right, &out->number);
        out->literal = nullptr;
    }
    ScriptLeave(c);
    return ok;
}

bool ScriptEvalInteger(SCRIPT_CONTEXT *c, int mode, I64 *out)
{
    SCRIPT_VALUE v{};
    return ScriptEvalExpr(c, mode, 0, &v) && ScriptToInteger(c, v, out);
}

bool ScriptEvalCall(SCRIPT_CONTEXT *c, int mode, SCRIPT_SYMBOL *function, I64 *value)
{
    *value = 0;
    if (!ScriptExpect(c, '('))
        return false;
    I64 args[SCRIPT_MAX_PARAMS] = {};
    const U32 count = static_cast<U32>(function->count);
    for (U32 i = 0; i < count; ++i) {
        SCRIPT_VALUE v{};
        if (!ScriptEvalExpr(c, mode, 0, &v))
            return false;
        // A text passes the address of its characters in the arena.
        args[i] = v.literal ? static_cast<I64>(reinterpret_cast<uintptr_t>(v.literal->data)) : v.number;
        (void)ScriptAccept(c, ',');   // commas between arguments are optional
        if (ScriptIsBlocked(c))
            return false;
    }
    if (mode == MODE_EXECUTE) {
        if (function->native) {
            // Natives may call back into this instance; it is executing meanwhile.
            ++c->nativeDepth;
            *value = static_cast<I32>(function->native(c, args, count));
            --c->nativeDepth;
            if (ScriptIsBlocked(c))
                return false;
        } else if (function->body) {
            if (!ScriptCallScriptFunction(c, function, args, count, value))
                return false;
        } else {
            ScriptError(c, SCRIPT_MSG_SYNTAX);
            return false;
        }
    }
    return ScriptExpect(c, ')');
}
