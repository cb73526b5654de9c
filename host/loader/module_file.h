#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbflick::host {

// The readable ranges of a loaded image: what a host may read of a module it does not trust yet.
class ImageRanges {
public:
    void add(const void* first, std::size_t size);
    // The text at address when it starts inside a range and its NUL comes before that range
    // ends; nullopt otherwise. Nothing outside the ranges is read.
    [[nodiscard]] std::optional<std::string_view> text(const void* address) const;
    // Whether [address, address + size) lies inside one range.
    [[nodiscard]] bool contains(const void* address, std::size_t size) const;

private:
    // The end of the range holding address, or nullopt when none does.
    [[nodiscard]] std::optional<std::uintptr_t> rangeEndAt(std::uintptr_t address) const;

    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges_; // [first, second)
};

// "it is not a regular file" when what is at path is something else, a folder, a FIFO or a
// device; "" otherwise, also when nothing is there. No module is such a thing, and the loader
// or a copy would wait on a FIFO for ever.
std::string notARegularFile(const std::string& path);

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

    // The module's own mapped memory.
    [[nodiscard]] const ImageRanges& image() const { return image_; }
    [[nodiscard]] std::optional<std::string_view> textInImage(const void* address) const {
        return image_.text(address);
    }
    [[nodiscard]] bool inImage(const void* address, std::size_t size) const {
        return image_.contains(address, size);
    }

private:
    std::string path_;
    void* handle_;
    ImageRanges image_;
};

} // namespace orbflick::host
