/* Static data of many C types for the expression evaluator's tests (built with
 * DWARF 5 and 4): structs, unions, arrays, pointers, enums, bit fields, 64-bit
 * values and typedefs, initialised so that the program file holds their values. */
#include <stdint.h>

typedef enum { COLOR_RED = 1, COLOR_GREEN = 2, COLOR_BLUE = 40 } color_t;

typedef struct {
    int16_t x;
    int16_t y;
} point_t;

struct flags {
    unsigned int low : 4;
    unsigned int mid : 4;
    unsigned int high : 8;
    int sign : 3;
};

typedef union {
    uint32_t word;
    uint8_t bytes[4];
} word_t;

typedef struct node {
    int value;
    struct node *next;
    point_t where;
    color_t color;
} node_t;

int32_t e_int = -1234;
uint32_t e_uint = 0xDEADBEEFu;
int8_t e_schar = -56;
uint8_t e_uchar = 200;
char e_char = 'A';
int16_t e_short = -300;
uint16_t e_ushort = 60000u;
int64_t e_llong = -5000000000LL;
uint64_t e_ullong = 0x123456789ABCDEF0ULL;
float e_float = 1.5f;
double e_double = -2.25;
_Bool e_bool = 1;
color_t e_color = COLOR_BLUE;
int32_t e_array[6] = {10, 20, 30, 40, 50, 60};
int16_t e_matrix[3][4] = {{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}};
point_t e_points[3] = {{1, 2}, {3, 4}, {-5, -6}};
struct flags e_flags = {0xA, 0x5, 0xC3, -2};
word_t e_word = {0x11223344u};
node_t e_nodes[2] = {{7, &e_nodes[1], {8, 9}, COLOR_GREEN}, {70, 0, {80, 90}, COLOR_RED}};
node_t *e_head = &e_nodes[0];
int32_t *e_ptr = &e_array[2];
point_t *e_pptr = &e_points[1];
const char e_text[] = "hello";
const char *e_str = e_text;
uint32_t e_zero_bss;

typedef enum { SHAPE_NONE, SHAPE_BOX, SHAPE_DISC } shape_t;

/* Bit fields after another member (an enum: 1 byte on Cortex-M, 4 on RV32).
 * DWARF 5 places them by their bit offset from the structure's start. */
typedef struct sprite {
    shape_t shape;
    uint8_t visible : 1;
    uint8_t layer : 4;
    uint8_t dirty : 3;
    int8_t tilt : 5;
    uint16_t id;
} sprite_t;

/* 64-bit bit fields behind a 32-bit member. */
struct wide {
    uint32_t tag;
    uint64_t low40 : 40;
    int64_t high24 : 24;
};

/* 28-byte elements: pointer differences count elements, not bytes. */
typedef struct {
    int32_t v[7];
} row_t;

sprite_t e_sprite = {SHAPE_BOX, 1, 15, 7, -9, 500};
sprite_t e_sprites[3] = {{SHAPE_DISC, 0, 9, 2, 11, 1}, {SHAPE_NONE, 1, 3, 5, -16, 2}, {SHAPE_BOX, 1, 0, 1, 15, 3}};
sprite_t *e_sprite_ptr = &e_sprites[1];
struct wide e_wide = {0xCAFEu, 0xF123456789ULL, -0x123456};
row_t e_rows[4] = {{{1}}, {{2}}, {{3}}, {{4}}};
uint64_t e_mask64 = 0xFFFF00FF12345678ULL;
int64_t e_neg64 = -0x123456789LL;

volatile uint32_t e_sink;

/* A file-local name that exprscope.c defines too. */
static int32_t e_shadow = 111;

int32_t scope_data(void)
{
    return e_shadow + 1;
}

/* A function-local static named like the statics of exprscope.c's functions. */
static int32_t tick(void)
{
    static int32_t calls = 5;
    return ++calls;
}

int32_t scope_other(void);
int32_t scope_nested(void);

int main(void)
{
    for (;;) {
        e_sink = (uint32_t)e_int + e_uint + (uint32_t)e_schar + e_uchar + (uint32_t)e_char + (uint32_t)e_short +
                 e_ushort + (uint32_t)e_llong + (uint32_t)e_ullong + (uint32_t)e_float + (uint32_t)e_double +
                 e_bool + (uint32_t)e_color + (uint32_t)e_array[1] + (uint32_t)e_matrix[1][2] +
                 (uint32_t)e_points[2].y + e_flags.mid + e_word.word + (uint32_t)e_head->value +
                 (uint32_t)*e_ptr + (uint32_t)e_pptr->x + (uint32_t)e_str[0] + e_zero_bss +
                 (uint32_t)scope_data() + (uint32_t)scope_other() + e_sprite.layer + e_sprites[0].dirty +
                 (uint32_t)e_sprite_ptr->tilt + (uint32_t)e_wide.low40 + (uint32_t)e_rows[1].v[0] +
                 (uint32_t)e_mask64 + (uint32_t)e_neg64 + (uint32_t)tick() + (uint32_t)scope_nested();
    }
    return 0;
}
