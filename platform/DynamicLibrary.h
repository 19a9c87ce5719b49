// Loading shared libraries (plugins) at run time.
#pragma once

#include <string>

namespace Platform {

typedef void *LIB_HANDLE;

// Loads the library with all symbols bound now and kept local to it.
// Null on failure; LastLibraryError() then says why.
LIB_HANDLE LoadLibrary(const char *path);

// Address of an exported symbol; null when absent.
void *GetProcAddress(LIB_HANDLE lib, const char *name);

// 0 on success, -1 on failure or a null handle.
int FreeLibrary(LIB_HANDLE lib);

// Text of the last failure of the calls above in this thread.
std::string LastLibraryError();

// Path of the shared object (or executable) that contains the address; empty
// when it cannot be found.
std::string GetModulePathOf(const void *address);

// The extension of loadable plugin libraries on this platform, without a dot.
const char *GetLibraryExtension();

} // namespace Platform
