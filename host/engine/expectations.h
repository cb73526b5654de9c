#pragma once

#include "language/scenario.h"
#include "standin/world.h"
#include "verdict/verdict.h"

#include <cstddef>
#include <span>
#include <string>

namespace orbflick::host {

// The session's expectations, judged on the world as they come: `expect log` takes the console
// lines in the order they were written, each once, `expect no log` holds while none is left,
// `expect ball velocity` judges to the bit.
class Expectations {
public:
    explicit Expectations(const standin::World& world) : world_(world) {}

    // Held, or ExpectationFailed saying what was expected and what was found.
    Verdict judge(const Statement& statement);
    // The console lines no `expect log` has taken yet, oldest first.
    [[nodiscard]] std::span<const std::string> waiting() const;

private:
    const standin::World& world_;
    std::size_t checked_ = 0; // console lines already matched
};

} // namespace orbflick::host
