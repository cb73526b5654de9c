#include "console/completion.h"

#include "language/language.h"

#include <algorithm>
#include <optional>

namespace orbflick::host {

namespace {

using language::Argument;
using language::Form;
using language::Slot;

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

// One place of a form to type a word in: a word of its own (the argument is null), or one of
// an argument's words.
struct Place {
    std::string_view word;
    const Argument* argument = nullptr;
};

std::vector<Place> places(const Form& f) {
    std::vector<Place> out;
    for (std::string_view word : f.words) {
        out.push_back({word});
    }
    for (const Argument& a : f.arguments) {
        out.insert(out.end(), a.slot == Slot::Vector ? 3 : 1, Place{{}, &a});
    }
    return out;
}

// Whether a word already typed fits the place: its own word, a choice's, or any value.
bool fits(const Place& p, std::string_view typed) {
    if (p.argument == nullptr) {
        return p.word == typed;
    }
    return p.argument->slot != Slot::Choice || typed == p.argument->name ||
           typed == p.argument->other;
}

// After `help`: the word of a statement that follows the words typed, and before any the
// topics too.
std::vector<std::string_view> helpWords(const std::vector<std::string_view>& after) {
    std::vector<std::string_view> words;
    for (const Form& f : language::forms()) {
        if (f.words.size() > after.size() &&
            std::equal(after.begin(), after.end(), f.words.begin())) {
            words.push_back(f.words[after.size()]);
        }
    }
    for (const language::Topic& topic :
         after.empty() ? language::helpTopics() : std::vector<language::Topic>()) {
        words.push_back(topic.name);
    }
    return words;
}

// The index of the form's place of statement words (`help WORDS`), or none.
std::optional<std::size_t> wordsPlace(const Form& f) {
    for (std::size_t k = 0; k < f.arguments.size(); ++k) {
        if (f.arguments[k].slot == Slot::Word) {
            return f.words.size() + k;
        }
    }
    return std::nullopt;
}

// What may be typed in the place; nothing where a number or a text is to be written.
std::vector<std::string_view> candidates(const Place& p) {
    if (p.argument == nullptr) {
        return {p.word};
    }
    switch (p.argument->slot) {
    case Slot::Choice:
        return {p.argument->name, p.argument->other};
    case Slot::Operation:
        return language::faultableNames();
    case Slot::Words:
        return {"orbflick"}; // the one command a plugin here registers
    default:
        return {};
    }
}

} // namespace

std::vector<std::string> completions(std::string_view before, std::string_view partial) {
    const std::vector<std::string_view> typed = split(before, " \t");
    std::vector<std::string> out;
    for (const Form& f : language::forms()) {
        const std::vector<Place> slots = places(f);
        const std::optional<std::size_t> words = wordsPlace(f);
        const std::size_t fixed = words ? *words : slots.size();
        if (typed.size() >= fixed && !words) {
            continue;
        }
        bool fitting = true;
        for (std::size_t k = 0; k < std::min(typed.size(), fixed) && fitting; ++k) {
            fitting = fits(slots[k], typed[k]);
        }
        std::vector<std::string_view> offered;
        if (fitting) {
            offered =
                typed.size() < fixed
                    ? candidates(slots[typed.size()])
                    : helpWords({typed.begin() + static_cast<std::ptrdiff_t>(fixed), typed.end()});
        }
        for (std::string_view word : offered) {
            if (word.starts_with(partial) && std::find(out.begin(), out.end(), word) == out.end()) {
                out.emplace_back(word);
            }
        }
    }
    return out;
}

} // namespace orbflick::host
