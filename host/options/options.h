#pragma once

// The host's options and modes, written once: parsing, the usage text of --help with its
// synopsis and the generated synopsis and option entries of the manuals all work from these
// tables.

#include "verdict/status.h" // the exit statuses the usage text lists

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

// What a session plays: scenario files, a random session against the model of the rules, or
// one failing file again and again to find its smallest form; or what plays many sessions:
// every scenario file a session of its own.
enum class Mode { Scenarios, Fuzz, Shrink, Each };

struct ModeForm {
    // How many of its operand a mode takes: any number, standard input among them, or files
    // (and folders) only, exactly one or at least one.
    enum class Count { Any, ExactlyOne, OneOrMore };
    Mode mode;
    std::string_view option;  // what selects it, `--fuzz`; empty for the mode without one
    std::string_view operand; // what it takes as the words that are not options, as many as
                              // given (`SCENARIO`); empty: none
    Count count = Count::Any;
};

// The modes, the one without an option first.
const std::vector<ModeForm>& modeForms();
std::vector<Mode> everyMode();

struct HostOptions {
    std::optional<std::string> modulePath; // none: the module beside the program
    bool trace = false;
    bool explain = false;
    bool watch = false;
    Mode mode = Mode::Scenarios;
    std::uint64_t seed = 1;
    std::uint64_t ticks = 100'000;
    bool inProcess = false;
    std::uint64_t timeout = 10;          // seconds a call into the plugin may take; 0 for no limit
    std::optional<std::string> crashDir; // none: the current folder
    bool noShrink = false;               // a failure's replay as played
    std::uint64_t shrinkTime = 30;       // seconds shrinking a failure may take
    std::uint64_t jobs = 0;              // sessions at once; 0: as many as the cores
    std::optional<std::string> junit;    // where the report of the files or seeds is written
    // A campaign of --fuzz: this many seeds from `seed`, and at most this many seconds; 0 for
    // no limit. Neither given: one session of exactly its seed.
    std::uint64_t runs = 0;
    std::uint64_t seconds = 0;
    std::optional<std::string> failuresDir; // none: the host's own folder in the current one
    bool noFailures = false;                // a campaign that neither reads nor keeps failures
    bool failed = false;                    // only the files that failed last time
    std::vector<std::string> scenarios;

    // --fuzz with --runs or --seconds: many seeds, over --jobs workers.
    [[nodiscard]] bool campaign() const { return mode == Mode::Fuzz && (runs > 0 || seconds > 0); }
};

struct OptionForm {
    enum class Kind { Flag, Mode, Number, Path, Help, Version };
    // A supervisor runs the session of any mode in a child process, unless an option refuses
    // it (--in-process); some options only a supervisor can honour.
    enum class Supervisor { Either, Refused, Needed };

    std::string_view name{};      // `--module`
    std::string_view shortName{}; // `-h`; empty for none
    std::string_view value{};     // what follows it, `PATH`; empty for a flag
    std::string usage{};          // its lines in the usage text, joined by '\n'; empty for none
    // What the manuals say, with `code` and *value* marked as in the statement language.
    std::string text{};
    Kind kind = Kind::Flag;                // a Mode selects the mode whose option it is
    std::vector<Mode> modes = everyMode(); // the modes it fits
    Supervisor supervisor = Supervisor::Either;
    bool HostOptions::*flag = nullptr;                       // what a Flag sets
    std::optional<std::string> HostOptions::*path = nullptr; // what a Path sets
    std::uint64_t HostOptions::*number = nullptr; // what a Number sets, from least to most
    std::uint64_t least = 0;
    std::uint64_t most = 0;
    // What a Number is by default, as its entry says it, where that is not its value.
    std::string_view byDefault{};
    // Under --fuzz, whether it makes a campaign (--runs), needs one (--jobs), or neither.
    enum class Campaign { Neither, Makes, Needs };
    Campaign campaign = Campaign::Neither;
};

const std::vector<OptionForm>& optionForms();

// The options of a mode's line of the synopsis, in table order: those that fit it, but for the
// ones of the supervisor, which go for every mode, and --help and --version.
std::vector<const OptionForm*> synopsisOptions(const ModeForm& mode);
// The options of the supervisor, named once below the modes' lines after allModesTake().
std::vector<const OptionForm*> supervisorOptions();
std::string_view allModesTake(); // `Either takes`

// The lines of the synopsis as --help prints them after `lead` (`usage: `): one per mode, each
// wrapped under 80 columns, then the line of the supervisor's options.
std::string synopsisText(std::string_view lead);

// What --help prints.
std::string usageText();

// The line that follows a usage error.
inline constexpr std::string_view helpHint = "Try 'orbflick-host --help'.";

// The options to run with, or what to print instead: --help and --version on standard output;
// a usage error as one message (without the program's name, shown safely), to be followed by
// helpHint on standard error, its verdict Usage.
struct ParsedOptions {
    std::optional<HostOptions> options;
    std::string out;
    std::string error;
};

// GNU habits over the table: options anywhere among the files, `--name=VALUE` beside
// `--name VALUE`, `--` ends the options, a lone `-` is standard input.
ParsedOptions parseOptions(int argc, const char* const* argv);

} // namespace orbflick::host
