#pragma once

#include <cstddef>
#include <cstdint>

struct Vector {
    float x;
    float y;
    float z;
};
static_assert(sizeof(Vector) == 12);
static_assert(offsetof(Vector, x) == 0 && offsetof(Vector, y) == 4 && offsetof(Vector, z) == 8);

struct ControllerInput {
    float axes[7];
    std::uint32_t inputFlags;
};
static_assert(sizeof(ControllerInput) == 32);
static_assert(offsetof(ControllerInput, inputFlags) == 28);

// Bit of ControllerInput::inputFlags that is set while jump is held.
inline constexpr std::uint32_t inputFlagJump = 2;
