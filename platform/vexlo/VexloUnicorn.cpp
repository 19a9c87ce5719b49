// The Unicorn engine's library, loaded on the first target made.
#include "platform/vexlo/VexloUnicorn_p.h"

#include "platform/DynamicLibrary.h"

namespace Uc {

// Null until Load has found them, so no call may be made before it returns null. decltype only
// names the type of each library function and creates no link-time reference to it.
decltype(&::uc_open) open;
decltype(&::uc_close) close;
decltype(&::uc_ctl) ctl;
decltype(&::uc_emu_start) emu_start;
decltype(&::uc_emu_stop) emu_stop;
decltype(&::uc_hook_add) hook_add;
decltype(&::uc_hook_del) hook_del;
decltype(&::uc_mem_map) mem_map;
decltype(&::uc_mem_map_ptr) mem_map_ptr;
decltype(&::uc_mmio_map) mmio_map;
decltype(&::uc_mem_unmap) mem_unmap;
decltype(&::uc_mem_read) mem_read;
decltype(&::uc_mem_write) mem_write;
decltype(&::uc_reg_read) reg_read;
decltype(&::uc_reg_write) reg_write;
decltype(&::uc_context_alloc) context_alloc;
decltype(&::uc_context_free) context_free;
decltype(&::uc_context_save) context_save;
decltype(&::uc_context_restore) context_restore;

namespace {

// T follows from the pointer passed in, so each symbol is cast to the library's declared type; a
// missing one stores null and gives false.
template <typename T>
bool Find(Platform::LIB_HANDLE lib, const char *name, T *call)
{
    *call = reinterpret_cast<T>(Platform::GetProcAddress(lib, name));
    return *call != nullptr;
}

// The library stays loaded until the process ends: the session that uses it
// is a static whose destructor still closes its engine.
const char *LoadOnce()
{
    Platform::LIB_HANDLE lib = Platform::LoadLibrary(VEXLO_UNICORN_LIBRARY);
    if (!lib)
        return "cannot load the simulator engine " VEXLO_UNICORN_LIBRARY;
    // Built against this major version: its calls have these types.
    decltype(&::uc_version) version = nullptr;
    // Zero also covers a library without uc_version: major stays 0, which counts as another
    // version. The minor number is not compared.
    unsigned major = 0, minor = 0;
    if (Find(lib, "uc_version", &version))
        (void)version(&major, &minor);
    if (major != UC_API_MAJOR)
        return "the simulator engine " VEXLO_UNICORN_LIBRARY " has another version";
    // The chain stops at the first missing name and leaves the pointers after it null, so after an
    // error none of them may be relied on.
    const bool found = Find(lib, "uc_open", &open) && Find(lib, "uc_close", &close) && Find(lib, "uc_ctl", &ctl)
        && Find(lib, "uc_emu_start", &emu_start) && Find(lib, "uc_emu_stop", &emu_stop)
        && Find(lib, "uc_hook_add", &hook_add) && Find(lib, "uc_hook_del", &hook_del)
        && Find(lib, "uc_mem_map", &mem_map) && Find(lib, "uc_mem_map_ptr", &mem_map_ptr)
        && Find(lib, "uc_mmio_map", &mmio_map) && Find(lib, "uc_mem_unmap", &mem_unmap)
        && Find(lib, "uc_mem_read", &mem_read) && Find(lib, "uc_mem_write", &mem_write)
        && Find(lib, "uc_reg_read", &reg_read) && Find(lib, "uc_reg_write", &reg_write)
        && Find(lib, "uc_context_alloc", &context_alloc) && Find(lib, "uc_context_free", &context_free)
        && Find(lib, "uc_context_save", &context_save) && Find(lib, "uc_context_restore", &context_restore);
    return found ? nullptr : "the simulator engine " VEXLO_UNICORN_LIBRARY " lacks a call";
}

} // namespace

const char *Load()
{
    // A function-local static is initialised once, and other threads arriving meanwhile wait for
    // it. A failure is kept as well: later calls return the same text without another attempt.
    static const char *const error = LoadOnce();
    return error;
}

} // namespace Uc
