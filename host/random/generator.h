#pragma once

#include "language/scenario.h"
#include "rules/model.h"

#include <cstdint>

namespace orbflick::host {

// splitmix64: small, fast, and the same sequence on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
    float between(float low, float high) {
        const float unit = static_cast<float>(next() >> 40) / static_cast<float>(1ULL << 24);
        return low + (high - low) * unit;
    }

private:
    std::uint64_t state_;
};

// The statements of a random session, one at a time, each drawn from the model's state.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    // World changes biased towards a car pressing the ball, so that pushes are common, with
    // every other condition, equal and far-apart locations and non-finite ones mixed in; and
    // drawn towards the rules' edges, so that shots come on the counted ticks about the
    // cooldown's end with a condition just changed there.
    Statement next(const ReferenceModel& model);

private:
    void command(Statement& s);
    void edge(Statement& s, const ReferenceModel& model);
    Vector location(const Vector& other);
    void worldChange(Statement& s, const Vector& carAt, const Vector& ballAt);

    Random random_;
};

} // namespace orbflick::host
