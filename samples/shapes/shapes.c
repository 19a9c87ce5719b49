/* Locals of the shapes a debugger's data windows must expand without end:
 * two locals of one name in sibling blocks, structures that point to their
 * own type (directly and through a typedef), a linked list that is a cycle,
 * a node that points to itself, unions, arrays of structures, anonymous
 * structures and unions, and (built with -O2) members the compiler dropped.
 * Each function is a stop of the debugger's walk through main's loop. */
#include <stdint.h>

typedef struct tree tree_t;
struct tree {           /* refers to itself through its typedef */
    int32_t key;
    tree_t *left;
    tree_t *right;
};

struct node {           /* refers to itself by its tag */
    uint32_t value;
    struct node *next;
    struct node *prev;
};

union word {
    uint32_t u32;
    uint16_t u16[2];
    uint8_t u8[4];
    float f;
};

struct packet {
    uint8_t kind;
    union {             /* anonymous union holding an anonymous structure */
        uint32_t raw;
        struct {
            uint16_t lo;
            uint16_t hi;
        };
    };
    struct {
        uint8_t flags;
        uint8_t len;
    } hdr;
    struct node *owner;
};

struct point {
    int32_t x;
    int32_t y;
};

volatile uint32_t g_sink;
static struct node g_ring[3];   /* each node's next is the following one; the last's is the first */
static tree_t g_tree[3];

/* A sum of the bytes, so that the compiler keeps what it is given. */
__attribute__((noinline)) static uint32_t Consume(const void *p, uint32_t n)
{
    const volatile uint8_t *b = (const volatile uint8_t *)p;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; i++)
        sum += b[i];
    return sum;
}

__attribute__((noinline)) static void Link(struct node *nodes, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        nodes[i].value = i + 1;
        nodes[i].next = &nodes[(i + 1) % count];
        nodes[i].prev = &nodes[(i + count - 1) % count];
    }
}

__attribute__((noinline)) static uint32_t SameNames(uint32_t seed)
{
    uint32_t total = 0;
    {
        struct point p = {(int32_t)seed, (int32_t)seed + 1};
        uint32_t i = seed * 3u;
        total += Consume(&p, sizeof p) + i;
    }
    {
        struct point p = {(int32_t)seed * 2, (int32_t)seed * 5};
        uint32_t i = seed ^ 0x55u;
        total += Consume(&p, sizeof p) + i;
    }
    return total;
}

__attribute__((noinline)) static uint32_t Walk(struct node *head, uint32_t steps)
{
    struct node self;
    self.value = steps;
    self.next = &self;
    self.prev = &self;
    struct node *cur = head;
    uint32_t sum = Consume(&self, sizeof self);
    for (uint32_t i = 0; i < steps % 5u + 2u; i++) {
        sum += cur->value;
        cur = cur->next;
    }
    return sum + cur->value;
}

__attribute__((noinline)) static uint32_t Shapes(uint32_t seed)
{
    struct point line[4];
    for (int32_t i = 0; i < 4; i++) {
        line[i].x = (int32_t)seed + i;
        line[i].y = (int32_t)seed - i;
    }
    union word w;
    w.u32 = seed * 0x01010101u;
    struct packet pk = {0};
    pk.kind = 2;
    pk.raw = seed;
    pk.hdr.len = 4;
    pk.owner = &g_ring[seed % 3u];
    struct point partial = {(int32_t)seed * 7, 0};   /* y is never read */
    g_sink = (uint32_t)partial.x;
    return Consume(line, sizeof line) + Consume(&w, sizeof w) + Consume(&pk, sizeof pk) + w.u8[1];
}

__attribute__((noinline)) static int32_t Trees(uint32_t seed)
{
    tree_t *root = &g_tree[0];
    root->key = (int32_t)seed;
    root->left = &g_tree[1];
    root->right = &g_tree[2];
    g_tree[1].key = (int32_t)seed - 1;
    g_tree[1].left = root;        /* a cycle through the typedef */
    g_tree[2].key = (int32_t)seed + 1;
    g_tree[2].right = &g_tree[2];
    tree_t copy = *root;
    return copy.key + copy.left->key + (int32_t)Consume(&copy, sizeof copy);
}

int main(void)
{
    Link(g_ring, 3);
    for (uint32_t pass = 0;; pass++) {
        g_sink = SameNames(pass);
        g_sink = Walk(&g_ring[0], pass);
        g_sink = Shapes(pass);
        g_sink = (uint32_t)Trees(pass);
    }
    return 0;
}
