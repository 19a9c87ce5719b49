#!/usr/bin/env python3
"""Generates the command table (ActionIds.h, CommandTableData.cpp) from data/commands.tsv.

Usage: gen_commands.py <commands.tsv> <output dir>

The data is checked first; any fault stops the build with "<file>:<line>: <reason>".
Standard library only: the build machine needs nothing but Python 3.
"""
import os
import re
import sys

TOTAL = 341
NAMED = 158
IS_COMMAND = 184
ECHO_AFTER_RUN = 12
# Named commands per family. A new command must be counted here too, so that a
# line lost in a merge cannot go unnoticed.
FAMILIES = {
    'File': 13, 'Edit': 7, 'Tools': 5, 'Debug': 18, 'Help': 3, 'Util': 2, 'Script': 1,
    'Window': 10, 'Toolbar': 2, 'Project': 26, 'View': 12, 'Watch': 1, 'Trace': 2,
    'Break': 25, 'Target': 16, 'Exec': 4, 'Elf': 5, 'Profile': 4, 'Coverage': 2,
}
FIELDS = ['id', 'flags', 'object name', 'shortcut', 'prototype', 'parameter names',
          'help text', 'tool tip']

MODIFIERS = ('Ctrl', 'Shift', 'Alt', 'Meta')
NAMED_KEYS = {
    'Del', 'Ins', 'Space', 'Return', 'Enter', 'Tab', 'Backtab', 'Esc', 'Backspace',
    'Left', 'Right', 'Up', 'Down', 'Home', 'End', 'PgUp', 'PgDown',
}
PARAM_TYPES = ('const char*', 'unsigned char*', 'unsigned int', 'unsigned char', 'int')
PROTOTYPE = re.compile(r'^__api__ int (\w+)\.(\w+) *\((.*)\);$')
OBJECT_NAME = re.compile(r'^action[A-Za-z0-9]+$')


class DataError(Exception):
    pass


def check_shortcut(text):
    """Portable key-sequence notation: modifiers joined by '+', then one key."""
    if text in ('', ' '):   # empty: none; the one blank is the data graph's own key
        return
    parts = text.split('+')
    # "Ctrl++" splits into [..., '', '']: the key is '+' itself.
    if len(parts) >= 2 and parts[-1] == '' and parts[-2] == '':
        parts = parts[:-2] + ['+']
    key, mods = parts[-1], parts[:-1]
    for m in mods:
        if m not in MODIFIERS:
            raise DataError('shortcut "%s": unknown modifier "%s"' % (text, m))
    if len(set(mods)) != len(mods):
        raise DataError('shortcut "%s": modifier given twice' % text)
    if re.fullmatch(r'F([1-9]|[12][0-9]|3[0-5])', key) or key in NAMED_KEYS:
        return
    if len(key) == 1 and key.isprintable() and key != ' ':
        return
    raise DataError('shortcut "%s": unknown key "%s"' % (text, key))


def check_prototype(text):
    """Returns (family, command name) of a well-formed prototype."""
    m = PROTOTYPE.match(text)
    if not m:
        raise DataError('prototype "%s" is not "__api__ int Family.Verb (...);"' % text)
    family, verb, params = m.group(1), m.group(2), m.group(3).strip()
    if family not in FAMILIES:
        raise DataError('prototype "%s": unknown family "%s"' % (text, family))
    if params not in ('', 'void'):
        for p in params.split(','):
            p = p.strip()
            if not any(re.fullmatch(re.escape(t) + r' \w+', p) for t in PARAM_TYPES):
                raise DataError('prototype "%s": bad parameter "%s"' % (text, p))
    return family, family + '.' + verb


def constant_name(record):
    """ACTION_FILE_OPEN from File.Open; ACTION_MEMORY_FILL from actionMemoryFill."""
    base = record['command'] or record['object'][len('action'):]
    words = re.sub(r'([a-z0-9])([A-Z])|([A-Z])([A-Z][a-z])', r'\1\3_\2\4', base.replace('.', '_'))
    return 'ACTION_' + words.upper()


def read_data_lines(path, parse):
    """The parsed data lines of a table file (empty lines and # comments skipped).

    parse(line, lineno, rows so far) returns a row or raises DataError, which
    comes back naming the file and line.
    """
    rows = []
    with open(path, encoding='ascii', newline='') as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip('\r\n')
            if not line or line.startswith('#'):
                continue
            try:
                rows.append(parse(line, lineno, rows))
            except DataError as e:
                raise DataError('%s:%d: %s' % (path, lineno, e))
    return rows


def read_records(path):
    return read_data_lines(path, lambda line, lineno, rows: parse_line(line, lineno, len(rows)))


def parse_line(line, lineno, position):
    fields = line.split('\t')
    if len(fields) != len(FIELDS):
        raise DataError('%d fields, expected %d (%s)' % (len(fields), len(FIELDS), ', '.join(FIELDS)))
    rid, flags, obj, shortcut, proto, params, help_text, tip = fields
    if rid != str(position):
        raise DataError('id "%s" out of order: this is record %d' % (rid, position))
    if flags not in ('-', 'C', 'CA'):
        raise DataError('flags "%s": expected -, C or CA' % flags)
    if not OBJECT_NAME.match(obj):
        raise DataError('object name "%s" is not "action" followed by letters and digits' % obj)
    check_shortcut(shortcut)
    family = command = ''
    if proto:
        family, command = check_prototype(proto)
    if not help_text.strip() or not tip.strip():
        raise DataError('help text and tool tip must not be empty')
    return dict(id=position, line=lineno, is_command='C' in flags, echo='A' in flags, object=obj,
                shortcut=shortcut, prototype=proto, params=params, help=help_text, tip=tip,
                family=family, command=command)


def check_table(path, records):
    def fail(line, text):
        raise DataError('%s:%d: %s' % (path, line, text))

    seen = {}
    for r in records:
        for key, what in ((r['object'].lower(), 'object name'),
                          (r['command'].lower(), 'command name'),
                          (constant_name(r), 'constant')):
            if not key:
                continue
            if (what, key) in seen:
                fail(r['line'], '%s "%s" already used on line %d' % (what, key, seen[(what, key)]))
            seen[(what, key)] = r['line']
    last = records[-1]['line'] if records else 0
    counts = [
        ('records', len(records), TOTAL),
        ('named commands', sum(1 for r in records if r['prototype']), NAMED),
        ('console commands (flag C)', sum(1 for r in records if r['is_command']), IS_COMMAND),
        ('echo-after-run records (flag A)', sum(1 for r in records if r['echo']), ECHO_AFTER_RUN),
    ]
    for family, expected in FAMILIES.items():
        counts.append(('%s commands' % family, sum(1 for r in records if r['family'] == family), expected))
    for what, got, expected in counts:
        if got != expected:
            fail(last, '%d %s, expected %d' % (got, what, expected))


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def write(path, text):
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write(text)


def generate(records, outdir):
    banner = '// generated from data/commands.tsv by tools/gen_commands.py; do not edit\n'
    h = [banner, '#pragma once\n\n',
         '// Numbers of the command table: the position of each action.\n',
         'enum ACTION_IDS : int {\n']
    h += ['    %s = %d,\n' % (constant_name(r), r['id']) for r in records]
    h += ['    ACTION_FALLBACK = %d, // the record of every number that names no action\n' % len(records),
          '};\n\n', 'constexpr int GUI_ACTION_COUNT = %d;\n' % len(records)]
    cpp = [banner, '#include "script/CommandTableData_p.h"\n\n',
           'const GUI_ACTION_SOURCE g_CommandTableData[GUI_ACTION_COUNT] = {\n']
    for r in records:
        texts = ', '.join(c_string(r[k]) for k in ('shortcut', 'prototype', 'params', 'help', 'tip', 'object'))
        cpp.append('    {%d, %d, %d, %s},\n' % (r['id'], int(r['is_command']), int(r['echo']), texts))
    cpp.append('};\n')
    os.makedirs(os.path.join(outdir, 'script'), exist_ok=True)
    write(os.path.join(outdir, 'script', 'ActionIds.h'), ''.join(h))
    write(os.path.join(outdir, 'script', 'CommandTableData.cpp'), ''.join(cpp))


def run(argv, name, read_and_check, generate, inputs=('<data file>',)):
    """The command line of a table generator: its input files, then <output dir>.

    read_and_check(*input paths) returns the checked data or raises DataError
    naming file and line; generate(data, outdir) writes the code. Exit code 0,
    1 for faulty data, 2 for a wrong command line.
    """
    if len(argv) != len(inputs) + 2:
        sys.stderr.write('usage: %s %s <output dir>\n' % (name, ' '.join(inputs)))
        return 2
    try:
        data = read_and_check(*argv[1:-1])
    except DataError as e:
        sys.stderr.write('error: %s\n' % e)
        return 1
    except (OSError, UnicodeDecodeError) as e:
        # With one input the file is known; an OSError names its own file.
        where = argv[1] + ': ' if len(inputs) == 1 else ''
        sys.stderr.write('error: %s%s\n' % (where, e))
        return 1
    generate(data, argv[-1])
    return 0


def read_and_check(path):
    records = read_records(path)
    check_table(path, records)
    return records


def main(argv):
    return run(argv, 'gen_commands.py', read_and_check, generate)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
