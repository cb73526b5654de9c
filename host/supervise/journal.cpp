#include "supervise/journal.h"

#include "random/random_session.h"

namespace orbflick::host {

void Journal::start(std::uint32_t firstSource) {
    firstSource_ = firstSource;
    typed_.clear();
    given_.reset();
}

void Journal::given(const std::string& line, int number) {
    Typed typed{std::nullopt, line, false};
    try {
        typed.statement = parseStatement(line, "stdin:" + std::to_string(number));
    } catch (const ScenarioError&) {
        // The child says so, in its words; here it only stands in the replay as a comment.
    }
    given_ = std::move(typed);
}

void Journal::notTaken() {
    given_.reset();
}

void Journal::answered(Verdict::Kind kind, std::int64_t ran) {
    if (!given_) {
        return;
    }
    Typed typed = std::move(*given_);
    given_.reset();
    if (kind == Verdict::Kind::Interrupted && typed.statement &&
        typed.statement->kind == Statement::Kind::Tick) {
        // The replay plays as many ticks as ran; a count the run cannot have, all of it.
        if (ran == 0) {
            typed.statement.reset();
        } else if (ran > 0 && ran <= typed.statement->count) {
            typed.statement->count = ran;
        }
    }
    typed.failed = kind == Verdict::Kind::Malformed || kind == Verdict::Kind::ExpectationFailed ||
                   kind == Verdict::Kind::UnusableModule;
    typed_.push_back(std::move(typed));
}

CrashReading Journal::read(const Progress& page, std::string what) const {
    // Drawn again from the seed once, for the report and for the replay; no further than the
    // session goes, whatever the page says.
    const std::int64_t shrinking = page.shrinking.get();
    const std::vector<Statement> drawn =
        random_ ? randomStatements(random_->seed, random_->ticks,
                                   shrinking > 0 ? shrinking : page.statement.get())
                : std::vector<Statement>{};
    std::vector<ReplayLine> typed;
    for (const Typed& t : typed_) {
        if (t.statement || t.failed) {
            typed.push_back({t.statement.value_or(Statement{}), t.failed, t.line});
        }
    }
    const std::optional<Statement> running = given_ ? given_->statement : std::nullopt;
    const SessionRecord session{sources_, firstSource_, random_ ? &drawn : nullptr, typed, running};
    return readCrash(page, std::move(what), session);
}

} // namespace orbflick::host
