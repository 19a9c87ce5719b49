// Test helpers for the symbol module.
#include "DebugInfoTestUtil.h"

#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfFrames_p.h"
#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/DwarfTypes_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/SymRanges_p.h"

#include <libdwarf/dwarf.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

// Directories and tool are literals joined at compile time, not a
// std::string(literal) that a string is then appended to: GCC 12 warns of that
// append in a ThreadSanitizer build (-Warray-bounds), wrongly: it lets the
// appended text land in the temporary's in-object buffer, which the append
// replaces with a heap buffer when the text does not fit.
std::string SamplePath(const std::string &name) { return TAVIX_SAMPLES_DIR "/" + name + ".elf"; }
// Adds no extension, unlike SamplePath, so the caller gives the full file name.
std::string FixturePath(const std::string &name) { return TAVIX_FIXTURES_DIR "/" + name; }

// Tells only whether stat succeeds, so a directory counts as existing too.
bool FileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Collects standard output only. Blocks are appended by their byte count, so zero bytes in the
// output are kept.
std::string RunCommand(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Picks out the table rows by their bracketed index, e.g. "[ 1] .text PROGBITS 08000000 ...".
// Lines without brackets, and rows that do not parse, are passed over.
std::vector<ReadelfSection> ReadelfSections(const std::string &path)
{
    std::vector<ReadelfSection> result;
    std::istringstream in(RunCommand(TAVIX_READELF " -SW " + path));
    std::string line;
    while (std::getline(in, line)) {
        const size_t open = line.find('['), close = line.find(']');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        ReadelfSection s {};
        // The "[Nr]" heading fails the number scan. Section 0 has to be skipped because its name
        // is blank, which would shift the type into the name column and every later column with
        // it.
        if (sscanf(line.c_str() + open + 1, "%d", &s.index) != 1 || s.index == 0)
            continue;
        char name[256], type[64];
        // The widths are one less than the buffers, leaving room for the terminating zero.
        if (sscanf(line.c_str() + close + 1, "%255s %63s %x %x %x", name, type, &s.addr, &s.offset, &s.size) != 5)
            continue;
        s.name = name;
        result.push_back(s);
    }
    return result;
}

std::vector<ReadelfSymbol> ReadelfSymbols(const std::string &path)
{
    std::vector<ReadelfSymbol> result;
    std::istringstream in(RunCommand(TAVIX_READELF " -sW " + path));
    std::string line;
    while (std::getline(in, line)) {
        ReadelfSymbol s {};
        // `name` starts empty because a row may end before it; `vis` is read only to get past its
        // column.
        char type[32], bind[32], vis[32], ndx[32], name[512] = "";
        const int n = sscanf(line.c_str(), " %d: %x %u %31s %31s %31s %31s %511s", &s.index, &s.value, &s.size, type,
                             bind, vis, ndx, name);
        // Seven fields reach up to `ndx`, so a symbol without a name is still kept. Headings fail
        // at the first number and are dropped.
        if (n < 7)
            continue;
        s.type = type;
        s.bind = bind;
        s.ndx = ndx;
        s.name = name;
        result.push_back(s);
    }
    return result;
}

std::vector<ReadelfReloc> ReadelfRelocs(const std::string &path, const std::string &section)
{
    std::vector<ReadelfReloc> result;
    std::istringstream in(RunCommand(TAVIX_READELF " -rW " + path));
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.rfind("Relocation section", 0) == 0) {
            // The quotes are part of the search, so ".rel.text" does not match a heading for
            // '.rel.text.init'. Each heading sets the flag anew, which ends the previous section.
            inSection = line.find("'" + section + "'") != std::string::npos;
            continue;
        }
        ReadelfReloc r {};
        // The column heading under each section title does not begin with a hex number, so it is
        // not taken as an entry.
        if (inSection && sscanf(line.c_str(), "%x %x", &r.offset, &r.info) == 2)
            result.push_back(r);
    }
    return result;
}

// The callback is a plain function without a context argument, so it finds the active capture
// through this pointer. Only one capture can be active at a time: a second one takes over, and
// destroying either clears the pointer.
static MessageCapture *g_capture = nullptr;

// Copies the text, so it stays readable after the callback returns.
static void Capture(const char *text, MSG_INFO_FLAGS flags)
{
    if (g_capture) {
        g_capture->texts.push_back(text);
        g_capture->flags.push_back(flags);
    }
}

MessageCapture::MessageCapture()
{
    // Set before the callback is installed, so the first message already has a place to go.
    g_capture = this;
    ELF_SetMessageCallback(Capture);
}

MessageCapture::~MessageCapture()
{
    g_capture = nullptr;
    // Installs the regular log callback, not whichever one was set before the capture.
    ELF_SetMessageCallback(LogElfLibMsg);
}

// Compares whole messages, not parts of them.
bool MessageCapture::Has(const std::string &text) const
{
    for (const std::string &t : texts)
        if (t == text)
            return true;
    return false;
}

// Appends the entries below `parent` in pre-order: each kept child is followed by its own subtree
// before the next sibling. `limit` bounds the total size of `out`, not the count per level, and
// the depth check bounds the recursion when entries nest without end.
static void WalkChildren(ELF_FILE *file, ELF_DIE *parent, std::vector<ELF_DIE *> &out, size_t limit, int depth)
{
    if (depth > 200)
        return;
    ELF_DIE *child = _CreateChild(parent);
    while (child && out.size() < limit) {
        // `child` only steps through the siblings; what goes into `out` is the entry returned by
        // _FindDie. When that gives none, the child's subtree is skipped and the walk goes on with
        // its sibling.
        ELF_DIE *kept = _FindDie(file, child->offset, child->isInfo);
        if (kept) {
            out.push_back(kept);
            if (kept->hasChildren)
                WalkChildren(file, kept, out, limit, depth + 1);
        }
        child = _CreateSibling(child, child->isInfo);
    }
    // Null here when the siblings ran out, but still a live entry when the limit stopped the loop.
    _DeallocDie(child);
}

// Steps through the units with a cursor kept in the file, not in this function, so an earlier walk
// affects where this one begins. Both loops stop at 100000 units, so a damaged file cannot keep
// them running.
std::vector<ELF_DIE *> WalkAllEntries(ELF_FILE *file, size_t limit)
{
    std::vector<ELF_DIE *> out;
    size_t units = 0;
    // Finish a walk another caller left half-way, so this one starts at the first unit.
    while (file->dwarf.cursor[1] >= 0 && _NextCompUnitHeader(file) == 0 && ++units < 100000) {
    }
    units = 0;
    // The header is advanced before the limit is checked, so a walk stopped by the limit leaves
    // the cursor in the middle; the loop above deals with that on the next call.
    while (_NextCompUnitHeader(file) == 0 && out.size() < limit && ++units < 100000) {
        ELF_DIE *unit = _CreateDieAtOffset(file, 0, 1, nullptr);
        if (!unit)
            continue;
        // Looked up before the temporary entry is released, as its offset is needed for it.
        ELF_DIE *kept = _FindDie(file, unit->offset, 1);
        _DeallocDie(unit);
        if (!kept)
            continue;
        out.push_back(kept);
        WalkChildren(file, kept, out, limit, 0);
    }
    return out;
}

ELF_DIE *FindEntry(const std::vector<ELF_DIE *> &entries, int tag, const char *name)
{
    for (ELF_DIE *d : entries) {
        if (tag >= 0 && d->tag != tag)
            continue;
        const char *own = _DwEntryName(d->file->dwarf.index, d->entry);
        // Entries without a name are passed over, since strcmp must not get a null pointer.
        if (own && strcmp(own, name) == 0)
            return d;
    }
    return nullptr;
}

// The results are thrown away; only the reading itself matters. Most loops have a fixed cap, so a
// damaged file that claims huge counts still finishes in reasonable time.
void ReadEverything(ELF_FILE *file)
{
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
    // Call-frame information: the FDEs indexed on first use, one lookup per symbol.
    ELF_SetStackUsageFile(file);
    // ELF_GetStackUsage takes no file, so it depends on the one set just above. Bit 0 is cleared
    // to look up an even address: 0x08000101 becomes 0x08000100.
    for (U32 i = 0; i < n && i < 4096; ++i)
        (void)ELF_GetStackUsage(ELF_GetSymValue(ELF_GetSymHandleByIdx(file, (int)i)) & ~1u);
    ELF_SetStackUsageFile(nullptr);
    // The rules of each FDE's rows: at its start, inside it and at its last halfword.
    for (int i = 0; i < ELF_GetNumFdes() && i < 2000; ++i) {
        const U32 low = ELF_GetFdeStartAddr(i), high = ELF_GetFdeEndAddr(i);
        // For a range 0x100 to 0x120 this tries 0x100, 0x110 and 0x11E. The arithmetic is
        // unsigned, so reversed or empty ranges wrap to some other address, which the lookups must
        // cope with as well.
        for (U32 pc : {low, low + (high - low) / 2, high - 2}) {
            ELF_SYM_LOC regs[32];
            (void)ELF_GetCallerRegLocs(pc, 32, regs);
            (void)_GetCfaLoc(file, pc);
        }
    }
    for (int i = 0; i < ELF_GetNumLineRows() && i < 20000; ++i) {
        (void)ELF_GetLineAddr(i);
        (void)_GetLineFileName(file, i);
    }
    for (int i = 0; i < ELF_GetNumSrcFiles(); ++i)
        (void)_GetSrcFileName(file, i);
    for (int i = 0; i < ELF_GetNumFuncs(file) && i < 2000; ++i)
        (void)ELF_GetSymSize(ELF_GetFuncSym(file, i));
    for (int i = 0; i < ELF_GetNumGlobalVars(file) && i < 2000; ++i)
        (void)ELF_GetSymDataTypeName(ELF_GetGlobalVarSym(file, i));
    // The list is complete before the first query, so the queries do not run in the middle of the
    // unit walk. The limit of 5000 entries bounds the work, as each entry gets all the queries
    // below.
    for (ELF_DIE *die : WalkAllEntries(file, 5000)) {
        (void)_GetDieName(die, 0);
        (void)_GetDieAddrRangeCnt(die);
        (void)_GetDataTypeDie(die, 0);
        (void)_GetSymAncestors(die, nullptr);
        (void)_GetDieAccessibility(die);
        (void)_GetDieSign(die);
        (void)_GetDieTypeStr(die);
        (void)_GetDieFileName(die, DW_AT_decl_file);
        (void)_GetDieMemberCount(die, 0);
        (void)_GetLocalVarCount(die);
        (void)_GetDieDataLoc(die, 0);   // member places, bit fields among them
        (void)_GetDieBitOffset(die);
        (void)ELF_GetSymAbstrInstance(_GetDwarfSymHandle(file, die));
    }
}
