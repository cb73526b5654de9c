/*
 * Holds the scenario language to its rules in both directions, from text to statements and back.
 * parseStatement takes a single line and parseScenario a whole text, both throwing ScenarioError
 * with the place and the reason, while toText prints a statement in a form that can be read again.
 * The number tests compare the bits of the floats, the round-trip tests send one table of samples
 * through reading, printing and reading again, and the malformed table fixes the exact wording of
 * the messages. The last test takes a file through readSources and then rebuilds it with
 * sourceFromText from the text that was kept.
 */
#include "language/language.h"
#include "language/scenario.h"
#include "language/sources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdlib.h>
#include <string>
#include <utility>
#include <variant>
#include <vector>

using namespace orbflick::host;

namespace {

// Ten lines give eight statements: the comment line and the empty one yield none but still count
// for places, which is why freeplay, the first statement, stands at t:3.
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
    // Stops the test here if the count is off, since the lines below index up to s[7].
    ASSERT_EQ(s.size(), 8U);
    EXPECT_EQ(s[0].kind, Statement::Kind::Freeplay);
    EXPECT_TRUE(s[0].flag);
    EXPECT_EQ(s[0].where, "t:3");
    EXPECT_EQ(s[1].kind, Statement::Kind::BallAt);
    EXPECT_EQ(s[1].vector.y, -2.5F);
    // An exponent is part of a number: 3e2 is 3 x 10^2 = 300.
    EXPECT_EQ(s[1].vector.z, 300.0F);
    // The line ends in \r\n. Were the carriage return kept, the last word would be "yes\r" and not
    // yes.
    EXPECT_TRUE(s[2].flag);
    // A tick without a number counts as one tick.
    EXPECT_EQ(s[3].count, 1);
    EXPECT_EQ(s[4].count, 42);
    // The words after console are split at runs of blanks, so the two spaces between a and b leave
    // no empty word, and console itself is not among them.
    EXPECT_THAT(s[5].words, testing::ElementsAre("orbflick", "a", "b"));
    // Inside the quoted text further quotes need no escape and a # starts no comment, unlike the #
    // after the ball's coordinates above.
    EXPECT_EQ(s[6].text, "say \"hi\" # not a comment");
    // The operation is written as bool in a scenario but is the IsValid member of the enumeration;
    // the printer has to turn it back into bool.
    EXPECT_EQ(s[7].op, standin::Op::IsValid);
    EXPECT_EQ(s[7].count, 2);
}

// The first number is exactly a float, so all its digits must lead to that value. Printing needs
// only as many digits as tell the float from its neighbours: 707.10675 for 707.10675048828125.
TEST(Scenario, NumbersReadAsTheNearestFloat) {
    const auto s = parseStatement("expect ball velocity 707.10675048828125 0.1 -0", "t");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->vector.x, 707.10675048828125F);
    EXPECT_EQ(s->vector.y, 0.1F);
    // -0 compares equal to 0, so only the sign bit shows that the sign was kept.
    EXPECT_TRUE(std::signbit(s->vector.z));
    EXPECT_EQ(formatNumber(0.1F), "0.1");
    EXPECT_EQ(formatNumber(707.10675048828125F), "707.10675");
}

// A number as a statement reads it, and the float's bits; NaN stands for any NaN.
struct NumberCase {
    const char* word;
    std::uint32_t bits;
};

// A marker in the bits column, not a pattern to match: the test that walks the table checks isnan
// when it sees this value, so the sign and the payload of the NaN that was read do not matter.
constexpr std::uint32_t anyNan = 0x7FC00000;

// 2^-150, half the smallest subnormal, to the last digit: a tie, rounded to the even 0.
constexpr const char* halfTheSmallest =
    "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094"
    "181060791015625e-46";

const NumberCase acceptedNumbers[] = {
    {"1", 0x3F800000},
    {"+1", 0x3F800000},
    {"-2.5", 0xC0200000},
    {"+2.5", 0x40200000},
    {".5", 0x3F000000},
    {"-.5", 0xBF000000},
    {"1.", 0x3F800000},
    {"007", 0x40E00000},
    {"3e2", 0x43960000},
    {"3E+2", 0x43960000},
    {"+1e-3", 0x3A83126F},
    {"0.1", 0x3DCCCCCD},
    {"0", 0x00000000},
    {"+0", 0x00000000},
    {"-0", 0x80000000},
    {"3.4028235e38", 0x7F7FFFFF},   // the largest float
    {"1.17549435e-38", 0x00800000}, // the smallest normal
    {"1e-40", 0x000116C2},
    {"1e-45", 0x00000001},
    {"+1e-40", 0x000116C2},
    {"7.006493e-46", 0x00000001},  // just above half the smallest subnormal
    {"7.0064923e-46", 0x00000000}, // just below it
    {"-7.0064923e-46", 0x80000000},
    {"1e-46", 0x00000000},
    {"+1e-46", 0x00000000},
    {"-1e-46", 0x80000000},
    {"0.0000000000000000000000000000000000000000000000012", 0x00000000},
    {"1e-400", 0x00000000},
    {"1e-99999999999999999999", 0x00000000},
    {"inf", 0x7F800000},
    {"+inf", 0x7F800000},
    {"INF", 0x7F800000},
    {"Infinity", 0x7F800000},
    {"-infinity", 0xFF800000},
    {"nan", anyNan},
    {"NaN", anyNan},
    {"+nan", anyNan},
    {"-nan", anyNan},
    {"nan(1_a)", anyNan},
};

// The statement LINE reads as, or the reader's message.
std::variant<Statement, std::string> read(const std::string& line) {
    // The optional is dereferenced untested, so LINE must hold a statement.
    try {
        return *parseStatement(line, "t");
    } catch (const ScenarioError& e) {
        // what() points into the exception, which ends with this handler, so the message is
        // copied.
        return std::string(e.what());
    }
}

// Each word is read as the x of a ball position. A value too small for a float is accepted and
// rounded, whereas one too large is refused, as the malformed lines further down show.
TEST(Numbers, AreReadToTheNearestFloatAndTooSmallOnesRoundToZeroOrASubnormal) {
    // Copied into a vector so that the two long cases can join the table's rows.
    std::vector<NumberCase> cases(std::begin(acceptedNumbers), std::end(acceptedNumbers));
    cases.push_back({halfTheSmallest, 0x00000000});
    // Zeros before the digits count for nothing, however many.
    const std::string zeroLed = std::string(120, '0') + "1e-50";
    // NumberCase keeps only the pointer, so zeroLed has to outlive the loop. Its value is 1e-50,
    // far below half the smallest subnormal, and so it becomes 0.
    cases.push_back({zeroLed.c_str(), 0x00000000});
    for (const NumberCase& c : cases) {
        // The statement needs three coordinates; the two zeros only fill it up.
        const auto s = read(std::string("ball at ") + c.word + " 0 0");
        if (const std::string* error = std::get_if<std::string>(&s)) {
            ADD_FAILURE() << *error;
            // Goes on to the next word, so that one refusal does not hide the rest; std::get below
            // would throw on a variant that holds the message.
            continue;
        }
        const float x = std::get<Statement>(s).vector.x;
        // Takes the float's representation as it is; a cast by value would turn 1.0F into 1
        // instead of 0x3F800000.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
        if (c.bits == anyNan) {
            EXPECT_TRUE(std::isnan(x)) << c.word;
        } else {
            EXPECT_EQ(bits, c.bits) << c.word << std::hex << ": 0x" << bits;
        }
    }
}

// Counts go through tick here. +1000000000 is the largest one accepted; the malformed lines hold
// the next number up, +1000000001, as well as 1e3 and 2.5, which would be fine as coordinates.
TEST(Numbers, WholeNumbersTakeASignButNoPointOrExponent) {
    // The first element spells out the pair's type because the bare braces after it cannot supply
    // one for the list.
    for (const auto& [word, value] : {std::pair<const char*, std::int64_t>{"+5", 5},
                                      {"007", 7},
                                      {"-0", 0},
                                      {"+0", 0},
                                      {"+1000000000", 1'000'000'000}}) {
        const auto s = read(std::string("tick ") + word);
        if (const std::string* error = std::get_if<std::string>(&s)) {
            ADD_FAILURE() << *error;
            continue;
        }
        EXPECT_EQ(std::get<Statement>(s).count, value) << word;
    }
}

// Checks that printing is stable: the text is read and printed, and what was printed is read and
// printed again. The two printed texts are compared with each other and not with the input, since
// the input may use another spelling, such as 3e38 for what is printed as 3e+38.
TEST(Scenario, EveryStatementWritesBackAsItself) {
    const char* text =
        "freeplay off\ngamestate on\njump on\nball at 1 -2.5 nan\nball velocity 0.1 -0 inf\n"
        "ball none\ncar at 3e38 -1e-45 7\ncar none\ncar wheels 3\ncar ground yes\n"
        "tick 12\nconsole orbflick x y\nexpect log \"a \"b\" c\"\nexpect no log\n"
        "expect ball velocity 610 820 30\nfault GetLocalCar 2\nfault bool 1\n";
    const std::vector<Statement> statements = parseScenario(text, "t");
    // One statement for each line of the text. Without this a line that was lost in reading would
    // go unnoticed, as it would be absent from both printed texts.
    ASSERT_EQ(statements.size(), 17U);
    std::string written;
    for (const Statement& s : statements) {
        // toText gives no line end, so each statement gets its own here; without it the printed
        // text would run together into one line.
        written += toText(s) + "\n";
    }
    std::string reread;
    for (const Statement& s : parseScenario(written, "t")) {
        reread += toText(s) + "\n";
    }
    EXPECT_EQ(reread, written);
    EXPECT_EQ(toText(statements[3]), "ball at 1 -2.5 nan");
    // 3e38 comes back with a signed exponent, and the smallest subnormal keeps its short form
    // -1e-45.
    EXPECT_EQ(toText(statements[6]), "car at 3e+38 -1e-45 7");
}

// A line, and how the printer writes the statement it reads as.
struct Sample {
    // What is read, in whatever spelling the language allows.
    const char* line;
    Statement::Kind kind;
    // The one spelling toText uses. It differs from the line where something is normalised or
    // filled in: "tick" becomes "tick 1", and a tab or a run of blanks between words becomes one
    // space.
    const char* printed;
};

// GoogleTest finds this through argument-dependent lookup when it describes a parameter, so it has
// to stay in the namespace of Sample. Otherwise the bytes of the struct would be shown, pointers
// included. The conversion to std::string gives the text without its address.
void PrintTo(const Sample& s, std::ostream* os) {
    *os << testing::PrintToString(std::string(s.line));
}

// Every kind of statement needs at least one row here, which a test below enforces. Extra rows are
// for defaults, limits and spellings: a fault may name its operation with the class in front, and
// it is printed without the class and with the count 1 that was left out.
const Sample samples[] = {
    {"freeplay on", Statement::Kind::Freeplay, "freeplay on"},
    {"gamestate off", Statement::Kind::GameState, "gamestate off"},
    {"ball at 1 -2.5 3e2", Statement::Kind::BallAt, "ball at 1 -2.5 300"},
    {"ball velocity -0 0.1 inf", Statement::Kind::BallVelocity, "ball velocity -0 0.1 inf"},
    {"ball none", Statement::Kind::BallNone, "ball none"},
    {"car at 3e38 -1e-45 nan", Statement::Kind::CarAt, "car at 3e+38 -1e-45 nan"},
    {"car none", Statement::Kind::CarNone, "car none"},
    {"car wheels 0", Statement::Kind::CarWheels, "car wheels 0"},
    {"car ground no", Statement::Kind::CarGround, "car ground no"},
    {"jump off", Statement::Kind::Jump, "jump off"},
    {"tick", Statement::Kind::Tick, "tick 1"},
    {"tick 1000000000", Statement::Kind::Tick, "tick 1000000000"},
    {"console orbflick  a\tb", Statement::Kind::Console, "console orbflick a b"},
    {"expect log \"say \"hi\" # not a comment\"", Statement::Kind::ExpectLog,
     "expect log \"say \"hi\" # not a comment\""},
    {"expect log \"\"", Statement::Kind::ExpectLog, "expect log \"\""},
    {"expect no log", Statement::Kind::ExpectNoLog, "expect no log"},
    {"expect ball velocity 610 820 30", Statement::Kind::ExpectBallVelocity,
     "expect ball velocity 610 820 30"},
    {"fault ActorWrapper::SetVelocity", Statement::Kind::Fault, "fault SetVelocity 1"},
    {"fault bool 1000000000", Statement::Kind::Fault, "fault bool 1000000000"},
    {"plugin unload", Statement::Kind::PluginUnload, "plugin unload"},
    {"plugin load", Statement::Kind::PluginLoad, "plugin load"},
    {"module reload", Statement::Kind::ModuleReload, "module reload"},
    {"help", Statement::Kind::Help, "help"},
    {"help exp", Statement::Kind::Help, "help exp"},
    {"help expect  log", Statement::Kind::Help, "help expect log"},
    {"show", Statement::Kind::Show, "show"},
    {"quit", Statement::Kind::Quit, "quit"},
    {"exit", Statement::Kind::Exit, "exit"},
};

// Equality for the round trip, over every field the parser fills except where, the place.
bool sameStatement(const Statement& a, const Statement& b) {
    // The vector is compared byte by byte because == would fail for a NaN that came back unchanged
    // and would take -0 for 0. Both occur among the samples.
    return a.kind == b.kind && a.flag == b.flag &&
           std::memcmp(&a.vector, &b.vector, sizeof a.vector) == 0 && a.count == b.count &&
           a.text == b.text && a.words == b.words && a.op == b.op;
}

class RoundTrip : public testing::TestWithParam<Sample> {};

// Reads the sample, prints it, and reads the printed form. Comparing the two statements as well as
// the text catches a field that the printer leaves out, which the expected text alone would not
// show.
TEST_P(RoundTrip, ThePrintedFormReadsBackAsTheSameStatement) {
    const std::optional<Statement> read = parseStatement(GetParam().line, "t");
    // An empty optional must end the test here, since read is dereferenced from the next line on.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, GetParam().kind);
    const std::string printed = toText(*read);
    EXPECT_EQ(printed, GetParam().printed);
    const std::optional<Statement> again = parseStatement(printed, "t");
    ASSERT_TRUE(again);
    EXPECT_TRUE(sameStatement(*read, *again)) << printed;
}

// The cases are registered as Samples/RoundTrip, so the plain test below can use the suite name
// RoundTrip without mixing two fixtures in one suite.
INSTANTIATE_TEST_SUITE_P(Samples, RoundTrip, testing::ValuesIn(samples));

// Ties the samples to the list of forms the language itself gives, so that a form added there
// without a sample fails by name.
TEST(RoundTrip, EveryStatementOfTheLanguageHasASample) {
    // A set, so several rows of one kind count once: the three help rows add a single entry.
    std::set<Statement::Kind> sampled;
    for (const Sample& s : samples) {
        sampled.insert(s.kind);
    }
    for (const language::Form& f : language::forms()) {
        EXPECT_TRUE(sampled.contains(f.kind)) << language::formText(f);
    }
    // The loop would pass if forms() listed too little, even nothing. This number holds the
    // samples to 23 distinct kinds and has to change along with the language.
    EXPECT_EQ(sampled.size(), 23U);
}

struct Bad {
    const char* line;
    // The message without its place, which the test puts in front.
    const char* error;
};

void PrintTo(const Bad& b, std::ostream* os) {
    *os << testing::PrintToString(std::string(b.line));
}

// Takes lines that must be refused, each with the full reason expected.
class Malformed : public testing::TestWithParam<Bad> {};

TEST_P(Malformed, IsRejectedWithItsPlaceAndWhatWasWrong) {
    try {
        (void)parseScenario(std::string("tick\n") + GetParam().line + "\n", "f.scenario");
        // Reached only if nothing was thrown. ADD_FAILURE records the failure and goes on, so a
        // line that is wrongly accepted does not pass in silence.
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
        // Compares the whole message, so a change of wording in the parser or in the usage texts
        // needs a change in the table below.
        EXPECT_EQ(std::string(e.what()), std::string("f.scenario:2: ") + GetParam().error);
    }
}

// The messages follow a pattern. An unknown first word is named; a first word shared by several
// forms gets all of them listed, as with "ball rolls"; once the form is clear, a wrong number of
// words gives that form alone, as with "ball at 1 2", and a bad value is quoted. Quotes belong to
// the word, hence the doubled ones for jump "on". At the upper limit 3.4028235e38 still rounds to
// the largest float, while 3.4028236e38 is past the halfway point of about 3.40282357e38 and is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, Malformed,
    testing::Values(
        Bad{"jump", "expected `jump on|off`"},
        Bad{"freeplay maybe", "expected on or off, got \"maybe\""},
        Bad{"ball at 1 2", "expected `ball at X Y Z`"}, Bad{"ball at 1 2 x", "not a number: \"x\""},
        Bad{"ball at 1 2 1e39", "number out of the single-precision range: \"1e39\""},
        // The forms of a number that are refused: only a plain decimal, inf or nan with one sign.
        Bad{"ball at + 2 3", "not a number: \"+\""},
        Bad{"ball at ++1 2 3", "not a number: \"++1\""},
        Bad{"ball at +-1 2 3", "not a number: \"+-1\""},
        Bad{"ball at -+1 2 3", "not a number: \"-+1\""},
        Bad{"ball at 0x1p3 2 3", "not a number: \"0x1p3\""},
        Bad{"ball at 1e 2 3", "not a number: \"1e\""},
        Bad{"ball at 1e+ 2 3", "not a number: \"1e+\""},
        Bad{"ball at . 2 3", "not a number: \".\""},
        Bad{"ball at 1,5 2 3", "not a number: \"1,5\""},
        Bad{"ball at infinit 2 3", "not a number: \"infinit\""},
        Bad{"ball at nan( 2 3", "not a number: \"nan(\""},
        Bad{"ball at -1e39 2 3", "number out of the single-precision range: \"-1e39\""},
        Bad{"ball at +1e39 2 3", "number out of the single-precision range: \"+1e39\""},
        Bad{"ball at 3.4028236e38 2 3",
            "number out of the single-precision range: \"3.4028236e38\""},
        Bad{"ball at 1e99999999999999999999 2 3",
            "number out of the single-precision range: \"1e99999999999999999999\""},
        Bad{"tick +", "not a whole number: \"+\""}, Bad{"tick +-5", "not a whole number: \"+-5\""},
        Bad{"tick 1e3", "not a whole number: \"1e3\""},
        Bad{"tick 0x10", "not a whole number: \"0x10\""},
        Bad{"tick +1000000001", "\"+1000000001\" is out of range 0 to 1000000000"},
        Bad{"tick 99999999999999999999",
            "\"99999999999999999999\" is out of range 0 to 1000000000"},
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
        Bad{"fly away", "unknown statement \"fly\""},
        // Each statement once more, the words it reads wrong and the values it refuses.
        Bad{"freeplay on off", "expected `freeplay on|off`"},
        Bad{"gamestate", "expected `gamestate on|off`"},
        Bad{"gamestate yes", "expected on or off, got \"yes\""},
        Bad{"jump \"on\"", "expected on or off, got \"\"on\"\""},
        Bad{"ball", "expected `ball at X Y Z`, `ball velocity X Y Z` or `ball none`"},
        Bad{"ball at 1 2 3 4", "expected `ball at X Y Z`"},
        Bad{"ball velocity 1 2", "expected `ball velocity X Y Z`"},
        Bad{"ball velocity 1 y 3", "not a number: \"y\""},
        Bad{"ball none 1", "expected `ball none`"},
        Bad{"car", "expected `car at X Y Z`, `car none`, `car wheels N` or `car ground yes|no`"},
        Bad{"car flies",
            "expected `car at X Y Z`, `car none`, `car wheels N` or `car ground yes|no`"},
        Bad{"car at 1 2", "expected `car at X Y Z`"}, Bad{"car none now", "expected `car none`"},
        Bad{"car wheels", "expected `car wheels N`"},
        Bad{"car wheels 9", "\"9\" is out of range 0 to 4"},
        Bad{"car ground", "expected `car ground yes|no`"},
        Bad{"tick 1000000001", "\"1000000001\" is out of range 0 to 1000000000"},
        Bad{"tick many", "not a whole number: \"many\""},
        Bad{"tick \"5\"", "not a whole number: \"\"5\"\""},
        Bad{"console \"orbflick\"", "quoted text is only for `expect log \"TEXT\"`"},
        Bad{"expect",
            "expected `expect log \"TEXT\"`, `expect no log` or `expect ball velocity X Y Z`"},
        Bad{"expect log", "expected `expect log \"TEXT\"`"},
        Bad{"expect log \"a\" b", "expected `expect log \"TEXT\"`"},
        Bad{"expect log x \"a\"", "expected `expect log \"TEXT\"`"},
        Bad{"expect no logs", "expected `expect no log`"},
        Bad{"expect ball speed 1 2 3", "expected `expect ball velocity X Y Z`"},
        Bad{"expect ball velocity 1 2 1.5e3x", "not a number: \"1.5e3x\""},
        Bad{"fault", "expected `fault OPERATION [N]`"},
        Bad{"fault log 1 2", "expected `fault OPERATION [N]`"},
        Bad{"fault log 0", "\"0\" is out of range 1 to 1000000000"},
        Bad{"fault log x", "not a whole number: \"x\""},
        Bad{"fault CarWrapper::~CarWrapper",
            "no host operation that can fail is called \"CarWrapper::~CarWrapper\""},
        Bad{"fault \"log\"", "no host operation that can fail is called \"\"log\"\""},
        Bad{"plugin", "expected `plugin load` or `plugin unload`"},
        Bad{"plugin reload", "expected `plugin load` or `plugin unload`"},
        Bad{"plugin load now", "expected `plugin load`"},
        Bad{"plugin unload now", "expected `plugin unload`"},
        Bad{"module", "expected `module reload`"}, Bad{"module load", "expected `module reload`"},
        Bad{"module reload now", "expected `module reload`"},
        Bad{"help \"car\"", "expected `help [WORDS...]`"},
        Bad{"help expect \"log\"", "expected `help [WORDS...]`"},
        Bad{"show world", "expected `show`"}, Bad{"quit 0", "expected `quit`"},
        Bad{"exit now", "expected `exit`"}, Bad{"\"tick\"", "unknown statement \"\"tick\"\""},
        Bad{"Tick", "unknown statement \"Tick\""}));

// A NUL is refused both within a word and within quoted text, and the error carries the line it is
// on.
TEST(Scenario, NulByteInsideALineIsRejected) {
    // The length is given because a string made from the pointer alone would end at the NUL,
    // leaving "tick\nju". The 14 bytes are five for the first line and nine for the second, its
    // line end included.
    EXPECT_THROW((void)parseScenario(std::string("tick\nju\0mp on\n", 14), "f"), ScenarioError);
    try {
        (void)parseScenario(std::string("tick\nexpect log \"a\0b\"\n", 20), "f");
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
        EXPECT_STREQ(e.what(), "f:2: a NUL byte is not text");
    }
}

// A supervised session plays a file from the text its supervisor kept, without opening it
// again: that text must give the very statements the file gave, at the same places.
TEST(Sources, AFileKeptAsReadGivesItsStatementsAgainAtTheSamePlaces) {
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and folder holds the
    // real name afterwards.
    std::string folder = (std::filesystem::temp_directory_path() / "sources.XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    // Built only after mkdtemp has filled in the folder's name.
    const std::string name = folder + "/kept.scenario";
    // A byte-order mark, line ends of both kinds, a blank line, a carriage return inside a line
    // and a last line without its end.
    std::ofstream(name, std::ios::binary) << "\xef\xbb\xbf"
                                             "freeplay on\r\n"
                                             "# a comment\n"
                                             "\n"
                                             "  tick 2   # two\n"
                                             "expect log \"a\rb\"\n"
                                             "console orbflick";
    // The stream above was a temporary, destroyed at the end of its statement, so the file is
    // flushed and closed before it is read.
    const std::vector<Source> read = readSources({name});
    // Removed before the second source is built, so that one can come only from the text in
    // memory.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(read.size(), 1U);
    // The name is passed in again because the places are made from it; the text alone could not
    // give them.
    const Source again = sourceFromText(name, read[0].text);
    // Both sources go through the same checks, and the trace tells which of them failed.
    for (const Source* source : {&read[0], &again}) {
        SCOPED_TRACE(source == &again ? "from the text kept" : "from the file");
        EXPECT_EQ(source->name, name);
        EXPECT_FALSE(source->standardInput);
        const std::vector<Statement>& s = source->statements;
        // Six lines, of which the comment and the blank one give no statement.
        ASSERT_EQ(s.size(), 4U);
        EXPECT_EQ(s[0].kind, Statement::Kind::Freeplay);
        EXPECT_TRUE(s[0].flag);
        // The byte-order mark is neither part of the first word nor a line of its own.
        EXPECT_EQ(s[0].where, name + ":1");
        EXPECT_EQ(s[1].kind, Statement::Kind::Tick);
        EXPECT_EQ(s[1].count, 2);
        EXPECT_EQ(s[1].where, name + ":4");
        EXPECT_EQ(s[2].kind, Statement::Kind::ExpectLog);
        EXPECT_EQ(s[2].text, "a\rb");
        EXPECT_EQ(s[2].where, name + ":5");
        EXPECT_EQ(s[3].kind, Statement::Kind::Console);
        EXPECT_THAT(s[3].words, testing::ElementsAre("orbflick"));
        EXPECT_EQ(s[3].where, name + ":6");
    }
}

} // namespace
