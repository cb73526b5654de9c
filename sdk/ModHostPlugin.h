#pragma once

// What a plugin module gives the host: the plugin base class, exported whole by every module,
// and the descriptor record a module exports as `exports`.

#include "sdk_api.h"
#include "wrappers.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ModHost::Plugin {

class PLUGIN_MODULE_API ModHostPlugin {
public:
    ModHostPlugin();
    ModHostPlugin(const ModHostPlugin& other);
    ModHostPlugin(ModHostPlugin&& other) noexcept;
    // Not virtual: the host never destroys a plugin through this class.
    ~ModHostPlugin();
    ModHostPlugin& operator=(const ModHostPlugin& other);
    ModHostPlugin& operator=(ModHostPlugin&& other) noexcept;

    virtual void onLoad();
    virtual void onUnload();

    // Filled by the host before onLoad.
    std::shared_ptr<CVarManagerWrapper> cvarManager;
    std::shared_ptr<GameWrapper> gameWrapper;
};

} // namespace ModHost::Plugin

using PluginCreateFn = std::shared_ptr<ModHost::Plugin::ModHostPlugin>* (*)();
using PluginDestroyFn = void (*)();

struct PluginDescriptor {
    std::int32_t apiVersion;
    std::uint32_t apiVersionHigh; // always zero
    const char* sourceFile;
    const char* className;
    const char* displayName;
    const char* versionText;
    std::int32_t pluginTypeFlags;
    std::uint32_t pluginTypeFlagsHigh; // always zero
    PluginCreateFn createFn;
    PluginDestroyFn destroyFn;
};
static_assert(sizeof(PluginDescriptor) == 64);
static_assert(offsetof(PluginDescriptor, sourceFile) == 8);
static_assert(offsetof(PluginDescriptor, className) == 16);
static_assert(offsetof(PluginDescriptor, displayName) == 24);
static_assert(offsetof(PluginDescriptor, versionText) == 32);
static_assert(offsetof(PluginDescriptor, pluginTypeFlags) == 40);
static_assert(offsetof(PluginDescriptor, createFn) == 48);
static_assert(offsetof(PluginDescriptor, destroyFn) == 56);

inline constexpr std::int32_t pluginApiVersion = 95;
inline constexpr std::int32_t pluginTypeFlagsDefault = 1;
