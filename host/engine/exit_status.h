#pragma once

#include "engine/plugin_host.h"

namespace orbflick::host {

// The host's exit statuses, as its manual lists them.
inline constexpr int exitOk = 0;
inline constexpr int exitFailed = 1;  // an expectation failed or the plugin failed
inline constexpr int exitUsage = 2;   // usage, an unreadable file, a malformed line, a module
inline constexpr int exitCrashed = 3; // the plugin crashed, hung or ended the process
// A session ended in order by a signal ends with 128 and the signal's number, as a shell
// reports a program the signal ended: 130 for SIGINT, 143 for SIGTERM.
inline constexpr int exitBySignal = 128;

// The status of a session that a signal asked to stop.
inline int stoppedStatus(const Progress& progress) {
    return exitBySignal + progress.signal.load(std::memory_order_relaxed);
}

inline int toExit(PluginHost::Outcome outcome) {
    switch (outcome) {
    case PluginHost::Outcome::Ok:
    case PluginHost::Outcome::Quit:
    case PluginHost::Outcome::Interrupted:
    case PluginHost::Outcome::Stopped:
        return exitOk;
    case PluginHost::Outcome::ModuleFailed:
        return exitUsage;
    default:
        return exitFailed;
    }
}

} // namespace orbflick::host
