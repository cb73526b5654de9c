#pragma once

#include "engine/progress.h"
#include "language/scenario.h"
#include "language/sources.h"
#include "supervise/crash_report.h"
#include "verdict/verdict.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

// What a child was given to play, kept by its supervisor, which outlives it: the replay of a
// crash or a hang is made from this and from the little the page must hold, the child's place.
class Journal {
public:
    // A random session is drawn again from its seed rather than kept.
    struct RandomSession {
        std::uint64_t seed;
        std::int64_t ticks;
    };
    Journal(const std::vector<Source>& sources, std::optional<RandomSession> random)
        : sources_(sources), random_(random) {}

    // A child starts, at this source (0-based): nothing of standard input given to it yet.
    void start(std::uint32_t firstSource);
    // A line of standard input given to the child, not yet answered.
    void given(const std::string& line, int number);
    // The child ended before it could take the line given: it is the next child's.
    void notTaken();
    // The child answered the line given: a failed one stands in the replay as a comment, and a
    // run of ticks that was interrupted with as many ticks as ran (`ran`, as the page says).
    void answered(Verdict::Kind kind, std::int64_t ran);

    // The scene of the child's end and what it played before, as the page and this tell them.
    [[nodiscard]] CrashReading read(const Progress& page, std::string what) const;

private:
    struct Typed {
        std::optional<Statement> statement; // none for a malformed line
        std::string line;
        bool failed = false;
    };

    const std::vector<Source>& sources_;
    std::optional<RandomSession> random_;
    std::uint32_t firstSource_ = 0;
    std::vector<Typed> typed_; // the lines this child answered
    std::optional<Typed> given_;
};

} // namespace orbflick::host
