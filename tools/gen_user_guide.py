#!/usr/bin/env python3
"""Builds the user guide (Tavix_UserGuide.html) from data/user_guide.txt and the command reference.

Usage: gen_user_guide.py <user_guide.txt> <commands.tsv> <script_api.tsv> <script_constants.tsv>
                         <mainwindow.tsv> <output.html>

The guide's text is written in a small markup: "# ", "## " and "### " start
headings, "- " starts a list item, lines indented by four blanks are shown as
they are, `text` is code, a blank line ends a paragraph. Keys are never
written out by hand, nor the places of the form's menu entries:
"{key <object name>}" is the shortcut the command table gives the action,
"{menu <object name>}" the path of menu titles the main window's form puts
the action or menu at ("Debug > Reset > Reset & Halt"), so the guide names
what the program has; a name without a shortcut or a place stops the build.
The reference that
follows it is generated: every command of data/commands.tsv (its shortcut,
its command text and what it does), every script function with the forms of
its arguments from data/script_api.tsv, and the named constants. A fault in
the data stops the build with "<file>:<line>: <reason>", as the other
generators do. The page is plain HTML without scripts, for any browser.
"""
import html
import os
import re
import sys

from gen_commands import DataError, read_and_check as read_commands, read_data_lines
from gen_mainwindow import read_rows as read_form_rows

CODE = re.compile(r'`([^`]+)`')
REFERENCE = re.compile(r'\{(key|menu) ([A-Za-z_][A-Za-z0-9_]*)\}')

# What the argument forms of data/script_api.tsv mean to a script's author.
FORM_TEXT = {
    'T': 'text', 'D': 'decimal number', 'U': 'unsigned number', 'H8': 'address (8 hex digits)',
    'X8': 'address (0x and 8 hex digits)', 'X': 'hexadecimal number', 'X64': '64-bit hexadecimal number',
    'RM': 'reset mode (RM_*)', 'CM': 'connect mode (CM_*)', 'BPT': 'breakpoint type (BP_TYPE_*)',
    'AT': 'access type (AT_*)', 'AW': 'access width (AW_*)', 'PREF': 'preference (PREF_*)',
    'PREFVAL': 'preference value', 'COLOR': 'colour id', 'FONT': 'font id', 'N': 'number',
}


def inline(text):
    """Escapes the text and marks `code`."""
    parts = CODE.split(text)
    out = []
    for i, part in enumerate(parts):
        out.append('<code>%s</code>' % html.escape(part) if i % 2 else html.escape(part))
    return ''.join(out)


def anchor(title):
    return re.sub(r'[^a-z0-9]+', '-', title.lower()).strip('-')


def entry_text(text):
    """A menu title or entry as the user reads it: no mnemonic marks, no trailing dots."""
    return text.replace('&&', '\0').replace('&', '').replace('\0', '&').replace('...', '').strip()


class Names:
    """What {key ...} and {menu ...} stand for: shortcuts from the command
    table, menu paths from the form's menus."""

    def __init__(self, commands, form_rows):
        self.shortcuts = {r['object']: r['shortcut'].strip() for r in commands}
        tips = {r['object']: r['tip'] for r in commands}
        titles = {}
        for r in form_rows:
            if r['kind'] == 'action':
                name, text = r['f'][0], r['f'][1]
                titles[name] = entry_text(tips.get(name, '') if text == '-' else text)
            elif r['kind'] == 'menu':
                titles[r['f'][0]] = entry_text(r['f'][1])
        # The first menu an entry is listed in, for the path up to the menu bar.
        parents = {}
        for r in form_rows:
            if r['kind'] == 'item' and r['f'][1] != '-' and r['f'][1] not in parents:
                parents[r['f'][1]] = r['f'][0]
        self.paths = {}
        for name in titles:
            path, entry = [], name
            while entry in titles and entry in parents:
                path.insert(0, titles[entry])
                entry = parents[entry]
            if entry == 'menubar':
                self.paths[name] = ' > '.join(path)

    def expand(self, text):
        def one(match):
            kind, name = match.group(1), match.group(2)
            if kind == 'key':
                if name not in self.shortcuts:
                    raise DataError('{key %s}: no record of the command table has this object name' % name)
                if not self.shortcuts[name]:
                    raise DataError('{key %s}: the command table gives this action no shortcut' % name)
                return self.shortcuts[name]
            if name not in self.paths:
                raise DataError('{menu %s}: no menu of the main window holds this action or menu' % name)
            return self.paths[name]
        return REFERENCE.sub(one, text)


def render_text(path, names):
    """The guide's own text as HTML, and its headings of level 2 for the contents."""
    body, contents = [], []
    paragraph, items, pre = [], [], []

    def flush():
        if paragraph:
            body.append('<p>%s</p>' % inline(' '.join(paragraph)))
            paragraph.clear()
        if items:
            body.append('<ul>\n%s\n</ul>' % '\n'.join('<li>%s</li>' % inline(i) for i in items))
            items.clear()
        if pre:
            body.append('<pre>%s</pre>' % html.escape('\n'.join(pre)))
            pre.clear()

    with open(path, encoding='utf-8') as f:
        for lineno, raw in enumerate(f, 1):
            try:
                line = names.expand(raw.rstrip('\n'))
            except DataError as e:
                raise DataError('%s:%d: %s' % (path, lineno, e))
            if '{key ' in line or '{menu ' in line:
                raise DataError('%s:%d: a {key ...} or {menu ...} reference is not closed or names '
                                'nothing' % (path, lineno))
            if line.startswith('    ') and not paragraph and not items:
                pre.append(line[4:])
                continue
            if pre:
                flush()
            heading = re.match(r'^(#{1,3}) (.+)$', line)
            if heading:
                flush()
                level, title = len(heading.group(1)), heading.group(2).strip()
                if level == 2:
                    contents.append(title)
                body.append('<h%d id="%s">%s</h%d>' % (level, anchor(title), inline(title), level))
            elif line.startswith('- '):
                if paragraph:
                    flush()
                items.append(line[2:].strip())
            elif not line.strip():
                flush()
            elif items and not paragraph:
                raise DataError('%s:%d: a list item is one line; end the list with a blank line' % (path, lineno))
            else:
                paragraph.append(line.strip())
    flush()
    if not contents:
        raise DataError('%s:1: the guide has no sections ("## ")' % path)
    return body, contents


def read_script_api(path):
    """Argument forms per command name."""
    forms = {}

    def parse(line, lineno, rows):
        fields = line.split('\t')
        if len(fields) != 4:
            raise DataError('%d fields, expected 4' % len(fields))
        name, arguments = fields[0], fields[1]
        if arguments != '-':
            for form in arguments.split():
                if form not in FORM_TEXT:
                    raise DataError('unknown argument form "%s"' % form)
        forms[name] = [] if arguments == '-' else arguments.split()
        return name

    read_data_lines(path, parse)
    return forms


def read_constants(path):
    def parse(line, lineno, rows):
        fields = line.split('\t')
        if len(fields) != 3:
            raise DataError('%d fields, expected 3' % len(fields))
        return fields

    return read_data_lines(path, parse)


def command_name(record):
    return record['command'] if record['prototype'] else ''


def reference(commands, forms, constants):
    out = ['<h2 id="command-reference">Command reference</h2>',
           '<p>Every command of the menus, toolbars and windows. Commands with a command text run in the '
           'console and, as functions, in project scripts; the console echoes each command the menus run '
           'in this form.</p>',
           '<table>', '<tr><th>Command</th><th>Shortcut</th><th>What it does</th></tr>']
    for r in commands:
        name = command_name(r) or r['tip']
        shortcut = r['shortcut'].strip()
        out.append('<tr id="%s"><td><code>%s</code></td><td>%s</td><td>%s</td></tr>'
                   % (html.escape(r['object']), html.escape(name), html.escape(shortcut), html.escape(r['help'])))
    out.append('</table>')

    out += ['<h2 id="script-functions">Script functions</h2>',
            '<p>Each named command as a function of the project language: its prototype, its parameters and '
            'how each argument is written. The result is 0 or the value the command reads; a negative result '
            'is a failure, whose text the console shows.</p>',
            '<table>', '<tr><th>Function</th><th>Parameters</th><th>Arguments</th><th>What it does</th></tr>']
    for r in commands:
        name = command_name(r)
        if not name:
            continue
        if name not in forms:
            raise DataError('%d: no script function line for %s' % (r['line'], name))
        args = ', '.join(FORM_TEXT[f] for f in forms[name]) or 'none'
        out.append('<tr><td><code>%s</code></td><td>%s</td><td>%s</td><td>%s</td></tr>'
                   % (html.escape(r['prototype'].replace('__api__ ', '')), html.escape(r['params']),
                      html.escape(args), html.escape(r['help'])))
    out.append('</table>')

    out += ['<h2 id="named-constants">Named constants</h2>',
            '<p>Names a script or a console command may use in place of a number.</p>',
            '<table>', '<tr><th>Name</th><th>Value</th><th>Meaning</th></tr>']
    for value, name, text in constants:
        out.append('<tr><td><code>%s</code></td><td>%s</td><td>%s</td></tr>'
                   % (html.escape(name), html.escape(value), html.escape(text)))
    out.append('</table>')
    return out


STYLE = """body { font-family: "DejaVu Sans", sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em;
  line-height: 1.45; color: #202020; }
code, pre { font-family: "DejaVu Sans Mono", monospace; font-size: 90%; }
pre { background: #f3f3f3; padding: .6em; overflow-x: auto; }
table { border-collapse: collapse; width: 100%; font-size: 90%; }
th, td { border: 1px solid #ccc; padding: .2em .4em; text-align: left; vertical-align: top; }
th { background: #eee; }
h1, h2, h3 { color: #17365d; }"""


def main(argv):
    if len(argv) != 7:
        sys.stderr.write(__doc__)
        return 2
    guide, commands_path, api_path, constants_path, form_path, output = argv[1:]
    try:
        commands = read_commands(commands_path)
        body, contents = render_text(guide, Names(commands, read_form_rows(form_path)))
        forms = read_script_api(api_path)
        constants = read_constants(constants_path)
        ref = reference(commands, forms, constants)
    except DataError as e:
        sys.stderr.write('error: %s\n' % e)
        return 1
    toc = ['<ul class="contents">'] + ['<li><a href="#%s">%s</a></li>' % (anchor(t), inline(t)) for t in contents]
    toc += ['<li><a href="#command-reference">Command reference</a></li>',
            '<li><a href="#script-functions">Script functions</a></li>',
            '<li><a href="#named-constants">Named constants</a></li>', '</ul>']
    # The contents go after the title and the introduction's first paragraph.
    page = ['<!DOCTYPE html>', '<!-- generated from data/user_guide.txt, data/commands.tsv, data/script_api.tsv, '
            'data/script_constants.tsv and data/mainwindow.tsv by tools/gen_user_guide.py; do not edit -->',
            '<html lang="en"><head><meta charset="utf-8"><title>Tavix User Guide</title>',
            '<style>%s</style></head><body>' % STYLE]
    page += body[:2] + toc + body[2:] + ref + ['</body></html>', '']
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    tmp = output + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write('\n'.join(page))
    os.replace(tmp, output)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
