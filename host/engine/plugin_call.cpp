/*
 * Runs an action under a catch-all, so that a plugin's exception comes back as a returned verdict.
 */
#include "engine/plugin_call.h"

#include "language/safe_text.h"

#include <exception>

namespace orbflick::host {

Verdict guarded(const std::string& where, const std::function<void()>& action) {
    std::string what;
    try {
        action();
        return Verdict();
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "an exception that is not a std::exception";
    }
    // Reached from either catch; a clean return has already left above.
    return Verdict::failure(Verdict::Kind::PluginFailed, where,
                            "the plugin failed: " + safeText(what));
}

} // namespace orbflick::host
