#pragma once

// The host calls the stand-in journals, by name. Header-only, so that a tool that only reads
// or writes their names (a scenario reader) needs no stand-in library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace standin {

// Every host call the SDK journals. The fallible ones come first: each can be made to throw.
enum class Op : std::uint8_t {
    IsInFreeplay,
    GetCurrentGameState,
    GetLocalCar,
    HookEvent,
    RegisterNotifier,
    Log,
    GetBall,
    GetInput,
    AnyWheelTouchingGround,
    GetNumWheelContacts,
    GetLocation,
    GetVelocity,
    SetVelocity,
    IsValid,
    // Destructors never throw.
    DestroyCar,
    DestroyBall,
    DestroyServer,
    DestroyGameWrapper,
    DestroyCVarManager,
};
inline constexpr std::size_t fallibleOpCount = static_cast<std::size_t>(Op::IsValid) + 1;
inline constexpr std::size_t opCount = static_cast<std::size_t>(Op::DestroyCVarManager) + 1;

// How the last host call is noted where a supervisor reads it: its Op plus 1, with this bit
// while it has not returned; 0 before the first.
inline constexpr std::uint32_t callUnderWay = std::uint32_t{1} << 31U;

namespace detail {
inline constexpr std::array<std::string_view, opCount> opNames{
    "GameWrapper::IsInFreeplay",
    "GameWrapper::GetCurrentGameState",
    "GameWrapper::GetLocalCar",
    "GameWrapper::HookEvent",
    "CVarManagerWrapper::registerNotifier",
    "CVarManagerWrapper::log",
    "ServerWrapper::GetBall",
    "CarWrapper::GetInput",
    "CarWrapper::AnyWheelTouchingGround",
    "VehicleWrapper::GetNumWheelContacts",
    "ActorWrapper::GetLocation",
    "ActorWrapper::GetVelocity",
    "ActorWrapper::SetVelocity",
    "ActorWrapper::operator bool",
    "CarWrapper::~CarWrapper",
    "BallWrapper::~BallWrapper",
    "ServerWrapper::~ServerWrapper",
    "GameWrapper::~GameWrapper",
    "CVarManagerWrapper::~CVarManagerWrapper",
};
} // namespace detail

// The SDK member's own name, such as "GameWrapper::GetLocalCar".
inline std::string_view opName(Op op) {
    return detail::opNames.at(static_cast<std::size_t>(op));
}

// The member name alone, one word: "GetLocalCar", "bool" for operator bool, "~CarWrapper".
inline std::string_view opShortName(Op op) {
    std::string_view member = opName(op);
    member.remove_prefix(member.find("::") + 2);
    if (member.starts_with("operator ")) {
        member.remove_prefix(9); // "bool": a name without blanks
    }
    return member;
}

// Parses the full name or the short one; nullopt when unknown.
inline std::optional<Op> opFromName(std::string_view name) {
    for (std::size_t i = 0; i < opCount; ++i) {
        const auto op = static_cast<Op>(i);
        if (name == opName(op) || name == opShortName(op)) {
            return op;
        }
    }
    return std::nullopt;
}

inline bool isFallible(Op op) {
    return static_cast<std::size_t>(op) < fallibleOpCount;
}

} // namespace standin
