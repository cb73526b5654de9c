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

// The supervisor's side of that frame, fed the bytes after endTextByte one at a time.
class EndTextReader {
public:
    // False once the frame is whole, or cannot be one.
    bool wants(unsigned char byte);
    [[nodiscard]] bool whole() const { return texts_ == 2; }
    [[nodiscard]] const std::string& where() const { return where_; }
    [[nodiscard]] const std::string& message() const { return message_; }

private:
    std::string size_; // the bytes of the size being read
    std::uint32_t left_ = 0;
    int texts_ = 0;        // read so far
    bool reading_ = false; // a text's bytes, its size read
    bool broken_ = false;
    std::string where_;
    std::string message_;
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
