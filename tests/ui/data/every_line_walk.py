# gdb's side of the every-line walk: a breakpoint on every line of a source
# file that has code (where gdb's "break file:line" puts it), then, in one
# run, at each line's first hit: that line's breakpoints removed, one command
# (next, step or finish) and the stop after it. Every state is printed for
# the test to read back:
#   @@L <line> <addr>...          the line's breakpoint addresses
#   @@B <c|s> <lines> <pc> <sp>   a first hit, reached by continue or at a command's end
#   @@S <command> <pc> <sp>       the stop after the command
#   @@F <func>|<line>|<pc>|<i>    a frame, innermost first ("i": inlined); "<signal handler called>"
#   @@V <a|l> <name> = <value>    an argument or local of the frame above, innermost block first
#   @@K                           no command: finish from main would not return
#   @@E <pc> / @@X <why>          the end line reached / the walk stopped elsewhere
import gdb


def _values(frame):
    try:
        block = frame.block()
    except RuntimeError:
        return
    while block is not None:
        for sym in block:
            if not (sym.is_argument or sym.is_variable):
                continue
            try:
                text = str(sym.value(frame))
            except Exception as e:   # noqa: BLE001 - gdb's reason is the value's text
                text = '<error: %s>' % e
            print('@@V %s %s = %s' % ('a' if sym.is_argument else 'l', sym.name, text.replace('\n', ' ')))
        if block.function is not None:
            return
        block = block.superblock


def _frames():
    frame = gdb.newest_frame()
    depth = 0
    while frame is not None and depth < 16:
        depth += 1
        if frame.type() == gdb.SIGTRAMP_FRAME:
            print('@@F <signal handler called>')
        elif frame.name() is None:
            return
        else:
            inlined = 'i' if frame.type() == gdb.INLINE_FRAME else ''
            print('@@F %s|%d|%#x|%s' % (frame.name(), frame.find_sal().line, int(frame.pc()), inlined))
            _values(frame)
            if frame.name() == 'main':
                return
        frame = frame.older()


def _state():
    frame = gdb.newest_frame()
    return '%#x %#x' % (int(frame.pc()), int(frame.read_register('sp')) & 0xFFFFFFFF)


def walk(command, source, last_line, end_line, limit=1000):
    lines = []
    for n in range(1, last_line + 1):
        try:
            bp = gdb.Breakpoint('%s:%d' % (source, n))
        except gdb.error:
            continue
        # A line without code takes the next line's: not this line's breakpoint.
        addrs = [int(loc.address) for loc in bp.locations if loc.source and loc.source[1] == n]
        if not addrs:
            bp.delete()
            continue
        lines.append((n, bp, addrs))
        print('@@L %d %s' % (n, ' '.join('%#x' % a for a in addrs)))
    stepped = False
    for _ in range(limit):
        if not stepped:
            gdb.execute('continue', to_string=True)
        pc = int(gdb.newest_frame().pc())
        hit = [(n, bp) for (n, bp, addrs) in lines if bp.is_valid() and pc in addrs]
        if not hit:
            if stepped:
                stepped = False
                continue
            print('@@X stopped at %#x, no line breakpoint' % pc)
            return
        numbers = [n for n, _ in hit]
        if end_line in numbers:
            print('@@E %#x' % pc)
            return
        for _, bp in hit:
            bp.delete()
        print('@@B %s %s %s' % ('s' if stepped else 'c', ','.join(str(n) for n in numbers), _state()))
        _frames()
        stepped = False
        if command == 'finish' and gdb.newest_frame().name() == 'main':
            print('@@K')
            continue
        gdb.execute(command, to_string=True)
        print('@@S %s %s' % (command, _state()))
        _frames()
        stepped = True
    print('@@X more than %d stops' % limit)
