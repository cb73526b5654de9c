#include "supervise/supervisor.h"

#include "console/fresh_session.h"
#include "engine/temporary_folder.h"
#include "language/safe_text.h"
#include "random/random_session.h"
#include "session/interrupts.h"
#include "session/output.h"
#include "session/session.h"
#include "session/standard_input.h"
#include "supervise/child_runner.h"
#include "supervise/crash_report.h"
#include "supervise/journal.h"
#include "supervise/wire.h"
#include "verdict/status.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace orbflick::host {

namespace {

std::vector<std::string> sanitizerSettings() {
    // A crash ends the child by its signal, under the sanitizers too, so that it is told as one.
    const char* const own = "handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:"
                            "handle_abort=0";
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {std::string("ASAN_OPTIONS=") +
            (asan != nullptr && *asan != '\0' ? asan + std::string(":") : "") + own};
}

// The child's temporary folder, of this supervisor's own: what the child leaves there when it
// crashes (the private copy of a watched module, say) goes with the folder.
class ChildTemporaryFolder {
public:
    ChildTemporaryFolder() {
        std::error_code ec;
        path_ = newTemporaryFolder("orbflick-host-session-", ec).value_or(std::filesystem::path());
    }
    ~ChildTemporaryFolder() {
        std::error_code ec;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ec); // best effort: a temporary folder
        }
    }
    ChildTemporaryFolder(const ChildTemporaryFolder&) = delete;
    ChildTemporaryFolder& operator=(const ChildTemporaryFolder&) = delete;

    // NAME=VALUE for the child's environment: where its system looks for the temporary
    // folder. None when no folder could be made: the child then uses the usual one.
    [[nodiscard]] std::vector<std::string> environment() const {
        if (path_.empty()) {
            return {};
        }
#if defined(_WIN32)
        return {"TMP=" + path_.string(), "TEMP=" + path_.string()};
#else
        return {"TMPDIR=" + path_.string()};
#endif
    }

private:
    std::filesystem::path path_;
};

class Supervision {
public:
    Supervision(const std::vector<std::string>& arguments, const HostOptions& options,
                const std::vector<Source>& sources, const VerdictSink& told)
        : arguments_(arguments), options_(options), sources_(sources),
          journal_(sources, options.mode == Mode::Fuzz
                                ? std::optional<Journal::RandomSession>(
                                      {options.seed, static_cast<std::int64_t>(options.ticks)})
                                : std::nullopt),
          told_(told) {}

    Verdicts run();

private:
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
    void keepChildVerdict(const Verdict& verdict);
    // False once the child has gone for good.
    bool playStandardInput();
    std::size_t standardInputIndex() const;

    const std::vector<std::string>& arguments_;
    const HostOptions& options_;
    const std::vector<Source>& sources_;
    // Declared first: it goes after the child has ended.
    std::optional<ChildTemporaryFolder> temporary_;
    std::unique_ptr<ChildRunner> child_;
    Journal journal_;
    std::optional<StandardInput> input_;
    const VerdictSink& told_;
    Verdicts verdicts_; // its own, then the child's
};

void Supervision::start(std::uint32_t firstSource) {
    journal_.start(firstSource);
    ChildRun run{ChildStart{{}, arguments_, sanitizerSettings()}, options_.timeout};
    if (options_.watch) {
        temporary_.emplace();
        const std::vector<std::string> folder = temporary_->environment();
        run.start.environment.insert(run.start.environment.end(), folder.begin(), folder.end());
    }
    auto child = std::make_unique<ChildRunner>(run);
    // Its first read, before any of the plugin's code runs, so it cannot start anywhere else.
    // Should it have gone already, its end is found as it is waited for.
    child->send(wire::handOver(firstSource, sources_));
    // Pointed at the new page before the old one goes.
    heedInterrupts(&child->page(), typedAtTerminal(sources_), false);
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
    Verdict::Kind kind = Verdict::Kind::Hung;
    std::string what = event.hang;
    if (event.kind != ChildEvent::Kind::Hung && event.end.kind == ChildEnd::Kind::Crashed) {
        if (event.end.brokenPipe) {
            endByBrokenPipe();
        }
        kind = Verdict::Kind::Crashed;
        what = "the plugin crashed (" + event.end.crash + ")";
    } else if (event.kind != ChildEvent::Kind::Hung) {
        kind = Verdict::Kind::EndedProcess;
        what = "the plugin ended the process (status " + std::to_string(event.end.status) + ")";
    }
    const CrashReading reading = journal_.read(child_->page(), std::move(what));
    Verdict verdict = crashVerdict(reading.scene, kind);
    verdict.replay = replayText(arguments_, reading.scene, reading.played);
    verdict.replayId = child_->id();
    verdict.goesOn = goesOn;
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
    heedInterrupts(nullptr, false, false);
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
        keepChildVerdict(*ready.verdict);
    } else {
        endedUnasked(ready, false);
    }
    return false;
}

void Supervision::keepChildVerdict(const Verdict& verdict) {
    if (!verdict.message.empty()) {
        told_(verdict); // its page said nothing the child could have told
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
            keepChildVerdict(*event.verdict);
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
                          const std::vector<Source>& sources, const VerdictSink& told) {
    if (options.crashDir) {
        if (const std::string problem = replayFolderProblem(*options.crashDir); !problem.empty()) {
            Verdict refused = Verdict::failure(Verdict::Kind::Usage, "--crash-dir", problem);
            told(refused);
            return {refused};
        }
    }
    Supervision supervision(arguments, options, sources, told);
    return supervision.run();
}

std::optional<Verdicts> playSupervisedSession(const HostOptions& options,
                                              const std::string& modulePath,
                                              const VerdictSink& told) {
    std::optional<SupervisorLink> link = SupervisorLink::fromEnvironment();
    if (!link) {
        return std::nullopt;
    }
    // Interrupts and stops come from the supervisor, not from the terminal.
    ignoreInterrupts();
    Progress& page = link->progress();
    noteWritingIn(&page.writing);
    // The page goes with the link; what is written after it, a failed write's report say, is
    // marked nowhere.
    struct Unnoted {
        Unnoted() = default;
        Unnoted(const Unnoted&) = delete;
        Unnoted& operator=(const Unnoted&) = delete;
        ~Unnoted() { noteWritingIn(nullptr); }
    } const unnoted;
    wire::Reader reader(
        [&link](char* bytes, std::size_t size) { return link->receive(bytes, size); });
    const std::optional<wire::Reader::HandOver> handOver = reader.handOver();
    if (!handOver) {
        Verdict lost = Verdict::failure(Verdict::Kind::Usage, "",
                                        "the session's sources did not come from its supervisor");
        told(lost);
        return Verdicts{lost};
    }
    const SessionPlan plan{options, modulePath, handOver->sources, handOver->firstSource};
    const auto player = [&](PluginHost& host, ModuleWatch* watch) {
        std::cout.flush();
        link->send(wire::readyByte);
        for (;;) {
            const auto next = reader.next();
            if (!next) {
                return Verdicts{Verdict()}; // the supervisor has gone
            }
            if (const auto* end = std::get_if<wire::Reader::End>(&*next)) {
                Verdicts counted;
                for (const Verdict::Kind kind : end->kinds) {
                    counted.push_back(Verdict::of(kind));
                    counted.back().signal = page.signal.get();
                }
                return counted.empty() ? Verdicts{Verdict()} : counted;
            }
            const auto& line = std::get<wire::Reader::Line>(*next);
            page.statement.set(line.number);
            const Verdict verdict = playLine(host, watch, line.text, line.number, told);
            told(verdict);
            std::cout.flush();
            std::cerr.flush();
            link->send(static_cast<unsigned char>(verdict.kind));
        }
    };
    Verdicts verdicts = playSession(plan, page, player, told);
    // The supervisor reads the end from here: a failed write of the output counts too.
    if (std::optional<Verdict> failed = outputFailure()) {
        told(*failed);
        verdicts.push_back(std::move(*failed));
    }
    page.endKind.set(static_cast<std::uint32_t>(decisive(verdicts).kind));
    page.step.publish(Progress::Step::Ended);
    return verdicts;
}

} // namespace orbflick::host
