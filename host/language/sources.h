#pragma once

#include "language/scenario.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The text without the UTF-8 byte-order mark that some editors put at its start.
inline std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xef\xbb\xbf";
    return text.starts_with(mark) ? text.substr(mark.size()) : text;
}

// One source of statements: a file, read and checked before anything runs, or standard input.
struct Source {
    std::vector<Statement> statements;
    bool standardInput = false;
};

// A file that cannot be read; what() says which and why, shown safely.
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads every named file in turn, "-" standing for standard input, and none meaning it.
// Throws SourceError or ScenarioError at the first that cannot be used.
std::vector<Source> readSources(std::vector<std::string> names);
