/*
 * Turns the command line into a HostOptions value, or into a text to print or an error message,
 * the last two with an exit status to return. One table of option forms serves both the usage text
 * and the parser: find looks an argument up in it, and apply maps the name found to a field. Which
 * options go together is checked after the last argument, so their order does not matter to those
 * checks.
 */
#include "options.h"

#include "safe_text.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::uint64_t maxTicks = 10'000'000'000ULL;

// Reads the defaults from a fresh HostOptions, so the text names the values that hold when the
// option is not given. A row with an empty usage, such as --seed, is still parsed but gets no line
// in the usage text.
std::vector<OptionForm> table() {
    const HostOptions defaults;
    const std::string seed = std::to_string(defaults.seed);
    const std::string ticks = std::to_string(defaults.ticks);
    return {
        {"--module", "PATH", "the module file to load",
         "Load the module file *PATH* instead of the default one."},
        {"--trace", "", "print every host call the plugin makes",
         "Print every host call the plugin makes, in order."},
        {"--explain", "", "for each shot that did not push, print why",
         "For each shot that ran and did not push (a tick with jump held, or the console "
         "command), print why not, as read from the host calls the plugin made."},
        {"--watch", "",
         "play a private copy of the module and load it again when the file\n"
         "changes (looked at before each line read from standard input)",
         "Play a private copy of the module file, in a folder of its own in the temporary "
         "folder, so that a build can replace the file at any time, also on Windows where a "
         "loaded DLL cannot be overwritten. On Linux the copy is removed as soon as it is "
         "loaded, on Windows when the module is unloaded. Before each line read from standard "
         "input the host looks at the file's time and size; when either changed since it was "
         "copied, it prints `[host] module file changed: reloading` and does `module reload` "
         "with a fresh copy. A module that fails to load or fails the record check is reported, "
         "and the session goes on without a plugin until the file changes again; that does not "
         "change the exit status."},
        {"--fuzz", "",
         "play a random session (seed N, default " + seed + "; M ticks, default " + ticks +
             ")\n"
             "against a model of the plugin's rules; on the first difference print\n"
             "the seed, the step and a scenario that replays it",
         "Play a seeded random session against a reference model of the plugin's rules instead "
         "of scenarios: world changes, ticks, console commands and the plugin's lifecycle "
         "statements (`plugin unload`, `plugin load`, `module reload`). After each step the host "
         "compares push or not, the ball's velocity to the bit and the console lines, and stops "
         "at the first difference. Takes no *SCENARIO*, no `--trace`, no `--explain` and no "
         "`--watch`."},
        {"--seed", "N", "", "The seed of `--fuzz`, a whole number; " + seed + " by default."},
        {"--ticks", "M", "",
         "The ticks of `--fuzz`, a whole number up to " + std::to_string(maxTicks) + "; " + ticks +
             " by default."},
        {"--help", "", "print this text", "Print the usage and exit with status 0."},
        {"--version", "", "print the host's version",
         "Print the host's version and exit with status 0."},
    };
}

std::string optionText(const OptionForm& o) {
    return o.value.empty() ? std::string(o.name) : std::string(o.name) + ' ' + std::string(o.value);
}

// The pointer stays valid after the call because it points into the one static vector optionForms
// returns; nullptr means no option has this name.
const OptionForm* find(std::string_view name) {
    const std::vector<OptionForm>& all = optionForms();
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const OptionForm& o) { return o.name == name; });
    return it == all.end() ? nullptr : &*it;
}

// For an unsigned value from_chars takes neither a sign nor leading space, and end must reach the
// end of the text, so "-1", "12x" and "" all give nullopt, as does a number too large for 64 bits.
std::optional<std::uint64_t> whole(std::string_view text, std::uint64_t max) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

ParsedOptions usageError(std::string message) {
    return {std::nullopt, {}, std::move(message), 2};
}

// The option's effect on what the host runs with; false when its value is not one it takes.
bool apply(HostOptions& o, std::string_view name, std::string_view value) {
    // --help and --version return in parseOptions before this is called, so the last branch below
    // stands for --fuzz. A new flag in the table needs its own case there, or it would switch on
    // fuzz.
    if (name == "--module") {
        o.modulePath = std::string(value);
    } else if (name == "--seed" || name == "--ticks") {
        // A seed may be any 64-bit number, while ticks end at maxTicks: 10000000000 is taken and
        // 10000000001 is refused.
        const std::optional<std::uint64_t> n =
            whole(value, name == "--seed" ? UINT64_MAX : maxTicks);
        if (!n) {
            return false;
        }
        (name == "--seed" ? o.seed : o.ticks) = *n;
    } else {
        (name == "--trace"     ? o.trace
         : name == "--explain" ? o.explain
         : name == "--watch"   ? o.watch
                               : o.fuzz) = true;
    }
    return true;
}

// Only meant for options with a value; the others cannot fail in apply.
std::string needs(const OptionForm& o) {
    return std::string(o.name) + (o.value == "PATH" ? " needs a path" : " needs a whole number");
}

} // namespace

const std::vector<OptionForm>& optionForms() {
    static const std::vector<OptionForm> all = table();
    return all;
}

std::string usageText() {
    std::string text =
        "usage: orbflick-host [--module PATH] [--trace] [--explain] [--watch] [SCENARIO ...]\n"
        "       orbflick-host [--module PATH] --fuzz [--seed N] [--ticks M]\n"
        "  Loads the plugin module (by default the OrbFlick module beside this program or, in a\n"
        "  Linux install, in ../lib/orbflick/) and plays each SCENARIO file in turn in one\n"
        "  session; with none, or with \"-\", reads statements from standard input.\n";
    std::size_t width = 0;
    for (const OptionForm& o : optionForms()) {
        width = std::max(width, optionText(o).size());
    }
    for (const OptionForm& o : optionForms()) {
        // The first line of a usage starts with the option's text. Clearing lead after it makes
        // resize pad the following lines with spaces alone, so they line up in the same column.
        std::string lead = "  " + optionText(o);
        for (std::size_t at = 0; at < o.usage.size();) {
            // Without a further line break find gives npos, which min turns into the text's size;
            // at then lands past the end and the loop stops.
            const std::size_t end = std::min(o.usage.find('\n', at), o.usage.size());
            lead.resize(width + 4, ' ');
            text += lead + o.usage.substr(at, end - at) + '\n';
            lead.clear();
            at = end + 1;
        }
    }
    return text +
           "  Statements are listed by the statement `help`.\n"
           "exit status: 0 every expectation held, 1 one failed or the plugin failed,\n"
           "             2 usage error, unreadable file, malformed line or unusable module\n";
}

ParsedOptions parseOptions(int argc, const char* const* argv) {
    HostOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Answers at once: arguments after it are not looked at, but a wrong one before it has
        // already been reported.
        if (arg == "--help") {
            return {std::nullopt, usageText(), {}, 0};
        }
        if (arg == "--version") {
            return {std::nullopt, "orbflick-host " ORBFLICK_VERSION_TEXT "\n", {}, 0};
        }
        const OptionForm* form = find(arg);
        // A lone "-" is no unknown option: it goes on to the scenarios, where it stands for
        // standard input.
        if (form == nullptr && arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return usageError("unknown option " + safeText(arg));
        }
        if (form == nullptr) {
            o.scenarios.emplace_back(arg);
            continue;
        }
        if (!form->value.empty() && i + 1 >= argc) {
            return usageError(needs(*form));
        }
        // The next argument is taken as the value whatever it looks like, so "--module --trace"
        // names a file called --trace. The check above makes sure that there is one.
        if (!apply(o, arg, form->value.empty() ? std::string_view() : argv[++i])) {
            return usageError(needs(*form));
        }
    }
    if (o.fuzz && (!o.scenarios.empty() || o.trace)) {
        return usageError("--fuzz takes no scenario and no --trace");
    }
    if (o.fuzz && (o.explain || o.watch)) {
        return usageError("--fuzz takes no --explain and no --watch");
    }
    return {o, {}, {}, 0};
}
