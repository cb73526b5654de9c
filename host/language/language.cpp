/*
 * Holds the table of the host's statements and the functions that put it into words. Each row ties
 * a statement kind to its leading words, its argument slots and a description with markers; forms
 * joins the three groups of rows once and hands out the same table from then on. formText writes a
 * row's syntax, while filled replaces the placeholders in a description with the row's limits, the
 * operations that can fail and the help topics, and plain also strips the markup. Because those
 * values are looked up when the text is made, descriptions follow the table by themselves.
 */
#include "language/language.h"

#include <stdexcept>

namespace orbflick::host {

namespace language {

namespace {

using K = Statement::Kind;

// The first word goes into the argument's name and the second into its other field, which
// argumentText joins as on|off.
Argument choice(std::string_view yes, std::string_view no) {
    return {Slot::Choice, yes, no};
}

Argument vector() {
    return {Slot::Vector, "X Y Z"};
}

// A required number: both limits are part of the range, and the empty braces fill the second word
// that only a choice uses.
Argument whole(std::int64_t min, std::int64_t max) {
    return {Slot::Whole, "N", {}, false, min, max};
}

// A number that may be left out. The fallback comes first here but last in Argument: wholeOr(1, 0,
// 1'000'000'000) means 1 by default, from 0 to a billion.
Argument wholeOr(std::int64_t fallback, std::int64_t min, std::int64_t max) {
    return {Slot::Whole, "N", {}, true, min, max, fallback};
}

Argument of(Slot slot, std::string_view name, bool optional = false) {
    return {slot, name, {}, optional};
}

// How the world is set.
std::vector<Form> worldForms() {
    // Text between asterisks or backquotes is markup that plain removes, and {range} is filled
    // from the row's whole-number argument, so the limits are stated only once, in whole(0, 4).
    return {
        {K::Freeplay, {"freeplay"}, {choice("on", "off")}, "in free play or not"},
        {K::GameState, {"gamestate"}, {choice("on", "off")}, "a running game state or none"},
        {K::BallAt,
         {"ball", "at"},
         {vector()},
         "puts the ball there (it appears if there was none)"},
        {K::BallVelocity, {"ball", "velocity"}, {vector()}, "sets the ball's velocity"},
        {K::BallNone,
         {"ball", "none"},
         {},
         "takes the ball away; it keeps its velocity for when it comes back"},
        {K::CarAt,
         {"car", "at"},
         {vector()},
         "puts the local car there (it appears if there was none)"},
        {K::CarNone,
         {"car", "none"},
         {},
         "takes the car away; it keeps its other properties for when it comes back"},
        {K::CarWheels,
         {"car", "wheels"},
         {whole(0, 4)},
         "*N* wheels ({range}) in contact with something"},
        {K::CarGround,
         {"car", "ground"},
         {choice("yes", "no")},
         "whether any wheel is on the ground"},
        {K::Jump, {"jump"}, {choice("on", "off")}, "the car's jump input"},
    };
}

// What happens in the session, and what is checked.
std::vector<Form> sessionForms() {
    // In these rows {default} comes from wholeOr's fallback and {operations} from faultableNames.
    // A placeholder must be spelled just as filled looks for it, or it stays in the text as it is.
    return {
        {K::Tick,
         {"tick"},
         {wholeOr(1, 0, 1'000'000'000)},
         "delivers *N* viewport tick events (default {default}) under the event's name"},
        {K::Console,
         {"console"},
         {of(Slot::Words, "WORDS")},
         "enters a console line: the first word names the command, the rest are its arguments"},
        {K::ExpectLog,
         {"expect", "log"},
         {of(Slot::Text, "TEXT")},
         "the oldest console line not yet checked is exactly *TEXT*",
         "*TEXT* is everything between the first and the last `\"` of the line."},
        {K::ExpectNoLog, {"expect", "no", "log"}, {}, "no console line is waiting to be checked"},
        {K::ExpectBallVelocity,
         {"expect", "ball", "velocity"},
         {vector()},
         "the ball's velocity equals these single-precision values exactly",
         "Each is judged to the bit: `-0` differs from `0`, and any NaN matches any NaN."},
        {K::Fault,
         {"fault"},
         {of(Slot::Operation, "OPERATION"), wholeOr(1, 1, 1'000'000'000)},
         "the *N*-th next call (default {default}) of a host operation throws",
         "For example `fault log` or `fault GetLocalCar 2`. *OPERATION* is the member's name "
         "alone, one of {operations}; `bool` names `ActorWrapper::operator bool`."},
        {K::PluginUnload,
         {"plugin", "unload"},
         {},
         "stops delivering to the plugin, `onUnload`, drops the host's share, `deleteMe`",
         "Afterwards ticks reach nothing and `console orbflick` prints "
         "`[host] unknown command: orbflick`.",
         true},
        {K::PluginLoad,
         {"plugin", "load"},
         {},
         "`getPlugin`, takes a share, fills the plugin's host objects, `onLoad`",
         "The greeting comes again. The cooldown counter lives with the module: it goes on "
         "across `plugin unload` and `plugin load`."},
        {K::ModuleReload,
         {"module", "reload"},
         {},
         "unloads the plugin and the module, loads the file again and the plugin",
         "That is `plugin unload` if a plugin is loaded; the module is unloaded (its static "
         "teardown runs), the same file is loaded again, its record checked and printed, and "
         "`plugin load`. The world keeps its state; the cooldown counter starts again at 0."},
    };
}

// What a person asks of the session: to see the world, help, to leave.
std::vector<Form> askingForms() {
    // {topics} and {about} are both built from helpTopics, so a topic added there shows up in
    // these texts without a change here.
    return {
        {K::Show,
         {"show"},
         {},
         "prints the world as the statements that build it again, then `#` lines for what "
         "no statement sets",
         "Those are the ticks delivered, the counted ticks of the cooldown, the pushes, "
         "whether the module and the plugin are loaded, the faults armed and the console "
         "lines not yet checked."},
        {K::Help,
         {"help"},
         {of(Slot::Word, "WORDS", true)},
         "lists every statement, or those that start with *WORDS*; also {topics}",
         "*WORDS* are a statement's first words, or the start of them. The topics: {about}."},
        {K::Quit,
         {"quit"},
         {},
         "ends the session with the exit status so far; later files are not played",
         "The plugin is unloaded and the module closed as at the end of the input."},
        {K::Exit, {"exit"}, {}, "the same as `quit`"},
    };
}

// Writes one argument as the syntax shows it: on|off for a choice, "TEXT" in quotes, WORDS... for
// words, the bare name otherwise. An optional one gets brackets, as in [N] or [WORDS...], but a
// choice or a quoted text returns early and never does.
std::string argumentText(const Argument& a) {
    std::string text;
    switch (a.slot) {
    case Slot::Choice:
        return std::string(a.name) + '|' + std::string(a.other);
    case Slot::Text:
        return '"' + std::string(a.name) + '"';
    case Slot::Words:
    case Slot::Word:
        text = std::string(a.name) + "...";
        break;
    default:
        text = a.name;
    }
    return a.optional ? '[' + text + ']' : text;
}

// Returns the first whole number of the form, or null. For fault it passes over OPERATION and
// finds N. A second number in a form would not be reflected in {range} or {default}.
const Argument* wholeArgument(const Form& form) {
    for (const Argument& a : form.arguments) {
        if (a.slot == Slot::Whole) {
            return &a;
        }
    }
    return nullptr;
}

// 1000000000 as 1,000,000,000.
std::string grouped(std::int64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right, so an inserted comma never shifts the places still to come. For
    // 1000000000 the commas go in at 7, 4 and 1, and the next place, -2, ends the loop. The
    // position is signed because numbers under three digits start below 0, and the test for a
    // minus keeps -100 from becoming -,100.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0 && digits[at - 1] != '-';
         at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

// The search goes on behind the inserted value, so a value that contains the placeholder itself is
// not expanded again and the loop comes to an end.
void replace(std::string& text, std::string_view name, const std::string& value) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
}

} // namespace

const std::vector<Form>& forms() {
    // Built on the first call and kept for the rest of the program, so references to its rows stay
    // valid. The order of the groups is the order in which help lists the statements.
    static const std::vector<Form> all = [] {
        std::vector<Form> out = worldForms();
        for (const std::vector<Form>& more : {sessionForms(), askingForms()}) {
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }();
    return all;
}

// A linear search that returns a reference into the static table. A new statement kind needs a row
// there, or asking for its form throws.
const Form& formOf(Statement::Kind kind) {
    for (const Form& f : forms()) {
        if (f.kind == kind) {
            return f;
        }
    }
    throw std::logic_error("a statement kind without a form");
}

// Joins the words and the arguments with single spaces: the row for fault gives "fault OPERATION
// [N]", and a row without arguments gives just its words.
std::string formText(const Form& form) {
    std::string text;
    for (std::string_view word : form.words) {
        text += (text.empty() ? "" : " ") + std::string(word);
    }
    for (const Argument& a : form.arguments) {
        text += ' ' + argumentText(a);
    }
    return text;
}

// Takes any marked text belonging to the form. Without a whole-number argument {range} and
// {default} are left standing, so only rows that have one may use them.
std::string filled(std::string_view marked, const Form& form) {
    std::string text(marked);
    if (const Argument* n = wholeArgument(form)) {
        // For car wheels this gives "0 to 4"; larger limits get their commas from grouped.
        replace(text, "{range}", grouped(n->min) + " to " + grouped(n->max));
        replace(text, "{default}", grouped(n->fallback));
    }
    std::string names;
    for (std::string_view name : faultableNames()) {
        names += (names.empty() ? "`" : ", `") + std::string(name) + '`';
    }
    replace(text, "{operations}", names);
    std::string topics;
    std::string about;
    for (const Topic& topic : helpTopics()) {
        const std::string name = "`help " + std::string(topic.name) + '`';
        topics += (topics.empty() ? "" : ", ") + name;
        about += (about.empty() ? "" : "; ") + name + ", " + std::string(topic.about);
    }
    replace(text, "{topics}", topics);
    replace(text, "{about}", about);
    return text;
}

// The markup is stripped after filling because the filled values bring backquotes of their own.
// "*N* wheels ({range})" ends as "N wheels (0 to 4)". Every asterisk and backquote goes, so a
// description cannot show one literally.
std::string plain(std::string_view marked, const Form& form) {
    std::string text;
    for (const char c : filled(marked, form)) {
        if (c != '`' && c != '*') {
            text += c;
        }
    }
    return text;
}

// Gives nothing both for an unknown name and for an operation that exists but is not fallible, so
// a caller cannot tell the two apart.
std::optional<standin::Op> faultable(std::string_view name) {
    const std::optional<standin::Op> op = standin::opFromName(name);
    if (op && standin::isFallible(*op)) {
        return op;
    }
    return std::nullopt;
}

// Runs each operation's short name back through faultable, so the list holds just the names that
// faultable accepts. The cast relies on the operations being numbered from 0 without gaps up to
// opCount.
std::vector<std::string_view> faultableNames() {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < standin::opCount; ++i) {
        const std::string_view name = standin::opShortName(static_cast<standin::Op>(i));
        if (faultable(name)) {
            names.push_back(name);
        }
    }
    return names;
}

// The name is what follows help on the line, and the description is put after it in the {about}
// text.
const std::vector<Topic>& helpTopics() {
    static const std::vector<Topic> all = {
        {"fault", "the operations `fault` takes"},
        {"push", "what makes a shot push, in the order the plugin tests it"},
    };
    return all;
}

} // namespace language

} // namespace orbflick::host
