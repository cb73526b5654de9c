/*
 * Turns what is left of a child that crashed into a verdict, readable frame lines and a scenario
 * that plays the same statements again. readCrash comes first: it checks the numbers on the
 * child's page against the supervisor's own SessionRecord, since a crash may have written over
 * them, and yields a scene and the lines already played. The statement that was running stays in
 * the scene and out of those lines; replayText relies on this when it appends that statement last.
 * writeReplay then stores the text, in a folder replayFolderProblem can test beforehand. The
 * functions share no state: everything passes through arguments and results.
 */
#include "supervise/crash_report.h"

#include "language/safe_text.h"
#include "standin/ops.h"
#include "supervise/crash_steps.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace orbflick::host {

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
    // A tick of 0 means none could be read, so the run keeps its full count. A run of 480 that
    // faulted in tick 37 becomes a run of 37.
    if (statement.kind == Statement::Kind::Tick && tick > 0) {
        statement.count = tick;
    }
    return statement;
}

} // namespace

// The message names the closest thing known: the statement, else that it could not be read, else
// the shrinking step, else the session's step. Without a statement the verdict's place is empty,
// and tick numbers are added only beside a statement.
Verdict crashVerdict(const CrashScene& scene, Verdict::Kind kind) {
    Verdict verdict =
        Verdict::failure(kind, scene.statement ? scene.statement->where : std::string(), "");
    std::string& message = verdict.message;
    if (scene.statement) {
        verdict.statement = toText(*scene.statement);
        message = scene.what + " during " + quotedStatement(*scene.statement);
        if (scene.tick > 0) {
            verdict.tick = scene.tick;
            verdict.ticks = scene.ticks;
            message +=
                " (tick " + std::to_string(scene.tick) + " of " + std::to_string(scene.ticks) + ")";
        }
    } else if (scene.statementUnread) {
        message = scene.what + " during a statement the page does not name";
    } else if (scene.shrinking > 0) {
        message = scene.what +
                  " in a smaller session tried while shrinking the difference at "
                  "step " +
                  std::to_string(scene.shrinking) + ", played again below as found";
    } else {
        message = scene.what + " " + std::string(stepText(scene.step));
    }
    // The word holds the operation's number plus one, with a flag bit while the call has not
    // returned, so that 0 can mean no call. A 3 with the flag set is operation 2, under way. The
    // flag alone, or a number above opCount, is reported as unreadable and never cast to an Op.
    const bool underWay = (scene.lastHostCall & standin::callUnderWay) != 0;
    const std::uint32_t call = scene.lastHostCall & ~standin::callUnderWay;
    if (scene.lastHostCall == 0) {
        message += "; it had made no host call";
    } else if (call == 0 || call > standin::opCount) {
        message += "; its last host call cannot be read";
    } else {
        const auto op = static_cast<standin::Op>(call - 1);
        verdict.lastHostCall = standin::opName(op);
        verdict.inHostCall = underWay;
        message += (underWay ? "; during the host call " : "; its last host call was ") +
                   verdict.lastHostCall;
    }
    return verdict;
}

std::string crashLine(const CrashScene& scene) {
    return verdictLine(crashVerdict(scene, Verdict::Kind::Crashed));
}

std::vector<std::string> frameLines(const CrashFrames& frames) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    // A file below the current folder is shown relative to it: from /work/plugin,
    // /work/plugin/src/a.c becomes src/a.c. One that would need a leading "..", or that has no
    // relative form, keeps its full path, as do all files when the current folder cannot be read.
    const auto shown = [&](const std::string& file) {
        const std::filesystem::path path(file);
        if (!ec && path.is_absolute()) {
            const std::filesystem::path below = path.lexically_relative(here);
            if (!below.empty() && *below.begin() != "..") {
                return below.string();
            }
        }
        return file;
    };
    const auto hex = [](std::uint64_t value) {
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
        return std::string(text);
    };
    std::vector<std::string> lines;
    for (const ModuleFrame& frame : frames.inModule) {
        const std::string where = frame.module + "+" + hex(frame.offset);
        std::string line = "in ";
        // A frame without a function name falls back to module+offset. With a name but no source
        // line, both offsets are given, so that the address can still be looked up by hand.
        if (frame.function.empty()) {
            line += where;
        } else {
            line += frame.function;
            if (frame.line == 0) {
                line += "+" + hex(frame.functionOffset) + " (" + where + ")";
            }
        }
        if (frame.line > 0) {
            line += " at " + shown(frame.file) + ":" + std::to_string(frame.line);
        }
        lines.push_back(safeText(line));
    }
    const auto plural = [](std::uint64_t n) { return n == 1 ? " frame" : " frames"; };
    if (frames.moreInModule > 0) {
        lines.push_back("\u2026 and " + std::to_string(frames.moreInModule) + " more" +
                        plural(frames.moreInModule) + " in the module");
    }
    // Having no frames at all is told apart from having frames that all lie outside the module:
    // the first means the walk gave nothing, the second that it worked but met no plugin code.
    if (frames.inModule.empty() && frames.moreInModule == 0 && frames.outside == 0) {
        lines.emplace_back("no frame could be taken");
    } else if (frames.inModule.empty() && frames.moreInModule == 0) {
        lines.push_back("no frame in the module, " + std::to_string(frames.outside) +
                        plural(frames.outside) + " outside it");
    } else if (frames.outside > 0) {
        lines.push_back("\u2026 and " + std::to_string(frames.outside) + plural(frames.outside) +
                        " outside the module");
    }
    return lines;
}

std::string replayText(const std::vector<std::string>& arguments, const CrashScene& scene,
                       const std::vector<ReplayLine>& played) {
    std::string text("# ");
    text.append(commandText(arguments))
        .append("\n# ")
        .append(safeText(crashLine(scene)))
        .append("\n");
    // A line that failed is kept as a comment, so the replay shows where it stood without playing
    // it.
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

// Fills the scene as far as the page can be believed and returns early with fewer played lines
// where it cannot. What the supervisor recorded itself decides what a number on the page may mean.
CrashReading readCrash(const Progress& page, std::string what, const SessionRecord& session) {
    const Progress::Step step = page.step.get();
    const std::uint32_t source = page.source.get();
    const bool fuzz = session.drawn != nullptr;
    const std::int64_t shrinking = fuzz ? page.shrinking.get() : 0;
    CrashReading reading;
    CrashScene& scene = reading.scene;
    scene.what = std::move(what);
    scene.step = step; // a step of no name is told as such
    scene.lastHostCall = page.lastHostCall.get();
    // The page's shrinking step must equal the number of statements drawn. Any other value is
    // ignored, and the crash is read as one in the ordinary session.
    if (shrinking > 0 && static_cast<std::uint64_t>(shrinking) == session.drawn->size()) {
        // The replay is the session that found the difference, each statement of it played.
        scene.shrinking = shrinking;
        for (const Statement& statement : *session.drawn) {
            reading.played.push_back({statement, false, {}});
        }
        return reading;
    }
    const std::int64_t number = page.statement.get();

    // Sources are numbered from 1 on the page and from 0 in the vector: 3 is sources[2], while 0
    // or a number past the end gives null.
    const Source* const from =
        source >= 1 && source <= session.sources.size() ? &session.sources[source - 1] : nullptr;
    const bool typed = !fuzz && from != nullptr && from->standardInput;
    // How many statements of that source had begun, the one that ran among them, when the
    // source can hold that many. Lines from standard input are the supervisor's own record.
    std::optional<std::size_t> begun;
    if (number >= 0) {
        const auto count = static_cast<std::size_t>(number);
        // A random session needs an exact match, because its record must end with the statement
        // that was running. A file needs only a count it can hold, and typed input has no such
        // bound here.
        if (fuzz ? count == session.drawn->size()
                 : from != nullptr && (typed || count <= from->statements.size())) {
            begun = count;
        }
    }

    if (step == Progress::Step::Playing && number != 0) {
        // A number of 0 skips this block, so begun is at least 1 wherever it is set here. That
        // keeps back() and the index *begun - 1 within their vectors.
        if (!begun) {
            scene.statementUnread = true;
        } else if (fuzz) {
            scene.statement = session.drawn->back();
        } else if (typed) {
            scene.statement = session.running; // none: between two lines
        } else {
            scene.statement = from->statements[*begun - 1];
        }
    }
    if (scene.statement && scene.statement->kind == Statement::Kind::Tick) {
        // A tick of another run, or of none, is left out: the replay plays the whole run.
        const std::int64_t tick = page.tick.get();
        const std::int64_t ticks = page.ticks.get();
        // The page's total must match the statement's own count, which rules out numbers left from
        // an earlier run of ticks.
        if (ticks == scene.statement->count && tick >= 1 && tick <= ticks) {
            scene.tick = tick;
            scene.ticks = ticks;
        }
    }

    std::vector<ReplayLine>& played = reading.played;
    // In these steps no statement has been played yet. The other two conditions cover a page whose
    // source, or whose count in a random session, cannot be matched to the record.
    if (step == Progress::Step::Starting || step == Progress::Step::LoadingModule ||
        step == Progress::Step::OnLoad || (!fuzz && from == nullptr) || (fuzz && !begun)) {
        return reading;
    }
    const bool current = scene.statement.has_value();
    if (fuzz) {
        // begun counts the running statement, which replayText adds itself. With 5 begun and the
        // fifth running, 4 are listed; between statements, all 5 are.
        const std::size_t upTo = *begun - (current ? 1 : 0);
        for (std::size_t k = 0; k < upTo; ++k) {
            played.push_back({(*session.drawn)[k], false, {}});
        }
        return reading;
    }
    const std::uint32_t cutSource = page.cutSource.get();
    const std::int64_t cutStatement = page.cutStatement.get();
    const std::int64_t cutTicks = page.cutTicks.get();
    // firstSource counts from 0 and source from 1, so the loop ends with the file that was being
    // played, where i + 1 == source. Earlier files ran to their end unless one was cut short.
    for (std::uint32_t i = session.firstSource; i < source; ++i) {
        const Source& file = session.sources[i];
        if (file.standardInput) {
            // Typed lines come from the supervisor's record, with the failed ones among them, as
            // the source's own statements are not used for standard input.
            played.insert(played.end(), session.typed.begin(), session.typed.end());
            continue;
        }
        std::size_t upTo = file.statements.size();
        if (i + 1 == source) {
            if (!begun) {
                break; // how far it got in its last file cannot be read
            }
            upTo = *begun - (current ? 1 : 0);
        }
        // A file an interrupt cut short: what ran of it.
        const bool cut = cutSource == i + 1 && cutStatement >= 1 &&
                         static_cast<std::uint64_t>(cutStatement) <= file.statements.size();
        const std::size_t cutAt = cut ? static_cast<std::size_t>(cutStatement) : 0;
        if (cut) {
            // The cut statement is left out here and added below as far as it ran. A cut at
            // statement 4 after 120 of 1000 ticks gives statements 1 to 3, then a run of 120. A
            // cut statement that is not a run of ticks, or that had finished no tick, adds
            // nothing.
            upTo = std::min(upTo, cutAt - 1);
        }
        for (std::size_t k = 0; k < upTo; ++k) {
            played.push_back({file.statements[k], false, {}});
        }
        if (cut && file.statements[cutAt - 1].kind == Statement::Kind::Tick && cutTicks >= 1 &&
            cutTicks <= file.statements[cutAt - 1].count) {
            Statement ran = file.statements[cutAt - 1];
            ran.count = cutTicks;
            played.push_back({ran, false, {}});
        }
    }
    return reading;
}

// Returns an empty string when a replay can be written there, otherwise the reason. It makes the
// folder if needed and leaves it in place.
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
    // Taken at once, before another library call can change errno; it is used only if the open
    // failed.
    const int reason = errno;
    if (file == nullptr) {
        return "cannot write into the folder " + safeText(folder) + ": " +
               safeText(std::generic_category().message(reason));
    }
    std::fclose(file);
    std::filesystem::remove(probe, ec);
    return {};
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    // A backslash is used only where the folder is already written with backslashes alone: C:\runs
    // gets one, while C:/runs and plain runs get a slash.
    const char separator =
        folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? '\\'
                                                                                        : '/';
    return folder == "."                                     ? name
           : folder.ends_with('/') || folder.ends_with('\\') ? folder + name
                                                             : folder + separator + name;
}

// Returns the path written and throws std::runtime_error on failure, so a returned path names a
// file that was written and closed without error.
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
    // The stamp is only as fine as a second; the id tells apart children whose replays are written
    // within the same one.
    const std::string name =
        "orbflick-crash-" + std::string(stamp) + "-" + std::to_string(id) + ".scenario";
    const std::string path = pathInFolder(folder, name);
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
        // The file is closed even after a short write, but the first failure's reason is kept.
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

} // namespace orbflick::host
