#!/usr/bin/env python3
"""Generates the table of the script functions (ScriptApiTable.h, ScriptApiData.cpp) from data/script_api.tsv.

Usage: gen_script_api.py <script_api.tsv> <commands.tsv> <DeviceTypes.h> <output dir>

Each named command of the command table is a function of the project script
language; data/script_api.tsv says how its arguments become the handler's
texts, what it waits for and which procedure it follows. The data is checked
against the command table (every named command once, one form per declared
parameter, a form that fits the parameter's type) and against the device's
job types; any fault stops the build with "<file>:<line>: <reason>".
"""
import os
import re
import sys

from gen_commands import DataError, constant_name, read_data_lines, run, read_and_check as read_commands

# Forms by the declared parameter types they may stand for.
TEXT, INT, UNSIGNED, BYTE = 'text', 'int', 'unsigned int', 'unsigned char'
FORMS = {
    'T': ('ARG_TEXT', {TEXT}),
    'D': ('ARG_DEC', {INT}),
    'U': ('ARG_UDEC', {INT}),
    'H8': ('ARG_H8', {UNSIGNED}),
    'X8': ('ARG_X8', {UNSIGNED}),
    'X': ('ARG_X', {UNSIGNED, BYTE}),
    'X64': ('ARG_X64', {UNSIGNED}),
    'RM': ('ARG_RESET_MODE', {INT}),
    'CM': ('ARG_CONNECT_MODE', {INT}),
    'BPT': ('ARG_BP_TYPE', {INT}),
    'AT': ('ARG_ACCESS_TYPE', {BYTE}),
    'AW': ('ARG_ACCESS_WIDTH', {BYTE}),
    'PREF': ('ARG_PREF', {INT}),
    'PREFVAL': ('ARG_PREF_VALUE', {INT}),
    'COLOR': ('ARG_COLOR', {INT}),
    'FONT': ('ARG_FONT', {INT}),
    'N': ('ARG_NATIVE', {TEXT, INT, UNSIGNED, BYTE}),
}
PSEUDO_WAITS = {'halted': 'WAIT_HALTED', 'stopped': 'WAIT_STOPPED', 'bpstate': 'WAIT_BP_STATE'}
WAIT_FLAGS = {'events': 'WAIT_FLAG_EVENTS', 'gui10': 'WAIT_FLAG_GUI10', 'always': 'WAIT_FLAG_ALWAYS'}
MAX_WAITS = 4
# Procedure name: (enum name, access size or 0).
PROCEDURES = {
    'perform': ('PROC_PERFORM', 0), 'ready': ('PROC_READY', 0), 'reset': ('PROC_RESET', 0),
    'pref': ('PROC_PREF', 0), 'sysvar': ('PROC_SYSVAR', 0), 'setargs': ('PROC_SET_ARGS', 0),
    'thread': ('PROC_THREAD', 0), 'getreg': ('PROC_GET_REG', 0),
    'read1': ('PROC_READ', 1), 'read2': ('PROC_READ', 2), 'read4': ('PROC_READ', 4),
    'write1': ('PROC_WRITE', 1), 'write2': ('PROC_WRITE', 2), 'write4': ('PROC_WRITE', 4),
    'write8': ('PROC_WRITE', 8),
}
# Procedures that read or write the target themselves: their parameters are all N.
DIRECT = {'getreg', 'read1', 'read2', 'read4', 'write1', 'write2', 'write4', 'write8'}
PROTOTYPE_PARAMS = re.compile(r'\((.*)\)')


def param_types(prototype):
    """The declared types of a prototype's parameters: text, int, unsigned int, unsigned char."""
    inner = PROTOTYPE_PARAMS.search(prototype).group(1).strip()
    if inner in ('', 'void'):
        return []
    types = []
    for p in inner.split(','):
        p = p.strip()
        if 'char' in p and '*' in p:
            types.append(TEXT)
        elif p.startswith('unsigned char'):
            types.append(BYTE)
        elif p.startswith('unsigned'):
            types.append(UNSIGNED)
        else:
            types.append(INT)
    return types


def job_types(header):
    """The JT_* names of the device's job type enumeration."""
    with open(header, encoding='utf-8') as f:
        return set(re.findall(r'^\s*(JT_[A-Z_]+)\s*=', f.read(), re.M))


def parse_line(line, commands, jobs):
    fields = line.split('\t')
    if len(fields) != 4:
        raise DataError('%d fields, expected 4 (command, arguments, waits, procedure)' % len(fields))
    name, forms, waits, procedure = fields
    record = commands.get(name)
    if record is None:
        raise DataError('"%s" is no named command of the command table' % name)
    if procedure not in PROCEDURES:
        raise DataError('unknown procedure "%s"' % procedure)
    types = param_types(record['prototype'])
    form_list = [] if forms == '-' else forms.split(' ')
    if len(form_list) != len(types):
        raise DataError('%d argument forms for the %d parameters of %s' % (len(form_list), len(types), name))
    for i, (form, declared) in enumerate(zip(form_list, types)):
        if form not in FORMS:
            raise DataError('unknown argument form "%s"' % form)
        if declared not in FORMS[form][1]:
            raise DataError('form %s does not fit parameter %d of %s (%s)' % (form, i + 1, name, declared))
        if (form == 'N') != (procedure in DIRECT):
            raise DataError('form N is for the parameters of the direct target reads and writes only')
    wait_list, flags = [], []
    for word in ([] if waits == '-' else waits.split(' ')):
        if word in WAIT_FLAGS:
            flags.append(WAIT_FLAGS[word])
        elif word in PSEUDO_WAITS:
            wait_list.append('{%s, JT_NONE}' % PSEUDO_WAITS[word])
        elif word in jobs:
            wait_list.append('{WAIT_JOB, %s}' % word)
        else:
            raise DataError('unknown wait "%s"' % word)
    if len(wait_list) > MAX_WAITS:
        raise DataError('at most %d waits' % MAX_WAITS)
    return dict(name=name, id=record['id'], constant=record['constant'], forms=[FORMS[f][0] for f in form_list],
                waits=wait_list, flags=flags, procedure=PROCEDURES[procedure])


def read_and_check(path, commands_path, header):
    commands = {}
    records = read_commands(commands_path)
    for r in records:
        if r['prototype']:
            r['constant'] = constant_name(r)
            commands[r['command']] = r
    jobs = job_types(header)
    seen = {}

    def parse(line, lineno, _):
        row = parse_line(line, commands, jobs)
        if row['name'] in seen:
            raise DataError('%s already given on line %d' % (row['name'], seen[row['name']]))
        seen[row['name']] = lineno
        return row

    rows = read_data_lines(path, parse)
    missing = sorted(set(commands) - set(seen))
    if missing:
        # Named at the last data line, as the other generators name a count.
        raise DataError('%s:%d: no line for %s' % (path, max(seen.values(), default=0), ', '.join(missing)))
    return sorted(rows, key=lambda r: r['id']), len(records)


def write(path, text):
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write(text)


def generate(rows, total, outdir):
    banner = '// generated from data/script_api.tsv by tools/gen_script_api.py; do not edit\n'
    h = [banner, '#pragma once\n\n', '#include "device/DeviceTypes.h"\n', '#include "foundation/Types.h"\n',
         '#include "script/ActionIds.h"\n\n',
         '// How an argument becomes the text the handler reads.\n',
         'enum SCRIPT_ARG_FORM : U8 {\n']
    h += ['    %s,\n' % v[0] for v in FORMS.values()]
    h += ['};\n\n', '// What the function waits for after a successful perform.\n',
          'enum SCRIPT_WAIT_KIND : U8 {\n    WAIT_JOB,\n']
    h += ['    %s,\n' % v for v in PSEUDO_WAITS.values()]
    h += ['};\n\n', 'enum SCRIPT_WAIT_FLAGS : U8 {\n']
    h += ['    %s = %d,\n' % (v, 1 << i) for i, v in enumerate(WAIT_FLAGS.values())]
    h += ['};\n\n', 'enum SCRIPT_PROCEDURE : U8 {\n']
    h += ['    %s,\n' % v for v in dict.fromkeys(p[0] for p in PROCEDURES.values())]
    h += ['};\n\n',
          'struct SCRIPT_WAIT {\n    U8 Kind;      // SCRIPT_WAIT_KIND\n    U8 JobType;   // with WAIT_JOB\n};\n\n',
          '// One script function: the row of its named command.\n',
          'struct SCRIPT_API_INFO {\n',
          '    int ActionID;\n    U8 Procedure;       // SCRIPT_PROCEDURE\n',
          '    U8 AccessSize;      // PROC_READ and PROC_WRITE: 1, 2, 4 or 8\n',
          '    U8 ArgCount;\n    U8 Forms[8];        // SCRIPT_ARG_FORM per parameter\n',
          '    U8 WaitCount;\n    U8 WaitFlags;       // SCRIPT_WAIT_FLAGS\n',
          '    SCRIPT_WAIT Waits[%d];\n};\n\n' % MAX_WAITS,
          'constexpr int SCRIPT_API_COUNT = %d;\n' % len(rows),
          '// The rows in ActionID order.\n',
          'extern const SCRIPT_API_INFO g_ScriptApiData[SCRIPT_API_COUNT];\n',
          '// The row of each action number; -1 for an action without prototype.\n',
          'extern const short g_ScriptApiRow[GUI_ACTION_COUNT];\n']
    cpp = [banner, '#include "script/ScriptApiTable.h"\n\n',
           'const SCRIPT_API_INFO g_ScriptApiData[SCRIPT_API_COUNT] = {\n']
    index = {}
    for i, r in enumerate(rows):
        index[r['id']] = i
        forms = ', '.join(r['forms'])
        waits = ', '.join(r['waits'])
        flags = ' | '.join(r['flags']) or '0'
        cpp.append('    {%s, %s, %d, %d, {%s}, %d, %s, {%s}},  // %s\n'
                   % (r['constant'], r['procedure'][0], r['procedure'][1], len(r['forms']), forms,
                      len(r['waits']), flags, waits, r['name']))
    cpp.append('};\n\nconst short g_ScriptApiRow[GUI_ACTION_COUNT] = {\n')
    cells = [str(index.get(i, -1)) for i in range(total)]
    for start in range(0, len(cells), 20):
        cpp.append('    ' + ', '.join(cells[start:start + 20]) + ',\n')
    cpp.append('};\n')
    os.makedirs(os.path.join(outdir, 'script'), exist_ok=True)
    write(os.path.join(outdir, 'script', 'ScriptApiTable.h'), ''.join(h))
    write(os.path.join(outdir, 'script', 'ScriptApiData.cpp'), ''.join(cpp))


def main(argv):
    return run(argv, 'gen_script_api.py', read_and_check, lambda data, outdir: generate(*data, outdir),
               ('<script_api.tsv>', '<commands.tsv>', '<DeviceTypes.h>'))


if __name__ == '__main__':
    sys.exit(main(sys.argv))
