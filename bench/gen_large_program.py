#!/usr/bin/env python3
"""Generates a large C program for the program-database benchmark.

Usage: gen_large_program.py OUT_DIR [FILES] [FUNCS_PER_FILE]
Writes unit_NNN.c files, a shared header and main.c. Every unit has structures,
globals, static inline helpers (inlined, so the debug information has inline
expansions) and functions with loops and branches, so the line tables have
many rows per function.
"""
import os
import sys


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


def main():
    out = sys.argv[1]
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    funcs = int(sys.argv[3]) if len(sys.argv) > 3 else 12
    os.makedirs(out, exist_ok=True)

    def write(name, text):
        path = os.path.join(out, name)
        try:
            with open(path) as f:
                if f.read() == text:
                    return   # unchanged: keep the time stamp, no rebuild
        except OSError:
            pass
        with open(path, 'w') as f:
            f.write(text)

    write('common.h', 'struct point { int x; int y; };\n'
          + ''.join(f'int unit_{i}(int n);\n' for i in range(files)))
    for i in range(files):
        write(f'unit_{i:03d}.c', unit_source(i, funcs))
    calls = ''.join(f'    total += unit_{i}(n);\n' for i in range(files))
    write('main.c', '#include "common.h"\nvolatile int n = 3;\nint main(void)\n{\n    int total = 0;\n'
          + calls + '    return total;\n}\nvoid Reset_Handler(void) { main(); for (;;) {} }\n')


if __name__ == '__main__':
    main()
