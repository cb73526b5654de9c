#include "campaign/campaign.h"

#include "campaign/failure_store.h"
#include "language/sources.h"
#include "session/interrupts.h"
#include "suite/at_once.h"
#include "supervise/shrink_file.h"
#include "supervise/supervisor.h"
#include "supervise/wire.h"
#include "verdict/status.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <set>

namespace orbflick::host {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// How far a running session is, as its page says: written by the thread that waits for it,
// read by whichever thread makes the figures.
struct LiveSession {
    std::atomic<bool> busy{false};
    std::atomic<std::int64_t> ticks{0};
    std::atomic<std::int64_t> pushes{0};
};

class Campaign {
public:
    Campaign(const CampaignPlan& plan, const CampaignLook& look)
        : plan_(plan), look_(look), live_(std::max(plan.jobs, 1U)) {}

    CampaignResult run();

private:
    void playKept();
    void playSeeds();
    // A seed's end, counted and kept as a campaign keeps it; one at a time.
    void ended(CampaignSession session);
    void keepFailures();
    CampaignSession playSeed(std::uint64_t seed);
    CampaignSession playKeptFile(const KeptFailure& failure);
    // A look at a running session's page, from the thread that waits for it: its figures, the
    // time limit, and now and then the campaign's figures.
    void looked(LiveSession& slot, const Progress& page);
    void tellFigures(bool last);
    [[nodiscard]] bool timeIsUp() const {
        return plan_.seconds && Clock::now() - start_ >= *plan_.seconds;
    }
    LiveSession& claimSlot();
    // Once the time is up, every session under way stops in order, as after a signal, but for
    // no signal.
    void checkTime() {
        if (timeIsUp() && !timeUp_.exchange(true)) {
            stop_.request.set(Progress::Request::Stop);
        }
    }

    const CampaignPlan& plan_;
    const CampaignLook& look_;
    Clock::time_point start_ = Clock::now();
    Progress stop_; // where the interrupts are heeded; its stop goes to every session
    std::atomic<bool> failed_{false}; // a seed failed: no higher one starts
    std::atomic<bool> timeUp_{false};
    std::vector<LiveSession> live_;
    // The seeds that ended, counted as they end.
    std::atomic<std::int64_t> doneSessions_{0};
    std::atomic<std::int64_t> doneTicks_{0};
    std::atomic<std::int64_t> donePushes_{0};
    std::atomic_flag telling_;
    std::atomic_flag ending_; // held while a seed's end is put with the others
    Clock::time_point lastTold_ = start_;
    CampaignResult result_;
};

LiveSession& Campaign::claimSlot() {
    // At most `jobs` sessions run at once, so one is always free.
    for (;;) {
        for (LiveSession& slot : live_) {
            bool free = false;
            if (slot.busy.compare_exchange_strong(free, true)) {
                slot.ticks = 0;
                slot.pushes = 0;
                return slot;
            }
        }
    }
}

void Campaign::looked(LiveSession& slot, const Progress& page) {
    slot.ticks = page.ticked.get() + page.tick.get();
    slot.pushes = page.pushes.get();
    checkTime();
    tellFigures(false);
}

void Campaign::tellFigures(bool last) {
    if (!look_ || telling_.test_and_set()) {
        return; // another thread tells them now
    }
    const Clock::time_point now = Clock::now();
    if (last || now - lastTold_ >= std::chrono::milliseconds(250)) {
        lastTold_ = now;
        FuzzFigures figures;
        figures.sessionsDone = doneSessions_;
        if (plan_.runs && *plan_.runs <= static_cast<std::uint64_t>(INT64_MAX)) {
            figures.sessions = static_cast<std::int64_t>(*plan_.runs);
        }
        figures.ticks = doneTicks_;
        figures.pushes = donePushes_;
        for (const LiveSession& slot : live_) {
            if (slot.busy) {
                figures.ticks += slot.ticks;
                figures.pushes += slot.pushes;
            }
        }
        figures.seconds = secondsSince(start_);
        std::optional<double> left;
        if (plan_.runs && figures.ticks > 0) {
            const double all =
                static_cast<double>(*plan_.runs) * static_cast<double>(plan_.options.ticks);
            left = (all - static_cast<double>(figures.ticks)) * figures.seconds /
                   static_cast<double>(figures.ticks);
        }
        if (plan_.seconds) {
            const double budget = static_cast<double>(plan_.seconds->count()) - figures.seconds;
            left = std::min(left.value_or(budget), budget);
        }
        if (left) {
            figures.secondsLeft = std::max(0.0, *left);
        }
        look_(figures);
    }
    telling_.clear();
}

CampaignSession Campaign::playSeed(std::uint64_t seed) {
    const Clock::time_point started = Clock::now();
    CampaignSession session;
    session.seed = seed;
    HostOptions options = plan_.options;
    options.seed = seed;
    LiveSession& slot = claimSlot();
    ManyPlan many;
    many.stopFrom = &stop_;
    many.look = [this, &slot](const Progress& page) { looked(slot, page); };
    try {
        KeptSession kept =
            superviseOneOfMany(seedArguments(plan_, seed), options, plan_.modulePath, {}, many);
        session.verdicts = std::move(kept.verdicts);
        session.output = std::move(kept.output);
        session.error = std::move(kept.error);
        session.reached = kept.reached;
        session.ticks = kept.ticked;
        session.verdict = decisive(session.verdicts);
    } catch (const std::exception& e) {
        session.verdict = Verdict::failure(Verdict::Kind::Usage, "", e.what());
        session.verdicts = {session.verdict};
    }
    // Stopped at the time limit, not by a signal: it found no difference as far as it came.
    session.cut = session.verdict.kind == Verdict::Kind::Stopped && stop_.signal.get() == 0;
    if (session.failed()) {
        failed_ = true;
    }
    slot.busy = false;
    session.seconds = secondsSince(started);
    return session;
}

CampaignSession Campaign::playKeptFile(const KeptFailure& failure) {
    const Clock::time_point started = Clock::now();
    CampaignSession session;
    session.seed = failure.seed;
    session.file = failure.file;
    HostOptions options = plan_.options;
    options.mode = Mode::Scenarios;
    options.scenarios = {failure.file};
    std::vector<std::string> arguments = playArguments(plan_.modulePath, plan_.options.timeout);
    if (failure.file.starts_with('-')) {
        arguments.emplace_back("--");
    }
    arguments.push_back(failure.file);
    try {
        const std::vector<Source> sources = readSources({failure.file});
        ManyPlan many;
        many.stopFrom = &stop_;
        KeptSession kept = superviseOneOfMany(arguments, options, plan_.modulePath, sources, many);
        session.verdicts = std::move(kept.verdicts);
        session.output = std::move(kept.output);
        session.error = std::move(kept.error);
        session.verdict = decisive(session.verdicts);
    } catch (const SourceError& e) {
        session.verdict = Verdict::failure(Verdict::Kind::UnusableFile, "", e.lines().front());
        session.verdicts = {session.verdict};
    } catch (const std::exception& e) {
        session.verdict = Verdict::failure(Verdict::Kind::Usage, "", e.what());
        session.verdicts = {session.verdict};
    }
    session.seconds = secondsSince(started);
    return session;
}

void Campaign::playKept() {
    std::vector<KeptFailure> kept;
    try {
        kept = keptFailures(*plan_.store);
    } catch (const std::exception& e) {
        result_.refused = Verdict::failure(Verdict::Kind::UnusableFile, "", e.what());
        return;
    }
    std::vector<CampaignSession> played(kept.size());
    playAtOnce(
        kept.size(), plan_.jobs, [this] { return stop_.stopRequested(); },
        [&](std::size_t at) { played[at] = playKeptFile(kept[at]); }, [](std::size_t) {});
    for (std::size_t i = 0; i < kept.size(); ++i) {
        CampaignSession& session = played[i];
        if (session.file.empty() || session.verdict.kind == Verdict::Kind::Stopped) {
            continue; // not played, or not to its end
        }
        if (session.verdict.kind == Verdict::Kind::UnusableModule) {
            // Not the failure's: nothing can be played with this module.
            result_.refused = session.verdict;
            return;
        }
        if (!session.failed()) {
            if (const std::string problem = dropFailure(kept[i]); !problem.empty()) {
                result_.problems.push_back(problem);
            } else {
                result_.dropped.push_back(session.file);
            }
        }
        result_.kept.push_back(std::move(session));
    }
}

void Campaign::ended(CampaignSession session) {
    // One a signal stopped is none of the campaign's: not counted.
    if (session.verdict.kind == Verdict::Kind::Stopped && !session.cut) {
        ++result_.stopped;
        return;
    }
    if (session.reached) {
        result_.reached += *session.reached;
        result_.reachedAny = true;
    }
    result_.ticks += session.ticks;
    result_.firstSeed =
        result_.sessions == 0 ? session.seed : std::min(result_.firstSeed, session.seed);
    result_.lastSeed = std::max(result_.lastSeed, session.seed);
    ++result_.sessions;
    result_.cut += session.cut ? 1 : 0;
    if (plan_.recordEach) {
        result_.records.push_back({session.seed, session.ticks, session.seconds, session.cut, {}});
    }
    // Only a failure is kept whole: a long campaign ends thousands of seeds that held.
    if (session.failed()) {
        result_.failures.push_back(std::move(session));
    }
}

void Campaign::playSeeds() {
    const std::uint64_t last = plan_.runs ? plan_.firstSeed + (*plan_.runs - 1)
                                          : std::numeric_limits<std::uint64_t>::max();
    // Seeds up to the last, or as many as an index can count.
    const std::uint64_t span = last - plan_.firstSeed;
    const std::size_t count = span >= std::numeric_limits<std::size_t>::max()
                                  ? std::numeric_limits<std::size_t>::max()
                                  : static_cast<std::size_t>(span + 1);
    playAtOnce(
        count, plan_.jobs,
        [this] {
            checkTime();
            return failed_ || timeUp_ || stop_.stopRequested();
        },
        [&](std::size_t at) {
            CampaignSession session = playSeed(plan_.firstSeed + at);
            // Counted as it ends, for the figures.
            ++doneSessions_;
            doneTicks_ += session.ticks;
            if (session.reached) {
                donePushes_ += session.reached->pushes;
            }
            while (ending_.test_and_set()) {
            }
            ended(std::move(session));
            ending_.clear();
        },
        [](std::size_t) {});
    std::sort(result_.failures.begin(), result_.failures.end(),
              [](const CampaignSession& a, const CampaignSession& b) { return a.seed < b.seed; });
    std::sort(result_.records.begin(), result_.records.end(),
              [](const SeedRecord& a, const SeedRecord& b) { return a.seed < b.seed; });
    for (SeedRecord& record : result_.records) {
        const auto failure = std::find_if(
            result_.failures.begin(), result_.failures.end(),
            [&record](const CampaignSession& session) { return session.seed == record.seed; });
        if (failure != result_.failures.end()) {
            record.failure = static_cast<std::size_t>(failure - result_.failures.begin());
        }
    }
    result_.pushes = result_.reached.pushes;
}

void Campaign::keepFailures() {
    std::set<std::string> ways;
    for (const CampaignSession& kept : result_.kept) {
        // Those kept that still fail are kept already; a new failure the same way is one too.
        ways.insert(kept.verdict.way);
    }
    try {
        for (const KeptFailure& kept : keptFailures(*plan_.store)) {
            if (!kept.way.empty()) {
                ways.insert(kept.way);
            }
        }
    } catch (const std::exception& e) {
        result_.problems.emplace_back(e.what());
        return;
    }
    for (const CampaignSession& session : result_.failures) {
        const Verdict* replayed = nullptr;
        for (const Verdict& verdict : session.verdicts) {
            if (!verdict.replay.empty()) {
                replayed = &verdict;
                break;
            }
        }
        if (!session.failed() || replayed == nullptr ||
            (!replayed->way.empty() && ways.contains(replayed->way))) {
            continue;
        }
        ways.insert(replayed->way);
        if (replayed->replay.size() >= wire::replayLimit) {
            // Cut on the way: it would hold where the fault is not.
            result_.problems.push_back("fuzz: the replay of seed " + std::to_string(session.seed) +
                                       " is too long to keep");
            continue;
        }
        try {
            result_.keptNow.push_back(
                keepFailure(*plan_.store, session.seed, replayed->way, replayed->replay));
        } catch (const std::exception& e) {
            result_.problems.emplace_back(e.what());
        }
    }
}

CampaignResult Campaign::run() {
    const HeededInterrupts heeded(&stop_, false, false); // the page goes with the campaign
    // The module is loaded and checked once, by a session of no statement, so that one that
    // cannot be used is refused once and not for every seed or kept failure.
    HostOptions checking = plan_.options;
    checking.mode = Mode::Scenarios;
    ManyPlan many;
    many.stopFrom = &stop_;
    const KeptSession check =
        superviseOneOfMany(playArguments(plan_.modulePath, plan_.options.timeout), checking,
                           plan_.modulePath, {}, many);
    if (const Verdict checked = decisive(check.verdicts);
        exitStatus(checked) == exitStatus(Verdict::of(Verdict::Kind::UnusableModule))) {
        result_.refused = checked;
    } else if (plan_.store && !stop_.stopRequested()) {
        playKept();
    }
    const bool keptFail = std::any_of(result_.kept.begin(), result_.kept.end(),
                                      [](const CampaignSession& s) { return s.failed(); });
    if (!result_.refused && !keptFail && !stop_.stopRequested()) {
        playSeeds();
        if (plan_.store) {
            keepFailures();
        }
    }
    tellFigures(true);
    result_.signal = stop_.signal.get();
    result_.timeUp = timeUp_ && result_.signal == 0;
    result_.seconds = secondsSince(start_);
    return std::move(result_);
}

} // namespace

bool CampaignSession::failed() const {
    return verdict.kind != Verdict::Kind::Stopped && exitStatus(verdict) != 0;
}

std::vector<std::string> seedArguments(const CampaignPlan& plan, std::uint64_t seed) {
    std::vector<std::string> arguments = playArguments(plan.modulePath, plan.options.timeout);
    arguments.insert(arguments.end(), {"--fuzz", "--seed", std::to_string(seed), "--ticks",
                                       std::to_string(plan.options.ticks)});
    if (plan.options.noShrink) {
        arguments.emplace_back("--no-shrink");
    }
    if (plan.options.shrinkTime != HostOptions().shrinkTime) {
        arguments.insert(arguments.end(),
                         {"--shrink-time", std::to_string(plan.options.shrinkTime)});
    }
    return arguments;
}

CampaignResult playCampaign(const CampaignPlan& plan, const CampaignLook& look) {
    Campaign campaign(plan, look);
    return campaign.run();
}

} // namespace orbflick::host
