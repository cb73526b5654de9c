/*
 * Keeps numbered copies of a watched module file in a folder of its own and compares the file's
 * time and size with those noted at the last fetch. Each fetch drops the previous copy, notes the
 * stamp and copies the file into a new subfolder.
 */
#include "watch.h"

#include "safe_text.h"

#include <random>
#include <system_error>

ModuleWatch::ModuleWatch(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (!ec) {
        std::random_device random;
        for (int attempt = 0; attempt < 10; ++attempt) {
            const auto name =
                "orbflick-host-" + std::to_string(random()) + std::to_string(random());
            // False without an error means the name already exists, so another is tried.
            if (std::filesystem::create_directory(temp / name, ec) && !ec) {
                folder_ = temp / name;
                return;
            }
        }
    }
    throw ModuleError("--watch: cannot make a private folder in the temporary folder: " +
                      safeText(ec ? ec.message() : "every name tried is taken"));
}

ModuleWatch::~ModuleWatch() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec); // best effort: it is the system's temporary folder
}

ModuleWatch::Stamp ModuleWatch::stamp() const {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path_, ec);
    if (ec) {
        // No stamp stands for a file that cannot be examined, and two such stamps compare equal: a
        // file gone since a good fetch counts as changed, one still missing after a failed fetch
        // does not.
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path_, ec);
    if (ec) {
        return std::nullopt;
    }
    return std::make_pair(time, size);
}

bool ModuleWatch::changed() const {
    return stamp() != fetched_;
}

PluginHost::ModuleSource ModuleWatch::fetch() {
    std::error_code ec;
    // The previous copy is no longer loaded.
    if (copies_ > 0) {
        std::filesystem::remove_all(folder_ / std::to_string(copies_), ec);
    }
    // Counted before anything can throw, so the next fetch also clears what a failed one left
    // behind.
    ++copies_;
    const std::filesystem::path dir = folder_ / std::to_string(copies_);
    const std::filesystem::path copy = dir / std::filesystem::path(path_).filename();
    // Stamped before copying: a change while copying shows as a change next time.
    fetched_ = stamp();
    if (!std::filesystem::create_directory(dir, ec) ||
        !std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing,
                                    ec)) {
        throw ModuleError("cannot load module " + safeText(path_) + ": " +
                          safeText(ec ? ec.message() : "it cannot be copied"));
    }
    return {copy.string(), path_};
}
