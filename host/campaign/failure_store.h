#pragma once

// The failures campaigns keep, one scenario file each named by its seed, so that the next
// campaign plays them first: a fault found once is checked again until it holds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

// The folder a campaign keeps them in by default, in the current one.
std::string defaultFailureFolder();

struct KeptFailure {
    std::string file;   // its path, as the folder was given
    std::uint64_t seed; // from its name
    std::string way;    // how it fails, from its first line
};

// What is kept in `folder`, in seed order; a folder that is not there keeps none. Only files
// keepFailure wrote are the store's, named seed-N.scenario and the way their first line; any
// other is left alone. Throws
// std::runtime_error, one line saying what and where, when the folder cannot be read.
std::vector<KeptFailure> keptFailures(const std::string& folder);

// Keeps the replay of the seed's failure, the way first: written whole or not at all (into
// a .part file beside it, then renamed). Returns its path; throws std::runtime_error, one line,
// when it cannot be written.
std::string keepFailure(const std::string& folder, std::uint64_t seed, const std::string& way,
                        const std::string& replay);

// Why the folder cannot take the store, or "": found before anything plays, the folder made
// if it is missing.
std::string failureFolderProblem(const std::string& folder);

// Removes a kept failure that holds now: "" or one line saying why it could not be.
std::string dropFailure(const KeptFailure& failure);

} // namespace orbflick::host
