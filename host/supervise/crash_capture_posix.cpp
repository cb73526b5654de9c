#include "supervise/crash_capture.h"

#include "loader/module_note.h"
#include "supervise/wire.h"

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orbflick::host {

namespace {

// Everything the handlers use is made before they can run: nothing of it is allocated there.
int linkDescriptor = -1;
pid_t pluginThread = 0;
std::atomic<bool> crashing{false};
std::atomic<bool> forwarding{false}; // an asking passed on to the plugin's thread
alignas(16) std::array<unsigned char, std::size_t{64} << 10U> handlerStack{};
std::array<unsigned char, wire::framesFrameLimit> frame{};

// A thread's walk: the module's frames as offsets in it, the others counted.
struct Walk {
    std::array<std::uint64_t, wire::framesLimit> offsets{};
    std::uint32_t count = 0;
    std::uint64_t more = 0;
    std::uint64_t outside = 0;
    bool past = false;    // past the handler's own frames, at the one the signal stopped
    bool nowhere = false; // that one is at address 0: a call through a null pointer
    bool trapped = false; // that one is past the breakpoint that stopped it
    // The module's mapped range and its base, once a frame in it was found.
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t base = 0;
    std::string_view module;
};

// A walk longer than any sane stack stops here, should a broken one loop.
constexpr std::uint64_t walkLimit = 1'000'000;

bool inModule(Walk& walk, std::uintptr_t address) {
    if (walk.end != 0) {
        return address >= walk.start && address < walk.end;
    }
    // Lock-free and made for unwinders, so safe here; it knows a module in its static set-up.
    dl_find_object found{};
    if (walk.module.empty() || _dl_find_object(reinterpret_cast<void*>(address), &found) != 0 ||
        found.dlfo_link_map == nullptr || found.dlfo_link_map->l_name == nullptr ||
        std::string_view(found.dlfo_link_map->l_name) != walk.module) {
        return false;
    }
    walk.start = reinterpret_cast<std::uintptr_t>(found.dlfo_map_start);
    walk.end = reinterpret_cast<std::uintptr_t>(found.dlfo_map_end);
    walk.base = found.dlfo_link_map->l_addr;
    return true;
}

_Unwind_Reason_Code step(_Unwind_Context* context, void* data) {
    auto& walk = *static_cast<Walk*>(data);
    int exact = 0;
    const std::uintptr_t ip = _Unwind_GetIPInfo(context, &exact);
    if (!walk.past) {
        // The frame the signal stopped comes after the handler's and the system's return to
        // it, and is the first the unwinder marks as not returned to by a call.
        if (exact == 0) {
            return _URC_NO_REASON;
        }
        walk.past = true;
        if (ip == 0) {
            walk.nowhere = true;
            return _URC_END_OF_STACK;
        }
        if (walk.trapped) {
            exact = 0; // named, as a return address is, by the instruction before it
        }
    }
    if (ip == 0) {
        return _URC_END_OF_STACK;
    }
    // A return address may be just past its function's end: what called is the byte before.
    if (inModule(walk, exact != 0 ? ip : ip - 1)) {
        if (walk.count < walk.offsets.size()) {
            walk.offsets[walk.count++] = (ip - walk.base) | (exact != 0 ? wire::exactFrame : 0);
        } else {
            ++walk.more;
        }
    } else {
        ++walk.outside;
    }
    return walk.count + walk.more + walk.outside >= walkLimit ? _URC_END_OF_STACK : _URC_NO_REASON;
}

void writeAll(const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(linkDescriptor, bytes, size);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return; // the supervisor has gone: no one to tell
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
}

void sendFrames(const void* context, bool trapped) {
    const int saved = errno; // the thread a hang's request stopped goes on afterwards
    Walk walk;
    walk.module = notedModuleFile();
    walk.trapped = trapped;
    _Unwind_Backtrace(step, &walk);
#if defined(__x86_64__)
    if (!walk.past || walk.nowhere) {
        // The unwinder could not pass the signal's frame, or the call went nowhere: where it
        // stopped, at least, or for a call to 0 where it was called from, on top of its stack.
        const auto* machine = static_cast<const ucontext_t*>(context);
        std::uintptr_t ip = static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
        const bool called = ip == 0;
        if (called) {
            ip = *reinterpret_cast<const std::uintptr_t*>(machine->uc_mcontext.gregs[REG_RSP]);
        }
        if (inModule(walk, called ? ip - 1 : ip)) {
            walk.offsets[walk.count++] = (ip - walk.base) | (called ? 0 : wire::exactFrame);
        } else {
            walk.outside = 1;
        }
    }
#else
    (void)context;
#endif
    const std::size_t size = wire::putFrames(frame.data(), walk.module, walk.offsets.data(),
                                             walk.count, walk.more, walk.outside);
    writeAll(frame.data(), size);
    errno = saved;
}

void onCrash(int signal, siginfo_t* info, void* context) {
    // A second fault, in here or on another thread, is left to end the process.
    if (!crashing.exchange(true)) {
        sendFrames(context, signal == SIGTRAP && info->si_code == SI_KERNEL);
    }
    // SA_RESETHAND has made the signal's action the default, and the signal waits until this
    // returns: the process ends of it then, also where the fault would not come again (a
    // breakpoint's trap returns past it).
    ::raise(signal);
}

void onAsked(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    const pid_t self = ::getpid();
    const bool asked = info->si_code == SI_USER && info->si_pid == ::getppid();
    const bool passedOn =
        info->si_code == SI_TKILL && info->si_pid == self && forwarding.exchange(false);
    if (!asked && !passedOn) {
        // Anyone else's, the plugin's own among them: it does what it did before it was heeded.
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        ::sigaction(signal, &plain, nullptr);
        ::raise(signal);
        errno = saved;
        return;
    }
    // The frames wanted are those of the thread that calls into the plugin.
    if (static_cast<pid_t>(::syscall(SYS_gettid)) != pluginThread) {
        forwarding = true;
        ::syscall(SYS_tgkill, self, pluginThread, signal);
        errno = saved;
        return;
    }
    // Once: the child is ended next, and a crash meanwhile is not to write over this.
    if (!crashing.exchange(true)) {
        sendFrames(context, false);
    }
    errno = saved;
}

_Unwind_Reason_Code firstStep(_Unwind_Context* /*context*/, void* /*data*/) {
    return _URC_END_OF_STACK;
}

} // namespace

int framesSignal() {
    return SIGUSR2;
}

void stopSendingFrames() {
    linkDescriptor = -1;
}

void sendFramesOnCrash(const SupervisorLink& link) {
    linkDescriptor = static_cast<int>(link.handle());
    pluginThread = static_cast<pid_t>(::syscall(SYS_gettid));
    // The unwinder sets itself up on its first walk, which is not to be in a handler.
    _Unwind_Backtrace(firstStep, nullptr);
    // A stack that overflowed leaves the handler none of its own.
    stack_t stack{};
    stack.ss_sp = handlerStack.data();
    stack.ss_size = handlerStack.size();
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) {
        ::sigaction(signal, &action, nullptr);
    }
    struct sigaction asked {};
    asked.sa_sigaction = onAsked;
    asked.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&asked.sa_mask);
    ::sigaction(framesSignal(), &asked, nullptr);
}

} // namespace orbflick::host
