// The process's text console for the debug option.
#pragma once

#include <QObject>

// Attaches a text console to the process. Thread: GUI. One instance, created
// on first use and never deleted.
class CAppConsole : public QObject {
    Q_OBJECT
public:
    static CAppConsole *_GetSingleton();
    // Standard input, output and error unbuffered on the console.
    void Attach();

private:
    CAppConsole() = default;
};
