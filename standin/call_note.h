#pragma once

// The note every host call keeps of itself, for a supervisor to read after a crash: which call
// the plugin was in, or returned from last.

#include "standin/ops.h"

#include <atomic>
#include <cstdint>

namespace standin {

// Where World::noteLastCallIn pointed the process's note; null for nowhere.
extern std::atomic<std::atomic<std::uint32_t>*> callNote;

// Notes op as under way for as long as it lives: the first thing each host call makes, before
// it reads anything of its object, which a faulty plugin may call without one. As it goes,
// whether returning or throwing, the call is noted as returned, unless it ran inside another,
// which is then under way again.
class NotedCall {
public:
    explicit NotedCall(Op op) noexcept
        : slot_(callNote.load(std::memory_order_relaxed)),
          value_(static_cast<std::uint32_t>(op) + 1) {
        if (slot_ != nullptr) {
            outer_ = slot_->exchange(value_ | callUnderWay, std::memory_order_relaxed);
        }
    }
    ~NotedCall() {
        if (slot_ != nullptr) {
            slot_->store((outer_ & callUnderWay) != 0 ? outer_ : value_, std::memory_order_relaxed);
        }
    }
    NotedCall(const NotedCall&) = delete;
    NotedCall& operator=(const NotedCall&) = delete;

private:
    std::atomic<std::uint32_t>* slot_;
    std::uint32_t value_;
    std::uint32_t outer_ = 0;
};

} // namespace standin
