#include "engine/watch.h"

#include "engine/temporary_folder.h"
#include "language/safe_text.h"
#include "loader/module_file.h"

#include <system_error>

namespace orbflick::host {

namespace {

// A new folder of the system's temporary folder that no other session uses.
std::filesystem::path privateFolder() {
    std::error_code ec;
    if (std::optional<std::filesystem::path> folder = newTemporaryFolder("orbflick-host-", ec)) {
        return *folder;
    }
    throw ModuleError("--watch: cannot make a private folder in the temporary folder: " +
                      safeText(ec ? ec.message() : "every name tried is taken"));
}

} // namespace

void ModuleWatch::removeCopy() {
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec); // best effort: a temporary folder
        folder_.clear();
    }
}

ModuleWatch::Stamp ModuleWatch::stamp() const {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path_, ec);
    if (ec) {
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

ModuleSource ModuleWatch::fetch() {
    removeCopy(); // the previous copy is no longer loaded
    // Stamped before copying: a change while copying shows as a change next time.
    fetched_ = stamp();
    if (const std::string wrong = notARegularFile(path_); !wrong.empty()) {
        throw ModuleError("cannot load module " + safeText(path_) + ": " + wrong);
    }
    folder_ = privateFolder();
    const std::filesystem::path copy = folder_ / std::filesystem::path(path_).filename();
    std::error_code ec;
    if (!std::filesystem::copy_file(path_, copy, ec)) {
        removeCopy();
        throw ModuleError("cannot load module " + safeText(path_) + ": " +
                          safeText(ec ? ec.message() : "it cannot be copied"));
    }
    return {copy.string(), path_, [this](bool kept) {
#if defined(_WIN32)
                // A loaded DLL holds its file open; one refused or unloaded again does not.
                const bool needed = kept;
#else
                const bool needed = kept && keep_;
#endif
                if (!needed) {
                    removeCopy();
                }
            }};
}

} // namespace orbflick::host
