#include "OrbFlick.h"

#include "logging.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int minWheelContacts = 2;
constexpr std::int32_t cooldownTicks = 500;
constexpr float pushStrength = 1000.0F;

} // namespace

// Definition order is teardown order reversed: globalCvarManager lets go of the host's console
// before pluginSingleton lets go of the plugin object.
static std::shared_ptr<ModHost::Plugin::ModHostPlugin> pluginSingleton;
std::shared_ptr<CVarManagerWrapper> globalCvarManager;

// Counted ticks since the last push; module-wide, so it survives a new plugin object.
static std::int32_t ticksSinceShot = 0;

extern "C" {

PLUGIN_MODULE_API std::shared_ptr<ModHost::Plugin::ModHostPlugin>* getPlugin() {
    if (!pluginSingleton) {
        // Object first, then its own ownership record, so it is always destroyed as OrbFlick.
        pluginSingleton = std::shared_ptr<OrbFlick>(new OrbFlick());
    }
    return &pluginSingleton;
}

PLUGIN_MODULE_API void deleteMe() {
    if (!pluginSingleton) {
        return;
    }
    // Empty the singleton before the share is released: the object's destructor may run now.
    const std::shared_ptr<ModHost::Plugin::ModHostPlugin> released = std::move(pluginSingleton);
}

extern PLUGIN_MODULE_API const PluginDescriptor exports;
const PluginDescriptor exports = {
    pluginApiVersion,       0, __FILE__,   "OrbFlick", "Orbflick", ORBFLICK_VERSION_TEXT,
    pluginTypeFlagsDefault, 0, &getPlugin, &deleteMe,
};

} // extern "C"

void OrbFlick::onLoad() {
    globalCvarManager = cvarManager;
    logToConsole("Point your belly to the ball and Jump!");
    cvarManager->registerNotifier(
        "orbflick", [this](std::vector<std::string> /*args*/) { shoot(); }, "", 0);
    gameWrapper->HookEvent("Function Engine.GameViewportClient.Tick",
                           std::bind(&OrbFlick::onViewportTick, this));
}

void OrbFlick::onViewportTick() {
    const CarWrapper car = gameWrapper->GetLocalCar();
    if (!car) {
        return;
    }
    const ControllerInput input = car.GetInput();
    if ((input.inputFlags & inputFlagJump) != 0) {
        shoot();
    }
    if (ticksSinceShot < std::numeric_limits<std::int32_t>::max()) {
        ++ticksSinceShot;
    }
}

void OrbFlick::shoot() {
    if (!gameWrapper->IsInFreeplay()) {
        return;
    }
    const ServerWrapper server = gameWrapper->GetCurrentGameState();
    if (!server) {
        return;
    }
    BallWrapper ball = server.GetBall();
    if (!ball) {
        return;
    }
    const CarWrapper car = gameWrapper->GetLocalCar();
    if (!car) {
        return;
    }
    const Vector carLocation = car.GetLocation();
    const Vector ballLocation = ball.GetLocation();
    if (car.GetNumWheelContacts() < minWheelContacts) {
        return;
    }
    if (car.AnyWheelTouchingGround()) {
        return;
    }
    if (ticksSinceShot < cooldownTicks) {
        return;
    }

    const Vector d{ballLocation.x - carLocation.x, ballLocation.y - carLocation.y,
                   ballLocation.z - carLocation.z};
    float sum = d.x * d.x + d.y * d.y;
    sum = sum + d.z * d.z;
    const float length = std::sqrt(sum);
    // Bodies at one spot, an overflowing distance or a NaN from the game would write a
    // non-finite velocity into the ball.
    if (!(length > 0.0F) || !std::isfinite(length)) {
        return;
    }
    const Vector push{d.x / length * pushStrength, d.y / length * pushStrength,
                      d.z / length * pushStrength};

    const Vector velocity = ball.GetVelocity();
    ball.SetVelocity(Vector{velocity.x + push.x, velocity.y + push.y, velocity.z + push.z});
    logToConsole("I'm shooting!");
    ticksSinceShot = 0;
}
