/*
 * Stores failed seeds as scenario files and finds them again. keepFailure puts the way in a
 * leading comment line and the replay after it; keptFailures takes back only files whose name and
 * first line both have that shape, so fileName and seedOf, and the writer and wayIn, must change
 * together. Listing and keeping throw when they fail, while failureFolderProblem and dropFailure
 * hand back a line of text, empty when there is nothing to report.
 */
#include "campaign/failure_store.h"

#include "language/safe_text.h"
#include "suite/failed_record.h"
#include "supervise/crash_report.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace orbflick::host {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view nameLead = "seed-";
constexpr std::string_view nameEnd = ".scenario";
// The first line of a kept file: what the next campaign compares a new failure with. A comment,
// so that the file plays as the scenario it is.
constexpr std::string_view wayLead = "# fails as: ";

std::optional<std::uint64_t> seedOf(const std::string& name) {
    if (!name.starts_with(nameLead) || !name.ends_with(nameEnd)) {
        return std::nullopt;
    }
    // The two ends cannot overlap, as no tail of nameLead begins nameEnd, so the length cannot
    // wrap: seed-42.scenario has 16 characters, and 16 - 5 - 9 leaves the 2 digits.
    const std::string_view digits = std::string_view(name).substr(
        nameLead.size(), name.size() - nameLead.size() - nameEnd.size());
    std::uint64_t seed = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
    // Refuses a number too big for 64 bits, and one followed by anything else: for 12x the parse
    // stops at the x, short of the end.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return seed;
}

std::string fileName(std::uint64_t seed) {
    return std::string(nameLead) + std::to_string(seed) + std::string(nameEnd);
}

// A file that cannot be opened reads as an empty line and so has no way: keptFailures passes over
// it rather than throwing.
std::optional<std::string> wayIn(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string first;
    std::getline(in, first);
    if (!first.empty() && first.back() == '\r') {
        first.pop_back();
    }
    if (!first.starts_with(wayLead)) {
        return std::nullopt;
    }
    return first.substr(wayLead.size());
}

} // namespace

std::string defaultFailureFolder() {
    return std::string(hostFolder) + "/failures";
}

std::vector<KeptFailure> keptFailures(const std::string& folder) {
    std::vector<KeptFailure> kept;
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        return kept;
    }
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Digits alone are not enough: seed-007.scenario parses as 7, but fileName(7) is
        // seed-7.scenario, so it is left out and no seed is listed twice.
        const std::optional<std::uint64_t> seed = seedOf(name);
        // Kept apart from ec, so that one entry whose type cannot be told does not end the
        // listing.
        std::error_code type;
        // Only what keepFailure writes: a file of its name, its first line the way.
        if (seed && name == fileName(*seed) && it->is_regular_file(type)) {
            if (std::optional<std::string> way = wayIn(it->path())) {
                kept.push_back({pathInFolder(folder, name), *seed, std::move(*way)});
            }
        }
    }
    if (ec) {
        throw std::runtime_error("cannot read the kept failures in " + safeText(folder) + ": " +
                                 safeText(ec.message()));
    }
    std::sort(kept.begin(), kept.end(),
              [](const KeptFailure& a, const KeptFailure& b) { return a.seed < b.seed; });
    return kept;
}

std::string failureFolderProblem(const std::string& folder) {
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
        return "cannot keep failures in " + safeText(folder) + ": it is not a folder";
    }
    if (fs::create_directories(folder, ec); ec) {
        return "cannot keep failures in " + safeText(folder) + ": " + safeText(ec.message());
    }
    return {};
}

std::string keepFailure(const std::string& folder, std::uint64_t seed, const std::string& way,
                        const std::string& replay) {
    const fs::path path = pathInFolder(folder, fileName(seed));
    const fs::path part = path.string() + ".part";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        throw std::runtime_error("cannot make " + safeText(folder) + ": " + safeText(ec.message()));
    }
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        // The way must stay on one line: a line break in it would push its rest into the replay as
        // statements.
        std::string line = way;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::replace(line.begin(), line.end(), '\r', ' ');
        out << wayLead << line << '\n' << replay;
        // Closed before the test, since buffered text may fail to reach the disk only here.
        out.close();
        if (!out) {
            fs::remove(part, ec);
            throw std::runtime_error("cannot write " + safeText(part.string()));
        }
    }
    // Replaces what an earlier campaign kept for the same seed.
    fs::rename(part, path, ec);
    if (ec) {
        // Copied first, because the remove below overwrites ec.
        const std::string why = ec.message();
        fs::remove(part, ec);
        throw std::runtime_error("cannot write " + safeText(path.string()) + ": " + safeText(why));
    }
    return path.string();
}

std::string dropFailure(const KeptFailure& failure) {
    std::error_code ec;
    // A file already gone is no error here, so it counts as removed.
    fs::remove(failure.file, ec);
    return ec ? "cannot remove " + safeText(failure.file) + ": " + safeText(ec.message()) : "";
}

} // namespace orbflick::host
