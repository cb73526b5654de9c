#include "engine/plugin_host.h"

#include "console/help.h"
#include "console/report.h"
#include "language/safe_text.h"
#include "rules/judge.h"
#include "rules/rules.h"

#include <cmath>
#include <cstdint>
#include <ostream>

namespace orbflick::host {

namespace {

// Built once: a tick is the host's hot path.
const std::string tickEvent(rules::tickEvent);

// Ends the explainer's run with the statement, also when the plugin throws out of it.
class RunEnd {
public:
    explicit RunEnd(std::optional<ShotExplainer>& explainer) : explainer_(explainer) {}
    ~RunEnd() {
        if (explainer_) {
            explainer_->flush();
        }
    }
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

private:
    std::optional<ShotExplainer>& explainer_;
};

} // namespace

PluginHost::PluginHost(std::ostream& out, std::ostream& err, bool trace, bool explain)
    : out_(out), err_(err) {
    world_.noteLastCallIn(&ownProgress_.lastHostCall);
    world_.onConsoleLine([this](const std::string& line) { out_ << line << std::endl; });
    world_.onBallVelocitySet([this](const Vector& before, const Vector& after) {
        ++pushes_;
        pushedNow_ = true;
        if (explainer_) {
            explainer_->flush(); // the shots before this one come first
        }
        const standin::Scene& scene = world_.scene;
        out_ << "[host] push " << (byCommand_ ? "by command after tick " : "on tick ") << ticks_
             << ": car " << (scene.car ? standin::formatVector(scene.car->location) : "none")
             << ", ball " << standin::formatVector(scene.ball->location) << ", velocity "
             << standin::formatVector(before) << " -> " << standin::formatVector(after)
             << std::endl;
    });
    if (explain) {
        explainer_.emplace(out_);
    }
    if (trace || explain) {
        world_.onCall([this, trace](const standin::Call& call) {
            if (trace) {
                out_ << "[call] " << call.text() << '\n';
            }
            if (explainer_) {
                explainer_->onCall(call);
            }
        });
    }
}

PluginHost::~PluginHost() {
    close();
}

void PluginHost::reportTo(Progress& progress) {
    progress_ = &progress;
    world_.noteLastCallIn(&progress.lastHostCall);
}

PluginHost::Outcome PluginHost::requestHeard() {
    if (progress_->stopRequested()) {
        return Outcome::Stopped;
    }
    progress_->clearInterrupt();
    return Outcome::Interrupted;
}

PluginHost::Outcome PluginHost::pluginFailed(const std::string& where, const std::string& what) {
    report(err_, where + ": the plugin failed: " + safeText(what));
    return Outcome::PluginFailed;
}

PluginHost::Outcome PluginHost::misfit(const std::string& where, const std::string& what) {
    report(err_, where + ": " + what);
    return Outcome::ExpectationFailed;
}

PluginHost::Outcome PluginHost::guarded(const std::string& where,
                                        const std::function<void()>& action) {
    try {
        action();
        return Outcome::Ok;
    } catch (const std::exception& e) {
        return pluginFailed(where, e.what());
    } catch (...) {
        return pluginFailed(where, "an exception that is not a std::exception");
    }
}

PluginHost::Outcome PluginHost::open(const std::string& modulePath,
                                     std::function<ModuleSource()> fetch) {
    fetch_ = fetch ? std::move(fetch) : [modulePath] {
        return ModuleSource{modulePath, modulePath, {}};
    };
    progress_->step.store(Progress::Step::LoadingModule, std::memory_order_relaxed);
    loadModule();
    progress_->step.store(Progress::Step::OnLoad, std::memory_order_relaxed);
    return loadPlugin("onLoad");
}

PluginHost::Outcome PluginHost::close() {
    Outcome outcome = Outcome::Ok;
    if (pluginLoaded_) {
        outcome = unloadPlugin("", true);
    }
    if (module_) {
        progress_->step.store(Progress::Step::Teardown, std::memory_order_relaxed);
    }
    unloadModule();
    return outcome;
}

PluginHost::Outcome PluginHost::run(const Statement& s) {
    using K = Statement::Kind;
    switch (s.kind) {
    case K::Tick:
    case K::Console:
        return deliver(s);
    case K::ExpectLog:
    case K::ExpectNoLog:
    case K::ExpectBallVelocity:
        return expect(s);
    case K::PluginUnload:
    case K::PluginLoad:
    case K::ModuleReload:
        return lifecycle(s);
    case K::Help: {
        std::string words;
        for (const std::string& word : s.words) {
            words += (words.empty() ? "" : " ") + word;
        }
        out_ << helpText(words) << std::flush;
        return Outcome::Ok;
    }
    case K::Show:
        show();
        return Outcome::Ok;
    case K::Quit:
    case K::Exit:
        return Outcome::Quit;
    case K::Fault:
        world_.failOn(s.op, static_cast<unsigned>(s.count));
        return Outcome::Ok;
    default:
        change(s);
        return Outcome::Ok;
    }
}

void PluginHost::change(const Statement& s) {
    using K = Statement::Kind;
    standin::Scene& scene = world_.scene;
    // The car and the ball keep their properties while absent, to come back with them.
    standin::Car& car = scene.car ? *scene.car : car_;
    standin::Ball& ball = scene.ball ? *scene.ball : ball_;
    switch (s.kind) {
    case K::Freeplay:
        scene.freeplay = s.flag;
        break;
    case K::GameState:
        scene.gameState = s.flag;
        break;
    case K::BallAt:
        ball.location = s.vector;
        scene.ball = ball;
        break;
    case K::BallVelocity:
        ball.velocity = s.vector;
        break;
    case K::BallNone:
        if (scene.ball) {
            ball_ = *scene.ball;
            scene.ball.reset();
        }
        break;
    case K::CarAt:
        car.location = s.vector;
        scene.car = car;
        break;
    case K::CarNone:
        if (scene.car) {
            car_ = *scene.car;
            scene.car.reset();
        }
        break;
    case K::CarWheels:
        car.wheelContacts = static_cast<int>(s.count);
        break;
    case K::CarGround:
        car.wheelOnGround = s.flag;
        break;
    case K::Jump:
        car.inputFlags =
            s.flag ? (car.inputFlags | inputFlagJump) : (car.inputFlags & ~inputFlagJump);
        break;
    default:
        break;
    }
}

void PluginHost::tick() {
    ++ticks_;
    pushedNow_ = false;
    const bool car = world_.scene.car.has_value();
    if (explainer_) {
        explainer_->begin();
    }
    const std::size_t ran = intoPlugin([this] { return world_.raise(tickEvent); });
    if (explainer_) {
        explainer_->end(false, ticks_, counted_);
    }
    // Only a tick the plugin finished changes its counter: a push sets it to 0, then a tick
    // with a car counts, up to the largest the counter holds.
    counted_ = pushedNow_ ? 0 : counted_;
    for (std::size_t i = 0; car && i < ran && counted_ < INT32_MAX; ++i) {
        ++counted_;
    }
}

PluginHost::Outcome PluginHost::deliver(const Statement& s) {
    if (s.kind == Statement::Kind::Tick) {
        byCommand_ = false;
        std::optional<Outcome> heard;
        std::int64_t done = 0;
        progress_->ticks.store(s.count, std::memory_order_relaxed);
        const Outcome outcome = guarded(s.where, [&] {
            const RunEnd runEnd(explainer_);
            for (; done < s.count; ++done) {
                if (progress_->requested()) {
                    heard = requestHeard();
                    break;
                }
                progress_->tick.store(done + 1, std::memory_order_relaxed);
                tick();
            }
        });
        progress_->tick.store(0, std::memory_order_relaxed);
        if (outcome != Outcome::Ok || !heard) {
            return outcome;
        }
        if (*heard == Outcome::Interrupted) {
            progress_->interruptedTicks.store(done, std::memory_order_relaxed);
            // After the explainer's account of the ticks that ran.
            out_ << "[host] interrupted at tick " << done << " of " << s.count << std::endl;
        }
        return *heard;
    }
    byCommand_ = true;
    pushedNow_ = false;
    const std::vector<std::string> args(s.words.begin() + 1, s.words.end());
    bool known = true;
    const Outcome outcome = guarded(s.where, [&] {
        const RunEnd runEnd(explainer_);
        if (explainer_) {
            explainer_->begin();
        }
        known = intoPlugin([&] { return world_.runCommand(s.words[0], args); });
        if (explainer_) {
            explainer_->end(true, ticks_, counted_);
        }
        counted_ = pushedNow_ ? 0 : counted_;
    });
    if (outcome == Outcome::Ok && !known) {
        out_ << "[host] unknown command: " << safeText(s.words[0]) << std::endl;
    }
    return outcome;
}

PluginHost::Outcome PluginHost::expect(const Statement& s) {
    const std::vector<std::string>& console = world_.console();
    switch (s.kind) {
    case Statement::Kind::ExpectLog:
        if (checked_ >= console.size()) {
            return misfit(s.where, "expected log " + quotedText(s.text) +
                                       ", but no console line is waiting");
        }
        if (console[checked_] != s.text) {
            return misfit(s.where, "expected log " + quotedText(s.text) +
                                       ", but the next console line is " +
                                       quotedText(console[checked_]));
        }
        ++checked_;
        return Outcome::Ok;
    case Statement::Kind::ExpectNoLog:
        if (checked_ < console.size()) {
            return misfit(s.where,
                          "expected no log, but " + quotedText(console[checked_]) + " is waiting");
        }
        return Outcome::Ok;
    default: {
        const std::string expected = "expected ball velocity " + standin::formatVector(s.vector);
        if (!world_.scene.ball) {
            return misfit(s.where, expected + ", but there is no ball");
        }
        const Vector& v = world_.scene.ball->velocity;
        if (!sameVector(v, s.vector)) {
            return misfit(s.where, expected + ", but it is " + standin::formatVector(v));
        }
        return Outcome::Ok;
    }
    }
}

} // namespace orbflick::host
