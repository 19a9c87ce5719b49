// Names of the probe's host interfaces and the target interfaces.
#include "InterfaceNames.h"

const char *GetTargetIFName(int index)
{
    switch (index) {
    case 0: return "JTAG";
    case 1: return "SWD";
    default: return "";
    }
}

const char *GetHostIFName(int index)
{
    switch (index) {
    case 1: return "USB";
    case 2: return "IP";
    default: return "";
    }
}
