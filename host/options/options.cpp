/*
 * Turns the command line into HostOptions, or into a text to print or an error message, and writes
 * the usage text from the same tables. An option's row says which modes it fits, how it stands to
 * the supervisor and to campaigns, and which field it sets. parseOptions applies each option as it
 * is read and then checks the combination: mode, supervisor, campaign, and last the number and
 * kind of words. Both tables are static and built on first use; building the options reads the
 * modes, so the modes must not depend on the options.
 */
#include "options/options.h"

#include "language/safe_text.h"
#include "language/scenario.h"

#include <algorithm>
#include <charconv>

namespace orbflick::host {

namespace {

using Kind = OptionForm::Kind;
using Supervisor = OptionForm::Supervisor;
using Campaign = OptionForm::Campaign;

constexpr std::uint64_t maxTicks = 10'000'000'000ULL;
constexpr std::uint64_t maxTimeout = 86'400; // a day
constexpr std::uint64_t maxJobs = 1024;
// 7 times 86'400 is 604'800 seconds, the largest value --seconds takes.
constexpr std::uint64_t maxSeconds = 7 * maxTimeout; // a week

// Serves both the option's text and its error message, so the two give the same bounds: for
// --jobs, "a whole number from 1 to 1024".
std::string range(const OptionForm& o) {
    return "a whole number from " + std::to_string(o.least) + " to " + std::to_string(o.most);
}

// The search result is dereferenced unchecked, so a Mode needs its row in modeForms before
// HostOptions may hold it.
const ModeForm& modeForm(Mode mode) {
    const std::vector<ModeForm>& all = modeForms();
    return *std::find_if(all.begin(), all.end(), [&](const ModeForm& m) { return m.mode == mode; });
}

// The mode of an option of kind Mode.
const ModeForm& modeSelectedBy(std::string_view option) {
    // Also dereferenced unchecked: each option row of kind Mode needs a row in modeForms with
    // exactly the same name. The test for an empty option keeps the scenario mode, which no option
    // selects, from matching.
    const std::vector<ModeForm>& all = modeForms();
    return *std::find_if(all.begin(), all.end(),
                         [&](const ModeForm& m) { return !option.empty() && m.option == option; });
}

bool fits(const OptionForm& o, Mode mode) {
    return std::find(o.modes.begin(), o.modes.end(), mode) != o.modes.end();
}

// Decides where the synopsis shows an option that concerns the supervisor. --crash-dir leaves out
// Shrink, so it does not fit every mode and goes on the lines of the modes it does fit.
bool fitsEveryMode(const OptionForm& o) {
    const std::vector<Mode> all = everyMode();
    return std::all_of(all.begin(), all.end(), [&](Mode mode) { return fits(o, mode); });
}

// The words that are not options are named as the mode without an option takes them.
std::string_view wordsName() {
    // Relies on the mode without an option being the first row of modeForms; its operand is
    // SCENARIO.
    return modeForms().front().operand;
}

// ` Takes no A, no B and no C.`, or "" for no name.
std::string takesNo(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name is tested for before the last, so a single name gives " Takes no A"
        // without an "and". Of three names, the second is joined by ", no " and the third by " and
        // no ".
        text += (i == 0 ? " Takes no " : i + 1 == names.size() ? " and no " : ", no ") + names[i];
    }
    // Without names the full stop must go too, because callers append the result to a finished
    // text.
    return names.empty() ? text : text + '.';
}

// What the option that selects the mode takes not, as its entry says it.
std::string modeRefuses(const ModeForm& mode, const std::vector<OptionForm>& all) {
    // A mode without an operand, as --fuzz is, refuses the words themselves, so they are named
    // first. The options that do not fit follow in table order, among them those that select the
    // other modes.
    std::vector<std::string> names;
    if (mode.operand.empty()) {
        names.push_back('*' + std::string(wordsName()) + '*');
    }
    for (const OptionForm& o : all) {
        if (!fits(o, mode.mode)) {
            names.push_back('`' + std::string(o.name) + '`');
        }
    }
    return takesNo(names);
}

// What an option that refuses the supervisor takes not: the ones only a supervisor honours.
std::string supervisorRefuses(const std::vector<OptionForm>& all) {
    // Reads the rows instead of a fixed list, so an option newly marked Needed shows up in the
    // text of --in-process by itself.
    std::vector<std::string> names;
    for (const OptionForm& o : all) {
        if (o.supervisor == Supervisor::Needed) {
            names.push_back('`' + std::string(o.name) + '`');
        }
    }
    return takesNo(names);
}

constexpr std::string_view watchText =
    "Play a private copy of the module file, in a folder of its own in the temporary folder, so "
    "that a build can replace the file at any time, also on Windows where a loaded DLL cannot be "
    "overwritten. The copy is removed when the module is unloaded, or on Linux with "
    "`--in-process` as soon as it is loaded. Before each line read from standard input the host "
    "looks at the file's "
    "time and size; when either changed since it was copied, it prints `[host] module file "
    "changed: reloading` and does `module reload` with a fresh copy. A module that fails to load "
    "or fails the record check is reported, and the session goes on without a plugin until the "
    "file changes again; that does not change the exit status.";

// The text of an option that selects a mode ends with a full stop, because table appends a
// sentence of its own: what the mode does not take.
constexpr std::string_view fuzzText =
    "Play a seeded random session against a reference model of the plugin's rules instead of "
    "scenarios: world changes, ticks, console commands and the plugin's lifecycle statements "
    "(`plugin unload`, `plugin load`, `module reload`). After every tick of a run of ticks and "
    "after each other step the host compares push or not, the ball's velocity to the bit and the "
    "console lines, and stops at the first difference. The difference's replay is then shrunk "
    "(unless `--no-shrink`): the smallest session found that differs the same way, the same kind "
    "of difference at a statement of the same kind, with the model's expectations.";

// Ends without a full stop on purpose: table goes on with a colon, the range and the default, here
// "one session by default.".
constexpr std::string_view runsText =
    "Play a campaign of `--fuzz`: *K* random sessions, the seeds from `--seed` on, each "
    "supervised in a child process, spread over `--jobs` workers. Once a seed differs no higher "
    "seed starts, and the lower ones play to their end: the lowest seed that differs is "
    "reported and printed as one session prints it, so the same campaign reports the same seed "
    "every time. The statistics are summed over the sessions. The replay of each failure that "
    "does not fail the same way as one already kept is kept in "
    "`--failures`, one file named by its seed, and every later campaign plays the kept ones "
    "first: one that still fails is reported and ends the campaign, one that holds is removed. "
    "How many sessions, the last seed no more than the largest `--seed`";

constexpr std::string_view shrinkText =
    "Play the one file *SCENARIO* supervised, note how it fails (an expectation of one kind at a "
    "statement of one kind, a crash with its signal or exception code in one host call, or a "
    "hang), and write the smallest scenario found that fails the same way to standard output, "
    "headed by a comment with the command that plays it. Every try plays in a child process, so "
    "a try that crashes or hangs only counts as one that did or did not fail the same way; no "
    "try writes a replay. The exit status is that of the smallest form; a file that holds gets "
    "one line saying so and status 0, one that is malformed status 2, and neither writes "
    "anything to standard output.";

constexpr std::string_view eachText =
    "Play each *SCENARIO* as a session of its own, supervised, in a fresh world with the module "
    "loaded afresh; a *SCENARIO* that is a folder stands for every `*.scenario` file in it and "
    "below, in name order, but for folders whose names start with a dot. The module is loaded "
    "and checked once first, and one that cannot be used is refused once. As each file ends, "
    "one line says how: `PASS` with its time, `FAIL` (an expectation or the plugin's "
    "exception), `ERROR` (the file cannot be read or holds a line that is no statement) or "
    "`CRASH` (a crash, a hang or the plugin ending the process), with the place and the "
    "message; a file that did not pass is followed by its output. A summary line ends it. The "
    "exit status is the worst of the files'. A crash's or a hang's replay is written as played "
    "into `--crash-dir`, by default `.orbflick-host/replays/`, and its line names the "
    "`--shrink` command that shrinks it. When the environment has `GITHUB_ACTIONS=true`, each "
    "file that did not pass is also printed as a `::error file=...,line=...::` annotation.";

constexpr std::string_view failedText =
    "Play only the files that did not pass the last time `--each` played with the same "
    "*SCENARIO* words, module and options (but for `--jobs`, `--junit`, `--crash-dir` and "
    "`--failed`) from the current folder; with no such record, or none of them left, play every "
    "file and say "
    "so. The record is `.orbflick-host/failed` in the current folder, written after each "
    "`--each`, and safe to delete.";

// The options that make a campaign of --fuzz, `A or B`, each between `quote`s.
std::string campaignMakers(const std::vector<OptionForm>& all, char quote) {
    // The rows are passed in because table calls this while optionForms is still being built. A
    // quote of '\0' asks for bare names, "--runs or --seconds": each name is first put between two
    // NUL characters, which the erase at the end takes out again.
    std::string names;
    for (const OptionForm& o : all) {
        if (o.campaign == Campaign::Makes) {
            names +=
                (names.empty() ? "" : " or ") + std::string(1, quote) + std::string(o.name) + quote;
        }
    }
    // No quote makes no character.
    std::erase(names, '\0');
    return names;
}

// The defaults arrive as text, so the usage shows what HostOptions really starts with. A row must
// set the member pointer that apply uses for its kind: path for Path, number for Number, flag for
// a plain switch; a Number row needs least and most as well. A Number row's text ends without a
// full stop, since table completes it. A row without a usage, such as --seed, is parsed but gets
// no line of its own in the usage text.
std::vector<OptionForm> entries(const std::string& seed, const std::string& ticks,
                                const std::string& timeout, const std::string& shrinkTime) {
    return {
        {.name = "--module",
         .value = "PATH",
         .usage = "the module file to load",
         .text = "Load the module file *PATH* instead of the default one; a *PATH* without a "
                 "folder is a file in the current folder.",
         .kind = Kind::Path,
         .path = &HostOptions::modulePath},
        {.name = "--trace",
         .usage = "print every host call the plugin makes",
         .text = "Print every host call the plugin makes, in order.",
         .modes = {Mode::Scenarios, Mode::Each},
         .flag = &HostOptions::trace},
        {.name = "--explain",
         .usage = "say why a shot did not push, or where the plugin broke the rules",
         .text = "For each shot (a tick with jump held, or the console command), judge it by the "
                 "rules from the world at the shot and hold the plugin to that: a shot without "
                 "a push is told with the rules' reason or, where the rules push, with the host "
                 "call the plugin stopped after; a push where the rules make none is told with "
                 "their reason.",
         .modes = {Mode::Scenarios, Mode::Each},
         .flag = &HostOptions::explain},
        {.name = "--watch",
         .usage = "play a private copy of the module and load it again when the file\n"
                  "changes (looked at before each line read from standard input)",
         .text = std::string(watchText),
         .modes = {Mode::Scenarios},
         .flag = &HostOptions::watch},
        {.name = "--fuzz",
         .usage = "play a random session (seed N, default " + seed + "; M ticks, default " + ticks +
                  ")\n"
                  "against a model of the plugin's rules; on the first difference print\n"
                  "the seed, the step and the smallest scenario found that shows it",
         .text = std::string(fuzzText),
         .kind = Kind::Mode,
         .modes = {Mode::Fuzz}},
        {.name = "--shrink",
         .usage = "play the one failing SCENARIO and print the smallest scenario that\n"
                  "fails the same way",
         .text = std::string(shrinkText),
         .kind = Kind::Mode,
         .modes = {Mode::Shrink}},
        {.name = "--each",
         .usage = "play each SCENARIO (a folder: every *.scenario in it and below) as a\n"
                  "session of its own, a line for each file and a summary",
         .text = std::string(eachText),
         .kind = Kind::Mode,
         .modes = {Mode::Each}},
        {.name = "--seed",
         .value = "N",
         .text = "The seed of `--fuzz`",
         .kind = Kind::Number,
         .modes = {Mode::Fuzz},
         .number = &HostOptions::seed,
         .least = 0,
         .most = UINT64_MAX},
        {.name = "--ticks",
         .value = "M",
         .text = "The number of ticks `--fuzz` plays, exactly",
         .kind = Kind::Number,
         .modes = {Mode::Fuzz},
         .number = &HostOptions::ticks,
         .least = 1, // a session of no tick would compare nothing
         .most = maxTicks},
        {.name = "--runs",
         .value = "K",
         .usage = "a campaign: play K random sessions, the seeds from --seed on, over\n"
                  "--jobs workers, and report the lowest seed that differs",
         .text = std::string(runsText),
         .kind = Kind::Number,
         .modes = {Mode::Fuzz},
         .supervisor = Supervisor::Needed,
         .number = &HostOptions::runs,
         .least = 1,
         .most = UINT64_MAX,
         .byDefault = "one session",
         .campaign = Campaign::Makes},
        {.name = "--seconds",
         .value = "S",
         .usage = "a campaign: play seeds from --seed on until S seconds have passed",
         .text = "Play a campaign of `--fuzz`, as `--runs` does, until *S* seconds have passed: "
                 "then no seed starts, and the sessions under way are stopped and counted as "
                 "far as they came. With `--runs`, whichever comes first ends it",
         .kind = Kind::Number,
         .modes = {Mode::Fuzz},
         .supervisor = Supervisor::Needed,
         .number = &HostOptions::seconds,
         .least = 1,
         .most = maxSeconds,
         .byDefault = "no limit",
         .campaign = Campaign::Makes},
        {.name = "--jobs",
         .shortName = "-j",
         .value = "N",
         .usage = "how many files --each, or seeds a --fuzz campaign, plays at once\n"
                  "(default: the cores)",
         .text = "How many files `--each`, or seeds a campaign of `--fuzz`, plays at once",
         .kind = Kind::Number,
         .modes = {Mode::Each, Mode::Fuzz},
         .number = &HostOptions::jobs,
         .least = 1,
         .most = maxJobs,
         .byDefault = "as many as the machine has cores",
         .campaign = Campaign::Needs},
        {.name = "--junit",
         .value = "FILE",
         .usage = "write a JUnit XML report of the files, or of a campaign's seeds, into\n"
                  "FILE",
         .text = "Write a JUnit XML report into *FILE*, as CI systems read it: one `testcase` "
                 "per file, or per seed a campaign of `--fuzz` played, with a `failure` (an "
                 "expectation, a difference) or an `error` (anything else) whose message is the "
                 "file's or the seed's line, and the session's output in `system-out` and "
                 "`system-err`. It is written whole once every file or seed has ended, also "
                 "after a signal.",
         .kind = Kind::Path,
         .modes = {Mode::Each, Mode::Fuzz},
         .path = &HostOptions::junit,
         .campaign = Campaign::Needs},
        {.name = "--failed",
         .usage = "play only the files that failed the last time --each played the same\n"
                  "files with the same module and options",
         .text = std::string(failedText),
         .modes = {Mode::Each},
         .flag = &HostOptions::failed},
        {.name = "--failures",
         .value = "DIR",
         .usage = "where a campaign keeps its failures, and plays them first (default:\n"
                  ".orbflick-host/failures/)",
         .text = "Keep a campaign's failures in the folder *DIR*, made if it is missing, instead "
                 "of `.orbflick-host/failures/` in the current folder.",
         .kind = Kind::Path,
         .modes = {Mode::Fuzz},
         .path = &HostOptions::failuresDir,
         .campaign = Campaign::Needs},
        {.name = "--no-failures",
         .usage = "a campaign that neither plays nor keeps failures",
         .text = "Neither play the failures a campaign keeps nor keep new ones.",
         .modes = {Mode::Fuzz},
         .flag = &HostOptions::noFailures,
         .campaign = Campaign::Needs},
        {.name = "--in-process",
         .usage = "play the session in this process, for a debugger: a crash or a hang\n"
                  "of the plugin is then the host's own",
         .text = "Play the session in the host's own process rather than in a supervised child "
                 "process, for a debugger. A crash of the plugin then ends the host by its "
                 "signal, a call that does not return hangs it, and no replay is written.",
         .modes = {Mode::Scenarios, Mode::Fuzz},
         .supervisor = Supervisor::Refused,
         .flag = &HostOptions::inProcess},
        {.name = "--timeout",
         .value = "SECONDS",
         .usage = "how long a call into the plugin may take before it is reported as a\n"
                  "hang (default " +
                  timeout + "; 0 for no limit)",
         .text = "How long one call into the plugin may take before the supervised session "
                 "reports it as a hang and ends it",
         .kind = Kind::Number,
         .supervisor = Supervisor::Needed,
         .number = &HostOptions::timeout,
         .least = 0,
         .most = maxTimeout},
        {.name = "--crash-dir",
         .value = "DIR",
         .usage = "where the replay of a crash or a hang is written (default: here;\n"
                  "under --each .orbflick-host/replays/)",
         .text = "Write the replay of a crash or a hang into the folder *DIR*, made if it is "
                 "missing, instead of the current folder (under `--each`, "
                 "`.orbflick-host/replays/`); a *DIR* that cannot be made or written is refused "
                 "before the session starts.",
         .kind = Kind::Path,
         .modes = {Mode::Scenarios, Mode::Fuzz, Mode::Each},
         .supervisor = Supervisor::Needed,
         .path = &HostOptions::crashDir},
        {.name = "--no-shrink",
         .usage = "give a difference or a crash back as played, not shrunk",
         .text = "Give the replay of a difference found by `--fuzz`, or of a crash, as the "
                 "session played it, rather than shrunk to the smallest session that fails the "
                 "same way.",
         .modes = {Mode::Scenarios, Mode::Fuzz},
         .flag = &HostOptions::noShrink},
        {.name = "--shrink-time",
         .value = "SECONDS",
         .usage = "how long shrinking a failure may take (default " + shrinkTime +
                  "); then the\n"
                  "smallest form found so far is given, and said to be so",
         .text = "How long shrinking a failure may take; after that, or on an interrupt, the "
                 "smallest form found so far is given and said to be so",
         .kind = Kind::Number,
         .modes = {Mode::Scenarios, Mode::Fuzz, Mode::Shrink},
         .number = &HostOptions::shrinkTime,
         .least = 1,
         .most = maxTimeout},
        {.name = "--help",
         .shortName = "-h",
         .usage = "print this text",
         .text = "Print the usage and exit with status 0.",
         .kind = Kind::Help},
        {.name = "--version",
         .usage = "print the host's version",
         .text = "Print the host's version and exit with status 0.",
         .kind = Kind::Version},
    };
}

// The entries with what they say of each other and of the defaults.
std::vector<OptionForm> table() {
    // The same defaults give the numbers in the entries and, further down, the default each Number
    // row names.
    const HostOptions defaults;
    std::vector<OptionForm> all =
        entries(std::to_string(defaults.seed), std::to_string(defaults.ticks),
                std::to_string(defaults.timeout), std::to_string(defaults.shrinkTime));
    // Both sentences are built before the loop, from names and marks that the loop leaves alone.
    const std::string supervisorRefused = supervisorRefuses(all);
    const std::string campaignNeeded =
        " With `--fuzz`, only in a campaign: with " + campaignMakers(all, '`') + '.';
    // Only the text of a row changes here. modeRefuses reads the names and modes of the other
    // rows, so the order in which they are completed does not matter.
    for (OptionForm& o : all) {
        if (o.kind == Kind::Mode) {
            o.text += modeRefuses(modeSelectedBy(o.name), all);
        } else if (o.supervisor == Supervisor::Refused) {
            o.text += supervisorRefused;
        } else if (o.kind == Kind::Number) {
            // For --jobs this adds ": a whole number from 1 to 1024; as many as the machine has
            // cores by default." A row without byDefault, such as --ticks, gets the number itself,
            // read from the defaults through the row's member pointer.
            o.text += ": " + range(o) + "; " +
                      (o.byDefault.empty() ? std::to_string(defaults.*o.number)
                                           : std::string(o.byDefault)) +
                      " by default.";
        }
        // Stands apart from the branches above because it comes on top of them: --jobs gets its
        // range first and then this sentence, which needs the full stop before it.
        if (o.campaign == Campaign::Needs) {
            o.text += campaignNeeded;
        }
    }
    return all;
}

// The four spaces are as wide as "-j, ", so the long names start in one column with or without a
// short name.
std::string optionText(const OptionForm& o) {
    const std::string lead = o.shortName.empty() ? "    " : std::string(o.shortName) + ", ";
    return lead + std::string(o.name) + (o.value.empty() ? "" : ' ' + std::string(o.value));
}

// Takes the long or the short name. The result points into the static table, so parseOptions can
// keep it in its list of given options; nullptr means there is no such option. The test for an
// empty short name keeps the rows without one from matching an empty name.
const OptionForm* find(std::string_view name) {
    const std::vector<OptionForm>& all = optionForms();
    const auto it = std::find_if(all.begin(), all.end(), [&](const OptionForm& o) {
        return o.name == name || (!o.shortName.empty() && o.shortName == name);
    });
    return it == all.end() ? nullptr : &*it;
}

std::optional<std::uint64_t> whole(std::string_view text, const OptionForm& o) {
    // A sign is allowed as in statements; only a plus sign can name a number in range.
    text = withoutPlus(text);
    std::uint64_t value = 0;
    // from_chars takes no minus sign for an unsigned value and stops at the first character that
    // is no digit, so "-1" fails and "5s" leaves end short of the text's end. A number beyond 64
    // bits sets ec. What is left is held to the row's own bounds, both included: --ticks refuses 0
    // and --timeout takes it.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < o.least ||
        value > o.most) {
        return std::nullopt;
    }
    return value;
}

// A caller tells the outcomes apart by the fields: no options with a message is an error, no
// options with a text is --help or --version.
ParsedOptions usageError(std::string message) {
    return {std::nullopt, {}, std::move(message)};
}

// Meant for rows of kind Path or Number only; for the others the range would say nothing.
std::string needs(const OptionForm& o) {
    return std::string(o.name) + " needs " + (o.kind == Kind::Path ? "a path" : range(o));
}

// The option's effect on what the host runs with, or what is wrong with its value.
std::string apply(HostOptions& options, const OptionForm& o, std::string_view value) {
    // The row's kind chooses the member pointer to write through, so a new option of a known kind
    // needs a table row and no new code here. An option given twice keeps its last value. A
    // non-empty result is the message for the user, and the field is then left as it was.
    if (o.kind == Kind::Path) {
        if (value.empty()) {
            return needs(o); // the platform's loader would take "" for the program itself
        }
        options.*o.path = std::string(value);
    } else if (o.kind == Kind::Number) {
        const std::optional<std::uint64_t> n = whole(value, o);
        if (!n) {
            return needs(o) + ", not " + quotedText(value);
        }
        options.*o.number = *n;
    } else if (o.kind == Kind::Mode) {
        // A second mode option overwrites the first, but both stay in the list of given options.
        // modeMisfit then finds the one that lost: "--fuzz --each" ends in "--each takes no
        // --fuzz".
        options.mode = modeSelectedBy(o.name).mode;
    } else {
        // --help and --version have no flag to set; parseOptions returns on them before it calls
        // this.
        options.*o.flag = true;
    }
    return {};
}

// What the options and words given say about the mode chosen that does not fit it, or "".
std::string modeMisfit(const HostOptions& o, const std::vector<const OptionForm*>& given) {
    const ModeForm& chosen = modeForm(o.mode);
    // The options come in the order they were typed, so the first one that does not fit is the one
    // reported.
    for (const OptionForm* form : given) {
        if (fits(*form, o.mode)) {
            continue;
        }
        // With a mode option given, the message blames that mode. Without one, it is the option
        // that lacks its mode, and the message below names the modes that would take it.
        if (!chosen.option.empty()) {
            return std::string(chosen.option) + " takes no " + std::string(form->name);
        }
        std::string needed; // the options of the modes it fits: never the chosen one, optionless
        // Follows the order of modeForms, not that of the row's own list: --jobs without a mode
        // gives "--jobs needs --fuzz or --each".
        for (const ModeForm& m : modeForms()) {
            if (fits(*form, m.mode)) {
                needed += (needed.empty() ? "" : " or ") + std::string(m.option);
            }
        }
        return std::string(form->name) + " needs " + needed;
    }
    // Catches words given to a mode that has no operand: "--fuzz takes no scenario".
    if (chosen.operand.empty() && !o.scenarios.empty()) {
        std::string word(wordsName());
        // Lowers only the letters A to Z, so the locale plays no part in the message.
        std::transform(word.begin(), word.end(), word.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        return std::string(chosen.option) + " takes no " + word;
    }
    return {};
}

// What the options given ask of a supervisor that one of them refuses, or "".
std::string supervisorMisfit(const std::vector<const OptionForm*>& given) {
    // The refusing option is looked for first, over the whole list, so the order typed does not
    // matter: "--timeout 5 --in-process" and the reverse both give "--in-process takes no
    // --timeout".
    const auto refusing = std::find_if(given.begin(), given.end(), [](const OptionForm* form) {
        return form->supervisor == Supervisor::Refused;
    });
    for (const OptionForm* form : given) {
        if (refusing != given.end() && form->supervisor == Supervisor::Needed) {
            return std::string((*refusing)->name) + " takes no " + std::string(form->name);
        }
    }
    return {};
}

// What the options given ask of a campaign of --fuzz that is not one, or "".
std::string campaignMisfit(const HostOptions& o, const std::vector<const OptionForm*>& given) {
    // --jobs and --junit also belong to --each, where no campaign is needed, so the marks count
    // under --fuzz alone.
    if (o.mode != Mode::Fuzz) {
        return {};
    }
    if (!o.campaign()) {
        // Names the first given option that makes sense only in a campaign, as in "--fuzz takes
        // --jobs only with --runs or --seconds".
        for (const OptionForm* form : given) {
            if (form->campaign == Campaign::Needs) {
                return "--fuzz takes " + std::string(form->name) + " only with " +
                       campaignMakers(optionForms(), '\0');
            }
        }
        return {};
    }
    // One option says where failures are kept and the other that none are, so giving both is
    // refused instead of letting one win.
    if (o.noFailures && o.failuresDir) {
        return "--no-failures takes no --failures";
    }
    // The last seed is seed + runs - 1, a sum that could wrap around, so runs - 1 is compared with
    // the room left above the seed. From the largest seed, --runs 1 fits, as 0 is not above 0, and
    // --runs 2 does not. The test for runs above 0 keeps runs - 1 from wrapping itself; --runs
    // never sets 0, so that value means it was not given.
    if (o.runs > 0 && o.runs - 1 > UINT64_MAX - o.seed) {
        return "--runs " + std::to_string(o.runs) + " from --seed " + std::to_string(o.seed) +
               " goes past the last seed, " + std::to_string(UINT64_MAX);
    }
    return {};
}

// Bare is for the option that selects the mode, which its synopsis line cannot do without; the
// others are optional and stand in brackets, as [--seed N].
std::string synopsisWord(const OptionForm& o, bool bare) {
    const std::string word =
        std::string(o.name) + (o.value.empty() ? "" : ' ' + std::string(o.value));
    return bare ? word : '[' + word + ']';
}

// The words after `lead`, as many on a line as fit under 80 columns, the lines after the first
// starting under the first word.
std::string wrapped(const std::string& lead, const std::vector<std::string>& words) {
    constexpr std::size_t width = 79;
    std::string text;
    std::string line = lead;
    for (const std::string& word : words) {
        // The 1 counts the space before the word. A line that holds only the lead or its indent
        // takes the word even when it is too long, so no line is left without one.
        if (line.size() > lead.size() && line.size() + 1 + word.size() > width) {
            text += line + '\n';
            // As wide as the lead, so the space added with the next word puts it right under the
            // first word.
            line = std::string(lead.size(), ' ');
        }
        line += ' ' + word;
    }
    // The line under construction has not been added yet, so it is written here, also when there
    // were no words at all.
    return text + line + '\n';
}

// A lone "-" and an empty argument are words, not options. "--" does count as one, so parseOptions
// must deal with it before it looks for a name.
bool isOption(std::string_view arg) {
    return arg.size() > 1 && arg[0] == '-' && arg != "-";
}

} // namespace

// Built on the first call and not changed afterwards, so pointers to its rows stay valid while the
// program runs. Nothing that table calls may call this, as that would enter the static's
// initialisation a second time.
const std::vector<OptionForm>& optionForms() {
    static const std::vector<OptionForm> all = table();
    return all;
}

// The mode without an option must stay the first row, because wordsName takes its operand from
// there. The order is also that of the synopsis lines and of the modes named in messages. A mode's
// option must match the name of its row in entries, since modeSelectedBy joins the two by it.
const std::vector<ModeForm>& modeForms() {
    static const std::vector<ModeForm> all{
        {Mode::Scenarios, "", "SCENARIO"},
        {Mode::Fuzz, "--fuzz", ""},
        {Mode::Shrink, "--shrink", "SCENARIO", ModeForm::Count::ExactlyOne},
        {Mode::Each, "--each", "SCENARIO", ModeForm::Count::OneOrMore},
    };
    return all;
}

// Taken from modeForms, so a mode added there counts at once when an option is tested for fitting
// all of them.
std::vector<Mode> everyMode() {
    std::vector<Mode> modes;
    for (const ModeForm& m : modeForms()) {
        modes.push_back(m.mode);
    }
    return modes;
}

// The options shown on one mode's synopsis line, in table order. For an option that concerns the
// supervisor, the test here is the exact opposite of the one in supervisorOptions, so it is shown
// either on the lines of its modes or on the shared last line, not on both. --help and --version
// are left out.
std::vector<const OptionForm*> synopsisOptions(const ModeForm& mode) {
    std::vector<const OptionForm*> options;
    for (const OptionForm& o : optionForms()) {
        // A supervisor's option that some mode refuses goes on the lines of the modes it fits.
        if (fits(o, mode.mode) && (o.supervisor == Supervisor::Either || !fitsEveryMode(o)) &&
            o.kind != Kind::Help && o.kind != Kind::Version) {
            options.push_back(&o);
        }
    }
    return options;
}

// The options for the synopsis' shared last line: those that need or refuse the supervisor and fit
// all the modes. --in-process does not fit Shrink or Each, so it is not among them.
std::vector<const OptionForm*> supervisorOptions() {
    std::vector<const OptionForm*> options;
    for (const OptionForm& o : optionForms()) {
        if (o.supervisor != Supervisor::Either && fitsEveryMode(o)) {
            options.push_back(&o);
        }
    }
    return options;
}

// "Either" is right for two modes only; with the four rows of modeForms the result is "Each
// takes".
std::string_view allModesTake() {
    return modeForms().size() == 2 ? "Either takes" : "Each takes";
}

std::string synopsisText(std::string_view lead) {
    std::string text;
    // Holds the lead for the first mode and as many spaces for the later ones, so the program's
    // name starts in the same column on each mode's first line.
    std::string first(lead);
    for (const ModeForm& m : modeForms()) {
        std::vector<std::string> words;
        for (const OptionForm* o : synopsisOptions(m)) {
            // Only the option that selects this mode is written bare. The scenario mode has an
            // empty option, which equals no name, so all its options stand in brackets.
            words.push_back(synopsisWord(*o, o->name == m.option));
        }
        // The form of the operand shows how many words the mode wants: --shrink ends in SCENARIO,
        // --each in SCENARIO ..., and a mode that can do without words puts them in brackets.
        // --fuzz has no operand and adds nothing.
        if (m.count == ModeForm::Count::ExactlyOne) {
            words.emplace_back(m.operand);
        } else if (m.count == ModeForm::Count::OneOrMore) {
            words.push_back(std::string(m.operand) + " ...");
        } else if (!m.operand.empty()) {
            words.push_back('[' + std::string(m.operand) + " ...]");
        }
        text += wrapped(first + "orbflick-host", words);
        first = std::string(lead.size(), ' ');
    }
    std::vector<std::string> words;
    for (const OptionForm* o : supervisorOptions()) {
        words.push_back(synopsisWord(*o, false));
    }
    // Closes the sentence that allModesTake opens. The full stop is part of the word, so wrapping
    // cannot part them.
    words.emplace_back("too.");
    return text + wrapped("  " + std::string(allModesTake()), words);
}

// Puts together the synopsis, a short description, one entry for each option with a usage, and the
// exit statuses. Apart from the description, the parts come from the tables, so they follow a
// change there.
std::string usageText() {
    std::string text =
        synopsisText("usage: ") +
        "  Loads the plugin module (by default the OrbFlick module beside this program or, in a\n"
        "  Linux install, in ../lib/orbflick/) and plays each SCENARIO file in turn in one\n"
        "  session; with none, or with \"-\", reads statements from standard input. Options go\n"
        "  before or after the files, a value after a space or \"=\"; \"--\" ends the options.\n";
    // The widest name sets the column for all usage texts; rows without a usage count too.
    std::size_t width = 0;
    for (const OptionForm& o : optionForms()) {
        width = std::max(width, optionText(o).size());
    }
    for (const OptionForm& o : optionForms()) {
        // Only the first line of an entry carries the option's name. After it lead is cleared, so
        // resize turns it into plain padding, and the second line of --watch starts under its
        // first.
        std::string lead = "  " + optionText(o);
        for (std::size_t at = 0; at < o.usage.size();) {
            // find gives npos on the last line, which min turns into the size of the usage. Then
            // at goes one past it and the loop ends.
            const std::size_t end = std::min(o.usage.find('\n', at), o.usage.size());
            lead.resize(width + 4, ' ');
            text += lead + o.usage.substr(at, end - at) + '\n';
            lead.clear();
            at = end + 1;
        }
    }
    text += "  Statements are listed by the statement `help`.\n";
    std::string lead = "exit status: ";
    for (const ExitForm& e : exitForms()) {
        std::string status = std::to_string(e.status);
        // Pads the number to four columns, so the texts line up: "0" becomes "0" and three spaces.
        status.resize(4, ' ');
        text += lead + status + std::string(e.usage) + '\n';
        // From the second status on, spaces as wide as "exit status: " take its place.
        lead = std::string(lead.size(), ' ');
    }
    return text;
}

// Stops at the first argument that is wrong by itself. What depends on several arguments waits for
// the end of the loop, since the option that selects the mode may come after those that need it.
ParsedOptions parseOptions(int argc, const char* const* argv) {
    HostOptions o;
    // Keeps the rows of the options really typed: the field alone cannot tell a default from the
    // same value given by hand.
    std::vector<const OptionForm*> given;
    bool ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // After "--" all arguments are words, so a file whose name starts with a dash can still be
        // played.
        if (ended || !isOption(arg)) {
            o.scenarios.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            ended = true;
            continue;
        }
        // `--name=VALUE`: a long option's value may be joined to it, `-jN` a short one's.
        std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
        // Without a joined value equals is npos and substr takes the whole argument. In "--seed=5"
        // it is 6, so the name is the first six characters and the value starts at 7.
        const OptionForm* form = find(arg.substr(0, equals));
        // Tries a joined short option only when the whole argument names none. For "-j8" the first
        // two characters find --jobs, and the value is "8"; "-j=8" gives "=8", which is refused as
        // a number. A short name without a value is not split, so "-hx" stays unknown.
        if (form == nullptr && !arg.starts_with("--") && arg.size() > 2) {
            if (const OptionForm* joined = find(arg.substr(0, 2));
                joined != nullptr && !joined->value.empty()) {
                form = joined;
                equals = 1; // the value starts after it, as after `=`
            }
        }
        if (form == nullptr) {
            return usageError("unknown option " + safeText(arg));
        }
        // Refuses "--trace=1" rather than dropping the value. A joined short option cannot end up
        // here, because it is only split when it takes a value.
        if (form->value.empty() && equals != std::string_view::npos) {
            return usageError(std::string(form->name) + " takes no value");
        }
        // Help and version answer on the spot, before any check of the combination: "--fuzz
        // --trace --help" prints the usage, though --fuzz does not take --trace. Arguments after
        // them are not read.
        if (form->kind == Kind::Help) {
            return {std::nullopt, usageText(), {}};
        }
        if (form->kind == Kind::Version) {
            return {std::nullopt, "orbflick-host " ORBFLICK_VERSION_TEXT "\n", {}};
        }
        // Must come before the value is read, as the step below takes argv[i + 1] without asking
        // whether it is there.
        if (!form->value.empty() && equals == std::string_view::npos && i + 1 >= argc) {
            return usageError(needs(*form));
        }
        // A joined value wins over the next argument; only without one does the loop step on and
        // take that argument, whatever it looks like, so "--module --trace" names a file called
        // --trace. "--module=" gives an empty path, which apply refuses.
        const std::string_view value = form->value.empty() ? std::string_view()
                                       : equals != std::string_view::npos
                                           ? arg.substr(equals + 1)
                                           : std::string_view(argv[++i]);
        if (const std::string wrong = apply(o, *form, value); !wrong.empty()) {
            return usageError(wrong);
        }
        given.push_back(form);
    }
    // The mode is checked first, so the later checks may take it that the options fit it.
    // "--in-process --runs 5" without a mode is therefore told "--runs needs --fuzz", not that the
    // two options exclude each other.
    if (const std::string misfit = modeMisfit(o, given); !misfit.empty()) {
        return usageError(misfit);
    }
    if (const std::string misfit = supervisorMisfit(given); !misfit.empty()) {
        return usageError(misfit);
    }
    if (const std::string misfit = campaignMisfit(o, given); !misfit.empty()) {
        return usageError(misfit);
    }
    const ModeForm& chosen = modeForm(o.mode);
    // The modes that count their words are those an option selects, so the message can start with
    // its name: two files give "--shrink takes exactly one SCENARIO, not 2".
    if (chosen.count == ModeForm::Count::ExactlyOne && o.scenarios.size() != 1) {
        return usageError(std::string(chosen.option) + " takes exactly one " +
                          std::string(chosen.operand) + ", not " +
                          std::to_string(o.scenarios.size()));
    }
    if (chosen.count == ModeForm::Count::OneOrMore && o.scenarios.empty()) {
        return usageError(std::string(chosen.option) + " takes at least one " +
                          std::string(chosen.operand));
    }
    // isOption lets "-" through as a word, so it arrives here among the files. Only a mode that
    // takes any number of words may read standard input; the count check above has already made
    // sure that the others have at least one word.
    if (chosen.count != ModeForm::Count::Any &&
        std::find(o.scenarios.begin(), o.scenarios.end(), "-") != o.scenarios.end()) {
        return usageError(std::string(chosen.option) +
                          (chosen.count == ModeForm::Count::ExactlyOne
                               ? " takes a file, not standard input"
                               : " takes files and folders, not standard input"));
    }
    return {o, {}, {}};
}

} // namespace orbflick::host
