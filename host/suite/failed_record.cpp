/*
 * Keeps a small text record of failed files, grouped by the run they belong to. A `run` line opens
 * a group and the `file` lines after it fill it, with names escaped so that each stays on its
 * line. Looking up a key parses the whole record; recording one parses it, puts the key's new list
 * last, trims the oldest runs and replaces the file through a temporary one. A record that does
 * not parse counts as absent when read, and the next recording starts afresh.
 */
#include "suite/failed_record.h"

#include "language/safe_text.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace orbflick::host {

namespace {

constexpr std::string_view header =
    "# orbflick-host: the files that did not pass, by the --each run they come from; safe to "
    "delete\n";
constexpr std::string_view runLead = "run ";
constexpr std::string_view fileLead = "file ";
constexpr std::size_t runsKept = 32;

using Runs = std::vector<std::pair<std::string, std::vector<std::string>>>;

// One line each: `%`, the control bytes and DEL as %XX, so that any name fits on a line.
std::string encoded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // `%` has to be escaped as well, or decoding would take a name's own `%41` for an `A`.
        // `50%` is written as `50%25`, a newline as `%0A`.
        if (byte == '%' || byte < 0x20 || byte == 0x7f) {
            // Room for `%`, two hex digits and the terminating null.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes encoded. One broken escape gives nullopt for the whole text, so that no wrong file name
// is handed on.
std::optional<std::string> decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Near the end of the text this view is shorter than 2, and empty when `%` comes last; the
        // size test below refuses both.
        const std::string_view digits = text.substr(i + 1, 2);
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // from_chars reports no error for `4g`: it reads the 4 and stops. Comparing the end
        // catches that.
        if (digits.size() != 2 || ec != std::errc{} || end != digits.data() + 2) {
            return std::nullopt;
        }
        out += static_cast<char>(value);
        // Skips the two digits; the loop's own step passes the `%`.
        i += 2;
    }
    return out;
}

// The runs recorded, oldest first; nullopt when there is no record or it is not one of ours.
std::optional<Runs> readRuns() {
    std::ifstream in(failedRecordPath(), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    Runs runs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        // The order of lines matters: a file line belongs to the latest run line, and one that
        // comes before any run makes the record unreadable.
        if (line.starts_with(runLead)) {
            std::optional<std::string> key = decoded(std::string_view(line).substr(runLead.size()));
            if (!key) {
                return std::nullopt;
            }
            runs.emplace_back(std::move(*key), std::vector<std::string>{});
        } else if (line.starts_with(fileLead) && !runs.empty()) {
            std::optional<std::string> file =
                decoded(std::string_view(line).substr(fileLead.size()));
            if (!file) {
                return std::nullopt;
            }
            runs.back().second.push_back(std::move(*file));
        } else {
            return std::nullopt;
        }
    }
    return runs;
}

} // namespace

std::string failedRecordPath() {
    return (std::filesystem::path(hostFolder) / "failed").string();
}

std::optional<std::vector<std::string>> lastFailed(const std::string& key) {
    const std::optional<Runs> runs = readRuns();
    if (!runs) {
        return std::nullopt;
    }
    const auto run = std::find_if(runs->rbegin(), runs->rend(),
                                  [&](const auto& recorded) { return recorded.first == key; });
    // A run recorded with no failed files gives an empty list, which a caller can tell from
    // nullopt, no record.
    return run == runs->rend() ? std::nullopt : std::make_optional(run->second);
}

std::string recordFailed(const std::string& key, const std::vector<std::string>& failed) {
    Runs runs = readRuns().value_or(Runs{});
    // Removed and then appended, so that a key has one entry and the order stays oldest first,
    // which the trimming below relies on.
    std::erase_if(runs, [&](const auto& recorded) { return recorded.first == key; });
    runs.emplace_back(key, failed);
    if (runs.size() > runsKept) {
        // With 33 runs, end - 32 is the second one, so just the oldest goes.
        runs.erase(runs.begin(), runs.end() - runsKept);
    }
    std::string text(header);
    for (const auto& [recorded, files] : runs) {
        text.append(runLead).append(encoded(recorded)).push_back('\n');
        for (const std::string& file : files) {
            text.append(fileLead).append(encoded(file)).push_back('\n');
        }
    }
    const std::string path = failedRecordPath();
    const std::string cannot = "cannot record the files that failed in " + safeText(path) + ": ";
    std::error_code ec;
    std::filesystem::create_directories(hostFolder, ec);
    if (ec) {
        return cannot + safeText(ec.message());
    }
    // Its own: another run from the same folder may be writing one too.
    const std::string partial =
        path + "." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
        ".partial";
    {
        // The block closes the stream before the rename, which Windows can refuse for a file still
        // open.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        // Brings out a late failure, such as a full disk, while the stream's state can still be
        // tested.
        out.flush();
        if (!out) {
            std::filesystem::remove(partial, ec);
            return cannot + "it cannot be written";
        }
    }
    // Puts the finished text in place of the old record in one step, so that a reader does not
    // meet half of it.
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        return cannot + safeText(ec.message());
    }
    return {};
}

} // namespace orbflick::host
