// Cheap checks of the thread rules of docs/threads.md, on in debug builds and in the ThreadSanitizer build.
#pragma once

#include "foundation/GuiThread.h"

// A broken rule ends the program with the rule's text, its file and line:
// what breaks one is a fault of ours that would otherwise show only as a
// rare deadlock or race. Release builds check nothing.
#if !defined(QT_NO_DEBUG) || defined(TAVIX_THREAD_CHECKS)
#define TAVIX_THREAD_RULE(cond, text) ((cond) ? void(0) : ThreadRules::Broken(text, __FILE__, __LINE__))
#else
#define TAVIX_THREAD_RULE(cond, text) void(0)
#endif

// For entry points that only the GUI thread may call.
#define TAVIX_ASSERT_GUI_THREAD() TAVIX_THREAD_RULE(IsGuiThread(), "called on another thread than the GUI thread")

namespace ThreadRules {

[[noreturn]] void Broken(const char *text, const char *file, int line);

// Marks the calling thread, for its lifetime, as a helper of a program load
// or of the core's decoding: such a thread never takes the program
// database's lock (its loader holds it for it). Thread: the helper itself.
class CHelperThread {
public:
    CHelperThread();
    ~CHelperThread();
    CHelperThread(const CHelperThread &) = delete;
    CHelperThread &operator=(const CHelperThread &) = delete;
};

// Whether the calling thread is marked as a helper.
bool IsHelperThread();

} // namespace ThreadRules
