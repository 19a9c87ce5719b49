// libFuzzer target: the ELF open path, the libdwarf start-up, and a walk over entries, names, ranges and member places.
#include "../DebugInfoTestUtil.h"

#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/DwarfTypes_p.h"
#include "debuginfo/SymRanges_p.h"

#include <cstddef>
#include <cstdint>

static void Quiet(const char *, MSG_INFO_FLAGS) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ELF_SetMessageCallback(Quiet);
    ELF_FILE *file = ELF_OpenImage(data, size);
    if (!file)
        return 0;
    for (int i = 0; i < ELF_GetNumSegments(file); ++i)
        (void)ELF_GetSegmentData(file, i);   // bounds only: the bytes are not needed
    for (int i = 0; i < ELF_GetNumSections(file); ++i) {
        (void)ELF_GetSectionName(file, i);
        ELF_RELOC_ENTRY r;
        (void)ELF_GetRelocEntry(file, i, 0, &r);
    }
    const U32 n = ELF_GetNumSyms(file);
    for (U32 i = 0; i < n && i < 4096; ++i) {
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(file, (int)i);
        (void)ELF_FindFuncSymIdx(file, ELF_GetSymValue(h), false);
        (void)ELF_GetSymAddrRangeHi(h, 0);
    }
    for (ELF_DIE *die : WalkAllEntries(file, 5000)) {
        (void)_GetDieName(die, 0);
        (void)_GetDieAddrRangeCnt(die);
        (void)_GetDataTypeDie(die, 0);
        (void)_GetSymAncestors(die, nullptr);
        (void)_GetDieAccessibility(die);
        (void)_GetDieSign(die);
        (void)_GetDieDataLoc(die, 0);   // member places, bit fields among them
        (void)_GetDieBitOffset(die);
    }
    ELF_Close(file);
    return 0;
}
