#include "language/sources.h"

#include "language/safe_text.h"
#include "language/stream_line.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace orbflick::host {

namespace {

// What is wrong with the files, gathered as they are read.
struct Problems {
    std::vector<std::string> lines;
    std::size_t malformed = 0; // over all the files, shown or not

    void malformedLine(std::string what) {
        if (++malformed <= reportedMalformedLines) {
            lines.push_back(std::move(what));
        }
    }
};

// The C library's reason reads the same on Linux and on Windows, where the system's own
// messages (std::filesystem's) would not.
std::string cannotRead(const std::string& name, std::string_view otherwise) {
    const std::string reason =
        errno != 0 ? std::generic_category().message(errno) : std::string(otherwise);
    return "cannot read " + safeText(name) + ": " + safeText(reason);
}

// A file's lines, read as they come, kept as they were read.
class FileLines {
public:
    explicit FileLines(std::FILE* file) : file_(file) {}
    StreamLine next() {
        StreamLine line = readLine(file_);
        if (line.kind == StreamLine::Kind::Line) {
            kept_ += line.text;
            kept_ += '\n';
        }
        return line;
    }
    bool more() { return std::getc(file_) != EOF; }
    [[nodiscard]] bool failed() const { return std::ferror(file_) != 0; }
    std::string kept() { return std::move(kept_); }

private:
    std::FILE* file_;
    std::string kept_;
};

// The statements of the lines of the file `name`, or none when they cannot be used: then what
// is wrong is in problems.
std::optional<Source> readStatements(const std::string& name, FileLines& lines,
                                     Problems& problems) {
    const std::string place = safeText(name);
    Source source;
    source.name = name;
    std::size_t malformed = 0;
    // Line by line: a device or a file of another kind is refused at its first line that is
    // no text, before it fills the memory.
    for (std::size_t number = 1;; ++number) {
        errno = 0; // a number read on the way may have set it
        StreamLine line = lines.next();
        const std::string where = place + ":" + std::to_string(number);
        if (line.kind == StreamLine::Kind::End) {
            break;
        }
        if (line.kind != StreamLine::Kind::Line) {
            // The whole file is refused here, as one that cannot be read: always told.
            problems.lines.push_back(where + ": " + std::string(unreadable(line.kind)));
            return std::nullopt;
        }
        try {
            const std::string_view text =
                number == 1 ? withoutByteOrderMark(line.text) : std::string_view(line.text);
            if (std::optional<Statement> s = parseStatement(text, where)) {
                source.statements.push_back(std::move(*s));
            }
        } catch (const ScenarioError& e) {
            problems.malformedLine(e.what());
            if (++malformed == reportedMalformedLines) {
                if (lines.more()) {
                    problems.lines.push_back(
                        place + ": read no further than line " + std::to_string(number) + ", its " +
                        std::to_string(reportedMalformedLines) + "th malformed line");
                }
                return std::nullopt;
            }
        }
    }
    if (lines.failed()) {
        problems.lines.push_back(cannotRead(name, "it cannot be read to the end"));
        return std::nullopt;
    }
    if (malformed > 0) {
        return std::nullopt;
    }
    return source;
}

std::optional<Source> readFile(const std::string& name, Problems& problems) {
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) {
        problems.lines.push_back("cannot read " + safeText(name) + ": it is a folder");
        return std::nullopt;
    }
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        problems.lines.push_back(cannotRead(name, "it cannot be opened"));
        return std::nullopt;
    }
    FileLines lines(file.get());
    std::optional<Source> source = readStatements(name, lines, problems);
    if (source) {
        source->text = lines.kept();
    }
    return source;
}

// Throws what problems hold, if anything.
void throwProblems(Problems& problems) {
    if (problems.malformed > reportedMalformedLines) {
        const std::size_t more = problems.malformed - reportedMalformedLines;
        problems.lines.push_back("\u2026 and " + std::to_string(more) + " more malformed line" +
                                 (more == 1 ? "" : "s"));
    }
    if (!problems.lines.empty()) {
        throw SourceError(std::move(problems.lines));
    }
}

} // namespace

std::vector<Source> readSources(std::vector<std::string> names) {
    if (names.empty()) {
        names.emplace_back("-");
    }
    std::vector<Source> sources;
    Problems problems;
    for (const std::string& name : names) {
        if (name == "-") {
            sources.push_back(Source{{}, true, name, {}});
        } else if (std::optional<Source> source = readFile(name, problems)) {
            sources.push_back(std::move(*source));
        }
    }
    throwProblems(problems);
    return sources;
}

Source sourceFromText(std::string name, std::string text) {
    Source source{parseScenario(withoutByteOrderMark(text), name), false, name, {}};
    source.text = std::move(text);
    return source;
}

} // namespace orbflick::host
