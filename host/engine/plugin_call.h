#pragma once

#include "engine/progress.h"
#include "verdict/verdict.h"

#include <functional>
#include <string>

namespace orbflick::host {

// Runs a call into the plugin, marked in progress as one.
template <typename Call> auto intoPlugin(Progress& progress, Call&& call) {
    struct Mark {
        Progress& progress;
        explicit Mark(Progress& p) : progress(p) { progress.enterPlugin(); }
        ~Mark() { progress.leavePlugin(); }
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;
    } mark(progress);
    return call();
}

// Runs action, turning whatever leaves the plugin into its failure at where.
Verdict guarded(const std::string& where, const std::function<void()>& action);

} // namespace orbflick::host
