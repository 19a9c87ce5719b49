#!/usr/bin/env python3
"""Generates the main window's form object and its tables from data/mainwindow.tsv.

Usage: gen_mainwindow.py <mainwindow.tsv> <commands.tsv> <icons.tsv> <output dir>

Writes ui/mainwindow/MainWindowForm.h (the form class Ui_MainWindow with one
member per object, named by its object name, in creation order; the numbers of
the tool windows; the table declarations), ui/mainwindow/MainWindowFormData.cpp
(the tables) and ui/mainwindow/MainWindowFormHandlers.cpp (each action's handler
as a member of the main window, checked by the compiler). Every action must bind to a record of the command table and every
icon must be one the program draws; any fault stops the build with
"<file>:<line>: <reason>". Standard library only.
"""
import os
import re
import sys

from gen_commands import DataError, read_and_check as read_commands, read_data_lines, run

COUNTS = {'action': 183, 'menu': 12, 'toolbar': 4, 'dock': 24, 'window': 25}
FIELDS = {
    'action': ['object name', 'text', 'icon', 'flags', 'handler slot'],
    'menu': ['object name', 'title', 'icon'],
    'toolbar': ['object name', 'window title', 'tool tip'],
    'item': ['container', 'entry'],
    'dock': ['object name', 'title', 'initial area', 'contents widget'],
    'window': ['key', 'dock', 'object name', 'dock title', 'show action'],
}
FLAGS = {  # letter: C++ constant
    'k': 'FORM_ACTION_CHECKABLE', 'd': 'FORM_ACTION_DISABLED', 'h': 'FORM_ACTION_HIDDEN',
    'm': 'FORM_ACTION_NO_MENU_ICON', 'a': 'FORM_ACTION_APP_SHORTCUT', 'w': 'FORM_ACTION_WIDGET_SHORTCUT',
    'r': 'FORM_ACTION_NO_MENU_ROLE', 'u': 'FORM_ACTION_UNBRACKETED', 'n': 'FORM_ACTION_NOT_ON_WINDOW',
}
AREAS = {'left': 1, 'right': 2, 'bottom': 8}   # Qt::DockWidgetArea values
SHOW_OTHER = 'OnActionWindowShowOtherTriggered'
NAME = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')
HANDLER = re.compile(r'^On[A-Za-z0-9]+Triggered$')
BANNER = '// generated from data/mainwindow.tsv by tools/gen_mainwindow.py; do not edit\n'


def parse_row(line, lineno, _rows):
    fields = line.split('\t')
    kind = fields[0]
    if kind not in FIELDS:
        raise DataError('unknown kind "%s" (%s)' % (kind, ', '.join(FIELDS)))
    if len(fields) - 1 != len(FIELDS[kind]):
        raise DataError('%s: %d fields, expected %d (%s)'
                        % (kind, len(fields) - 1, len(FIELDS[kind]), ', '.join(FIELDS[kind])))
    return dict(kind=kind, line=lineno, f=fields[1:])


def read_rows(path):
    return read_data_lines(path, parse_row)


def read_icons(path):
    icons = set()
    with open(path, encoding='utf-8', newline='') as f:
        for line in f:
            fields = line.rstrip('\r\n').split('\t')
            if len(fields) >= 2 and fields[0] == 'Icons':
                icons.add(fields[1])
    return icons


def snake(key):
    return re.sub(r'([a-z0-9])([A-Z])', r'\1_\2', key).upper()


def check(path, rows, commands, icons):
    def fail(row, text):
        raise DataError('%s:%d: %s' % (path, row['line'], text))

    records = {r['object'].lower(): r for r in commands}
    by_kind = {k: [r for r in rows if r['kind'] == k] for k in FIELDS}
    names = {}
    for kind in ('action', 'menu', 'toolbar', 'dock'):
        for r in by_kind[kind]:
            name = r['f'][0]
            if not NAME.match(name):
                fail(r, '%s object name "%s" is no C++ name' % (kind, name))
            if name in names:
                fail(r, 'object name "%s" already used on line %d' % (name, names[name]['line']))
            names[name] = r
    for r in by_kind['dock']:
        contents = r['f'][3]
        if not NAME.match(contents) or contents in names:
            fail(r, 'contents widget "%s" is no new C++ name' % contents)
        names[contents] = r

    def check_icon(r, icon):
        if icon != '-' and icon not in icons:
            fail(r, 'icon "%s" is not drawn by the program (data/icons.tsv)' % icon)

    actions = {}
    for r in by_kind['action']:
        name, text, icon, flags, handler = r['f']
        record = records.get(name.lower())
        if not record:
            fail(r, 'action "%s" binds to no record of the command table' % name)
        if flags != '-' and (not flags or any(c not in FLAGS for c in flags) or len(set(flags)) != len(flags)):
            fail(r, 'flags "%s": letters of %s, each once, or -' % (flags, ''.join(FLAGS)))
        if 'a' in flags and 'w' in flags:
            fail(r, 'flags "%s": one shortcut context only' % flags)
        if not HANDLER.match(handler):
            fail(r, 'handler "%s" is not "On...Triggered"' % handler)
        check_icon(r, icon)
        r['record'] = record
        r['text'] = record['tip'] if text == '-' else text
        actions[name] = r
    for r in by_kind['menu']:
        check_icon(r, r['f'][2])

    menus = {r['f'][0]: i for i, r in enumerate(by_kind['menu'])}
    toolbars = {r['f'][0]: i for i, r in enumerate(by_kind['toolbar'])}
    placed = {}
    for r in by_kind['item']:
        container, entry = r['f']
        if container != 'menubar' and container not in menus and container not in toolbars:
            fail(r, 'container "%s" is neither the menu bar, a menu nor a toolbar' % container)
        if entry == '-':
            continue
        if entry in menus:
            if container in toolbars:
                fail(r, 'menu "%s" on a toolbar' % entry)
            if entry in placed:
                fail(r, 'menu "%s" already placed on line %d' % (entry, placed[entry]))
            if container in menus and menus[container] >= menus[entry]:
                fail(r, 'menu "%s" is listed before its enclosing menu "%s"' % (entry, container))
            placed[entry] = r['line']
        elif entry not in actions:
            fail(r, 'entry "%s" is no action or menu' % entry)
        elif container == 'menubar':
            fail(r, 'action "%s" directly on the menu bar' % entry)
    for r in by_kind['menu']:
        if r['f'][0] not in placed:
            fail(r, 'menu "%s" is placed nowhere' % r['f'][0])
    view = [r['f'][1] for r in by_kind['item'] if r['f'][0] == 'toolBarView' and r['f'][1] != '-']
    if view != sorted(view):
        fail(by_kind['toolbar'][toolbars['toolBarView']], 'the View toolbar lists its actions in object-name order')

    for r in by_kind['dock']:
        if r['f'][2] not in AREAS:
            fail(r, 'area "%s": one of %s' % (r['f'][2], ', '.join(AREAS)))
    docks = {r['f'][0]: i for i, r in enumerate(by_kind['dock'])}
    used_docks, keys, show_actions = {}, set(), set()
    for r in by_kind['window']:
        key, dock, name, _title, show = r['f']
        if not re.match(r'^[A-Z][A-Za-z0-9]*$', key) or key in keys:
            fail(r, 'window key "%s" is no new CamelCase name' % key)
        keys.add(key)
        if dock != '-':
            if dock not in docks:
                fail(r, 'dock "%s" is no dock of the form' % dock)
            if dock in used_docks:
                fail(r, 'dock "%s" already holds the window of line %d' % (dock, used_docks[dock]))
            used_docks[dock] = r['line']
        if show != '-':
            if show not in actions or dock == '-':
                fail(r, 'show action "%s" is no action, or the window has no dock' % show)
            if actions[show]['f'][4] != SHOW_OTHER:
                fail(r, 'show action "%s" must be handled by %s' % (show, SHOW_OTHER))
            show_actions.add(show)
    for name, r in actions.items():
        if r['f'][4] == SHOW_OTHER and name not in show_actions:
            fail(r, 'action "%s" is handled by %s but shows no window' % (name, SHOW_OTHER))

    last = rows[-1] if rows else dict(line=0)
    for kind, expected in COUNTS.items():
        if len(by_kind[kind]) != expected:
            fail(last, '%d %s rows, expected %d' % (len(by_kind[kind]), kind, expected))
    return by_kind


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def c_opt(text):
    return 'nullptr' if text == '-' else c_string(text)


def generate(by_kind, outdir):
    actions = by_kind['action']
    menus = by_kind['menu']
    toolbars = by_kind['toolbar']
    docks = by_kind['dock']
    windows = by_kind['window']
    action_index = {r['f'][0]: i for i, r in enumerate(actions)}
    menu_index = {r['f'][0]: i for i, r in enumerate(menus)}
    toolbar_index = {r['f'][0]: i for i, r in enumerate(toolbars)}
    dock_index = {r['f'][0]: i for i, r in enumerate(docks)}

    h = [BANNER, '#pragma once\n\n',
         'class CDockWindow;\nclass CToolBar;\nclass QAction;\nclass QGridLayout;\nclass QMainWindow;\n',
         'class QMenu;\nclass QMenuBar;\nclass QStatusBar;\nclass QWidget;\n\n',
         '// The tool windows, in the order the main window creates them.\n',
         'enum TOOL_WINDOW : int {\n']
    h += ['    TOOL_WINDOW_%s = %d,\n' % (snake(r['f'][0]), i) for i, r in enumerate(windows)]
    h += ['    TOOL_WINDOW_COUNT = %d,\n};\n\n' % len(windows)]
    h += ['// The main window\'s form: one pointer per object the form creates, named by\n',
          '// its object name, in creation order. setupUi builds the whole form on the\n',
          '// main window from the tables below; retranslateUi sets its texts in the\n',
          '// translation context "MainWindow". The form owns nothing: each object\n',
          '// belongs to its Qt parent. Thread: GUI. Owner: the main window (embedded).\n',
          'class Ui_MainWindow {\npublic:\n',
          '    void setupUi(QMainWindow *MainWindow);\n',
          '    void retranslateUi(QMainWindow *MainWindow);\n\n']
    h += ['    QAction *%s = nullptr;\n' % r['f'][0] for r in actions]
    h += ['    QWidget *centralwidget = nullptr;\n', '    QGridLayout *gridLayout = nullptr;\n',
          '    QMenuBar *menubar = nullptr;\n']
    h += ['    QMenu *%s = nullptr;\n' % r['f'][0] for r in menus]
    h += ['    QStatusBar *statusbar = nullptr;\n']
    h += ['    CToolBar *%s = nullptr;\n' % r['f'][0] for r in toolbars]
    for r in docks:
        h += ['    CDockWindow *%s = nullptr;\n' % r['f'][0], '    QWidget *%s = nullptr;\n' % r['f'][3]]
    h += ['};\n\n']
    h += ['// Action flags of the form.\n', 'enum FORM_ACTION_FLAGS : unsigned {\n']
    h += ['    %s = 0x%02X,\n' % (c, 1 << i) for i, c in enumerate(FLAGS.values())]
    h += ['};\n\n',
          'struct FORM_ACTION {\n',
          '    QAction *Ui_MainWindow::*Member;\n',
          '    const char *ObjectName;\n',
          '    const char *Text;      // menu text; the command record\'s tool tip where the form gives none\n',
          '    const char *Icon;      // file name under ":/Resources/Icons/"; null: none\n',
          '    unsigned Flags;        // FORM_ACTION_FLAGS\n',
          '    const char *Handler;   // the main window\'s slot for triggered(), without "()"\n',
          '    int CommandId;         // the command record it binds to\n',
          '};\n\n',
          'struct FORM_MENU {\n',
          '    QMenu *Ui_MainWindow::*Member;\n',
          '    const char *ObjectName;\n    const char *Title;\n    const char *Icon;\n',
          '    int Parent;            // index of the enclosing menu; -1: the menu bar\n',
          '};\n\n',
          'struct FORM_TOOLBAR {\n',
          '    CToolBar *Ui_MainWindow::*Member;\n',
          '    const char *ObjectName;\n    const char *Title;\n    const char *ToolTip;   // null: none\n',
          '};\n\n',
          '// One entry of a menu or toolbar, in order.\n',
          'enum FORM_ENTRY_KIND : int { FORM_ENTRY_ACTION, FORM_ENTRY_MENU, FORM_ENTRY_SEPARATOR };\n',
          'struct FORM_ENTRY {\n',
          '    int Container;         // menu or toolbar index; -1: the menu bar\n',
          '    int Kind;              // FORM_ENTRY_KIND\n',
          '    int Index;             // action or menu index; -1 for a separator\n',
          '};\n\n',
          'struct FORM_DOCK {\n',
          '    CDockWindow *Ui_MainWindow::*Member;\n',
          '    const char *ObjectName;\n    const char *Title;\n',
          '    int Area;              // Qt::DockWidgetArea\n',
          '    QWidget *Ui_MainWindow::*Contents;\n',
          '    const char *ContentsName;\n',
          '};\n\n',
          'struct TOOL_WINDOW_INFO {\n',
          '    int Id;                // TOOL_WINDOW\n',
          '    int Dock;              // index into kFormDocks; -1: the central widget\n',
          '    const char *Name;      // object name of the dock after creation (the central window\'s own)\n',
          '    const char *Title;     // dock title; null for the central window\n',
          '    int ShowAction;        // index into kFormActions; -1: none\n',
          '};\n\n']
    counts = [('FORM_ACTION_COUNT', len(actions)), ('FORM_MENU_COUNT', len(menus)),
              ('FORM_TOOLBAR_COUNT', len(toolbars)), ('FORM_DOCK_COUNT', len(docks))]
    menu_entries = [r for r in by_kind['item'] if r['f'][0] not in toolbar_index]
    toolbar_entries = [r for r in by_kind['item'] if r['f'][0] in toolbar_index]
    counts += [('FORM_MENU_ENTRY_COUNT', len(menu_entries)), ('FORM_TOOLBAR_ENTRY_COUNT', len(toolbar_entries))]
    h += ['constexpr int %s = %d;\n' % c for c in counts]
    h += ['\nextern const FORM_ACTION kFormActions[FORM_ACTION_COUNT];\n',
          'extern const FORM_MENU kFormMenus[FORM_MENU_COUNT];\n',
          'extern const FORM_TOOLBAR kFormToolBars[FORM_TOOLBAR_COUNT];\n',
          'extern const FORM_ENTRY kFormMenuEntries[FORM_MENU_ENTRY_COUNT];\n',
          'extern const FORM_ENTRY kFormToolBarEntries[FORM_TOOLBAR_ENTRY_COUNT];\n',
          'extern const FORM_DOCK kFormDocks[FORM_DOCK_COUNT];\n',
          'extern const TOOL_WINDOW_INFO kToolWindows[TOOL_WINDOW_COUNT];\n']

    parents = {}
    for r in menu_entries:
        if r['f'][1] in menu_index:
            parents[r['f'][1]] = -1 if r['f'][0] == 'menubar' else menu_index[r['f'][0]]

    def entry(r, container):
        e = r['f'][1]
        if e == '-':
            return '    {%d, FORM_ENTRY_SEPARATOR, -1},\n' % container
        if e in menu_index:
            return '    {%d, FORM_ENTRY_MENU, %d},\n' % (container, menu_index[e])
        return '    {%d, FORM_ENTRY_ACTION, %d},\n' % (container, action_index[e])

    cpp = [BANNER, '#include "ui/mainwindow/MainWindowForm.h"\n\n',
           'const FORM_ACTION kFormActions[FORM_ACTION_COUNT] = {\n']
    for r in actions:
        name, _text, icon, flags, handler = r['f']
        flag_text = ' | '.join(FLAGS[c] for c in flags if c != '-') or '0'
        cpp.append('    {&Ui_MainWindow::%s, %s, %s, %s, %s, %s, %d},\n'
                   % (name, c_string(name), c_string(r['text']), c_opt(icon), flag_text, c_string(handler),
                      r['record']['id']))
    cpp.append('};\n\nconst FORM_MENU kFormMenus[FORM_MENU_COUNT] = {\n')
    for r in menus:
        name, title, icon = r['f']
        cpp.append('    {&Ui_MainWindow::%s, %s, %s, %s, %d},\n'
                   % (name, c_string(name), c_string(title), c_opt(icon), parents[name]))
    cpp.append('};\n\nconst FORM_TOOLBAR kFormToolBars[FORM_TOOLBAR_COUNT] = {\n')
    for r in toolbars:
        name, title, tip = r['f']
        cpp.append('    {&Ui_MainWindow::%s, %s, %s, %s},\n' % (name, c_string(name), c_string(title), c_opt(tip)))
    cpp.append('};\n\nconst FORM_ENTRY kFormMenuEntries[FORM_MENU_ENTRY_COUNT] = {\n')
    cpp += [entry(r, -1 if r['f'][0] == 'menubar' else menu_index[r['f'][0]]) for r in menu_entries]
    cpp.append('};\n\nconst FORM_ENTRY kFormToolBarEntries[FORM_TOOLBAR_ENTRY_COUNT] = {\n')
    cpp += [entry(r, toolbar_index[r['f'][0]]) for r in toolbar_entries]
    cpp.append('};\n\nconst FORM_DOCK kFormDocks[FORM_DOCK_COUNT] = {\n')
    for r in docks:
        name, title, area, contents = r['f']
        cpp.append('    {&Ui_MainWindow::%s, %s, %s, %d, &Ui_MainWindow::%s, %s},\n'
                   % (name, c_string(name), c_string(title), AREAS[area], contents, c_string(contents)))
    cpp.append('};\n\nconst TOOL_WINDOW_INFO kToolWindows[TOOL_WINDOW_COUNT] = {\n')
    for r in windows:
        key, dock, name, title, show = r['f']
        cpp.append('    {TOOL_WINDOW_%s, %d, %s, %s, %d},\n'
                   % (snake(key), dock_index.get(dock, -1), c_string(name), c_opt(title),
                      action_index.get(show, -1)))
    cpp.append('};\n')

    # The handlers as member pointers: a handler the main window does not
    # have stops the build where it is compiled, not at run time.
    handlers = [BANNER, '#include "ui/mainwindow/MainWindow.h"\n\n',
                'const CMainWindow::FormHandler CMainWindow::kFormHandlers[FORM_ACTION_COUNT] = {\n']
    handlers += ['    &CMainWindow::%s,\n' % r['f'][4] for r in actions]
    handlers.append('};\n')

    out = os.path.join(outdir, 'ui', 'mainwindow')
    os.makedirs(out, exist_ok=True)
    for name, text in (('MainWindowForm.h', h), ('MainWindowFormData.cpp', cpp),
                       ('MainWindowFormHandlers.cpp', handlers)):
        with open(os.path.join(out, name), 'w', encoding='ascii', newline='\n') as f:
            f.write(''.join(text))


def read_and_check(path, commands_path, icons_path):
    commands = read_commands(commands_path)
    icons = read_icons(icons_path)
    return check(path, read_rows(path), commands, icons)


def main(argv):
    return run(argv, 'gen_mainwindow.py', read_and_check, generate, ('<mainwindow.tsv>', '<commands.tsv>', '<icons.tsv>'))


if __name__ == '__main__':
    sys.exit(main(sys.argv))
