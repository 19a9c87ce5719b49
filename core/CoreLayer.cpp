// The core layer's state object, and which one the layer's functions work on.
#include "core/CoreState_p.h"

#include "core/CoreProject.h"

namespace Core {

namespace {
// The layer the functions work on; null: the empty process-wide one.
// Changed only in the GUI thread while no device thread uses the layer.
CCoreLayer *g_current = nullptr;
} // namespace

LAYER_STATE::~LAYER_STATE()
{
    for (U32 i = 0; i < INST_CACHE_PAGES; ++i)
        delete cache.pages[i];
}

LAYER_STATE &Layer()
{
    static LAYER_STATE processLayer;
    return g_current ? *g_current->m_state : processLayer;
}

CCoreLayer::CCoreLayer()
    : m_state(new LAYER_STATE)
    , m_previous(g_current)
{
    g_current = this;
}

CCoreLayer::~CCoreLayer()
{
    CCoreLayer *const before = g_current;
    g_current = this;
    // Deinit unloads the library, frees the caches and register sets; the
    // device's caches are told through the layer's own device seam.
    if (IsInitialized())
        (void)Deinit();
    UnloadPlugin();
    // Layers normally end in the reverse order of their start; one that ends
    // out of turn leaves the current layer as it was.
    g_current = before == this ? m_previous : before;
}

} // namespace Core
