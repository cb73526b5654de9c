// `show`: the world as the statements that build it again, and what no statement sets.
#include "plugin_host.h"
#include "rules.h"
#include "safe_text.h"

#include <ostream>

namespace {

// Components are joined by single spaces with none at the end, so the result can follow a keyword
// such as "ball at " directly.
std::string vectorWords(const Vector& v) {
    return formatNumber(v.x) + ' ' + formatNumber(v.y) + ' ' + formatNumber(v.z);
}

const char* onOff(bool on) {
    return on ? "on" : "off";
}

} // namespace

void PluginHost::showBodies() const {
    const standin::Scene& scene = world_.scene;
    // An absent body's location is set again by whatever brings it back: only the rest is kept.
    const standin::Ball& ball = scene.ball ? *scene.ball : ball_;
    // The parentheses are needed because << binds tighter than ?:. Velocity is printed either way,
    // from ball_ when the scene has no ball.
    out_ << (scene.ball ? "ball at " + vectorWords(ball.location)
                        : "ball none  # keeps the line below for when it comes back")
         << "\nball velocity " << vectorWords(ball.velocity) << '\n';
    // With no car in the scene, wheels, ground and jump below come from car_.
    const standin::Car& car = scene.car ? *scene.car : car_;
    out_ << (scene.car ? "car at " + vectorWords(car.location)
                       : "car none  # keeps the lines below for when it comes back")
         << "\ncar wheels " << car.wheelContacts << "\ncar ground "
         << (car.wheelOnGround ? "yes" : "no") << "\njump "
         << onOff((car.inputFlags & inputFlagJump) != 0) << '\n';
}

void PluginHost::show() const {
    out_ << "freeplay " << onOff(world_.scene.freeplay) << "\ngamestate "
         << onOff(world_.scene.gameState) << '\n';
    showBodies();
    // From here each line starts with '#', unlike the statements above.
    out_ << "# ticks delivered: " << ticks_ << "\n# counted ticks: " << counted_ << " of "
         << rules::cooldownTicks
         << " (ticks on which the plugin found a car, since the module was loaded or the last "
            "push)\n# pushes: "
         << pushes_ << "\n# module: " << (module_ ? "loaded" : "none")
         << "; plugin: " << (pluginLoaded_ ? "loaded" : "not loaded") << "\n# faults armed:";
    // Picks the separator and the fallback: two armed faults print as " fault A 2, fault B 1",
    // none as " none".
    bool any = false;
    for (std::size_t i = 0; i < standin::fallibleOpCount; ++i) {
        const auto op = static_cast<standin::Op>(i);
        if (const unsigned due = world_.faultDue(op); due != 0) {
            out_ << (any ? ", " : " ") << "fault " << standin::opShortName(op) << ' ' << due;
            any = true;
        }
    }
    const std::vector<std::string>& console = world_.console();
    // checked_ must not exceed the size, or this unsigned subtraction wraps. With 5 lines and
    // checked_ at 3, 2 wait and the oldest is console[3].
    const std::size_t waiting = console.size() - checked_;
    out_ << (any ? "" : " none") << "\n# console lines not yet checked: " << waiting;
    // At zero, checked_ equals the size and would index past the end.
    if (waiting != 0) {
        out_ << ", the oldest \"" << safeText(console[checked_]) << '"';
    }
    out_ << std::endl;
}
