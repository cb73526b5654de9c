#include "shrink/shrink.h"

#include "language/language.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_set>

namespace orbflick::host {

namespace {

using Clock = std::chrono::steady_clock;
using Statements = std::vector<Statement>;

bool isLocation(Statement::Kind kind) {
    return kind == Statement::Kind::BallAt || kind == Statement::Kind::CarAt;
}

bool hasNumbers(Statement::Kind kind) {
    return isLocation(kind) || kind == Statement::Kind::BallVelocity;
}

float& axis(Vector& v, int which) {
    return which == 0 ? v.x : which == 1 ? v.y : v.z;
}
float axis(const Vector& v, int which) {
    return which == 0 ? v.x : which == 1 ? v.y : v.z;
}

// The plainer numbers to try in place of v, plainest first: 0, 1 of its sign, the whole
// numbers next to it, then it with fewer decimals.
std::vector<float> plainerThan(float v) {
    if (v == 0) {
        return std::signbit(v) ? std::vector<float>{0.0F} : std::vector<float>{};
    }
    std::vector<float> out;
    const auto add = [&](double candidate) {
        const auto c = static_cast<float>(candidate);
        if (std::isfinite(c) && c != v && std::find(out.begin(), out.end(), c) == out.end()) {
            out.push_back(c);
        }
    };
    add(0.0);
    add(std::copysign(1.0, v));
    add(std::trunc(v));
    add(std::round(v));
    for (double scale = 10; scale <= 1e4; scale *= 10) {
        add(std::round(v * scale) / scale);
    }
    return out;
}

// The loop: every try goes through here, so that the bounds and the count hold for all.
class Shrinker {
public:
    Shrinker(Statements failing, const FailsTheSameWay& fails, const ShrinkLimits& limits)
        : best_(std::move(failing)), fails_(fails), limits_(limits),
          keepLifecycle_(lifecycleFits(best_)), start_(Clock::now()) {
        tried_.insert(key(best_));
    }

    Shrunk run() {
        Shrunk shrunk;
        shrunk.from = best_.size();
        bool changed = true;
        while (changed && !over_) {
            changed = dropRuns();
            changed = dropLifecyclePairs() || changed;
            changed = mergeTicks() || changed;
            changed = lowerTicks() || changed;
            changed = plainerNumbers() || changed;
        }
        shrunk.statements = std::move(best_);
        shrunk.tries = tries_;
        shrunk.took = Clock::now() - start_;
        shrunk.end = !over_     ? Shrunk::End::Minimal
                     : stopped_ ? Shrunk::End::Stopped
                                : Shrunk::End::OutOfTime;
        return shrunk;
    }

private:
    static std::string key(const Statements& statements) {
        std::string text;
        for (const Statement& s : statements) {
            text += toText(s);
            text += '\n';
        }
        return text;
    }

    // Plays the candidate unless it was tried already; true when it fails the same way, and
    // then it is the best so far.
    bool attempt(Statements candidate) {
        if (over_ || (keepLifecycle_ && !lifecycleFits(candidate))) {
            return false;
        }
        std::string text = key(candidate);
        if (tried_.contains(text)) {
            return false;
        }
        if (limits_.stopRequested()) {
            over_ = stopped_ = true;
            return false;
        }
        if (Clock::now() - start_ >= limits_.time) {
            over_ = true;
            return false;
        }
        ++tries_;
        const bool failed = fails_(candidate);
        if (!failed && limits_.stopRequested()) {
            // A try a stop cut short proves nothing: not taken as one that held.
            over_ = stopped_ = true;
            return false;
        }
        tried_.insert(std::move(text));
        if (!failed) {
            return false;
        }
        best_ = std::move(candidate);
        return true;
    }

    // Runs of statements dropped, half of them at first, then ever smaller down to one; at one
    // it sweeps until a whole sweep drops none.
    bool dropRuns() {
        bool changed = false;
        for (std::size_t size = std::max<std::size_t>(best_.size() / 2, 1); !over_;) {
            bool dropped = false;
            for (std::size_t at = 0; at < best_.size() && !over_;) {
                const std::size_t end = std::min(at + size, best_.size());
                Statements candidate;
                candidate.reserve(best_.size() - (end - at));
                candidate.insert(candidate.end(), best_.begin(),
                                 best_.begin() + static_cast<std::ptrdiff_t>(at));
                candidate.insert(candidate.end(), best_.begin() + static_cast<std::ptrdiff_t>(end),
                                 best_.end());
                if (!candidate.empty() && attempt(std::move(candidate))) {
                    dropped = changed = true;
                } else {
                    at = end;
                }
            }
            if (size == 1) {
                if (!dropped) {
                    break;
                }
            } else {
                size /= 2;
            }
        }
        return changed;
    }

    bool withCount(std::size_t at, std::int64_t count) {
        Statements candidate = best_;
        candidate[at].count = count;
        return attempt(std::move(candidate));
    }

    // A `plugin unload` with the `plugin load` after it: neither can go alone.
    bool dropLifecyclePairs() {
        bool changed = false;
        for (std::size_t at = 0; at < best_.size() && !over_;) {
            const auto load = std::find_if(
                best_.begin() + static_cast<std::ptrdiff_t>(at) + 1, best_.end(),
                [](const Statement& s) { return s.kind == Statement::Kind::PluginLoad; });
            if (best_[at].kind == Statement::Kind::PluginUnload && load != best_.end()) {
                Statements candidate = best_;
                candidate.erase(candidate.begin() + (load - best_.begin()));
                candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(at));
                if (!candidate.empty() && attempt(std::move(candidate))) {
                    changed = true;
                    continue; // what stands there now is looked at too
                }
            }
            ++at;
        }
        return changed;
    }

    // A run of ticks played later instead, with the next run: one statement fewer where only
    // how many ticks come before a point matters.
    bool mergeTicks() {
        bool changed = false;
        const std::int64_t most = language::formOf(Statement::Kind::Tick).arguments.front().max;
        for (std::size_t at = 0; at < best_.size() && !over_; ++at) {
            if (best_[at].kind != Statement::Kind::Tick) {
                continue;
            }
            std::size_t next = at + 1;
            while (next < best_.size() && best_[next].kind != Statement::Kind::Tick) {
                ++next;
            }
            if (next == best_.size()) {
                break;
            }
            if (best_[next].count > most - best_[at].count) {
                continue;
            }
            Statements candidate = best_;
            candidate[next].count += candidate[at].count;
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(at));
            // The merged run, now at next - 1, is looked at again in the next round.
            changed = attempt(std::move(candidate)) || changed;
        }
        return changed;
    }

    // Each run of ticks halved while it fails, then bisected between the last count that held
    // and the least that failed, so that one tick fewer holds.
    bool lowerTicks() {
        bool changed = false;
        for (std::size_t at = 0; at < best_.size() && !over_; ++at) {
            if (best_[at].kind != Statement::Kind::Tick) {
                continue;
            }
            std::int64_t fails = best_[at].count;
            std::int64_t holds = 0;
            while (fails > 1 && holds == 0 && !over_) {
                if (withCount(at, fails / 2)) {
                    fails /= 2;
                    changed = true;
                } else {
                    holds = fails / 2;
                }
            }
            while (fails - holds > 1 && holds > 0 && !over_) {
                const std::int64_t middle = holds + (fails - holds) / 2;
                if (withCount(at, middle)) {
                    fails = middle;
                    changed = true;
                } else {
                    holds = middle;
                }
            }
        }
        return changed;
    }

    // Every location moved along an axis by the same amount, so that the first one off 0 there
    // comes to 0 where only their places against each other matter. Taken only when more of
    // them stand at 0 after it: shifting back and forth would never end.
    bool shiftLocations(int which) {
        const auto zeros = [which](const Statements& statements) {
            return std::count_if(statements.begin(), statements.end(), [which](const Statement& s) {
                return isLocation(s.kind) && axis(s.vector, which) == 0;
            });
        };
        const auto first = std::find_if(best_.begin(), best_.end(), [which](const Statement& s) {
            return isLocation(s.kind) && axis(s.vector, which) != 0;
        });
        if (first == best_.end()) {
            return false;
        }
        const float by = axis(first->vector, which);
        Statements candidate = best_;
        for (Statement& s : candidate) {
            if (isLocation(s.kind)) {
                axis(s.vector, which) -= by;
            }
        }
        return zeros(candidate) > zeros(best_) && attempt(std::move(candidate));
    }

    bool plainerNumbers() {
        bool changed = false;
        for (int which = 0; which < 3; ++which) {
            changed = shiftLocations(which) || changed;
        }
        for (std::size_t at = 0; at < best_.size() && !over_; ++at) {
            if (!hasNumbers(best_[at].kind)) {
                continue;
            }
            for (int which = 0; which < 3 && !over_; ++which) {
                for (const float plainer : plainerThan(axis(best_[at].vector, which))) {
                    Statements candidate = best_;
                    axis(candidate[at].vector, which) = plainer;
                    if (attempt(std::move(candidate))) {
                        changed = true;
                        break;
                    }
                }
            }
        }
        return changed;
    }

    Statements best_;
    const FailsTheSameWay& fails_;
    const ShrinkLimits& limits_;
    bool keepLifecycle_;
    Clock::time_point start_;
    std::unordered_set<std::string> tried_;
    std::int64_t tries_ = 0;
    bool over_ = false;
    bool stopped_ = false;
};

} // namespace

bool lifecycleFits(const std::vector<Statement>& statements) {
    bool loaded = true;
    for (const Statement& s : statements) {
        switch (s.kind) {
        case Statement::Kind::PluginUnload:
            if (!loaded) {
                return false;
            }
            loaded = false;
            break;
        case Statement::Kind::PluginLoad:
            if (loaded) {
                return false;
            }
            loaded = true;
            break;
        case Statement::Kind::ModuleReload:
            loaded = true;
            break;
        default:
            break;
        }
    }
    return true;
}

Shrunk shrinkStatements(std::vector<Statement> failing, const FailsTheSameWay& fails,
                        const ShrinkLimits& limits) {
    return Shrinker(std::move(failing), fails, limits).run();
}

std::string shrunkText(const Shrunk& shrunk, Clock::duration limit) {
    const auto seconds = [](Clock::duration d) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(d).count());
        return std::string(text);
    };
    std::string text = "shrunk from " + std::to_string(shrunk.from) + " to " +
                       std::to_string(shrunk.statements.size()) + " statements in " +
                       seconds(shrunk.took) + " s (" + std::to_string(shrunk.tries) +
                       (shrunk.tries == 1 ? " session)" : " sessions)");
    if (shrunk.end == Shrunk::End::OutOfTime) {
        text += "; the shrink time of " + seconds(limit) + " s ran out: maybe not the smallest";
    } else if (shrunk.end == Shrunk::End::Stopped) {
        text += "; stopped: maybe not the smallest";
    }
    return text;
}

} // namespace orbflick::host
