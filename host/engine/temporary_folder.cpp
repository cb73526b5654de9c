/*
 * Makes a randomly named folder under the system's temporary path, giving up after ten tries.
 */
#include "engine/temporary_folder.h"

#include <random>
#include <string>

namespace orbflick::host {

std::optional<std::filesystem::path> newTemporaryFolder(std::string_view prefix,
                                                        std::error_code& ec) {
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return std::nullopt;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::filesystem::path folder =
            temp / (std::string(prefix) + std::to_string(random()) + std::to_string(random()));
        // A directory already there gives false with ec clear, so the loop tries another name;
        // creation itself settles who owns it.
        if (std::filesystem::create_directory(folder, ec) && !ec) {
            return folder;
        }
    }
    return std::nullopt;
}

} // namespace orbflick::host
