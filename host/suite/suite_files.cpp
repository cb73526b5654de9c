/*
 * Turns the words given for a suite into the list of files to play. A word that is no folder goes
 * into the list as it stands; a folder is walked for scenarios, sorted, and each find is named
 * after the word. One set of names spans the words, so a file keeps its first position however
 * often it is named. A folder that cannot be listed or holds no scenario adds a problem, and the
 * words after it are still handled.
 */
#include "suite/suite_files.h"

#include "language/safe_text.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace orbflick::host {

namespace {

namespace fs = std::filesystem;

// The word's separator: a backslash only where it uses no slash.
char separatorOf(const std::string& word) {
    return word.find('\\') != std::string::npos && word.find('/') == std::string::npos ? '\\' : '/';
}

// The scenarios below the folder, relative to it, in name order; a problem sets `problem`.
std::vector<fs::path> scenariosIn(const std::string& folder, std::string& problem) {
    std::vector<fs::path> found;
    std::error_code ec;
    // A folder linked in is part of the suite; a loop of links ends in an error, not for ever.
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink,
                                        ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code kind;
        if (entry.is_directory(kind)) {
            // Only entries below the folder are tested, so a dotted folder given as the word
            // itself is still listed.
            if (entry.path().filename().string().starts_with('.')) {
                it.disable_recursion_pending();
            }
            continue;
        }
        // A linked file counts when it leads to a regular one, since the check follows links.
        if (entry.path().extension() == ".scenario" && entry.is_regular_file(kind)) {
            found.push_back(entry.path().lexically_relative(folder));
        }
    }
    if (ec) {
        problem = "cannot list the folder " + safeText(folder) + ": " + safeText(ec.message());
        return {};
    }
    // Paths compare part by part, not as text: `a/z.scenario` comes before `a.scenario`, because
    // the part `a` is less than `a.scenario`.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

SuiteFiles suiteFiles(const std::vector<std::string>& words) {
    SuiteFiles suite;
    std::set<std::string> seen;
    const auto add = [&](std::string file) {
        // Sameness is by text alone: `t/a.scenario` and `./t/a.scenario` are two entries.
        if (seen.insert(file).second) {
            suite.files.push_back(std::move(file));
        }
    };
    for (const std::string& word : words) {
        std::error_code ec;
        if (!fs::is_directory(word, ec)) {
            add(word);
            continue;
        }
        std::string problem;
        const std::vector<fs::path> found = scenariosIn(word, problem);
        if (!problem.empty()) {
            suite.problems.push_back(std::move(problem));
            continue;
        }
        if (found.empty()) {
            suite.problems.push_back("no *.scenario file in the folder " + safeText(word));
            continue;
        }
        const char separator = separatorOf(word);
        const bool ended = word.ends_with('/') || word.ends_with('\\');
        for (const fs::path& relative : found) {
            // Built with slashes first, then turned to the word's separator: `t\sub` with
            // `x/a.scenario` below it gives `t\sub\x\a.scenario`, while `t/` already ends in one
            // and gives `t/x/a.scenario`.
            std::string tail = relative.generic_string();
            std::replace(tail.begin(), tail.end(), '/', separator);
            add(ended ? word + tail : word + separator + tail);
        }
    }
    return suite;
}

} // namespace orbflick::host
