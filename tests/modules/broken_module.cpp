// Small modules that are wrong in one way each (BROKEN_...), for the host's record check.
#include "ModHostPlugin.h"

#include <cstdint>

namespace {

// Not exported, with bodies of their own so that no folding makes them the exported pair.
[[maybe_unused]] std::shared_ptr<ModHost::Plugin::ModHostPlugin>* otherGetPlugin() {
    static std::shared_ptr<ModHost::Plugin::ModHostPlugin> none;
    return &none;
}
volatile int deletions = 0;
[[maybe_unused]] void otherDeleteMe() {
    deletions = deletions + 1;
}

// Far outside any loaded image.
[[maybe_unused]] const char* const wild = reinterpret_cast<const char*>(std::uintptr_t{16});

} // namespace

extern "C" {

#if !defined(BROKEN_NO_GET_PLUGIN)
std::shared_ptr<ModHost::Plugin::ModHostPlugin>* getPlugin() {
    return nullptr;
}
#define CREATE_FN &getPlugin
#else
#define CREATE_FN &otherGetPlugin
#endif

#if !defined(BROKEN_NO_DELETE_ME)
void deleteMe() {}
#define DESTROY_FN &deleteMe
#else
#define DESTROY_FN &otherDeleteMe
#endif

#if !defined(BROKEN_NO_EXPORTS)

namespace {
PluginDescriptor describe() {
    PluginDescriptor d{pluginApiVersion, 0, __FILE__, "Broken",  "Broken",
                       "0.0.0.0",        1, 0,        CREATE_FN, DESTROY_FN};
#if defined(BROKEN_API_VERSION)
    d.apiVersion = 94;
#endif
#if defined(BROKEN_API_VERSION_HIGH)
    d.apiVersionHigh = 1;
#endif
#if defined(BROKEN_TYPE_FLAGS)
    d.pluginTypeFlags = 2;
#endif
#if defined(BROKEN_TYPE_FLAGS_HIGH)
    d.pluginTypeFlagsHigh = 0x100;
#endif
#if defined(BROKEN_CREATE_FN)
    d.createFn = &otherGetPlugin;
#endif
#if defined(BROKEN_DESTROY_FN)
    d.destroyFn = &otherDeleteMe;
#endif
#if defined(BROKEN_CONTROL_TEXT)
    // A valid record whose name would clear the screen if printed as it is.
    d.displayName = "Bro\x1b[2Jken";
#endif
#if defined(BROKEN_WILD_SOURCE_FILE)
    d.sourceFile = wild;
#endif
#if defined(BROKEN_WILD_CLASS_NAME)
    d.className = wild;
#endif
#if defined(BROKEN_WILD_DISPLAY_NAME)
    d.displayName = wild;
#endif
#if defined(BROKEN_WILD_VERSION_TEXT)
    d.versionText = wild;
#endif
    return d;
}
} // namespace

extern const PluginDescriptor exports;
const PluginDescriptor exports = describe();

#endif
}
