#include "crash_report.h"

#include "crash_steps.h"
#include "safe_text.h"
#include "standin/world.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

// What the session was doing outside a statement, as a person knows the step.
std::string_view stepText(Progress::Step step) {
    for (const CrashStep& known : crashSteps) {
        if (known.step == step) {
            return known.text;
        }
    }
    return "at a step the page does not name"; // a page the child wrote over as it crashed
}

std::string quotedStatement(const Statement& statement) {
    return quotedText(toText(statement));
}

// The statement as it ran up to the fault: a run of ticks only as far as it got.
Statement asFarAsItRan(Statement statement, std::int64_t tick) {
    if (statement.kind == Statement::Kind::Tick && tick > 0) {
        statement.count = tick;
    }
    return statement;
}

std::string shellQuoted(const std::string& word) {
    const bool plain = !word.empty() &&
                       word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789-_./=:+,@%") == std::string::npos;
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

std::string crashLine(const CrashScene& scene) {
    std::string line;
    if (scene.statement) {
        line = scene.statement->where + ": " + scene.what + " during " +
               quotedStatement(*scene.statement);
        if (scene.tick > 0) {
            line +=
                " (tick " + std::to_string(scene.tick) + " of " + std::to_string(scene.ticks) + ")";
        }
    } else {
        line = scene.what + " " + std::string(stepText(scene.step));
    }
    if (scene.lastHostCall == 0) {
        return line + "; it had made no host call";
    }
    const auto op = static_cast<standin::Op>(scene.lastHostCall - 1);
    return line + "; its last host call was " + std::string(standin::opName(op));
}

std::string replayText(const std::vector<std::string>& arguments, const CrashScene& scene,
                       const std::vector<ReplayLine>& played) {
    std::string command = "orbflick-host";
    for (const std::string& argument : arguments) {
        command.append(" ").append(shellQuoted(argument));
    }
    std::string text("# ");
    text.append(safeText(command)).append("\n# ").append(safeText(crashLine(scene))).append("\n");
    for (const ReplayLine& line : played) {
        if (line.failed) {
            text.append("# failed on the way: ").append(safeText(line.text));
        } else {
            text.append(toText(line.statement));
        }
        text.push_back('\n');
    }
    if (scene.statement) {
        text += toText(asFarAsItRan(*scene.statement, scene.tick)) + "\n";
    } else if (scene.step == Progress::Step::WatchReload) {
        // Where --watch loaded the changed file: played with that file, the same load.
        text += "module reload\n";
    }
    return text;
}

std::string replayFolderProblem(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        return "cannot make the folder " + safeText(folder) + ": " +
               safeText(ec ? ec.message() : "it is not a folder");
    }
    // A replay is worth most after a long session: better refused now than lost then.
    const std::filesystem::path probe = std::filesystem::path(folder) / ".orbflick-host-can-write";
    std::FILE* file = std::fopen(probe.string().c_str(), "wb");
    const int reason = errno;
    if (file == nullptr) {
        return "cannot write into the folder " + safeText(folder) + ": " +
               safeText(std::generic_category().message(reason));
    }
    std::fclose(file);
    std::filesystem::remove(probe, ec);
    return {};
}

std::string writeReplay(const std::string& folder, long id, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw std::runtime_error("cannot make the folder " + safeText(folder) + ": " +
                                 safeText(ec.message()));
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string name =
        "orbflick-crash-" + std::string(stamp) + "-" + std::to_string(id) + ".scenario";
    // Named as the folder was given: the current folder's replay by its name alone, another's
    // with the separator its path already uses.
    const char separator =
        folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? '\\'
                                                                                        : '/';
    const std::string path = folder == "." ? name
                             : folder.ends_with('/') || folder.ends_with('\\')
                                 ? folder + name
                                 : folder + separator + name;
    if (std::filesystem::exists(path, ec)) {
        throw std::runtime_error("cannot write the replay " + safeText(path) + ": it exists");
    }
    // The reason is the failed call's own: a full disk may show only when fclose writes.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr;
    int reason = written ? 0 : errno;
    if (file != nullptr) {
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            written = false;
            reason = errno;
        }
        if (std::fclose(file) != 0 && written) {
            written = false;
            reason = errno;
        }
    }
    if (!written) {
        // Half a replay would play as something else: none at all.
        std::filesystem::remove(path, ec);
        throw std::runtime_error("cannot write the replay " + safeText(path) + ": " +
                                 safeText(std::generic_category().message(reason)));
    }
    return path;
}
