// The memory map: region lists, loading from files and program, lookups.
#include "debuginfo/MemMap_p.h"

#include "debuginfo/CoreSeam.h"
#include "debuginfo/MemMapXml.h"
#include "foundation/UtilHelpers.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

// Keeps the memory map as three region lists: segments read from XML files, and sections and
// symbols taken from a program. Both loaders add regions through MEMMAP_AddRegion, then sort,
// merge equal regions and refresh the derived levels, numbers and bounds, so that lookups find the
// lists in order. Regions hold no name, only a source index that MEMMAP_GetRegionName resolves
// against the segment names or the program file. All of this state sits in one global, which a
// clear replaces as a whole.
MEMMAP_STATE g_memmap;

namespace {

constexpr int MEMMAP_ATTR_SIZE = 128;    // attribute values and names: 127 characters used

// The three types double as indices into g_memmap.lists, so this test also guards the array
// access. REGION_ALL is not a list type and needs its own branch.
bool IsListType(int type) { return type >= REGION_SEGMENT && type <= REGION_SYMBOL; }

// Value of the first attribute with the name (ASCII case ignored), cut to 127 characters.
bool GetAttr(const CXmlNode &element, const char *name, char *value)
{
    for (auto *a = element->first_attribute(); a; a = a->next_attribute()) {
        // The lengths must agree first, since the comparison covers only name_size characters:
        // without that, an attribute named "s" would match "start".
        if (a->name_size() == std::strlen(name) && qstrnicmp(a->name(), name, a->name_size()) == 0) {
            // The caller's buffer must hold MEMMAP_ATTR_SIZE bytes.
            UTIL_CopyString(value, a->value(), MEMMAP_ATTR_SIZE);
            return true;
        }
    }
    return false;
}

int ParseAccess(const char *text)
{
    if (qstricmp(text, "ReadOnly") == 0)
        return MEMMAP_ACCESS_READ_ONLY;
    if (qstricmp(text, "Read/Write") == 0)
        return MEMMAP_ACCESS_READ_WRITE;
    if (qstricmp(text, "WriteOnly") == 0)
        return MEMMAP_ACCESS_WRITE_ONLY;
    // An unknown access word is not an error; the segment is kept without access rights.
    return MEMMAP_ACCESS_NONE;
}

// One segment element: MEMMAP_OK with the region and name, or MEMMAP_ERR_FAILED
// (not a segment element, or an attribute missing: reported).
int ParseSegment(const CXmlNode &element, MEM_REGION *region, char *name)
{
    *region = MEM_REGION();
    region->type = REGION_SEGMENT;
    // The word may stand anywhere in the element name, but its case counts, unlike that of the
    // attribute names.
    if (!std::strstr(element->name(), "MemorySegment"))
        return MEMMAP_ERR_FAILED;
    char start[MEMMAP_ATTR_SIZE] = "", size[MEMMAP_ATTR_SIZE] = "", access[MEMMAP_ATTR_SIZE] = "";
    const struct { const char *attr; char *value; } attrs[] = {
        {"start", start}, {"size", size}, {"access", access}, {"name", name}};
    // All four attributes must be present, though the name may be empty. The first missing one is
    // reported and ends the element.
    for (const auto &a : attrs) {
        if (!GetAttr(element, a.attr, a.value)) {
            const QByteArray text = QByteArray("Cannot parse segment description. '") + a.attr
                                    + "' attribute expected but missing.";
            _MemMapMessage(text.constData());
            return MEMMAP_ERR_FAILED;
        }
    }
    // A value that does not parse stays 0; a size of 0 is then refused silently.
    int value = 0;
    if (UTIL_ParseNumber(start, &value) == 0)
        region->start = static_cast<U32>(value);
    value = 0;
    if (UTIL_ParseNumber(size, &value) == 0)
        region->size = static_cast<U32>(value);
    region->displayPos = region->start;
    region->access = ParseAccess(access);
    return MEMMAP_OK;
}

// Merges neighbours with equal start and size (list sorted by start): the
// later one keeps the earlier one's source index as its alias.
void RemoveAliases(std::vector<MEM_REGION> &list)
{
    // The index stays put after a merge, so the survivor is compared with its new neighbour. Three
    // equal regions with source indices 1, 2 and 3 end as one region with source 3 and alias 1;
    // index 2 is dropped with a message.
    for (size_t i = 0; i + 1 < list.size();) {
        MEM_REGION &earlier = list[i], &later = list[i + 1];
        if (earlier.start != later.start || earlier.size != later.size) {
            ++i;
            continue;
        }
        if (earlier.hasAlias || later.hasAlias) {
            _MemMapMessage("discarding further region aliases");
            if (!later.hasAlias) {
                later.aliasIndex = earlier.aliasIndex;
                later.hasAlias = 1;
            }
        } else {
            later.aliasIndex = earlier.sourceIndex;
            later.hasAlias = 1;
        }
        // Both references are invalid after the erase, so nothing may use them below it.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void SortAndRefresh(std::initializer_list<int> types)
{
    // Sorting has to come first, because RemoveAliases compares neighbours only.
    for (int t : types) {
        _MemMapSortList(g_memmap.lists[t], 0);
        RemoveAliases(g_memmap.lists[t]);
    }
    // These steps run even for an empty type list, which MEMMAP_ClearProgram uses to refresh the
    // map after emptying lists.
    MEMMAP_ComputeLevels();
    MEMMAP_CollapseGaps();
    MEMMAP_NumberRegions();
    MEMMAP_UpdateBounds();
}

// The list and local index of a position; REGION_ALL counts through
// symbols, sections, segments. Null when outside.
std::vector<MEM_REGION> *Locate(int type, int index, int *local)
{
    if (index < 0)
        return nullptr;
    if (IsListType(type)) {
        *local = index;
        return static_cast<size_t>(index) < g_memmap.lists[type].size() ? &g_memmap.lists[type] : nullptr;
    }
    if (type != REGION_ALL)
        return nullptr;
    // Takes off each list's count until the index falls inside one. With 5 symbols and 3 sections,
    // index 6 is section 1. MEMMAP_GetRegionsAtLevel walks positions in this same numbering.
    for (int t : {REGION_SYMBOL, REGION_SECTION, REGION_SEGMENT}) {
        const int n = static_cast<int>(g_memmap.lists[t].size());
        if (index < n) {
            *local = index;
            return &g_memmap.lists[t];
        }
        index -= n;
    }
    return nullptr;
}

const MEM_REGION *RegionAt(int type, int index)
{
    int local = 0;
    std::vector<MEM_REGION> *list = Locate(type, index, &local);
    // The pointer aims into the list and lasts only until that list changes.
    return list ? &(*list)[static_cast<size_t>(local)] : nullptr;
}

void AddSections(ELF_FILE *file)
{
    const int count = ELF_GetNumSections(file);
    for (int i = 0; i < count; ++i) {
        const U32 size = ELF_GetSectionSize(file, i);
        // Either flag is enough. Sections with neither, such as debug data, take no place in the
        // target's memory.
        if (!(ELF_GetSectionFlags(file, i) & (SHF_ALLOC | SHF_EXECINSTR)) || size == 0)
            continue;
        MEM_REGION r = MEM_REGION();
        r.start = r.displayPos = ELF_GetSectionAddr(file, i);
        r.size = size;
        // The ELF section index, which InSectionRegion and the name lookup both search by.
        r.sourceIndex = i;
        r.type = REGION_SECTION;
        (void)MEMMAP_AddRegion(&r, nullptr);  // size checked above
    }
}

bool InSectionRegion(int sectionIndex)
{
    // Works on the lists as AddSections left them. MEMMAP_LoadProgram merges aliases only after
    // the symbols are in, so a section about to be merged away still admits its symbols.
    for (const MEM_REGION &s : g_memmap.lists[REGION_SECTION])
        if (s.sourceIndex == sectionIndex)
            return true;
    return false;
}

void AddSymbols(ELF_FILE *file)
{
    const U32 count = ELF_GetNumSyms(file);
    const U32 alignment = GetCoreInstAlignment();
    for (U32 i = 0; i < count; ++i) {
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(file, static_cast<int>(i));
        const int type = ELF_GetSymType(h);
        if (type != STT_OBJECT && type != STT_FUNC && type != STT_ARM_TFUNC)
            continue;
        const U32 size = ELF_GetSymSize(h);
        const char *name = ELF_GetSymName(h);
        // A symbol counts only if it has a size and its section is in the map, which is why the
        // sections must be added first.
        if (size == 0 || (name && std::strchr(name, '?')) || !InSectionRegion(ELF_GetSymSectionIdx(h)))
            continue;
        U32 start = ELF_GetSymValue(h);
        // With an alignment of 2, a function value of 0x8001 becomes 0x8000. Data objects keep
        // their address, since an odd one is valid for them.
        if (type != STT_OBJECT)
            start -= start % alignment;  // the Thumb bit and other code-address marks
        MEM_REGION r = MEM_REGION();
        r.start = r.displayPos = start;
        r.size = size;
        // The symbol table index, from which the name is fetched on request.
        r.sourceIndex = static_cast<I32>(i);
        r.type = REGION_SYMBOL;
        (void)MEMMAP_AddRegion(&r, nullptr);  // size checked above
    }
}

} // namespace

void _MemMapMessage(const char *text)
{
    if (g_memmap.callback)
        (void)g_memmap.callback(text, MEMMAP_MSG_FLAGS);  // nothing to do when the sink refuses
}

int MEMMAP_Init(LOG_CALLBACK callback)
{
    (void)MEMMAP_Clear();  // always succeeds
    for (auto &list : g_memmap.lists)
        list.reserve(4);
    // Set after the clear, which resets the callback along with everything else.
    g_memmap.callback = callback;
    return MEMMAP_OK;
}

int MEMMAP_Clear()
{
    // Drops regions, names, the program file and the callback alike, so messages go nowhere until
    // MEMMAP_Init is called again.
    g_memmap = MEMMAP_STATE();
    return MEMMAP_OK;
}

int MEMMAP_LoadFile(const QString &path)
{
    if (path.isEmpty())
        return MEMMAP_ERR_FAILED;
    CXmlDocument doc;
    // A failed load returns before any region is added, so the map stays as it was.
    switch (XML_Load(path, &doc, g_memmap.callback)) {
    case XML_LOAD_OK: break;
    case XML_LOAD_NO_DATA: return MEMMAP_ERR_NO_FILE;
    case XML_LOAD_TOO_LARGE: return MEMMAP_ERR_TOO_LARGE;
    default: return MEMMAP_ERR_PARSE;
    }
    // Walks the children of the root element and skips comments and text. Regions are added to the
    // segments already there; MEMMAP_RemoveSegments is the call that empties the list.
    for (auto *n = doc.FirstElement()->first_node(); n; n = n->next_sibling()) {
        if (n->type() != rapidxml::node_element)
            continue;
        MEM_REGION region;
        char name[MEMMAP_ATTR_SIZE] = "";
        // An element that cannot be read is skipped, and the load still returns MEMMAP_OK.
        if (ParseSegment(CXmlNode(n), &region, name) == MEMMAP_OK)
            (void)MEMMAP_AddRegion(&region, name);  // size 0 is refused without a message
    }
    SortAndRefresh({REGION_SEGMENT});
    return MEMMAP_OK;
}

int MEMMAP_LoadProgram(ELF_FILE *file)
{
    // Kept because section and symbol names are read from the file later, so it must stay valid
    // until MEMMAP_ClearProgram. A null file adds nothing and only refreshes the map.
    g_memmap.file = file;
    if (file) {
        AddSections(file);
        AddSymbols(file);
    }
    SortAndRefresh({REGION_SECTION, REGION_SYMBOL});
    return MEMMAP_OK;
}

int MEMMAP_ClearProgram()
{
    g_memmap.file = nullptr;
    for (int t : {REGION_SECTION, REGION_SYMBOL}) {
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity of a large symbol list.
        std::vector<MEM_REGION>().swap(g_memmap.lists[t]);
        g_memmap.lists[t].reserve(4);
    }
    SortAndRefresh({});
    return MEMMAP_OK;
}

int MEMMAP_AddRegion(const MEM_REGION *region, const char *name)
{
    if (!region || region->size == 0)
        return MEMMAP_ERR_FAILED;
    if (!IsListType(region->type)) {
        char text[64];
        (void)UTIL_snprintf(text, sizeof text, "cannot add region %s to the memory map: unknown region type",
                            name ? name : "<?>");
        _MemMapMessage(text);
        return MEMMAP_ERR_FAILED;
    }
    // Works on a copy, because a segment's source index is replaced below and the caller's region
    // must not change.
    MEM_REGION copy = *region;
    if (copy.type == REGION_SEGMENT) {
        // Taken before the name is appended, so it equals the new name's position. Sorting the
        // regions later does not break the link, because the names are not moved with them.
        copy.sourceIndex = static_cast<I32>(g_memmap.segmentNames.size());
        g_memmap.segmentNames.push_back(QByteArray(name));
    }
    // Appends without sorting; until the list is sorted, MEMMAP_FindRegion cannot search it
    // correctly.
    g_memmap.lists[copy.type].push_back(copy);
    return MEMMAP_OK;
}

int MEMMAP_RemoveSegments()
{
    g_memmap.lists[REGION_SEGMENT].clear();
    // Names and segments go together, since the source indices of new segments start again at the
    // size of this list.
    g_memmap.segmentNames.clear();
    return MEMMAP_OK;
}

int MEMMAP_SortSegments()
{
    _MemMapSortList(g_memmap.lists[REGION_SEGMENT], 0);
    return MEMMAP_OK;
}

int MEMMAP_GetRegionCount(int type)
{
    if (IsListType(type))
        return static_cast<int>(g_memmap.lists[type].size());
    if (type == REGION_ALL)
        return static_cast<int>(g_memmap.lists[0].size() + g_memmap.lists[1].size() + g_memmap.lists[2].size());
    return 0;
}

int MEMMAP_GetRegion(int type, int index, MEM_REGION *out)
{
    const MEM_REGION *r = RegionAt(type, index);
    if (!r || !out)
        return MEMMAP_ERR_FAILED;
    *out = *r;
    return MEMMAP_OK;
}

int MEMMAP_FindRegion(int type, int mode, const MEM_REGION *key)
{
    if (!key)
        return -1;
    const std::vector<MEM_REGION> *list = nullptr;
    if (IsListType(type)) {
        list = &g_memmap.lists[type];
    } else if (type == REGION_ALL) {
        // Only the first list that is not empty is searched. The lists before it are empty, so the
        // result is also the right index under REGION_ALL.
        for (int t : {REGION_SYMBOL, REGION_SECTION, REGION_SEGMENT})
            if (!g_memmap.lists[t].empty()) {
                list = &g_memmap.lists[t];
                break;
            }
    }
    if (!list || list->empty())
        return -1;
    // The list must be ordered by the same mode as the search.
    int lo = 0, hi = static_cast<int>(list->size()) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const MEM_REGION &r = (*list)[static_cast<size_t>(mid)];
        if (_MemMapLess(r, *key, mode))
            lo = mid + 1;
        else if (_MemMapLess(*key, r, mode))
            hi = mid - 1;
        else
            return mid;
    }
    // Without a match hi is the last region below the key, or -1 raised to 0. With starts 0x100,
    // 0x200, 0x300 and a key at 0x250 in start order, the result is 1. A result of 0 or more is
    // thus no proof of a match; the caller has to compare.
    return qBound(0, hi, static_cast<int>(list->size()) - 1);
}

int MEMMAP_GetRegionsAtLevel(int type, int index, int level, int maximum, int *out)
{
    const MEM_REGION *base = RegionAt(type, index);
    if (!base)
        return 0;
    // A region at the requested level is its own answer, without a walk.
    if (base->level == level) {
        if (out && maximum > 0)
            out[0] = index;
        return 1;
    }
    constexpr int MAX_VISITS = 9999, MAX_SHALLOWER_MATCHES = 10;
    // In start order the regions inside the base follow it and those around it come before, so
    // deeper levels are sought forwards and shallower ones backwards.
    const bool deeper = level > base->level;
    const MEM_REGION outer = *base;
    int found = 0;
    for (int step = 1; step <= MAX_VISITS; ++step) {
        const int pos = deeper ? index + step : index - step;
        const MEM_REGION *r = RegionAt(type, pos);
        if (!r)
            break;  // every further position lies outside the list too
        // Ends the forward walk at the first region that starts outside the base: for 0x1000 with
        // size 0x100, at a start of 0x1100 or more.
        if (deeper && !(r->start >= outer.start && r->start < outer.start + outer.size))
            break;
        if (r->level == level) {
            // Matches beyond the maximum are counted but not stored, so the result can exceed the
            // entries written. With a null out the function only counts.
            if (out && found < maximum)
                out[found] = pos;
            ++found;
        }
        // A backward walk has no range to end it, so it stops at the eleventh match.
        if (!deeper && found > MAX_SHALLOWER_MATCHES)
            break;
    }
    return found;
}

int MEMMAP_GetRegionName(const MEM_REGION *region, const char **name)
{
    if (!region || !name)
        return MEMMAP_ERR_FAILED;
    const char *text = nullptr;
    switch (region->type) {
    case REGION_SEGMENT: {
        const size_t i = static_cast<size_t>(region->sourceIndex);
        // An index that no longer has a name, as after MEMMAP_RemoveSegments, leaves text null and
        // makes the call fail.
        if (region->sourceIndex >= 0 && i < g_memmap.segmentNames.size())
            text = g_memmap.segmentNames[i].constData();  // "" for a segment without name
        break;
    }
    case REGION_SECTION:
        text = MEMMAP_GetSectionName(region->sourceIndex);
        break;
    case REGION_SYMBOL:
        if (g_memmap.file)
            text = ELF_GetSymName(ELF_GetSymHandleByIdx(g_memmap.file, region->sourceIndex));
        break;
    default:
        break;
    }
    // On failure the caller's pointer is left as it was. On success the text is borrowed, not
    // copied: a segment name lives only as long as its entry in segmentNames.
    if (!text)
        return MEMMAP_ERR_FAILED;
    *name = text;
    return MEMMAP_OK;
}

const char *MEMMAP_GetSectionName(int sectionIndex)
{
    return g_memmap.file ? ELF_GetSectionName(g_memmap.file, sectionIndex) : nullptr;
}

int MEMMAP_GetMaxLevel(int type)
{
    // REGION_ALL has no maximum of its own and gives 0, like an unknown type.
    return IsListType(type) ? g_memmap.maxLevel[type] : 0;
}

MEMMAP_BOUNDS MEMMAP_GetBounds()
{
    // As of the last refresh: a region added on its own does not show here until
    // MEMMAP_UpdateBounds runs.
    return g_memmap.bounds;
}
