#pragma once

#include "engine/module_source.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace orbflick::host {

// The module file under watch: the host loads a private copy of it, so a build can replace
// the file at any time (a loaded Windows DLL cannot be overwritten), and tells when the file
// changed on disk since the copy was made. A copy the module is not kept from (refused, or
// failing the record check) goes at once, a loaded one at the next copy or when this goes. On
// Linux, where a loaded module needs its file no longer, a copy may go as soon as it is
// loaded (keepLoaded false), so that nothing is left behind even when the session is killed;
// a supervised session keeps it, as its crash's frames are named from it.
class ModuleWatch {
public:
    ModuleWatch(std::string path, bool keepLoaded) : path_(std::move(path)), keep_(keepLoaded) {}
    ~ModuleWatch() { removeCopy(); }
    ModuleWatch(const ModuleWatch&) = delete;
    ModuleWatch& operator=(const ModuleWatch&) = delete;

    // A fresh copy of the file to load, named for messages by the watched path. Called with
    // no module loaded; throws ModuleError when the file cannot be copied.
    ModuleSource fetch();
    // Whether the file's time or size differ from when it was last fetched.
    [[nodiscard]] bool changed() const;

private:
    using Stamp = std::optional<std::pair<std::filesystem::file_time_type, std::uintmax_t>>;
    [[nodiscard]] Stamp stamp() const;
    void removeCopy();

    std::string path_;
    bool keep_;
    std::filesystem::path folder_; // private to this session, holding the copy; empty if none
    Stamp fetched_;
};

} // namespace orbflick::host
