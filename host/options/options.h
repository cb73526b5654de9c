#pragma once

// The host's options, written once: parsing, the usage text of --help and the generated
// option entries of the manuals all work from this table.

#include "verdict/status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

struct HostOptions {
    std::optional<std::string> modulePath; // none: the module beside the program
    bool trace = false;
    bool explain = false;
    bool watch = false;
    bool fuzz = false;
    std::uint64_t seed = 1;
    std::uint64_t ticks = 100'000;
    bool inProcess = false;
    std::uint64_t timeout = 10;          // seconds a call into the plugin may take; 0 for no limit
    std::optional<std::string> crashDir; // none: the current folder
    std::vector<std::string> scenarios;
};

struct OptionForm {
    enum class Kind { Flag, Number, Path, Help, Version };
    // How it goes with --fuzz: either way, only with it, or never with it.
    enum class Fuzz { Either, Only, Never };

    std::string_view name{};      // `--module`
    std::string_view shortName{}; // `-h`; empty for none
    std::string_view value{};     // what follows it, `PATH`; empty for a flag
    std::string usage{};          // its lines in the usage text, joined by '\n'; empty for none
    // What the manuals say, with `code` and *value* marked as in the statement language.
    std::string text{};
    Kind kind = Kind::Flag;
    Fuzz fuzz = Fuzz::Either;
    bool supervision = false;          // only for a supervised session: refused with --in-process
    bool HostOptions::*flag = nullptr; // what a Flag sets
    std::optional<std::string> HostOptions::*path = nullptr; // what a Path sets
    std::uint64_t HostOptions::*number = nullptr; // what a Number sets, from least to most
    std::uint64_t least = 0;
    std::uint64_t most = 0;
};

const std::vector<OptionForm>& optionForms();

// What --help prints.
std::string usageText();

// The line that follows a usage error.
inline constexpr std::string_view helpHint = "Try 'orbflick-host --help'.";

// The options to run with, or what to print and the exit status instead: --help and
// --version on standard output with 0; a usage error as one message (without the program's
// name, shown safely), to be followed by helpHint on standard error, with 2.
struct ParsedOptions {
    std::optional<HostOptions> options;
    std::string out;
    std::string error;
    int status = 0;
};

// GNU habits over the table: options anywhere among the files, `--name=VALUE` beside
// `--name VALUE`, `--` ends the options, a lone `-` is standard input.
ParsedOptions parseOptions(int argc, const char* const* argv);

} // namespace orbflick::host
