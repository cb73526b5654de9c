#include "engine/plugin_host.h"

#include "console/help.h"
#include "engine/plugin_call.h"
#include "language/safe_text.h"
#include "rules/rules.h"

#include <cstdint>
#include <ostream>
#include <span>

namespace orbflick::host {

namespace {

// Built once: a tick is the host's hot path.
const std::string tickEvent(rules::tickEvent);

// Ends the explainer's run with the statement, also when the plugin throws out of it.
class RunEnd {
public:
    explicit RunEnd(std::optional<ShotExplainer>& explainer) : explainer_(explainer) {}
    // The optional is held by reference and looked at only here, so a session without an explainer
    // needs no special case.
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

PluginHost::PluginHost(std::ostream& out, bool trace, bool explain) : out_(out) {
    world_.noteLastCallIn(&ownProgress_.lastHostCall.slot());
    world_.onConsoleLine([this](const std::string& line) { out_ << line << std::endl; });
    world_.onBallVelocitySet([this](const Vector& before, const Vector& after) {
        ++pushes_;
        pushedNow_ = true;
        if (explainer_) {
            explainer_->flush(); // the shots before this one come first
        }
        const standin::Scene& scene = world_.scene;
        // ticks_ was raised before the event, so a push in the very first tick reads "on tick 1",
        // while a command sent before any tick reads "after tick 0".
        out_ << "[host] push " << (byCommand_ ? "by command after tick " : "on tick ") << ticks_
             << ": car " << (scene.car ? standin::formatVector(scene.car->location) : "none")
             << ", ball " << standin::formatVector(scene.ball->location) << ", velocity "
             << standin::formatVector(before) << " -> " << standin::formatVector(after)
             << std::endl;
    });
    if (explain) {
        explainer_.emplace(out_);
    }
    // The hook is installed only when something listens; trace is copied into it because the
    // parameter is gone by the time it runs.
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
    // Closed here while every member still exists, as unloading may call back into them; the
    // verdict has no one to go to.
    close();
}

void PluginHost::reportTo(Progress& progress) {
    // The host, the lifecycle and the world each hold their own way to the page, so all three must
    // be moved together.
    progress_ = &progress;
    lifecycle_.reportTo(progress);
    world_.noteLastCallIn(&progress.lastHostCall.slot());
}

Verdict PluginHost::requestHeard(const Statement& statement, std::int64_t done) {
    // done counts finished ticks: a request heard after 3 of 10 reads "interrupted at tick 3 of
    // 10".
    Verdict verdict = Verdict::failure(Verdict::Kind::Interrupted, statement.where,
                                       "interrupted at tick " + std::to_string(done) + " of " +
                                           std::to_string(statement.count));
    verdict.statement = toText(statement);
    verdict.tick = done;
    verdict.ticks = statement.count;
    if (progress_->stopRequested()) {
        verdict.kind = Verdict::Kind::Stopped;
        verdict.signal = progress_->signal.get();
        verdict.message =
            "stopped at tick " + std::to_string(done) + " of " + std::to_string(statement.count);
        return verdict;
    }
    // An interrupt is used up here so that the next statement can run, while a stop stays set. The
    // clearing replaces only Interrupt, so a stop that arrives after the check above is not lost.
    progress_->clearInterrupt();
    return verdict;
}

Verdict PluginHost::open(const std::string& modulePath, std::function<ModuleSource()> fetch) {
    return lifecycle_.open(modulePath, std::move(fetch));
}

Verdict PluginHost::close() {
    return lifecycle_.close();
}

Verdict PluginHost::reloadModule(const std::string& where) {
    return lifecycle_.reloadModule(where);
}

Verdict PluginHost::run(const Statement& s, const AfterTick& afterTick) {
    using K = Statement::Kind;
    switch (s.kind) {
    case K::Tick:
    case K::Console:
        return deliver(s, afterTick);
    case K::ExpectLog:
    case K::ExpectNoLog:
    case K::ExpectBallVelocity:
        return expectations_.judge(s);
    case K::PluginUnload:
    case K::PluginLoad:
    case K::ModuleReload:
        return lifecycle_.run(s);
    case K::Help: {
        std::string words;
        for (const std::string& word : s.words) {
            words += (words.empty() ? "" : " ") + word;
        }
        out_ << helpText(words) << std::flush;
        return Verdict();
    }
    case K::Show:
        show();
        return Verdict();
    case K::Quit:
    case K::Exit:
        // Not Held, so the caller can tell that the session should end; the message is empty
        // because nothing went wrong.
        return Verdict::failure(Verdict::Kind::Quit, s.where, "");
    case K::Fault:
        world_.failOn(s.op, static_cast<unsigned>(s.count));
        return Verdict();
    default:
        changes_.play(s);
        return Verdict();
    }
}

void PluginHost::tick() {
    // Counted before the event is raised, so a tick the plugin throws out of is still in ticks_.
    ++ticks_;
    pushedNow_ = false;
    // Read before the plugin runs, so the count rests on whether a car was there when the tick
    // began.
    const bool car = world_.scene.car.has_value();
    if (explainer_) {
        explainer_->begin();
    }
    const std::size_t ran = intoPlugin(*progress_, [this] { return world_.raise(tickEvent); });
    if (explainer_) {
        // The counter passed is the one from before this tick, since countTicks() comes after.
        explainer_->end(false, ticks_, ran != 0, world_.scene, lifecycle_.counted());
    }
    // Only a tick the plugin finished changes its counter.
    lifecycle_.countTicks(pushedNow_, car ? ran : 0);
}

Verdict PluginHost::deliver(const Statement& s, const AfterTick& afterTick) {
    if (s.kind == Statement::Kind::Tick) {
        byCommand_ = false;
        std::optional<Verdict> heard;
        std::int64_t done = 0;
        progress_->ticks.set(s.count);
        Verdict verdict = guarded(s.where, [&] {
            const RunEnd runEnd(explainer_);
            // done goes up only once a tick has returned. If the third of 5 ticks throws, done is
            // still 2 and the verdict below names tick 3.
            for (; done < s.count; ++done) {
                // Looked at before each tick, so a request already waiting ends the run with done
                // at 0 and no tick delivered.
                if (progress_->requested()) {
                    heard = requestHeard(s, done);
                    break;
                }
                progress_->tick.set(done + 1);
                tick();
                if (afterTick && !afterTick(done + 1)) {
                    // The break skips the loop's own increment, so the finished tick is counted
                    // here.
                    ++done;
                    break;
                }
            }
        });
        // Reached after a failure too, because guarded() has caught the exception; 0 tells the
        // reader of the page that no tick is under way.
        progress_->tick.set(0);
        if (verdict.kind != Verdict::Kind::Held) {
            verdict.statement = toText(s);
            verdict.tick = done + 1; // the tick the plugin failed in
            verdict.ticks = s.count;
            return verdict;
        }
        if (!heard) {
            return verdict;
        }
        if (heard->kind == Verdict::Kind::Interrupted) {
            progress_->interruptedTicks.set(done);
            // In the session's output, after the explainer's account of the ticks that ran.
            out_ << "[host] " << heard->message << std::endl;
        }
        return *heard;
    }
    byCommand_ = true;
    pushedNow_ = false;
    // The first word is the command's name and the rest its arguments, so the statement must hold
    // at least one word.
    const std::vector<std::string> args(s.words.begin() + 1, s.words.end());
    bool known = true;
    Verdict verdict = guarded(s.where, [&] {
        const RunEnd runEnd(explainer_);
        if (explainer_) {
            explainer_->begin();
        }
        known = intoPlugin(*progress_, [&] { return world_.runCommand(s.words[0], args); });
        if (explainer_) {
            // Only the plugin's own command counts as having run; another known command is passed
            // on as false.
            explainer_->end(true, ticks_, known && s.words[0] == rules::command, world_.scene,
                            lifecycle_.counted());
        }
        // A command adds no ticks to the counter; it only passes on whether a push happened.
        lifecycle_.countTicks(pushedNow_, 0);
    });
    // An unknown command is reported but the verdict stays Held, so it does not fail the session.
    if (verdict.kind == Verdict::Kind::Held && !known) {
        out_ << "[host] unknown command: " << safeText(s.words[0]) << std::endl;
    }
    if (verdict.kind != Verdict::Kind::Held) {
        verdict.statement = toText(s);
    }
    return verdict;
}

void PluginHost::show() const {
    changes_.show(out_);
    out_ << "# ticks delivered: " << ticks_ << "\n# counted ticks: " << lifecycle_.counted()
         << " of " << rules::cooldownTicks
         << " (ticks on which the plugin found a car, since the module was loaded or the last "
            "push)\n# pushes: "
         << pushes_ << "\n# module: " << (lifecycle_.moduleLoaded() ? "loaded" : "none")
         << "; plugin: " << (lifecycle_.pluginLoaded() ? "loaded" : "not loaded")
         << "\n# faults armed:";
    bool any = false;
    for (std::size_t i = 0; i < standin::fallibleOpCount; ++i) {
        const auto op = static_cast<standin::Op>(i);
        // Zero means that no fault is armed for this operation; otherwise the number is printed as
        // the count of a fault statement.
        if (const unsigned due = world_.faultDue(op); due != 0) {
            Statement fault;
            fault.kind = Statement::Kind::Fault;
            fault.count = due;
            fault.op = op;
            out_ << (any ? ", " : " ") << toText(fault);
            any = true;
        }
    }
    const std::span<const std::string> waiting = expectations_.waiting();
    out_ << (any ? "" : " none") << "\n# console lines not yet checked: " << waiting.size();
    if (!waiting.empty()) {
        out_ << ", the oldest " << quotedText(waiting.front());
    }
    out_ << std::endl;
}

} // namespace orbflick::host
