#pragma once

// What the console does when the session under it crashes or hangs.

#include <string_view>

namespace orbflick::host {

enum class CrashedWhile {
    ComingToThePrompt, // playing the files before standard input, or a line read from it
    Elsewhere,         // loading the module, onLoad, the files after standard input, the end
};

// At a terminal, a crash on the way to the prompt or in a line typed there is no reason to
// leave the console: a fresh session takes over at the prompt. From a pipe, and anywhere else,
// the crash ends the run as it ends a file.
[[nodiscard]] constexpr bool freshSessionAfterCrash(CrashedWhile when, bool atTerminal) {
    return atTerminal && when == CrashedWhile::ComingToThePrompt;
}

// Told after the crash's report when a fresh session takes over.
inline constexpr std::string_view freshSessionNotice =
    "[host] going on with a fresh session: the module loaded anew, the world as at the start";

} // namespace orbflick::host
