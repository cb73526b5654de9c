#include "random/random_session.h"

#include "console/report.h"
#include "engine/plugin_host.h"
#include "language/safe_text.h"
#include "random/comparison.h"
#include "random/generator.h"
#include "random/statistics_lines.h"
#include "rules/model.h"
#include "rules/rules.h"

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

// The statements of a seeded session as they are drawn, each applied to the model, which the
// next one is drawn from: the same seed and ticks give the same statements everywhere, in the
// session itself and when they are drawn again to replay a crash.
class RandomScript {
public:
    RandomScript(std::uint64_t seed, std::int64_t ticks) : generator_(seed), ticks_(ticks) {}

    // The next statement, applied to the model already but for a run of ticks: its ticks are
    // played into the model one at a time by tick(), and those still due when the next is
    // drawn are played first, so that the next is drawn from the model as it always was.
    // nullopt once every tick is drawn.
    std::optional<Statement> next() {
        for (; ticksDue_ > 0; --ticksDue_) {
            model_.tick();
        }
        if (ticked_ >= ticks_) {
            return std::nullopt;
        }
        Statement s = generator_.next(model_);
        s.where = "fuzz:" + std::to_string(++step_);
        if (s.kind == Statement::Kind::Tick) {
            // The last one is cut short, so that the session plays exactly the ticks asked for.
            s.count = std::min(s.count, ticks_ - ticked_);
            ticked_ += s.count;
            ticksDue_ = s.count;
            model_.playedRun();
        } else {
            model_.apply(s);
        }
        return s;
    }
    // One tick of the run of ticks drawn last, into the model.
    void tick() {
        model_.tick();
        --ticksDue_;
    }
    [[nodiscard]] const ReferenceModel& model() const { return model_; }
    [[nodiscard]] std::int64_t step() const { return step_; }
    [[nodiscard]] std::int64_t ticked() const { return ticked_; }

private:
    Generator generator_;
    ReferenceModel model_;
    std::int64_t ticks_;
    std::int64_t ticked_ = 0;
    std::int64_t ticksDue_ = 0;
    std::int64_t step_ = 0;
};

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
                           std::ostream& out, std::ostream& err, Progress* progress) {
    std::ostream quiet(nullptr); // the session's own lines are not shown
    PluginHost host(quiet, false);
    if (progress != nullptr) {
        host.reportTo(*progress);
    }
    const std::string name = "fuzz: seed " + std::to_string(seed);
    // However the session ends, the plugin and the module are unloaded, and what failed there
    // comes after it.
    const auto closing = [&host](Verdicts verdicts) {
        if (Verdict closed = host.close(); closed.kind != Verdict::Kind::Held) {
            verdicts.push_back(std::move(closed));
        }
        return verdicts;
    };
    if (Verdict opened = host.open(modulePath); opened.kind != Verdict::Kind::Held) {
        if (opened.kind == Verdict::Kind::UnusableModule) {
            return {opened};
        }
        return closing(
            {opened, Verdict::failure(Verdict::Kind::PluginFailed, name, "onLoad failed")});
    }
    Progress& at = host.progress();
    at.step.set(Progress::Step::Playing);
    at.source.set(1);
    RandomScript script(seed, ticks);
    const ReferenceModel& model = script.model();
    // Whatever ended it, what the session reached so far, before the verdicts are told.
    const auto ended = [&](Verdicts verdicts) {
        for (const std::string& line : statisticsLines(name, model.statistics())) {
            report(err, line);
        }
        return closing(std::move(verdicts));
    };

    // The replay: every statement so far, each followed by what the model expects of it.
    std::ostringstream replay;
    replay << "# " << commandText(sessionArguments(modulePath, seed, ticks)) << "\n"
           << "expect log \"" << model.console().front() << "\"\n";
    std::size_t linesSeen = 1;
    const auto stopped = [&](Verdict verdict, const std::string& when) {
        out << name << ": stopped " << when << ", no difference so far\n";
        verdict.kind = Verdict::Kind::Stopped;
        verdict.signal = at.signal.get();
        return ended({verdict});
    };
    Comparison compare;
    std::string difference;
    std::int64_t differsAt = 0; // the tick of the run that differed, from 1; 0 for none
    // Within a run of ticks the two are compared after every tick: a push a tick early or
    // late leaves the counts, the velocity and the console equal by the run's end.
    const PluginHost::AfterTick afterTick = [&](std::int64_t tick) {
        script.tick();
        difference = compare(stateOf(host), stateOf(model));
        if (difference.empty()) {
            return true;
        }
        differsAt = tick;
        return false;
    };
    for (;;) {
        if (at.stopRequested()) {
            return stopped(Verdict(), "after " + counted(script.ticked(), "tick") + ", " +
                                          counted(model.pushes(), "push"));
        }
        const std::optional<Statement> next = script.next();
        if (!next) {
            break;
        }
        const Statement& s = *next;
        const bool run = s.kind == Statement::Kind::Tick;
        at.statement.set(script.step());
        Verdict verdict = host.run(s, afterTick);
        if (verdict.kind == Verdict::Kind::Stopped) {
            return stopped(std::move(verdict),
                           "in step " + std::to_string(script.step()) + ", a run of ticks");
        }
        const bool failed = verdict.kind != Verdict::Kind::Held;
        if (failed) {
            difference = "the plugin failed";
            if (run && verdict.kind == Verdict::Kind::PluginFailed && verdict.tick > 0) {
                differsAt = verdict.tick;
                script.tick(); // the tick it failed in, for the model's expectations after it
            }
        } else if (!run) {
            difference = compare(stateOf(host), stateOf(model));
        }
        // A run of ticks goes into the replay as far as the tick that differed.
        Statement played = s;
        if (differsAt > 0) {
            played.count = differsAt;
        }
        replay << toText(played) << "\n";
        if (pluginActs(s.kind)) {
            writeExpectations(replay, model, linesSeen);
        }
        linesSeen = model.console().size();
        if (!difference.empty()) {
            Verdicts verdicts;
            if (failed) {
                verdicts.push_back(std::move(verdict));
            }
            // The ticks played, up to and including the one that differed.
            const std::int64_t ticked = script.ticked() - (run ? s.count - played.count : 0);
            const std::string after = "after " + std::to_string(ticked) + " ticks";
            const std::string where = run ? ", tick " + std::to_string(played.count) + " of " +
                                                std::to_string(s.count) + " (" + after + ")"
                                          : " (" + toText(s) + ", " + after + ")";
            Verdict found = Verdict::failure(Verdict::Kind::ExpectationFailed, name,
                                             "difference at step " + std::to_string(script.step()) +
                                                 where + ": " + difference);
            found.statement = toText(s);
            if (run) {
                found.tick = played.count;
                found.ticks = s.count;
            }
            found.replay = replay.str();
            verdicts.push_back(std::move(found));
            return ended(std::move(verdicts));
        }
    }
    out << name << ": " << counted(script.ticked(), "tick") << ", "
        << counted(model.pushes(), "push") << ", no difference\n";
    return ended({Verdict()});
}

} // namespace orbflick::host
