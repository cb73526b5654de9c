#pragma once

#include "standin/world.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace orbflick::host {

// Tells why a shot the plugin tried did not push, from the host calls it made on the way: the
// first test that failed, or, when every test it asked the host about passed, the cooldown or
// a distance it could not measure. Consecutive shots of one statement that fail for one kind
// of reason are told in one line.
class ShotExplainer {
public:
    explicit ShotExplainer(std::ostream& out) : out_(out) {}

    // Around one tick event or one console command.
    void begin();
    // Adds a shot that ran and did not push to the run of its kind; counted is the
    // cooldown's counter as the host keeps it.
    void end(bool byCommand, std::int64_t tick, std::int32_t counted);
    void onCall(const standin::Call& call);
    // Prints the run so far, if any: `[host] no push on tick N: REASON`, `on ticks A to B:
    // REASON` or `by command after tick N: REASON`. Called before a push is reported and at
    // the end of each statement, so a run never spans a push or two statements.
    void flush();

private:
    // Shots that failed alike, in one statement. reason is "" for the cooldown, whose counts
    // go with the ticks.
    struct Run {
        bool byCommand = false;
        std::string reason;
        std::int64_t firstTick = 0;
        std::int64_t lastTick = 0;
        std::int64_t firstCount = 0;
        std::int64_t lastCount = 0;
    };

    // The test that ended the shot, "" when it was the cooldown.
    std::string reason(std::int32_t counted) const;

    std::ostream& out_;
    std::optional<Run> run_;
    bool shot_ = false;   // the plugin asked whether it is in free play
    bool pushed_ = false; // it set the ball's velocity
    std::string failed_;  // the test that ended the shot, or ""
};

} // namespace orbflick::host
