#pragma once

// What a supervisor and its child say over the link, both ways, written once for both sides.
//
// To the child: first the hand-over (where the session starts, 0-based among the sources, then
// each source: standard input or not, its name, its text, as the supervisor read and checked
// them); then lines of standard input, 'L' with the line's number and its bytes; then their
// end, 'E' with the kinds of the verdicts that counted. To the supervisor: `readyByte` once the
// session has come to standard input, and one byte for each line, its verdict's kind; and as
// its session ends, the decisive verdict's place and message, `endTextByte` first.

#include "language/sources.h"
#include "rules/statistics.h"
#include "verdict/verdict.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orbflick::host::wire {

inline constexpr unsigned char readyByte = 'R';
inline constexpr unsigned char endTextByte = 'T';
// How much of a place or a message the end's frame carries.
inline constexpr std::uint32_t endTextLimit = 4096;

std::string handOver(std::uint32_t firstSource, const std::vector<Source>& sources);
std::string line(std::int32_t number, std::string_view text);
std::string end(const Verdicts& verdicts);

// Whether a child's answer to a line names a verdict a line can end with: only the supervisor
// tells a crash, and it reads standard input itself.
bool answersALine(unsigned char byte);

// The child's frame that says where and why its session ended: endTextByte, then the place and
// the message, each cut to endTextLimit.
std::string endText(const Verdict& verdict);

// The supervisor's side of a frame of texts, each a size then its bytes, fed the bytes after
// the frame's first one at a time.
class TextsReader {
public:
    TextsReader(std::size_t count, std::uint32_t limit) : texts_(count), limit_(limit) {}
    // False once the frame is whole, or cannot be one.
    bool wants(unsigned char byte);
    [[nodiscard]] bool whole() const { return read_ == texts_.size(); }
    [[nodiscard]] const std::vector<std::string>& texts() const { return texts_; }

private:
    std::vector<std::string> texts_;
    std::uint32_t limit_;
    std::string size_; // the bytes of the size being read
    std::uint32_t left_ = 0;
    std::size_t read_ = 0; // texts read so far
    bool reading_ = false; // a text's bytes, its size read
    bool broken_ = false;
};

// The end's frame: its place and its message.
class EndTextReader : public TextsReader {
public:
    EndTextReader() : TextsReader(2, endTextLimit) {}
    [[nodiscard]] const std::string& where() const { return texts()[0]; }
    [[nodiscard]] const std::string& message() const { return texts()[1]; }
};

// A random session's difference, sent after its end's frame: the replay that shows it, how it
// was shrunk and the way it fails, `replayByte` first, each cut to replayLimit.
inline constexpr unsigned char replayByte = 'P';
inline constexpr std::uint32_t replayLimit = 1U << 22;
std::string replayText(const Verdict& verdict);
// A random session's statistics as it ended, every count in the rules' own order, sent before
// its end's frame: `statisticsByte` first.
inline constexpr unsigned char statisticsByte = 'S';
std::string statisticsText(const RuleStatistics& statistics);
class StatisticsReader : public TextsReader {
public:
    StatisticsReader() : TextsReader(1, endTextLimit) {}
    // Once whole, and only when it holds every count.
    [[nodiscard]] std::optional<RuleStatistics> statistics() const;
};

class ReplayReader : public TextsReader {
public:
    ReplayReader() : TextsReader(3, replayLimit) {}
    [[nodiscard]] const std::string& replay() const { return texts()[0]; }
    [[nodiscard]] const std::string& shrunk() const { return texts()[1]; }
    [[nodiscard]] const std::string& way() const { return texts()[2]; }
};

// The frames of the child's thread that crashed, or that hung when the supervisor asked for
// them: sent raw, as offsets in the module, for the supervisor to name once the child has gone.
inline constexpr unsigned char framesByte = 'F';
// How many of the module's frames one carries, innermost first; the rest are counted.
inline constexpr std::uint32_t framesLimit = 64;
// Marks an offset at the instruction itself, where the thread stopped, rather than one a
// call returns to.
inline constexpr std::uint64_t exactFrame = std::uint64_t{1} << 63U;
inline constexpr std::uint32_t framesModuleLimit = 4096; // bytes of the module's file name
inline constexpr std::size_t framesFrameLimit =
    1 + 4 + 8 + 8 + 4 + framesModuleLimit + 4 + std::size_t{framesLimit} * 8;

struct RawFrames {
    std::string module;                 // the module's file, as the child loaded it
    std::vector<std::uint64_t> offsets; // in the module, innermost first
    std::uint64_t moreInModule = 0;     // the module's frames beyond those
    std::uint64_t outside = 0;          // the host's and the system's
};

// Writes the frame into out, which holds framesFrameLimit bytes, and says how many it took.
// It touches nothing else and calls nothing that allocates, so that a signal handler may use
// it; offsets past framesLimit are counted in moreInModule, and a module name too long is "".
std::size_t putFrames(unsigned char* out, std::string_view module, const std::uint64_t* offsets,
                      std::uint32_t count, std::uint64_t moreInModule, std::uint64_t outside);

// The supervisor's side of that frame, fed the bytes after framesByte one at a time.
class FramesReader {
public:
    // False once the frame is whole, or cannot be one.
    bool wants(unsigned char byte);
    // What it holds, once whole and read as one.
    [[nodiscard]] const std::optional<RawFrames>& frames() const { return frames_; }

private:
    std::string bytes_; // its size, then what it holds
    bool done_ = false;
    std::optional<RawFrames> frames_;
};

// The child's side: reads what the supervisor sends through `receive`, which fills exactly the
// bytes asked for or says false at the link's end.
class Reader {
public:
    using Receive = std::function<bool(char* bytes, std::size_t size)>;
    explicit Reader(Receive receive) : receive_(std::move(receive)) {}

    struct HandOver {
        std::uint32_t firstSource = 0;
        std::vector<Source> sources; // their statements read from their texts
    };
    // None when the link ends first. Throws ScenarioError for a text that does not read.
    std::optional<HandOver> handOver();

    struct Line {
        std::int32_t number = 0;
        std::string text;
    };
    struct End {
        std::vector<Verdict::Kind> kinds; // those that name a kind
    };
    // The next line or the end; none when the link ends first or sends what is neither.
    std::optional<std::variant<Line, End>> next();

private:
    template <typename T> bool take(T& value);
    bool takeText(std::string& text);

    Receive receive_;
};

} // namespace orbflick::host::wire
