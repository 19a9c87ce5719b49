/* A small command shell's state as firmware keeps it: a table of command
 * handlers, a handler pointer, text buffers and a pointer into them, raw
 * sensor bytes, 64-bit tick counters and filtered readings. The debugger's
 * value texts are compared with gdb's at the marked stops. */
#include <stdint.h>

typedef int (*handler_t)(int arg);

typedef struct {
    const char *name;
    handler_t run;
} command_t;

typedef struct {
    char tag[4];
    uint8_t level;
} item_t;

volatile uint32_t g_sink;

static int cmd_status(int arg)
{
    g_sink += (uint32_t)arg;
    return 1;
}

static int cmd_reset(int arg)
{
    g_sink = (uint32_t)arg;
    return 2;
}

static int cmd_echo(int arg)
{
    g_sink ^= (uint32_t)arg;
    return 3;
}

const command_t g_commands[3] = {{"status", cmd_status}, {"reset", cmd_reset}, {"echo", cmd_echo}};
handler_t g_handler = cmd_status;
int32_t g_buf[8] = {10, 20, 30, 40, 50, 60, 70, 80};
int32_t *g_cursor = &g_buf[1];
char g_line[16] = "status";
char *g_word = g_line;
const char *g_empty = "";
char g_mark = (char)0xA5;                 /* plain char: unsigned on ARM and RISC-V */
uint8_t g_raw[4] = {0xA5, 0x7F, 0x80, 0xFF};
unsigned char g_level = 200;
signed char g_trim = -3;
item_t g_item = {"i02", 0xC8};
char *g_tag = g_item.tag;
uint64_t g_ticks = 9007199254740993ULL;   /* 2^53 + 1: no double holds it */
uint64_t g_ticks_seen = 9007199254740992ULL;
uint64_t g_uptime = 0x8000000000000000ULL;
int64_t g_drift = -9007199254740993LL;
float g_temperature = 27.3328704833984375f;
float g_gain = 0.1f;
double g_ratio = 0.1;
double g_span = 1e300;

/* One command run through the table; its locals are compared at the stop. */
__attribute__((noinline)) uint32_t run_command(const command_t *cmd, uint64_t now)
{
    char first = cmd->name[0];
    const char *name = cmd->name;
    handler_t run = cmd->run;
    float celsius = g_temperature * 2.0f;
    uint32_t total = (uint32_t)run((int)first) + (uint32_t)now; /* stop: command */
    g_sink += (uint32_t)name[1] + (uint32_t)celsius;
    return total;
}

/* The text behind g_word and g_tag changes while the pointers stay. */
__attribute__((noinline)) void rename_item(void)
{
    g_line[0] = 'r';
    g_line[1] = 'u';
    g_line[2] = 'n';
    g_line[3] = '\0';
    g_item.tag[0] = 'x';
    g_sink += 1; /* stop: renamed */
}

int main(void)
{
    g_sink = (uint32_t)g_commands[0].name[0] + (uint32_t)(uintptr_t)g_handler + (uint32_t)*g_cursor +
             (uint32_t)g_word[0] + (uint32_t)g_empty[0] + (uint32_t)g_mark + g_raw[0] + g_level + (uint32_t)g_trim +
             (uint32_t)g_tag[0] + g_item.level + (uint32_t)g_ticks + (uint32_t)g_ticks_seen + (uint32_t)g_uptime +
             (uint32_t)g_drift + (uint32_t)g_gain + (uint32_t)g_ratio + (uint32_t)g_span;
    for (uint32_t i = 0;; ++i) {
        g_sink += run_command(&g_commands[i % 3], g_ticks);
        rename_item();
        g_ticks++;
    }
    return 0;
}
