#pragma once

#include "standin/world.h"

#include <cstdint>
#include <iosfwd>
#include <string>

// Tells why a shot the plugin tried did not push, from the host calls it made on the way: the
// first test that failed, or, when every test it asked the host about passed, the cooldown or
// a distance it could not measure.
class ShotExplainer {
public:
    // Around one tick event or one console command.
    void begin();
    // Prints `[host] no push on tick N: REASON` (or `by command after tick N`) when a shot
    // ran and did not push; counted is the cooldown's counter as the host keeps it.
    void end(std::ostream& out, bool byCommand, std::int64_t tick, std::int32_t counted);
    void onCall(const standin::Call& call);

private:
    std::string reason(std::int32_t counted) const;

    bool shot_ = false;   // the plugin asked whether it is in free play
    bool pushed_ = false; // it set the ball's velocity
    std::string failed_;  // the test that ended the shot, or ""
};
