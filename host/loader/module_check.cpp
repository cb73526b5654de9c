/*
 * Decides whether a loaded module's exported record can be accepted, and returns the first
 * mismatch as a phrase that a message can end with. The ModuleFile overload looks up the three
 * names and hands their addresses to the other one, which does the checking. The order matters:
 * the record must be present and inside the image before it is copied, and its fields are compared
 * only after that.
 */
#include "loader/module_check.h"

#include "ModHostPlugin.h"

#include <cstring>
#include <utility>

namespace orbflick::host {

std::string checkDescriptor(const ModuleExports& names, const ImageRanges& image) {
    const void* record = names.exports;
    if (record == nullptr) {
        return "it exports no `exports` record";
    }
    const void* create = names.getPlugin;
    const void* destroy = names.deleteMe;
    if (create == nullptr || destroy == nullptr) {
        // When both are missing, getPlugin is the one named.
        return std::string("it exports no `") + (create == nullptr ? "getPlugin" : "deleteMe") +
               "`";
    }
    if (!image.contains(record, sizeof(PluginDescriptor))) {
        return "its `exports` record lies outside the module";
    }
    PluginDescriptor d;
    // Copied because the range check says nothing of the address's alignment; the later checks all
    // use this one copy.
    std::memcpy(&d, record, sizeof d);
    // The high part is compared on its own, so a matching low part with stray high bytes is still
    // refused, and the message says so.
    if (d.apiVersion != pluginApiVersion || d.apiVersionHigh != 0) {
        return "its apiVersion is " + std::to_string(d.apiVersion) +
               (d.apiVersionHigh != 0 ? " with non-zero high bytes" : "") + ", not " +
               std::to_string(pluginApiVersion);
    }
    if (d.pluginTypeFlags != pluginTypeFlagsDefault || d.pluginTypeFlagsHigh != 0) {
        return "its pluginTypeFlags are " + std::to_string(d.pluginTypeFlags) +
               (d.pluginTypeFlagsHigh != 0 ? " with non-zero high bytes" : "") + ", not " +
               std::to_string(pluginTypeFlagsDefault);
    }
    // Only addresses are compared; neither function is called here.
    if (reinterpret_cast<const void*>(d.createFn) != create) {
        return "its createFn is not the exported getPlugin";
    }
    if (reinterpret_cast<const void*>(d.destroyFn) != destroy) {
        return "its destroyFn is not the exported deleteMe";
    }
    const std::pair<const char*, const char*> texts[] = {{"sourceFile", d.sourceFile},
                                                         {"className", d.className},
                                                         {"displayName", d.displayName},
                                                         {"versionText", d.versionText}};
    for (const auto& [field, address] : texts) {
        // An empty text passes, as only a missing result is refused.
        if (!image.text(address)) {
            return std::string("its ") + field +
                   " does not point to NUL-terminated text inside the module";
        }
    }
    return {};
}

std::string checkDescriptor(const ModuleFile& module) {
    return checkDescriptor(ModuleExports{module.symbol("exports"), module.symbol("getPlugin"),
                                         module.symbol("deleteMe")},
                           module.image());
}

} // namespace orbflick::host
