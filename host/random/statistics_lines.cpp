/*
 * Turns the rule counts of a played session into the text lines it ends with. One pass each over
 * the statement forms, the push conditions and the cooldown edges builds the fragments of a line,
 * and the last two passes, with a check on the pushes between them, also gather what stayed at
 * zero. Those gaps become a closing warning, so the result has three lines, or four when something
 * was never reached.
 */
#include "random/statistics_lines.h"

#include "language/language.h"

namespace orbflick::host {

namespace {

std::string statementName(const language::Form& form) {
    std::string name;
    for (const std::string_view word : form.words) {
        name += (name.empty() ? "" : " ") + std::string(word);
    }
    return name;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

} // namespace

// Only the last letter picks the ending: 2 with "push" gives "2 pushes", 2 with "shot" gives "2
// shots". Zero takes the plural too, as in "0 pushes".
std::string counted(std::int64_t n, std::string_view what) {
    const std::string_view plural = what.ends_with('h') ? "es" : "s";
    return std::to_string(n) + ' ' + std::string(what) + std::string(n == 1 ? "" : plural);
}

std::vector<std::string> statisticsLines(std::string_view name, const RuleStatistics& s) {
    const std::string prefix = std::string(name) + ": ";
    std::vector<std::string> played;
    std::int64_t statements = 0;
    // In the order `help` lists them; a form of the same kind as one before it adds nothing.
    std::array<bool, RuleStatistics::kinds> named{};
    for (const language::Form& form : language::forms()) {
        const auto kind = static_cast<std::size_t>(form.kind);
        // Counts are kept per kind, not per form, so a second form of a kind played 5 times would
        // otherwise add 5 to the total again.
        if (named.at(kind) || s.statements.at(kind) == 0) {
            continue;
        }
        named.at(kind) = true;
        statements += s.statements.at(kind);
        played.push_back(std::to_string(s.statements.at(kind)) + " " + statementName(form));
    }
    std::vector<std::string> stopped;
    std::vector<std::string> unreached;
    for (const PushConditionText& condition : pushConditions()) {
        const std::int64_t n = s.stoppedBy.at(static_cast<std::size_t>(condition.condition));
        // A condition that stopped nothing is still listed here with 0, as well as in the warning.
        stopped.push_back(condition.text + " " + std::to_string(n));
        if (n == 0) {
            unreached.push_back("no shot stopped by " + condition.text);
        }
    }
    if (s.pushes == 0) {
        unreached.push_back("no push");
    }
    std::vector<std::string> edges;
    for (std::size_t edge = 0; edge < RuleStatistics::edges; ++edge) {
        const std::string tick = std::to_string(RuleStatistics::edgeTick(edge));
        edges.push_back(std::to_string(s.atCooldownEdge.at(edge)) + " on counted tick " + tick);
        // The index is a position in the counts; edgeTick turns it into the counted tick shown.
        if (s.atCooldownEdge.at(edge) == 0) {
            unreached.push_back("no shot on counted tick " + tick);
        }
    }
    std::vector<std::string> lines{
        prefix + counted(statements, "statement") + ": " + joined(played),
        prefix + counted(s.shots, "shot") + ", " + counted(s.pushes, "push") +
            "; stopped by: " + joined(stopped),
        prefix + "shots that met every condition before the cooldown: " + joined(edges),
    };
    if (!unreached.empty()) {
        lines.push_back(prefix + "warning: never reached: " + joined(unreached));
    }
    return lines;
}

} // namespace orbflick::host
