#include "supervise/sanitizer_report.h"

#include "engine/temporary_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace orbflick::host {

namespace {

// g++ marks a build with AddressSanitizer only: with UndefinedBehaviorSanitizer alone, a report
// is told as the process's end, as before.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

bool printable(std::string_view word) {
    for (const char c : word) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// Where a summary's place begins: "/src/a.cpp:7", "a.cpp:9:63", "(/lib/x.so+0x11a9)", or an
// absolute file named without its line.
bool placeLike(std::string_view word) {
    return word.front() == '(' || word.front() == '/' || word.find(':') != std::string_view::npos;
}

// "AddressSanitizer: heap-use-after-free /src/a.cpp:7 in main" without its place.
std::optional<std::string> summaryCause(std::string_view summary) {
    const std::size_t colon = summary.find(": ");
    constexpr std::string_view suffix = "Sanitizer";
    const std::string_view name = summary.substr(0, colon);
    if (colon == std::string_view::npos || name.size() <= suffix.size() ||
        !name.ends_with(suffix)) {
        return std::nullopt;
    }
    for (const char c : name) {
        if ((c < 'A' || c > 'Z') && (c < 'a' || c > 'z')) {
            return std::nullopt;
        }
    }
    std::string kind;
    std::string_view rest = summary.substr(colon + 2);
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view word = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        if (word.empty()) {
            continue;
        }
        if (placeLike(word)) {
            break; // a path may hold any byte
        }
        if (!printable(word)) {
            return std::nullopt;
        }
        kind += (kind.empty() ? "" : " ") + std::string(word);
    }
    if (kind.ends_with('.')) {
        kind.pop_back();
    }
    if (kind.empty()) {
        return std::nullopt;
    }
    return std::string(name) + ": " + kind;
}

// NAME=VALUE with the user's own options of that name first: of two, the last counts.
std::string withUsers(const char* name, const std::string& ours) {
    const char* users = std::getenv(name);
    return std::string(name) + "=" +
           (users != nullptr && *users != '\0' ? std::string(users) + ":" : "") + ours;
}

} // namespace

std::optional<std::string> sanitizerCause(std::string_view report) {
    constexpr std::string_view lead = "SUMMARY: ";
    std::size_t at = 0;
    for (std::size_t end = report.find('\n'); end != std::string_view::npos;
         at = end + 1, end = report.find('\n', at)) {
        // A line with no end is one the dying child did not finish.
        const std::string_view line = report.substr(at, end - at);
        if (line.starts_with(lead)) {
            if (std::optional<std::string> cause = summaryCause(line.substr(lead.size()))) {
                return cause;
            }
        }
    }
    return std::nullopt;
}

SanitizerReports::SanitizerReports() {
    if (!sanitized) {
        return;
    }
    std::error_code ec;
    const std::optional<std::filesystem::path> folder =
        newTemporaryFolder("orbflick-host-reports-", ec);
    if (!folder) {
        return; // the report goes to the child's standard error, unnamed
    }
    const std::string path = (*folder / "report").string();
    // The sanitizers' options are split at these, quoted or not.
    if (path.find_first_of(":, \t\r\n\"'") != std::string::npos) {
        std::filesystem::remove_all(*folder, ec);
        return;
    }
    path_ = path;
}

SanitizerReports::~SanitizerReports() {
    if (!path_.empty()) {
        std::error_code ec;
        // Best effort; with whatever else the child's own children wrote there.
        std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ec);
    }
}

std::vector<std::string> SanitizerReports::environment(std::string_view asanOptions) const {
    if (path_.empty()) {
        return {withUsers("ASAN_OPTIONS", std::string(asanOptions))};
    }
    const std::string log = "log_path=" + path_;
    // UndefinedBehaviorSanitizer writes no summary unless asked to; as g++ links it, it writes
    // only that summary into the file and the rest on standard error, which comes first all the
    // same.
    return {withUsers("ASAN_OPTIONS", std::string(asanOptions) + ":" + log),
            withUsers("UBSAN_OPTIONS", "print_summary=1:" + log)};
}

std::string SanitizerReports::take(long id) {
    if (path_.empty()) {
        return {};
    }
    const std::string file = path_ + "." + std::to_string(id);
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return {};
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return text;
}

} // namespace orbflick::host
