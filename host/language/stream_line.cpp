/*
 * Cuts a C stream into lines of bounded length and words the two refusals; a caller reads until
 * End and may pass TooLong or NotText to unreadable().
 */
#include "language/stream_line.h"

#include <utility>

namespace orbflick::host {

StreamLine readLine(std::FILE* stream) {
    std::string text;
    for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
        if (c == '\n') {
            return {StreamLine::Kind::Line, std::move(text)};
        }
        if (c == '\0') {
            return {StreamLine::Kind::NotText, {}};
        }
        // Tested before appending, so a line of exactly 1048576 bytes still passes if '\n' comes
        // next.
        if (text.size() == longestLine) {
            return {StreamLine::Kind::TooLong, {}};
        }
        text += static_cast<char>(c);
    }
    // The last line may lack its end; a line cut by a failed read is no line.
    if (text.empty() || std::ferror(stream) != 0) {
        // An empty line ended by '\n' has already returned as Line above.
        return {StreamLine::Kind::End, {}};
    }
    return {StreamLine::Kind::Line, std::move(text)};
}

std::string_view unreadable(StreamLine::Kind kind) {
    static_assert(longestLine == 1024 * 1024, "the message names the bound");
    return kind == StreamLine::Kind::NotText ? "a NUL byte is not text"
                                             : "the line is longer than 1 MiB";
}

} // namespace orbflick::host
