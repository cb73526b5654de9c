#pragma once

#include "plugin_host.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

// The module file under watch: the host loads a private copy of it, so a build can replace
// the file at any time (a loaded Windows DLL cannot be overwritten), and tells when the file
// changed on disk since the copy was made. The copies go when this does, after the module.
class ModuleWatch {
public:
    explicit ModuleWatch(std::string path); // throws ModuleError
    ~ModuleWatch();
    ModuleWatch(const ModuleWatch&) = delete;
    ModuleWatch& operator=(const ModuleWatch&) = delete;

    // A fresh copy of the file to load, named for messages by the watched path. Called with
    // no module loaded; throws ModuleError when the file cannot be copied.
    PluginHost::ModuleSource fetch();
    // Whether the file's time or size differ from when it was last fetched.
    [[nodiscard]] bool changed() const;

private:
    using Stamp = std::optional<std::pair<std::filesystem::file_time_type, std::uintmax_t>>;
    [[nodiscard]] Stamp stamp() const;

    std::string path_;
    std::filesystem::path folder_; // private, one subfolder per copy
    Stamp fetched_;
    unsigned copies_ = 0;
};
