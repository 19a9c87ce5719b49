/* A second file of the expression sample: a file-local variable with the
 * same name as one of exprdata.c, to tell the two apart by scope. */
#include <stdint.h>

static int32_t e_shadow = 222;

int32_t scope_other(void)
{
    return e_shadow + 2;
}

/* Statics named alike at file level, in a function and in a function nested
 * in it (a GCC extension), told apart by the scopes that qualify them. */
static int32_t calls = 9;

static int32_t file_calls(void)
{
    return calls;
}

int32_t scope_twice(void);

int32_t scope_nested(void)
{
    static int32_t calls = 100;
#ifndef __clang__
    int32_t tick(void)
    {
        static int32_t calls = 7;
        return ++calls;
    }
    calls += tick();
#endif
    return calls + file_calls() + scope_twice();
}

/* A file-level function and a function of the same name nested in a
 * function defined after it: outside its parent the name means the
 * file-level one. */
static int32_t twice(int32_t v)
{
    static int32_t doubled = 42;
    return doubled + v;
}

int32_t scope_first(void)
{
#ifndef __clang__
    int32_t twice(int32_t v)
    {
        return v + v;
    }
    return twice(3);
#else
    return 6;
#endif
}

int32_t scope_twice(void)
{
    return scope_first() + twice(1);
}
