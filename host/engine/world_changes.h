#pragma once

#include "language/scenario.h"
#include "standin/world.h"

#include <iosfwd>

namespace orbflick::host {

// The statements that change the world and nothing else, played on a scene. The car and the
// ball keep their properties while absent, to come back with them.
class WorldChanges {
public:
    explicit WorldChanges(standin::Scene& scene) : scene_(scene) {}

    // A statement of another kind changes nothing.
    void play(const Statement& statement);
    // The statements that build the scene again, present or kept while away, a line each.
    void show(std::ostream& out) const;

private:
    standin::Scene& scene_;
    standin::Car car_;   // the car's properties, kept while there is no car
    standin::Ball ball_; // likewise for the ball
};

} // namespace orbflick::host
