/*
 * Judges one expectation at a time against the console and the ball of the live world, and
 * remembers how many console lines have been matched. Only a matching log expectation moves that
 * index, so a failed one leaves its line waiting. What is left after the index is handed out as a
 * view into the console, not as a copy.
 */
#include "engine/expectations.h"

#include "language/safe_text.h"
#include "rules/judge.h"

namespace orbflick::host {

namespace {

Verdict misfit(const Statement& statement, std::string what) {
    Verdict verdict =
        Verdict::failure(Verdict::Kind::ExpectationFailed, statement.where, std::move(what));
    verdict.statement = toText(statement);
    return verdict;
}

} // namespace

Verdict Expectations::judge(const Statement& s) {
    const std::vector<std::string>& console = world_.console();
    switch (s.kind) {
    case Statement::Kind::ExpectLog:
        // The index can also lie beyond the end, when the console was cleared after lines were
        // matched, hence >= and not ==.
        if (checked_ >= console.size()) {
            return misfit(s, "expected log " + quotedText(s.text) +
                                 ", but no console line is waiting");
        }
        if (console[checked_] != s.text) {
            return misfit(s, "expected log " + quotedText(s.text) +
                                 ", but the next console line is " + quotedText(console[checked_]));
        }
        ++checked_;
        return Verdict();
    case Statement::Kind::ExpectNoLog:
        if (checked_ < console.size()) {
            return misfit(s,
                          "expected no log, but " + quotedText(console[checked_]) + " is waiting");
        }
        return Verdict();
    // Every kind but the two above is judged as a ball velocity, so a new kind of expectation
    // needs its own case.
    default: {
        const std::string expected = "expected ball velocity " + standin::formatVector(s.vector);
        if (!world_.scene.ball) {
            return misfit(s, expected + ", but there is no ball");
        }
        const Vector& v = world_.scene.ball->velocity;
        if (!sameVector(v, s.vector)) {
            return misfit(s, expected + ", but it is " + standin::formatVector(v));
        }
        return Verdict();
    }
    }
}

std::span<const std::string> Expectations::waiting() const {
    const std::vector<std::string>& console = world_.console();
    // A console cleared under the session has no line left to wait.
    return checked_ < console.size() ? std::span(console).subspan(checked_)
                                     : std::span<const std::string>();
}

} // namespace orbflick::host
