/*
 * Turns scenario text into Statements and Statements back into text. parseScenario cuts the text
 * into lines and hands each to parseStatement, which splits it with words, picks a branch by the
 * first one or two words and converts the operands through number, whole, choice and vector3.
 * Whatever does not fit goes to fail, which throws with the place in front, so a caller gets the
 * complete list or none. toText writes the forms that parseStatement reads, so a change to a
 * statement's form has to be made in both.
 */
#include "scenario.h"

#include "safe_text.h"

#include <charconv>
#include <cmath>

namespace {

// Being noreturn, it lets choice end without a return value and lets callers use their operands
// right after a check.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw ScenarioError(where + ": " + what);
}

// Splits at blanks; a `#` that starts a word outside the quoted text ends the line.
std::vector<std::string_view> words(std::string_view line, std::string_view& quoted) {
    std::vector<std::string_view> out;
    const std::size_t open = line.find('"');
    // The quoted text runs from the first quote to the last one on the line, so it may hold quotes
    // itself. With a single quote on the line close equals open, and with none both are npos;
    // neither counts as quoted text.
    const std::size_t close = open == std::string_view::npos ? open : line.rfind('"');
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // Only reached at the start of a word: `a#b` stays one word, while `a #b` ends after `a`.
        if (line[i] == '#') {
            break;
        }
        // A quote in the middle of a word never matches here, since i has moved past it, and
        // quoted then stays empty.
        if (i == open && close != open) {
            // Both quote marks are kept in the view, so even `""` is not empty and can be told
            // from a line without quoted text.
            quoted = line.substr(open, close - open + 1);
            out.push_back(quoted);
            i = close + 1;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') {
            ++end;
        }
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string shown(std::string_view word) {
    return '"' + safeText(word) + '"';
}

float number(std::string_view word, const std::string& where) {
    float value = 0;
    // from_chars ignores the locale and takes no leading plus sign, but does accept `inf` and
    // `nan`.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec == std::errc::result_out_of_range) {
        fail(where, "number out of the single-precision range: " + shown(word));
    }
    // The end is compared as well because from_chars stops quietly at the first character it
    // cannot use: `1.5x` would otherwise pass as 1.5.
    if (ec != std::errc{} || end != word.data() + word.size()) {
        fail(where, "not a number: " + shown(word));
    }
    return value;
}

std::int64_t whole(std::string_view word, std::int64_t min, std::int64_t max,
                   const std::string& where) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // `1.0` is refused here, as parsing stops at the point and leaves two characters over.
    if (ec != std::errc{} || end != word.data() + word.size()) {
        fail(where, "not a whole number: " + shown(word));
    }
    // Both bounds are inclusive.
    if (value < min || value > max) {
        fail(where, shown(word) + " is out of range " + std::to_string(min) + " to " +
                        std::to_string(max));
    }
    return value;
}

bool choice(std::string_view word, std::string_view yes, std::string_view no,
            const std::string& where) {
    if (word == yes) {
        return true;
    }
    if (word == no) {
        return false;
    }
    fail(where, "expected " + std::string(yes) + " or " + std::string(no) + ", got " + shown(word));
}

// The count n includes the words of the statement's name: `car at X Y Z` is 5.
void arity(const std::vector<std::string_view>& w, std::size_t n, const std::string& form,
           const std::string& where) {
    if (w.size() != n) {
        fail(where, "expected `" + form + "`");
    }
}

// Reads w[first] to w[first + 2] unchecked, so the caller must have settled the number of words
// before.
Vector vector3(const std::vector<std::string_view>& w, std::size_t first,
               const std::string& where) {
    return Vector{number(w[first], where), number(w[first + 1], where),
                  number(w[first + 2], where)};
}

} // namespace

std::optional<Statement> parseStatement(std::string_view line, const std::string& where) {
    std::string_view quoted;
    // The words and quoted are views into line; what the statement keeps of them is copied into
    // its own strings, so it may outlive the line.
    const std::vector<std::string_view> w = words(line, quoted);
    if (w.empty()) {
        return std::nullopt;
    }
    Statement s;
    // A placeholder, since kind has no default: each branch below sets it or fails.
    s.kind = Statement::Kind::Tick;
    s.where = where;
    const std::string_view head = w[0];
    // Empty for a one-word line, so a bare `ball` matches none of the longer forms and falls to
    // the branch that lists them.
    const std::string_view sub = w.size() > 1 ? w[1] : std::string_view();
    using K = Statement::Kind;

    if (head == "freeplay" || head == "gamestate" || head == "jump") {
        arity(w, 2, std::string(head) + " on|off", where);
        s.kind = head == "freeplay" ? K::Freeplay : head == "gamestate" ? K::GameState : K::Jump;
        s.flag = choice(sub, "on", "off", where);
    } else if (head == "ball" && sub == "at") {
        arity(w, 5, "ball at X Y Z", where);
        s.kind = K::BallAt;
        s.vector = vector3(w, 2, where);
    } else if (head == "ball" && sub == "velocity") {
        arity(w, 5, "ball velocity X Y Z", where);
        s.kind = K::BallVelocity;
        s.vector = vector3(w, 2, where);
    } else if (head == "ball" && sub == "none") {
        arity(w, 2, "ball none", where);
        s.kind = K::BallNone;
    } else if (head == "ball") {
        fail(where, "expected `ball at X Y Z`, `ball velocity X Y Z` or `ball none`");
    } else if (head == "car" && sub == "at") {
        arity(w, 5, "car at X Y Z", where);
        s.kind = K::CarAt;
        s.vector = vector3(w, 2, where);
    } else if (head == "car" && sub == "none") {
        arity(w, 2, "car none", where);
        s.kind = K::CarNone;
    } else if (head == "car" && sub == "wheels") {
        arity(w, 3, "car wheels N", where);
        s.kind = K::CarWheels;
        s.count = whole(w[2], 0, 4, where);
    } else if (head == "car" && sub == "ground") {
        arity(w, 3, "car ground yes|no", where);
        s.kind = K::CarGround;
        s.flag = choice(w[2], "yes", "no", where);
    } else if (head == "car") {
        fail(where, "expected `car at X Y Z`, `car none`, `car wheels N` or `car ground yes|no`");
    } else if (head == "tick") {
        if (w.size() > 2) {
            fail(where, "expected `tick [N]`");
        }
        s.kind = K::Tick;
        // A bare `tick` is one tick, and `tick 0` is allowed and plays none.
        s.count = w.size() == 2 ? whole(w[1], 0, maxTicksPerStatement, where) : 1;
    } else if (head == "console") {
        // At least one word must follow, because the model looks at words.front() without a check.
        if (w.size() < 2) {
            fail(where, "expected `console WORDS...`");
        }
        s.kind = K::Console;
        for (std::size_t i = 1; i < w.size(); ++i) {
            s.words.emplace_back(w[i]);
        }
    } else if (head == "expect" && sub == "log") {
        // Comparing the data pointers makes sure that the third word is the quoted text itself,
        // not a bare word.
        if (w.size() != 3 || quoted.empty() || w[2].data() != quoted.data()) {
            fail(where, "expected `expect log \"TEXT\"`");
        }
        s.kind = K::ExpectLog;
        // Drops the two quote marks; `""` has size 2 and leaves an empty text.
        s.text = std::string(quoted.substr(1, quoted.size() - 2));
    } else if (head == "expect" && sub == "no") {
        if (w.size() != 3 || w[2] != "log") {
            fail(where, "expected `expect no log`");
        }
        s.kind = K::ExpectNoLog;
    } else if (head == "expect" && sub == "ball") {
        if (w.size() != 6 || w[2] != "velocity") {
            fail(where, "expected `expect ball velocity X Y Z`");
        }
        s.kind = K::ExpectBallVelocity;
        s.vector = vector3(w, 3, where);
    } else if (head == "expect") {
        fail(where,
             "expected `expect log \"TEXT\"`, `expect no log` or `expect ball velocity X Y Z`");
    } else if (head == "fault") {
        if (w.size() < 2 || w.size() > 3) {
            fail(where, "expected `fault OPERATION [N]`");
        }
        const std::optional<standin::Op> op = standin::opFromName(w[1]);
        if (!op || !standin::isFallible(*op)) {
            fail(where, "no host operation that can fail is called " + shown(w[1]));
        }
        s.kind = K::Fault;
        s.op = *op;
        // Without N the count is 1, and unlike for `tick` a count of 0 is refused.
        s.count = w.size() == 3 ? whole(w[2], 1, 1'000'000'000, where) : 1;
    } else if (head == "plugin" && (sub == "load" || sub == "unload")) {
        arity(w, 2, "plugin " + std::string(sub), where);
        s.kind = sub == "load" ? K::PluginLoad : K::PluginUnload;
    } else if (head == "plugin") {
        fail(where, "expected `plugin load` or `plugin unload`");
    } else if (head == "module") {
        if (w.size() != 2 || sub != "reload") {
            fail(where, "expected `module reload`");
        }
        s.kind = K::ModuleReload;
    } else if (head == "help") {
        // Quoted text is refused here as well, so that the message shows the form of `help`.
        if (w.size() > 2 || !quoted.empty()) {
            fail(where, "expected `help [WORD]`");
        }
        s.kind = K::Help;
        s.text = std::string(sub);
    } else {
        fail(where, "unknown statement " + shown(head));
    }
    // words yields quoted text as one word wherever it stands, so `console "a b"` gets this far.
    // Refusing it keeps blanks out of console words, which toText joins with blanks.
    if (!quoted.empty() && s.kind != K::ExpectLog) {
        fail(where, "quoted text is only for `expect log \"TEXT\"`");
    }
    return s;
}

std::vector<Statement> parseScenario(std::string_view text, const std::string& name) {
    std::vector<Statement> statements;
    // The name is escaped once here, since it goes into the place of every statement and error
    // message.
    const std::string place = safeText(name);
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // Without a final newline the rest of the text is the last line; with one, the text is
        // empty after it and no extra blank line is counted.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        ++lineNumber;
        if (line.find('\0') != std::string_view::npos) {
            fail(place + ":" + std::to_string(lineNumber), "a NUL byte is not text");
        }
        // Blank and comment lines yield no statement but have been counted, so places match the
        // lines of the file. The carriage return of a CRLF ending counts as a blank in words.
        if (std::optional<Statement> s =
                parseStatement(line, place + ":" + std::to_string(lineNumber))) {
            statements.push_back(std::move(*s));
        }
    }
    return statements;
}

std::string formatNumber(float value) {
    return standin::formatFloat(value);
}

std::string toText(const Statement& s) {
    using K = Statement::Kind;
    const auto onOff = [&](const char* head) {
        return std::string(head) + (s.flag ? " on" : " off");
    };
    const auto vector = [&](const char* head) {
        return std::string(head) + ' ' + formatNumber(s.vector.x) + ' ' + formatNumber(s.vector.y) +
               ' ' + formatNumber(s.vector.z);
    };
    switch (s.kind) {
    case K::Freeplay:
        return onOff("freeplay");
    case K::GameState:
        return onOff("gamestate");
    case K::Jump:
        return onOff("jump");
    case K::BallAt:
        return vector("ball at");
    case K::BallVelocity:
        return vector("ball velocity");
    case K::BallNone:
        return "ball none";
    case K::CarAt:
        return vector("car at");
    case K::CarNone:
        return "car none";
    case K::CarWheels:
        return "car wheels " + std::to_string(s.count);
    case K::CarGround:
        return std::string("car ground ") + (s.flag ? "yes" : "no");
    case K::Tick:
        // The count is written out even when the line left it off: `tick` comes back as `tick 1`.
        return "tick " + std::to_string(s.count);
    case K::Console: {
        std::string line = "console";
        for (const std::string& word : s.words) {
            // Words are joined by single blanks, so wider spacing in the source line is not kept.
            line += ' ' + word;
        }
        return line;
    }
    case K::ExpectLog:
        // Inner quotes need no escape, since reading goes from the first quote to the last: the
        // text say "hi" is written as "say "hi"" and comes back whole.
        return "expect log \"" + s.text + "\"";
    case K::ExpectNoLog:
        return "expect no log";
    case K::ExpectBallVelocity:
        return vector("expect ball velocity");
    case K::Fault: {
        std::string_view name = standin::opName(s.op);
        // Cuts the name after its first `::`. It relies on every operation name having one: with
        // npos the sum would wrap to 1 and take off a letter.
        name.remove_prefix(name.find("::") + 2);
        if (name.starts_with("operator ")) {
            name.remove_prefix(9); // one word: "bool"
        }
        return "fault " + std::string(name) + ' ' + std::to_string(s.count);
    }
    case K::PluginUnload:
        return "plugin unload";
    case K::PluginLoad:
        return "plugin load";
    case K::ModuleReload:
        return "module reload";
    case K::Help:
        return s.text.empty() ? "help" : "help " + s.text;
    }
    // Each kind returns from its own case, and the switch has no default, so a compiler that warns
    // about unhandled enumerators can point out a new kind.
    return {};
}
