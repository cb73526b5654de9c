#include "app/default_module.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace orbflick::host {

namespace {

#if defined(_WIN32)
const char* const moduleFile = "OrbFlick.dll";
#else
const char* const moduleFile = "OrbFlick.so";
#endif

std::string programFolder() {
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path, n);
#else
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, n > 0 ? static_cast<std::size_t>(n) : 0);
#endif
    const std::size_t slash = self.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

} // namespace

std::string defaultModulePath() {
    const std::string folder = programFolder();
    const std::string beside = folder + "/" + moduleFile;
#if defined(_WIN32)
    return beside;
#else
    // An installed tree keeps the module in lib/orbflick/; a build tree puts it beside the
    // program. When neither file is there, name the one the tree's shape calls for, so the
    // error says where the module was looked for.
    const std::string installedFolder = folder + "/../lib/orbflick";
    const std::string installed = installedFolder + "/" + moduleFile;
    std::error_code ec;
    if (std::filesystem::exists(beside, ec)) {
        return beside;
    }
    if (std::filesystem::exists(installed, ec) ||
        std::filesystem::is_directory(installedFolder, ec)) {
        return installed;
    }
    return beside;
#endif
}

} // namespace orbflick::host
