#pragma once

#include <stdexcept>
#include <string>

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

private:
    std::string path_;
    void* handle_;
};
