#include "engine/explain.h"

#include "rules/rules.h"

#include <ostream>

namespace orbflick::host {

void ShotExplainer::begin() {
    shot_ = false;
    pushed_ = false;
    failed_.clear();
}

void ShotExplainer::onCall(const standin::Call& call) {
    using standin::Op;
    using standin::Target;
    if (call.threw) {
        return;
    }
    if (call.op == Op::IsInFreeplay) {
        shot_ = true;
        if (call.result == "false") {
            failed_ = "not in free play";
        }
        return;
    }
    if (!shot_ || !failed_.empty()) {
        return;
    }
    switch (call.op) {
    case Op::IsValid:
        if (call.result == "false") {
            failed_ = call.target == Target::Server ? "no game state"
                      : call.target == Target::Ball ? "no ball"
                                                    : "no car";
        }
        break;
    case Op::GetNumWheelContacts: {
        const int wheels = std::stoi(call.result);
        if (wheels < rules::wheelsNeeded) {
            failed_ = std::to_string(wheels) + (wheels == 1 ? " wheel" : " wheels") +
                      " in contact, " + std::to_string(rules::wheelsNeeded) + " needed";
        }
        break;
    }
    case Op::AnyWheelTouchingGround:
        if (call.result == "true") {
            failed_ = "a wheel on the ground";
        }
        break;
    case Op::SetVelocity:
        pushed_ = true;
        break;
    default:
        break;
    }
}

std::string ShotExplainer::reason(std::int32_t counted) const {
    if (!failed_.empty()) {
        return failed_;
    }
    // Every test the host saw passed: what is left is the counter, then the distance.
    if (counted < rules::cooldownTicks) {
        return "";
    }
    return "car and ball at one spot or too far apart to measure";
}

void ShotExplainer::end(bool byCommand, std::int64_t tick, std::int32_t counted) {
    if (shot_ && !pushed_) {
        const std::string why = reason(counted);
        if (run_ && !byCommand && !run_->byCommand && run_->reason == why) {
            run_->lastTick = tick;
            run_->lastCount = counted;
        } else {
            flush();
            run_ = Run{byCommand, why, tick, tick, counted, counted};
        }
    }
    begin();
}

void ShotExplainer::flush() {
    if (!run_) {
        return;
    }
    const Run& r = *run_;
    out_ << "[host] no push ";
    if (r.byCommand) {
        out_ << "by command after tick " << r.firstTick;
    } else if (r.firstTick == r.lastTick) {
        out_ << "on tick " << r.firstTick;
    } else {
        out_ << "on ticks " << r.firstTick << " to " << r.lastTick;
    }
    out_ << ": ";
    if (r.reason.empty()) {
        out_ << "cooldown: " << r.firstCount;
        if (r.lastCount != r.firstCount) {
            out_ << " to " << r.lastCount;
        }
        out_ << " of " << rules::cooldownTicks << " counted ticks";
    } else {
        out_ << r.reason;
    }
    out_ << std::endl;
    run_.reset();
}

} // namespace orbflick::host
