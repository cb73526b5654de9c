/*
 * Turns a list of names into parsed scenarios, finishing one file before opening the next, so that
 * a name that cannot be used throws before the caller gets any source back.
 */
#include "sources.h"

#include "safe_text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

Source readFile(const std::string& name) {
    std::error_code ec;
    // Opening a folder can succeed on some systems, so it is told apart before the stream is
    // tried. An error in this check counts as "not a folder" and is left to the open below.
    if (std::filesystem::is_directory(name, ec)) {
        throw SourceError("cannot read " + safeText(name) + ": it is a folder");
    }
    std::ifstream in(name, std::ios::binary);
    // An empty file is a valid scenario, so read it whole rather than by `<< rdbuf()`.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (!in.is_open() || in.bad()) {
        throw SourceError("cannot read " + safeText(name));
    }
    return Source{parseScenario(text, name), false};
}

} // namespace

std::vector<Source> readSources(std::vector<std::string> names) {
    if (names.empty()) {
        names.emplace_back("-");
    }
    std::vector<Source> sources;
    for (const std::string& name : names) {
        // Standard input is only marked here, with no statements; nothing is read from it.
        sources.push_back(name == "-" ? Source{{}, true} : readFile(name));
    }
    return sources;
}
