// Loading shared libraries at run time, POSIX implementation.
#include "DynamicLibrary.h"

#include <dlfcn.h>

namespace Platform {

namespace {
// One text per thread, so a failure elsewhere cannot replace it before it is read. Successful
// calls do not clear it.
thread_local std::string t_lastError;

// dlerror() hands out a message once and then forgets it, so the text is copied here, right after
// the failed call.
void KeepError()
{
    const char *e = dlerror();
    t_lastError = e ? e : "";
}
} // namespace

LIB_HANDLE LoadLibrary(const char *path)
{
    if (!path || !path[0]) {
        t_lastError = "empty library path";
        return nullptr;
    }
    void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        KeepError();
    return h;
}

void *GetProcAddress(LIB_HANDLE lib, const char *name)
{
    if (!lib || !name)
        return nullptr;
    // Drops any older pending error; after a null result KeepError then records this lookup's
    // message, or an empty text if the symbol's address really is null.
    dlerror();
    void *p = dlsym(lib, name);
    if (!p)
        KeepError();
    return p;
}

int FreeLibrary(LIB_HANDLE lib)
{
    if (!lib)
        return -1;
    if (dlclose(lib) != 0) {
        KeepError();
        return -1;
    }
    return 0;
}

std::string LastLibraryError()
{
    return t_lastError;
}

std::string GetModulePathOf(const void *address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname)
        return std::string();
    return info.dli_fname;
}

const char *GetLibraryExtension()
{
    return "so";
}

} // namespace Platform
