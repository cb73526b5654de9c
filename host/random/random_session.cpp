#include "random/random_session.h"

#include "console/report.h"
#include "engine/plugin_host.h"
#include "language/language.h"
#include "language/safe_text.h"
#include "random/comparison.h"
#include "random/generator.h"
#include "random/statistics_lines.h"
#include "rules/model.h"
#include "rules/rules.h"
#include "shrink/shrink.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string_view>

namespace orbflick::host {

namespace {

// Only these let the plugin act: the replay checks all it may have done after each.
bool pluginActs(Statement::Kind kind) {
    using K = Statement::Kind;
    return kind == K::Tick || kind == K::Console || kind == K::PluginLoad ||
           kind == K::ModuleReload;
}

void writeExpectations(std::ostream& replay, const ReferenceModel& model, std::size_t linesSeen) {
    const std::vector<std::string>& expected = model.console();
    for (std::size_t i = linesSeen; i < expected.size(); ++i) {
        replay << "expect log \"" << expected[i] << "\"\n";
    }
    replay << "expect no log\n";
    if (const std::optional<Vector> velocity = model.ballVelocity()) {
        replay << "expect ball velocity " << formatNumber(velocity->x) << ' '
               << formatNumber(velocity->y) << ' ' << formatNumber(velocity->z) << "\n";
    }
}

SessionState stateOf(PluginHost& host) {
    const standin::World& world = host.world();
    return SessionState{world.console(), host.pushes(),
                        world.scene.ball ? std::optional<Vector>(world.scene.ball->velocity)
                                         : std::nullopt};
}

SessionState stateOf(const ReferenceModel& model) {
    return SessionState{model.console(), model.pushes(), model.ballVelocity()};
}

// The options that play the session again.
std::vector<std::string> sessionArguments(const std::string& modulePath, std::uint64_t seed,
                                          std::int64_t ticks) {
    return {"--fuzz",   "--seed",  std::to_string(seed), "--ticks", std::to_string(ticks),
            "--module", modulePath};
}

} // namespace

namespace {

// The statements a compared session plays, one at a time, each applied to the model as it is
// taken: drawn from a seed, or a list given.
class Script {
public:
    Script() = default;
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    virtual ~Script() = default;

    // The next statement, applied to the model already but for a run of ticks: its ticks are
    // played into the model one at a time by tick(), and those still due when the next is
    // taken are played first, so that the next is taken with the model as it always was.
    // nullopt at the end.
    std::optional<Statement> next() {
        for (; ticksDue_ > 0; --ticksDue_) {
            model_.tick();
        }
        std::optional<Statement> s = following();
        if (!s) {
            return s;
        }
        ++step_;
        if (s->kind == Statement::Kind::Tick) {
            ticked_ += s->count;
            ticksDue_ = s->count;
            model_.playedRun();
        } else {
            model_.apply(*s);
        }
        return s;
    }
    // One tick of the run of ticks taken last, into the model.
    void tick() {
        model_.tick();
        --ticksDue_;
    }
    [[nodiscard]] const ReferenceModel& model() const { return model_; }
    [[nodiscard]] std::int64_t step() const { return step_; }
    [[nodiscard]] std::int64_t ticked() const { return ticked_; }

protected:
    // The statement after the ones taken, not yet applied.
    virtual std::optional<Statement> following() = 0;
    [[nodiscard]] const ReferenceModel& state() const { return model_; }

private:
    ReferenceModel model_;
    std::int64_t ticked_ = 0;
    std::int64_t ticksDue_ = 0;
    std::int64_t step_ = 0;
};

// The statements of a seeded session as they are drawn, each from the model as the ones
// before left it: the same seed and ticks give the same statements everywhere, in the session
// itself and when they are drawn again to replay a crash.
class RandomScript : public Script {
public:
    RandomScript(std::uint64_t seed, std::int64_t ticks) : generator_(seed), ticks_(ticks) {}

private:
    std::optional<Statement> following() override {
        if (ticked() >= ticks_) {
            return std::nullopt;
        }
        Statement s = generator_.next(state());
        s.where = "fuzz:" + std::to_string(step() + 1);
        if (s.kind == Statement::Kind::Tick) {
            // The last one is cut short, so that the session plays exactly the ticks asked for.
            s.count = std::min(s.count, ticks_ - ticked());
        }
        return s;
    }

    Generator generator_;
    std::int64_t ticks_;
};

// Statements given, as a smaller session of them is tried.
class ListScript : public Script {
public:
    explicit ListScript(const std::vector<Statement>& statements) : statements_(statements) {}

private:
    std::optional<Statement> following() override {
        if (at_ >= statements_.size()) {
            return std::nullopt;
        }
        return statements_[at_++];
    }

    const std::vector<Statement>& statements_;
    std::size_t at_ = 0;
};

// Where the module and the model first differed.
struct Found {
    Difference difference;
    Statement statement; // as it was taken
    std::int64_t step = 0;
    std::int64_t tick = 0;          // in that run of ticks, from 1; 0 for another statement
    std::int64_t ticked = 0;        // ticks played, up to and including the one that differed
    std::optional<Verdict> failure; // the plugin's own, where it failed

    [[nodiscard]] bool sameWayAs(const Found& other) const {
        return sameWay(difference.kind, statement.kind, other.difference.kind,
                       other.statement.kind);
    }
};

struct Compared {
    std::optional<Found> found;
    std::optional<Verdict> stopped; // a request to stop heard first
    std::string when;               // for a stop: how far it came
    // The statements as played, the run of ticks that differed cut at the tick it differed.
    std::vector<Statement> played;
};

// Who plays: the session itself writes how far it has come on the page, a try of shrinking
// does not.
enum class Player { Session, Try };

// Plays the script through the host and the model side by side up to the first difference,
// a stop or the script's end; the replay, when given, gets every statement played, each
// followed by what the model expects of it.
Compared playCompared(PluginHost& host, Script& script, std::ostream* replay, Player player) {
    Progress& at = host.progress();
    at.step.set(Progress::Step::Playing);
    at.source.set(1);
    const ReferenceModel& model = script.model();
    if (replay != nullptr) {
        *replay << "expect log \"" << model.console().front() << "\"\n";
    }
    std::size_t linesSeen = 1;
    Compared compared;
    Comparison compare;
    Difference difference;
    std::int64_t differsAt = 0; // the tick of the run that differed, from 1; 0 for none
    // Within a run of ticks the two are compared after every tick: a push a tick early or
    // late leaves the counts, the velocity and the console equal by the run's end.
    const PluginHost::AfterTick afterTick = [&](std::int64_t tick) {
        script.tick();
        difference = compare(stateOf(host), stateOf(model));
        if (!difference.found()) {
            return true;
        }
        differsAt = tick;
        return false;
    };
    for (;;) {
        if (at.stopRequested()) {
            compared.stopped = Verdict();
            compared.when = "after " + counted(script.ticked(), "tick") + ", " +
                            counted(model.pushes(), "push");
            return compared;
        }
        const std::optional<Statement> next = script.next();
        if (!next) {
            return compared;
        }
        const Statement& s = *next;
        const bool run = s.kind == Statement::Kind::Tick;
        at.statement.set(script.step());
        Verdict verdict = host.run(s, afterTick);
        if (verdict.kind == Verdict::Kind::Stopped) {
            compared.stopped = std::move(verdict);
            compared.when = "in step " + std::to_string(script.step()) + ", a run of ticks";
            return compared;
        }
        const bool failed = verdict.kind != Verdict::Kind::Held;
        if (failed) {
            difference = {DifferenceKind::PluginFailed, "the plugin failed"};
            if (run && verdict.kind == Verdict::Kind::PluginFailed && verdict.tick > 0) {
                differsAt = verdict.tick;
                script.tick(); // the tick it failed in, for the model's expectations after it
            }
        } else if (!run) {
            difference = compare(stateOf(host), stateOf(model));
        }
        // A run of ticks is played as far as the tick that differed.
        Statement played = s;
        if (differsAt > 0) {
            played.count = differsAt;
        }
        if (replay != nullptr) {
            *replay << toText(played) << "\n";
            if (pluginActs(s.kind)) {
                writeExpectations(*replay, model, linesSeen);
            }
        }
        linesSeen = model.console().size();
        const std::int64_t ticked = script.ticked() - (run ? s.count - played.count : 0);
        if (player == Player::Session) {
            at.ticked.set(ticked);
            at.pushes.set(host.pushes());
        }
        compared.played.push_back(played);
        if (difference.found()) {
            Found found{difference, s, script.step(), run ? played.count : 0, ticked, std::nullopt};
            if (failed) {
                found.failure = std::move(verdict);
            }
            compared.found = std::move(found);
            return compared;
        }
    }
}

// How the difference fails, as sameWayAs tells one from another.
std::string wayOf(const Found& found) {
    std::string words;
    for (const std::string_view word : language::formOf(found.statement.kind).words) {
        words += (words.empty() ? "" : " ") + std::string(word);
    }
    return "difference in " + std::string(differenceKindName(found.difference.kind)) + " at `" +
           words + "`";
}

// The line that tells where a session found a difference.
std::string differenceLine(const Found& found) {
    const std::string after = "after " + std::to_string(found.ticked) + " ticks";
    const std::string where = found.tick > 0
                                  ? ", tick " + std::to_string(found.tick) + " of " +
                                        std::to_string(found.statement.count) + " (" + after + ")"
                                  : " (" + toText(found.statement) + ", " + after + ")";
    return "difference at step " + std::to_string(found.step) + where + ": " +
           found.difference.text;
}

// The smallest session found that differs as the one played did, and its replay: headed as
// the session's, said to be shrunk, then what the session as played wrote after the header
// (asPlayed) where no smaller one was found.
struct ShrunkDifference {
    Shrunk shrunk;
    std::string replay;
};
ShrunkDifference shrinkDifference(const std::string& modulePath, const std::string& header,
                                  const std::string& asPlayed, const Compared& compared,
                                  const ShrinkChoice& choice, Progress* progress) {
    std::ostream quiet(nullptr);
    const Found& original = *compared.found;
    // Each try is a session of its own: the module loaded afresh, the model new. On the page,
    // so that a try that hangs is seen and a stop is heard.
    const auto play = [&](const std::vector<Statement>& statements, Progress* page,
                          std::ostream* replay) {
        PluginHost host(quiet, false);
        if (page != nullptr) {
            host.reportTo(*page);
        }
        std::optional<Compared> result;
        if (host.open(modulePath).kind == Verdict::Kind::Held) {
            ListScript script(statements);
            result = playCompared(host, script, replay, Player::Try);
        }
        host.close();
        return result;
    };
    // Each try writes its replay as it goes; the one of the smallest form so far is kept.
    std::string best = asPlayed;
    const FailsTheSameWay fails = [&](const std::vector<Statement>& statements) {
        std::ostringstream replay;
        const std::optional<Compared> tried = play(statements, progress, &replay);
        if (!tried || !tried->found || !tried->found->sameWayAs(original)) {
            return false;
        }
        best = replay.str();
        return true;
    };
    ShrinkLimits limits;
    limits.time = choice.time;
    limits.stopRequested = [progress] { return progress != nullptr && progress->stopRequested(); };
    ShrunkDifference result{shrinkStatements(compared.played, fails, limits), {}};
    result.replay = header + "# shrunk: " + std::to_string(result.shrunk.statements.size()) +
                    " of the " + std::to_string(result.shrunk.from) + " statements it played\n" +
                    best;
    return result;
}

} // namespace

std::vector<Statement> randomStatements(std::uint64_t seed, std::int64_t ticks,
                                        std::int64_t steps) {
    RandomScript script(seed, ticks);
    std::vector<Statement> statements;
    while (script.step() < steps) {
        std::optional<Statement> s = script.next();
        if (!s) {
            break;
        }
        statements.push_back(std::move(*s));
    }
    return statements;
}

Verdicts playRandomSession(const std::string& modulePath, std::uint64_t seed, std::int64_t ticks,
                           const ShrinkChoice& choice, std::ostream& out, std::ostream& err,
                           Progress* progress, std::optional<RuleStatistics>* reached) {
    std::ostream quiet(nullptr); // the session's own lines are not shown
    const std::string name = "fuzz: seed " + std::to_string(seed);
    std::optional<PluginHost> host;
    host.emplace(quiet, false);
    if (progress != nullptr) {
        host->reportTo(*progress);
    }
    // However the session ends, the plugin and the module are unloaded, and what failed there
    // comes after it.
    Verdicts closed;
    const auto close = [&] {
        if (host) {
            if (Verdict verdict = host->close(); verdict.kind != Verdict::Kind::Held) {
                closed.push_back(std::move(verdict));
            }
            host.reset();
        }
    };
    const auto closing = [&](Verdicts verdicts) {
        close();
        verdicts.insert(verdicts.end(), closed.begin(), closed.end());
        return verdicts;
    };
    if (Verdict opened = host->open(modulePath); opened.kind != Verdict::Kind::Held) {
        host->progress().endLine();
        if (opened.kind == Verdict::Kind::UnusableModule) {
            return {opened};
        }
        return closing(
            {opened, Verdict::failure(Verdict::Kind::PluginFailed, name, "onLoad failed")});
    }
    RandomScript script(seed, ticks);
    std::ostringstream replay;
    const std::string header = "# " + commandText(sessionArguments(modulePath, seed, ticks)) + "\n";
    replay << header;
    const Compared compared = playCompared(*host, script, &replay, Player::Session);
    host->progress().endLine();
    // Whatever ended it, what the session reached, before the verdicts are told.
    if (reached != nullptr) {
        *reached = script.model().statistics();
    }
    for (const std::string& line : statisticsLines(name, script.model().statistics())) {
        report(err, line);
    }
    if (compared.stopped) {
        out << name << ": stopped " << compared.when << ", no difference so far\n";
        Verdict verdict = *compared.stopped;
        verdict.kind = Verdict::Kind::Stopped;
        verdict.signal = host->progress().signal.get();
        return closing({verdict});
    }
    if (!compared.found) {
        out << name << ": " << counted(script.ticked(), "tick") << ", "
            << counted(script.model().pushes(), "push") << ", no difference\n";
        return closing({Verdict()});
    }
    const Found& found = *compared.found;
    Verdicts verdicts;
    if (found.failure) {
        verdicts.push_back(*found.failure);
    }
    Verdict difference =
        Verdict::failure(Verdict::Kind::ExpectationFailed, name, differenceLine(found));
    difference.statement = toText(found.statement);
    difference.way = wayOf(found);
    if (found.tick > 0) {
        difference.tick = found.tick;
        difference.ticks = found.statement.count;
    }
    difference.replay = replay.str();
    // The session's module goes before the tries load it afresh: a module loaded twice would
    // share its state between them.
    close();
    if (choice.shrink) {
        if (progress != nullptr) {
            progress->shrinking.set(found.step);
        }
        const ShrunkDifference shrunk =
            shrinkDifference(modulePath, header, difference.replay.substr(header.size()), compared,
                             choice, progress);
        if (progress != nullptr) {
            progress->shrinking.set(0);
        }
        difference.replay = shrunk.replay;
        difference.shrunk = "fuzz: " + shrunkText(shrunk.shrunk, choice.time);
    }
    verdicts.push_back(std::move(difference));
    return closing(std::move(verdicts));
}

} // namespace orbflick::host
