#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace orbflick::host {

// A new folder in the system's temporary folder that no other session uses, its name the
// prefix and random digits; nullopt when none could be made, ec saying why (or clear when
// every name tried was taken).
std::optional<std::filesystem::path> newTemporaryFolder(std::string_view prefix,
                                                        std::error_code& ec);

} // namespace orbflick::host
