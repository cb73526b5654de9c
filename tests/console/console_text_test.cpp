// What a person at the host's console is shown back and offered: escaped input, the help of
// the statements and the words Tab completes.
#include "console/completion.h"
#include "console/help.h"
#include "language/safe_text.h"
#include "language/scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orbflick::host;

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

struct Shown {
    std::string input;
    std::string shown;
};

// Failures name the case by its bytes, escaped by the test framework.
void PrintTo(const Shown& s, std::ostream* os) {
    *os << testing::PrintToString(s.input);
}

class SafeText : public testing::TestWithParam<Shown> {};

TEST_P(SafeText, ShowsEveryByteThatCouldSteerTheTerminalAsAnEscape) {
    EXPECT_EQ(safeText(GetParam().input), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeText,
    testing::Values(Shown{"plain words, 1.5 \"quoted\" \\ ~", "plain words, 1.5 \"quoted\" \\ ~"},
                    Shown{"a\tb\nc\rd", "a\\tb\\nc\\rd"},
                    Shown{"\x1b[A\x1b]0;title\x07", "\\x1b[A\\x1b]0;title\\x07"},
                    Shown{std::string("\0\x1f\x7f", 3), "\\x00\\x1f\\x7f"},
                    // Valid UTF-8 of two, three and four bytes passes as it is.
                    Shown{"\xc3\xbc \xe2\x82\xac \xf0\x9f\x8f\x8e",
                          "\xc3\xbc \xe2\x82\xac \xf0\x9f\x8f\x8e"},
                    // A C1 control (here CSI) is valid UTF-8 but steers some terminals.
                    Shown{"\xc2\x9b"
                          "31m \xc2\xa0",
                          "\\xc2\\x9b"
                          "31m \xc2\xa0"},
                    Shown{"\xff\xfe", "\\xff\\xfe"},
                    Shown{"\xc0\x80", "\\xc0\\x80"},                   // overlong NUL
                    Shown{"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
                    Shown{"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // past U+10FFFF
                    Shown{"\xe2\x82", "\\xe2\\x82"},                   // cut short at the end
                    Shown{"\xe2\x82x", "\\xe2\\x82x"},                 // cut short by another byte
                    // Characters that reorder, hide or break the line shown to a person.
                    Shown{"a\u202eb\u200fc\u061c", "a\\u202eb\\u200fc\\u061c"},
                    Shown{"\u200e\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069",
                          "\\u200e\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069"},
                    Shown{"\u200b\u200c\u200d\u2060\u2061\u2062\u2063\u2064",
                          "\\u200b\\u200c\\u200d\\u2060\\u2061\\u2062\\u2063\\u2064"},
                    Shown{"\ufeffx\u2028y\u2029z\u00ad", "\\ufeffx\\u2028y\\u2029z\\u00ad"},
                    Shown{"\u206a\u206f\ufff9\ufffb", "\\u206a\\u206f\\ufff9\\ufffb"},
                    Shown{"\U000e0001\U000e0041\U000e007f", "\\U000e0001\\U000e0041\\U000e007f"},
                    // Their neighbours are ordinary text.
                    Shown{"\u200a\u2010\u2027\u202f\u205f\u2065\u2070\ufefe\u00ac\ufff8\ufffc"
                          "\U000e0000\U000e0080",
                          "\u200a\u2010\u2027\u202f\u205f\u2065\u2070\ufefe\u00ac\ufff8\ufffc"
                          "\U000e0000\U000e0080"}));

class QuotedText : public testing::TestWithParam<Shown> {};

TEST_P(QuotedText, QuotesWholeUpTo200BytesAndCutsLongerAtACharacter) {
    EXPECT_EQ(quotedText(GetParam().input), GetParam().shown);
}

const std::string a197(197, 'a');
const std::string a198(198, 'a');
const std::string a199(199, 'a');
const std::string a200(200, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedText,
    testing::Values(Shown{"", "\"\""}, Shown{"tab\there", "\"tab\\there\""},
                    Shown{a200, '"' + a200 + '"'},
                    Shown{a200 + "b", '"' + a200 + "...\" (201 bytes)"},
                    Shown{a200 + std::string(1000, 'b'), '"' + a200 + "...\" (1200 bytes)"},
                    // A character the cut would split is left out whole.
                    Shown{a199 + "\xc3\xbc", '"' + a199 + "...\" (201 bytes)"},
                    Shown{a198 + "\xe2\x82\xac", '"' + a198 + "...\" (201 bytes)"},
                    Shown{a197 + "\xf0\x9f\x8f\x8e", '"' + a197 + "...\" (201 bytes)"},
                    Shown{a198 + "\u202e!", '"' + a198 + "...\" (202 bytes)"},
                    Shown{a198 + "\xc3\xbc!", '"' + a198 + "\xc3\xbc...\" (201 bytes)"},
                    // Bytes that are not UTF-8 are cut anywhere; what is kept is escaped.
                    Shown{a199 + "\x80\x80", '"' + a199 + "\\x80...\" (201 bytes)"},
                    Shown{a198 + "\x1b\x9b!", '"' + a198 + "\\x1b\\x9b...\" (201 bytes)"}));

TEST(SafeText, ScenarioMessagesQuoteFileNamesAndWordsSafely) {
    try {
        parseScenario("car wheels \x1b[2J\n", "evil\x1b]0;x\x07.scenario");
        FAIL() << "a malformed line was accepted";
    } catch (const ScenarioError& e) {
        EXPECT_STREQ(e.what(), "evil\\x1b]0;x\\x07.scenario:1: not a whole number: \"\\x1b[2J\"");
    }
}

struct Completion {
    std::string before;
    std::string partial;
    std::vector<std::string> words;
};

void PrintTo(const Completion& c, std::ostream* os) {
    *os << testing::PrintToString(c.before + "|" + c.partial);
}

class Completes : public testing::TestWithParam<Completion> {};

TEST_P(Completes, TheWordsThatCanComeNext) {
    EXPECT_THAT(completions(GetParam().before, GetParam().partial),
                ElementsAreArray(GetParam().words));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Completes,
    testing::Values(
        Completion{"",
                   "",
                   {"freeplay", "gamestate", "ball", "car", "jump", "tick", "console", "expect",
                    "fault", "plugin", "module", "show", "help", "quit", "exit"}},
        Completion{"", "c", {"car", "console"}}, Completion{"  ", "fr", {"freeplay"}},
        Completion{"ball ", "", {"at", "velocity", "none"}},
        Completion{"car ", "", {"at", "none", "wheels", "ground"}},
        Completion{"car ground ", "", {"yes", "no"}}, Completion{"jump ", "o", {"on", "off"}},
        Completion{"gamestate ", "of", {"off"}}, Completion{"expect ", "", {"log", "no", "ball"}},
        Completion{"expect no ", "", {"log"}}, Completion{"expect ball ", "", {"velocity"}},
        Completion{"fault ",
                   "Get",
                   {"GetCurrentGameState", "GetLocalCar", "GetBall", "GetInput",
                    "GetNumWheelContacts", "GetLocation", "GetVelocity"}},
        Completion{"fault ", "b", {"bool"}}, Completion{"fault  ", "l", {"log"}},
        Completion{"console ", "", {"orbflick"}}, Completion{"plugin ", "", {"unload", "load"}},
        Completion{"module ", "", {"reload"}}, Completion{"help ", "mo", {"module"}},
        // Only the operations `fault` accepts: never a destructor, which it refuses.
        Completion{"fault ",
                   "",
                   {"IsInFreeplay", "GetCurrentGameState", "GetLocalCar", "HookEvent",
                    "registerNotifier", "log", "GetBall", "GetInput", "AnyWheelTouchingGround",
                    "GetNumWheelContacts", "GetLocation", "GetVelocity", "SetVelocity", "bool"}},
        Completion{"fault ", "~", {}}, Completion{"fault ", "~Car", {}},
        Completion{"help ",
                   "",
                   {"freeplay", "gamestate", "ball", "car", "jump", "tick", "console", "expect",
                    "fault", "plugin", "module", "show", "help", "quit", "exit", "push"}},
        // Values and the end of a statement offer nothing.
        Completion{"tick ", "", {}}, Completion{"tick ", "1", {}}, Completion{"ball at ", "", {}},
        Completion{"ball at 1 2 ", "", {}}, Completion{"expect ball velocity 1 ", "", {}},
        Completion{"expect log ", "", {}}, Completion{"fault GetBall ", "", {}},
        // After `help`, the words of the statements that start with what is typed, then the
        // topics; nothing after a statement's last word.
        Completion{"help car ", "", {"at", "none", "wheels", "ground"}},
        Completion{"help expect ", "", {"log", "no", "ball"}},
        Completion{"help expect no ", "", {"log"}}, Completion{"help ", "pu", {"push"}},
        Completion{"help expect log ", "", {}}, Completion{"help car ", "p", {}},
        Completion{"help tick ", "", {}}, Completion{"car wheels ", "", {}},
        Completion{"freeplay on ", "", {}}, Completion{"console orbflick ", "", {}},
        Completion{"bogus ", "", {}}, Completion{"", "x", {}}));

TEST(Help, ListsEveryStatementOrThoseStartingWithTheWord) {
    const std::string all = helpText("");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 24);
    EXPECT_THAT(all, testing::HasSubstr("\n  module reload  "));
    EXPECT_THAT(all, testing::EndsWith("\n  exit                        the same as quit\n"
                                       "the manual: man orbflick-host, or docs/host.md "
                                       "(installed under share/doc/orbflick)\n"));
    // A statement's words, each once: the form they name, and no other.
    EXPECT_EQ(helpText("expect no log"),
              "  expect no log               no console line is waiting to be checked\n");
    EXPECT_EQ(helpText("expect"),
              "  expect log \"TEXT\"           the oldest console line not yet checked is exactly "
              "TEXT\n"
              "  expect no log               no console line is waiting to be checked\n"
              "  expect ball velocity X Y Z  the ball's velocity equals these single-precision "
              "values exactly\n");
    EXPECT_EQ(helpText("pl"),
              "  plugin unload               stops delivering to the plugin, onUnload, drops the "
              "host's share, deleteMe\n"
              "  plugin load                 getPlugin, takes a share, fills the plugin's host "
              "objects, onLoad\n");
    // The values of a form's whole number come from the reader's range and default.
    EXPECT_EQ(helpText("car w"),
              "  car wheels N                N wheels (0 to 4) in contact with something\n");
    EXPECT_EQ(helpText("tick"), "  tick [N]                    delivers N viewport tick events "
                                "(default 1) under the event's name\n");
    EXPECT_EQ(helpText("zz\x1b"), "[host] no statement starts with \"zz\\x1b\"\n");
}

} // namespace
