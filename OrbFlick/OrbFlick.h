#pragma once

#include "ModHostPlugin.h"

class OrbFlick : public ModHost::Plugin::ModHostPlugin {
public:
    // Runs once per viewport tick: counts the tick and tries a shot while jump is held.
    void onViewportTick();
    // Pushes the ball away from the car when the car's underside presses it in free play.
    void shoot();

private:
    void onLoad() override;
};
