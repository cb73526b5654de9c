// The SDK members a plugin imports, implemented over the scriptable world.
#include "standin/world.h"

#include <string>

using standin::Call;
using standin::Op;
using standin::Target;
using standin::World;

namespace standin {
namespace {

std::string quoted(const std::string& text) {
    return '"' + text + '"';
}
std::string boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace
} // namespace standin

namespace {

Target targetOf(std::uint8_t kind) {
    switch (kind) {
    case 0:
        return Target::Server;
    case 1:
        return Target::Ball;
    default:
        return Target::Car;
    }
}

} // namespace

// ---- ActorWrapper ---------------------------------------------------------------------------

ActorWrapper::ActorWrapper(World* world, Kind kind, std::uint32_t serial, bool valid)
    : world_(world), serial_(serial), kind_(kind), valid_(valid) {
    if (world_ != nullptr) {
        ++world_->liveWrappers_;
    }
}

Vector ActorWrapper::GetLocation() const {
    if (world_ == nullptr) {
        return {};
    }
    const Target target = targetOf(static_cast<std::uint8_t>(kind_));
    world_->enter(Op::GetLocation, target, serial_);
    Vector location{};
    const standin::Scene& scene = world_->scene;
    if (valid_ && kind_ == Kind::Car && scene.car) {
        location = scene.car->location;
    } else if (valid_ && kind_ == Kind::Ball && scene.ball) {
        location = scene.ball->location;
    }
    if (world_->wants()) {
        world_->record(Call{Op::GetLocation, target, serial_, {}, standin::formatVector(location)});
    }
    return location;
}

Vector ActorWrapper::GetVelocity() const {
    if (world_ == nullptr) {
        return {};
    }
    const Target target = targetOf(static_cast<std::uint8_t>(kind_));
    world_->enter(Op::GetVelocity, target, serial_);
    Vector velocity{};
    if (valid_ && kind_ == Kind::Ball && world_->scene.ball) {
        velocity = world_->scene.ball->velocity;
    }
    if (world_->wants()) {
        world_->record(Call{Op::GetVelocity, target, serial_, {}, standin::formatVector(velocity)});
    }
    return velocity;
}

void ActorWrapper::SetVelocity(Vector velocity) {
    if (world_ == nullptr) {
        return;
    }
    const Target target = targetOf(static_cast<std::uint8_t>(kind_));
    const std::string arguments = world_->wants() ? standin::formatVector(velocity) : std::string();
    world_->enter(Op::SetVelocity, target, serial_, arguments);
    if (world_->wants()) {
        world_->record(Call{Op::SetVelocity, target, serial_, arguments, {}});
    }
    if (valid_ && kind_ == Kind::Ball && world_->scene.ball) {
        const Vector before = world_->scene.ball->velocity;
        world_->scene.ball->velocity = velocity;
        if (world_->velocityListener_) {
            world_->velocityListener_(before, velocity);
        }
    }
}

ActorWrapper::operator bool() const {
    if (world_ == nullptr) {
        return false;
    }
    const Target target = targetOf(static_cast<std::uint8_t>(kind_));
    world_->enter(Op::IsValid, target, serial_);
    if (world_->wants()) {
        world_->record(Call{Op::IsValid, target, serial_, {}, standin::boolText(valid_)});
    }
    return valid_;
}

// ---- VehicleWrapper, CarWrapper ---------------------------------------------------------------

int VehicleWrapper::GetNumWheelContacts() const {
    if (world_ == nullptr) {
        return 0;
    }
    world_->enter(Op::GetNumWheelContacts, Target::Car, serial_);
    const int contacts = valid_ && world_->scene.car ? world_->scene.car->wheelContacts : 0;
    if (world_->wants()) {
        world_->record(
            Call{Op::GetNumWheelContacts, Target::Car, serial_, {}, std::to_string(contacts)});
    }
    return contacts;
}

CarWrapper::CarWrapper(World* world, std::uint32_t serial, bool valid)
    : VehicleWrapper(world, Kind::Car, serial, valid) {}

CarWrapper::~CarWrapper() {
    if (world_ != nullptr) {
        world_->wrapperGone(Op::DestroyCar, Target::Car, serial_);
    }
}

ControllerInput CarWrapper::GetInput() const {
    ControllerInput input{};
    if (world_ == nullptr) {
        return input;
    }
    world_->enter(Op::GetInput, Target::Car, serial_);
    if (valid_ && world_->scene.car) {
        input.inputFlags = world_->scene.car->inputFlags;
    }
    if (world_->wants()) {
        world_->record(Call{
            Op::GetInput, Target::Car, serial_, {}, "flags " + std::to_string(input.inputFlags)});
    }
    return input;
}

bool CarWrapper::AnyWheelTouchingGround() const {
    if (world_ == nullptr) {
        return false;
    }
    world_->enter(Op::AnyWheelTouchingGround, Target::Car, serial_);
    const bool onGround = valid_ && world_->scene.car && world_->scene.car->wheelOnGround;
    if (world_->wants()) {
        world_->record(Call{
            Op::AnyWheelTouchingGround, Target::Car, serial_, {}, standin::boolText(onGround)});
    }
    return onGround;
}

// ---- BallWrapper, ServerWrapper ----------------------------------------------------------------

BallWrapper::BallWrapper(World* world, std::uint32_t serial, bool valid)
    : ActorWrapper(world, Kind::Ball, serial, valid) {}

BallWrapper::~BallWrapper() {
    if (world_ != nullptr) {
        world_->wrapperGone(Op::DestroyBall, Target::Ball, serial_);
    }
}

ServerWrapper::ServerWrapper(World* world, std::uint32_t serial, bool valid)
    : ActorWrapper(world, Kind::Server, serial, valid) {}

ServerWrapper::~ServerWrapper() {
    if (world_ != nullptr) {
        world_->wrapperGone(Op::DestroyServer, Target::Server, serial_);
    }
}

BallWrapper ServerWrapper::GetBall() const {
    if (world_ == nullptr) {
        return BallWrapper(nullptr, 0, false);
    }
    world_->enter(Op::GetBall, Target::Server, serial_);
    const bool valid = valid_ && world_->scene.gameState && world_->scene.ball.has_value();
    const std::uint32_t serial = world_->nextSerial();
    if (world_->wants()) {
        world_->record(
            Call{Op::GetBall, Target::Server, serial_, {}, "ball#" + std::to_string(serial)});
    }
    return BallWrapper(world_, serial, valid);
}

// ---- GameWrapper ---------------------------------------------------------------------------

GameWrapper::GameWrapper(World* world) : world_(world) {}

GameWrapper::~GameWrapper() {
    if (world_ != nullptr) {
        world_->hostObjectGone(Op::DestroyGameWrapper);
    }
}

bool GameWrapper::IsInFreeplay() const {
    if (world_ == nullptr) {
        return false;
    }
    world_->enter(Op::IsInFreeplay);
    const bool freeplay = world_->scene.freeplay;
    if (world_->wants()) {
        world_->record(Call{Op::IsInFreeplay, Target::None, 0, {}, standin::boolText(freeplay)});
    }
    return freeplay;
}

ServerWrapper GameWrapper::GetCurrentGameState() const {
    if (world_ == nullptr) {
        return ServerWrapper(nullptr, 0, false);
    }
    world_->enter(Op::GetCurrentGameState);
    const std::uint32_t serial = world_->nextSerial();
    if (world_->wants()) {
        world_->record(
            Call{Op::GetCurrentGameState, Target::None, 0, {}, "server#" + std::to_string(serial)});
    }
    return ServerWrapper(world_, serial, world_->scene.gameState);
}

CarWrapper GameWrapper::GetLocalCar() const {
    if (world_ == nullptr) {
        return CarWrapper(nullptr, 0, false);
    }
    world_->enter(Op::GetLocalCar);
    const std::uint32_t serial = world_->nextSerial();
    if (world_->wants()) {
        world_->record(Call{Op::GetLocalCar, Target::None, 0, {}, "car#" + std::to_string(serial)});
    }
    return CarWrapper(world_, serial, world_->scene.car.has_value());
}

void GameWrapper::HookEvent(std::string eventName, std::function<void(std::string)> callback) {
    if (world_ == nullptr) {
        return;
    }
    const std::string arguments = world_->wants() ? standin::quoted(eventName) : std::string();
    world_->enter(Op::HookEvent, Target::None, 0, arguments);
    if (world_->wants()) {
        world_->record(Call{Op::HookEvent, Target::None, 0, arguments, {}});
    }
    world_->hooks_.push_back(World::Hook{std::move(eventName), std::move(callback)});
}

// ---- CVarManagerWrapper ------------------------------------------------------------------------

CVarManagerWrapper::CVarManagerWrapper(World* world) : world_(world) {}

CVarManagerWrapper::~CVarManagerWrapper() {
    if (world_ != nullptr) {
        world_->hostObjectGone(Op::DestroyCVarManager);
    }
}

void CVarManagerWrapper::registerNotifier(std::string command,
                                          std::function<void(std::vector<std::string>)> callback,
                                          std::string description, unsigned char permissions) {
    if (world_ == nullptr) {
        return;
    }
    const std::string arguments = world_->wants() ? standin::quoted(command) + ' ' +
                                                        standin::quoted(description) + ' ' +
                                                        std::to_string(permissions)
                                                  : std::string();
    world_->enter(Op::RegisterNotifier, Target::None, 0, arguments);
    if (world_->wants()) {
        world_->record(Call{Op::RegisterNotifier, Target::None, 0, arguments, {}});
    }
    world_->commands_.push_back(World::Command{std::move(command), std::move(callback),
                                               std::move(description), permissions});
}

void CVarManagerWrapper::log(std::string text) {
    if (world_ == nullptr) {
        return;
    }
    const std::string arguments = world_->wants() ? standin::quoted(text) : std::string();
    world_->enter(Op::Log, Target::None, 0, arguments);
    if (world_->wants()) {
        world_->record(Call{Op::Log, Target::None, 0, arguments, {}});
    }
    world_->console_.push_back(std::move(text));
    if (world_->consoleListener_) {
        world_->consoleListener_(world_->console_.back());
    }
}
