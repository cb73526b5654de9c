#pragma once

// The scenario language, written once. The reader, the printer, `help`, Tab completion and the
// generated parts of the manuals all work from this table, so a statement is added here and
// nowhere else.

#include "language/scenario.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

namespace language {

// What stands in an argument's place, and the field of the statement it fills.
enum class Slot : std::uint8_t {
    Choice,    // one of two words, `on|off` or `yes|no`: flag
    Vector,    // three numbers X Y Z, read as single-precision: vector
    Whole,     // a whole number in a range, with a default when it is optional: count
    Text,      // "TEXT", everything between the first and the last `"` of the line: text
    Words,     // one word or more, to the end of the line: words
    Operation, // a host operation that can fail, by its short name: op
    Word,      // plain words to the end of the line, never quoted text: words
};

struct Argument {
    Slot slot;
    std::string_view name;       // as the form shows it: N, WORD; for a choice the first word
    std::string_view other = {}; // a choice's second word
    bool optional = false;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t fallback = 0; // when an optional whole number is left out
};

struct Form {
    Statement::Kind kind;
    std::vector<std::string_view> words; // typed as they are, the first one names the statement
    std::vector<Argument> arguments;
    // What it does, in one line for `help`. `code` and *value* are marked for the manuals;
    // {range} and {default} stand for those of the form's whole number.
    std::string_view effect;
    // What the manuals say beyond that line, in the same marks; may be empty.
    std::string_view more = {};
    // Named after the other forms of its first word when a line fits none of them.
    bool namedLast = false;
};

// Every statement, in the order `help` lists them.
const std::vector<Form>& forms();
const Form& formOf(Statement::Kind kind);

// The form as written in `help` and in messages: `tick [N]`, `expect log "TEXT"`.
std::string formText(const Form& form);

// The effect or the more of a form with the values filled in and the marks taken out.
std::string plain(std::string_view marked, const Form& form);
// The same with the marks kept, for a manual to render.
std::string filled(std::string_view marked, const Form& form);

// The operation `fault` takes for this name, nullopt when there is none that can fail.
std::optional<standin::Op> faultable(std::string_view name);
// The short names of every operation `faultable` takes, in the order of the operations.
std::vector<std::string_view> faultableNames();

// What `help NAME` tells beside the statements: a topic's name and what it is about.
struct Topic {
    std::string_view name;
    std::string_view about;
};
const std::vector<Topic>& helpTopics();

} // namespace language

} // namespace orbflick::host
