// Compiled into every plugin module, which exports the base class whole.
#include "ModHostPlugin.h"

namespace ModHost::Plugin {

// Member-wise semantics give exactly the host's ownership rules: copies take a share of
// cvarManager then gameWrapper, destruction releases gameWrapper first, and self-assignment
// of a shared_ptr, by copy or by move, changes nothing.
ModHostPlugin::ModHostPlugin() = default;
ModHostPlugin::ModHostPlugin(const ModHostPlugin& other) = default;
ModHostPlugin::ModHostPlugin(ModHostPlugin&& other) noexcept = default;
ModHostPlugin::~ModHostPlugin() = default;
ModHostPlugin& ModHostPlugin::operator=(const ModHostPlugin& other) = default;
ModHostPlugin& ModHostPlugin::operator=(ModHostPlugin&& other) noexcept = default;

void ModHostPlugin::onLoad() {}
void ModHostPlugin::onUnload() {}

} // namespace ModHost::Plugin
