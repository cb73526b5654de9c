#pragma once

#include "language/scenario.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orbflick::host {

// Whether these statements, played as a session of their own, still fail the way the first
// ones did. Called once per try; it decides what "the same way" means.
using FailsTheSameWay = std::function<bool(const std::vector<Statement>&)>;

struct ShrinkLimits {
    std::chrono::steady_clock::duration time = std::chrono::seconds(30);
    // Asked before each try; true ends the shrinking with the smallest form so far.
    std::function<bool()> stopRequested = [] { return false; };
};

struct Shrunk {
    enum class End {
        Minimal,   // no single statement can go and no run of ticks be one shorter
        OutOfTime, // the time bound ran out first
        Stopped,   // asked to stop first
    };
    std::vector<Statement> statements; // the smallest form found that fails the same way
    std::size_t from = 0;              // how many statements the failing form had
    std::int64_t tries = 0;            // sessions played; a form tried before is not again
    std::chrono::steady_clock::duration took{};
    End end = End::Minimal;
};

// Shrinks statements that fail: runs of statements dropped, halving their size down to one
// at a time; each run of ticks lowered, by halving and then by bisection, to the least that
// fails; the numbers of the world made plain (0, whole numbers, fewer digits). The passes go
// round until none changes anything, so that a result that ends Minimal fails with every
// statement and every tick it has, and is 1-minimal: dropping any one statement, or one tick
// of any run, makes it hold. Lifecycle statements keep their order when the first form kept it:
// no try unloads a plugin that is not loaded or loads one that is.
Shrunk shrinkStatements(std::vector<Statement> failing, const FailsTheSameWay& fails,
                        const ShrinkLimits& limits = ShrinkLimits());

// Whether every `plugin unload` finds the plugin loaded and every `plugin load` finds it
// unloaded, from a session that starts with it loaded.
bool lifecycleFits(const std::vector<Statement>& statements);

// `shrunk from 3409 to 9 statements in 0.4 s (212 sessions)`, and why it is not minimal
// where it is not.
std::string shrunkText(const Shrunk& shrunk, std::chrono::steady_clock::duration limit);

} // namespace orbflick::host
