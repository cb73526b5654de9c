#pragma once

// The platform's part of running a child: a program (the host itself, as a rule) started with
// a page of memory both map and a link between the two, its output passed through or kept.
// What is the same everywhere is in child_runner.cpp.

#include "engine/progress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

// The environment variable that makes the host program the child of a supervised session; its
// value names what the supervisor handed over.
inline constexpr const char* childVariable = "ORBFLICK_HOST_SESSION";

// How a child ended.
struct ChildEnd {
    enum class Kind { Exited, Crashed, Killed };
    Kind kind = Kind::Exited; // Killed: the supervisor ended it
    int status = 0;           // Exited: its exit status
    std::string crash;        // Crashed: "SIGSEGV, segmentation fault", "0xC0000005, ..."
    bool brokenPipe = false;  // Crashed by writing into a closed pipe: no fault of the plugin
};

// What a child is started as.
struct ChildStart {
    std::string program;                  // empty: this program again
    std::vector<std::string> arguments;   // without the program's own name
    std::vector<std::string> environment; // NAME=VALUE each, over this process's own
    // Its standard output and error kept here, or else this process's own.
    bool capture = false;
    std::size_t captureLimit = std::size_t{16} << 20U; // bytes kept of each; the rest is read
};

// A child's standard output or error, as much as is kept of it.
struct CapturedStream {
    std::string text;
    bool cut = false; // it wrote more than is kept

    void add(const char* bytes, std::size_t size, std::size_t limit);
};

// The supervisor's side.
class ChildProcess {
public:
    // Starts the child with a fresh page and a link to it.
    explicit ChildProcess(const ChildStart& start);
    ~ChildProcess(); // ends the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] Progress& progress();
    [[nodiscard]] long id() const;

    enum class Event { Byte, Ended, Waiting };
    // Waits up to `milliseconds` for a byte from the child or for its end, keeping what it
    // writes meanwhile when that is captured; a signal to this process ends the wait early,
    // as Waiting.
    Event wait(int milliseconds, unsigned char& byte);
    // False when the child has gone.
    bool send(std::string_view bytes);
    // Asks the child for the frames of its call into the plugin that hangs, which it sends
    // over the link (see crash_capture.h).
    void askForFrames();
    // Ends the child at once.
    void kill();
    // Waits for the child's end and tells how it came; what it wrote last is kept by then.
    ChildEnd end();
    // Empty unless captured.
    [[nodiscard]] const CapturedStream& output() const;
    [[nodiscard]] const CapturedStream& error() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The child's side, found from the environment (and removed from it, so the plugin and what it
// starts never see it); nullopt when this process is no child.
class SupervisorLink {
public:
    static std::optional<SupervisorLink> fromEnvironment();
    ~SupervisorLink();
    SupervisorLink(SupervisorLink&&) noexcept;
    SupervisorLink& operator=(SupervisorLink&&) = delete;
    SupervisorLink(const SupervisorLink&) = delete;
    SupervisorLink& operator=(const SupervisorLink&) = delete;

    [[nodiscard]] Progress& progress();
    // Exactly `size` bytes, or false at the link's end.
    bool receive(char* bytes, std::size_t size);
    bool send(unsigned char byte);
    // In one write, so that the supervisor reads them as they come, not a byte at a look.
    bool send(std::string_view bytes);
    // What the link is written through, for a crash handler that can call nothing of this:
    // a descriptor, or on Windows a handle.
    [[nodiscard]] std::intptr_t handle() const;
#if defined(_WIN32)
    // The event the supervisor sets to ask for the frames of a call that hangs, a handle.
    [[nodiscard]] std::intptr_t framesRequest() const;
#endif

private:
    struct Parts;
    explicit SupervisorLink(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

} // namespace orbflick::host
