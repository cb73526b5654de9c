/*
 * Turns a finished run into JUnit XML and puts it on disk. Cases are counted and built into a tree
 * of XmlElement, and the platform's xmlDocument makes the text from that tree. Attribute values
 * and element text enter the tree through Built, which passes them through fitForXml, so the
 * writers get only characters XML can hold. Writing goes through a neighbouring partial file that
 * is renamed last, and problems come back as one line of text, with an empty string for success.
 */
#include "junit/junit.h"

#include "junit/xml_element.h"
#include "language/safe_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace orbflick::host {

namespace {

using junit::XmlElement;

// Text as XML 1.0 can hold it. What it cannot is shown in the host's escapes for unsafe text
// rather than dropped: a report that hides a stray byte hides the fault that wrote it.
std::string fitForXml(std::string_view text, bool attribute) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t' || c == '\n' || c == '\r') {
            // A parser turns these into spaces in an attribute anyway, each writer its own way.
            out += attribute ? ' ' : static_cast<char>(c);
            ++i;
            continue;
        }
        // Markup characters such as & and < pass unchanged here, because escaping them is the XML
        // writer's work; doing it here too would escape them twice.
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A length of 0 falls through to the escape below, which takes a single byte, so
            // reading resumes at the very next one.
            if (const std::size_t n = utf8Length(text, i); n != 0) {
                // U+FFFE and U+FFFF are valid UTF-8 but no characters of XML.
                const bool noCharacter = n == 3 && c == 0xEF &&
                                         static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                                         static_cast<unsigned char>(text[i + 2]) >= 0xBE;
                // U+FFFE is the bytes EF BF BE and U+FFFF is EF BF BF, so the third byte tells
                // them apart.
                if (noCharacter) {
                    out += static_cast<unsigned char>(text[i + 2]) == 0xBE ? "\\ufffe" : "\\uffff";
                } else {
                    out.append(text.substr(i, n));
                }
                i += n;
                continue;
            }
        }
        // Byte 0x1B becomes \x1b: hex[1], then hex[11]. DEL, 0x7F, comes here as well, since the
        // plain range above stops short of it.
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 0xF];
        ++i;
    }
    return out;
}

// Three decimals whatever the locale, as to_chars ignores it: 1.23456 gives 1.235. Infinity counts
// as 0 like a NaN, and a number too long for the buffer also ends as 0.000.
std::string secondsText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0.000");
}

// Passed cases have no counter; a reader gets them by subtracting these from the number of tests.
struct Counts {
    std::size_t failures = 0, errors = 0, skipped = 0;
};

Counts counted(const std::vector<JunitCase>& cases) {
    const auto count = [&](JunitCase::Result result) {
        return static_cast<std::size_t>(std::count_if(
            cases.begin(), cases.end(), [&](const JunitCase& c) { return c.result == result; }));
    };
    return {count(JunitCase::Result::Failure), count(JunitCase::Result::Error),
            count(JunitCase::Result::Skipped)};
}

// Wraps an element under construction. The methods return the object itself so that calls chain,
// and the optional ones leave the element untouched when the value is empty. Names are stored as
// given, without fitForXml, so they must already be valid XML names.
struct Built {
    XmlElement element;

    explicit Built(std::string name) { element.name = std::move(name); }

    Built& attribute(std::string name, std::string_view value) {
        element.attributes.emplace_back(std::move(name), fitForXml(value, true));
        return *this;
    }
    Built& optional(std::string name, std::string_view value) {
        return value.empty() ? *this : attribute(std::move(name), value);
    }
    Built& text(std::string_view value) {
        element.text = fitForXml(value, false);
        return *this;
    }
    Built& child(XmlElement child) {
        element.children.push_back(std::move(child));
        return *this;
    }
    Built& optionalChild(std::string name, std::string_view text) {
        return text.empty() ? *this : child(Built(std::move(name)).text(text).element);
    }
};

// The name, the counts and the time, as testsuites and testsuite both begin.
Built totals(std::string element, const JunitReport& report) {
    // The report holds a single suite, so the root and the suite carry the same figures.
    const Counts counts = counted(report.cases);
    Built built(std::move(element));
    built.attribute("name", report.name)
        .attribute("tests", std::to_string(report.cases.size()))
        .attribute("failures", std::to_string(counts.failures))
        .attribute("errors", std::to_string(counts.errors))
        .attribute("skipped", std::to_string(counts.skipped))
        .attribute("time", secondsText(report.seconds));
    return built;
}

// Null for a passed case, which makes testcase skip the child element and with it the message,
// type and detail.
const char* outcomeElement(JunitCase::Result result) {
    switch (result) {
    case JunitCase::Result::Failure:
        return "failure";
    case JunitCase::Result::Error:
        return "error";
    case JunitCase::Result::Skipped:
        return "skipped";
    case JunitCase::Result::Passed:
        break;
    }
    return nullptr;
}

XmlElement testcase(const JunitCase& c) {
    Built built("testcase");
    built.attribute("name", c.name)
        .attribute("classname", c.className)
        .optional("file", c.file)
        .attribute("time", secondsText(c.seconds));
    if (const char* outcome = outcomeElement(c.result)) {
        // The outcome element is added even when message, type and detail are all empty, since its
        // presence alone marks the case as not passed.
        built.child(Built(outcome)
                        .optional("message", c.message)
                        .optional("type", c.type)
                        .text(c.detail)
                        .element);
    }
    built.optionalChild("system-out", c.out).optionalChild("system-err", c.err);
    return std::move(built.element);
}

} // namespace

std::string junitXml(const JunitReport& report) {
    Built suite = totals("testsuite", report);
    suite.optional("timestamp", report.timestamp);
    for (const JunitCase& c : report.cases) {
        suite.child(testcase(c));
    }
    // The temporary root lives until the end of this full expression, so xmlDocument can safely
    // take its element by reference.
    return junit::xmlDocument(totals("testsuites", report).child(std::move(suite.element)).element);
}

std::string writeJunitFile(const std::string& path, const JunitReport& report) {
    const std::string failed = "cannot write " + safeText(path) + ": ";
    // The whole text is made before any file is opened, so a failing XML writer leaves the disk
    // untouched and its exception becomes the returned line.
    std::string text;
    try {
        text = junitXml(report);
    } catch (const std::exception& e) {
        return failed + safeText(e.what());
    }
    // Beside the report, so that the rename stays on one file system and replaces it at once.
    const std::string partial = path + ".part";
    // Binary mode keeps Windows from turning line ends into CR LF, so the bytes on disk are those
    // of the text.
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    bool written = file != nullptr;
    // errno is saved right after the call that failed, because the later close and remove may
    // overwrite it.
    int reason = written ? 0 : errno;
    if (file != nullptr) {
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            written = false;
            reason = errno;
        }
        // A full disk may show only when the file is closed.
        if (std::fclose(file) != 0 && written) {
            written = false;
            reason = errno;
        }
    }
    if (!written) {
        if (file != nullptr) {
            std::remove(partial.c_str());
        }
        return failed + safeText(std::generic_category().message(reason));
    }
    std::error_code ec;
    // Until this succeeds, an earlier report at the path stays as it was; if it fails, the partial
    // file is removed.
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::remove(partial.c_str());
        return failed + safeText(ec.message());
    }
    return {};
}

std::string junitTimestampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    // The Windows function takes its two arguments in the opposite order to gmtime_r.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string junitFolderProblem(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // A bare file name has no parent and means the current folder, which passes. With the error
    // code given, a folder that cannot be examined does not throw but is reported as missing.
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) {
        return {};
    }
    return "cannot write " + safeText(path) + ": there is no folder " + safeText(folder.string());
}

} // namespace orbflick::host
