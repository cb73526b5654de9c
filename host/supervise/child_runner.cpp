#include "supervise/child_runner.h"

#include "engine/temporary_folder.h"
#include "session/interrupts.h"
#include "supervise/wire.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>

namespace orbflick::host {

namespace {

using Clock = std::chrono::steady_clock;

// The patience a call into the plugin is given after an interrupt or a signal to stop.
constexpr auto interruptPatience = std::chrono::seconds(1);
constexpr int pollMilliseconds = 50;
// How long a child that hangs is given to send the frames of its call that does not return.
constexpr auto framesPatience = std::chrono::seconds(2);

// The child's environment: a crash ends it by its signal, under the sanitizers too, so that it
// is told as one, and a sanitizer's report goes where it is read; and its folder where it has
// one.
ChildStart started(const ChildRun& run, const std::optional<ChildFolder>& folder,
                   const SanitizerReports& reports) {
    ChildStart start = run.start;
    const std::vector<std::string> sanitizers =
        reports.environment("handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:"
                            "handle_abort=0");
    start.environment.insert(start.environment.begin(), sanitizers.begin(), sanitizers.end());
    if (folder) {
        const std::vector<std::string> where = folder->environment();
        start.environment.insert(start.environment.end(), where.begin(), where.end());
    }
    return start;
}

} // namespace

ChildFolder::ChildFolder() {
    std::error_code ec;
    path_ = newTemporaryFolder("orbflick-host-session-", ec).value_or(std::filesystem::path());
}

ChildFolder::~ChildFolder() {
    std::error_code ec;
    if (!path_.empty()) {
        std::filesystem::remove_all(path_, ec); // best effort: a temporary folder
    }
}

std::vector<std::string> ChildFolder::environment() const {
    if (path_.empty()) {
        return {};
    }
#if defined(_WIN32)
    return {"TMP=" + path_.string(), "TEMP=" + path_.string()};
#else
    return {"TMPDIR=" + path_.string()};
#endif
}

void CapturedStream::add(const char* bytes, std::size_t size, std::size_t limit) {
    const std::size_t room = limit - std::min(limit, text.size());
    text.append(bytes, std::min(size, room));
    cut = cut || size > room;
}

ChildRunner::ChildRunner(const ChildRun& run)
    : folder_(run.ownTemporaryFolder ? std::make_optional<ChildFolder>() : std::nullopt),
      child_(started(run, folder_, reports_)), timeoutSeconds_(run.timeoutSeconds),
      stopFrom_(run.stopFrom), look_(run.look), whenGone_(run.whenGone),
      captureLimit_(run.start.capture ? std::make_optional(run.start.captureLimit) : std::nullopt) {
}

bool ChildRunner::gone() {
    if (last_) {
        return true;
    }
    unsigned char stray = 0;
    ChildProcess::Event event = child_.wait(0, stray);
    if (event == ChildProcess::Event::Byte && stray == wire::framesByte) {
        // Frames nobody asked for come from a child as it crashes: taken, and its end, which
        // follows at once, waited for.
        if (takeFrames()) {
            event = child_.wait(static_cast<int>(std::chrono::milliseconds(framesPatience).count()),
                                stray);
        } else {
            event = ChildProcess::Event::Ended;
        }
    }
    if (event == ChildProcess::Event::Byte) {
        pending_ = stray; // for next(), which asks again
    }
    if (event != ChildProcess::Event::Ended) {
        return false;
    }
    last_ = ended(ChildEvent{});
    return true;
}

template <typename Wants>
bool ChildRunner::readFrame(Wants wants, std::chrono::milliseconds patience) {
    const Clock::time_point until = Clock::now() + patience;
    unsigned char byte = 0;
    for (;;) {
        const ChildProcess::Event event = child_.wait(pollMilliseconds, byte);
        if (event == ChildProcess::Event::Ended) {
            return false;
        }
        if (event == ChildProcess::Event::Byte && !wants(byte)) {
            return true;
        }
        if (event != ChildProcess::Event::Byte && Clock::now() >= until) {
            return true; // a frame that stops short is none
        }
    }
}

bool ChildRunner::takeFrames() {
    wire::FramesReader reader;
    const bool stayed =
        readFrame([&reader](unsigned char b) { return reader.wants(b); }, framesPatience);
    frames_ = reader.frames();
    return stayed;
}

ChildEvent ChildRunner::ended(ChildEvent event) {
    if (whenGone_) {
        whenGone_();
    }
    event.end = child_.end();
    event.sanitizerReport = reports_.take(child_.id());
    passOn(event.sanitizerReport);
    const Progress& page = child_.progress();
    if (event.kind != ChildEvent::Kind::Ended || event.end.kind != ChildEnd::Kind::Exited ||
        page.step.seen() != Progress::Step::Ended) {
        event.frames = frames_; // an end unasked: the frames it sent as it went, if any
        return event;
    }
    const std::uint32_t kind = page.endKind.get();
    if (kind >= kindCount) {
        event.verdict = Verdict::failure(Verdict::Kind::Usage, "",
                                         "the session's end cannot be read from its page");
        event.toldByChild = false;
        return event;
    }
    event.verdict = endText_ && endText_->whole()
                        ? Verdict::failure(static_cast<Verdict::Kind>(kind), endText_->where(),
                                           endText_->message())
                        : Verdict::of(static_cast<Verdict::Kind>(kind));
    event.verdict->signal = page.signal.get();
    if (statistics_) {
        event.reached = statistics_->statistics();
    }
    if (replay_ && replay_->whole()) {
        event.verdict->replay = replay_->replay();
        event.verdict->shrunk = replay_->shrunk();
        event.verdict->way = replay_->way();
    }
    return event;
}

void ChildRunner::passOn(const std::string& report) {
    if (report.empty()) {
        return;
    }
    if (!captureLimit_) {
        // Where the child would have written it, before anything is told of its end.
        std::cerr << report << std::flush;
        return;
    }
    errorWithReport_ = child_.error();
    errorWithReport_->add(report.data(), report.size(), *captureLimit_);
}

ChildEvent ChildRunner::next() {
    if (last_) {
        return *last_;
    }
    Progress& page = child_.progress();
    std::uint64_t calls = page.calls.seen();
    Clock::time_point since = Clock::now();
    unsigned requests = requestsHeard();
    std::optional<Clock::time_point> requestAt;
    const auto hung = [this](std::string why) {
        // The frames of the call that does not return, taken before the child is ended.
        frames_.reset();
        child_.askForFrames();
        const Clock::time_point until = Clock::now() + framesPatience;
        unsigned char byte = 0;
        while (!frames_ && Clock::now() < until) {
            const ChildProcess::Event event = child_.wait(pollMilliseconds, byte);
            if (event == ChildProcess::Event::Ended) {
                break;
            }
            if (event == ChildProcess::Event::Byte && byte == wire::framesByte) {
                takeFrames();
            }
        }
        child_.kill();
        ChildEvent event;
        event.kind = ChildEvent::Kind::Hung;
        event.hang = std::move(why);
        last_ = ended(std::move(event));
        return *last_;
    };
    for (;;) {
        unsigned char byte = 0;
        ChildProcess::Event event = ChildProcess::Event::Byte;
        if (pending_) {
            byte = *pending_;
            pending_.reset();
        } else {
            event = child_.wait(pollMilliseconds, byte);
        }
        if (event == ChildProcess::Event::Byte && byte == wire::endTextByte) {
            // Where and why its session ended, as data: taken here, told with its end.
            endText_.emplace();
            if (readFrame([this](unsigned char b) { return endText_->wants(b); },
                          std::chrono::hours(24))) {
                continue;
            }
            event = ChildProcess::Event::Ended;
        } else if (event == ChildProcess::Event::Byte && byte == wire::statisticsByte) {
            statistics_.emplace();
            if (readFrame([this](unsigned char b) { return statistics_->wants(b); },
                          std::chrono::hours(24))) {
                continue;
            }
            event = ChildProcess::Event::Ended;
        } else if (event == ChildProcess::Event::Byte && byte == wire::replayByte) {
            // A difference's replay, as data: told with its end.
            replay_.emplace();
            if (readFrame([this](unsigned char b) { return replay_->wants(b); },
                          std::chrono::hours(24))) {
                continue;
            }
            event = ChildProcess::Event::Ended;
        } else if (event == ChildProcess::Event::Byte && byte == wire::framesByte) {
            // The frames of a crash, sent as it went: told with its end.
            if (takeFrames()) {
                continue;
            }
            event = ChildProcess::Event::Ended;
        }
        if (event == ChildProcess::Event::Byte) {
            ChildEvent sent;
            sent.kind = ChildEvent::Kind::Byte;
            sent.byte = byte;
            return sent;
        }
        if (event == ChildProcess::Event::Ended) {
            last_ = ended(ChildEvent{});
            return *last_;
        }
        if (look_) {
            look_(page);
        }
        if (stopFrom_ != nullptr && stopFrom_->stopRequested() && !page.stopRequested()) {
            page.signal.set(stopFrom_->signal.get());
            page.request.set(Progress::Request::Stop);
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
        if (timeoutSeconds_ > 0 && now - since >= std::chrono::seconds(timeoutSeconds_)) {
            return hung("the plugin did not return within " + std::to_string(timeoutSeconds_) +
                        " s");
        }
        if (requestAt && *requestAt >= since && now - *requestAt >= interruptPatience &&
            page.requested()) {
            return hung("the plugin did not return when interrupted");
        }
    }
}

} // namespace orbflick::host
