#pragma once

#include "language/scenario.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbflick::host {

// The text without the UTF-8 byte-order mark that some editors put at its start.
inline std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xef\xbb\xbf";
    return text.starts_with(mark) ? text.substr(mark.size()) : text;
}

// One source of statements: a file, read and checked before anything runs, or standard input.
struct Source {
    std::vector<Statement> statements;
    bool standardInput = false;
    std::string name{}; // as given: the places of its statements are named after it
    // A file's lines as read, each ended by '\n': what a supervised session plays, so that a pipe
    // read here, or a file changed since, is played as it was checked.
    std::string text{};
};

// At most this many malformed lines are reported, over all the files named; a file is read
// no further than its own that many-th.
inline constexpr std::size_t reportedMalformedLines = 20;

// Files that cannot be used: each line says which and why, shown safely, in the order found.
// what() is the first line.
class SourceError : public std::runtime_error {
public:
    explicit SourceError(std::vector<std::string> lines)
        : std::runtime_error(lines.front()), lines_(std::move(lines)) {}
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// Reads every named file in turn, "-" standing for standard input, and none meaning it.
// Throws SourceError after reading them all when any cannot be used: a file that cannot be
// read, every malformed line up to reportedMalformedLines, then how many more were found.
std::vector<Source> readSources(std::vector<std::string> names);

// The file NAME's statements from its text as readSources kept it, without opening the file:
// what was read and checked before, played elsewhere. Throws ScenarioError at a bad line.
Source sourceFromText(std::string name, std::string text);

} // namespace orbflick::host
