/*
 * Renders the statement table as help lines, a padded form followed by its plain effect, filtered
 * by a prefix that an empty word always matches.
 */
#include "help.h"

#include "language.h"
#include "safe_text.h"

#include <algorithm>

std::string helpText(std::string_view word) {
    // Measured over every form, not just the matches, so the column stays put.
    std::size_t width = 0;
    for (const language::Form& f : language::forms()) {
        width = std::max(width, language::formText(f).size());
    }
    std::string out;
    for (const language::Form& f : language::forms()) {
        const std::string form = language::formText(f);
        if (form.starts_with(word)) {
            out += "  " + form;
            out.append(width + 2 - form.size(), ' ');
            out += language::plain(f.effect, f) + '\n';
        }
    }
    if (out.empty()) {
        out = "[host] no statement starts with \"" + safeText(word) + "\"\n";
    }
    return out;
}
