#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A module file loaded with the platform's loader and unloaded when this goes.
class ModuleFile {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Throws Error naming the file and the loader's reason.
    explicit ModuleFile(const std::string& path);
    ~ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    // Address of the exported name, or nullptr when there is none.
    [[nodiscard]] void* symbol(const char* name) const;
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] void* handle() const { return handle_; }

    template <typename T> [[nodiscard]] T function(const char* name) const {
        return reinterpret_cast<T>(symbol(name));
    }

    // The text at address when it starts inside the loaded image and its NUL comes before the
    // image ends; nullopt otherwise. Only the module's own mapped memory is read.
    [[nodiscard]] std::optional<std::string_view> textInImage(const void* address) const;
    // Whether [address, address + size) lies inside one readable range of the image.
    [[nodiscard]] bool inImage(const void* address, std::size_t size) const;

private:
    // The end of the readable range holding address, or nullopt when none does.
    [[nodiscard]] std::optional<std::uintptr_t> rangeEndAt(std::uintptr_t address) const;

    std::string path_;
    void* handle_;
    std::vector<std::pair<const char*, const char*>> image_; // readable ranges [first, second)
};
