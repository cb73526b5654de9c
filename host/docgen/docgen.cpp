// orbflick-docgen: writes the parts of the host's manuals that come from its tables, the
// synopsis, the statements, the options, the exit statuses and the steps a crash report names,
// between their marker lines; or checks that they read so.
#include "language/language.h"
#include "language/safe_text.h"
#include "options/options.h"
#include "supervise/crash_steps.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

namespace {

const char* const usage = "usage: orbflick-docgen --check ROOT | --write ROOT\n";

// ---- the marks of the tables' texts, `code` and *value*, as each manual writes them ----------

std::string markdown(std::string_view marked, bool inTable) {
    // The marks are already Markdown's own, so backticks pass through and only the asterisks of a
    // value are dropped. An asterisk between backticks is part of the code and stays.
    std::string out;
    bool code = false;
    for (const char c : marked) {
        code = c == '`' ? !code : code;
        if (c == '*' && !code) {
            continue; // a value reads as the word it is
        }
        // A bare bar would end the table cell, even between backticks, so in a table it is written
        // as \| instead.
        out += c == '|' && inTable ? "\\|" : std::string(1, c);
    }
    return out;
}

std::string man(std::string_view marked) {
    // Turns each mark into a roff font switch: a backtick opens bold, an asterisk outside code
    // opens italics, and the closing mark returns to roman. The text `--check` *N* becomes
    // \fB\%\-\-check\fR \fI\%N\fR.
    std::string out;
    bool code = false;
    bool value = false;
    for (const char c : marked) {
        if (c == '`' || (c == '*' && !code)) {
            bool& on = c == '`' ? code : value;
            on = !on;
            // Never hyphenated: a name reads as it is typed.
            out += on ? (c == '`' ? "\\fB\\%" : "\\fI\\%") : "\\fR";
        } else if (c == '\\') {
            // A backslash would begin a roff escape; \e prints one.
            out += "\\e";
        } else if (c == ' ' && (code || value)) {
            // \% holds for a single word, so the next word of the same name or value needs its
            // own.
            out += " \\%";
        } else if (c == '-' && code) {
            // In code a plain hyphen may be typeset as a typographic one; \- gives the minus that
            // can be copied into a shell.
            out += "\\-";
        } else {
            out += c;
        }
    }
    // Roff reads a line that begins with a dot or an apostrophe as a request. The zero-width \& in
    // front keeps it text.
    return out.starts_with('.') || out.starts_with('\'') ? "\\&" + out : out;
}

std::string sentence(std::string text) {
    // Only an ASCII small letter is raised. Text that begins with a mark, such as a backtick,
    // keeps its first character and just gets the full stop.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text + '.';
}

// ---- the generated parts ---------------------------------------------------------------------

using language::Form;
using language::Slot;

std::string effectOf(const Form& f, bool forMan) {
    const std::string effect = language::filled(f.effect, f);
    const std::string more = language::filled(f.more, f);
    // The manual page gets the effect as a full sentence. The Markdown cell keeps it as a fragment
    // and adds a full stop only to part it from more, which both formats take as it stands.
    if (forMan) {
        return man(sentence(effect)) + (more.empty() ? "" : ' ' + man(more));
    }
    return markdown(effect, true) + (more.empty() ? "" : ". " + markdown(more, true));
}

std::string markdownStatements() {
    std::string out = "| statement | effect |\n|---|---|\n";
    for (const Form& f : language::forms()) {
        // The backticks go on outside the call, so markdown() sees the form as plain text: a bar
        // in it is escaped and the cell stays whole.
        out += "| `" + markdown(language::formText(f), true) + "` | " + effectOf(f, false) + " |\n";
    }
    return out;
}

// The form's words in bold, its values in italics.
std::string manForm(const Form& f) {
    std::string out;
    for (std::string_view word : f.words) {
        out += (out.empty() ? "\\fB" : " \\fB") + std::string(word) + "\\fR";
    }
    for (const language::Argument& a : f.arguments) {
        const std::string name(a.name);
        switch (a.slot) {
        case Slot::Choice:
            // Both words of a choice are typed literally, so both are bold: on and off give
            // \fBon\fR|\fBoff\fR.
            out += " \\fB" + name + "\\fR|\\fB" + std::string(a.other) + "\\fR";
            break;
        case Slot::Text:
            // The quotation marks are typed too, hence bold around an italic name.
            out += " \\fB\"\\fI" + name + "\\fB\"\\fR";
            break;
        case Slot::Words:
        case Slot::Word: {
            // The \| between the dots is a thin space, which sets them as an ellipsis. Both kinds
            // of slot print alike, with brackets when the argument may be left out.
            const std::string words = "\\fI" + name + "\\fR.\\|.\\|.";
            out += a.optional ? " [" + words + "]" : ' ' + words;
            break;
        }
        default:
            out += a.optional ? " [\\fI" + name + "\\fR]" : " \\fI" + name + "\\fR";
        }
    }
    return out;
}

std::string manStatements() {
    std::string out;
    for (const Form& f : language::forms()) {
        // .TP takes the next line as the hanging tag and what follows as its paragraph, so the
        // form must stay on one line.
        out += ".TP\n" + manForm(f) + '\n' + effectOf(f, true) + '\n';
    }
    return out;
}

std::string markdownOptions() {
    std::string out;
    for (const OptionForm& o : optionForms()) {
        const std::string value = o.value.empty() ? "" : ' ' + std::string(o.value);
        const std::string alias = o.shortName.empty() ? "" : '`' + std::string(o.shortName) + "`, ";
        out += "- " + alias + '`' + std::string(o.name) + value + "`: " + markdown(o.text, false) +
               '\n';
    }
    return out;
}

// A name for a macro that sets the font itself.
std::string plain(std::string_view word) {
    // Borrows man()'s escaping for code and then cuts the font switches off: 5 characters of \fB\%
    // in front and 3 of \fR behind. For --check the result has 17 characters and the middle 9,
    // \-\-check, are kept. The text starts with a backslash, so man() adds no \& that would shift
    // the cut.
    const std::string bold = man('`' + std::string(word) + '`');
    return bold.substr(5, bold.size() - 8);
}

std::string manOptions() {
    std::string out;
    for (const OptionForm& o : optionForms()) {
        const std::string name = plain(o.name);
        // .BR alternates bold and roman, which leaves the comma between two names roman. .BI
        // alternates bold and italic, and the quoted space before the value keeps it apart from
        // the name.
        const std::string head =
            !o.shortName.empty() ? ".BR " + plain(o.shortName) + " \", \" " + name
            : o.value.empty()    ? ".B " + name
                                 : ".BI " + name + " \" " + std::string(o.value) + '"';
        out += ".TP\n" + head + '\n' + man(o.text) + '\n';
    }
    return out;
}

std::string markdownSynopsis() {
    // The closing fence has to start a line, so this relies on synopsisText ending in a newline.
    return "```\n" + synopsisText("") + "```\n";
}

std::string manSynopsis() {
    // .OP prints an option in square brackets, with its value if it has one.
    const auto optional = [](const OptionForm* o) {
        return ".OP " + plain(o->name) + (o->value.empty() ? "" : ' ' + std::string(o->value)) +
               '\n';
    };
    std::string out;
    for (const ModeForm& m : modeForms()) {
        out += ".SY orbflick-host\n";
        for (const OptionForm* o : synopsisOptions(m)) {
            // The option that selects the mode is required there, so it is printed without the
            // brackets of the others.
            out += o->name != m.option ? optional(o)
                   : o->value.empty()
                       ? ".B " + plain(o->name) + '\n'
                       : ".BI " + plain(o->name) + " \" " + std::string(o->value) + "\"\n";
        }
        // One operand stands alone, one or more gets an ellipsis, and any other count puts operand
        // and ellipsis in brackets. A mode with no operand prints nothing here.
        if (m.count == ModeForm::Count::ExactlyOne) {
            out += ".I " + std::string(m.operand) + "\n";
        } else if (m.count == ModeForm::Count::OneOrMore) {
            out += ".IR " + std::string(m.operand) + " \" .\\|.\\|.\"\n";
        } else if (!m.operand.empty()) {
            out += ".RI [ " + std::string(m.operand) + " \" .\\|.\\|.]\"\n";
        }
        out += ".YS\n";
    }
    // The opening words, the options and the closing "too." are filled into one paragraph and read
    // as a single sentence.
    out += ".PP\n" + std::string(allModesTake()) + '\n';
    for (const OptionForm* o : supervisorOptions()) {
        out += optional(o);
    }
    return out + "too.\n";
}

std::string markdownExits() {
    std::string out = "| status | meaning |\n|---|---|\n";
    for (const ExitForm& e : exitForms()) {
        out += "| " + std::to_string(e.status) + " | " + markdown(e.text, true) + " |\n";
    }
    return out;
}

std::string manExits() {
    std::string out;
    for (const ExitForm& e : exitForms()) {
        out += ".TP\n.B " + std::to_string(e.status) + '\n' + man(e.text) + '\n';
    }
    return out;
}

std::string markdownCrashSteps() {
    std::string out;
    for (const CrashStep& s : crashSteps) {
        // The step's text goes in as it is, without markdown(), since it stands wholly between
        // backticks.
        out += "- `" + std::string(s.text) + "`\n";
    }
    return out;
}

// ---- the files -------------------------------------------------------------------------------

struct Part {
    std::string begin; // the marker line before it
    // Ends in a newline, or the end marker would be joined to its last line.
    std::string text;
};

struct Document {
    std::string path; // from the root
    std::string end;  // the marker line after each part
    std::vector<Part> parts;
};

std::vector<Document> documents() {
    // Both prefixes open a comment in their format, so the markers do not show in the rendered
    // manual.
    const std::string md = "<!-- generated from the host's tables: ";
    const std::string roff = ".\\\" generated from the host's tables: ";
    // The order of the parts need not follow the manual, because each marker is searched for from
    // the start of the text.
    return {
        {"docs/host.md",
         "<!-- end of generated text -->",
         {{md + "options -->", markdownOptions()},
          {md + "exit statuses -->", markdownExits()},
          {md + "crash steps -->", markdownCrashSteps()},
          {md + "statements -->", markdownStatements()},
          {md + "synopsis -->", markdownSynopsis()}}},
        {"docs/orbflick-host.1",
         ".\\\" end of generated text",
         {{roff + "options", manOptions()},
          {roff + "exit statuses", manExits()},
          {roff + "statements", manStatements()},
          {roff + "synopsis", manSynopsis()}}},
    };
}

// The text with each part in place; nullopt, with the problem, when its markers are missing.
std::optional<std::string> regenerate(std::string text, const Document& d, std::string& problem) {
    for (const Part& p : d.parts) {
        const std::size_t begin = text.find(p.begin + '\n');
        // Skips the marker and its newline: one of 50 characters found at 100 gives 151. A missing
        // marker passes npos on to the end position, so one test covers both markers.
        const std::size_t from = begin == std::string::npos ? begin : begin + p.begin.size() + 1;
        const std::size_t to = from == std::string::npos ? from : text.find(d.end + '\n', from);
        if (to == std::string::npos) {
            problem = "no lines `" + p.begin + "` and, after it, `" + d.end + "`";
            return std::nullopt;
        }
        // The markers themselves stay, so the next run finds them again.
        text.replace(from, to - from, p.text);
    }
    return text;
}

std::optional<std::string> readFile(const std::string& path) {
    // Binary mode keeps line ends as they are, so the comparison is byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // An empty file is a valid result here and fails later for its markers, not as unreadable.
    if (!in.is_open() || in.bad()) {
        return std::nullopt;
    }
    return text;
}

// One line per document that differs (or cannot be used); the count of them.
int run(const std::string& root, bool write) {
    int differing = 0;
    for (const Document& d : documents()) {
        const std::string path = root + '/' + d.path;
        const std::string shown = safeText(path);
        std::string problem;
        const std::optional<std::string> now = readFile(path);
        const std::optional<std::string> wanted = now ? regenerate(*now, d, problem) : std::nullopt;
        if (!now || !wanted) {
            std::cerr << "orbflick-docgen: "
                      << (now ? shown + ": " + problem : "cannot read " + shown) << '\n';
            // A document that cannot be used counts like one that differs, and the loop goes on to
            // the next.
            ++differing;
        } else if (*wanted != *now && write) {
            std::ofstream out(path, std::ios::binary);
            out << *wanted;
            // Closing flushes what is buffered, so a full disk may show only here; the stream is
            // tested after it.
            out.close();
            std::cerr << "orbflick-docgen: " << (out ? "wrote " : "cannot write ") << shown << '\n';
            // A document that was rewritten no longer differs, so a successful --write ends with
            // 0.
            differing += out ? 0 : 1;
        } else if (*wanted != *now) {
            std::cerr
                << "orbflick-docgen: " << shown
                << ": differs from the host's tables; orbflick-docgen --write ROOT rewrites it\n";
            ++differing;
        }
    }
    return differing;
}

} // namespace

} // namespace orbflick::host

int main(int argc, char** argv) {
    using namespace orbflick::host;
    // A wrong number of arguments leaves the mode empty, which fails the test below and prints the
    // usage.
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "--check" && mode != "--write") {
        std::cerr << usage;
        return 2;
    }
    // The count is reduced to 0 or 1; two differing documents would otherwise end with 2, the
    // status for wrong usage.
    return run(argv[2], mode == "--write") == 0 ? 0 : 1;
}
