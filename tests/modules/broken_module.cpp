// Small modules that are wrong in one way each, for the host's record check.
#include "ModHostPlugin.h"

#include <cstdint>

extern "C" {

std::shared_ptr<ModHost::Plugin::ModHostPlugin>* getPlugin() {
    return nullptr;
}
void deleteMe() {}

#if !defined(BROKEN_NO_EXPORTS)

namespace {
PluginDescriptor describe() {
    PluginDescriptor d{pluginApiVersion, 0, __FILE__, "Broken",   "Broken",
                       "0.0.0.0",        1, 0,        &getPlugin, &deleteMe};
#if defined(BROKEN_API_VERSION)
    d.apiVersion = 94;
#endif
#if defined(BROKEN_CONTROL_TEXT)
    // A valid record whose name would clear the screen if printed as it is.
    d.displayName = "Bro\x1b[2Jken";
#endif
#if defined(BROKEN_WILD_TEXT)
    // Far outside any loaded image.
    d.className = reinterpret_cast<const char*>(std::uintptr_t{16});
#endif
    return d;
}
} // namespace

extern const PluginDescriptor exports;
const PluginDescriptor exports = describe();

#endif
}
