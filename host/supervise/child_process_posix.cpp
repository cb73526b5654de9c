// A child on Linux: posix_spawn (of this program, as a rule), a memfd page, a socket pair for
// the lines and their outcomes, and pipes for its output when that is kept.
#include "supervise/child_process.h"

#include "supervise/crash_capture.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orbflick::host {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

class Mapping {
public:
    explicit Mapping(int fd) {
        void* at = ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (at == MAP_FAILED) {
            fail("cannot map the session's page");
        }
        at_ = at;
    }
    ~Mapping() { ::munmap(at_, sizeof(Progress)); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    [[nodiscard]] Progress& progress() const { return *static_cast<Progress*>(at_); }

private:
    void* at_ = nullptr;
};

// The lowest free number is handed out first: with a standard descriptor closed, the page or
// the link would take its place, and the child's standard stream, once its own is set up,
// would be the page or the link. Kept above them, the child sees its standard descriptors as
// this process has them.
int aboveStandard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return moved;
}

bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

std::string signalText(int number) {
    const char* name = ::sigabbrev_np(number);
    const char* what = ::sigdescr_np(number);
    if (name == nullptr || what == nullptr) {
        return "signal " + std::to_string(number);
    }
    return std::string("SIG") + name + ", " + lowerFirst(what);
}

constexpr int pollMilliseconds = 50;

// The read end of a pipe the child writes its output into, and what came of it.
struct Captured {
    Descriptor from;
    CapturedStream kept;

    // Takes what is there without waiting; closes at the end of it.
    void take(std::size_t limit) {
        std::array<char, 1U << 16U> chunk{};
        while (from.get() >= 0) {
            const ssize_t got = ::read(from.get(), chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            if (got <= 0) {
                from.reset();
                return;
            }
            kept.add(chunk.data(), static_cast<std::size_t>(got), limit);
        }
    }
};

// The descriptors a child is given: its standard input, its output and error (-1 for this
// process's own) and, under their own numbers, the page and the link.
struct Given {
    int input;
    int output;
    int error;
    int page;
    int link;
};

// Started as posix_spawn starts it, in this process's memory until the program runs: a fork
// would copy every page table of the supervisor, and then each page that either side writes
// while the child runs.
pid_t spawn(const std::string& program, std::vector<char*>& argv, std::vector<char*>& envp,
            const Given& given) {
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        fail("cannot start the session");
    }
    if (given.input >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, given.input, STDIN_FILENO);
    }
    if (given.output >= 0 && given.error >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, given.output, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, given.error, STDERR_FILENO);
    }
    // A descriptor given its own number is kept open across exec.
    ::posix_spawn_file_actions_adddup2(&actions, given.page, given.page);
    ::posix_spawn_file_actions_adddup2(&actions, given.link, given.link);
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        errno = failed;
        fail("cannot start the session");
    }
    return pid;
}

// A pipe for one standard stream of the child: ours to read, without waiting; theirs above
// the standard descriptors, so that it is still there once theirs are set up.
void makeCapture(Captured& ours, Descriptor& theirs) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        fail("cannot keep the session's output");
    }
    ours.from.reset(aboveStandard(ends[0]));
    theirs.reset(aboveStandard(ends[1]));
    if (ours.from.get() < 0 || theirs.get() < 0 ||
        ::fcntl(ours.from.get(), F_SETFL, O_NONBLOCK) != 0) {
        fail("cannot keep the session's output");
    }
}

} // namespace

struct ChildProcess::Parts {
    Descriptor link;
    Descriptor page;
    std::optional<Mapping> mapping;
    pid_t pid = -1;
    bool reaped = false;
    bool killed = false;
    bool asked = false; // for the frames of a hang
    ChildEnd end;
    std::size_t captureLimit = 0;
    Captured output;
    Captured error;

    void takeOutput() {
        output.take(captureLimit);
        error.take(captureLimit);
    }
};

ChildProcess::ChildProcess(const ChildStart& start) : parts_(std::make_unique<Parts>()) {
    const std::vector<std::string>& environment = start.environment;
    parts_->page.reset(aboveStandard(::memfd_create("orbflick-host-session", MFD_CLOEXEC)));
    if (parts_->page.get() < 0 || ::ftruncate(parts_->page.get(), sizeof(Progress)) != 0) {
        fail("cannot make the session's page");
    }
    parts_->mapping.emplace(parts_->page.get());
    new (&parts_->mapping->progress()) Progress();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        fail("cannot link to the session");
    }
    parts_->link.reset(aboveStandard(ends[0]));
    const int reason = errno;
    Descriptor theirs(aboveStandard(ends[1]));
    if (parts_->link.get() < 0) {
        errno = reason;
        fail("cannot link to the session");
    }
    if (theirs.get() < 0) {
        fail("cannot link to the session");
    }

    // Ours over the inherited ones of the same name: the first of a name is the one read.
    std::vector<std::string> env(environment.begin(), environment.end());
    const auto overridden = [&environment](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(environment.begin(), environment.end(),
                           [name](const std::string& e) { return e.starts_with(name); });
    };
    for (char** e = environ; *e != nullptr; ++e) {
        if (!overridden(*e)) {
            env.emplace_back(*e);
        }
    }
    env.push_back(std::string(childVariable) + "=" + std::to_string(parts_->page.get()) + "," +
                  std::to_string(theirs.get()) + "," + std::to_string(::getpid()));
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // The program's own path rather than /proc/self/exe, so that the child is known by its
    // name in a list of processes.
    std::string program = start.program.empty()
                              ? std::filesystem::read_symlink("/proc/self/exe").string()
                              : start.program;
    std::vector<std::string> args(1, std::filesystem::path(program).filename().string());
    args.insert(args.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // Standard input is the supervisor's to read: the child reads lines only from the link.
    // Above the standard ones too: on 0 already, its close-on-exec would close it in the child.
    const Descriptor nothing(aboveStandard(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
    Descriptor outputEnd;
    Descriptor errorEnd;
    if (start.capture) {
        parts_->captureLimit = start.captureLimit;
        makeCapture(parts_->output, outputEnd);
        makeCapture(parts_->error, errorEnd);
    }
    parts_->pid =
        spawn(program, argv, envp,
              {nothing.get(), outputEnd.get(), errorEnd.get(), parts_->page.get(), theirs.get()});
}

ChildProcess::~ChildProcess() {
    if (parts_->pid > 0 && !parts_->reaped) {
        kill();
        end();
    }
}

Progress& ChildProcess::progress() {
    return parts_->mapping->progress();
}

long ChildProcess::id() const {
    return static_cast<long>(parts_->pid);
}

ChildProcess::Event ChildProcess::wait(int milliseconds, unsigned char& byte) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // A closed pipe is left out of poll as a negative descriptor.
        std::array<pollfd, 3> watched{pollfd{parts_->link.get(), POLLIN, 0},
                                      pollfd{parts_->output.from.get(), POLLIN, 0},
                                      pollfd{parts_->error.from.get(), POLLIN, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        const int ready = ::poll(watched.data(), watched.size(),
                                 static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready <= 0) {
            return Event::Waiting;
        }
        if (watched[1].revents != 0 || watched[2].revents != 0) {
            // Kept before the byte that may follow it: the child wrote it first.
            parts_->takeOutput();
        }
        if (watched[0].revents == 0) {
            if (Clock::now() >= until) {
                return Event::Waiting; // however much it writes, the wait ends in time
            }
            continue;
        }
        const ssize_t got = ::read(parts_->link.get(), &byte, 1);
        if (got == 1) {
            return Event::Byte;
        }
        if (got < 0 && errno == EINTR) {
            return Event::Waiting;
        }
        return Event::Ended;
    }
}

bool ChildProcess::send(std::string_view bytes) {
    return parts_->link.get() >= 0 && writeAll(parts_->link.get(), bytes.data(), bytes.size());
}

void ChildProcess::askForFrames() {
    if (!parts_->reaped) {
        parts_->asked = true;
        ::kill(parts_->pid, framesSignal());
    }
}

void ChildProcess::kill() {
    if (!parts_->reaped) {
        parts_->killed = true;
        ::kill(parts_->pid, SIGKILL);
    }
}

ChildEnd ChildProcess::end() {
    if (parts_->reaped) {
        return parts_->end;
    }
    int status = 0;
    // Readable once the child has gone, so that its end and its output are waited for at once.
    const Descriptor gone(static_cast<int>(::syscall(SYS_pidfd_open, parts_->pid, 0)));
    for (;;) {
        // A child that writes into a full pipe of ours would never end while it is not read;
        // once both are closed there is nothing left to read.
        const bool reading = parts_->output.from.get() >= 0 || parts_->error.from.get() >= 0;
        const pid_t got = ::waitpid(parts_->pid, &status, reading ? WNOHANG : 0);
        if (got == parts_->pid) {
            break;
        }
        if (got < 0 && errno != EINTR) {
            parts_->reaped = true;
            parts_->end = ChildEnd{ChildEnd::Kind::Crashed, 0, "it could not be waited for", false};
            return parts_->end;
        }
        if (got == 0) {
            std::array<pollfd, 3> watched{pollfd{parts_->output.from.get(), POLLIN, 0},
                                          pollfd{parts_->error.from.get(), POLLIN, 0},
                                          pollfd{gone.get(), POLLIN, 0}};
            // Without a descriptor for its end (a kernel before 5.3), its end is looked for
            // between reads.
            if (::poll(watched.data(), watched.size(), gone.get() >= 0 ? -1 : pollMilliseconds) >
                0) {
                parts_->takeOutput();
            }
        }
    }
    parts_->reaped = true;
    parts_->takeOutput();
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (WIFEXITED(status)) {
        parts_->end = ChildEnd{ChildEnd::Kind::Exited, WEXITSTATUS(status), {}, false};
    } else if ((parts_->killed && signal == SIGKILL) ||
               (parts_->asked && signal == framesSignal())) {
        // A child that does not heed the asking, which is no host session, ends of it: as
        // the supervisor would have ended it next.
        parts_->end = ChildEnd{ChildEnd::Kind::Killed, 0, {}, false};
    } else {
        parts_->end = ChildEnd{ChildEnd::Kind::Crashed, 0, signalText(signal), signal == SIGPIPE};
    }
    return parts_->end;
}

const CapturedStream& ChildProcess::output() const {
    return parts_->output.kept;
}

const CapturedStream& ChildProcess::error() const {
    return parts_->error.kept;
}

struct SupervisorLink::Parts {
    Descriptor link;
    std::optional<Mapping> mapping;
};

SupervisorLink::SupervisorLink(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
SupervisorLink::~SupervisorLink() = default;
SupervisorLink::SupervisorLink(SupervisorLink&&) noexcept = default;

std::optional<SupervisorLink> SupervisorLink::fromEnvironment() {
    const char* value = std::getenv(childVariable);
    if (value == nullptr) {
        return std::nullopt;
    }
    int page = -1;
    int link = -1;
    long supervisor = -1;
    if (std::sscanf(value, "%d,%d,%ld", &page, &link, &supervisor) != 3) {
        throw std::runtime_error(std::string(childVariable) + " is not the host's own");
    }
    ::unsetenv(childVariable);
    // The session goes with its supervisor, whatever ends that: should it have gone already,
    // there is no one to play for.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != static_cast<pid_t>(supervisor)) {
        ::_exit(127);
    }
    auto parts = std::make_unique<Parts>();
    const Descriptor pageFd(page);
    ::fcntl(link, F_SETFD, FD_CLOEXEC);
    parts->link.reset(link);
    parts->mapping.emplace(page);
    return SupervisorLink(std::move(parts));
}

Progress& SupervisorLink::progress() {
    return parts_->mapping->progress();
}

bool SupervisorLink::receive(char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(parts_->link.get(), bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool SupervisorLink::send(unsigned char byte) {
    const char c = static_cast<char>(byte);
    return writeAll(parts_->link.get(), &c, 1);
}

bool SupervisorLink::send(std::string_view bytes) {
    return writeAll(parts_->link.get(), bytes.data(), bytes.size());
}

std::intptr_t SupervisorLink::handle() const {
    return parts_->link.get();
}

} // namespace orbflick::host
