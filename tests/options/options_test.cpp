// The host's options parsed in-process: what each argument list runs with, or the one message
// it is refused with.
#include "options/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace orbflick::host;

namespace {

// Runs parseOptions over lists of words and compares what comes back: options, an error, or text
// to print. A helper puts the program's name before a row's words, then one of two parameterised
// suites judges the result. The first suite holds lists that are accepted, or refused for a single
// bad word or value; the second holds lists whose words are valid one by one but do not go
// together. Accepted rows state their outcome as changes to the default options. The plain tests
// at the end pin help, version, the usage text and the manual entries, whose limits and refusals
// repeat those of the rows.
struct Case {
    std::vector<const char*> args; // after the program's name
    std::string error;             // empty: accepted
    // Rows that expect an error leave this at its defaults, since the test returns before it looks
    // here.
    HostOptions expected{};
};

// GoogleTest finds this overload by the type's namespace and shows its text for a failing row.
// PrintToString quotes and escapes the line, so an escape character in an argument cannot act on
// the terminal.
void PrintTo(const Case& c, std::ostream* os) {
    std::string line;
    for (const char* a : c.args) {
        // The space goes before each word, so {"--seed", "3"} shows as " --seed 3" and an empty
        // argument as a space with nothing after it.
        line += std::string(" ") + a;
    }
    *os << testing::PrintToString(line);
}

// Parsing starts from the argument vector main would get, so the name in front must be there for
// the first word of a row to count as an argument.
ParsedOptions parse(const std::vector<const char*>& args) {
    std::vector<const char*> argv{"orbflick-host"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The array of pointers dies with this return, while the literals it points to live on. No
    // null pointer follows the last entry, so the count is what bounds the list.
    return parseOptions(static_cast<int>(argv.size()), argv.data());
}

// Starts from a default HostOptions and lets the row alter it, so a row names just the fields that
// differ. The parameter is a plain function pointer: a lambda converts to it as long as it
// captures nothing.
HostOptions with(void (*change)(HostOptions&)) {
    HostOptions o;
    change(o);
    return o;
}

// Needs no state of its own beyond the row. The plain tests further down share its name but not
// this class: they derive from testing::Test, and the rows are registered under the prefix Lists/.
class Options : public testing::TestWithParam<Case> {};

TEST_P(Options, ReadAsTheHostRunsOrRefusedWithOneMessage) {
    const ParsedOptions parsed = parse(GetParam().args);
    EXPECT_EQ(parsed.error, GetParam().error);
    // Text to print belongs to help and version, so it stays empty here for accepted and refused
    // rows alike.
    EXPECT_EQ(parsed.out, "");
    if (!GetParam().error.empty()) {
        EXPECT_FALSE(parsed.options);
        // A refusal has no options to compare, and going on would stop at the assertion below.
        return;
    }
    // Has to be an ASSERT: the next line dereferences the options, which must not happen when
    // there are none.
    ASSERT_TRUE(parsed.options);
    const HostOptions& got = *parsed.options;
    const HostOptions& want = GetParam().expected;
    // Compared field by field so that a failure names the one that differs. A field added to
    // HostOptions goes unchecked until it gets a line of its own here.
    EXPECT_EQ(got.modulePath, want.modulePath);
    EXPECT_EQ(got.trace, want.trace);
    EXPECT_EQ(got.explain, want.explain);
    EXPECT_EQ(got.watch, want.watch);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.seed, want.seed);
    EXPECT_EQ(got.ticks, want.ticks);
    EXPECT_EQ(got.inProcess, want.inProcess);
    EXPECT_EQ(got.timeout, want.timeout);
    EXPECT_EQ(got.crashDir, want.crashDir);
    EXPECT_EQ(got.noShrink, want.noShrink);
    EXPECT_EQ(got.shrinkTime, want.shrinkTime);
    EXPECT_EQ(got.jobs, want.jobs);
    EXPECT_EQ(got.junit, want.junit);
    EXPECT_EQ(got.failed, want.failed);
    EXPECT_EQ(got.runs, want.runs);
    EXPECT_EQ(got.seconds, want.seconds);
    EXPECT_EQ(got.failuresDir, want.failuresDir);
    EXPECT_EQ(got.noFailures, want.noFailures);
    // Computed on both sides rather than stored, so no row sets it.
    EXPECT_EQ(got.campaign(), want.campaign());
    EXPECT_EQ(got.scenarios, want.scenarios);
}

// With no name generator the rows are numbered from 0, so one inserted in the middle renumbers
// those after it. The empty list writes out seed 1, 100000 ticks and a timeout of 10, which makes
// a changed default fail there; rows that leave these fields alone compare default with default.
INSTANTIATE_TEST_SUITE_P(
    Lists, Options,
    testing::Values(
        Case{{}, "", with([](HostOptions& o) { o.seed = 1, o.ticks = 100'000, o.timeout = 10; })},
        Case{{"--timeout", "0", "--crash-dir=r"}, "", with([](HostOptions& o) {
                 // 0 is the lowest timeout accepted and means no limit. The row also gives one
                 // value as a word of its own and the other joined by `=`.
                 o.timeout = 0;
                 o.crashDir = "r";
             })},
        Case{{"--in-process", "x"}, "", with([](HostOptions& o) {
                 // The option takes no value, so the word after it is a scenario.
                 o.inProcess = true;
                 o.scenarios = {"x"};
             })},
        Case{{"a.scenario", "-", "", "b.scenario"}, "", with([](HostOptions& o) {
                 // The words are kept as given and in order: neither `-` nor the empty one is
                 // dropped or refused at this stage, unlike an empty module path.
                 o.scenarios = {"a.scenario", "-", "", "b.scenario"};
             })},
        Case{{"--trace", "--explain", "--watch", "--module", "m.so", "x"},
             "",
             with([](HostOptions& o) {
                 o.trace = o.explain = o.watch = true;
                 // Taken as the option's value, so it must not turn up among the scenarios as
                 // well.
                 o.modulePath = "m.so";
                 o.scenarios = {"x"};
             })},
        // Options among the files, in any order.
        Case{{"x", "--trace", "y"}, "", with([](HostOptions& o) {
                 o.trace = true;
                 o.scenarios = {"x", "y"};
             })},
        // The path is whatever follows, even a word that looks like an option.
        Case{{"--module", "--trace"}, "", with([](HostOptions& o) { o.modulePath = "--trace"; })},
        // A value joined by `=`, up to the end: a second `=` is part of it.
        Case{{"--module=a=b.so"}, "", with([](HostOptions& o) { o.modulePath = "a=b.so"; })},
        Case{{"--fuzz", "--seed", "18446744073709551615", "--ticks", "10000000000"},
             "",
             with([](HostOptions& o) {
                 o.mode = Mode::Fuzz;
                 // The largest seed, 2^64 - 1, is fine for a single session. With --runs 2 the
                 // same seed is refused, as a row of the second suite shows.
                 o.seed = 18'446'744'073'709'551'615ULL;
                 // The upper limit itself, which does not fit in 32 bits; one more is refused
                 // below.
                 o.ticks = 10'000'000'000ULL;
             })},
        // A campaign, its last seed the largest there is.
        Case{{"--fuzz", "--seed", "18446744073709551614", "--runs=2", "-j", "3", "--junit", "r.xml",
              "--failures", "d", "--seconds", "604800"},
             "",
             with([](HostOptions& o) {
                 o.mode = Mode::Fuzz;
                 // Two runs from here play this seed and the next, 18446744073709551615, so the
                 // last one still fits in 64 bits. One seed higher would overflow.
                 o.seed = 18'446'744'073'709'551'614ULL;
                 o.runs = 2;
                 o.jobs = 3;
                 o.junit = "r.xml";
                 o.failuresDir = "d";
                 // The longest campaign accepted, 7 days of 86400 seconds; the row with 604801 is
                 // refused.
                 o.seconds = 604'800;
             })},
        Case{{"--seconds=1", "--no-failures", "--fuzz"}, "", with([](HostOptions& o) {
                 // The mode comes last in the list, after options that need it, so what fits can
                 // only be judged once the whole list is read.
                 o.mode = Mode::Fuzz;
                 o.seconds = 1;
                 o.noFailures = true;
             })},
        Case{{"--fuzz", "--runs", "0"},
             "--runs needs a whole number from 1 to 18446744073709551615, not \"0\""},
        Case{{"--fuzz", "--seconds", "604801"},
             "--seconds needs a whole number from 1 to 604800, not \"604801\""},
        Case{{"--fuzz", "--seed=0", "--ticks=1"}, "", with([](HostOptions& o) {
                 o.mode = Mode::Fuzz;
                 // Zero is a seed like another and must replace the default of 1, not be taken for
                 // a seed left out.
                 o.seed = 0;
                 o.ticks = 1;
             })},
        // After `--` every word is a file, `-` still standard input.
        Case{{"--trace", "--", "-x", "--help", "-", "--"}, "", with([](HostOptions& o) {
                 o.trace = true;
                 // Only the first `--` ends the options; the second one is a file name, and
                 // `--help` here prints nothing.
                 o.scenarios = {"-x", "--help", "-", "--"};
             })},
        Case{{"--"}, "", HostOptions{}}, Case{{"--fast"}, "unknown option --fast"},
        // A sign as statements take it; an empty path would load the program itself.
        Case{{"--fuzz", "--ticks=+5", "--seed", "+0"}, "", with([](HostOptions& o) {
                 o.mode = Mode::Fuzz;
                 // One leading plus is accepted and dropped. The rows that follow show the limit
                 // of that: "++5" has a sign too many and "+" has no digit, and both are quoted
                 // back as typed.
                 o.ticks = 5;
                 o.seed = 0;
             })},
        Case{{"--fuzz", "--ticks", "++5"},
             "--ticks needs a whole number from 1 to 10000000000, not \"++5\""},
        Case{{"--fuzz", "--ticks", "+"},
             "--ticks needs a whole number from 1 to 10000000000, not \"+\""},
        Case{{"--module", ""}, "--module needs a path"},
        Case{{"--module="}, "--module needs a path"}, Case{{"-x", "--fast"}, "unknown option -x"},
        Case{{"--fast=1"}, "unknown option --fast=1"}, Case{{"-h=1"}, "unknown option -h=1"},
        Case{{"--=x"}, "unknown option --=x"}, Case{{"---"}, "unknown option ---"},
        Case{{"--fast\x1b[2J"}, "unknown option --fast\\x1b[2J"},
        Case{{"--trace=1"}, "--trace takes no value"}, Case{{"--fuzz="}, "--fuzz takes no value"},
        Case{{"--help=x"}, "--help takes no value"}, Case{{"--module"}, "--module needs a path"},
        Case{{"--fuzz", "--seed"}, "--seed needs a whole number from 0 to 18446744073709551615"},
        Case{{"--fuzz", "--seed", "-3"},
             "--seed needs a whole number from 0 to 18446744073709551615, not \"-3\""},
        Case{{"--fuzz", "--seed=18446744073709551616"},
             "--seed needs a whole number from 0 to 18446744073709551615, not "
             "\"18446744073709551616\""},
        Case{{"--fuzz", "--ticks", "10000000001"},
             "--ticks needs a whole number from 1 to 10000000000, not \"10000000001\""},
        Case{{"--fuzz", "--ticks", "0"},
             "--ticks needs a whole number from 1 to 10000000000, not \"0\""},
        Case{{"--fuzz", "--ticks", "5x"},
             "--ticks needs a whole number from 1 to 10000000000, not \"5x\""},
        Case{{"--fuzz", "--ticks="},
             "--ticks needs a whole number from 1 to 10000000000, not \"\""},
        Case{{"--fuzz", "--ticks", "1\x1b[2J"},
             "--ticks needs a whole number from 1 to 10000000000, not \"1\\x1b[2J\""},
        // The number is checked as it comes, before what it fits with.
        Case{{"--seed", "x"},
             "--seed needs a whole number from 0 to 18446744073709551615, not "
             "\"x\""},
        Case{{"--timeout", "86401"},
             "--timeout needs a whole number from 0 to 86400, not \"86401\""},
        // The supervisor's options go with either mode.
        Case{{"--fuzz", "--in-process"}, "", with([](HostOptions& o) {
                 o.mode = Mode::Fuzz;
                 // Allowed without --timeout, --crash-dir, --runs or --seconds, each of which
                 // --in-process refuses in the second suite.
                 o.inProcess = true;
             })},
        Case{{"--crash-dir=r", "--fuzz", "--timeout", "3"}, "", with([](HostOptions& o) {
                 o.mode = Mode::Fuzz;
                 o.crashDir = "r";
                 o.timeout = 3;
             })},
        // One file to shrink, for so long, each try bounded.
        Case{{"--shrink", "a.scenario", "--shrink-time", "5", "--timeout=2"},
             "",
             with([](HostOptions& o) {
                 o.mode = Mode::Shrink;
                 // Shrinking works on exactly one file; none, two or `-` are refused in the second
                 // suite.
                 o.scenarios = {"a.scenario"};
                 o.shrinkTime = 5;
                 o.timeout = 2;
             })},
        Case{{"--no-shrink", "--fuzz"}, "", with([](HostOptions& o) {
                 o.mode = Mode::Fuzz;
                 // Accepted with --fuzz but not with --shrink, where it would contradict the mode.
                 o.noShrink = true;
             })},
        Case{{"--shrink-time", "0"},
             "--shrink-time needs a whole number from 1 to 86400, not \"0\""},
        // A suite: files and folders, the jobs as a short option joined or not.
        Case{{"--each", "t", "-j2", "--junit=r.xml", "--failed", "--explain", "a.scenario"},
             "",
             with([](HostOptions& o) {
                 o.mode = Mode::Each;
                 // "-j2" is split into option and value, and the messages for "-j0" and "-jx" name
                 // the long form, --jobs. "-hx" is not split, because -h takes no value, so the
                 // whole word is reported as unknown.
                 o.jobs = 2;
                 o.junit = "r.xml";
                 o.failed = true;
                 o.explain = true;
                 o.scenarios = {"t", "a.scenario"};
             })},
        Case{{"-j", "3", "--each", "--crash-dir", "r", "t"}, "", with([](HostOptions& o) {
                 o.mode = Mode::Each;
                 // The value may also follow as a word of its own, and before the mode it depends
                 // on.
                 o.jobs = 3;
                 o.crashDir = "r";
                 o.scenarios = {"t"};
             })},
        Case{{"--each", "-j0", "t"}, "--jobs needs a whole number from 1 to 1024, not \"0\""},
        Case{{"--each", "-jx", "t"}, "--jobs needs a whole number from 1 to 1024, not \"x\""},
        Case{{"--each", "-hx", "t"}, "unknown option -hx"}));

// What does not fit the mode chosen, or the way it runs, whatever the order given.
struct Misfit {
    // Used by the name generator below to label the row. The test does not compare it with the
    // parser's result, so a wrong mode here gives a misleading name, not a failure.
    Mode mode; // chosen by the arguments
    std::vector<const char*> args;
    std::string error;
};

// Hands over a temporary Case so that both suites show their rows in the same form.
void PrintTo(const Misfit& m, std::ostream* os) {
    PrintTo(Case{m.args, m.error}, os);
}

// Kept apart from the first suite because its rows are refusals without exception and need no
// expected options.
class Misfits : public testing::TestWithParam<Misfit> {};

TEST_P(Misfits, AreRefusedWithOneMessage) {
    const ParsedOptions parsed = parse(GetParam().args);
    EXPECT_EQ(parsed.error, GetParam().error);
    // The message alone is not enough: a refused list must not leave options behind that a caller
    // could run with.
    EXPECT_FALSE(parsed.options);
}

// When several things misfit, the expected message also fixes which is named: {"--watch",
// "--fuzz", "x"} reports --watch and not the scenario, and --explain comes before --watch. Of two
// modes given together, --shrink and --each are the ones that refuse --fuzz. In the last row the
// second run would need seed 2^64, one past the largest.
INSTANTIATE_TEST_SUITE_P(
    EachMode, Misfits,
    testing::Values(
        Misfit{Mode::Scenarios, {"--seed", "3"}, "--seed needs --fuzz"},
        Misfit{Mode::Scenarios, {"x", "--ticks=5"}, "--ticks needs --fuzz"},
        Misfit{Mode::Scenarios,
               {"--crash-dir", "r", "--in-process"},
               "--in-process takes no --crash-dir"},
        Misfit{Mode::Scenarios,
               {"--in-process", "x", "--timeout=0"},
               "--in-process takes no --timeout"},
        Misfit{Mode::Fuzz, {"--fuzz", "a.scenario"}, "--fuzz takes no scenario"},
        Misfit{Mode::Fuzz, {"--fuzz", "-"}, "--fuzz takes no scenario"},
        Misfit{Mode::Fuzz, {"--fuzz", "--", "x"}, "--fuzz takes no scenario"},
        Misfit{Mode::Fuzz, {"--trace", "--fuzz"}, "--fuzz takes no --trace"},
        Misfit{Mode::Fuzz, {"--fuzz", "--explain", "--watch"}, "--fuzz takes no --explain"},
        Misfit{Mode::Fuzz, {"--watch", "--fuzz", "x"}, "--fuzz takes no --watch"},
        Misfit{Mode::Fuzz,
               {"--fuzz", "--timeout", "1", "--in-process"},
               "--in-process takes no --timeout"},
        // The mode's misfit is named before the supervisor's.
        Misfit{Mode::Fuzz,
               {"--in-process", "--crash-dir=r", "--fuzz", "x"},
               "--fuzz takes no scenario"},
        Misfit{Mode::Scenarios,
               {"--in-process", "--crash-dir=r", "--ticks", "5"},
               "--ticks needs --fuzz"},
        Misfit{Mode::Shrink, {"--shrink"}, "--shrink takes exactly one SCENARIO, not 0"},
        Misfit{Mode::Shrink, {"a", "--shrink", "b"}, "--shrink takes exactly one SCENARIO, not 2"},
        Misfit{Mode::Shrink, {"--shrink", "-"}, "--shrink takes a file, not standard input"},
        Misfit{Mode::Shrink, {"--shrink", "a", "--in-process"}, "--shrink takes no --in-process"},
        Misfit{Mode::Shrink, {"--no-shrink", "--shrink", "a"}, "--shrink takes no --no-shrink"},
        Misfit{Mode::Shrink, {"--crash-dir=r", "--shrink", "a"}, "--shrink takes no --crash-dir"},
        Misfit{Mode::Shrink, {"--fuzz", "--shrink", "a"}, "--shrink takes no --fuzz"},
        Misfit{Mode::Scenarios, {"x", "--seed=1", "--no-shrink"}, "--seed needs --fuzz"},
        Misfit{Mode::Each, {"--each"}, "--each takes at least one SCENARIO"},
        Misfit{
            Mode::Each, {"--each", "t", "-"}, "--each takes files and folders, not standard input"},
        Misfit{Mode::Each, {"--watch", "--each", "t"}, "--each takes no --watch"},
        Misfit{Mode::Each, {"--each", "t", "--in-process"}, "--each takes no --in-process"},
        Misfit{Mode::Each, {"--fuzz", "--each", "t"}, "--each takes no --fuzz"},
        Misfit{Mode::Each, {"--each", "--no-shrink", "t"}, "--each takes no --no-shrink"},
        Misfit{Mode::Scenarios, {"x", "--jobs", "2"}, "--jobs needs --fuzz or --each"},
        Misfit{Mode::Scenarios, {"x", "--failed"}, "--failed needs --each"},
        Misfit{Mode::Scenarios, {"x", "--runs", "2"}, "--runs needs --fuzz"},
        Misfit{Mode::Each, {"--each", "t", "--seconds", "2"}, "--each takes no --seconds"},
        Misfit{Mode::Each, {"--each", "t", "--no-failures"}, "--each takes no --no-failures"},
        // What only a campaign takes, and what a campaign refuses.
        Misfit{Mode::Fuzz,
               {"--fuzz", "--junit", "r.xml"},
               "--fuzz takes --junit only with --runs or --seconds"},
        Misfit{Mode::Fuzz, {"-j2", "--fuzz"}, "--fuzz takes --jobs only with --runs or --seconds"},
        Misfit{Mode::Fuzz,
               {"--fuzz", "--failures=d"},
               "--fuzz takes --failures only with --runs or --seconds"},
        Misfit{
            Mode::Fuzz, {"--fuzz", "--runs", "2", "--in-process"}, "--in-process takes no --runs"},
        Misfit{Mode::Fuzz,
               {"--in-process", "--fuzz", "--seconds", "9"},
               "--in-process takes no --seconds"},
        Misfit{Mode::Fuzz,
               {"--fuzz", "--seconds=5", "--no-failures", "--failures", "d"},
               "--no-failures takes no --failures"},
        Misfit{Mode::Fuzz,
               {"--fuzz", "--seed", "18446744073709551615", "--runs", "2"},
               "--runs 2 from --seed 18446744073709551615 goes past the last seed, "
               "18446744073709551615"}),
    [](const testing::TestParamInfo<Misfit>& info) {
        // Gives names such as Fuzz4 for the fifth row. GoogleTest wants names that are unique and
        // made of letters, digits and underscores; the index makes them unique, whatever the mode.
        const Mode mode = info.param.mode;
        // The last branch catches whatever is left, so a new mode would be labelled Scenarios
        // until it gets a branch.
        return std::string(mode == Mode::Fuzz     ? "Fuzz"
                           : mode == Mode::Shrink ? "Shrink"
                           : mode == Mode::Each   ? "Each"
                                                  : "Scenarios") +
               std::to_string(info.index);
    });

// Reading goes from left to right and ends at the first help, version or error, so the words after
// it have no effect.
TEST(Options, HelpAndVersionPrintAtTheFirstOptionThatDecides) {
    const ParsedOptions help = parse({"x.scenario", "--help", "--fast"});
    // Neither options nor an error: the third outcome, in which the caller has just text to print.
    EXPECT_FALSE(help.options);
    EXPECT_EQ(help.error, "");
    EXPECT_EQ(help.out, usageText());
    const ParsedOptions version = parse({"--version", "--help"});
    // Written out in full, so this line has to change along with the host's version.
    EXPECT_EQ(version.out, "orbflick-host 1.0.0.108\n");
    EXPECT_EQ(parse({"--fast", "--help"}).error, "unknown option --fast");
    // --seed without --fuzz is a misfit, but misfits are judged after the last word, and -h ends
    // the reading before that.
    EXPECT_EQ(parse({"--seed", "3", "-h"}).out, usageText());
    EXPECT_EQ(parse({"--", "--help"}).out, "");
}

// A line per mode with the options that fit it, the selecting one bare, wrapped under 80
// columns, a supervisor's option that a mode refuses on the lines of those that take it; then
// what goes with each; the mode that takes one file names it bare.
TEST(Options, TheUsageTextStartsWithTheSynopsisOfEachMode) {
    // Adjacent literals are joined, so a line of the output ends at its \n and not where the
    // source breaks: "[--ticks M] " and "[--runs K]" stand on one line.
    EXPECT_THAT(usageText(),
                testing::StartsWith(
                    "usage: orbflick-host [--module PATH] [--trace] [--explain] [--watch]\n"
                    "                     [--in-process] [--crash-dir DIR] [--no-shrink]\n"
                    "                     [--shrink-time SECONDS] [SCENARIO ...]\n"
                    "       orbflick-host [--module PATH] --fuzz [--seed N] [--ticks M] "
                    "[--runs K]\n"
                    "                     [--seconds S] [--jobs N] [--junit FILE] "
                    "[--failures DIR]\n"
                    "                     [--no-failures] [--in-process] [--crash-dir DIR]\n"
                    "                     [--no-shrink] [--shrink-time SECONDS]\n"
                    "       orbflick-host [--module PATH] --shrink [--shrink-time SECONDS] "
                    "SCENARIO\n"
                    "       orbflick-host [--module PATH] [--trace] [--explain] --each "
                    "[--jobs N]\n"
                    "                     [--junit FILE] [--failed] [--crash-dir DIR] "
                    "SCENARIO ...\n"
                    "  Each takes [--timeout SECONDS] too.\n"
                    "  Loads the plugin module "));
}

TEST(Options, TheUsageTextListsEachOptionInItsColumn) {
    const std::string usage = usageText();
    // The leading \n ties the entry to the start of a line. Descriptions begin 29 characters in: 6
    // of indent, 13 for "--module PATH" and 10 spaces; continuation lines are indented by the same
    // 29.
    EXPECT_THAT(usage, testing::HasSubstr("\n      --module PATH          the module file to load\n"
                                          "      --trace                print every host call the "
                                          "plugin makes\n"));
    EXPECT_THAT(usage, testing::HasSubstr("\n      --fuzz                 play a random session "
                                          "(seed N, default 1; M ticks, default 100000)\n"
                                          "                             against a model of the "
                                          "plugin's rules; on the first difference print\n"));
    EXPECT_THAT(usage, testing::HasSubstr("\n      --timeout SECONDS      how long a call into the "
                                          "plugin may take before it is reported as a\n"
                                          "                             hang (default 10; 0 for no "
                                          "limit)\n"));
    // "--shrink-time SECONDS" is 21 characters long and leaves just two spaces before its
    // description, so a longer option would not fit this column.
    EXPECT_THAT(
        usage, testing::HasSubstr("\n      --shrink-time SECONDS  how long shrinking a failure may "
                                  "take (default 30); then the\n"
                                  "                             smallest form found so far is "
                                  "given, and said to be so\n"));
    // The short form starts 2 characters in, which lines up --help with the long options at 6.
    EXPECT_THAT(usage, testing::HasSubstr("\n  -h, --help                 print this text\n"
                                          "      --version              print the host's version\n"
                                          "  Statements are listed by the statement `help`.\n"));
    // EndsWith, so nothing may follow the table. The last three codes are 128 plus the signal's
    // number: 1 for SIGHUP, 2 for SIGINT and 15 for SIGTERM.
    EXPECT_THAT(usage, testing::EndsWith("\nexit status: 0   every expectation held\n"
                                         "             1   an expectation failed or the plugin "
                                         "failed\n"
                                         "             2   usage error, unreadable file, malformed "
                                         "line, unusable module or output\n"
                                         "             3   the plugin crashed, hung or ended the "
                                         "process\n"
                                         "             129 SIGHUP ended the session in order\n"
                                         "             130 SIGINT ended the session in order\n"
                                         "             143 SIGTERM ended the session in order\n"));
}

// What the manuals say of the numbers, --fuzz and --in-process is the table's own limits and
// misfits.
TEST(Options, TheManualEntriesNameTheLimitsAndWhatFuzzAndInProcessTakeNot) {
    std::vector<std::string> texts;
    for (const OptionForm& o : optionForms()) {
        // Name and text are joined so that one matcher can tie a text to its option.
        texts.push_back(std::string(o.name) + ": " + o.text);
    }
    EXPECT_THAT(texts, testing::Contains("--seed: The seed of `--fuzz`: a whole number from 0 to "
                                         "18446744073709551615; 1 by default."));
    EXPECT_THAT(texts, testing::Contains("--ticks: The number of ticks `--fuzz` plays, exactly: a "
                                         "whole number from 1 to 10000000000; 100000 by default."));
    // Matches by the ending alone, without the option's name. The list includes --shrink and
    // --each, although with both modes given it is the other one that reports the misfit.
    EXPECT_THAT(texts, testing::Contains(testing::EndsWith(
                           "Takes no *SCENARIO*, no `--trace`, no `--explain`, no `--watch`, no "
                           "`--shrink`, no `--each` and no `--failed`.")));
    // Both matchers sit inside one Contains so that the same entry has to meet them; two separate
    // Contains could be satisfied by different entries.
    EXPECT_THAT(texts, testing::Contains(testing::AllOf(
                           testing::StartsWith("--shrink: "),
                           testing::EndsWith("Takes no `--trace`, no `--explain`, no `--watch`, no "
                                             "`--fuzz`, no `--each`, no `--seed`, no `--ticks`, "
                                             "no `--runs`, no `--seconds`, no `--jobs`, no "
                                             "`--junit`, no `--failed`, no `--failures`, no "
                                             "`--no-failures`, no `--in-process`, no "
                                             "`--crash-dir` and no `--no-shrink`."))));
    // The default is told in words, since it depends on the machine; the limits are those in the
    // messages for "-j0" and "-jx".
    EXPECT_THAT(texts, testing::Contains("--jobs: How many files `--each`, or seeds a campaign of "
                                         "`--fuzz`, plays at once: a whole number from 1 to 1024; "
                                         "as many as the machine has cores by default. With "
                                         "`--fuzz`, only in a campaign: with `--runs` or "
                                         "`--seconds`."));
    // Modes are not in this list: with --shrink or --each, the refusal is the mode's own.
    EXPECT_THAT(texts, testing::Contains(testing::AllOf(
                           testing::StartsWith("--in-process: "),
                           testing::EndsWith("Takes no `--runs`, no `--seconds`, no `--timeout` "
                                             "and no `--crash-dir`."))));
    EXPECT_THAT(texts, testing::Contains("--shrink-time: How long shrinking a failure may take; "
                                         "after that, or on an interrupt, the smallest form found "
                                         "so far is given and said to be so: a whole number from 1 "
                                         "to 86400; 30 by default."));
}

} // namespace
