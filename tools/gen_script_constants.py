#!/usr/bin/env python3
"""Generates the named constants of the command language from data/script_constants.tsv.

Usage: gen_script_constants.py <script_constants.tsv> <output dir>

Writes script/ScriptConstData.cpp (the table, in lookup order) and
script/ScriptConstValues.h (the values of the family names, such as
ScriptConstValue::BP_STATE_ON, for code that needs one of them by name).
The data is checked first; any fault stops the build with "<file>:<line>: <reason>".
"""
import os
import re
import sys

from gen_commands import DataError, read_data_lines, run

TOTAL = 93
FREQ = re.compile(r'^FREQ_(\d+)_(HZ|KHZ|MHZ)$')
UNITS = {'HZ': (1, 'Hz'), 'KHZ': (1000, 'kHz'), 'MHZ': (1000000, 'MHz')}
# A family name: upper-case words joined by "_"; these get a C++ constant.
FAMILY_NAME = re.compile(r'^[A-Z]+(_[A-Z0-9]+)+$')


def read_rows(path):
    return read_data_lines(path, lambda line, lineno, rows: parse_line(line, lineno))


def parse_line(line, lineno):
    fields = line.split('\t')
    if len(fields) != 3:
        raise DataError('%d fields, expected 3 (value, name, display text)' % len(fields))
    value, name, text = fields
    if not re.fullmatch(r'-?\d+', value) or not -2**31 <= int(value) < 2**31:
        raise DataError('value "%s" is no signed 32-bit decimal number' % value)
    if not name or not text or name != name.strip() or text != text.strip():
        raise DataError('name and display text must be given without blanks around them')
    if '"' in name + text or '\\' in name + text:
        raise DataError('no double quote or backslash in a name or display text')
    m = FREQ.match(name)
    if m:
        n, unit = int(m.group(1)), m.group(2)
        factor, shown = UNITS[unit]
        if int(value) != n * factor or text != '%d %s' % (n, shown):
            raise DataError('frequency %s must have the value %d and the text "%d %s"'
                            % (name, n * factor, n, shown))
    return dict(line=lineno, value=int(value), name=name, text=text)


def check(path, rows):
    seen = {}
    for r in rows:
        key = r['name'].lower()
        if key in seen:
            raise DataError('%s:%d: name "%s" already used on line %d' % (path, r['line'], r['name'], seen[key]))
        seen[key] = r['line']
    if len(rows) != TOTAL:
        raise DataError('%s:%d: %d constants, expected %d' % (path, rows[-1]['line'] if rows else 0, len(rows), TOTAL))


def c_string(text):
    return '"' + text + '"'


def generate(rows, outdir):
    banner = '// generated from data/script_constants.tsv by tools/gen_script_constants.py; do not edit\n'
    cpp = [banner, '#include "script/ScriptConst.h"\n\n',
           'extern const SCRIPT_CONST g_ScriptConstData[SCRIPT_CONST_COUNT] = {\n']
    cpp += ['    {%d, %s, %s},\n' % (r['value'], c_string(r['name']), c_string(r['text'])) for r in rows]
    cpp.append('};\n')
    h = [banner, '#pragma once\n\n',
         '// The values of the named constants by name. In their own namespace: several\n',
         '// names are also enumerators of the engine with the same value.\n',
         'constexpr int SCRIPT_CONST_COUNT = %d;\n\n' % len(rows),
         'namespace ScriptConstValue {\n']
    h += ['constexpr int %s = %d;\n' % (r['name'], r['value']) for r in rows if FAMILY_NAME.match(r['name'])]
    h.append('} // namespace ScriptConstValue\n')
    os.makedirs(os.path.join(outdir, 'script'), exist_ok=True)
    for name, parts in (('ScriptConstData.cpp', cpp), ('ScriptConstValues.h', h)):
        with open(os.path.join(outdir, 'script', name), 'w', encoding='ascii', newline='\n') as f:
            f.write(''.join(parts))


def read_and_check(path):
    rows = read_rows(path)
    check(path, rows)
    return rows


def main(argv):
    return run(argv, 'gen_script_constants.py', read_and_check, generate)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
