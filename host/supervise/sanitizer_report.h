#pragma once

// A child built with a sanitizer ends with status 1 when it finds a fault: its report, written
// into a folder of the supervisor's rather than onto the child's standard error, names the cause,
// and is passed on whole as the child's own output.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

// The cause a sanitizer's report names on its first whole SUMMARY line, its source place left
// out: "AddressSanitizer: heap-use-after-free", "AddressSanitizer: 24 byte(s) leaked in 1
// allocation(s)"; nullopt for a text that holds no such line.
std::optional<std::string> sanitizerCause(std::string_view report);

// Where one child's report is written. In a host built without AddressSanitizer (or, by clang,
// UndefinedBehaviorSanitizer) it is nothing: no folder, and no report to read.
class SanitizerReports {
public:
    SanitizerReports();
    ~SanitizerReports();
    SanitizerReports(const SanitizerReports&) = delete;
    SanitizerReports& operator=(const SanitizerReports&) = delete;

    // NAME=VALUE for the child's environment: ASAN_OPTIONS with `asanOptions` and, with a
    // folder, UBSAN_OPTIONS, both after the user's own of those names, so that ours count.
    [[nodiscard]] std::vector<std::string> environment(std::string_view asanOptions) const;
    // What the child of that id wrote, and the file removed; "" for nothing.
    std::string take(long id);

private:
    std::string path_; // the report's path without the id the sanitizer appends; "" for none
};

} // namespace orbflick::host
