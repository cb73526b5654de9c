#include "supervise/supervisor.h"

#include "console/fresh_session.h"
#include "session/interrupts.h"
#include "session/standard_input.h"
#include "supervise/child_runner.h"
#include "supervise/crash_report.h"
#include "supervise/crash_shrink.h"
#include "supervise/frame_names.h"
#include "supervise/fuzz_line.h"
#include "supervise/journal.h"
#include "supervise/wire.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace orbflick::host {

namespace {

class Supervision {
public:
    Supervision(const std::vector<std::string>& arguments, const HostOptions& options,
                std::string modulePath, const std::vector<Source>& sources, const VerdictSink& told,
                std::optional<ManyPlan> many = std::nullopt)
        : arguments_(arguments), childArguments_(arguments), many_(many), options_(options),
          modulePath_(std::move(modulePath)), sources_(sources),
          journal_(sources, options.mode == Mode::Fuzz
                                ? std::optional<Journal::RandomSession>(
                                      {options.seed, static_cast<std::int64_t>(options.ticks)})
                                : std::nullopt),
          told_(told) {}

    Verdicts run();
    // Where its children's progress is shown, when alone.
    void showProgressOn(FuzzLine* line) { line_ = line; }
    // What its children wrote, when one of many.
    [[nodiscard]] KeptSession kept(Verdicts verdicts) {
        keepOutput();
        return {std::move(verdicts), std::move(output_), std::move(error_), reached_, ticked_};
    }

private:
    [[nodiscard]] TryPlan tryPlan() const {
        TryPlan plan;
        plan.modulePath = modulePath_;
        plan.timeoutSeconds = options_.timeout;
        return plan;
    }
    void start(std::uint32_t firstSource);
    // The child has gone unasked, or hangs: what it was doing and its replay; told and kept,
    // saying whether a fresh session goes on.
    Verdict endedUnasked(const ChildEvent& event, bool goesOn);
    void tell(Verdict verdict);
    Verdict relay(const std::string& line, int number, bool terminal);
    // After the child ended unasked or hung while it played a line: told, and at a terminal
    // a fresh session.
    Verdict goOn(const ChildEvent& event, bool terminal);
    // Starts one at standard input; false when it could not come so far.
    bool freshSession();
    // The verdict the child's session ended with.
    void keepChildVerdict(const Verdict& verdict, bool toldByChild);
    // False once the child has gone for good.
    bool playStandardInput();
    std::size_t standardInputIndex() const;

    const std::vector<std::string>& arguments_;
    std::vector<std::string> childArguments_; // what the next child is started with
    std::optional<ManyPlan> many_;
    CapturedStream output_; // one of many: what its children wrote, the next one's after
    CapturedStream error_;
    void keepOutput();
    void heed(Progress* page) const {
        if (!many_) {
            heedInterrupts(page, typedAtTerminal(sources_), false);
        }
    }
    // A try of shrinking a difference crashed its child: the difference is played again,
    // as found, by a child of its own.
    bool playAgainAsFound_ = false;
    const HostOptions& options_;
    std::string modulePath_; // what the tries of shrinking a crash play
    const std::vector<Source>& sources_;
    std::unique_ptr<ChildRunner> child_;
    FuzzLine* line_ = nullptr;
    Journal journal_;
    std::optional<StandardInput> input_;
    const VerdictSink& told_;
    Verdicts verdicts_; // its own, then the child's
    std::optional<RuleStatistics> reached_;
    std::int64_t ticked_ = 0;
};

void Supervision::keepOutput() {
    if (!child_ || !many_) {
        return;
    }
    const std::size_t limit = ChildStart().captureLimit;
    for (auto [from, into] :
         {std::pair{&child_->output(), &output_}, {&child_->error(), &error_}}) {
        into->add(from->text.data(), from->text.size(), limit);
        into->cut = into->cut || from->cut;
    }
}

void Supervision::start(std::uint32_t firstSource) {
    keepOutput();
    journal_.start(firstSource);
    ChildRun run;
    run.start.arguments = childArguments_;
    run.start.capture = many_.has_value();
    run.stopFrom = many_ ? many_->stopFrom : nullptr;
    if (many_) {
        run.look = many_->look;
    } else if (line_ != nullptr) {
        run.look = [line = line_](const Progress& page) { line->look(page); };
        run.whenGone = [line = line_] { line->gone(); };
    }
    run.timeoutSeconds = options_.timeout;
    // A watched module's private copies stay in it; what a crash leaves there goes with it.
    run.ownTemporaryFolder = options_.watch;
    auto child = std::make_unique<ChildRunner>(run);
    // Its first read, before any of the plugin's code runs, so it cannot start anywhere else.
    // Should it have gone already, its end is found as it is waited for.
    child->send(wire::handOver(firstSource, sources_));
    // Pointed at the new page before the old one goes.
    heed(&child->page());
    child_ = std::move(child);
}

std::size_t Supervision::standardInputIndex() const {
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i].standardInput) {
            return i;
        }
    }
    return sources_.size();
}

void Supervision::tell(Verdict verdict) {
    told_(verdict);
    verdicts_.push_back(std::move(verdict));
}

Verdict Supervision::endedUnasked(const ChildEvent& event, bool goesOn) {
    // One of many writes into pipes read here to their end: its broken pipe is its plugin's.
    if (!many_ && event.kind != ChildEvent::Kind::Hung &&
        event.end.kind == ChildEnd::Kind::Crashed && event.end.brokenPipe) {
        endByBrokenPipe();
    }
    UnaskedEnd unasked = unaskedEnd(event);
    const CrashReading reading = journal_.read(child_->page(), std::move(unasked.what));
    const TryEnd end = crashEnd(event, reading.scene);
    ticked_ = child_->page().ticked.get(); // a random session's, as far as it came
    Verdict verdict = end.verdict;
    verdict.way = crashWay(end);
    if (event.frames) {
        // Named while the module's file is surely there: a watched module's copy goes with
        // its child.
        verdict.frames = nameFrames(*event.frames);
    }
    if (reading.scene.shrinking > 0) {
        // The try that crashed is not known here, and the session's statements alone show
        // neither the crash nor the difference: no replay, and the difference as found next.
        playAgainAsFound_ = true;
        verdict.replayId = child_->id();
        tell(verdict);
        return verdict;
    }
    verdict.replay = replayText(arguments_, reading.scene, reading.played);
    verdict.replayId = child_->id();
    verdict.goesOn = goesOn;
    // The files after it wait, as a person at a terminal does.
    const bool waitedFor = many_ || typedAtTerminal(sources_) || child_->page().stopRequested();
    switch (crashShrinking(options_, waitedFor, verdict.kind, verdict.replay)) {
    case CrashShrinking::Shrink: {
        ShrunkReplay shrunk = shrinkReplay(verdict.replay, end, tryPlan(), options_);
        // Its tries pointed interrupts at their own pages.
        heed(&child_->page());
        verdict.replay = std::move(shrunk.replay);
        verdict.shrunk = std::move(shrunk.line);
        break;
    }
    case CrashShrinking::Offer:
        verdict.shrinkable = true;
        break;
    case CrashShrinking::AsPlayed:
        break;
    }
    tell(verdict);
    return verdict;
}

Verdict Supervision::relay(const std::string& line, int number, bool terminal) {
    journal_.given(line, number);
    child_->page().clearInterrupt();
    if (child_->gone()) {
        // It ended while standard input was read: told as between statements; the line is the
        // fresh session's first.
        journal_.notTaken();
        Verdict crashed = goOn(child_->next(), terminal);
        if (!crashed.goesOn) {
            return crashed;
        }
        Verdict again = relay(line, number, terminal);
        const bool ends = again.kind == Verdict::Kind::Quit ||
                          again.kind == Verdict::Kind::Stopped ||
                          (isCrash(again.kind) && !again.goesOn);
        return ends ? again : crashed;
    }
    child_->send(wire::line(number, line)); // should it have gone, its end comes next
    const ChildEvent event = child_->next();
    if (event.kind == ChildEvent::Kind::Byte) {
        if (!wire::answersALine(event.byte)) {
            // Answered all the same: the line stands in the replay as one that ran.
            journal_.answered(Verdict::Kind::Held, 0);
            Verdict unread =
                Verdict::failure(Verdict::Kind::Usage, "stdin:" + std::to_string(number),
                                 "the session answered the line with no verdict a line has");
            tell(unread);
            return unread;
        }
        Verdict answer = Verdict::of(static_cast<Verdict::Kind>(event.byte));
        answer.signal = child_->page().signal.get();
        journal_.answered(answer.kind, child_->page().interruptedTicks.get());
        return answer;
    }
    return goOn(event, terminal);
}

Verdict Supervision::goOn(const ChildEvent& event, bool terminal) {
    const bool fresh = freshSessionAfterCrash(CrashedWhile::ComingToThePrompt, terminal);
    Verdict verdict = endedUnasked(event, fresh);
    if (fresh && freshSession()) {
        return verdict;
    }
    if (!many_) {
        heedInterrupts(nullptr, false, false);
    }
    child_.reset();
    verdict.goesOn = false;
    return verdict;
}

bool Supervision::freshSession() {
    start(static_cast<std::uint32_t>(standardInputIndex()));
    const ChildEvent ready = child_->next();
    if (ready.kind == ChildEvent::Kind::Byte && ready.byte == wire::readyByte) {
        return true;
    }
    // It did not come so far: its own end says why, a module that cannot be used perhaps, or
    // its report does.
    if (ready.verdict) {
        keepChildVerdict(*ready.verdict, ready.toldByChild);
    } else {
        endedUnasked(ready, false);
    }
    return false;
}

void Supervision::keepChildVerdict(const Verdict& verdict, bool toldByChild) {
    if (!toldByChild) {
        told_(verdict);
    }
    verdicts_.push_back(verdict);
}

bool Supervision::playStandardInput() {
    if (!input_) {
        input_.emplace(openStandardInput());
    }
    const bool terminal = input_->terminal;
    // The child, and its page, change when a fresh session goes on after a crash.
    const auto stopSignal = [this] {
        return child_ && child_->page().stopRequested() ? child_->page().signal.get() : 0;
    };
    const Verdicts ended = playLines(
        *input_->input, terminal, stopSignal,
        [&](const std::string& line, int number) { return relay(line, number, terminal); },
        told_); // what counts of its own comes back in `ended`
    if (!child_) {
        return false;
    }
    child_->send(wire::end(ended));
    return true;
}

Verdicts Supervision::run() {
    start(0);
    for (;;) {
        const ChildEvent event = child_->next();
        if (event.kind == ChildEvent::Kind::Byte && event.byte == wire::readyByte) {
            if (!playStandardInput()) {
                return verdicts_;
            }
            continue;
        }
        if (event.verdict) {
            if (options_.mode == Mode::Fuzz) {
                reached_ = event.reached;
                ticked_ = child_->page().ticked.get();
            }
            keepChildVerdict(*event.verdict, event.toldByChild);
            return verdicts_;
        }
        const Progress& page = child_->page();
        if (event.kind == ChildEvent::Kind::Ended && event.end.kind == ChildEnd::Kind::Exited &&
            page.step.seen() == Progress::Step::Starting) {
            tell(Verdict::failure(Verdict::Kind::Usage, "",
                                  "cannot start the session (status " +
                                      std::to_string(event.end.status) + ")"));
            return verdicts_;
        }
        const bool beforeInput =
            page.step.get() == Progress::Step::Playing && page.source.get() <= standardInputIndex();
        const bool fresh = freshSessionAfterCrash(beforeInput ? CrashedWhile::ComingToThePrompt
                                                              : CrashedWhile::Elsewhere,
                                                  typedAtTerminal(sources_));
        endedUnasked(event, fresh);
        if (playAgainAsFound_ && childArguments_.size() == arguments_.size()) {
            childArguments_.emplace_back("--no-shrink");
            start(0);
            continue;
        }
        if (fresh && freshSession()) {
            if (!playStandardInput()) {
                return verdicts_;
            }
            continue;
        }
        return verdicts_;
    }
}

} // namespace

Verdicts superviseSession(const std::vector<std::string>& arguments, const HostOptions& options,
                          const std::string& modulePath, const std::vector<Source>& sources,
                          const VerdictSink& told) {
    if (options.crashDir) {
        if (const std::string problem = replayFolderProblem(*options.crashDir); !problem.empty()) {
            Verdict refused = Verdict::failure(Verdict::Kind::Usage, "--crash-dir", problem);
            told(refused);
            return {refused};
        }
    }
    std::optional<FuzzLine> line;
    if (options.mode == Mode::Fuzz && ProgressLine::errorIsTerminal()) {
        line.emplace(static_cast<std::int64_t>(options.ticks));
    }
    Supervision supervision(arguments, options, modulePath, sources, told);
    supervision.showProgressOn(line ? &*line : nullptr);
    return supervision.run();
}

KeptSession superviseOneOfMany(const std::vector<std::string>& arguments,
                               const HostOptions& options, const std::string& modulePath,
                               const std::vector<Source>& sources, const ManyPlan& plan) {
    const VerdictSink kept = [](const Verdict&) {}; // the verdicts come back, and are told there
    Supervision supervision(arguments, options, modulePath, sources, kept, plan);
    Verdicts verdicts = supervision.run();
    return supervision.kept(std::move(verdicts));
}

} // namespace orbflick::host
