#pragma once

// What the plugin must do, from its rules alone, for the fuzzer to hold the module to.

#include "language/scenario.h"
#include "rules/statistics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

class ReferenceModel {
public:
    ReferenceModel();

    // Applies a world change, a tick, a console line or a lifecycle statement that fits the
    // state, as the host plays it.
    void apply(const Statement& statement);
    // One tick of a run of ticks: `tick N` is N of these.
    void tick();
    // Counts a run of ticks played by tick() alone as the one `tick` statement it is.
    void playedRun() { statistics_.played(Statement::Kind::Tick); }

    [[nodiscard]] const std::vector<std::string>& console() const { return console_; }
    [[nodiscard]] std::optional<Vector> ballVelocity() const;
    [[nodiscard]] std::int64_t pushes() const { return statistics_.pushes; }
    [[nodiscard]] bool pluginLoaded() const { return loaded_; }
    // Counted ticks since the module was loaded or the last push.
    [[nodiscard]] std::int32_t counted() const { return counter_; }
    [[nodiscard]] const RuleStatistics& statistics() const { return statistics_; }
    // Where the car and the ball are; the origin for one that is not there, as a random
    // session draws the next location.
    [[nodiscard]] Vector carAt() const { return carPresent_ ? car_.location : Vector{}; }
    [[nodiscard]] Vector ballAt() const { return ballPresent_ ? ball_.location : Vector{}; }

private:
    struct Car {
        Vector location{};
        int wheels = 0;
        bool ground = false;
        bool jump = false;
    };
    struct Ball {
        Vector location{};
        Vector velocity{};
    };

    void change(const Statement& statement);
    void tickEvent(); // the tick event reaching the plugin
    void tryShot();

    bool freeplay_ = false;
    bool gameState_ = false;
    bool carPresent_ = false;
    bool ballPresent_ = false;
    Car car_;
    Ball ball_;
    bool loaded_ = true;       // the plugin receives the tick event and the command
    std::int32_t counter_ = 0; // counted ticks since the last push; 0 when the module loads
    std::vector<std::string> console_;
    RuleStatistics statistics_;
};

} // namespace orbflick::host
