#pragma once

// The plugin's rules as the host holds the module to them: the model, the explainer and the
// random sessions read them here. The module keeps its own copies; those are what is checked.

#include <cstdint>
#include <string_view>

namespace orbflick::host {

namespace rules {

inline constexpr std::int32_t cooldownTicks = 500;
inline constexpr int wheelsNeeded = 2;
inline constexpr float push = 1000.0F;
inline constexpr std::string_view command = "orbflick";
inline constexpr std::string_view tickEvent = "Function Engine.GameViewportClient.Tick";
inline constexpr std::string_view greeting = "Point your belly to the ball and Jump!";
inline constexpr std::string_view shotLine = "I'm shooting!";

} // namespace rules

} // namespace orbflick::host
