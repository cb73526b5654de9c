/*
 * Sets reports built by hand against the tree a reader should get from them, and collects
 * mismatches as text rather than stopping at the first. A document goes through check(), which has
 * junitXml write it, looks at the raw text and hands it to readBack; a reader that has the tree at
 * once calls back into compare(). The file checks use no parser: they look at what writeJunitFile
 * returns and leaves in the caller's folder, which must be empty at the start because its whole
 * listing is compared. The checks share no mutable state.
 */
#include "junit_checks.h"

#include "junit/junit.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

using namespace orbflick::host;
using R = JunitCase::Result;

namespace {

// Bytes a difference line shows as escapes, so that it stays one readable line.
std::string shown(const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would fail the range test and
        // index hex[] out of bounds.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || c == '\\' || c == '"') {
            // Byte 0x1B becomes \x1b from hex[1] and hex[11]. A backslash is doubled, so the four
            // characters \x1b in a text show as \\x1b and can be told from the byte itself.
            out += b == '\\' || b == '"' ? std::string("\\") + c
                                         : std::string("\\x") + hex[b >> 4] + hex[b & 0xF];
        } else {
            out += c;
        }
    }
    return out + '"';
}

// Goes in the map's key order, so the seen and the expected attributes line up in a message, as
// {name="t" time="0.000"}.
std::string shown(const std::map<std::string, std::string>& attributes) {
    std::string out;
    for (const auto& [name, value] : attributes) {
        out += (out.empty() ? "" : " ") + name + "=" + shown(value);
    }
    return "{" + out + "}";
}

// Matched byte for byte, so a declaration with single quotes or a lower-case utf-8 counts as a
// difference although a parser would take it.
constexpr const char* declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// The report's text as a reader takes it: the declaration first, no byte XML 1.0 forbids even
// where a lenient parser would let it through, and the tree as expected.
void check(const JunitReport& report, const XmlNode& expected, const std::string& what,
           Differences& differences) {
    std::string text;
    // An exception from the writer becomes a difference, so the remaining rows of the calling
    // table still run.
    try {
        text = junitXml(report);
    } catch (const std::exception& e) {
        differences.push_back(what + ": not written: " + e.what());
        return;
    }
    // rfind from position 0 can match only at the very start, so a byte order mark or a blank
    // before the declaration is reported too.
    if (text.rfind(declaration, 0) != 0) {
        differences.push_back(what + ": begins " + shown(text.substr(0, 60)) + ", not with " +
                              shown(declaration));
    }
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Tab, line feed and carriage return are the control characters XML 1.0 allows below 0x20.
        // It allows DEL as well, but the writer is held to escaping it, as the table in escaping()
        // expects.
        if ((b < 0x20 && c != '\t' && c != '\n' && c != '\r') || b == 0x7F) {
            differences.push_back(what + ": the control byte " + shown(std::string(1, c)) +
                                  " is in the text");
            break;
        }
    }
    // A CDATA section ends in these three characters, so this holds the writer to using none, even
    // where the parsed tree would come out right.
    if (text.find("]]>") != std::string::npos) {
        differences.push_back(what + ": ]]> is in the text as it is");
    }
    // Reached even after the differences above, so one report can fail both on its raw text and on
    // its tree.
    readBack(text, expected, what, differences);
}

// Fields not set here keep their defaults; the callers fill them in through report.cases.back().
// The class name is the one the expected trees repeat.
JunitCase made(std::string name, R result, double seconds = 0) {
    JunitCase c;
    c.name = std::move(name);
    c.className = "scenarios";
    c.result = result;
    c.seconds = seconds;
    return c;
}

// The text stays empty. For an element without children that is itself an expectation: compare()
// then reports text found there.
XmlNode element(std::string name, std::map<std::string, std::string> attributes,
                std::vector<XmlNode> children = {}) {
    return {std::move(name), std::move(attributes), "", std::move(children)};
}

XmlNode leaf(std::string name, std::map<std::string, std::string> attributes, std::string text) {
    return {std::move(name), std::move(attributes), std::move(text), {}};
}

} // namespace

// A wrong name or number of children ends the comparison of this element, as nothing below could
// be paired. Wrong attributes or text do not, so they are reported along with what is wrong
// further down.
void compare(const XmlNode& seen, const XmlNode& expected, const std::string& at,
             Differences& differences) {
    if (seen.name != expected.name) {
        differences.push_back(at + ": <" + seen.name + "> in its place");
        return;
    }
    if (seen.attributes != expected.attributes) {
        differences.push_back(at + ": attributes " + shown(seen.attributes) + " where " +
                              shown(expected.attributes) + " were expected");
    }
    // If just one side has children, the count below reports it, and the text would add nothing.
    if (expected.children.empty() && seen.children.empty() && seen.text != expected.text) {
        differences.push_back(at + ": text " + shown(seen.text) + " where " + shown(expected.text) +
                              " was expected");
    }
    if (seen.children.size() != expected.children.size()) {
        std::string names;
        for (const XmlNode& child : seen.children) {
            names += " <" + child.name + ">";
        }
        differences.push_back(at + ": " + std::to_string(seen.children.size()) +
                              " children where " + std::to_string(expected.children.size()) +
                              " were expected:" + names);
        // Leaving here keeps the index valid for both lists in the loop below.
        return;
    }
    for (std::size_t i = 0; i < seen.children.size(); ++i) {
        const XmlNode& child = expected.children[i];
        // The index counts from 0 over children of whatever name: in a testcase with a failure and
        // an output, the output is system-out[1]. An only child gets no index. The path uses the
        // expected name, so a wrong element is reported at the place it took.
        const std::string index = expected.children.size() > 1 ? "[" + std::to_string(i) + "]" : "";
        compare(seen.children[i], child, at + "/" + child.name + index, differences);
    }
}

Differences countsAndForm() {
    JunitReport report;
    report.name = "orbflick-host";
    report.seconds = 75.5;
    report.timestamp = "2024-05-01T12:00:00";
    report.cases.push_back(made("a.scenario", R::Passed, 1.25));
    report.cases.back().file = "scenarios/a.scenario";
    report.cases.push_back(made("b.scenario", R::Failure));
    report.cases.back().message = "b.scenario:3: expected 2, got 3";
    report.cases.back().type = "expectation failed";
    report.cases.back().detail = "the world after tick 3";
    report.cases.back().out = "played 3 ticks\n";
    report.cases.push_back(made("c.scenario", R::Skipped));
    report.cases.push_back(made("d.scenario", R::Error));
    report.cases.back().message = "d.scenario:1: crashed";
    report.cases.back().type = "crashed";
    report.cases.back().detail = "SIGSEGV";
    report.cases.back().err = "a crash report";
    report.cases.back().out = "started";
    report.cases.push_back(made("e.scenario", R::Failure));
    report.cases.back().type = "hung";
    report.cases.push_back(made("f.scenario", R::Passed));
    report.cases.back().out = "all held";
    report.cases.push_back(made("g.scenario", R::Skipped));
    report.cases.back().message = "no module for this platform";
    report.cases.push_back(made("h.scenario", R::Passed));

    // Of the eight cases b and e fail, d is an error, c and g are skipped. The time is the
    // report's own 75.5, not the 1.25 its cases add up to, so a writer that summed them would be
    // caught.
    const std::map<std::string, std::string> totals = {
        {"name", "orbflick-host"}, {"tests", "8"},   {"failures", "2"},
        {"errors", "1"},           {"skipped", "2"}, {"time", "75.500"}};
    // A copy, because the timestamp is expected on the testsuite only and totals also describes
    // the root.
    auto suite = totals;
    suite["timestamp"] = "2024-05-01T12:00:00";
    // Attributes are compared as a whole map, so a case built with this also must not have a file
    // attribute. Only the first case has one, added below with its time.
    const auto testcase = [](std::string name, std::vector<XmlNode> children = {}) {
        return element("testcase", {{"name", name}, {"classname", "scenarios"}, {"time", "0.000"}},
                       std::move(children));
    };
    XmlNode first = testcase("a.scenario");
    first.attributes["file"] = "scenarios/a.scenario";
    first.attributes["time"] = "1.250";
    // The result's element comes first, then system-out, then system-err. What was not given is
    // absent: e has a type but no message, and h has no children. A passed case keeps its output,
    // as f does.
    const XmlNode expected = element(
        "testsuites", totals,
        {element(
            "testsuite", suite,
            {first,
             testcase("b.scenario", {leaf("failure",
                                          {{"message", "b.scenario:3: expected 2, got 3"},
                                           {"type", "expectation failed"}},
                                          "the world after tick 3"),
                                     leaf("system-out", {}, "played 3 ticks\n")}),
             testcase("c.scenario", {leaf("skipped", {}, "")}),
             testcase("d.scenario",
                      {leaf("error", {{"message", "d.scenario:1: crashed"}, {"type", "crashed"}},
                            "SIGSEGV"),
                       leaf("system-out", {}, "started"),
                       leaf("system-err", {}, "a crash report")}),
             testcase("e.scenario", {leaf("failure", {{"type", "hung"}}, "")}),
             testcase("f.scenario", {leaf("system-out", {}, "all held")}),
             testcase("g.scenario",
                      {leaf("skipped", {{"message", "no module for this platform"}}, "")}),
             testcase("h.scenario")})});
    Differences differences;
    check(report, expected, "a report of every result", differences);
    return differences;
}

Differences times() {
    // 1.2346 rounds up, 0.0004 rounds down to nothing, and 3599.9996 carries into the whole
    // seconds. 123456.789 would lose its decimals at a stream's default precision of six digits.
    // Negative, NaN and infinite times are expected as zero.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0.000"},
        {12, "12.000"},
        {1.2346, "1.235"},
        {0.0004, "0.000"},
        {3599.9996, "3600.000"},
        {123456.789, "123456.789"},
        {-1, "0.000"},
        {std::numeric_limits<double>::quiet_NaN(), "0.000"},
        {std::numeric_limits<double>::infinity(), "0.000"},
    };
    Differences differences;
    for (const auto& c : cases) {
        JunitReport report;
        // The same value goes into the report and its case, so one row covers the time of all
        // three elements.
        report.seconds = c.seconds;
        report.cases.push_back(made("t", R::Passed, c.seconds));
        const std::map<std::string, std::string> totals = {{"name", ""},      {"tests", "1"},
                                                           {"failures", "0"}, {"errors", "0"},
                                                           {"skipped", "0"},  {"time", c.text}};
        const XmlNode expected = element(
            "testsuites", totals,
            {element("testsuite", totals,
                     {element("testcase",
                              {{"name", "t"}, {"classname", "scenarios"}, {"time", c.text}})})});
        check(report, expected, "the time " + std::to_string(c.seconds), differences);
    }
    return differences;
}

Differences escaping() {
    // Each text as it is given, and as a reader reads it back from an element's text and
    // from an attribute.
    const struct {
        const char* what;
        // A string and not a pointer, since one row holds a NUL and passes its length of 7.
        // Literals are broken after an escape where the next letter is a hex digit: \x00b would be
        // read as the single byte 0x0B.
        std::string given;
        // Line ends must survive here, so a carriage return cannot be written literally: a parser
        // turns both \r\n and a lone \r into \n.
        std::string inText;
        // Differs from inText only for tabs and line ends, each expected as one space. \r\n
        // therefore gives two; written literally, it would reach the reader as one.
        std::string inAttribute;
    } cases[] = {
        {"markup", R"(<a href="x">&amp;'</a>)", R"(<a href="x">&amp;'</a>)",
         R"(<a href="x">&amp;'</a>)"},
        {"the end of a CDATA section", "x]]>y]]", "x]]>y]]", "x]]>y]]"},
        {"C0 controls",
         std::string("a\x00"
                     "b\x01\x1b\x1f"
                     "c",
                     7),
         "a\\x00b\\x01\\x1b\\x1fc", "a\\x00b\\x01\\x1b\\x1fc"},
        {"DEL",
         "a\x7f"
         "b",
         "a\\x7fb", "a\\x7fb"},
        {"tabs and line ends", "a\tb\nc\r\nd\re\n", "a\tb\nc\r\nd\re\n", "a b c  d e "},
        {"invalid UTF-8",
         "\xff"
         "a\xc3(\xc0\xaf\x80",
         "\\xffa\\xc3(\\xc0\\xaf\\x80", "\\xffa\\xc3(\\xc0\\xaf\\x80"},
        {"a sequence cut short at the end", "ok\xe2\x82", "ok\\xe2\\x82", "ok\\xe2\\x82"},
        {"a lone surrogate", "s\xed\xa0\x80", "s\\xed\\xa0\\x80", "s\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
        {"U+FFFE and U+FFFF", "\xef\xbf\xbe-\xef\xbf\xbf", "\\ufffe-\\uffff", "\\ufffe-\\uffff"},
        {"valid UTF-8 past ASCII", "\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x9a\x80 \xef\xbf\xbd",
         "\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x9a\x80 \xef\xbf\xbd",
         "\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x9a\x80 \xef\xbf\xbd"},
        {"a backslash, as in a path", "C:\\x01", "C:\\x01", "C:\\x01"},
    };
    Differences differences;
    for (const auto& c : cases) {
        JunitReport report;
        report.name = c.given;
        report.timestamp = c.given;
        JunitCase failed;
        // One text fills every string field, so a field written without escaping shows up. Detail,
        // out and err come back as element text, the others as attributes.
        failed.name = failed.className = failed.file = c.given;
        failed.result = R::Failure;
        failed.message = failed.type = failed.detail = c.given;
        failed.out = failed.err = c.given;
        report.cases.push_back(failed);
        const std::string& a = c.inAttribute;
        const std::map<std::string, std::string> totals = {{"name", a},       {"tests", "1"},
                                                           {"failures", "1"}, {"errors", "0"},
                                                           {"skipped", "0"},  {"time", "0.000"}};
        auto suite = totals;
        suite["timestamp"] = a;
        const XmlNode expected = element(
            "testsuites", totals,
            {element(
                "testsuite", suite,
                {element("testcase",
                         {{"name", a}, {"classname", a}, {"file", a}, {"time", "0.000"}},
                         {leaf("failure", {{"message", a}, {"type", a}}, c.inText),
                          leaf("system-out", {}, c.inText), leaf("system-err", {}, c.inText)})})});
        check(report, expected, c.what, differences);
    }
    return differences;
}

Differences emptyParts() {
    Differences differences;
    const std::map<std::string, std::string> none = {{"name", ""},      {"tests", "0"},
                                                     {"failures", "0"}, {"errors", "0"},
                                                     {"skipped", "0"},  {"time", "0.000"}};
    // Even without cases both outer elements and their counts are written, and the name stays as
    // an empty attribute; only the timestamp is dropped.
    check(JunitReport{}, element("testsuites", none, {element("testsuite", none)}),
          "an empty report", differences);

    JunitReport report;
    report.cases.push_back(JunitCase{});
    report.cases.back().result = R::Failure;
    // What only a failure, an error or a skip has.
    report.cases.push_back(JunitCase{});
    // The result keeps its default, which has to count as passed: the totals below expect two
    // tests and one failure, and this case no children.
    report.cases.back().message = "held";
    report.cases.back().type = "none";
    report.cases.back().detail = "nothing failed";
    // Name, classname and time are written even when empty; file is not.
    const std::map<std::string, std::string> emptyCase = {
        {"name", ""}, {"classname", ""}, {"time", "0.000"}};
    auto totals = none;
    totals["tests"] = "2";
    totals["failures"] = "1";
    // The failure element stays although it has neither attributes nor text, since it alone says
    // that the case failed.
    check(report,
          element("testsuites", totals,
                  {element("testsuite", totals,
                           {element("testcase", emptyCase, {leaf("failure", {}, "")}),
                            element("testcase", emptyCase)})}),
          "a case's empty fields", differences);
    return differences;
}

namespace {

// A set, because directory iteration has no fixed order. Subfolders are listed by name but not
// entered.
std::set<std::string> entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Binary mode keeps Windows from translating line ends before the bytes are compared. A file that
// cannot be opened reads as empty and so shows up as a difference.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string listed(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        out += " " + name;
    }
    return "{" + out + " }";
}

JunitReport oneCase(const std::string& name) {
    JunitReport report;
    report.name = "orbflick-host";
    report.cases.push_back(made(name, R::Passed));
    return report;
}

} // namespace

Differences fileWrittenWhole(const std::filesystem::path& folder) {
    Differences differences;
    const std::string path = (folder / "report.xml").string();
    // The second report replaces the first: shorter, so that a rewrite in place would leave
    // the first one's end behind.
    const JunitReport reports[] = {oneCase("a long name of the first report's case"), oneCase("b")};
    for (const JunitReport& report : reports) {
        const std::string what = "the report of " + report.cases[0].name;
        // An empty string means success. After a failure the path may still hold the report before
        // it, so its contents are not judged.
        if (const std::string failed = writeJunitFile(path, report); !failed.empty()) {
            differences.push_back(what + ": not written: " + failed);
            continue;
        }
        if (contents(path) != junitXml(report)) {
            differences.push_back(what + ": the file holds " + shown(contents(path)));
        }
        // Another name here would be a partial file left beside the finished one.
        if (entries(folder) != std::set<std::string>{"report.xml"}) {
            differences.push_back(what + ": the folder holds " + listed(entries(folder)));
        }
    }
    return differences;
}

Differences failedWritesLeaveNothing(const std::filesystem::path& folder) {
    Differences differences;
    const std::string missing = (folder / "no-such-folder" / "report.xml").string();
    const std::string failed = writeJunitFile(missing, oneCase("a"));
    // The whole message is compared, including the system's text for a missing path.
    const std::string expected = "cannot write " + missing + ": No such file or directory";
    if (failed != expected) {
        differences.push_back("into a folder that does not exist: " + shown(failed) + " where " +
                              shown(expected) + " was expected");
    }
    // Has to come before the folder "taken" is created, which would no longer leave this one
    // empty.
    if (!entries(folder).empty()) {
        differences.push_back("into a folder that does not exist: the folder above holds " +
                              listed(entries(folder)));
    }

    // Past the partial file: the rename onto a folder fails, and the partial one goes.
    const std::filesystem::path taken = folder / "taken";
    std::filesystem::create_directory(taken);
    const std::string onFolder = writeJunitFile(taken.string(), oneCase("a"));
    const std::string lead = "cannot write " + taken.string() + ": ";
    // The system's reason is not compared; it only has to be there and stay on one line.
    if (onFolder.rfind(lead, 0) != 0 || onFolder.size() == lead.size() ||
        onFolder.find('\n') != std::string::npos) {
        differences.push_back("onto a folder: " + shown(onFolder) + ", not one line beginning " +
                              shown(lead));
    }
    // The partial file may be neither beside the folder nor in it. The second listing is read only
    // once the first has shown that "taken" exists.
    if (entries(folder) != std::set<std::string>{"taken"} || !entries(taken).empty()) {
        differences.push_back("onto a folder: its folder holds " + listed(entries(folder)));
    }
    return differences;
}

std::filesystem::path freshFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            ("orbflick-junit-" + std::to_string(stamp) + "-" + std::to_string(attempt));
        // Creating the folder is itself the test for a free name: false means it already exists,
        // and the next attempt number is tried. Other failures throw, so an unwritable temporary
        // folder does not loop forever. The caller removes the folder.
        if (std::filesystem::create_directory(folder)) {
            return folder;
        }
    }
}
