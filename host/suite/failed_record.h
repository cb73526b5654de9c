#pragma once

// The record of the files that did not pass, by the suite they come from, so that the next run
// can play only those: a small file in the current folder, safe to delete.

#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

// What the host keeps of its suites in the folder it plays them from: this record, and the
// replays of their crashes.
inline constexpr const char* hostFolder = ".orbflick-host";

// `.orbflick-host/failed`, in the current folder.
std::string failedRecordPath();

// The files that did not pass in the last run of the suite `key` (its words, module and
// options, as one line); nullopt when there is no record of it, or none that can be read.
std::optional<std::vector<std::string>> lastFailed(const std::string& key);

// Records the files that did not pass in this run of `key`, keeping the records of the other
// suites (the most recent few). Written whole or not at all: "" or what went wrong.
std::string recordFailed(const std::string& key, const std::vector<std::string>& failed);

} // namespace orbflick::host
