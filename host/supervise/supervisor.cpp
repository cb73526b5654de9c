#include "supervise/supervisor.h"

#include "engine/temporary_folder.h"
#include "language/safe_text.h"
#include "random/random_session.h"
#include "session/interrupts.h"
#include "session/output.h"
#include "session/session.h"
#include "session/standard_input.h"
#include "supervise/child_process.h"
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

using Clock = std::chrono::steady_clock;

// The patience a call into the plugin is given after an interrupt or a signal to stop.
constexpr auto interruptPatience = std::chrono::seconds(1);
constexpr int pollMilliseconds = 50;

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
    struct Waited {
        enum class Kind { Byte, Ended, Hung } kind;
        unsigned char byte = 0;
        std::string hang;
    };

    void start(std::uint32_t firstSource);
    Waited waitForChild();
    // The child has gone unasked, or hangs: what it was doing and its replay; told and kept,
    // saying whether a fresh session goes on.
    Verdict endedUnasked(const Waited& waited, bool goesOn);
    // How the child ended and what it was doing when it did.
    std::pair<Verdict::Kind, std::string> whatEnded(const Waited& waited);
    // The verdict the child ended its session with, as its page says.
    Verdict childVerdict();
    void tell(Verdict verdict);
    Verdict relay(const std::string& line, int number, bool terminal);
    // After the child ended unasked or hung: told, and at a terminal a fresh session.
    Verdict goOn(const Waited& waited, bool terminal);
    // Starts one at standard input; false when it could not come so far.
    bool freshSession();
    // False once the child has gone for good.
    bool playStandardInput();
    std::size_t standardInputIndex() const;

    const std::vector<std::string>& arguments_;
    const HostOptions& options_;
    const std::vector<Source>& sources_;
    // Declared first: it goes after the child has ended.
    std::optional<ChildTemporaryFolder> temporary_;
    std::unique_ptr<ChildProcess> child_;
    Journal journal_;
    std::optional<StandardInput> input_;
    const VerdictSink& told_;
    Verdicts verdicts_; // its own, then the child's
};

void Supervision::start(std::uint32_t firstSource) {
    journal_.start(firstSource);
    std::vector<std::string> environment = sanitizerSettings();
    if (options_.watch) {
        temporary_.emplace();
        const std::vector<std::string> folder = temporary_->environment();
        environment.insert(environment.end(), folder.begin(), folder.end());
    }
    auto child = std::make_unique<ChildProcess>(arguments_, environment);
    // Its first read, before any of the plugin's code runs, so it cannot start anywhere else.
    // Should it have gone already, its end is found as it is waited for.
    child->send(wire::handOver(firstSource, sources_));
    // Pointed at the new page before the old one goes.
    heedInterrupts(&child->progress(), typedAtTerminal(sources_), false);
    child_ = std::move(child);
}

Supervision::Waited Supervision::waitForChild() {
    Progress& page = child_->progress();
    std::uint64_t calls = page.calls.seen();
    Clock::time_point since = Clock::now();
    unsigned requests = requestsHeard();
    std::optional<Clock::time_point> requestAt;
    for (;;) {
        unsigned char byte = 0;
        const ChildProcess::Event event = child_->wait(pollMilliseconds, byte);
        if (event == ChildProcess::Event::Byte) {
            return {Waited::Kind::Byte, byte, {}};
        }
        if (event == ChildProcess::Event::Ended) {
            return {Waited::Kind::Ended, 0, {}};
        }
        const Clock::time_point now = Clock::now();
        if (const std::uint64_t seen = page.calls.seen(); seen != calls) {
            calls = seen;
            since = now;
        }
        if (page.writing.get() != 0) {
            // Waiting on a slow reader of its output is no hang of the plugin's.
            since = now;
            if (requestAt) {
                requestAt = now;
            }
        }
        if (const unsigned heard = requestsHeard(); heard != requests) {
            requests = heard;
            requestAt = now;
        }
        if (calls % 2 == 0) {
            continue; // the host's own work, however long, is no hang
        }
        if (options_.timeout > 0 && now - since >= std::chrono::seconds(options_.timeout)) {
            return {Waited::Kind::Hung, 0,
                    "the plugin did not return within " + std::to_string(options_.timeout) + " s"};
        }
        if (requestAt && *requestAt >= since && now - *requestAt >= interruptPatience &&
            page.requested()) {
            return {Waited::Kind::Hung, 0, "the plugin did not return when interrupted"};
        }
    }
}

std::size_t Supervision::standardInputIndex() const {
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i].standardInput) {
            return i;
        }
    }
    return sources_.size();
}

std::pair<Verdict::Kind, std::string> Supervision::whatEnded(const Waited& waited) {
    if (waited.kind == Waited::Kind::Hung) {
        return {Verdict::Kind::Hung, waited.hang};
    }
    const ChildEnd end = child_->end();
    if (end.kind == ChildEnd::Kind::Crashed) {
        if (end.brokenPipe) {
            endByBrokenPipe();
        }
        return {Verdict::Kind::Crashed, "the plugin crashed (" + end.crash + ")"};
    }
    return {Verdict::Kind::EndedProcess,
            "the plugin ended the process (status " + std::to_string(end.status) + ")"};
}

void Supervision::tell(Verdict verdict) {
    told_(verdict);
    verdicts_.push_back(std::move(verdict));
}

Verdict Supervision::endedUnasked(const Waited& waited, bool goesOn) {
    auto [kind, what] = whatEnded(waited);
    if (waited.kind == Waited::Kind::Hung) {
        child_->kill();
        child_->end();
    }
    const CrashReading reading = journal_.read(child_->progress(), std::move(what));
    Verdict verdict = crashVerdict(reading.scene, kind);
    verdict.replay = replayText(arguments_, reading.scene, reading.played);
    verdict.replayId = child_->id();
    verdict.goesOn = goesOn;
    tell(verdict);
    return verdict;
}

Verdict Supervision::childVerdict() {
    const Progress& page = child_->progress();
    const std::uint32_t kind = page.endKind.get();
    if (kind >= kindCount) {
        Verdict unread = Verdict::failure(Verdict::Kind::Usage, "",
                                          "the session's end cannot be read from its page");
        told_(unread);
        return unread;
    }
    Verdict verdict = Verdict::of(static_cast<Verdict::Kind>(kind));
    verdict.signal = page.signal.get();
    return verdict;
}

Verdict Supervision::relay(const std::string& line, int number, bool terminal) {
    journal_.given(line, number);
    const std::string frame = wire::line(number, line);
    child_->progress().clearInterrupt();
    unsigned char stray = 0;
    if (child_->wait(0, stray) == ChildProcess::Event::Ended) {
        // It ended while standard input was read: told as between statements; the line is the
        // fresh session's first.
        journal_.notTaken();
        Verdict crashed = goOn(Waited{Waited::Kind::Ended, 0, {}}, terminal);
        if (!crashed.goesOn) {
            return crashed;
        }
        Verdict again = relay(line, number, terminal);
        const bool ends = again.kind == Verdict::Kind::Quit ||
                          again.kind == Verdict::Kind::Stopped ||
                          (isCrash(again.kind) && !again.goesOn);
        return ends ? again : crashed;
    }
    const bool sent = child_->send(frame);
    const Waited waited = sent ? waitForChild() : Waited{Waited::Kind::Ended, 0, {}};
    if (waited.kind == Waited::Kind::Byte) {
        if (!wire::answersALine(waited.byte)) {
            // Answered all the same: the line stands in the replay as one that ran.
            journal_.answered(Verdict::Kind::Held, 0);
            Verdict unread =
                Verdict::failure(Verdict::Kind::Usage, "stdin:" + std::to_string(number),
                                 "the session answered the line with no verdict a line has");
            tell(unread);
            return unread;
        }
        Verdict answer = Verdict::of(static_cast<Verdict::Kind>(waited.byte));
        answer.signal = child_->progress().signal.get();
        journal_.answered(answer.kind, child_->progress().interruptedTicks.get());
        return answer;
    }
    return goOn(waited, terminal);
}

Verdict Supervision::goOn(const Waited& waited, bool terminal) {
    Verdict verdict = endedUnasked(waited, terminal);
    if (terminal && freshSession()) {
        return verdict;
    }
    heedInterrupts(nullptr, false, false);
    child_.reset();
    verdict.goesOn = false;
    return verdict;
}

bool Supervision::freshSession() {
    start(static_cast<std::uint32_t>(standardInputIndex()));
    const Waited ready = waitForChild();
    if (ready.kind == Waited::Kind::Byte && ready.byte == wire::readyByte) {
        return true;
    }
    // It did not come so far: its own end says why, a module that cannot be used perhaps, or
    // its report does.
    const ChildEnd end = ready.kind == Waited::Kind::Ended ? child_->end() : ChildEnd{};
    const bool ownEnd = ready.kind == Waited::Kind::Ended && end.kind == ChildEnd::Kind::Exited &&
                        child_->progress().step.get() == Progress::Step::Ended;
    if (ownEnd) {
        verdicts_.push_back(childVerdict()); // told by the child
    } else {
        endedUnasked(ready, false);
    }
    return false;
}

bool Supervision::playStandardInput() {
    if (!input_) {
        input_.emplace(openStandardInput());
    }
    const bool terminal = input_->terminal;
    // The child, and its page, change when a fresh session goes on after a crash.
    const auto stopSignal = [this] {
        return child_ && child_->progress().stopRequested() ? child_->progress().signal.get() : 0;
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
        const Waited waited = waitForChild();
        if (waited.kind == Waited::Kind::Byte && waited.byte == wire::readyByte) {
            if (!playStandardInput()) {
                return verdicts_;
            }
            continue;
        }
        if (waited.kind == Waited::Kind::Ended) {
            const ChildEnd end = child_->end();
            const Progress::Step step = child_->progress().step.seen();
            if (end.kind == ChildEnd::Kind::Exited && step == Progress::Step::Ended) {
                verdicts_.push_back(childVerdict()); // told by the child
                return verdicts_;
            }
            if (end.kind == ChildEnd::Kind::Exited && step == Progress::Step::Starting) {
                tell(Verdict::failure(Verdict::Kind::Usage, "",
                                      "cannot start the session (status " +
                                          std::to_string(end.status) + ")"));
                return verdicts_;
            }
        }
        const Progress& page = child_->progress();
        // At a terminal, a crash in a file played before it is no reason to leave the console.
        const bool beforeConsole = page.step.get() == Progress::Step::Playing &&
                                   page.source.get() <= standardInputIndex() &&
                                   typedAtTerminal(sources_);
        endedUnasked(waited, beforeConsole);
        if (beforeConsole && freshSession()) {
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
