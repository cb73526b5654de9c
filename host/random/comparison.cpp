/*
 * Looks for the first disagreement between two session states in a fixed order: console lines,
 * pushes, whether there is a ball, then its velocity. A Comparison carries one number from call to
 * call, how many leading console lines have matched, and passes it to consoleDifference as the
 * place to start. One object therefore has to stay with one pair of consoles, while findDifference
 * takes a fresh one and so compares from the first line.
 */
#include "random/comparison.h"

#include "language/safe_text.h"
#include "rules/judge.h"
#include "standin/world.h"

#include <algorithm>
#include <iterator>

namespace orbflick::host {

namespace {

// The first console line from `from` on that differs, both texts shown, or "".
std::string consoleDifference(const std::vector<std::string>& module,
                              const std::vector<std::string>& model, std::size_t from) {
    // `from` must not exceed either size, or std::next would step past an end; the caller resets
    // its count to ensure this. With both ends given, the search stops at the end of the shorter
    // console.
    const auto [wrote, expects] =
        std::mismatch(std::next(module.begin(), static_cast<std::ptrdiff_t>(from)), module.end(),
                      std::next(model.begin(), static_cast<std::ptrdiff_t>(from)), model.end());
    if (wrote == module.end() && expects == model.end()) {
        return {};
    }
    const std::string line = "console line " + std::to_string(wrote - module.begin() + 1) + ": ";
    if (wrote == module.end()) {
        return line + "the model expects " + quotedText(*expects) + ", the module wrote none";
    }
    return line + "the module wrote " + quotedText(*wrote) + ", the model expects " +
           (expects == model.end() ? std::string("none") : quotedText(*expects));
}

} // namespace

std::string_view differenceKindName(DifferenceKind kind) {
    switch (kind) {
    case DifferenceKind::None:
        break;
    case DifferenceKind::Console:
        return "console";
    case DifferenceKind::Pushes:
        return "pushes";
    case DifferenceKind::Ball:
        return "ball";
    case DifferenceKind::BallVelocity:
        return "ball velocity";
    case DifferenceKind::PluginFailed:
        return "the plugin's failure";
    }
    return "nothing";
}

bool sameWay(DifferenceKind kind, Statement::Kind at, DifferenceKind otherKind,
             Statement::Kind otherAt) {
    return kind == otherKind && at == otherAt;
}

std::string findDifference(const SessionState& module, const SessionState& model) {
    return Comparison()(module, model).text;
}

Difference Comparison::operator()(const SessionState& module, const SessionState& model) {
    // Both consoles only grow; one that did not, compared whole.
    if (linesAgreed_ > module.console.size() || linesAgreed_ > model.console.size()) {
        linesAgreed_ = 0;
    }
    // Skipped when neither console has grown since the last agreement.
    if (module.console.size() != linesAgreed_ || model.console.size() != linesAgreed_) {
        if (std::string console = consoleDifference(module.console, model.console, linesAgreed_);
            !console.empty()) {
            return {DifferenceKind::Console, console};
        }
        // Reached only when both consoles matched to their ends, so either size would do. A
        // difference returns earlier and leaves the count alone, so the next call finds it again.
        linesAgreed_ = module.console.size();
    }
    if (module.pushes != model.pushes) {
        return {DifferenceKind::Pushes, "pushes: the module made " + std::to_string(module.pushes) +
                                            ", the model " + std::to_string(model.pushes)};
    }
    // Has to come before the velocities: once both sides agree on having a ball, testing one of
    // them is enough to dereference both.
    if (module.ballVelocity.has_value() != model.ballVelocity.has_value()) {
        return {DifferenceKind::Ball, std::string("ball: the module has ") +
                                          (module.ballVelocity ? "one" : "none") + ", the model " +
                                          (model.ballVelocity ? "one" : "none")};
    }
    if (model.ballVelocity && !sameVector(*module.ballVelocity, *model.ballVelocity)) {
        return {DifferenceKind::BallVelocity,
                "ball velocity: the module's is " + standin::formatVector(*module.ballVelocity) +
                    ", the model's " + standin::formatVector(*model.ballVelocity)};
    }
    return {};
}

} // namespace orbflick::host
