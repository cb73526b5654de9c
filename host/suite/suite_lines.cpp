/*
 * Builds the text a suite prints: the lines of a file, the closing summary, and GitHub's workflow
 * commands. The functions return strings and print nothing, so the caller decides where they go
 * and in which order. The wording of a failure comes from one place, `fileMessage`, which both the
 * file's lines and its annotation draw on. The stop and resume commands belong together: both must
 * be given the same token, made once for the pair.
 */
#include "suite/suite_lines.h"

#include "language/safe_text.h"
#include "supervise/crash_report.h"
#include "supervise/shrink_file.h"
#include "verdict/status.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>

namespace orbflick::host {

namespace {

std::string_view endWord(FileEnd end) {
    switch (end) {
    case FileEnd::Passed:
        return "PASS";
    case FileEnd::Failed:
        return "FAIL";
    case FileEnd::Error:
        return "ERROR";
    case FileEnd::Crashed:
        return "CRASH";
    // Leaves the switch for the return below it, so that every path through the function returns a
    // word.
    case FileEnd::Stopped:
        break;
    }
    return "STOPPED";
}

// Fixed decimals: 1.2 with two of them gives `1.20 s`. A text longer than the buffer is cut, not
// written past it.
std::string seconds(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f s", decimals, value);
    return text;
}

} // namespace

// The verdict's line, placed in the file where its place does not name it: `onUnload` is a
// step of the file's session.
std::string fileMessage(const FileResult& file) {
    const std::string name = safeText(file.file);
    const Verdict& verdict = file.verdict;
    // The colon is part of the test so that `t/x.scenario` is not found in a place such as
    // `t/x.scenario2:3`. With `onUnload` as the place, the name is put in front: `t/x.scenario:
    // onUnload: ...`. A verdict with a source of its own is left as it is.
    if (verdict.source.empty() &&
        !(verdict.where == name || verdict.where.starts_with(name + ":"))) {
        return name + ": " + verdictLine(verdict);
    }
    return verdictLine(verdict);
}

namespace {

// GitHub's escapes: those of a message, and for a property's value its separators too.
std::string escaped(std::string_view text, bool property) {
    // Goes over the input once, so the percent signs it writes are not escaped again. `a:b,50%`
    // becomes `a%3Ab%2C50%25` as a property and `a:b,50%25` as a message.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        case ':':
            out += property ? "%3A" : ":";
            break;
        case ',':
            out += property ? "%2C" : ",";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

} // namespace

// The first line is the verdict and is there for every end; the details after it are indented by
// two spaces. The JUnit report relies on this: it skips the first line and strips the indentation
// of the others.
std::vector<std::string> fileLines(const FileResult& file, const SuitePlan& plan) {
    const std::string word(endWord(file.end));
    if (file.end == FileEnd::Passed) {
        return {word + ' ' + safeText(file.file) + " (" + seconds(file.seconds, 2) + ')'};
    }
    std::vector<std::string> lines{word + ' ' + fileMessage(file)};
    if (file.verdict.frames) {
        for (const std::string& line : frameLines(*file.verdict.frames)) {
            lines.push_back("  " + line);
        }
    }
    // A replay that was written takes precedence over a problem with it, and the shrink command
    // appears only with one, as it needs the replay's path.
    if (!file.replay.empty()) {
        lines.push_back("  replay: " + safeText(file.replay));
        if (file.verdict.shrinkable) {
            lines.push_back(
                "  shrink it with: " +
                commandText(shrinkArguments(plan.modulePath, plan.options.timeout, file.replay)));
        }
    } else if (!file.replayProblem.empty()) {
        lines.push_back("  no replay: " + file.replayProblem);
    }
    return lines;
}

// Whatever did not pass counts as failed, so the kinds in parentheses break that number down and
// add nothing to it. Five files with two passed, one error and one crash give `2 passed, 3 failed
// (1 error, 1 crashed)`; the third failure is of no kind listed.
std::string summaryLine(const SuiteResult& suite) {
    std::size_t passed = 0;
    std::size_t errors = 0;
    std::size_t crashed = 0;
    std::size_t hung = 0;
    for (const FileResult& file : suite.files) {
        passed += file.end == FileEnd::Passed ? 1 : 0;
        errors += file.end == FileEnd::Error ? 1 : 0;
        // A hang also ends as Crashed and is told apart by the verdict's kind; the two conditions
        // exclude each other, so no file is counted twice.
        hung += file.end == FileEnd::Crashed && file.verdict.kind == Verdict::Kind::Hung ? 1 : 0;
        crashed += file.end == FileEnd::Crashed && file.verdict.kind != Verdict::Kind::Hung ? 1 : 0;
    }
    std::string line = std::to_string(passed) + " passed, " +
                       std::to_string(suite.files.size() - passed) + " failed";
    std::string kinds;
    // The first entry spells out the pair and so gives the list its type, which the bare braces
    // after it need.
    for (const auto& [n, text] : {std::pair{errors, counted(errors, "error", "errors")},
                                  {crashed, counted(crashed, "crashed", "crashed")},
                                  {hung, counted(hung, "hung", "hung")}}) {
        if (n > 0) {
            kinds += (kinds.empty() ? "" : ", ") + text;
        }
    }
    if (!kinds.empty()) {
        line += " (" + kinds + ')';
    }
    line += " in " + seconds(suite.seconds, 2);
    if (suite.signal != 0) {
        line +=
            "; stopped by " + signalName(suite.signal) + ": " +
            counted(suite.notPlayed, "file not played to its end", "files not played to their end");
    }
    return line;
}

std::string githubAnnotation(const FileResult& file) {
    // A stopped file gets no annotation either, just as a passed one.
    if (file.end == FileEnd::Passed || file.end == FileEnd::Stopped) {
        return {};
    }
    const Verdict& verdict = file.verdict;
    // The path is a property's value, so a colon or comma in it must be escaped, or it would be
    // read as a separator.
    std::string command = "::error file=" + escaped(safeText(file.file), true);
    if (verdict.line > 0) {
        command += ",line=" + std::to_string(verdict.line);
    }
    // The place is the annotation's own; the message alone follows it.
    const std::string message = verdict.line > 0 ? verdict.message : fileMessage(file);
    // Escaped as a whole, so a message of several lines stays one command on one output line.
    return command + "::" + escaped(std::string(endWord(file.end)) + ": " + message, false);
}

std::string githubStopCommands(const std::string& token) {
    return "::stop-commands::" + token;
}

std::string githubResumeCommands(const std::string& token) {
    return "::" + token + "::";
}

std::string githubCommandsToken() {
    std::random_device random;
    std::string token = "orbflick-";
    for (int i = 0; i < 4; ++i) {
        // Eight hex digits and the terminating zero. Padding with zeros keeps the token's length
        // fixed: the prefix and 32 digits.
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        token += part;
    }
    return token;
}

bool underGithubActions() {
    const char* value = std::getenv("GITHUB_ACTIONS");
    // Only the exact text `true` counts; an unset variable or another value such as `1` means no.
    return value != nullptr && std::string_view(value) == "true";
}

} // namespace orbflick::host
