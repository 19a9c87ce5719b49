// Script interpreter: lexical rules, error recording and the arena's two ends.
#include "script/ScriptInterpreter_p.h"

#include "foundation/ScriptText.h"

#include <cstdio>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCRIPT_ARENA_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SCRIPT_ARENA_POISON 1
#endif
#ifdef SCRIPT_ARENA_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr size_t kAlign = alignof(SCRIPT_SYMBOL);

// Under AddressSanitizer the space between the two ends is poisoned, so that
// any access outside what the arena handed out is reported as an overrun.
void MarkUnused(U8 *from, U8 *to)
{
#ifdef SCRIPT_ARENA_POISON
    if (to > from)
        ASAN_POISON_MEMORY_REGION(from, static_cast<size_t>(to - from));
#else
    (void)from;
    (void)to;
#endif
}

void MarkUsed(U8 *from, size_t size)
{
#ifdef SCRIPT_ARENA_POISON
    ASAN_UNPOISON_MEMORY_REGION(from, size);
#else
    (void)from;
    (void)size;
#endif
}

void RecordAt(SCRIPT_CONTEXT *c, const char *text, U32 line)
{
    SCRIPT_LEXER &lx = c->lexer;
    lx.error = 1;
    lx.errorText = text;
    lx.errorLine = line;
    if (lx.handler)
        lx.handler(lx.handlerUser, text, line);
}

void Record(SCRIPT_CONTEXT *c, const char *text)
{
    RecordAt(c, text, c->lexer.line);
}

// The line of the text before the cursor, blank lines and line comments
// left out: a missing ';' or ')' belongs to the statement it ends, not to
// the line the reader went on to.
U32 LineOfTextBefore(const SCRIPT_LEXER &lx)
{
    if (!lx.source || !lx.cursor)
        return lx.line;
    U32 line = lx.line;
    const char *end = lx.cursor;   // the end of the line's text looked at
    for (;;) {
        const char *start = end;
        while (start > lx.source && start[-1] != '\n')
            --start;
        const char *p = start;
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
        const bool empty = p == end || (end - p >= 2 && p[0] == '/' && p[1] == '/');
        if (!empty || start == lx.source || line <= 1)
            return line;
        end = start - 1;   // the line before, up to its line end
        --line;
    }
}

} // namespace

void ScriptArenaPrepare(void *arena, size_t size)
{
    MarkUsed(static_cast<U8 *>(arena), size);
}

void ScriptArenaMarkFree(SCRIPT_CONTEXT *c)
{
    MarkUnused(c->permEnd, c->callEnd);
}

bool ScriptIsBlocked(const SCRIPT_CONTEXT *c)
{
    return c->lexer.error || c->lexer.stop;
}

void ScriptError(SCRIPT_CONTEXT *c, const char *text)
{
    Record(c, text);
}

void ScriptErrorChar(SCRIPT_CONTEXT *c, char expected)
{
    std::snprintf(c->formatBuffer, sizeof c->formatBuffer, "Expected a '%c'", expected);
    RecordAt(c, c->formatBuffer, LineOfTextBefore(c->lexer));
}

void ScriptErrorLine(SCRIPT_CONTEXT *c)
{
    std::snprintf(c->formatBuffer, sizeof c->formatBuffer, "Syntax error. missing \"while\" at line %u",
                  static_cast<unsigned>(c->lexer.line));
    Record(c, c->formatBuffer);
}

bool ScriptSkipBlanks(SCRIPT_CONTEXT *c)
{
    SCRIPT_LEXER &lx = c->lexer;
    if (!lx.cursor || ScriptIsBlocked(c))
        return false;
    const char *p = lx.cursor;
    for (;;) {
        const char ch = *p;
        if (ch == '\n') {
            ++p;
            ++lx.line;
            lx.lineStart = p;
        } else if (ch == ' ' || ch == '\t' || ch == '\r') {
            ++p;
        } else if (ch == '/' && p[1] == '/') {
            p += 2;
            while (*p && *p != '\r' && *p != '\n')
                ++p;
        } else if (ch == '/' && p[1] == '*') {
            p += 2;
            for (;;) {
                if (!*p) {
                    lx.cursor = p;
                    ScriptError(c, "C-comment has not been closed properly");
                    return false;
                }
                if (p[0] == '*' && p[1] == '/') {
                    p += 2;
                    break;
                }
                if (*p == '\n') {
                    ++lx.line;
                    lx.lineStart = p + 1;
                }
                ++p;
            }
        } else {
            break;
        }
    }
    lx.cursor = p;
    return true;
}

bool ScriptExpect(SCRIPT_CONTEXT *c, char expected)
{
    if (!ScriptSkipBlanks(c))
        return false;
    if (*c->lexer.cursor == expected) {
        ++c->lexer.cursor;
        return true;
    }
    ScriptErrorChar(c, expected);
    return false;
}

bool ScriptAccept(SCRIPT_CONTEXT *c, char wanted)
{
    if (!ScriptSkipBlanks(c) || *c->lexer.cursor != wanted)
        return false;
    ++c->lexer.cursor;
    return true;
}

bool ScriptAcceptText(SCRIPT_CONTEXT *c, const char *text)
{
    if (!ScriptSkipBlanks(c))
        return false;
    const size_t n = std::strlen(text);
    if (std::strncmp(c->lexer.cursor, text, n) != 0)
        return false;
    c->lexer.cursor += n;
    return true;
}

bool ScriptIsIdentStart(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
}

bool ScriptIsIdentChar(char ch)
{
    return ScriptIsIdentStart(ch) || (ch >= '0' && ch <= '9') || ch == '.';
}

bool ScriptAcceptKeyword(SCRIPT_CONTEXT *c, const char *keyword)
{
    if (!ScriptSkipBlanks(c))
        return false;
    const size_t n = std::strlen(keyword);
    // "do" is no keyword at the start of "double": the next character decides.
    if (std::strncmp(c->lexer.cursor, keyword, n) != 0 || ScriptIsIdentChar(c->lexer.cursor[n]))
        return false;
    c->lexer.cursor += n;
    return true;
}

size_t ScriptPeekIdentifier(SCRIPT_CONTEXT *c)
{
    if (!ScriptSkipBlanks(c))
        return 0;
    const char *p = c->lexer.cursor;
    if (!ScriptIsIdentStart(*p))
        return 0;
    size_t n = 1;
    while (ScriptIsIdentChar(p[n]))
        ++n;
    return n;
}

bool ScriptReadInteger(SCRIPT_CONTEXT *c, I64 *value)
{
    if (!ScriptSkipBlanks(c))
        return false;
    const char *p = c->lexer.cursor;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // Accumulated in 64 bits and wrapped like the language's arithmetic.
    U64 v = 0;
    if (p[0] == '0' && p[1] == 'x') {
        const char *digits = p + 2;
        const char *q = digits;
        for (;; ++q) {
            const char ch = *q;
            int d = -1;
            if (ch >= '0' && ch <= '9')
                d = ch - '0';
            else if (ch >= 'a' && ch <= 'f')
                d = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F')
                d = ch - 'A' + 10;
            if (d < 0)
                break;
            v = v * 16 + static_cast<U64>(d);
        }
        if (q == digits)
            return false;   // "0x" without a digit is no literal
        p = q;
    } else {
        if (*p < '0' || *p > '9')
            return false;
        while (*p >= '0' && *p <= '9')
            v = v * 10 + static_cast<U64>(*p++ - '0');
    }
    c->lexer.cursor = p;
    *value = static_cast<I64>(negative ? 0 - v : v);
    return true;
}

namespace {

bool LiteralFailed(SCRIPT_CONTEXT *c, int result, const char *at)
{
    c->lexer.cursor = at;
    ScriptError(c, result == Util::SCRIPT_LITERAL_BAD_ESCAPE ? "Unexpected escape character."
                                                             : "Illegal character in string");
    return false;
}

} // namespace

char *ScriptReadString(SCRIPT_CONTEXT *c, U32 *length)
{
    const char *body = c->lexer.cursor + 1;
    const char *next = nullptr;
    size_t n = 0;
    const int result = Util::ScanScriptLiteral(body, nullptr, nullptr, &n, &next);
    if (result != Util::SCRIPT_LITERAL_OK) {
        LiteralFailed(c, result, next);
        return nullptr;
    }
    char *text = static_cast<char *>(ScriptAllocPermanent(c, n + 1));
    if (!text) {
        ScriptError(c, SCRIPT_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    (void)Util::ScanScriptLiteral(body, nullptr, text, nullptr, nullptr);   // checked above
    text[n] = '\0';
    c->lexer.cursor = next;
    *length = static_cast<U32>(n);
    return text;
}

bool ScriptSkipString(SCRIPT_CONTEXT *c)
{
    const char *next = nullptr;
    const int result = Util::ScanScriptLiteral(c->lexer.cursor + 1, nullptr, nullptr, nullptr, &next);
    if (result != Util::SCRIPT_LITERAL_OK)
        return LiteralFailed(c, result, next);
    c->lexer.cursor = next;
    return true;
}

void *ScriptAllocPermanent(SCRIPT_CONTEXT *c, size_t size)
{
    const size_t rounded = (size + kAlign - 1) & ~(kAlign - 1);
    if (rounded < size || rounded > static_cast<size_t>(c->callEnd - c->permEnd))
        return nullptr;
    U8 *block = c->permEnd;
    c->permEnd += rounded;
    MarkUsed(block, rounded);
    std::memset(block, 0, rounded);
    return block;
}

void *ScriptAllocCall(SCRIPT_CONTEXT *c, size_t size)
{
    const size_t rounded = (size + kAlign - 1) & ~(kAlign - 1);
    if (rounded < size || rounded > static_cast<size_t>(c->callEnd - c->permEnd))
        return nullptr;
    c->callEnd -= rounded;
    MarkUsed(c->callEnd, rounded);
    return c->callEnd;
}

void ScriptReleaseCall(SCRIPT_CONTEXT *c, U8 *callEnd)
{
    MarkUnused(c->callEnd, callEnd);
    c->callEnd = callEnd;
}

char *ScriptCopyName(SCRIPT_CONTEXT *c, const char *name, size_t length, bool permanent)
{
    char *copy = static_cast<char *>(permanent ? ScriptAllocPermanent(c, length + 1) : ScriptAllocCall(c, length + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    return copy;
}
