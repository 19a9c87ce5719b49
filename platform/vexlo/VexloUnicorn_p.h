// The Unicorn engine's calls, from the library loaded on the first target made.
#pragma once

#include <unicorn/unicorn.h>

// Linked with the program, the engine's library would be loaded and bound
// (tens of thousands of symbol relocations) at every start of the debugger,
// most of which never simulate a target; it is loaded when the first
// target is made instead. The calls keep the library's names and types.
namespace Uc {

// Loads the library and finds its calls, once per process; later calls
// answer as the first did. Null when it is ready, else why it is not.
// Thread: any.
const char *Load();

// Set when Load has succeeded.
extern decltype(&::uc_open) open;
extern decltype(&::uc_close) close;
extern decltype(&::uc_ctl) ctl;
extern decltype(&::uc_emu_start) emu_start;
extern decltype(&::uc_emu_stop) emu_stop;
extern decltype(&::uc_hook_add) hook_add;
extern decltype(&::uc_hook_del) hook_del;
extern decltype(&::uc_mem_map) mem_map;
extern decltype(&::uc_mem_map_ptr) mem_map_ptr;
extern decltype(&::uc_mmio_map) mmio_map;
extern decltype(&::uc_mem_unmap) mem_unmap;
extern decltype(&::uc_mem_read) mem_read;
extern decltype(&::uc_mem_write) mem_write;
extern decltype(&::uc_reg_read) reg_read;
extern decltype(&::uc_reg_write) reg_write;
extern decltype(&::uc_context_alloc) context_alloc;
extern decltype(&::uc_context_free) context_free;
extern decltype(&::uc_context_save) context_save;
extern decltype(&::uc_context_restore) context_restore;

// The controls used here, as the library's header spells them.
inline uc_err ctl_set_cpu_model(uc_engine *uc, int model)
{
    return ctl(uc, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), model);
}
inline uc_err ctl_get_page_size(uc_engine *uc, uint32_t *page)
{
    return ctl(uc, UC_CTL_READ(UC_CTL_UC_PAGE_SIZE, 1), page);
}
inline uc_err ctl_exits_enable(uc_engine *uc)
{
    return ctl(uc, UC_CTL_WRITE(UC_CTL_UC_USE_EXITS, 1), 1);
}
inline uc_err ctl_set_exits(uc_engine *uc, uint64_t *exits, size_t count)
{
    return ctl(uc, UC_CTL_WRITE(UC_CTL_UC_EXITS, 2), exits, count);
}
inline uc_err ctl_remove_cache(uc_engine *uc, uint64_t address, uint64_t end)
{
    return ctl(uc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), address, end);
}

} // namespace Uc
