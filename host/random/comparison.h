#pragma once

#include "language/scenario.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

// What the module and the model are compared on.
struct SessionState {
    const std::vector<std::string>& console; // held, not copied: sessions run long
    std::int64_t pushes = 0;
    std::optional<Vector> ballVelocity; // none without a ball
};

// What differs, as a smaller session must still differ to show the same fault.
enum class DifferenceKind { None, Console, Pushes, Ball, BallVelocity, PluginFailed };

// What differs, as a way of failing names it: "ball velocity".
std::string_view differenceKindName(DifferenceKind kind);

struct Difference {
    DifferenceKind kind = DifferenceKind::None;
    std::string text; // one line; "" for none
    [[nodiscard]] bool found() const { return kind != DifferenceKind::None; }
};

// Whether a difference found by a smaller session shows the same fault as the one found by the
// session played: the same kind of difference, at a statement of the same kind.
bool sameWay(DifferenceKind kind, Statement::Kind at, DifferenceKind otherKind,
             Statement::Kind otherAt);

// The first difference between the two, as one line, or "" when they agree. Velocities are
// judged as `expect ball velocity` judges them, so a replay fails where this finds one.
std::string findDifference(const SessionState& module, const SessionState& model);

// findDifference as a session goes, after every tick: the console lines agreed on are not
// looked at again, so that a comparison costs the same however long the console has grown.
class Comparison {
public:
    // The first difference since the last call, as findDifference tells it.
    Difference operator()(const SessionState& module, const SessionState& model);

private:
    std::size_t linesAgreed_ = 0;
};

} // namespace orbflick::host
