/*
 * Loads a shared library with the system's loader, looks up its exported names and unloads it
 * again, with one branch for Windows and one for the rest. The constructor throws when loading
 * fails, so a finished object holds a handle that the other methods use unchecked.
 */
#include "module_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
std::string lastError() {
    char* text = nullptr;
    const DWORD code = GetLastError();
    // The system allocates the text and stores its address in text, which LocalFree releases
    // below. On failure text stays null and the message is the error number.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text != nullptr ? text : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}
#endif

} // namespace

ModuleFile::ModuleFile(const std::string& path) : path_(path) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(path.c_str());
    if (handle_ == nullptr) {
        throw Error("cannot load module " + path + ": " + lastError());
    }
#else
    // RTLD_NOW resolves the functions the module needs here, so a missing one fails the load
    // instead of a later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw Error("cannot load module " + path + ": " + (reason != nullptr ? reason : "unknown"));
    }
#endif
}

ModuleFile::~ModuleFile() {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* ModuleFile::symbol(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}
