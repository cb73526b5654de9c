/*
 * Names verdict kinds, builds failure verdicts and words the line they are reported with.
 */
#include "verdict/verdict.h"

#include <array>

namespace orbflick::host {

std::string_view kindName(Verdict::Kind kind) {
    // In the enum's order, since the kind's number is the index; a new kind needs its name at the
    // same place.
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

Verdict Verdict::failure(Kind kind, std::string where, std::string message) {
    Verdict verdict = of(kind);
    // A statement's place is SOURCE:LINE, the line a whole number from 1; a name may hold ':'.
    const std::size_t colon = where.rfind(':');
    const std::size_t digits = colon == std::string::npos ? 0 : where.size() - colon - 1;
    if (colon != std::string::npos && colon > 0 && digits > 0 && digits <= 18 &&
        where.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
        where[colon + 1] != '0') {
        // Both parts are copied out before where is moved from.
        verdict.source = where.substr(0, colon);
        verdict.line = std::stoll(where.substr(colon + 1));
    }
    verdict.where = std::move(where);
    verdict.message = std::move(message);
    return verdict;
}

std::string verdictLine(const Verdict& verdict) {
    if (verdict.where.empty() || verdict.message.empty()) {
        return verdict.where + verdict.message;
    }
    return verdict.where + ": " + verdict.message;
}

} // namespace orbflick::host
