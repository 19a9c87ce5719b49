#!/usr/bin/env python3
"""Generates and builds large C programs for the program-database benchmark.

Usage:
  gen_large_program.py OUT_DIR [FILES] [FUNCS_PER_FILE]
      the plain shape: units with one small structure each, inline helpers and
      exported functions (written only; CMake compiles it).
  gen_large_program.py --firmware OUT_DIR UNITS FUNCS --cc GCC --elf OUT.elf
      the shape real firmware has: every unit includes one header of 40
      typedef'd structures (bit fields, a union, a small array, a pointer to the
      next structure type) and an enum, and has a static table of one of those
      types, two globals and FUNCS static functions (reached through a table of
      handlers, as state machines do). Compiled in parallel with
      -mcpu=cortex-m4 -mthumb -O1 -g (DWARF 5) and linked to OUT.elf.
  gen_large_program.py --firmware OUT_DIR UNITS FUNCS --cc GCC --elf OUT.elf --shape inlined
      the same types and tables, but each unit's static functions are called
      once, directly, by its exported function, so -O1 inlines them all: the
      debug information describes every function (abstract and inlined
      entries) while the ELF symbol table names only the exported ones, and
      main has no locals.
"""
import concurrent.futures
import os
import subprocess
import sys

STRUCTS = 40


def write(out, name, text):
    path = os.path.join(out, name)
    try:
        with open(path) as f:
            if f.read() == text:
                return   # unchanged: keep the time stamp, no rebuild
    except OSError:
        pass
    with open(path, 'w') as f:
        f.write(text)


# --- The plain shape ---------------------------------------------------------

def unit_source(index, funcs):
    lines = [f'#include "common.h"', '']
    lines.append(f'struct rec_{index} {{ int id; unsigned flags; struct point pos; char name[16]; }};')
    lines.append(f'struct rec_{index} table_{index}[8];')
    lines.append(f'volatile int counter_{index};')
    lines.append('')
    lines.append(f'static inline int mix_{index}(int a, int b)')
    lines.append('{')
    lines.append('    int r = a * 31 + b;')
    lines.append('    r ^= r >> 3;')
    lines.append('    return r;')
    lines.append('}')
    lines.append('')
    for f in range(funcs):
        name = f'work_{index}_{f}'
        lines.append(f'int {name}(int n, struct point *p)')
        lines.append('{')
        lines.append('    int sum = 0;')
        lines.append('    for (int i = 0; i < n; ++i) {')
        lines.append(f'        sum += mix_{index}(i, p->x);')
        lines.append('        if (sum & 1)')
        lines.append(f'            table_{index}[i & 7].id = sum;')
        lines.append('        else')
        lines.append(f'            table_{index}[i & 7].flags |= (unsigned)i;')
        lines.append('    }')
        lines.append(f'    counter_{index} += sum;')
        lines.append('    p->y = sum - p->x;')
        lines.append('    return sum;')
        lines.append('}')
        lines.append('')
    lines.append(f'int unit_{index}(int n)')
    lines.append('{')
    lines.append('    struct point p = { n, 0 };')
    lines.append('    int total = 0;')
    for f in range(funcs):
        lines.append(f'    total += work_{index}_{f}(n, &p);')
    lines.append('    return total;')
    lines.append('}')
    return '\n'.join(lines) + '\n'


def plain(out, files, funcs):
    os.makedirs(out, exist_ok=True)
    write(out, 'common.h', 'struct point { int x; int y; };\n'
          + ''.join(f'int unit_{i}(int n);\n' for i in range(files)))
    for i in range(files):
        write(out, f'unit_{i:03d}.c', unit_source(i, funcs))
    calls = ''.join(f'    total += unit_{i}(n);\n' for i in range(files))
    write(out, 'main.c', '#include "common.h"\nvolatile int n = 3;\nint main(void)\n{\n    int total = 0;\n'
          + calls + '    return total;\n}\nvoid Reset_Handler(void) { main(); for (;;) {} }\n')


# --- The firmware shape ------------------------------------------------------

def firmware_header(units):
    lines = ['/* Types every unit of the firmware includes. */',
             '#ifndef FW_TYPES_H', '#define FW_TYPES_H', '',
             'typedef unsigned char u8;', 'typedef unsigned short u16;', 'typedef unsigned int u32;',
             'typedef signed short i16;', '',
             'typedef enum fw_state {',
             '    FW_STATE_IDLE, FW_STATE_START, FW_STATE_RUN, FW_STATE_WAIT,',
             '    FW_STATE_STOP, FW_STATE_FAULT, FW_STATE_COUNT',
             '} fw_state_t;', '']
    for s in range(STRUCTS):
        lines.append(f'struct fw_rec_{s};')
    lines.append('')
    for s in range(STRUCTS):
        nxt = (s + 1) % STRUCTS
        lines += [f'typedef struct fw_rec_{s} {{',
                  '    u32 id;',
                  '    u32 ready : 1;',
                  '    u32 mode : 3;',
                  f'    u32 level_{s} : {4 + s % 5};',
                  '    u32 count : 12;',
                  '    union {',
                  '        u32 word;',
                  '        u16 half[2];',
                  '        u8 bytes[4];',
                  f'    }} raw_{s};',
                  f'    i16 samples[{2 + s % 4}];',
                  '    fw_state_t state;',
                  f'    struct fw_rec_{nxt} *next;',
                  f'}} fw_rec_{s}_t;', '']
    lines += [f'int unit_{u}(int n);' for u in range(units)]
    lines += ['', '#endif', '']
    return '\n'.join(lines)


def firmware_unit(u, funcs):
    t = u % STRUCTS
    g = (u * 7 + 3) % STRUCTS
    rec = f'fw_rec_{t}_t'
    lines = ['#include "fw_types.h"', '',
             f'static {rec} table_{u}[8];',
             f'int fw_events_{u};',
             f'fw_rec_{g}_t fw_last_{u};', '']
    for f in range(funcs):
        lines += [f'static int step_{u}_{f}({rec} *r, int n)',
                  '{',
                  '    if (r->ready)',
                  f'        r->samples[n & 1] += (i16)(n * {f + 1});',
                  '    else',
                  f'        r->raw_{t}.bytes[n & 3] ^= (u8)n;',
                  '    r->mode = (u32)n & 7u;',
                  f'    fw_events_{u} += r->count;',
                  '    return (int)r->id + n;',
                  '}', '']
    lines.append(f'static int (*const handlers_{u}[])({rec} *, int) = {{')
    lines += [f'    step_{u}_{f},' for f in range(funcs)]
    lines += ['};', '',
              f'int unit_{u}(int n)',
              '{',
              '    int total = 0;',
              f'    for (unsigned i = 0; i < sizeof handlers_{u} / sizeof handlers_{u}[0]; ++i)',
              f'        total += handlers_{u}[i](&table_{u}[i & 7], n);',
              f'    fw_last_{u}.id = (u32)total;',
              f'    fw_last_{u}.next = 0;',
              '    return total;',
              '}', '']
    return '\n'.join(lines)


def inlined_unit(u, funcs):
    """A unit whose static functions are each called once, directly: all inlined at -O1."""
    text = firmware_unit(u, funcs)
    head, _, _ = text.partition(f'static int (*const handlers_{u}[])')
    lines = [head.rstrip('\n'), '',
             f'int unit_{u}(int n)',
             '{',
             '    int total = 0;']
    lines += [f'    total += step_{u}_{f}(&table_{u}[{f & 7}], n);' for f in range(funcs)]
    lines += [f'    fw_last_{u}.id = (u32)total;',
              f'    fw_last_{u}.next = 0;',
              '    return total;',
              '}', '']
    return '\n'.join(lines)


def firmware(out, units, funcs, cc, elf, shape='firmware'):
    os.makedirs(out, exist_ok=True)
    write(out, 'fw_types.h', firmware_header(units))
    make_unit = inlined_unit if shape == 'inlined' else firmware_unit
    for u in range(units):
        write(out, f'unit_{u:04d}.c', make_unit(u, funcs))
    if shape == 'inlined':
        # A main without locals: the sum goes to a global.
        calls = ''.join(f'    fw_total += unit_{u}(n);\n' for u in range(units))
        write(out, 'main.c', '#include "fw_types.h"\nvolatile int n = 3;\nvolatile int fw_total;\nint main(void)\n{\n'
              '    fw_total = 0;\n' + calls + '    return fw_total;\n}\nvoid Reset_Handler(void) { main(); for (;;) {} }\n')
    else:
        calls = ''.join(f'    total += unit_{u}(n);\n' for u in range(units))
        write(out, 'main.c', '#include "fw_types.h"\nvolatile int n = 3;\nint main(void)\n{\n    int total = 0;\n'
              + calls + '    return total;\n}\nvoid Reset_Handler(void) { main(); for (;;) {} }\n')
    flags = ['-mcpu=cortex-m4', '-mthumb', '-O1', '-g', '-ffreestanding', '-ffunction-sections', '-I', out]
    sources = ['main.c'] + [f'unit_{u:04d}.c' for u in range(units)]

    def compile_one(name):
        src = os.path.join(out, name)
        obj = src[:-2] + '.o'
        if os.path.exists(obj) and os.path.getmtime(obj) >= max(os.path.getmtime(src),
                                                                 os.path.getmtime(os.path.join(out, 'fw_types.h'))):
            return obj
        subprocess.run([cc, *flags, '-c', src, '-o', obj], check=True)
        return obj

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        objects = list(pool.map(compile_one, sources))
    subprocess.run([cc, '-mcpu=cortex-m4', '-mthumb', '-nostdlib', '-Wl,-e,Reset_Handler',
                    '-Wl,-Ttext=0x08000000', '-Wl,-Tdata=0x20000000', '-o', elf, *objects], check=True)


def main():
    args = sys.argv[1:]
    if args and args[0] == '--firmware':
        opts = dict(zip(args[4::2], args[5::2]))
        firmware(args[1], int(args[2]), int(args[3]), opts['--cc'], opts['--elf'], opts.get('--shape', 'firmware'))
        return
    plain(args[0], int(args[1]) if len(args) > 1 else 300, int(args[2]) if len(args) > 2 else 12)


if __name__ == '__main__':
    main()
