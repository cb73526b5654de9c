// orbflick-host: loads a plugin module as the framework does and plays scripted sessions.
#include "console.h"
#include "default_module.h"
#include "exit_status.h"
#include "plugin_host.h"
#include "random_session.h"
#include "report.h"
#include "safe_text.h"
#include "sources.h"
#include "watch.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const usage =
    "usage: orbflick-host [--module PATH] [--trace] [--explain] [--watch] [SCENARIO ...]\n"
    "       orbflick-host [--module PATH] --fuzz [--seed N] [--ticks M]\n"
    "  Loads the plugin module (by default the OrbFlick module beside this program or, in a\n"
    "  Linux install, in ../lib/orbflick/) and plays each SCENARIO file in turn in one\n"
    "  session; with none, or with \"-\", reads statements from standard input.\n"
    "  --module PATH  the module file to load\n"
    "  --trace        print every host call the plugin makes\n"
    "  --explain      for each shot that did not push, print why\n"
    "  --watch        play a private copy of the module and load it again when the file\n"
    "                 changes (looked at before each line read from standard input)\n"
    "  --fuzz         play a random session (seed N, default 1; M ticks, default 100000)\n"
    "                 against a model of the plugin's rules; on the first difference print\n"
    "                 the seed, the step and a scenario that replays it\n"
    "  --help         print this text\n"
    "  --version      print the host's version\n"
    "  Statements are listed by the statement `help`.\n"
    "exit status: 0 every expectation held, 1 one failed or the plugin failed,\n"
    "             2 usage error, unreadable file, malformed line or unusable module\n";

struct Options {
    std::string modulePath;
    bool trace = false;
    bool explain = false;
    bool watch = false;
};

int play(const Options& options, const std::vector<Source>& sources) {
    // Declared first so that its copies go after the host has unloaded the module.
    std::optional<ModuleWatch> watch;
    PluginHost host(std::cout, std::cerr, options.trace, options.explain);
    int code = exitOk;
    try {
        std::function<PluginHost::ModuleSource()> fetch;
        if (options.watch) {
            watch.emplace(options.modulePath);
            fetch = [&watch] { return watch->fetch(); };
        }
        code = toExit(host.open(options.modulePath, fetch));
    } catch (const ModuleError& e) {
        report(std::cerr, e.what());
        return exitUsage;
    }
    for (const Source& source : sources) {
        if (code != exitOk) {
            break;
        }
        if (source.standardInput) {
            code = playStandardInput(host, watch ? &*watch : nullptr);
            continue;
        }
        for (const Statement& statement : source.statements) {
            code = toExit(host.run(statement));
            if (code != exitOk) {
                break;
            }
        }
    }
    const int closed = toExit(host.close());
    return code != exitOk ? code : closed;
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::string modulePath = defaultModulePath();
        bool trace = false;
        bool fuzz = false;
        std::uint64_t seed = 1;
        std::uint64_t ticks = 100'000;
        std::vector<std::string> names;
        bool explain = false;
        bool watch = false;
        const auto wholeArgument = [&](int& i, std::uint64_t max) -> std::optional<std::uint64_t> {
            std::uint64_t value = 0;
            if (i + 1 >= argc) {
                return std::nullopt;
            }
            const std::string text = argv[++i];
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc{} || end != text.data() + text.size() || value > max) {
                return std::nullopt;
            }
            return value;
        };
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--help") {
                std::cout << usage;
                return exitOk;
            }
            if (arg == "--version") {
                std::cout << "orbflick-host " << ORBFLICK_VERSION_TEXT << "\n";
                return exitOk;
            }
            if (arg == "--trace") {
                trace = true;
            } else if (arg == "--explain") {
                explain = true;
            } else if (arg == "--watch") {
                watch = true;
            } else if (arg == "--fuzz") {
                fuzz = true;
            } else if (arg == "--seed" || arg == "--ticks") {
                const std::optional<std::uint64_t> value =
                    wholeArgument(i, arg == "--seed" ? UINT64_MAX : 10'000'000'000ULL);
                if (!value) {
                    std::cerr << "orbflick-host: " << arg << " needs a whole number\n" << usage;
                    return exitUsage;
                }
                (arg == "--seed" ? seed : ticks) = *value;
            } else if (arg == "--module") {
                if (i + 1 >= argc) {
                    std::cerr << "orbflick-host: --module needs a path\n" << usage;
                    return exitUsage;
                }
                modulePath = argv[++i];
            } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
                std::cerr << "orbflick-host: unknown option " << safeText(arg) << "\n" << usage;
                return exitUsage;
            } else {
                names.push_back(arg);
            }
        }
        if (fuzz) {
            if (!names.empty() || trace) {
                std::cerr << "orbflick-host: --fuzz takes no scenario and no --trace\n" << usage;
                return exitUsage;
            }
            if (explain || watch) {
                std::cerr << "orbflick-host: --fuzz takes no --explain and no --watch\n" << usage;
                return exitUsage;
            }
            return playRandomSession(modulePath, seed, static_cast<std::int64_t>(ticks), std::cout,
                                     std::cerr);
        }
        // Every file is read and checked before anything runs.
        const std::vector<Source> sources = readSources(names);
        return play(Options{modulePath, trace, explain, watch}, sources);
    } catch (const std::exception& e) {
        // A malformed line, an unreadable file, or what no step above could report.
        report(std::cerr, e.what());
        return exitUsage;
    }
}
