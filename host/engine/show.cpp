// `show`: the world as the statements that build it again, and what no statement sets.
#include "engine/plugin_host.h"
#include "language/safe_text.h"
#include "rules/rules.h"

#include <ostream>
#include <span>

namespace orbflick::host {

namespace {

using K = Statement::Kind;

// The statement of that kind with the value given, written as the scenario language writes it.
std::string wordsLine(K kind) {
    // Only the kind is set; the other fields keep their defaults, so this suits statements that
    // carry no value.
    Statement s;
    s.kind = kind;
    return toText(s);
}

std::string choiceLine(K kind, bool flag) {
    Statement s;
    s.kind = kind;
    s.flag = flag;
    return toText(s);
}

std::string vectorLine(K kind, const Vector& vector) {
    Statement s;
    s.kind = kind;
    s.vector = vector;
    return toText(s);
}

// op matters only to the fault lines; the wheel count leaves it at its default.
std::string countLine(K kind, std::int64_t count, standin::Op op = standin::Op::IsInFreeplay) {
    Statement s;
    s.kind = kind;
    s.count = count;
    s.op = op;
    return toText(s);
}

} // namespace

void PluginHost::showBodies() const {
    const standin::Scene& scene = world_.scene;
    // An absent body's location is set again by whatever brings it back: only the rest is kept.
    const standin::Ball& ball = scene.ball ? *scene.ball : ball_;
    // With a ball, its location line brings it back in place. Without one, the "none" line is
    // printed instead, and the velocity below comes from the kept ball.
    out_ << (scene.ball
                 ? vectorLine(K::BallAt, ball.location)
                 : wordsLine(K::BallNone) + "  # keeps the line below for when it comes back")
         << '\n'
         << vectorLine(K::BallVelocity, ball.velocity) << '\n';
    const standin::Car& car = scene.car ? *scene.car : car_;
    // The wheel, ground and jump lines are printed in both cases, so a car that is away does not
    // lose those settings from the output.
    out_ << (scene.car ? vectorLine(K::CarAt, car.location)
                       : wordsLine(K::CarNone) + "  # keeps the lines below for when it comes back")
         << '\n'
         << countLine(K::CarWheels, car.wheelContacts) << '\n'
         << choiceLine(K::CarGround, car.wheelOnGround) << '\n'
         << choiceLine(K::Jump, (car.inputFlags & inputFlagJump) != 0) << '\n';
}

void PluginHost::show() const {
    out_ << choiceLine(K::Freeplay, world_.scene.freeplay) << '\n'
         << choiceLine(K::GameState, world_.scene.gameState) << '\n';
    // The bodies follow the two mode lines, and everything after them starts with "#", which keeps
    // counters and other state apart from the statements.
    showBodies();
    out_ << "# ticks delivered: " << ticks_ << "\n# counted ticks: " << counted_ << " of "
         << rules::cooldownTicks
         << " (ticks on which the plugin found a car, since the module was loaded or the last "
            "push)\n# pushes: "
         << pushes_ << "\n# module: " << (module_ ? "loaded" : "none")
         << "; plugin: " << (pluginLoaded_ ? "loaded" : "not loaded") << "\n# faults armed:";
    // Serves twice: it picks the separator, a space before the first fault and a comma before
    // later ones, and it tells afterwards whether "none" must be written.
    bool any = false;
    for (std::size_t i = 0; i < standin::fallibleOpCount; ++i) {
        const auto op = static_cast<standin::Op>(i);
        if (const unsigned due = world_.faultDue(op); due != 0) {
            // The count printed is what faultDue() reports now, so the line shows the fault as it
            // stands at this moment.
            out_ << (any ? ", " : " ") << countLine(K::Fault, due, op);
            any = true;
        }
    }
    const std::span<const std::string> waiting = expectations_.waiting();
    out_ << (any ? "" : " none") << "\n# console lines not yet checked: " << waiting.size();
    // front() needs a non-empty span, so the oldest line is quoted only when one is waiting.
    if (!waiting.empty()) {
        out_ << ", the oldest " << quotedText(waiting.front());
    }
    out_ << std::endl;
}

} // namespace orbflick::host
