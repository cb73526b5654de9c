/*
 * Turns scenario lines into statements and statements back into lines, both driven by the forms of
 * the language table. A line is split into words, matched to a form by its leading words, checked
 * against that form's word count and quoted text, and only then read value by value into a
 * Statement. That order matters, because the reading step indexes the words without checking
 * bounds again. A malformed line leaves as a ScenarioError that begins with its place, so a whole
 * text stops at its first bad line. Nothing is kept between calls.
 */
#include "language/scenario.h"

#include "language/language.h"
#include "language/safe_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace orbflick::host {

namespace {

// The place is joined as it stands, so it must already be printable; parseScenario passes its name
// through safeText for this. Text taken from the line goes through quotedText before it gets here.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw ScenarioError(where + ": " + what);
}

// Splits at blanks; a `#` that starts a word outside the quoted text ends the line.
std::vector<std::string_view> words(std::string_view line, std::string_view& quoted) {
    std::vector<std::string_view> out;
    // With no quote both are npos, and with a single one they are equal; either way nothing is
    // taken as quoted text. Inner quotes belong to the text, since the first and the last `"` of
    // the line bound it.
    const std::size_t open = line.find('"');
    const std::size_t close = open == std::string_view::npos ? open : line.rfind('"');
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '#') {
            break;
        }
        // The opening quote counts only where a word starts. In `a"b c"` the scan has already
        // passed it inside the word `a"b`, so `quoted` stays empty and the line splits at the
        // blank.
        if (i == open && close != open) {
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

// A decimal that from_chars found well formed but out of range, rounded as strtof rounds it:
// 0 or a subnormal when it is too small (some libraries refuse subnormals too), infinity when
// it is too large. It is written again without its point first, as DIGITSeEXPONENT, so that
// the locale's decimal point cannot change what strtof reads.
float outOfRange(std::string_view word) {
    const bool negative = word.front() == '-';
    const std::size_t e = std::min(word.find_first_of("eE"), word.size());
    std::int64_t exponent = 0;
    if (e < word.size()) {
        // from_chars takes no leading `+`, so `1e+50` needs its exponent stripped to `50` first.
        const std::string_view text = withoutPlus(word.substr(e + 1));
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), exponent);
        if (ec == std::errc::result_out_of_range) { // far beyond any float either way
            // from_chars leaves the exponent at 0 when it overflows, so a huge one is put in its
            // place by sign, with ample room below the 64-bit limit for the subtractions that
            // follow.
            exponent = text.front() == '-' ? -1'000'000'000'000 : 1'000'000'000'000;
        }
    }
    std::string digits;
    bool fraction = false;
    // Leading zeros are dropped from the digits, yet each digit after the point still lowers the
    // exponent. `0.00012e-45` becomes digits `12` with exponent -50, and so magnitude -48.
    for (const char c : word.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        fraction = fraction || c == '.';
        if (c != '.' && (c != '0' || !digits.empty())) {
            digits += c;
        }
        exponent -= fraction && c != '.' ? 1 : 0;
    }
    // The value lies between 10^(magnitude - 1) and 10^magnitude.
    const std::int64_t magnitude = exponent + static_cast<std::int64_t>(digits.size());
    float value = 0; // nothing but zeros, or far below the smallest subnormal
    // Finite floats lie well inside these bounds, from about 1.4e-45 to 3.4e38, so strtof decides
    // every case near an edge and the shortcuts only take values that are clearly beyond it.
    if (magnitude > 60) {
        value = std::numeric_limits<float>::infinity();
    } else if (!digits.empty() && magnitude >= -60) {
        value = std::strtof((digits + 'e' + std::to_string(exponent)).c_str(), nullptr);
    }
    return negative ? -value : value;
}

float number(std::string_view word, const std::string& where) {
    const std::string_view text = withoutPlus(word);
    float value = 0;
    // When the value is out of range, from_chars still moves `end` past the whole number but
    // leaves `value` alone. The check on `end` therefore refuses `1e99x` as no number, before any
    // range is considered.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool outside = ec == std::errc::result_out_of_range;
    if ((ec != std::errc{} && !outside) || end != text.data() + text.size()) {
        fail(where, "not a number: " + quotedText(word));
    }
    if (outside) {
        value = outOfRange(text);
    }
    // Too small a number is kept as the zero or subnormal it rounds to; only one that rounds to
    // infinity is refused. A typed `inf` is not out of range for from_chars and passes.
    if (outside && std::isinf(value)) {
        fail(where, "number out of the single-precision range: " + quotedText(word));
    }
    return value;
}

std::int64_t whole(std::string_view word, std::int64_t min, std::int64_t max,
                   const std::string& where) {
    const std::string_view text = withoutPlus(word);
    std::int64_t value = 0;
    // Parsing stops at the first character that is no digit, so `1.5` leaves `end` at the point
    // and is refused rather than cut to 1.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool outside = ec == std::errc::result_out_of_range;
    if ((ec != std::errc{} && !outside) || end != text.data() + text.size()) {
        fail(where, "not a whole number: " + quotedText(word));
    }
    // `outside` is tested by itself because `value` is still 0 after an overflow, which could lie
    // within min and max.
    if (outside || value < min || value > max) {
        fail(where, quotedText(word) + " is out of range " + std::to_string(min) + " to " +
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
    fail(where,
         "expected " + std::string(yes) + " or " + std::string(no) + ", got " + quotedText(word));
}

// Needs three words from `first` on; fits has counted a vector as three before this is called.
Vector vector3(const std::vector<std::string_view>& w, std::size_t first,
               const std::string& where) {
    return Vector{number(w[first], where), number(w[first + 1], where),
                  number(w[first + 2], where)};
}

using language::Argument;
using language::Form;
using language::Slot;

// `a`, `b` or `c`: the forms a line's first word could have started.
std::string alternatives(std::vector<const Form*> same) {
    // Works on its own copy of the list, and the stable partition keeps the table's order within
    // both groups, so only the forms marked namedLast move to the end.
    std::stable_partition(same.begin(), same.end(), [](const Form* f) { return !f->namedLast; });
    std::string text;
    for (std::size_t i = 0; i < same.size(); ++i) {
        text += i == 0 ? "" : i + 1 == same.size() ? " or " : ", ";
        text += '`' + language::formText(*same[i]) + '`';
    }
    return text;
}

// The form the first words name: the first word alone, or with the second where several
// forms share the first.
const Form& formFor(const std::vector<std::string_view>& w, const std::string& where) {
    std::vector<const Form*> same;
    for (const Form& f : language::forms()) {
        if (f.words.front() == w[0]) {
            same.push_back(&f);
        }
    }
    if (same.empty()) {
        fail(where, "unknown statement " + quotedText(w[0]));
    }
    // A form that is alone with its first word is returned without a look at its other words. fits
    // compares those later, and the message then names this one form.
    if (same.size() == 1) {
        return *same.front();
    }
    for (const Form* f : same) {
        // A form of one word cannot be picked here when others share that word; a line that has
        // only the shared word gets the list of alternatives.
        if (w.size() > 1 && f->words.size() > 1 && f->words[1] == w[1]) {
            return *f;
        }
    }
    fail(where, "expected " + alternatives(same));
}

// Its words in place, as many values as it takes, and the quoted text where it has its text.
bool fits(const Form& f, const std::vector<std::string_view>& w, std::string_view quoted) {
    // Bounds on the word count, the form's own words included. `tick [N]` has one word and one
    // optional value, so it takes one to two words; a vector adds three to both bounds.
    std::size_t least = f.words.size();
    std::size_t most = least;
    for (const Argument& a : f.arguments) {
        const std::size_t width = a.slot == Slot::Vector ? 3 : 1;
        if (a.slot == Slot::Text && quoted.empty()) {
            return false;
        }
        if (a.slot == Slot::Word && !quoted.empty()) {
            return false;
        }
        least += a.optional ? 0 : width;
        // A slot that runs to the end of the line adds the line's own length, which lifts the
        // upper bound out of reach.
        most += a.slot == Slot::Words || a.slot == Slot::Word ? w.size() : width;
    }
    if (w.size() < least || w.size() > most) {
        return false;
    }
    // Starts at the second word because formFor has matched the first. The count check above
    // guarantees that w[k] exists.
    for (std::size_t k = 1; k < f.words.size(); ++k) {
        if (w[k] != f.words[k]) {
            return false;
        }
    }
    return true;
}

// Relies on fits having accepted the same form and words. `at` is the next unread word, and each
// case leaves it on the last word it used, for the shared step at the end of the loop.
void readArguments(const Form& f, const std::vector<std::string_view>& w, std::string_view quoted,
                   Statement& s) {
    std::size_t at = f.words.size();
    for (const Argument& a : f.arguments) {
        if (at >= w.size()) { // an optional value left out
            s.count = a.slot == Slot::Whole ? a.fallback : s.count;
            continue;
        }
        switch (a.slot) {
        case Slot::Choice:
            s.flag = choice(w[at], a.name, a.other, s.where);
            break;
        case Slot::Vector:
            s.vector = vector3(w, at, s.where);
            at += 2;
            break;
        case Slot::Whole:
            s.count = whole(w[at], a.min, a.max, s.where);
            break;
        case Slot::Text:
            // Drops the two quotes; fits let the form through only with quoted text, which is at
            // least those two characters long.
            s.text = std::string(quoted.substr(1, quoted.size() - 2));
            break;
        case Slot::Words:
        case Slot::Word:
            // Copies the words, since `w` only points into the caller's line and the statement may
            // outlive it.
            s.words.assign(w.begin() + static_cast<std::ptrdiff_t>(at), w.end());
            at = w.size() - 1;
            break;
        case Slot::Operation: {
            const std::optional<standin::Op> op = language::faultable(w[at]);
            if (!op) {
                fail(s.where, "no host operation that can fail is called " + quotedText(w[at]));
            }
            s.op = *op;
            break;
        }
        }
        ++at;
    }
}

bool takesText(const Form& f) {
    return std::any_of(f.arguments.begin(), f.arguments.end(),
                       [](const Argument& a) { return a.slot == Slot::Text; });
}

// The one form whose quoted text a line may have.
const Form& textForm() {
    for (const Form& f : language::forms()) {
        if (takesText(f)) {
            return f;
        }
    }
    // Speaks of the table and not of the line, so it is a logic_error and not a ScenarioError.
    throw std::logic_error("no statement takes quoted text");
}

} // namespace

std::string_view withoutPlus(std::string_view word) {
    // A lone `+`, `++5` and `+-5` keep their sign, so that from_chars refuses them; stripping
    // `+-5` would let it pass as -5.
    if (word.size() > 1 && word[0] == '+' && word[1] != '-' && word[1] != '+') {
        word.remove_prefix(1);
    }
    return word;
}

std::optional<Statement> parseStatement(std::string_view line, const std::string& where) {
    // Stays empty when the line has no quoted text. `""` is two characters long, so an empty text
    // still counts as given.
    std::string_view quoted;
    const std::vector<std::string_view> w = words(line, quoted);
    if (w.empty()) {
        return std::nullopt;
    }
    const Form& form = formFor(w, where);
    if (!fits(form, w, quoted)) {
        fail(where, "expected `" + language::formText(form) + "`");
    }
    Statement s;
    s.kind = form.kind;
    s.where = where;
    readArguments(form, w, quoted, s);
    // A quoted word can fill an ordinary slot such as Words and pass the count, so it is refused
    // here. Coming after the values are read, this lets a bad value be reported first.
    if (!quoted.empty() && !takesText(form)) {
        fail(where, "quoted text is only for `" + language::formText(textForm()) + "`");
    }
    return s;
}

std::vector<Statement> parseScenario(std::string_view text, const std::string& name) {
    std::vector<Statement> statements;
    const std::string place = safeText(name);
    std::size_t lineNumber = 0;
    // A newline at the very end leaves nothing to read, so it adds no line. Blank and comment
    // lines are still counted, which keeps the reported numbers true to the file.
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        ++lineNumber;
        if (line.find('\0') != std::string_view::npos) {
            fail(place + ":" + std::to_string(lineNumber), "a NUL byte is not text");
        }
        if (std::optional<Statement> s =
                parseStatement(line, place + ":" + std::to_string(lineNumber))) {
            statements.push_back(std::move(*s));
        }
    }
    return statements;
}

std::string formatNumber(float value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("?");
}

std::string toText(const Statement& s) {
    const Form& form = language::formOf(s.kind);
    std::string line;
    for (std::string_view word : form.words) {
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    for (const Argument& a : form.arguments) {
        switch (a.slot) {
        case Slot::Choice:
            line += ' ' + std::string(s.flag ? a.name : a.other);
            break;
        case Slot::Vector:
            line += ' ' + formatNumber(s.vector.x) + ' ' + formatNumber(s.vector.y) + ' ' +
                    formatNumber(s.vector.z);
            break;
        case Slot::Whole:
            // An optional number is written even when it equals the default, so `tick` comes back
            // with its count spelled out and reads as the same statement.
            line += ' ' + std::to_string(s.count);
            break;
        case Slot::Text:
            // Quotes inside the text need no escape, because reading takes everything between the
            // first and the last one.
            line += " \"" + s.text + '"';
            break;
        case Slot::Words:
        case Slot::Word:
            for (const std::string& word : s.words) {
                line += ' ' + word;
            }
            break;
        case Slot::Operation:
            line += ' ' + std::string(standin::opShortName(s.op));
            break;
        }
    }
    return line;
}

} // namespace orbflick::host
