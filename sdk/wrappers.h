#pragma once

// Game-access classes of the host SDK. Every member a plugin calls is defined in the SDK
// library, never here, so a module imports each one by name. Wrappers are handed out by value
// and stand for one game object; they cannot be copied.

#include "records.h"
#include "sdk_api.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The game world an SDK library serves. Each library defines its own; a plugin only ever
// passes the name along.
struct SdkWorld;

class PLUGINSDK_API ActorWrapper {
public:
    ActorWrapper(const ActorWrapper&) = delete;
    ActorWrapper& operator=(const ActorWrapper&) = delete;

    [[nodiscard]] Vector GetLocation() const;
    [[nodiscard]] Vector GetVelocity() const;
    void SetVelocity(Vector velocity);
    // False when the wrapper stands for no game object.
    explicit operator bool() const;

protected:
    enum class Kind : std::uint8_t { Server, Ball, Car };
    ActorWrapper(SdkWorld* world, Kind kind, std::uint32_t serial, bool valid);
    ~ActorWrapper() = default;

    SdkWorld* world_;
    std::uint32_t serial_;
    Kind kind_;
    bool valid_;
};

class PLUGINSDK_API VehicleWrapper : public ActorWrapper {
public:
    [[nodiscard]] int GetNumWheelContacts() const;

protected:
    using ActorWrapper::ActorWrapper;
    ~VehicleWrapper() = default;
};

class PLUGINSDK_API CarWrapper : public VehicleWrapper {
public:
    ~CarWrapper();
    [[nodiscard]] ControllerInput GetInput() const;
    [[nodiscard]] bool AnyWheelTouchingGround() const;

private:
    friend class GameWrapper;
    CarWrapper(SdkWorld* world, std::uint32_t serial, bool valid);
};

class PLUGINSDK_API BallWrapper : public ActorWrapper {
public:
    ~BallWrapper();

private:
    friend class ServerWrapper;
    BallWrapper(SdkWorld* world, std::uint32_t serial, bool valid);
};

class PLUGINSDK_API ServerWrapper : public ActorWrapper {
public:
    ~ServerWrapper();
    [[nodiscard]] BallWrapper GetBall() const;

private:
    friend class GameWrapper;
    ServerWrapper(SdkWorld* world, std::uint32_t serial, bool valid);
};

class PLUGINSDK_API GameWrapper {
public:
    GameWrapper(const GameWrapper&) = delete;
    GameWrapper& operator=(const GameWrapper&) = delete;
    ~GameWrapper();

    [[nodiscard]] bool IsInFreeplay() const;
    [[nodiscard]] ServerWrapper GetCurrentGameState() const;
    [[nodiscard]] CarWrapper GetLocalCar() const;
    void HookEvent(std::string eventName, std::function<void(std::string)> callback);

private:
    friend struct SdkWorld;
    explicit GameWrapper(SdkWorld* world);
    SdkWorld* world_;
};

class PLUGINSDK_API CVarManagerWrapper {
public:
    CVarManagerWrapper(const CVarManagerWrapper&) = delete;
    CVarManagerWrapper& operator=(const CVarManagerWrapper&) = delete;
    ~CVarManagerWrapper();

    void registerNotifier(std::string command,
                          std::function<void(std::vector<std::string>)> callback,
                          std::string description, unsigned char permissions);
    // Shows the text as one console line.
    void log(std::string text);

private:
    friend struct SdkWorld;
    explicit CVarManagerWrapper(SdkWorld* world);
    SdkWorld* world_;
};
