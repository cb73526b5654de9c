/*
 * Builds the text that answers `help` from the language's tables, so the listing follows the
 * statements those tables hold. helpText gathers the forms that match, lays them out through
 * columns, and then adds the text of a topic whose name is exactly the words given. The topic
 * texts are put together on each call from the fault names, the push conditions and the rules'
 * constants, and use the same column layout.
 */
#include "console/help.h"

#include "language/language.h"
#include "language/safe_text.h"
#include "rules/rules.h"
#include "rules/shot.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orbflick::host {

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Two columns as the statements' lines have them: indented, the left one padded to width at
// least.
std::string columns(const Rows& rows, std::size_t width = 0) {
    // Afterwards width is no less than any left cell, so the unsigned subtraction below cannot
    // wrap: with width 10, a left cell of 4 gets 8 blanks.
    for (const auto& row : rows) {
        width = std::max(width, row.first.size());
    }
    std::string out;
    for (const auto& [left, right] : rows) {
        out += "  " + left;
        out += right.empty() ? "" : std::string(width + 2 - left.size(), ' ') + right;
        out += '\n';
    }
    return out;
}

std::string faultTopic() {
    Rows rows;
    for (std::string_view name : language::faultableNames()) {
        // The dereference relies on faultable() knowing every name that faultableNames() lists.
        rows.emplace_back(name, standin::opName(*language::faultable(name)));
    }
    return "the operations fault OPERATION [N] takes, and the members they name:\n" + columns(rows);
}

std::string pushTopic() {
    Rows rows;
    for (const PushConditionText& c : pushConditions()) {
        // The size is read before the row is added, so numbering starts at 1.
        rows.emplace_back(std::to_string(rows.size() + 1) + ". " + c.text, c.statement);
    }
    return "a shot (a tick with jump on, or console " + std::string(rules::command) +
           ") pushes when, tested in this order:\n" + columns(rows) +
           "the counted ticks start at 0 when the module is loaded and after each push; a push "
           "adds " +
           formatNumber(rules::push) + " to the ball's velocity, from the car towards the ball\n";
}

std::string topicText(std::string_view name) {
    if (name == "fault") {
        return faultTopic();
    }
    if (name == "push") {
        return pushTopic();
    }
    // Reached when helpTopics() lists a name that has no branch above; a new topic needs one here.
    throw std::logic_error("a help topic without a text");
}

} // namespace

std::string helpText(std::string_view words) {
    Rows rows;
    for (const language::Form& f : language::forms()) {
        const std::string form = language::formText(f);
        // A prefix by characters, not whole words; empty words match every form.
        if (form.starts_with(words)) {
            rows.emplace_back(form, language::plain(f.effect, f));
        }
    }
    std::size_t width = 0;
    for (const language::Form& f : language::forms()) {
        width = std::max(width, language::formText(f).size());
    }
    // Padded to the widest form of all, so every listing lines up alike.
    std::string out = columns(rows, width);
    for (const language::Topic& topic : language::helpTopics()) {
        if (topic.name == words) {
            out += topicText(topic.name);
        }
    }
    // No rows give an empty string whatever the width, so this means neither a form nor a topic
    // matched.
    if (out.empty()) {
        return "[host] no statement starts with " + quotedText(words) + "\n";
    }
    if (words.empty()) {
        out +=
            "the manual: man orbflick-host, or docs/host.md (installed under share/doc/orbflick)\n";
    }
    return out;
}

} // namespace orbflick::host
