#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

// A frame of the plugin's module on the thread that crashed or hung, as the module's debug
// information names it, or its symbols where it has none.
struct ModuleFrame {
    std::string function;             // "OrbFlick::onViewportTick()"; "" when nothing names it
    std::uint64_t functionOffset = 0; // how far into function, told when no line is known
    std::string file;                 // its source file; "" when no line is known
    std::int64_t line = 0;
    std::string module;       // the module file's name: "OrbFlick.so"
    std::uint64_t offset = 0; // where in the module, as its own addresses count
};

// That thread's frames: those in the module, innermost first, and how many others there were.
struct CrashFrames {
    std::vector<ModuleFrame> inModule;
    std::uint64_t moreInModule = 0; // beyond those taken
    std::uint64_t outside = 0;      // of the host and the system
};

// How a session, a file or a statement ended: what, where and why. The engine, the random
// sessions and the supervisor return verdicts; the failure lines, the crash lines and the
// replays are made from them where the program meets its streams.
struct Verdict {
    // Kept to one byte: a supervised session passes kinds between its two processes.
    enum class Kind : std::uint8_t {
        Held,              // it did what it does; every expectation held
        Quit,              // `quit` or `exit`: the session ends with what it has so far
        Interrupted,       // a request to interrupt stopped the statement
        ExpectationFailed, // under --fuzz, also a difference from the model
        PluginFailed,      // an exception left the plugin
        WatchFailed,       // --watch loaded the changed module again and its plugin failed
        Malformed,         // a line that is no statement
        UnusableModule,    // it cannot be loaded or fails the record check
        UnusableFile,      // a file, or standard input, that cannot be read
        UnusableOutput,    // standard output or error that cannot be written
        Usage,             // the command line asks for what cannot be done
        Crashed,
        Hung,
        EndedProcess, // the plugin ended the process itself
        Stopped,      // a signal ended the session in order
    };

    Kind kind = Kind::Held;
    std::string where; // "t.scenario:12", "stdin:3", "onLoad"; "" for none; safe to print
    // where, when it names a line of a source: "t.scenario" and 12; else "" and 0.
    std::string source;
    std::int64_t line = 0;
    std::string message;      // what happened, without where; safe to print
    std::string statement;    // the statement that ran, as a scenario line; "" for none
    std::int64_t tick = 0;    // 1-based in the run of ticks it ended in, else 0
    std::int64_t ticks = 0;   // that run's count
    std::string lastHostCall; // the last host call the plugin made, "" for none or unknown
    bool inHostCall = false;  // that call had not returned
    // A crash or a hang: the thread's frames, where they could be taken; empty otherwise.
    std::optional<CrashFrames> frames;
    int signal = 0; // Stopped: the signal's number
    // A crash or a hang: the scenario that replays it, to be written into a file named with
    // replayId; a difference under --fuzz: the scenario that shows it.
    std::string replay;
    long replayId = 0;
    // How the replay was shrunk, one line told after the verdict's own ("shrunk from 291 to
    // 3 statements ..."); "" where it was not.
    std::string shrunk;
    // How it fails, as shrinking tells one way from another: a failure with the same way is the
    // same fault ("difference in ball velocity at tick"); "" where it is not known.
    std::string way;
    // A crash's replay written as played that could be shrunk: the report says how.
    bool shrinkable = false;
    bool goesOn = false; // a crash at a terminal: a fresh session takes over
    // This process's own output cannot be written: it decides the status alone, as what the
    // session said of itself is lost.
    bool final = false;
    // Failures of the same step after this one, told after it: onUnload's, then deleteMe's.
    std::vector<Verdict> more;

    // Only a kind, as a process that played a line tells the one that read it.
    static Verdict of(Kind kind) {
        Verdict verdict;
        verdict.kind = kind;
        return verdict;
    }
    static Verdict stoppedBy(int signal) {
        Verdict verdict = of(Kind::Stopped);
        verdict.signal = signal;
        return verdict;
    }
    // where, as a statement's place or a step's name, read for its source and line too.
    static Verdict failure(Kind kind, std::string where, std::string message);
};

// The plugin crashed, hung or ended the process: only a supervisor tells these.
inline bool isCrash(Verdict::Kind kind) {
    return kind == Verdict::Kind::Crashed || kind == Verdict::Kind::Hung ||
           kind == Verdict::Kind::EndedProcess;
}

// What a session's verdicts are kept in, in the order they came.
using Verdicts = std::vector<Verdict>;

// Told each verdict once, as it comes: where a failure is printed while the session goes on.
using VerdictSink = std::function<void(const Verdict&)>;

// The kind's name, for a report or a test: "expectation failed".
std::string_view kindName(Verdict::Kind kind);
// One past the last kind: a byte from another process is checked against it.
inline constexpr unsigned kindCount = static_cast<unsigned>(Verdict::Kind::Stopped) + 1;

// The line a failure is reported with, without the program's name: "WHERE: MESSAGE", or either
// alone where the other is empty.
std::string verdictLine(const Verdict& verdict);

} // namespace orbflick::host
