#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one. Overlong
// forms, surrogates and code points past U+10FFFF are not valid.
std::size_t utf8Length(std::string_view text, std::size_t i);

// Text from a person or a file, made safe to print at a terminal: bytes below 0x20, 0x7F,
// bytes that are not part of valid UTF-8 and the C1 controls become escapes (`\t`, `\x1b`,
// ...); so do the characters that are invisible or reorder what follows them, as `\u202e`:
// the bidirectional controls, the zero-width ones and the word joiners, U+FEFF, the soft
// hyphen and the line and paragraph separators. Everything else, valid UTF-8 included, passes
// unchanged.
std::string safeText(std::string_view text);

// How much of a text quotedText shows, in raw bytes.
inline constexpr std::size_t quotedLimit = 200;

// Text the host quotes, safe and in double quotes. Past quotedLimit bytes only its start is
// shown, never half a character, then its length: `"start..." (10485760 bytes)`.
std::string quotedText(std::string_view text);

// `orbflick-host` with these arguments, as a replay's first comment shows the command that
// plays the session again: each word quoted for a POSIX shell where it needs it, the whole
// made safe.
std::string commandText(const std::vector<std::string>& arguments);

} // namespace orbflick::host
