#pragma once

// The files a suite plays, from the words it was given.

#include <string>
#include <vector>

namespace orbflick::host {

struct SuiteFiles {
    std::vector<std::string> files; // as they are shown and played, each once
    // What cannot be played at all, one line each: a folder that cannot be listed or holds no
    // scenario. A word that names no folder is taken for a file, which then fails on its own.
    std::vector<std::string> problems;
};

// A word that names a folder stands for every `*.scenario` file in it and below, in name
// order, but for those in folders whose names start with a dot (a build's, a tool's, the
// host's own replays); any other word is a file, as given. The files of a folder are named
// after the word, with the separator it uses.
SuiteFiles suiteFiles(const std::vector<std::string>& words);

} // namespace orbflick::host
