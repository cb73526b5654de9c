#pragma once

#include "wrappers.h"

#include <fmt/format.h>

#include <memory>
#include <string_view>

// The module's console; onLoad fills it from the plugin's cvarManager.
extern std::shared_ptr<CVarManagerWrapper> globalCvarManager;

// Writes one console line. The message is a format string parsed at run time (so "{{" shows
// "{"), formatted with no arguments; a rejected one throws fmt::format_error and logs nothing.
inline void logToConsole(std::string_view message) {
    CVarManagerWrapper* const console = globalCvarManager.get();
    if (console == nullptr) {
        return;
    }
    console->log(
        fmt::vformat(fmt::string_view(message.data(), message.size()), fmt::format_args{}));
}
