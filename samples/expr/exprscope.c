/* A second file of the expression sample: a file-local variable with the
 * same name as one of exprdata.c, to tell the two apart by scope. */
#include <stdint.h>

static int32_t e_shadow = 222;

int32_t scope_other(void)
{
    return e_shadow + 2;
}
