/* Demo firmware: globals, a struct, an array, a few functions calling each
 * other and an endless loop, for stepping through in the debugger. */
#include <stdint.h>

#define NUM_SAMPLES 8

typedef struct {
    int16_t x;
    int16_t y;
} point_t;

typedef struct {
    const char *name;
    point_t position;
    uint32_t ticks;
    uint8_t flags;
} sensor_t;

volatile uint32_t g_counter;            /* incremented on every pass */
int32_t g_samples[NUM_SAMPLES];         /* ring of recent values */
sensor_t g_sensor = {"demo", {3, -4}, 0, 0x5A};
static uint32_t s_seed = 12345u;        /* file-local state */
const char g_banner[] = "Tavix demo";

static uint32_t NextRandom(void)
{
    s_seed = s_seed * 1103515245u + 12345u;
    return (s_seed >> 16) & 0x7FFF;
}

int32_t Square(int32_t v)
{
    return v * v;
}

int32_t Distance2(const point_t *p)
{
    return Square(p->x) + Square(p->y);
}

int32_t Average(const int32_t *values, int count)
{
    int32_t sum = 0;
    for (int i = 0; i < count; i++)
        sum += values[i];
    return count ? sum / count : 0;
}

void MoveSensor(sensor_t *s, int16_t dx, int16_t dy)
{
    s->position.x += dx;
    s->position.y += dy;
    s->ticks++;
}

int main(void)
{
    unsigned int index = 0;
    for (;;) {
        int16_t dx = (int16_t)(NextRandom() % 3) - 1;
        int16_t dy = (int16_t)(NextRandom() % 3) - 1;
        MoveSensor(&g_sensor, dx, dy);
        g_samples[index] = Distance2(&g_sensor.position);
        index = (index + 1) % NUM_SAMPLES;
        if (index == 0)
            g_sensor.flags ^= 1;
        g_counter++;
        (void)Average(g_samples, NUM_SAMPLES);
    }
    return 0;
}
