// The breakpoint bookkeeping over the whole engine on the simulated target, with a recording host.
#pragma once

#include "tests/app/EngineTarget.h"

#include "ui/data/breakpoints/BreakpointBook.h"

#include <QList>
#include <QStringList>

#include <map>
#include <memory>

// Records what the bookkeeping asked of its host, in order; answers the
// device's condition questions through the bookkeeping, as the window does.
// Thread: GUI. Owner: the test.
class CRecordingBookHost : public IBreakpointBookHost, public CDeviceEventListener {
public:
    explicit CRecordingBookHost(CBreakpointBook &book) : m_book(book) {}
    int ExecScriptFunction(const QString &name) override;
    void ShowMessageBox(const QString &title, const QString &text) override;
    void OnDeviceEvalBPCondition(U32 addr) override;

    QStringList calls;       // "script OnHit", "box Breakpoint Triggered: text"
    int evaluations = 0;

private:
    CBreakpointBook &m_book;
};

// A target halted at the firmware's entry with a bookkeeping over its device.
class CBookTarget {
public:
    // Empty when ready, else why not.
    std::string Start(const TestSupport::SampleFirmware &fw);

    CEngineTarget &T() { return m_t; }
    CDevice &Dev() { return m_t.Dev(); }
    CBreakpointBook &Book() { return *m_book; }
    CRecordingBookHost &Host() { return *m_host; }

    // Waits until every breakpoint job has run and its notice is delivered, then rebuilds the rows.
    void Settle();
    // The source file of the firmware whose path ends in /name; its file index (0xFFFFFFFF when none).
    static U32 FileIndex(const char *name);
    // The first line of the file with at least minAddrs breakpoint addresses; 0 when none.
    int LineWithAddrs(U32 file, int minAddrs, int fromLine = 1);
    // Runs until the next halt; the PC, 0 on time-out.
    U64 ContinueToHalt(int timeoutMs = 20000);
    // A 32-bit word of target memory read through the device.
    U32 ReadU32(U32 addr);
    // The address of a global of the firmware.
    static U32 GlobalAddr(const char *name);
    int DeviceCount();
    // Delivers every queued device event now.
    static void DrainEvents();

private:
    CEngineTarget m_t;
    std::unique_ptr<CBreakpointBook> m_book;
    std::unique_ptr<CRecordingBookHost> m_host;
};

// The line table of one source file as objdump decodes it, every row, sequence by sequence.
struct ObjdumpLineRow {
    int line;
    U32 addr;
    bool stmt;   // is_stmt
};
QList<QList<ObjdumpLineRow>> ObjdumpLineSequences(const QString &elf, const QString &file);

// Per address of a line: whether one of the line's rows there is a
// statement, and whether a statement of the line starts there (back over the
// line's rows that are no statement, the line table comes from another line).
struct ObjdumpLineStart {
    bool stmt = false;
    bool start = false;
};
std::map<U32, ObjdumpLineStart> ObjdumpLineAddrs(const QList<QList<ObjdumpLineRow>> &sequences, int line);

// gdb's addresses of "break file:line" for lines 1 to lines, by line; a line
// gdb moves to another line (no code of its own, a prologue) has none.
std::map<int, QList<U32>> GdbLineBreaks(const QString &elf, const QString &file, int lines);

// How our breakpoint addresses of a line differ from gdb's, one text each.
// Kept: gdb takes the first statement of the line in each function or
// inlined copy; ours also stops where a statement of the line starts again
// further on in the same function, after code of other lines.
QStringList LineBreakDifferences(const QList<QList<ObjdumpLineRow>> &rows, int line, const QList<U32> &gdb,
                                 const QList<U32> &ours);
