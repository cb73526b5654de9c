#pragma once

#include "scenario.h"

#include <stdexcept>
#include <string>
#include <vector>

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
