#pragma once

#include "rules/shot.h"
#include "standin/world.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace orbflick::host {

// Holds each shot to the rules: the rules' judgement of the world at the shot against what the
// plugin did. A shot with no push where the rules make none is told by the rules' reason, and
// consecutive shots of one statement alike share a line; one with no push where the rules
// push says where the plugin stopped, from its last host call; a push where the rules make
// none is told with the rules' reason.
class ShotExplainer {
public:
    explicit ShotExplainer(std::ostream& out) : out_(out) {}

    // Around one tick event or one console command.
    void begin();
    void onCall(const standin::Call& call);
    // Judges what was delivered from the world at it and counted, the cooldown's counter as
    // the host keeps it. reached is whether it reached the plugin as its tick event or its
    // command; a tick tries a shot only with a car and jump held.
    void end(bool byCommand, std::int64_t tick, bool reached, const standin::Scene& scene,
             std::int32_t counted);
    // Prints the run so far, if any: `[host] no push on tick N: REASON`, `on ticks A to B:
    // REASON` or `by command after tick N: REASON`. Called before a push is reported and at
    // the end of each statement, so a run never spans a push or two statements.
    void flush();

private:
    // Shots alike, in one statement. reason is "" for the cooldown, whose counts go with the
    // ticks.
    struct Run {
        bool byCommand = false;
        std::string reason;
        std::int64_t firstTick = 0;
        std::int64_t lastTick = 0;
        std::int64_t firstCount = 0;
        std::int64_t lastCount = 0;
    };

    void add(bool byCommand, std::int64_t tick, const std::string& reason, std::int32_t counted);
    // Where the plugin stopped, from the last host call it made.
    [[nodiscard]] std::string stoppedAt() const;

    std::ostream& out_;
    std::optional<Run> run_;
    bool pushed_ = false;               // the plugin set the ball's velocity
    std::optional<standin::Call> last_; // its last host call but a wrapper's end
};

} // namespace orbflick::host
