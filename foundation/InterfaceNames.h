// Names of the probe's host interfaces and the target interfaces, shared by the
// command line and the command language.
#pragma once

// 0 "JTAG", 1 "SWD", otherwise empty.
const char *GetTargetIFName(int index);

// 1 "USB", 2 "IP", otherwise empty.
const char *GetHostIFName(int index);
