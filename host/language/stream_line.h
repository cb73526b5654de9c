#pragma once

// Lines read from a file or a pipe with a bound: a scenario's file, standard input.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace orbflick::host {

// The longest line the host reads. A statement is a few words; a longer line is no scenario
// (a device, a file of another kind), and reading on would only fill the memory.
inline constexpr std::size_t longestLine = std::size_t{1} << 20;

// One line of a stream, as readLine found it.
struct StreamLine {
    enum class Kind {
        Line,    // text holds it, without its end
        End,     // nothing more, or the stream failed: ferror tells
        TooLong, // more than longestLine bytes before the line's end
        NotText, // a NUL byte
    };
    Kind kind;
    std::string text;
};

// The next line of the stream, a byte at a time so that a pipe's lines come as they are
// written. A line that is too long or holds a NUL byte is read up to that byte and no further.
StreamLine readLine(std::FILE* stream);

// What is wrong with a line of kind TooLong or NotText, as a message says it after file:line.
std::string_view unreadable(StreamLine::Kind kind);

} // namespace orbflick::host
