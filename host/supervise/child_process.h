#pragma once

// The platform's part of a supervised session: the host program run again as a child that
// plays the session, a page of memory both map, and a link between the two. The rest of the
// supervision is the same everywhere (supervisor.cpp).

#include "engine/progress.h"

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

// The supervisor's side.
class ChildProcess {
public:
    // Starts this program again with these arguments (without the program's own name), with
    // `environment` (NAME=VALUE each) added to its own, and a fresh page.
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment);
    ~ChildProcess(); // ends the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] Progress& progress();
    [[nodiscard]] long id() const;

    enum class Event { Byte, Ended, Waiting };
    // Waits up to `milliseconds` for a byte from the child or for its end; a signal to this
    // process ends the wait early, as Waiting.
    Event wait(int milliseconds, unsigned char& byte);
    // False when the child has gone.
    bool send(std::string_view bytes);
    // Ends the child at once.
    void kill();
    // Waits for the child's end and tells how it came.
    ChildEnd end();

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

private:
    struct Parts;
    explicit SupervisorLink(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

} // namespace orbflick::host
