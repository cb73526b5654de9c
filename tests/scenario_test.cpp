/*
 * Checks the scenario language from text to statements and back. parseScenario splits a whole text
 * and stamps each statement with its source name and line, parseStatement reads a single line, and
 * toText and formatNumber write values out again. Good input is checked field by field and by a
 * round trip, while bad input must end in a ScenarioError whose message gives the place and the
 * reason.
 */
#include "scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>

namespace {

// One text covers the lexical rules together: comments, blank lines, indentation, a carriage
// return before the newline, repeated spaces and quotes inside quotes.
TEST(Scenario, ReadsEveryStatement) {
    const std::vector<Statement> s = parseScenario("# comment\n"
                                                   "\n"
                                                   "freeplay on\n"
                                                   "  ball at 1 -2.5 3e2   # trailing comment\n"
                                                   "car ground yes\r\n"
                                                   "tick\n"
                                                   "tick 42\n"
                                                   "console orbflick a  b\n"
                                                   "expect log \"say \"hi\" # not a comment\"\n"
                                                   "fault bool 2\n",
                                                   "t");
    // Ten lines give eight statements, as the comment and the blank line yield none. They still
    // count for the position, so the first statement is at t:3.
    ASSERT_EQ(s.size(), 8U);
    EXPECT_EQ(s[0].kind, Statement::Kind::Freeplay);
    EXPECT_TRUE(s[0].flag);
    EXPECT_EQ(s[0].where, "t:3");
    EXPECT_EQ(s[1].kind, Statement::Kind::BallAt);
    EXPECT_EQ(s[1].vector.y, -2.5F);
    EXPECT_EQ(s[1].vector.z, 300.0F);
    EXPECT_TRUE(s[2].flag);
    // A bare tick means one tick.
    EXPECT_EQ(s[3].count, 1);
    EXPECT_EQ(s[4].count, 42);
    EXPECT_THAT(s[5].words, testing::ElementsAre("orbflick", "a", "b"));
    // Only the outermost quotes delimit the text. Inner quotes need no escape, and a # between
    // them starts no comment.
    EXPECT_EQ(s[6].text, "say \"hi\" # not a comment");
    // The word bool in a fault stands for the wrappers' validity test, and the number after it
    // lands in count.
    EXPECT_EQ(s[7].op, standin::Op::IsValid);
    EXPECT_EQ(s[7].count, 2);
}

TEST(Scenario, NumbersReadAsTheNearestFloat) {
    const auto s = parseStatement("expect ball velocity 707.10675048828125 0.1 -0", "t");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->vector.x, 707.10675048828125F);
    EXPECT_EQ(s->vector.y, 0.1F);
    // The sign bit is asked for because -0 compares equal to 0, so a lost sign would pass a plain
    // comparison.
    EXPECT_TRUE(std::signbit(s->vector.z));
    EXPECT_EQ(formatNumber(0.1F), "0.1");
    // Eight digits are enough to read back as the same float, so the longer exact decimal is not
    // written.
    EXPECT_EQ(formatNumber(707.10675048828125F), "707.10675");
}

// The written text is compared with its own second writing, not with the input, because spelling
// may change once: 3e38 comes back as 3e+38. Comparing text also copes with nan, which never
// equals itself as a number.
TEST(Scenario, EveryStatementWritesBackAsItself) {
    const char* text =
        "freeplay off\ngamestate on\njump on\nball at 1 -2.5 nan\nball velocity 0.1 -0 inf\n"
        "ball none\ncar at 3e38 -1e-45 7\ncar none\ncar wheels 3\ncar ground yes\n"
        "tick 12\nconsole orbflick x y\nexpect log \"a \"b\" c\"\nexpect no log\n"
        "expect ball velocity 610 820 30\nfault GetLocalCar 2\nfault bool 1\n";
    const std::vector<Statement> statements = parseScenario(text, "t");
    ASSERT_EQ(statements.size(), 17U);
    std::string written;
    for (const Statement& s : statements) {
        written += toText(s) + "\n";
    }
    std::string reread;
    for (const Statement& s : parseScenario(written, "t")) {
        reread += toText(s) + "\n";
    }
    EXPECT_EQ(reread, written);
    EXPECT_EQ(toText(statements[3]), "ball at 1 -2.5 nan");
    EXPECT_EQ(toText(statements[6]), "car at 3e+38 -1e-45 7");
}

// The error is given without its position, which the test puts in front.
struct Bad {
    const char* line;
    const char* error;
};

class Malformed : public testing::TestWithParam<Bad> {};

TEST_P(Malformed, IsRejectedWithItsPlaceAndWhatWasWrong) {
    try {
        (void)parseScenario(std::string("tick\n") + GetParam().line + "\n", "f.scenario");
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("f.scenario:2: ") + GetParam().error);
    }
}

// A wrong shape is answered with the usage of that statement, and a wrong value with the value
// itself in quotes. For instance, 1e39 is a proper number but lies above the largest float, about
// 3.4e38, so it gets the range message and not "not a number".
INSTANTIATE_TEST_SUITE_P(
    Lines, Malformed,
    testing::Values(
        Bad{"jump", "expected `jump on|off`"},
        Bad{"freeplay maybe", "expected on or off, got \"maybe\""},
        Bad{"ball at 1 2", "expected `ball at X Y Z`"}, Bad{"ball at 1 2 x", "not a number: \"x\""},
        Bad{"ball at 1 2 1e39", "number out of the single-precision range: \"1e39\""},
        Bad{"ball rolls", "expected `ball at X Y Z`, `ball velocity X Y Z` or `ball none`"},
        Bad{"car wheels 5", "\"5\" is out of range 0 to 4"},
        Bad{"car wheels 2.5", "not a whole number: \"2.5\""},
        Bad{"car ground on", "expected yes or no, got \"on\""},
        Bad{"tick -1", "\"-1\" is out of range 0 to 1000000000"},
        Bad{"tick 1 2", "expected `tick [N]`"}, Bad{"console", "expected `console WORDS...`"},
        Bad{"expect log I'm shooting!", "expected `expect log \"TEXT\"`"},
        Bad{"expect log \"unterminated", "expected `expect log \"TEXT\"`"},
        Bad{"expect no", "expected `expect no log`"},
        Bad{"expect ball velocity 1 2", "expected `expect ball velocity X Y Z`"},
        Bad{"expect car",
            "expected `expect log \"TEXT\"`, `expect no log` or `expect ball velocity X Y Z`"},
        Bad{"fault Explode", "no host operation that can fail is called \"Explode\""},
        Bad{"fault ~CarWrapper", "no host operation that can fail is called \"~CarWrapper\""},
        Bad{"console say \"hi\"", "quoted text is only for `expect log \"TEXT\"`"},
        Bad{"fly away", "unknown statement \"fly\""}));

// The length 14 is passed because a string built from the bare literal would end at the NUL,
// leaving "tick" and "ju", and the test would fail for another reason.
TEST(Scenario, NulByteInsideALineIsRejected) {
    EXPECT_THROW((void)parseScenario(std::string("tick\nju\0mp on\n", 14), "f"), ScenarioError);
}

} // namespace
