/*
 * Completes a line by matching it against the statement forms. Each form is split at spaces into
 * slots; the words typed so far must fit its first slots, and the next slot then gives the
 * candidates, filtered by the partial word. The words come from the forms and the operation table,
 * so a new statement is completed without a change here.
 */
#include "completion.h"

#include "help.h"
#include "standin/world.h"

#include <algorithm>
#include <cctype>

namespace {

// Runs of separators count as one and no piece is empty, which is what lets isValue call front()
// on a slot.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = text.find_first_not_of(separators, i);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        out.push_back(text.substr(start, end - start));
        i = end;
    }
    return out;
}

// A slot of a form that stands for a value rather than a word to type as it is.
bool isValue(std::string_view slot) {
    return slot.front() == '[' || slot.front() == '"' ||
           std::isupper(static_cast<unsigned char>(slot.front())) != 0;
}

std::vector<std::string> faultableOperations() {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < standin::fallibleOpCount; ++i) {
        std::string_view name = standin::opName(static_cast<standin::Op>(i));
        // Drops the qualifier, then the 9 characters of "operator " where they follow, leaving a
        // bare word to type.
        name.remove_prefix(name.find("::") + 2);
        if (name.starts_with("operator ")) {
            name.remove_prefix(9);
        }
        names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> firstWords() {
    std::vector<std::string> words;
    for (const StatementForm& f : statementForms()) {
        words.emplace_back(split(f.form, " ").front());
    }
    return words;
}

// What may stand in `slot`, the next one to type.
std::vector<std::string> candidates(std::string_view slot, std::string_view head) {
    // The named slots and help come before isValue: OPERATION and WORDS... begin with a capital
    // and would otherwise offer nothing.
    if (slot == "OPERATION") {
        return faultableOperations();
    }
    if (slot == "WORDS...") {
        return {"orbflick"}; // the one command a plugin here registers
    }
    if (head == "help") {
        return firstWords();
    }
    if (isValue(slot)) {
        return {};
    }
    std::vector<std::string> out;
    for (std::string_view choice : split(slot, "|")) {
        out.emplace_back(choice);
    }
    return out;
}

} // namespace

std::vector<std::string> completions(std::string_view before, std::string_view partial) {
    const std::vector<std::string_view> typed = split(before, " \t");
    std::vector<std::string> out;
    for (const StatementForm& f : statementForms()) {
        const std::vector<std::string_view> slots = split(f.form, " ");
        // Every slot is filled already, so slots[typed.size()] below would be out of range.
        if (typed.size() >= slots.size()) {
            continue;
        }
        bool fits = true;
        for (std::size_t k = 0; k < typed.size() && fits; ++k) {
            const std::vector<std::string_view> choices = split(slots[k], "|");
            // A value slot takes any word; another needs one of its choices exactly, so for on|off
            // the word "of" does not fit.
            fits = isValue(slots[k]) ||
                   std::find(choices.begin(), choices.end(), typed[k]) != choices.end();
        }
        if (!fits) {
            continue;
        }
        const std::string_view head = typed.empty() ? std::string_view() : typed.front();
        for (std::string& word : candidates(slots[typed.size()], head)) {
            // An empty partial lets every candidate through; forms that share a first word would
            // otherwise repeat it.
            if (word.starts_with(partial) && std::find(out.begin(), out.end(), word) == out.end()) {
                out.push_back(std::move(word));
            }
        }
    }
    return out;
}
