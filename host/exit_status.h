#pragma once

#include "plugin_host.h"

// The host's exit statuses, as its manual lists them.
inline constexpr int exitOk = 0;
inline constexpr int exitFailed = 1; // an expectation failed or the plugin failed
inline constexpr int exitUsage = 2;  // usage, an unreadable file, a malformed line, a module

inline int toExit(PluginHost::Outcome outcome) {
    switch (outcome) {
    case PluginHost::Outcome::Ok:
    case PluginHost::Outcome::Quit:
        return exitOk;
    case PluginHost::Outcome::ModuleFailed:
        return exitUsage;
    default:
        return exitFailed;
    }
}
