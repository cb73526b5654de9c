#include "language/sources.h"

#include "language/safe_text.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace {

// The C library's reason reads the same on Linux and on Windows, where the system's own
// messages (std::filesystem's) would not.
[[noreturn]] void cannotRead(const std::string& name, std::string_view otherwise) {
    const std::string reason =
        errno != 0 ? std::generic_category().message(errno) : std::string(otherwise);
    throw SourceError("cannot read " + safeText(name) + ": " + safeText(reason));
}

Source readFile(const std::string& name) {
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) {
        throw SourceError("cannot read " + safeText(name) + ": it is a folder");
    }
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        cannotRead(name, "it cannot be opened");
    }
    // An empty file is a valid scenario, so read until the end rather than by size.
    std::string text;
    char buffer[4096];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        text.append(buffer, got);
    }
    if (std::ferror(file.get()) != 0) {
        cannotRead(name, "it cannot be read to the end");
    }
    return Source{parseScenario(withoutByteOrderMark(text), name), false};
}

} // namespace

std::vector<Source> readSources(std::vector<std::string> names) {
    if (names.empty()) {
        names.emplace_back("-");
    }
    std::vector<Source> sources;
    for (const std::string& name : names) {
        sources.push_back(name == "-" ? Source{{}, true} : readFile(name));
    }
    return sources;
}
