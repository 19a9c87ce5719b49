// Internals of the debug-information start-up: libdwarf on our ELF image, and its release.
#pragma once

struct ELF_FILE;

// Starts libdwarf on the file through our object-access methods (no
// relocation) and allocates the entry table. The walk of the units and the
// symbol lists come with the debug-information parse. 0, or -1 when the file
// is not open or libdwarf cannot be started on it.
int _ParseDebugInfo(ELF_FILE *file);
// Releases the entry table and finishes libdwarf.
void _ReleaseDebugInfo(ELF_FILE *file);

// The libdwarf object-access methods over the file image.
int _InitDwarfAccess(ELF_FILE *file);
void _FinishDwarfAccess(ELF_FILE *file);
