#pragma once

#include <string>
#include <string_view>

// Text from a person or a file, made safe to print at a terminal: bytes below 0x20, 0x7F,
// bytes that are not part of valid UTF-8 and the C1 controls become escapes (`\t`, `\x1b`,
// ...). Everything else, valid UTF-8 included, passes unchanged.
std::string safeText(std::string_view text);
