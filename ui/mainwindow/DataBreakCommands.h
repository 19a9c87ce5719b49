// The handlers of the data breakpoint commands (Break.*OnData, Break.*OnSymbol, ClearAllOnData, Edit*).
#pragma once

#include <QObject>

class CDevice;

// Set, clear, enable and disable a data breakpoint given by an address and
// mask (…OnData) or by a symbol (…OnSymbol), clear them all, and edit one.
// The handlers build the records and find the matching ones; the data
// breakpoints window posts the jobs and keeps the rows. Every …OnSymbol
// command reads its first argument as a symbol, even one whose name is a
// hexadecimal number. The main window's handler slots run them.
// Thread: GUI. Owner: the main window (its parent).
class CDataBreakCommands : public QObject {
    Q_OBJECT
public:
    CDataBreakCommands(QObject *parent, CDevice &device);

    // The eight set, clear, enable and disable commands: the command's
    // breakpoint state decides what happens, the id's family the argument form.
    void OnSetOnData(int actionId);
    void OnClearAllOnData();
    // Break.EditOnData: the matches of address and mask cleared, then the record set.
    void OnEditOnData();
    // Break.EditOnSymbol: the matches of the symbol cleared, then the record set.
    void OnEditOnSymbol();

private:
    static bool IsSymbolCommand(int actionId);

    CDevice &m_device;
};
