// The process's text console for the debug option.
#include "AppConsole.h"

#include "platform/Console.h"

CAppConsole *CAppConsole::_GetSingleton()
{
    static CAppConsole *instance = new CAppConsole;
    return instance;
}

void CAppConsole::Attach()
{
    Platform::AttachConsole();
}
