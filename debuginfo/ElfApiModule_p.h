// What the program database reads of the symbol module's line rows, source-file table and relocation.
#pragma once

#include "debuginfo/DwarfLines_p.h"
#include "foundation/Types.h"

typedef U64 ELF_SYM_HANDLE;

// Thin access to the current program file's line rows and source-file table,
// over the module internals until the module's front door offers them.
// Thread: called only under the program database's lock.
namespace ElfApiModule {

// The line tables unit by unit, for building the database's tables in bulk:
// the number of units, one unit's rows (module memory, valid while the file
// is open) and the path of a file number of that unit (null when none).
int GetLineUnitCount();
const DW_LINE_ROW *GetLineUnitRows(int unit, U32 *count);
const char *GetLineUnitFileName(int unit, U32 fileNo);
U32 GetLineRowCount();
// Frees the module's copies of the rows once the database has built its own
// tables (they are read again if asked for).
void ReleaseLineRows();
// Frees one unit's copy (a bulk build that has taken the unit's rows).
void ReleaseLineRows(int unit);

const char *GetSrcFileName(int fileIndex);   // null when none
int GetSrcFileCUCount(int fileIndex);
ELF_SYM_HANDLE GetSrcFileCU(int fileIndex, int unitIndex);   // 0 when none

// The symbol relocation table has entries.
bool HasRelocation();

// A debug entry's name and its tag, read from the entry index alone: no
// entry record is made and no shared buffer written, so helper threads may
// read names side by side. The name is the entry's own text or, for an entry
// without one (an inline expansion), its abstract origin's. Null when the
// index alone does not give the name as ELF_GetSymName gives it (a base
// type's shortened name, a name reached by other links, a name longer than
// ELF_GetSymName's buffer, not a debug entry): ELF_GetSymName then reads it.
const char *PeekName(ELF_SYM_HANDLE sym, int *tag);

} // namespace ElfApiModule
