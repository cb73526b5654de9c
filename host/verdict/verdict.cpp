#include "verdict/verdict.h"

#include <array>

namespace orbflick::host {

std::string_view kindName(Verdict::Kind kind) {
    static constexpr std::array<std::string_view, kindCount> names{
        "held",          "quit",
        "interrupted",   "expectation failed",
        "plugin failed", "watch failed",
        "malformed",     "unusable module",
        "unusable file", "unusable output",
        "usage",         "crashed",
        "hung",          "ended the process",
        "stopped",
    };
    const auto at = static_cast<std::size_t>(kind);
    return at < names.size() ? names[at] : "unknown";
}

std::string verdictLine(const Verdict& verdict) {
    return verdict.where.empty() ? verdict.message : verdict.where + ": " + verdict.message;
}

} // namespace orbflick::host
